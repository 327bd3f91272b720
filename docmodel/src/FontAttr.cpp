// Font attributes of paragraphs: whether they are enabled, the system font hook, and copying and comparing
// FontRecord parts.
#include "docmodel/DocObjText.h"

namespace {

// Keeps two process-wide settings, the hook that describes a system font and the switch for font
// attributes, and copies, compares and fills FontRecords. The hook has to be set before FromStyle
// runs for its answer to count; without one, FromStyle works from a default SysFontDescription.
SysFontInfoHook gSysFontInfo = nullptr;
bool gFontAttrs = true;  // on at start

constexpr uint8_t kAttributeBits = 0x0F;

}  // namespace

void SetSysFontInfoHook(SysFontInfoHook hook) { gSysFontInfo = hook; }
bool FontAttrsEnabled() { return gFontAttrs; }
void SetFontAttrsEnabled(bool on) { gFontAttrs = on; }

namespace FontAttr {

void Set(FontRecord& target, const FontRecord& source, int which) {
    if (which >= 1 && which <= 4) {
        // A which of 1 to 4 names one attribute bit: 3 gives 1 << 2 = 4, so only that bit is taken
        // over and target keeps its others.
        const uint8_t bit = uint8_t(1 << (which - 1));
        target.attributes = uint8_t((target.attributes & ~bit) | (source.attributes & bit));
    } else if (which == 5) {
        target.red = source.red;
        target.green = source.green;
        target.blue = source.blue;
    } else if (which == 6) {
        target.attributes = uint8_t((target.attributes & ~kAttributeBits) | (source.attributes & kAttributeBits));
    } else if (which == 0) {
        target = source;
    }
}

int IsSame(const FontRecord& a, const FontRecord& b, int which) {
    if (which >= 1 && which <= 4) {
        const uint8_t bit = uint8_t(1 << (which - 1));
        return (a.attributes & bit) == (b.attributes & bit);
    }
    return a.attributes == b.attributes && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void FromStyle(FontRecord& record, uint16_t style) {
    // The top two bits pick the display: none set gives 6, 0x4000 or 0xC000 gives 4, and 0x8000
    // alone gives 8.
    const int display = (style & 0xC000) == 0 ? 6 : (style & 0x4000) ? 4 : 8;
    SysFontDescription d;
    if (gSysFontInfo) gSysFontInfo(display, d, 0);
    record.attributes = uint8_t((d.bold ? 1 : 0) | (d.italic ? 2 : 0) | (d.underline ? 4 : 0) | (d.strikeOut ? 8 : 0));
    record.red = d.red;
    record.green = d.green;
    record.blue = d.blue;
}

}  // namespace FontAttr
