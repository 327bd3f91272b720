// ScrObjPict, a picture of a document on screen: decoded into a bitmap of the shown size, scaled to the window,
// printed, and its memory given back under pressure.
#include "viewer/ScrObjPict.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/BufferHash.h"
#include "core/Error.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "gui/DocWindowServices.h"
#include "gui/Draw.h"
#include "gui/MenuCfg.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/globalmem.h"
#include "platform/input.h"
#include "platform/metafiles.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "viewer/EditUndo.h"
#include "viewer/LinkTarget.h"
#include "viewer/PrintContext.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

// Shows a picture by playing its PictureData into a bitmap of the shown size, or a DIB on palette
// displays, and painting from that. IdleStep does the first decoding and Paint repeats it later if
// the result was given back. Decoded pictures stand in a list ordered by last use, from which
// ReleasePictureMemory frees them; Use and EndUse bracket work that must keep them. A change of
// size or look drops the decoded form, with PrintJobCount raised for the moment so that a visible
// picture is dropped too, and a shown width of 0 makes ComputeSize measure again. Printing plays
// the picture data directly at printer size.
int& PrintJobCount() {
    static int count = 0;
    return count;
}

namespace {

ScrObjPict* gFirst = nullptr;  // least recently used
// Most recently used; Use() moves a picture to this end.
ScrObjPict* gLast = nullptr;
// Bitmaps made by NewMemoryBitmap and not yet freed or handed to the clipboard.
int gMemoryBitmaps = 0;

// The page pool's client that gives decoded pictures back.
class PictureBuffers : public BuffersUser {
public:
    // Gives back at most one picture a call and returns 0 when none can be spared, so the pool can
    // tell whether asking again is of use.
    int Release() override { return ReleasePictureMemory(); }
};

// The local static makes the client once, at the first Use, however many pictures follow.
void EnsureBuffersUser() {
    static PictureBuffers* user = new PictureBuffers;  // lives to the end of the process
    (void)user;
}

// Decides whether pictures get a palette of their own and whether Decode keeps a DIB instead of a
// device bitmap.
bool PaletteDisplay() {
    HDC screen = GetDC(nullptr);
    const bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    ReleaseDC(nullptr, screen);
    return palette;
}

// Made from the screen's DC, because a fresh memory DC would give a monochrome bitmap. Sizes below
// 1 are raised, since GDI answers a zero size with a 1 by 1 monochrome bitmap. The count goes up
// only after success.
HBITMAP NewMemoryBitmap(int w, int h) {
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, std::max(1, w), std::max(1, h));
    ReleaseDC(nullptr, screen);
    if (!b) ThrowError(kErrNoMemory);
    gMemoryBitmaps++;
    return b;
}

// Clears the caller's handle as well, so a second call does nothing and the count stays right.
void FreeMemoryBitmap(HBITMAP& b) {
    if (!b) return;
    DeleteObject(b);
    b = nullptr;
    gMemoryBitmaps--;
}

// A stream over a copy of a block's bytes.
std::unique_ptr<VirtualText> StreamOf(const void* bytes, size_t n) {
    auto s = std::make_unique<VirtualText>();
    if (n) s->Write(bytes, uint32_t(n));
    // Back to the start, so that a reader begins with the first byte and not behind the last one
    // written.
    s->Seek(0);
    return s;
}

constexpr int kMouseMove = 512, kLeftDown = 513, kLeftUp = 514;

}  // namespace

int MemoryBitmapCount() { return gMemoryBitmaps; }

int ReleasePictureMemory() {
    // Starts with the picture unused for longest and passes over those that refuse. It must stop
    // at the first success, because ReleaseDecoded takes that picture out of the list being
    // walked.
    for (ScrObjPict* p = ScrObjPict::FirstListed(); p; p = p->NextListed())
        if (p->ReleaseDecoded()) return 1;
    return 0;
}

ScrObjPict* ScrObjPict::FirstListed() { return gFirst; }

// ---- Making ----

ScrObjPict::ScrObjPict(DocObjOwner* owner) : DocObjPict(owner) {}

// Only the base part is copied. Sharing the bitmap, DIB or palette handles would have both
// destructors free them.
ScrObjPict::ScrObjPict(const ScrObjPict& other) : DocObjPict(other, 0) {}

// Gives back the memory reservation along with the handles, and leaves the list so that gFirst,
// gLast and the neighbours do not point to a dead object.
ScrObjPict::~ScrObjPict() {
    useCount = 0;
    FreeMemoryBitmap(bitmap);
    if (dib) GlobalFree(dib);
    if (palette) DeleteObject(palette);
    if (reserved) BufferHash::Release(reserved);
    Unlist();
}

DocObject* CreateScrObjPict(DocObjOwner* owner) { return new ScrObjPict(owner); }

namespace {
// A static object, so the factory is entered during static initialisation without any call from
// elsewhere.
DocObjectRegistry gScrObjPictEntry(kDocObjPict, CreateScrObjPict, DocObjectRegistry::ScreenList());
}  // namespace

// The target holds the copy after the insertion; the returned pointer is only for the caller's
// use.
DocObject* ScrObjPict::CopyTo(DocObjOwner& target, int32_t index) {
    auto* copy = new ScrObjPict(*this);
    target.InsertObject(copy, index);
    return copy;
}

// A picture spans positions 1 to 2 and is copied whole or not at all. A range of 0 to 5 copies it;
// 2 to 5 gives null unless whole is set.
DocObject* ScrObjPict::CopyRange(int from, int to, DocObjOwner* target, int index, int whole) {
    if (!target || !(whole || (from <= 1 && to >= 2))) return nullptr;
    return CopyTo(*target, index);
}

// ---- Size and lines ----

void ScrObjPict::ComputeSize() {
    // A width of 0 means not measured. Whoever changes the picture, its zoom or its surroundings
    // zeroes it to have the size worked out again.
    if (shownWidth) return;
    PictureData* p = Picture();
    if (!p || !p->width || !p->height) {
        shownWidth = shownHeight = 0;
        return;
    }
    const int w = p->width, h = p->height;
    if (!owner) {
        shownWidth = w;
        shownHeight = h;
        return;
    }
    // With 420 available and a picture of 800 by 600, layoutWidth is 400 and the picture is shown
    // as 400 by 300. Edit mode, full size or a lack of room gives the natural 800 by 600.
    layoutWidth = std::min(owner->AvailableWidth(this) - 20, w);
    if (fullSize || owner->IsEditMode(0) || w <= layoutWidth || layoutWidth <= 0) {
        shownWidth = w;
        shownHeight = h;
    } else {
        shownWidth = layoutWidth;
        // A very flat picture would round to height 0, which the line methods take for an empty
        // picture: 1000 by 1 shown 400 wide gives 0, raised to 1.
        shownHeight = std::max(1, MulDiv(h, layoutWidth, w));
    }
}

// Divides the picture into lines at least as high as a text line. A height of 47 with text lines
// of 16 holds 2, so each gets 47 / 2 = 23. A picture lower than one text line is a single line of
// its own height.
int ScrObjPict::LineHeight() {
    ComputeSize();
    const int h = shownHeight, l = std::max(1, FontMetrics().lineHeight);
    if (!h) return l;
    return h >= l ? h / (h / l) : h;
}

// The rows left over by the division form one more line: 47 rows in lines of 23 make 3 lines, the
// last only 1 row high. An empty picture still counts as one line.
int ScrObjPict::LineCount() {
    ComputeSize();
    if (!shownHeight) return 1;
    const int lh = LineHeight();
    return shownHeight / lh + (shownHeight % lh ? 1 : 0);
}

int ScrObjPict::LinesHeight(int first, int maxHeight, int last, int* next, int direction) {
    const int n = LineCount(), lh = LineHeight();
    // The last line is only as high as the remainder, and an empty picture's line has no height.
    auto height = [&](int i) { return i == n - 1 && shownHeight % lh ? shownHeight % lh : (shownHeight ? lh : 0); };
    int total = 0;
    if (direction == 1) {
        int i = std::max(0, first);
        for (; i < n && (last < 0 || i <= last); i++) {
            if (maxHeight >= 0 && total + height(i) > maxHeight) break;
            total += height(i);
        }
        if (next) *next = i;
        return total;
    }
    int i = std::min(first, n - 1);
    for (; i >= 0 && (last < 0 || i >= last); i--) {
        if (maxHeight >= 0 && total + height(i) > maxHeight) break;
        total += height(i);
    }
    if (next) *next = i;
    return total;
}

int ScrObjPict::ClampLine(int line) { return std::clamp(line, 0, LineCount() - 1); }
// A negative y means the last line, while a y below the picture gives LineCount(), one past the
// last.
int ScrObjPict::LineAtY(int y) { return y < 0 ? LineCount() - 1 : std::min(LineCount(), y / LineHeight()); }
int ScrObjPict::YOfLine(int line) { return line * LineHeight(); }
int ScrObjPict::YOfPosition(int position, int bottom, int fromLine) {
    // Position 2 lies behind the picture and so already at its lower edge; the height is added for
    // bottom only before that. For a height of 100, position 1 with bottom and position 2 both
    // give 100, less the lines above fromLine.
    int y = position >= 2 ? ShownHeight() : 0;
    if (bottom && position < 2) y += ShownHeight();
    return y - YOfLine(fromLine);
}
int ScrObjPict::Width() { return Picture() ? Picture()->width : 0; }

// The low two bits of flags choose the side. With 524 available and 400 shown the room is 100, so
// 1 places the picture at 100 and 2 at 50. A picture wider than the room stays at 0.
int ScrObjPict::PlacedLeft() {
    if (!owner) return 0;
    const int room = owner->AvailableWidth(this) - ShownWidth() - 24;
    switch (flags & 3) {
    case 1: return std::max(0, room);
    case 2: return std::max(0, room / 2);
    default: return 0;
    }
}

// Measures again and reports whether the size changed; an inline invalidation reports 1
// regardless. The decoded form is dropped only on a real change, so an unchanged picture need not
// be decoded again.
int ScrObjPict::Invalidate(int kind, intptr_t, intptr_t) {
    if (kind != kInvalidateWidth && kind != kInvalidateEditMode && kind != kInvalidateInline) return 0;
    const int oldW = shownWidth, oldH = shownHeight;
    shownWidth = shownHeight = 0;
    ComputeSize();
    const bool changed = shownWidth != oldW || shownHeight != oldH;
    if (changed) {
        // The old size is put back while the old bitmap is released, so the two agree until it is
        // gone.
        const int w = shownWidth, h = shownHeight;
        shownWidth = oldW;
        shownHeight = oldH;
        const int keep = PrintJobCount();
        PrintJobCount() = 1;  // the size changed: the data goes even on screen
        ReleaseDecoded();
        PrintJobCount() = keep;
        shownWidth = w;
        shownHeight = h;
    }
    return changed || kind == kInvalidateInline ? 1 : 0;
}

// ---- Decoding ----

void ScrObjPict::Use() {
    // Marks the picture as most recently used and holds it: ReleaseDecoded refuses while useCount
    // is above 0. Every call needs its EndUse, on the failure path too, or the picture can no
    // longer be given back.
    EnsureBuffersUser();
    if (gLast != this) {
        // Must come before the links are overwritten, or the old neighbours would still point
        // here.
        Unlist();
        previous = gLast;
        next = nullptr;
        if (gLast) gLast->next = this;
        else gFirst = this;
        gLast = this;
        listed = true;
    }
    useCount++;
}

void ScrObjPict::Unlist() {
    // The flag is needed because a sole member has null links on both sides, just like a picture
    // that is not listed.
    if (!listed) return;
    if (previous) previous->next = next;
    else gFirst = next;
    if (next) next->previous = previous;
    else gLast = previous;
    previous = next = nullptr;
    listed = false;
}

// System colour brushes belong to Windows, so whoever gets this one must not delete it.
HBRUSH ScrObjPict::BackgroundBrush() { return GetSysColorBrush(COLOR_WINDOW); }

// Does its work once, and only on a palette display; a picture whose records yield no colours
// stays without a palette.
void ScrObjPict::MakePalette() {
    PictureData* p = Picture();
    if (!PaletteDisplay() || !p || palette) return;
    p->ScanRecords();
    if (p->colours.empty()) return;
    const size_t n = std::min<size_t>(p->colours.size(), 256);
    // LOGPALETTE already contains one entry, so the buffer has room for one more than the n that
    // are filled.
    std::vector<uint8_t> memory(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(memory.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(n);
    for (size_t i = 0; i < n; i++) {
        // Red is in the low byte: 0x00FF8000 becomes red 0, green 0x80 and blue 0xFF.
        const uint32_t c = p->colours[i];
        lp->palPalEntry[i] = PALETTEENTRY{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
    }
    palette = CreatePalette(lp);
}

// Starts from nothing each time: the old bitmap and its reservation go first. Without picture data
// or a size it returns with bitmap null, which callers have to test.
void ScrObjPict::MakeBitmap() {
    FreeMemoryBitmap(bitmap);
    if (reserved) {
        BufferHash::Release(reserved);
        reserved = 0;
    }
    PictureData* p = Picture();
    MakePalette();
    ComputeSize();
    if (!p || !shownWidth) return;
    const int w = shownWidth, h = shownHeight;
    // Counted as three bytes a pixel whatever the display's depth, so 400 by 300 reserves 360000.
    // The amount is kept in the object, so that if making the bitmap fails, the next MakeBitmap or
    // the destructor still returns it.
    reserved = uint32_t(w) * uint32_t(h) * 3;
    BufferHash::Reserve(reserved);
    bitmap = NewMemoryBitmap(w, h);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The palette has to be selected and realized before playing, or the records' colours would be
    // matched to the default one.
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);
    p->Play(dc, w, h);
    if (flags & kPictTransparent) {
        // The top-left colour lets the view's background through: a mask of
        // it, the picture's pixels there cleared, the background ORed in.
        const COLORREF key = GetPixel(dc, 0, 0);
        HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
        HDC maskDc = CreateCompatibleDC(dc);
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        // Copying colour to monochrome turns pixels of the source's background colour to 1 and the
        // others to 0, so the mask is 1 wherever the key colour stands.
        SetBkColor(dc, key);
        BitBlt(maskDc, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        // Copying monochrome to colour paints 0 bits in the text colour and 1 bits in the
        // background colour. Here the mask acts as white over the picture and black over the key,
        // and the AND blackens just the key pixels.
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        BitBlt(dc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
        // Made from dc, which has a colour bitmap selected; maskDc would give a monochrome one.
        HBITMAP back = CreateCompatibleBitmap(dc, w, h);
        HDC backDc = CreateCompatibleDC(dc);
        HGDIOBJ oldBack = SelectObject(backDc, back);
        HBRUSH brush = owner ? owner->BackgroundBrush() : nullptr;
        FillRect(backDc, &all, brush ? brush : BackgroundBrush());
        // The opposite colours keep the background only where the mask is 1.
        SetTextColor(backDc, RGB(0, 0, 0));
        SetBkColor(backDc, RGB(255, 255, 255));
        BitBlt(backDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
        // One side is black at every pixel, so the OR yields the background at key pixels and the
        // picture elsewhere.
        BitBlt(dc, 0, 0, w, h, backDc, 0, 0, SRCPAINT);
        SelectObject(backDc, oldBack);
        DeleteDC(backDc);
        DeleteObject(back);
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
        DeleteObject(mask);
    }
    // Bitmap and palette must leave the DC before it is deleted: the palette is deleted
    // separately, and Paint selects the bitmap into another DC, which GDI allows for only one at a
    // time.
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Plays straight into the caller's DC at the size asked for, without using or changing the decoded
// bitmap.
void ScrObjPict::DrawPicture(HDC dc, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (PictureData* p = Picture()) p->Play(dc, width, height);
}

// Returns a movable block that the caller owns, or null on failure. It holds the header, the
// colour table for depths up to 8 bits and then the rows, in the screen's own depth.
HGLOBAL ScrObjPict::MakeDIB(int forClipboard) {
    if (!bitmap) MakeBitmap();
    if (!bitmap) return nullptr;
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    const int colours = bits <= 8 ? 1 << bits : 0;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = shownWidth;
    h.biHeight = shownHeight;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
    // so 32 bytes.
    const size_t stride = ((size_t(shownWidth) * size_t(bits) + 31) / 32) * 4;
    const size_t size = 40 + size_t(colours) * 4 + stride * size_t(shownHeight);
    HGLOBAL block = GlobalAlloc(forClipboard ? GMEM_DDESHARE | GMEM_MOVEABLE : GMEM_ZEROINIT | GMEM_MOVEABLE, size);
    if (!block) {
        ReleaseDC(nullptr, screen);
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(bytes, &h, 40);
    // Fills the colour table behind the header as well as the rows. At 8 bits the table takes 1024
    // bytes and the rows start at 1064; Paint works out the same offset.
    GetDIBits(screen, bitmap, 0, UINT(shownHeight), bytes + 40 + colours * 4, reinterpret_cast<BITMAPINFO*>(bytes),
              DIB_RGB_COLORS);
    GlobalUnlock(block);
    ReleaseDC(nullptr, screen);
    return block;
}

void ScrObjPict::Decode() {
    // Held for the whole of the decoding, so a demand for memory raised meanwhile cannot take this
    // picture's result.
    Use();
    try {
        MakeBitmap();
        if (bitmap && PaletteDisplay()) {
            // On a palette display the DIB replaces the bitmap. If no DIB can be made the bitmap
            // stays, and Paint draws from that instead.
            if (dib) GlobalFree(dib);
            dib = MakeDIB(0);
            if (dib) {
                FreeMemoryBitmap(bitmap);
            }
        }
    } catch (...) {
        EndUse();
        throw;
    }
    EndUse();
}

// Returns 1 only if something was freed, and unlists the picture then. The palette is kept, as is
// the shown size, which the caller zeroes when needed.
int ScrObjPict::ReleaseDecoded() {
    if (!HasDecoded() || useCount > 0) return 0;
    // Outside printing a visible picture stays, and so does one without an owner. A non-zero
    // PrintJobCount lifts both limits; useCount still counts.
    if (!PrintJobCount() && (!owner || Visible())) return 0;
    FreeMemoryBitmap(bitmap);
    if (dib) GlobalFree(dib);
    dib = nullptr;
    Unlist();
    if (reserved) BufferHash::Release(reserved);
    reserved = 0;
    return 1;
}

int ScrObjPict::Visible() {
    if (!owner) return 0;
    const int index = owner->IndexOf(this);
    int y = 0, first = 0;
    return index >= 0 && owner->VisiblePart(index, &y, &first) ? 1 : 0;
}

void ScrObjPict::IdleStep() {
    if (HasDecoded() || !Picture()) return;
    Decode();
    // Set only after Decode has returned, so a picture whose decoding threw is not decoded from
    // Paint.
    decodedOnce = 1;
    if (owner && Visible()) {
        // A paragraph places its inline pictures itself.
        if (dynamic_cast<ScreenText*>(owner)) {
            owner->RedrawObject(this);
            return;
        }
        const int left = owner->ObjectLeft(this) + PlacedLeft(), top = owner->ObjectTop(this, 0);
        // The shown size is up to date here, since MakeBitmap measured the picture during Decode.
        owner->InvalidateRect(RECT{left, top, left + shownWidth, top + shownHeight});
    }
}

// ---- Painting ----

void ScrObjPict::Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) {
    // Decodes again only what IdleStep has decoded before. Until then the picture's area is filled
    // with the background, and the idle step asks for the repaint.
    if (!HasDecoded() && decodedOnce) Decode();
    ComputeSize();
    // The object's left (the view's margin) plus the placement, as where
    // the idle step asks for the repaint: else a centred picture is drawn
    // a margin too far left and its left edge falls outside the repaint.
    const int left = (owner ? owner->LeftOf(this) : 0) + PlacedLeft();
    // y is where firstLine belongs, so the top can lie above it: with firstLine 2, lines of 16 and
    // y 0 the top is -32.
    const int top = y - firstLine * LineHeight();
    RECT picture{left, top, left + shownWidth, top + shownHeight};
    RECT shown{};
    IntersectRect(&shown, &picture, &update);
    // Starting from kEndPosition makes a picture without an owner count as not selected.
    int from = kEndPosition, to = kEndPosition, mode = 0;
    if (owner) owner->SelectionBounds(&from, &to, &mode, owner->IndexOf(this));
    const bool selected = from <= 1 && to >= 2 && to != kEndPosition;
    HBRUSH selection = GetSysColorBrush(COLOR_HIGHLIGHT);
    const int w = shown.right - shown.left, h = shown.bottom - shown.top;
    if (w > 0 && h > 0) {
        // Keeps the bitmap or DIB from being given back while it is drawn, and moves the picture
        // to the recent end of the list.
        Use();
        if (HasDecoded()) {
            HDC screen = GetDC(nullptr);
            HDC work = CreateCompatibleDC(screen);
            // Only the part that shows is prepared off screen, so the window receives the finished
            // pixels, selection included, in one copy.
            HBITMAP part = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(nullptr, screen);
            HGDIOBJ oldPart = SelectObject(work, part);
            const int sx = shown.left - picture.left, sy = shown.top - picture.top;
            if (bitmap) {
                HDC source = CreateCompatibleDC(work);
                HGDIOBJ old = SelectObject(source, bitmap);
                BitBlt(work, 0, 0, w, h, source, sx, sy, SRCCOPY);
                SelectObject(source, old);
                DeleteDC(source);
            } else {
                auto* bytes = static_cast<uint8_t*>(GlobalLock(dib));
                auto* info = reinterpret_cast<BITMAPINFO*>(bytes);
                const int bits = info->bmiHeader.biBitCount;
                const int colours = bits <= 8 ? 1 << bits : 0;
                // The rows are stored bottom-up, so the source y is counted from the lower edge.
                // With a height of 100 and rows 20 to 49 wanted, sy is 20 and h 30, giving 100 -
                // 20 - 30 = 50.
                SetDIBitsToDevice(work, 0, 0, DWORD(w), DWORD(h), sx, shownHeight - sy - h, 0, UINT(shownHeight),
                                  bytes + 40 + colours * 4, info, DIB_RGB_COLORS);
                GlobalUnlock(dib);
            }
            if (selected) {
                // Each pixel: the inverse of the picture XOR the selection.
                HGDIOBJ oldBrush = SelectObject(work, selection);
                PatBlt(work, 0, 0, w, h, PATINVERT);
                PatBlt(work, 0, 0, w, h, DSTINVERT);
                SelectObject(work, oldBrush);
            }
            BitBlt(dc, shown.left, shown.top, w, h, work, 0, 0, SRCCOPY);
            SelectObject(work, oldPart);
            DeleteObject(part);
            DeleteDC(work);
        } else {
            FillRect(dc, &shown, selected ? selection : background);
        }
        EndUse();
    }
    // The band beside the picture.
    const int bandTop = std::max<LONG>(update.top, top), bandBottom = std::min<LONG>(update.bottom, top + shownHeight);
    if (bandBottom > bandTop) {
        // Both bands are clamped to the update rectangle, so a picture wholly to one side of it
        // leaves one band empty and the other as wide as the update.
        const RECT before{update.left, bandTop, std::max<LONG>(update.left, std::min<LONG>(update.right, picture.left)),
                          bandBottom};
        const RECT after{std::min<LONG>(update.right, std::max<LONG>(update.left, picture.right)), bandTop, update.right,
                         bandBottom};
        if (before.right > before.left) FillRect(dc, &before, selected ? selection : background);
        if (after.right > after.left) FillRect(dc, &after, selected ? selection : background);
    }
    if (caretShown && shownWidth && shownHeight) {
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT edges[4] = {{picture.left, picture.top, picture.right, picture.top + 1},
                               {picture.left, picture.bottom - 1, picture.right, picture.bottom},
                               {picture.left, picture.top, picture.left + 1, picture.bottom},
                               {picture.right - 1, picture.top, picture.right, picture.bottom}};
        for (const RECT& e : edges) FillRect(dc, &e, black);
        const int hs = GetSystemMetrics(SM_CXFRAME) + 2;
        // A picture no larger than a handle gets the frame alone, as the squares would cover it.
        if (shownWidth > hs && shownHeight > hs) {
            const int xs[3] = {int(picture.left), int(picture.left + picture.right) / 2, int(picture.right) - 1};
            const int ys[3] = {int(picture.top), int(picture.top + picture.bottom) / 2, int(picture.bottom) - 1};
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++) {
                    // The centre has no handle, matching HandleAt, which returns 0 there.
                    if (r == 1 && c == 1) continue;
                    const RECT square{xs[c] - hs / 2, ys[r] - hs / 2, xs[c] - hs / 2 + hs, ys[r] - hs / 2 + hs};
                    FillRect(dc, &square, black);
                }
        }
    }
}

// ---- Caret and activation ----

void ScrObjPict::Activate() {
    active = 1;
    if (owner && owner->IsEditMode(0)) ShowCaret(1, 0);
}

void ScrObjPict::Deactivate() {
    active = 0;
    if (caretShown) HideCaret();
}

// The frame and handles drawn by Paint serve as the caret, so the system caret is destroyed and
// the picture redrawn.
int ScrObjPict::ShowCaret(int, int) {
    ::DestroyCaret();
    caretShown = true;
    if (owner) {
        owner->RedrawObject(this);
        owner->Request(25648, 0);
    }
    return 1;
}

void ScrObjPict::HideCaret() {
    caretShown = false;
    if (owner) owner->RedrawObject(this);
}

int ScrObjPict::PlaceCaretAt(int, int) { return ShowCaret(1, 0); }

// ---- Mouse and keys ----

int ScrObjPict::HandleAt(int x, int y) {
    ComputeSize();
    const int px = x - PlacedLeft(), py = y;
    // Sorts a coordinate into start, middle or end of a side; 0 is between them. The start is
    // tested first, so it wins where the bands of a tiny picture overlap.
    auto band = [](int v, int size) {
        if (v >= 0 && v <= 4) return 1;
        if (v >= size - 4 && v <= size) return 3;
        if (std::abs(v - size / 2) <= 2) return 2;
        return 0;
    };
    const int col = band(px, shownWidth), row = band(py, shownHeight);
    if (!col || !row) return 0;
    // Handles are numbered by rows from the top left: the middle of the right side is 3 + 3 * 1 =
    // 6, the lower left corner 1 + 3 * 2 = 7.
    const int h = col + 3 * (row - 1);
    return h == 5 ? 0 : h;
}

// In edit mode only a picture with its handles showing gives a cursor, and opposite handles share
// one. In reading mode a link takes precedence over zooming. Null leaves the choice to the caller.
HCURSOR ScrObjPict::CursorAt(int x, int y) {
    ComputeSize();
    const int left = PlacedLeft();
    if (x < left || x > left + shownWidth) return nullptr;
    if (owner && owner->IsEditMode(0)) {
        if (!caretShown) return nullptr;
        switch (HandleAt(x, y)) {
        case 1:
        case 9: return LoadCursorA(nullptr, IDC_SIZENWSE);
        case 2:
        case 8: return LoadCursorA(nullptr, IDC_SIZENS);
        case 3:
        case 7: return LoadCursorA(nullptr, IDC_SIZENESW);
        case 4:
        case 6: return LoadCursorA(nullptr, IDC_SIZEWE);
        default: return nullptr;
        }
    }
    // The program's cursors: 11 over links, 15 to zoom in, 16 to zoom out;
    // system ones when the resource library has none.
    static ResourceCell link{nullptr, 11}, zoomIn{nullptr, 15}, zoomOut{nullptr, 16};
    auto cursor = [](ResourceCell& cell, const char* fallback) {
        HCURSOR c = LoadCursorCached(cell);
        return c ? c : LoadCursorA(nullptr, fallback);
    };
    if (linkType) return cursor(link, IDC_UPARROW);
    int state = 0;
    if (CommandState(kCmdPictureZoom, &state) && (state & 1))
        return fullSize ? cursor(zoomOut, IDC_SIZEALL) : cursor(zoomIn, IDC_SIZEALL);
    return nullptr;
}

// DrawFocusRect inverts, so a second call with the same dragRect erases the frame; focusShown
// keeps track of which it was. The rectangle must therefore not change between drawing and
// erasing.
void ScrObjPict::DrawFocus() {
    if (!owner) return;
    HWND window = owner->WindowHandle();
    if (!window) return;
    HDC dc = GetDC(window);
    // The sides are put in order on a copy, so dragRect itself can stay crossed over while the
    // mouse is beyond the opposite side.
    RECT r = dragRect;
    const int dx = owner->ObjectLeft(this), dy = owner->ObjectTop(this, 0);
    OffsetRect(&r, dx, dy);
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    DrawFocusRect(dc, &r);
    ReleaseDC(window, dc);
    focusShown = !focusShown;
}

// Coordinates are relative to the object, and 1 means the message was used. In edit mode a press
// on a handle starts a resize, moves pull the frame and the release applies it. In reading mode a
// press and release follows the link or zooms.
int ScrObjPict::Mouse(int message, int x, int y) {
    const int edit = owner && owner->IsEditMode(0);
    if (message == kLeftDown) {
        pressed = 1;
        if (edit && caretShown) {
            if (const int h = HandleAt(x, y)) {
                handle = h;
                if (owner) owner->SetMouseCapture(this);
                const int left = PlacedLeft();
                dragRect = RECT{left, 0, left + Width(), Picture() ? Picture()->height : 0};
                DrawFocus();
                return 1;
            }
        }
        return 0;
    }
    if (message == kMouseMove) {
        if (!handle) return 0;
        // Erased with the old rectangle, before the switch changes it.
        if (focusShown) DrawFocus();
        const int nw = Width(), nh = Picture() ? Picture()->height : 0;
        RECT& r = dragRect;
        switch (handle) {
        case 2: r.top = y; break;
        case 8: r.bottom = y; break;
        case 4: r.left = x; break;
        case 6: r.right = x; break;
        // At the corners the width leads and the height follows in the natural proportion: a 200
        // by 100 picture pulled to 300 wide becomes MulDiv(100, 300, 200) = 150 high.
        case 1:
            r.left = x;
            r.top = r.bottom - MulDiv(nh, r.right - r.left, nw);
            break;
        case 3:
            r.right = x;
            r.top = r.bottom - MulDiv(nh, r.right - r.left, nw);
            break;
        case 7:
            r.left = x;
            r.bottom = r.top + MulDiv(nh, r.right - r.left, nw);
            break;
        case 9:
            r.right = x;
            r.bottom = r.top + MulDiv(nh, r.right - r.left, nw);
            break;
        default: break;
        }
        DrawFocus();
        return 1;
    }
    if (message == kLeftUp) {
        if (edit && handle) {
            if (owner) owner->ReleaseMouseCapture();
            int esc = VK_ESCAPE;
            // Ending the drag goes through KeyDown with an Escape, which erases the frame and
            // calls FinishResize.
            KeyDown(&esc);
            return 1;
        }
        const int wasPressed = pressed;
        pressed = 0;
        // A release counts as a click only if the press came to this picture too.
        if (edit || !wasPressed) return 0;
        const int left = PlacedLeft();
        if (linkType && x >= left && x <= left + ShownWidth()) {
            LinkTarget& t = TheLinkTarget();
            // One request at a time: a target still waiting to be opened is not overwritten, but
            // the click is used up.
            if (t.busy) return 1;
            const uint8_t kind = uint8_t(linkType & 0xFF);
            if (kind != kPictLinkDocument && kind != kPictLinkPlace) return 0;
            t = LinkTarget{};
            // For a place, the document comes from place and linkValue goes along as the value;
            // otherwise linkValue is the document itself.
            t.document = kind == kPictLinkPlace ? place.document : linkValue;
            if (kind == kPictLinkPlace) {
                std::memcpy(t.place, &place.anchor, std::min(sizeof t.place, sizeof place.anchor));
                t.value = linkValue;
            }
            t.busy = 1;
            if (owner) owner->Request((GetKeyState(VK_SHIFT) & 0x8000) ? kCmdOpenLinkNewWindow : kCmdOpenLink, 0);
            return 1;
        }
        int state = 0;
        if (CommandState(kCmdPictureZoom, &state) && (state & 1)) Command(kCmdPictureZoom);
        return 1;
    }
    return 0;
}

// Acts only during a resize. The key is zeroed to show that it has been used.
void ScrObjPict::KeyDown(int* key) {
    if (!key || *key != VK_ESCAPE || !handle) return;
    *key = 0;
    if (focusShown) DrawFocus();
    FinishResize();
}

void ScrObjPict::FinishResize() {
    handle = 0;
    PictureData* p = Picture();
    if (!p) return;
    {
        UndoGroup group(owner, 0);
        UndoRecord* record = nullptr;
        if (EditUndo::NewRecord(&record, owner, 0) && record) {
            record->type = 28;
            // The record takes the size before it is changed; UndoApply puts these two numbers
            // back for type 28.
            record->value = p->width;
            record->data = p->height;
        }
        // The sides may have crossed, so the distance counts: left 100 and right 40 give 60. The
        // limits keep it within the 16-bit field and above 0, which ComputeSize would treat as no
        // picture.
        p->width = uint16_t(std::clamp<LONG>(std::abs(dragRect.right - dragRect.left), 1, 0xFFFF));
        p->height = uint16_t(std::clamp<LONG>(std::abs(dragRect.bottom - dragRect.top), 1, 0xFFFF));
    }
    const int keep = PrintJobCount();
    // The picture is normally on screen here, and ReleaseDecoded would otherwise refuse. The same
    // raise and restore surrounds the other changes that make the bitmap stale.
    PrintJobCount() = 1;
    ReleaseDecoded();
    PrintJobCount() = keep;
    shownWidth = shownHeight = 0;
    Relayout();
    SetModified(1);
    Shell().ResetToolBarsOnIdle(1);
}

void ScrObjPict::Relayout() {
    if (owner) owner->RelayoutObject(this);
}

// ---- Commands ----

int ScrObjPict::CommandState(int id, int* state) {
    const int edit = owner && owner->IsEditMode(0);
    // Bit 1 of the state means the command can be used and bit 2 that it is switched on. A picture
    // 800 wide with a layoutWidth of 400 gives 1 while fitted and 3 at full size; one that fits
    // gives 0.
    if (id == kCmdPictureZoom) {
        if (edit) return 0;
        ComputeSize();
        *state = 0;
        if (shownWidth < Width()) *state = 1;
        if (fullSize && Width() != layoutWidth) *state = 3;
        return 1;
    }
    if (id == kCmdPictureTransparent) {
        if (!edit) return 0;
        *state = 1 | ((flags & kPictTransparent) ? 2 : 0);
        return 1;
    }
    return 0;
}

int ScrObjPict::Command(int id) {
    const int edit = owner && owner->IsEditMode(0);
    if (id == kCmdPictureZoom && !edit) {
        ComputeSize();
        // A picture that already fits has the same size either way.
        if (Width() == layoutWidth) return 1;
        fullSize = !fullSize;
        const int keep = PrintJobCount();
        PrintJobCount() = 1;
        ReleaseDecoded();
        PrintJobCount() = keep;
        shownWidth = shownHeight = 0;
        Relayout();
        Shell().ResetToolBarsOnIdle(2);
        return 1;
    }
    if (id == kCmdPictureTransparent && edit) {
        {
            UndoGroup group(owner, 0);
            UndoRecord* record = nullptr;
            if (EditUndo::NewRecord(&record, owner, 0) && record) {
                record->type = 27;
                // Records the flags before the change, though UndoApply undoes type 27 by toggling
                // the bit again.
                record->value = flags;
            }
            flags ^= kPictTransparent;
        }
        const int keep = PrintJobCount();
        PrintJobCount() = 1;
        // The background is part of the decoded bitmap, so that has to be made anew. The size
        // stays the same, and a redraw without a new layout is enough.
        ReleaseDecoded();
        PrintJobCount() = keep;
        SetModified(1);
        Decode();
        if (owner) owner->RedrawObject(this);
        Shell().ResetToolBarsOnIdle(1);
        return 1;
    }
    return 0;
}

MenuCfg* ScrObjPict::ContextMenu(int, int, int) {
    // Made at the first call and kept, so the caller gets a pointer it must not free.
    static MenuCfg reading(104), editing(105);
    return owner && owner->IsEditMode(0) ? &editing : &reading;
}

void ScrObjPict::SetFormat(int word) {
    UndoRecord* record = nullptr;
    if (EditUndo::NewRecord(&record, owner, 0) && record) {
        record->type = 14;
        record->data = flags & 3u;
    }
    // Replaces the two placement bits only; transparency and the other flags stay as they are.
    SetFlags(uint16_t((flags & ~3u) | (word & 3)));
    SetModified(1);
    Relayout();
}

// The picture is a paragraph to itself, from position 1 to 2.
int ScrObjPict::ParagraphRange(int* from, int* to, int) {
    *from = 1;
    *to = 2;
    return 1;
}

// Gives 0 before the picture, 1 on it and 2 behind or below it. y counts from firstLine and is
// first turned into a distance from the picture's top.
int ScrObjPict::PositionAt(int x, int y, int, int firstLine) {
    ComputeSize();
    const int left = PlacedLeft();
    y += YOfLine(firstLine);
    if (x < left || y < 0) return 0;
    if (x >= left + shownWidth || y >= shownHeight) return 2;
    return 1;
}

// A picture cannot take in text, so merging only removes a following text object that is empty,
// and anything else is left alone. The removal is recorded while the object still exists.
int ScrObjPict::MergeNext(int, int*) {
    DocObjOwner* list = owner ? owner->List() : nullptr;
    if (!list) return 0;
    const int index = owner->IndexOf(this);
    if (index < 0 || uint32_t(index) + 1 >= list->Count()) return 0;
    auto* next = dynamic_cast<DocObjText*>(list->ObjectAt(uint32_t(index) + 1));
    if (!next || next->TextLength() || next->Count()) return 0;
    UndoGroup group(owner, 0);
    EditUndo::RecordObjectsRemoved(owner, ScreenFace(next), 1, nullptr);
    owner->DeleteObjects(index + 1, 1);
    return 1;
}

// A picture cannot be divided, so it returns itself and creates no second object.
ScreenObj* ScrObjPict::SplitAt(int position, int* nothingSplit, int, int* seamFlags) {
    if (nothingSplit) *nothingSplit = position < 2;
    if (seamFlags) *seamFlags = 0;
    return this;
}

int ScrObjPict::Request(int code, intptr_t a, intptr_t) {
    if (code == 25648 && owner && !Visible()) {
        owner->Request(25648, 0);
        return 1;
    }
    if (code == kRequestPalette && a) {
        // The picture's colours join the window's palette.
        MakePalette();
        return palette && reinterpret_cast<PaletteHandler*>(a)->MergePalette(palette) ? 1 : 0;
    }
    return 0;
}

// ---- Clipboard ----

int ScrObjPict::AnnounceClipboard() {
    // Null data promises the formats without making them; Windows asks for one when it is pasted,
    // and RenderClipboard supplies it then.
    SetClipboardData(CF_METAFILEPICT, nullptr);
    if (PaletteDisplay()) SetClipboardData(CF_DIB, nullptr);
    SetClipboardData(CF_BITMAP, nullptr);
    if (palette) SetClipboardData(CF_PALETTE, nullptr);
    return 0;
}

// SetClipboardData passes ownership to the system, so each handle given away is either made for
// the purpose or cleared from this object afterwards.
int ScrObjPict::RenderClipboard(int format) {
    PictureData* p = Picture();
    if (!p) return 0;
    switch (format) {
    case CF_BITMAP: {
        Use();
        MakeBitmap();
        EndUse();
        if (!bitmap) return 0;
        SetClipboardData(CF_BITMAP, bitmap);
        bitmap = nullptr;  // the clipboard's now
        gMemoryBitmaps--;
        // The bitmap no longer counts as this picture's memory, so its reservation goes back too.
        if (reserved) BufferHash::Release(reserved);
        reserved = 0;
        return 1;
    }
    case CF_METAFILEPICT: {
        HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, sizeof(METAFILEPICT));
        if (!block) return 0;
        HDC screen = GetDC(nullptr);
        auto* m = static_cast<METAFILEPICT*>(GlobalLock(block));
        m->mm = MM_ANISOTROPIC;
        // Converts pixels to hundredths of a millimetre. On a screen 508 mm and 1920 pixels wide,
        // 192 pixels become 192 * 50800 / 1920 = 5080, or 50.8 mm.
        m->xExt = MulDiv(p->width, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES));
        m->yExt = MulDiv(p->height, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES));
        m->hMF = p->ToMetafile();
        GlobalUnlock(block);
        ReleaseDC(nullptr, screen);
        SetClipboardData(CF_METAFILEPICT, block);
        return 1;
    }
    case CF_DIB: {
        Use();
        // If Decode kept only the DIB, MakeDIB first makes the bitmap again to read from.
        HGLOBAL block = MakeDIB(1);
        EndUse();
        if (!block) return 0;
        SetClipboardData(CF_DIB, block);
        return 1;
    }
    case CF_PALETTE:
        if (!palette) return 0;
        SetClipboardData(CF_PALETTE, palette);
        palette = nullptr;
        // With palette cleared, this runs MakePalette again and gives the picture a new palette in
        // place of the one handed over.
        MakeBitmap();
        return 1;
    default: return 0;
    }
}

// The data stays the clipboard's and is only read. The present picture is replaced only once the
// new one is complete; on false it is unchanged.
bool ScrObjPict::FromClipboard(UINT format, HANDLE data) {
    if (!data) return false;
    PictureData* made = nullptr;
    try {
        if (format == CF_DIB) {
            const SIZE_T size = GlobalSize(data);
            const void* bytes = GlobalLock(data);
            if (!bytes) return false;
            auto stream = StreamOf(bytes, size);
            GlobalUnlock(data);
            made = new PictureData();
            // The header, colour table and rows are checked against the block.
            made->ReadDIB(*stream, uint32_t(size));
        } else if (format == CF_METAFILEPICT) {
            if (GlobalSize(data) < sizeof(METAFILEPICT)) return false;
            const auto* m = static_cast<const METAFILEPICT*>(GlobalLock(data));
            if (!m) return false;
            const METAFILEPICT copy = *m;
            GlobalUnlock(data);
            if (!copy.hMF) return false;
            HDC screen = GetDC(nullptr);
            // The reverse of the conversion in RenderClipboard: 5080 on the same screen gives 192
            // pixels. Extents that come out at zero, negative or beyond 16 bits are refused.
            const int w = MulDiv(copy.xExt, GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, HORZSIZE) * 100);
            const int h = MulDiv(copy.yExt, GetDeviceCaps(screen, VERTRES), GetDeviceCaps(screen, VERTSIZE) * 100);
            ReleaseDC(nullptr, screen);
            if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
            made = new PictureData();
            made->SetMetafile(copy.hMF);
            made->width = uint16_t(w);
            made->height = uint16_t(h);
        } else if (format == CF_BITMAP) {
            BITMAP info{};
            if (!GetObjectA(data, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0 ||
                info.bmWidth > 0xFFFF || info.bmHeight > 0xFFFF)
                return false;
            // The bitmap becomes a metafile with a single stretch record, so it is stored and
            // played like a pasted metafile.
            HDC record = CreateMetaFileA(nullptr);
            HDC screen = GetDC(nullptr);
            HDC source = CreateCompatibleDC(screen);
            ReleaseDC(nullptr, screen);
            HGDIOBJ old = SelectObject(source, data);
            SetStretchBltMode(record, COLORONCOLOR);
            StretchBlt(record, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
            HMETAFILE metafile = CloseMetaFile(record);
            made = new PictureData();
            made->SetMetafile(metafile);
            // Deleted right after being handed over, so PictureData must not go on using this
            // handle.
            DeleteMetaFile(metafile);
            made->width = uint16_t(info.bmWidth);
            made->height = uint16_t(info.bmHeight);
        } else {
            return false;
        }
    } catch (const Error&) {
        if (made) made->Release();
        return false;
    }
    SetPicture(made);
    // Drops this function's own hold on the data; the object keeps the picture it was given.
    made->Release();
    const int keep = PrintJobCount();
    PrintJobCount() = 1;
    ReleaseDecoded();
    PrintJobCount() = keep;
    shownWidth = shownHeight = 0;
    return true;
}

// ---- Printing ----

int ScrObjPict::PrintPart(PrintContext* context, int* start, int, int xOffset, int* overflow, int draw) {
    // start carries the progress between pages: 0 or 1 begins at the top, n + 1 means n rows are
    // done and -1 that nothing is left. For 2500 rows on pages with room for 1000, start becomes
    // 1001, then 2001, then -1. A return of 1 asks for another page.
    if (overflow) *overflow = 0;
    PictureData* p = Picture();
    ComputeSize();
    if (!context || !p || !shownWidth || *start < 0) {
        *start = -1;
        return 0;
    }
    HDC screen = GetDC(nullptr);
    const int screenX = GetDeviceCaps(screen, LOGPIXELSX), screenY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Keeps the physical size: 400 pixels at 96 to the inch become 2500 at 600.
    int w = MulDiv(shownWidth, context->logPixelsX, screenX);
    int h = MulDiv(shownHeight, context->logPixelsY, screenY);
    const int pageWidth = context->right - context->left;
    if (w > pageWidth && context->picturesToScale && pageWidth > 0) {
        h = MulDiv(h, pageWidth, w);
        w = pageWidth;
    }
    const int done = std::max(0, *start - 1);  // rows printed on earlier pages
    if (done >= h) {
        *start = -1;
        return 0;
    }
    const int room = context->bottom - context->y;
    // A picture not yet begun that does not fit moves to a new page. At the top of a page it is
    // split instead, since another page would offer no more room.
    if (room < h - done && context->y > context->top && done == 0) {
        *start = 1;
        return 1;  // a new page first
    }
    const int rows = std::min(room, h - done);
    if (rows <= 0) return 1;
    int x = context->left - xOffset;
    if ((flags & 3) == 1) x += std::max(0, pageWidth - w);
    else if ((flags & 3) == 2) x += std::max(0, (pageWidth - w) / 2);
    // Without draw the same steps only measure, and y and start advance just as when printing.
    if (draw) {
        // The picture at printer size, then the rows of this page.
        HDC work = CreateCompatibleDC(context->dc);
        HBITMAP full = CreateCompatibleBitmap(context->dc, w, h);
        HGDIOBJ old = SelectObject(work, full);
        const RECT all{0, 0, w, h};
        FillRect(work, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        p->Play(work, w, h);
        // The whole picture is played anew for each page, and done selects the rows that continue
        // where the last page stopped.
        BitBlt(context->dc, x, context->y, w, rows, work, 0, done, SRCCOPY);
        SelectObject(work, old);
        DeleteObject(full);
        DeleteDC(work);
    }
    if (overflow && x + w > context->right) *overflow = 1;
    context->y += rows;
    if (done + rows >= h) {
        *start = -1;
        return 0;
    }
    *start = done + rows + 1;
    return 1;
}

// Handles the three record types this class writes: 27 for transparency, 28 for size and 14 for
// placement. Any other returns 0 with nothing changed. All three then drop the decoded form and
// lay the picture out again.
int ScrObjPict::UndoApply(UndoRecord* record, Stream*) {
    switch (record->type) {
    case 27: flags ^= kPictTransparent; break;
    case 28:
        if (PictureData* p = Picture()) {
            p->width = uint16_t(record->value);
            p->height = uint16_t(record->data);
        }
        shownWidth = shownHeight = 0;
        break;
    case 14: SetFlags(uint16_t((flags & ~3u) | (record->data & 3))); break;
    default: return 0;
    }
    const int keep = PrintJobCount();
    PrintJobCount() = 1;
    ReleaseDecoded();
    PrintJobCount() = keep;
    SetModified(1);
    Relayout();
    return 1;
}
