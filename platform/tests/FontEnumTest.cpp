// Face families: the installed faces through fontconfig, and a fixed set of
// test faces standing in for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts.h"

namespace {

// Collects what font enumeration reports and compares it with the installed fonts, then with a
// fixed set of test faces. Enumerate passes the address of a local vector through the callback's
// LPARAM, and Collect appends one Seen per call. The values are copied, so the tests can examine
// them after the enumeration has ended.
struct Seen {
    std::string face, style;
    int charSet, pitch, weight, italic, height;
    DWORD type;
    BYTE tmPitch;
};

int Collect(const ENUMLOGFONTA* elf, const NEWTEXTMETRICA* ntm, DWORD type, LPARAM lParam) {
    auto* seen = reinterpret_cast<std::vector<Seen>*>(lParam);
    const LOGFONTA& lf = elf->elfLogFont;
    // The two low bits of lfPitchAndFamily hold the pitch; the rest is the font family.
    seen->push_back({lf.lfFaceName, elf->elfStyle, lf.lfCharSet, lf.lfPitchAndFamily & 3, int(lf.lfWeight),
                     lf.lfItalic, int(ntm->tmHeight), type, ntm->tmPitchAndFamily});
    // A nonzero result asks for the next face; 0 would end the enumeration.
    return 1;
}

// A null family gives one entry per family, a name gives one per style of that family, and an
// unknown name gives an empty vector.
std::vector<Seen> Enumerate(const char* family) {
    std::vector<Seen> seen;
    EnumFontFamiliesA(nullptr, family, Collect, LPARAM(&seen));
    return seen;
}

TEST(FontEnum, InstalledFacesComeFromFontconfig) {
    const std::vector<Seen> all = Enumerate(nullptr);
    const Seen* sans = nullptr;
    for (const Seen& s : all) {
        if (s.face == "DejaVu Sans") sans = &s;
        if (&s != &all.front()) {
            // Vector elements are adjacent, so &s - 1 is the previous entry; the first one is
            // skipped because it has none.
            EXPECT_NE(s.face, (&s - 1)->face) << "one call per family";
        }
    }
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->charSet, RUSSIAN_CHARSET);
    EXPECT_EQ(sans->pitch, VARIABLE_PITCH);
    EXPECT_EQ(sans->type, TRUETYPE_FONTTYPE);
    EXPECT_EQ(sans->weight, FW_NORMAL);
    EXPECT_EQ(sans->italic, 0);
    EXPECT_TRUE(sans->tmPitch & TMPF_VECTOR);
    // The lower-case name must still find "DejaVu Sans Mono".
    const std::vector<Seen> mono = Enumerate("dejavu sans mono");
    ASSERT_FALSE(mono.empty());
    for (const Seen& s : mono) EXPECT_EQ(s.pitch, FIXED_PITCH);
    bool bold = false;
    for (const Seen& s : mono) bold |= s.weight == FW_BOLD;
    EXPECT_TRUE(bold) << "a call per style of the family";
    EXPECT_TRUE(Enumerate("No Such Face Here").empty());
}

TEST(FontEnum, TestFacesReplaceTheInstalledOnes) {
    const platform::gdi::TestFace faces[] = {
        {"Serif Test", FW_NORMAL, false, false, true, true, 0},
        {"Serif Test", FW_BOLD, true, false, true, true, 0},
        {"Latin Mono", FW_NORMAL, false, true, true, false, 0},
        {"Pixel", FW_NORMAL, false, false, false, true, 13},
        {"Pixel", FW_NORMAL, false, false, false, true, 16},
    };
    platform::gdi::SetTestFaces(faces, 5);
    const std::vector<Seen> all = Enumerate(nullptr);
    // The installed faces are restored before any check, because a failing ASSERT leaves the test
    // and would hand the test faces to later ones.
    platform::gdi::SetTestFaces(nullptr, 0);
    // Five rows make three families, and they come sorted by name, not in table order.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].face, "Latin Mono");
    EXPECT_EQ(all[0].charSet, ANSI_CHARSET);
    EXPECT_EQ(all[0].pitch, FIXED_PITCH);
    EXPECT_EQ(all[1].face, "Pixel");
    EXPECT_EQ(all[1].type, RASTER_FONTTYPE);
    EXPECT_EQ(all[2].type, TRUETYPE_FONTTYPE);

    platform::gdi::SetTestFaces(faces, 5);
    const std::vector<Seen> pixel = Enumerate("PIXEL");
    const std::vector<Seen> serif = Enumerate("Serif Test");
    platform::gdi::SetTestFaces(nullptr, 0);
    ASSERT_EQ(pixel.size(), 2u);
    // The two Pixel rows differ only in height, and each size is reported separately.
    EXPECT_EQ(pixel[0].height, 13);
    EXPECT_EQ(pixel[1].height, 16);
    ASSERT_EQ(serif.size(), 2u);
    EXPECT_EQ(serif[1].weight, FW_BOLD);
    EXPECT_EQ(serif[1].italic, 1);
    EXPECT_EQ(serif[1].style, "Bold Italic");
}

}  // namespace
