// The display styles' record 1001: followers taking their master's face,
// the default configuration filling empty styles, missing faces, damaged
// entries, the "fonts" and "config" options, and the services built on the
// styles (font descriptions, device fonts, the face check).
#include <cstring>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "core/LayerHooks.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "gui/SysFont.h"
#include "platform/gdi.h"
#include "shell/FontStyle.h"
#include "shell/SysFontInfo.h"

namespace shell_test {
namespace {

// Checks how saved font records turn into the program's shared display styles and back. Record
// lays out entries as bytes, Load passes them through a VirtualText to FontStyle, and the tests
// then read the styles or write them out again with Save. The styles, the fontsLoaded flag and the
// program options outlive a test, so the fixture resets them before and after. SetUp frees the
// resource libraries first, because a loaded default record would fill styles that a test expects
// to stay on stock fonts.
struct Entry {
    int style, colour, points, weight = 400, italic = 0, underline = 0;
    std::string face = "DejaVu Sans";
};

// The count and the 16-bit fields go low byte first: weight 700 (0x2BC) becomes BC 02 at offsets
// 12 and 13. Bytes not set here stay zero.
std::vector<uint8_t> Record(const std::vector<Entry>& entries) {
    std::vector<uint8_t> out{uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
    for (const Entry& e : entries) {
        uint8_t raw[FontStyle::kEntrySize] = {};
        auto put = [&](int at, int v) {
            raw[at] = uint8_t(v);
            raw[at + 1] = uint8_t(v >> 8);
        };
        put(0, e.style);
        put(2, e.colour);
        put(4, e.points);
        put(12, e.weight);
        raw[14] = uint8_t(e.italic);
        raw[15] = uint8_t(e.underline);
        raw[17] = 204;
        // No terminator is copied: a shorter face ends at the zeroed bytes after it, while one of
        // 32 bytes fills the field with no NUL.
        std::memcpy(raw + 22, e.face.data(), std::min<size_t>(e.face.size(), 32));
        out.insert(out.end(), raw, raw + sizeof raw);
    }
    return out;
}

class FontStyleTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Without the default configuration, whatever an earlier test loaded.
        FreeResourceLibraries();
        Reset();
    }
    void TearDown() override {
        Reset();
        // Other settings wait for the fonts: leave them loaded.
        GetFontStyle().fontsLoaded = 1;
        FreeResourceLibraries();
        ShellTest::TearDown();
    }
    static void Reset() {
        for (int n = 1; n <= kDisplayStyleCount; ++n) {
            DisplayStyle(n)->UseStockFont();
            DisplayStyle(n)->SetColor(0);
        }
        GetFontStyle().fontsLoaded = 0;
        Options() = ProgramOptions{};
    }
    // Damaged records go through here too, so FontStyle::Load must return 1 even when entries are
    // dropped. Writing leaves the position at the end, hence the Seek before reading; the header's
    // size is the data plus 8.
    static void Load(const std::vector<uint8_t>& data) {
        VirtualText text;
        text.Write(data.data(), uint32_t(data.size()));
        text.Seek(0);
        SavedHeader h{uint32_t(data.size() + 8), FontStyle::kId, FontStyle::kVersion};
        EXPECT_EQ(GetFontStyle().Load(h, text), 1);
    }
    static std::vector<uint8_t> Save() {
        VirtualText text;
        SavedHeader h{0, FontStyle::kId, 0};
        if (!GetFontStyle().Save(h, text)) return {};
        EXPECT_EQ(h.zero, FontStyle::kVersion);
        std::vector<uint8_t> out(text.Size());
        text.Seek(0);
        text.Read(out.data(), uint32_t(out.size()), MustFill::Yes);
        return out;
    }
    // The height comes back in points, as in the record: 14 in gives 14 out, whereas the style's
    // GDI handle holds pixels.
    static LOGFONTA Font(int n) {
        LOGFONTA f{};
        GetStyleLogFont(*DisplayStyle(n), f);
        return f;
    }
};

TEST_F(FontStyleTest, FollowersTakeTheirMastersFaceTheOthersKeepTheirStockFonts) {
    SavedHeader header{};
    Stream* defaults = nullptr;
    // With a default record the styles left out below would be filled from it, and the stock
    // checks at the end would fail.
    ASSERT_FALSE(GetFontStyle().FindDefaultRecord(header, defaults));
    Load(Record({{6, 0, 14, 400, 0, 0, "DejaVu Serif"}}));
    for (int n : {3, 6, 7, 9}) {
        EXPECT_FALSE(DisplayStyle(n)->stock) << n;
        EXPECT_STREQ(Font(n).lfFaceName, "DejaVu Serif") << n;
        EXPECT_EQ(Font(n).lfHeight, 14) << n;
    }
    // Style 10 follows 5, which the record leaves out, so it has no face to take.
    for (int n : {1, 2, 4, 5, 8, 10}) EXPECT_TRUE(DisplayStyle(n)->stock) << n;
}

TEST_F(FontStyleTest, TheDefaultConfigurationFillsTheStylesTheRecordLeavesEmpty) {
    // Followers keep their own weight, slant, underline and colour.
    LoadMainResourceLibrary();
    Load(Record({{6, 0, 14, 400, 0, 0, "DejaVu Serif"}}));
    EXPECT_STREQ(Font(4).lfFaceName, "Liberation Sans");
    EXPECT_EQ(Font(4).lfWeight, 700);
    EXPECT_STREQ(Font(3).lfFaceName, "DejaVu Serif");
    EXPECT_EQ(Font(3).lfHeight, 14);
    // Underline and colour 2 come from style 3's own default entry; the record gives style 6
    // underline 0 and colour 0.
    EXPECT_EQ(Font(3).lfUnderline, 1);
    EXPECT_EQ(DisplayStyle(3)->colorIndex, 2);
    EXPECT_EQ(Font(7).lfWeight, 700);
    EXPECT_EQ(Font(9).lfItalic, 1);
    EXPECT_EQ(Font(6).lfUnderline, 0);
    EXPECT_STREQ(Font(10).lfFaceName, "Liberation Sans");  // follows style 5
    EXPECT_TRUE(GetLayerHooks().fontSettingsLoaded());
}

TEST_F(FontStyleTest, AMissingFaceAndDamagedEntriesLeaveTheStockFont) {
    // Colours tell the outcomes apart: an entry with a bad style or height is skipped whole, while
    // one with an unusable face still sets its colour. Style 8 comes last to show that entries
    // after a bad one are still read.
    std::vector<uint8_t> record = Record({
        {4, 6, 12, 400, 0, 1, "No Such Face Anywhere"},
        {0, 1, 12},                                           // style outside 1-10
        {11, 1, 12},
        {2, 1, 0},                                            // height 0
        {5, 1, 401},                                          // above 400 points
        {1, 3, 10, 400, 0, 0, std::string(32, 'D')},          // no NUL: cut, not installed
        {8, 0, 11, 400, 0, 0, "DejaVu Sans Mono"},
    });
    Load(record);
    SysFont* four = DisplayStyle(4);
    EXPECT_EQ(four->colorIndex, 6);
    EXPECT_EQ(Font(4).lfUnderline, 1);
    EXPECT_STRNE(Font(4).lfFaceName, "No Such Face Anywhere");
    for (int n : {2, 5}) {
        EXPECT_TRUE(DisplayStyle(n)->stock) << n;
        EXPECT_EQ(DisplayStyle(n)->colorIndex, 0) << n;
    }
    // The cut name matches no installed face, so the font stays stock but colour 3 is taken.
    EXPECT_TRUE(DisplayStyle(1)->stock);
    EXPECT_EQ(DisplayStyle(1)->colorIndex, 3);
    EXPECT_STREQ(Font(8).lfFaceName, "DejaVu Sans Mono");
    EXPECT_EQ(Font(8).lfHeight, 11);
}

TEST_F(FontStyleTest, TheFontsOptionIgnoresSavedFontsOnce) {
    const std::vector<uint8_t> record = Record({{6, 5, 13, 400, 0, 0, "DejaVu Serif"}});
    Options().fonts = 1;
    Load(record);
    EXPECT_TRUE(DisplayStyle(6)->stock);
    EXPECT_EQ(DisplayStyle(6)->colorIndex, 5);
    EXPECT_EQ(Options().fonts, 0);
    // The first load used the option up, so the same record installs its font this time.
    Load(record);
    EXPECT_FALSE(DisplayStyle(6)->stock);
}

TEST_F(FontStyleTest, SavingRoundTripsAndConfigCutsCyr) {
    EXPECT_TRUE(Save().empty()) << "nothing before the first load";
    Load(Record({{6, 0, 13, 700, 1, 0, "DejaVu Serif"}, {2, 9, 9, 400, 0, 0, "DejaVu Sans"}}));
    std::vector<uint8_t> saved = Save();
    // Styles 3, 7 and 9 follow 6: five entries in number order.
    ASSERT_EQ(saved.size(), 2 + 5 * FontStyle::kEntrySize);
    EXPECT_EQ(saved[0], 5);
    EXPECT_EQ(saved[2], 2);
    EXPECT_EQ(saved[2 + 2], 9);
    EXPECT_EQ(saved[2 + 4], 9);  // points
    // Without the reset the second Save could pass on styles left from the first load.
    Reset();
    Load(saved);
    EXPECT_EQ(Save(), saved);

    // The face is changed in the style itself, so no font of that name has to be installed; Save
    // reads it from there.
    std::strcpy(DisplayStyle(6)->logFont->lfFaceName, "DejaVu Serif Cyr");
    auto faceOfStyle6 = [](const std::vector<uint8_t>& record) {
        for (size_t at = 2; at + FontStyle::kEntrySize <= record.size(); at += FontStyle::kEntrySize)
            if (record[at] == 6) return std::string(reinterpret_cast<const char*>(&record[at + 22]));
        return std::string();
    };
    EXPECT_EQ(faceOfStyle6(Save()), "DejaVu Serif Cyr");
    // With config set, the ending " Cyr" is cut from the saved face.
    Options().config = 1;
    EXPECT_EQ(faceOfStyle6(Save()), "DejaVu Serif");

    GetFontStyle().SetDefaults();
    EXPECT_TRUE(DisplayStyle(6)->stock);
    EXPECT_EQ(DisplayStyle(2)->colorIndex, 9) << "colours stay";
}

TEST_F(FontStyleTest, DescriptionsDeviceFontsAndTheFaceCheck) {
    Load(Record({{4, 2, 11, 700, 1, 0, "DejaVu Sans"}, {6, 0, 12, 400, 0, 0, "DejaVu Serif"}}));
    SysFontInfo info;
    GetSysFontInfo(4, info, 1);
    EXPECT_EQ(info.bold, 1);
    EXPECT_EQ(info.italic, 1);
    // 11 points give 11 * 96 / 72 = 14.67, rounded to 15 pixels; on the way back 15 * 72 / 96 =
    // 11.25 gives 11.
    EXPECT_EQ(info.height, 11);  // 15 pixels at 96 dpi
    EXPECT_EQ(info.color, RGB(0, 0, 255));
    GetSysFontInfo(7, info, 1);  // reads style 6
    EXPECT_EQ(info.bold, 0);
    EXPECT_STREQ(info.face, "DejaVu Serif");
    // The document model's style fonts come from the same place.
    FontRecord record{};
    FontAttr::FromStyle(record, 0x4000);
    // Style 4 is the one loaded bold, italic and in colour 2, so these bits and the full blue
    // identify it.
    EXPECT_EQ(record.attributes & 3, 3);
    EXPECT_EQ(record.blue, 255);

    HDC printer = CreateCompatibleDC(nullptr);
    platform::gdi::SetDeviceLogPixels(printer, 300);
    HFONT font = DisplayStyle(6)->CreateDeviceFont(printer);
    ASSERT_TRUE(font);
    LOGFONTA made{}, screen{};
    GetObjectA(font, sizeof made, &made);
    GetObjectA(DisplayStyle(6)->handle, sizeof screen, &screen);
    // 12 points are 16 pixels on the screen and 16 * 300 / 96 = 50 on this device, so the point
    // size stays the same.
    EXPECT_EQ(made.lfHeight, MulDiv(screen.lfHeight, 300, 96));
    EXPECT_EQ(made.lfUnderline, 0);
    // CreateDeviceFont hands over a new font that the caller deletes; the style keeps its own
    // handle.
    DeleteObject(font);
    DeleteDC(printer);

    EXPECT_TRUE(CheckFont::FaceExists("dejavu SANS"));
    EXPECT_FALSE(CheckFont::FaceExists("No Such Face Anywhere"));
    EXPECT_FALSE(CheckFont::FaceExists(""));
}

}  // namespace
}  // namespace shell_test
