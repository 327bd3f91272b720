// FontStyle: the display styles kept as a settings record, each a font and colour, some following a master style's
// face.
#include "shell/FontStyle.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/LayerHooks.h"
#include "core/StreamInts.h"
#include "docmodel/DocObjText.h"
#include "gui/SysFont.h"
#include "platform/system.h"
#include "shell/CommandLine.h"
#include "shell/SysFontInfo.h"

namespace {

// Reads the saved fonts into a table of slots, settles there what each display style gets, and
// only then changes the shared SysFont objects. Load fills gaps from the default record, lets
// followers take their master's font, and applies the result; Save writes back the styles that
// differ from the stock font or the first colour. Heights in the table and the record are points.
// Until fontsLoaded is set by Load or SetDefaults, Save writes nothing and neither of those two
// broadcasts. The constructor installs hooks through which other layers ask about the fonts, and
// the destructor removes them.
constexpr int kMaxPoints = 400;
constexpr size_t kFaceBytes = 32;

struct Slot {
    uint16_t style = 0;  // 0: absent
    uint16_t colour = 0;
    LOGFONTA font{};
};
using Slots = std::array<Slot, kDisplayStyleCount + 1>;  // slot 0 unused

// One stored entry into its slot; damaged entries are left out so that
// they never reach font creation.
void ReadEntry(Stream& stream, Slots& slots) {
    uint8_t raw[FontStyle::kEntrySize];
    // The whole entry is read before it is judged, so a rejected one leaves the stream at the
    // start of the next.
    stream.Read(raw, sizeof raw, MustFill::Yes);
    const uint16_t style = byte_order::Get16(raw);
    // The height is signed: 0xFFF4 is -12. Anything from -400 to 400 except 0 is accepted.
    const int16_t height = int16_t(byte_order::Get16(raw + 4));
    if (style < 1 || style > kDisplayStyleCount) return;
    if (height == 0 || height > kMaxPoints || height < -kMaxPoints) return;
    // A later entry for the same style replaces the earlier one.
    Slot& slot = slots[style];
    slot.style = style;
    slot.colour = byte_order::Get16(raw + 2);
    LOGFONTA& f = slot.font;
    f = LOGFONTA{};
    f.lfHeight = height;
    f.lfWidth = int16_t(byte_order::Get16(raw + 6));
    f.lfEscapement = int16_t(byte_order::Get16(raw + 8));
    f.lfOrientation = int16_t(byte_order::Get16(raw + 10));
    f.lfWeight = int16_t(byte_order::Get16(raw + 12));
    f.lfItalic = raw[14];
    f.lfUnderline = raw[15];
    f.lfStrikeOut = raw[16];
    f.lfCharSet = raw[17];
    f.lfOutPrecision = raw[18];
    // Byte 19 is passed over and the clip precision stays 0; WriteEntry leaves that byte 0 as
    // well.
    f.lfQuality = raw[20];
    f.lfPitchAndFamily = raw[21];
    // A name that fills all 32 bytes is cut at 31.
    std::memcpy(f.lfFaceName, raw + 22, kFaceBytes);
    f.lfFaceName[kFaceBytes - 1] = 0;
}

void ReadEntries(Stream& stream, Slots& slots) {
    const uint16_t count = ReadU16(stream);
    for (uint16_t i = 0; i < count; ++i) ReadEntry(stream, slots);
}

// The mirror of ReadEntry: the offsets in the two must change together. Negative values survive
// the 16 bits, so -12 is stored as 0xFFF4 and read back as -12.
void WriteEntry(Stream& stream, int style, int colour, const LOGFONTA& f) {
    uint8_t raw[FontStyle::kEntrySize] = {};
    byte_order::Put16(raw, uint16_t(style));
    byte_order::Put16(raw + 2, uint16_t(colour));
    byte_order::Put16(raw + 4, uint16_t(int16_t(f.lfHeight)));
    byte_order::Put16(raw + 6, uint16_t(int16_t(f.lfWidth)));
    byte_order::Put16(raw + 8, uint16_t(int16_t(f.lfEscapement)));
    byte_order::Put16(raw + 10, uint16_t(int16_t(f.lfOrientation)));
    byte_order::Put16(raw + 12, uint16_t(int16_t(f.lfWeight)));
    raw[14] = f.lfItalic;
    raw[15] = f.lfUnderline;
    raw[16] = f.lfStrikeOut;
    raw[17] = f.lfCharSet;
    raw[18] = f.lfOutPrecision;
    raw[20] = f.lfQuality;
    raw[21] = f.lfPitchAndFamily;
    std::memcpy(raw + 22, f.lfFaceName, kFaceBytes);
    // The stored name ends in a zero byte even if the one in memory fills its array.
    raw[22 + kFaceBytes - 1] = 0;
    stream.Write(raw, sizeof raw);
}

// The follower keeps its own weight, italic and underline.
void TakeMastersFont(LOGFONTA& follower, const LOGFONTA& master) {
    const LONG weight = follower.lfWeight;
    const BYTE italic = follower.lfItalic, underline = follower.lfUnderline;
    follower = master;
    follower.lfWeight = weight;
    follower.lfItalic = italic;
    follower.lfUnderline = underline;
}

// The font value handed down to the document model.
void DescribeStyle(int displayStyle, SysFontDescription& d, int inPoints) {
    SysFontInfo info;
    GetSysFontInfo(displayStyle, info, inPoints);
    d.height = info.height;
    d.italic = info.italic;
    d.bold = info.bold;
    d.underline = info.underline;
    d.strikeOut = info.strikeOut;
    d.red = GetRValue(info.color);
    d.green = GetGValue(info.color);
    d.blue = GetBValue(info.color);
}

// fontconfig rereads its folders when asked; asking costs a look at them,
// so it is done at most every few seconds.
class FaceWatch : public IdleLoop {
public:
    int Step() override {
        const DWORD now = GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        if (now - last < kInterval) return 0;
        last = now;
        platform::gdi::CheckInstalledFaces();
        return 0;
    }
    static constexpr DWORD kInterval = 5000;
    DWORD last = GetTickCount();
};

}  // namespace

// Groups are one level deep: 5 and 6 lead and have no master themselves, so Load can go through
// the styles in any order. 0 means the style stands alone.
int MasterOfStyle(int style) {
    switch (style) {
    case 3:
    case 7:
    case 9: return 6;
    case 10: return 5;
    default: return 0;
    }
}

SysFont* DisplayStyle(int n) { return n >= 1 && n <= kDisplayStyleCount ? DisplayStyles().Style(n) : nullptr; }

void GetStyleLogFont(SysFont& style, LOGFONTA& font) {
    // A font of the style's own is handed out as it was set, with the sign of its height. Below,
    // the values come from the realized stock font and the height ends up as positive points.
    if (!style.stock && style.logFont) {
        font = *style.logFont;
        return;
    }
    font = LOGFONTA{};
    GetObjectA(style.handle, sizeof font, &font);
    const int dpi = ScreenCapabilities().logPixelsY > 0 ? ScreenCapabilities().logPixelsY : 96;
    // A negative height is the character height in pixels: -16 at 96 dpi gives 16 * 72 / 96 = 12
    // points.
    if (font.lfHeight < 0) font.lfHeight = MulDiv(-font.lfHeight, 72, dpi);
    else if (font.lfHeight > 0) {
        // A cell height: the character height of the realized font.
        DisplayDC display;
        display.SelectFont(style.handle);
        TEXTMETRICA tm{};
        GetTextMetricsA(display.dc, &tm);
        font.lfHeight = MulDiv(tm.tmHeight - tm.tmInternalLeading, 72, dpi);
    }
    if (font.lfHeight == 0) font.lfHeight = 10;
    // Lines drawn with a pen are not part of the GDI font, so they are taken from the style's
    // flags.
    if (style.penDrawn) {
        font.lfUnderline = BYTE(style.underline);
        font.lfStrikeOut = BYTE(style.strikeOut);
    }
}

FontStyle::FontStyle() : Style(kId) {
    // The object is looked up when the hook is called, not here, where the static in GetFontStyle
    // is still being built.
    GetLayerHooks().fontSettingsLoaded = [] { return GetFontStyle().fontsLoaded != 0; };
    SetSysFontInfoHook(DescribeStyle);
    faceWatch = std::make_unique<FaceWatch>();
}

FontStyle::~FontStyle() {
    // Cleared so that no hook reaches a destroyed object.
    GetLayerHooks().fontSettingsLoaded = nullptr;
    SetSysFontInfoHook(nullptr);
}

FontStyle& GetFontStyle() {
    static FontStyle style;
    return style;
}

int FontStyle::SetDefaults() {
    // The first call only marks the settings as loaded. A later one returns each changed style to
    // its stock font, but keeps its colour.
    if (fontsLoaded) {
        for (int n = 1; n <= kDisplayStyleCount; ++n) {
            SysFont* font = DisplayStyle(n);
            if (!font || font->stock) continue;
            const int colour = font->colorIndex;
            font->UseStockFont();
            font->SetColor(colour);
            Broadcast(n);
        }
    }
    fontsLoaded = 1;
    return 1;
}

int FontStyle::Load(const SavedHeader&, Stream& stream) {
    Slots slots{};
    // Read into local slots first, so an error in the saved record leaves the styles untouched.
    ReadEntries(stream, slots);
    const bool any = std::any_of(slots.begin() + 1, slots.end(), [](const Slot& s) { return s.style != 0; });
    SavedHeader defaultHeader{};
    Stream* defaults = nullptr;
    // The default record fills gaps only in a record with at least one usable entry. With none,
    // every style goes to its stock font.
    if (any && FindDefaultRecord(defaultHeader, defaults)) {
        Slots shipped{};
        try {
            ReadEntries(*defaults, shipped);
        } catch (const Error&) {
            // A short default record gives what it holds.
        }
        for (int n = 1; n <= kDisplayStyleCount; ++n)
            if (!slots[n].style && shipped[n].style) slots[n] = shipped[n];
    }
    for (int n = 1; n <= kDisplayStyleCount; ++n) {
        const int master = MasterOfStyle(n);
        if (!master || !slots[master].style) continue;
        // A follower missing from the record becomes present here, with weight, italic and
        // underline at 0. This comes after the defaults, so a master from the default record leads
        // too.
        TakeMastersFont(slots[n].font, slots[master].font);
        slots[n].style = uint16_t(n);
    }
    const int ignoreSaved = Options().fonts;
    for (int n = 1; n <= kDisplayStyleCount; ++n) {
        SysFont* font = DisplayStyle(n);
        if (!font) continue;
        Slot& slot = slots[n];
        // Tested after the masters were handed down, so a missing face drops the followers that
        // took it as well. Only the mark is cleared; the slot's underline and colour are still
        // used below.
        if (slot.style && !CheckFont::FaceExists(slot.font.lfFaceName)) slot.style = 0;
        int changed = 0;
        if (slot.style && !ignoreSaved) {
            changed = font->SetLogFont(&slot.font);
        } else {
            // Read before UseStockFont, which would hide that the style had a font of its own.
            changed = !font->stock;
            const int colour = font->colorIndex;
            font->UseStockFont();
            // The old index is put back directly, so that SetColor below starts from the colour
            // the style had.
            font->colorIndex = colour;
            // An underline survives the fall back to the stock font: the stock values are read,
            // underlined and set as a font of the style's own.
            if (slot.font.lfUnderline) {
                LOGFONTA underlined;
                GetStyleLogFont(*font, underlined);
                underlined.lfUnderline = 1;
                changed |= font->SetLogFont(&underlined);
            }
        }
        changed |= font->SetColor(slot.colour);
        // During the first load nothing is announced; later loads tell the windows about changed
        // styles.
        if (changed && fontsLoaded) Broadcast(n);
    }
    fontsLoaded = 1;
    Options().fonts = 0;  // the option acts once
    return 1;
}

int FontStyle::Save(SavedHeader& header, Stream& stream) {
    if (!fontsLoaded) return 0;
    header.zero = kVersion;
    // The count is written ahead of the entries, so the styles to keep are collected first.
    std::vector<int> kept;
    for (int n = 1; n <= kDisplayStyleCount; ++n)
        if (SysFont* font = DisplayStyle(n); font && (!font->stock || font->colorIndex)) kept.push_back(n);
    WriteU16(stream, uint16_t(kept.size()));
    for (int n : kept) {
        SysFont& font = *DisplayStyle(n);
        LOGFONTA f;
        GetStyleLogFont(font, f);
        // The height from GetStyleLogFont stands only when the low byte of metrics is 0.
        if (const int points = font.metrics & 0xFF) f.lfHeight = points;
        if (Options().config) {
            // The per-site " Cyr" half of a face is the face itself.
            if (char* cyr = strstr(f.lfFaceName, " Cyr")) *cyr = 0;
        }
        WriteEntry(stream, n, font.colorIndex, f);
    }
    return 1;
}

void FontStyle::OnSysChange(int code) {
    if (code != kFontsChanged) return;
    // The settings have not changed, but the installed fonts have, so every style is announced.
    for (int n = 1; n <= kDisplayStyleCount; ++n) Broadcast(n);
}
