// Font and SysFont, the fonts of the display styles: a font with a colour from the styles' 16-colour palette,
// its metrics, and device fonts for printing.
#include "gui/SysFont.h"

#include <strings.h>

#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Gdi.h"
#include "platform/resources.h"

namespace {

// Wraps GDI fonts as numbered display styles that select their font and text colour into a device
// context together. DisplayStyles builds the table on first use, with each style starting on a
// stock font. SetLogFont then replaces that font and rebuilds the pen for drawn lines, while
// CreateDeviceFont derives a separate font for another device. The stock flag decides who owns the
// handle, so it must change together with the handle. Palette entries are COLORREFs with blue in
// the high byte, so 0xFF0000 is blue.
constexpr COLORREF kPalette[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
                                   0x808080, 0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0xC0C0C0};

}  // namespace

// Indexes are one-based: 2 reads kPalette[1], blue. Anything outside 1 to 16, including 0, gives
// the system's window text colour.
COLORREF StylePaletteColour(int index) {
    if (index < 1 || index > 16) return GetSysColor(COLOR_WINDOWTEXT);
    return kPalette[index - 1];
}

Font::~Font() { DeleteGdiObject(handle); }

void Font::SelectInto(DCHolder& dc) { dc.SelectFont(handle); }
void Font::SelectInto(HDC dc) { SelectObject(dc, handle); }

SysFont::SysFont() { handle = static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// The base destructor runs after this body and passes the handle to DeleteGdiObject, so clearing
// it here keeps a stock font out of that call.
SysFont::~SysFont() {
    if (stock) handle = nullptr;  // stock fonts are never deleted
}

int SysFont::CreateFromLogFont(LOGFONTA* font) {
    if (handle && !stock && logFont) {
        LOGFONTA current{};
        GetObjectA(handle, sizeof current, &current);
        if (penDrawn) {
            current.lfUnderline = static_cast<BYTE>(underline);
            current.lfStrikeOut = static_cast<BYTE>(strikeOut);
        }
        if (std::memcmp(&current, font, sizeof current) == 0) {
            *logFont = *font;
            return 0;
        }
    }
    LOGFONTA made = *font;
    // The caller's height is in points and its sign is ignored. A negative result asks GDI for
    // character height without internal leading: 12 points at 96 dpi becomes -16.
    made.lfHeight = -MulDiv(made.lfHeight < 0 ? -made.lfHeight : made.lfHeight, ScreenCapabilities().logPixelsY, 72);
    // Saved before the flags are cleared, because a pen-drawn style has to remember lines that its
    // GDI font no longer carries.
    int u = made.lfUnderline, s = made.lfStrikeOut;
    if (penDrawn) made.lfUnderline = made.lfStrikeOut = 0;
    if (fixedPitch) made.lfPitchAndFamily = static_cast<BYTE>((made.lfPitchAndFamily & ~3) | FIXED_PITCH);
    HFONT created = CreateFontIndirectA(&made);
    if (!created) return 1;
    // The old font goes only once its replacement exists, so a failed creation leaves the style
    // usable.
    if (!stock) DeleteGdiObject(handle);
    handle = created;
    stock = 0;
    {
        // GDI may substitute another face, so the name actually selected is written back into the
        // caller's structure, and from there into logFont.
        DisplayDC display;
        display.SelectFont(handle);
        GetTextFaceA(display.dc, LF_FACESIZE, font->lfFaceName);
    }
    if (penDrawn) {
        underline = u;
        strikeOut = s;
    }
    ReadMetrics(u, s);
    logFont = std::make_unique<LOGFONTA>(*font);
    return 1;
}

void SysFont::ReadMetrics(int u, int s) {
    DisplayDC display;
    display.SelectFont(handle);
    TEXTMETRICA tm{};
    GetTextMetricsA(display.dc, &tm);
    int points = MulDiv(tm.tmHeight - tm.tmInternalLeading, 72, ScreenCapabilities().logPixelsY);
    // Packs points in the low byte, weight in hundreds in bits 8 to 12, and the style flags above.
    // A 12-point bold italic font gives 0x0C, 0x0700 and 0x8000, together 0x870C.
    metrics = static_cast<uint16_t>((points & 0xFF) | (((tm.tmWeight / 100) & 0x1F) << 8) | (tm.tmItalic ? 0x8000 : 0) |
                                    (u ? 0x4000 : 0) | (s ? 0x2000 : 0));
}

int SysFont::SetColor(int index) {
    // An unchanged index still has to go on when lines are to be drawn and no pen exists yet.
    if (index == colorIndex && (underlinePen || !(penDrawn && (underline || strikeOut)))) return 0;
    colorIndex = index;
    underlinePen.reset();
    if (penDrawn && (underline || strikeOut)) {
        // Index 0 draws with the shared window-text pen.
        if (index) underlinePen = std::make_unique<Pen>(CreatePen(PS_SOLID, 1, StylePaletteColour(index)));
    }
    return 1;
}

int SysFont::SetLogFont(LOGFONTA* font) {
    int changed = CreateFromLogFont(font);
    int index = colorIndex;
    colorIndex = -1;  // rebuild the pen for the lines the new font asks for
    SetColor(index);
    return changed;
}

void SysFont::UseStockFont() {
    if (stock) return;
    DeleteGdiObject(handle);
    handle = static_cast<HFONT>(GetStockObject(fixedPitch ? SYSTEM_FIXED_FONT : SYSTEM_FONT));
    stock = 1;
    colorIndex = 0;
    underlinePen.reset();
}

// The caller owns the returned font and must delete it; null means that the source could not be
// read or creation failed.
HFONT SysFont::CreateDeviceFont(HDC device) const {
    LOGFONTA made{};
    HGDIOBJ source = handle ? static_cast<HGDIOBJ>(handle) : GetStockObject(SYSTEM_FONT);
    if (!GetObjectA(source, sizeof made, &made)) return nullptr;
    made.lfUnderline = 0;
    made.lfStrikeOut = 0;
    const int screen = ScreenCapabilities().logPixelsY > 0 ? ScreenCapabilities().logPixelsY : 96;
    const int dpi = device ? GetDeviceCaps(device, LOGPIXELSY) : screen;
    // Rescales from screen to device resolution and keeps the sign: -16 at 96 dpi becomes -100 at
    // 600 dpi. Without a usable device resolution the height stays as it is.
    made.lfHeight = MulDiv(made.lfHeight, dpi > 0 ? dpi : screen, screen);
    constexpr BYTE kTrueTypePrecision = 4;  // OUT_TT_PRECIS
    if (CheckFont::FaceExists(made.lfFaceName, device)) {
        if ((made.lfPitchAndFamily & 0x0F) == TMPF_TRUETYPE) made.lfOutPrecision = kTrueTypePrecision;
    } else {
        // The face is missing on the device, so precision and character set steer GDI's choice of
        // a substitute.
        made.lfOutPrecision = kTrueTypePrecision;
        made.lfCharSet = LanguageCharSet();
    }
    return CreateFontIndirectA(&made);
}

COLORREF SysFont::TextColour() const { return colorIndex ? StylePaletteColour(colorIndex) : GetSysColor(COLOR_WINDOWTEXT); }

void SysFont::SelectInto(DCHolder& dc) {
    dc.SelectFont(handle);
    dc.SetTextColor(TextColour());
}

void SysFont::SelectInto(HDC dc) {
    SelectObject(dc, handle);
    SetTextColor(dc, TextColour());
}

SysFonts::SysFonts(int count, std::vector<int> penDrawn, int fixedStyle) {
    // The styles must exist before the loops below, since Style returns null for numbers beyond
    // the count and those are skipped.
    for (int i = 0; i < count; ++i) styles.push_back(std::make_unique<SysFont>());
    for (int k : penDrawn)
        if (SysFont* s = Style(k)) s->penDrawn = 1;
    if (SysFont* s = Style(fixedStyle)) {
        s->fixedPitch = 1;
        s->handle = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    }
}

SysFont* SysFonts::Style(int number) {
    if (number < 1 || number > Count()) return nullptr;
    return styles[number - 1].get();
}

SysFonts& DisplayStyles() {
    static SysFonts styles(16, {3, 7, 10}, 8);
    return styles;
}

COLORREF StyleTextColor(int styleNumber) {
    SysFont* s = DisplayStyles().Style(styleNumber);
    return s ? s->TextColour() : GetSysColor(COLOR_BTNTEXT);
}

LockedResource::LockedResource(uint16_t id, const char* type) {
    handle = FindResourceData(id, type, &size);
    data = LockResource(handle);
}

LockedResource::~LockedResource() {
    if (handle) FreeResource(handle);
}

BYTE LanguageCharSet() {
    try {
        LockedResource charset(1, MAKEINTRESOURCEA(32));
        if (charset.data && charset.size >= 2) {
            const auto* bytes = static_cast<const uint8_t*>(charset.data);
            // Joins two bytes, low byte first, and keeps the low eight bits: CC 00 gives 0xCC.
            return BYTE(bytes[0] | (bytes[1] << 8));
        }
    } catch (const Error&) {
        // No charset resource: the default charset serves.
    }
    return RUSSIAN_CHARSET;
}

int CheckFont::FaceExists(const char* face, HDC dc) {
    // A null face would make GDI enumerate one font from each family instead of looking up a name.
    if (!face || !*face) return 0;
    CheckFont check;
    check.wanted = face;
    // The faces of that family name, compared without case.
    EnumFontFamiliesA(
        dc, face,
        [](const ENUMLOGFONTA* font, const NEWTEXTMETRICA*, DWORD, LPARAM lParam) -> int {
            auto* self = reinterpret_cast<CheckFont*>(lParam);
            // Returning 1 continues the enumeration and 0 ends it at the first match.
            if (strcasecmp(font->elfLogFont.lfFaceName, self->wanted) != 0) return 1;
            self->found = 1;
            return 0;
        },
        LPARAM(&check));
    return check.found;
}
