// Fonts of the display styles. A style (SysFont) is a font, a colour index
// into the 16-colour palette of the styles, and whether underline and
// strike-out are drawn with a pen rather than by the font. SysFonts is the
// table of styles; style number k of a window is entry k - 1.
//
// Metrics word: bits 0-7 height in points, 8-12 weight / 100, 0x2000
// strike-out, 0x4000 underline, 0x8000 italic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/resources.h"

class DCHolder;
class Pen;

class Font {
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font();
    virtual void SelectInto(DCHolder& dc);
    virtual void SelectInto(HDC dc);

    HFONT handle = nullptr;
    uint16_t metrics = 0;
    std::unique_ptr<LOGFONTA> logFont;  // the copy of what made the font
};

class SysFont : public Font {
public:
    SysFont();  // SYSTEM_FONT, stock
    ~SysFont() override;

    // lfHeight is taken as points. Answers 0 when the font is the same (only
    // the copy is stored), 1 when the font was remade or could not be made
    // (then the old one stays).
    int CreateFromLogFont(LOGFONTA* font);
    void ReadMetrics(int underline, int strike);
    // 0 when unchanged; else remakes the underline pen when pen-drawn.
    int SetColor(int index);
    int SetLogFont(LOGFONTA* font);
    void UseStockFont();
    // A new font for device (a printer) from this style: its font without
    // underline and strike-out, the height scaled from the screen's pixels
    // per inch to the device's. A face the device lacks takes the language's
    // character set. The caller deletes it.
    HFONT CreateDeviceFont(HDC device) const;
    void SelectInto(DCHolder& dc) override;
    void SelectInto(HDC dc) override;
    COLORREF TextColour() const;

    int penDrawn = 0;      // underline and strike-out drawn with a pen
    int fixedPitch = 0;
    int colorIndex = 0;    // 0 default colour, 1-16 the palette
    int stock = 1;         // the handle is a stock font
    std::unique_ptr<Pen> underlinePen;
    int underline = 0, strikeOut = 0;  // pen-drawn lines asked for
};

// A resource found by id and type (FindResourceData: QZM, TAVI32, the
// language library, the program) and locked while the object lives. Errors:
// 682 when no module holds it.
class LockedResource {
public:
    LockedResource(uint16_t id, const char* type);
    ~LockedResource();
    LockedResource(const LockedResource&) = delete;
    LockedResource& operator=(const LockedResource&) = delete;

    HGLOBAL handle = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
};

// The language's character set: the u16 of the language library's resource
// type 32 id 1 (RUSSIAN_CHARSET when none is bound).
BYTE LanguageCharSet();

// Whether a face family of that name exists on dc (null: the screen),
// case ignored.
class CheckFont {
public:
    static int FaceExists(const char* face, HDC dc = nullptr);

    const char* wanted = nullptr;
    int found = 0;
};

// Index 1-16 of the styles' palette (0: COLOR_WINDOWTEXT).
COLORREF StylePaletteColour(int index);

class SysFonts {
public:
    // count styles; those of penDrawn get the pen-drawn flag, fixedStyle
    // (1-based, 0 none) is the fixed-pitch one.
    SysFonts(int count, std::vector<int> penDrawn, int fixedStyle);
    // Style number (1-based); null when out of range.
    SysFont* Style(int number);
    int Count() const { return static_cast<int>(styles.size()); }

private:
    std::vector<std::unique_ptr<SysFont>> styles;
};

// The display styles of the program (3 links, 4 titles, 6 normal text, 7
// context hits, 8 unformatted, 9 notes, 10 visited links). The shell's font
// record fills them; until then each is the system font.
SysFonts& DisplayStyles();
// The text colour of style number (1-based).
COLORREF StyleTextColor(int styleNumber);
