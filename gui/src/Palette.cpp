// Palette: the colours a document or help window merges its pictures' colours into, and PaletteGuard selecting it
// into a device context.
#include "gui/Palette.h"

#include "gui/Gdi.h"

namespace {
bool SameColour(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// The block is a four-byte header plus four bytes per entry, so 3 colours take 4 + 12 = 16 bytes.
HPALETTE Make(const std::vector<PALETTEENTRY>& entries) {
    std::vector<BYTE> block(4 + 4 * (entries.empty() ? 1 : entries.size()));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) log->palPalEntry[i] = entries[i];
    return CreatePalette(log);
}
}  // namespace

Palette::Palette(int count) : entries(count > 0 ? count : 0), hasBlock(count > 0) {}

// The handle moves to the new object, so only one of the two deletes it; the source keeps its
// entries and can make another in GetHandle.
Palette::Palette(Palette& other) : entries(other.entries), hasBlock(other.hasBlock), handle(other.handle) {
    other.handle = nullptr;
}

HPALETTE Palette::GetHandle() {
    if (!handle && hasBlock) handle = Make(entries);
    return handle;
}

// Returns 1 only when a colour was added. Flags are ignored and repeats within the other palette
// count once: 2 own colours and 3 others, one of them shared, give 4.
int Palette::Merge(const Palette& other) {
    if (!hasBlock) return 0;
    std::vector<PALETTEENTRY> merged = entries;
    for (const PALETTEENTRY& e : other.entries) {
        bool present = false;
        for (const PALETTEENTRY& m : merged) present = present || SameColour(m, e);
        if (!present) merged.push_back(e);
    }
    if (merged.size() == entries.size()) return 0;
    // The old handle no longer matches the entries; GetHandle makes the next one on demand.
    DeleteGdiObject(handle);
    handle = nullptr;
    int room = ScreenCapabilities().sizePalette;
    if (room > 0 && static_cast<int>(merged.size()) > room) {
        // With room for 256 and 300 merged colours, the palette is made with 300, cut to 256 and
        // read back, so entries and handle agree. Own colours come first and survive the cut.
        handle = Make(merged);
        ResizePalette(handle, static_cast<UINT>(room));
        merged.resize(static_cast<size_t>(room));
        GetPaletteEntries(handle, 0, static_cast<UINT>(room), merged.data());
    }
    entries = std::move(merged);
    return 1;
}

void Palette::Free() {
    DeleteGdiObject(handle);
    handle = nullptr;
}

void PaletteGuard::Select(Palette* palette, HDC dc_, Background background) {
    if (!palette || !palette->GetHandle()) return;
    // An earlier device context must get its palette back before dc and previous are overwritten.
    Restore();
    dc = dc_;
    previous = SelectPalette(dc, palette->handle, background == Background::Yes);
    palette->lastDc = dc;
}

void PaletteGuard::Restore() {
    if (dc && previous) SelectPalette(dc, previous, TRUE);
    dc = nullptr;
    previous = nullptr;
}
