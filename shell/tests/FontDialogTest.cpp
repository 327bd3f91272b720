// The fonts page over a fixed set of test faces: the face list for the
// fixed-pitch style, weight names, sizes of scalable and bitmap faces, the
// group of a master style, the pick button, and a change reaching the
// windows.
#include <string>
#include <vector>

#include "FontDialog.h"
#include "ToolBarsFixture.h"
#include "gui/SysFont.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/listbox.h"
#include "shell/FontStyle.h"
#include "shell/StatusBar.h"
#include "viewer/ViewerFontMetrics.h"

namespace shell_test {
namespace {

// Runs the fonts page over these faces, with choices made in its lists as a user would make them,
// and reads the results from the other lists and from the display styles. A chosen style decides
// the faces offered, a face decides the weights and sizes, and a change goes on to the styles and
// the windows. The faces repeat names on purpose: nine entries make four families, and Pixel Fixed
// has separate bitmap sizes, with its bold in one size alone.
const platform::gdi::TestFace kFaces[] = {
    {"DejaVu Sans", FW_NORMAL, false, false, true, true, 0},
    {"DejaVu Sans", FW_BOLD, false, false, true, true, 0},
    {"DejaVu Sans", FW_BOLD, true, false, true, true, 0},
    {"DejaVu Serif", FW_NORMAL, false, false, true, true, 0},
    {"DejaVu Sans Mono", FW_NORMAL, false, true, true, true, 0},
    {"Pixel Fixed", FW_NORMAL, false, true, false, true, 13},
    {"Pixel Fixed", FW_NORMAL, false, true, false, true, 16},
    {"Pixel Fixed", FW_NORMAL, false, true, false, true, 40},
    {"Pixel Fixed", FW_BOLD, false, true, false, true, 20},
};

class FontDialogTest : public ToolBarsTest {
protected:
    // The faces and styles are in place before the frame opens and the page is created, because
    // the page fills its lists from them.
    void SetUp() override {
        ToolBarsTest::SetUp();
        platform::gdi::SetTestFaces(kFaces, int(std::size(kFaces)));
        for (int n = 1; n <= kDisplayStyleCount; ++n) {
            LOGFONTA f{};
            f.lfHeight = n == 8 ? 10 : 12;
            f.lfWeight = n == 4 ? FW_BOLD : FW_NORMAL;
            f.lfCharSet = RUSSIAN_CHARSET;
            // Style 8 gets the fixed-pitch face. Styles 3, 6, 7 and 9 share the serif face; they
            // are the group that a change of style 3 must reach.
            strcpy(f.lfFaceName, n == 8 ? "DejaVu Sans Mono" : n == 6 || n == 3 || n == 7 || n == 9 ? "DejaVu Serif" : "DejaVu Sans");
            DisplayStyle(n)->SetLogFont(&f);
        }
        GetFontStyle().fontsLoaded = 1;
        Open();
        page.reset(dynamic_cast<FontDialog*>(GetFontStyle().CreatePage(main.get())));
        ASSERT_TRUE(page);
        page->Show(SW_SHOW);
        Loop();
    }
    // The page is destroyed before the frame under it, and the styles return to stock fonts before
    // the test faces are withdrawn.
    void TearDown() override {
        if (page) page->DestroyWindow();
        page.reset();
        for (int n = 1; n <= kDisplayStyleCount; ++n) {
            DisplayStyle(n)->UseStockFont();
            DisplayStyle(n)->SetColor(0);
        }
        platform::gdi::SetTestFaces(nullptr, 0);
        ToolBarsTest::TearDown();
    }
    // The list is sorted by name, so a style is found by its item data, not by its position. FAIL
    // ends just this helper; the calling test goes on.
    void Choose(int style) {
        for (int i = 0; i < int(SendMessageA(page->styles.handle, LB_GETCOUNT, 0, 0)); ++i)
            if (page->styles.GetItemData(i) == style) {
                page->styles.SetCurSel(i);
                return;
            }
        FAIL() << "no style " << style;
    }
    static std::vector<std::string> Items(ComboBox& combo) {
        std::vector<std::string> items;
        const int n = int(SendMessageA(combo.handle, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = "";
            combo.GetItemText(text, sizeof text, i);
            items.push_back(text);
        }
        return items;
    }
    void ChooseFace(const char* face) {
        // Starting at -1 searches the whole list, and the exact match keeps "DejaVu Sans" from
        // stopping at "DejaVu Sans Mono".
        const int at = int(SendMessageA(page->faces.handle, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(face)));
        ASSERT_GE(at, 0) << face;
        page->faces.SetCurSel(at);
    }
    static std::string FaceOf(int n) {
        LOGFONTA f{};
        GetStyleLogFont(*DisplayStyle(n), f);
        return f.lfFaceName;
    }
    std::unique_ptr<FontDialog> page;
};

TEST_F(FontDialogTest, TheTableStyleListsFixedPitchFacesUnlessAllAreShown) {
    const std::vector<std::string> all{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Pixel Fixed"};
    EXPECT_EQ(page->styles.Chosen(), 9) << "the first name in sorted order, \"Bookmarks\"";
    Choose(8);
    EXPECT_EQ(Items(page->faces), (std::vector<std::string>{"DejaVu Sans Mono", "Pixel Fixed"}));
    char face[64] = "";
    page->faces.GetText(face, sizeof face);
    EXPECT_STREQ(face, "DejaVu Sans Mono");
    CheckDlgButton(page->handle, FontDialog::kShowAllId, BST_CHECKED);
    // CheckDlgButton changes the box without sending a command, so the page is told by hand.
    page->OnCommand(FontDialog::kShowAllId);
    EXPECT_EQ(Items(page->faces), all);
    CheckDlgButton(page->handle, FontDialog::kShowAllId, BST_UNCHECKED);
    page->OnCommand(FontDialog::kShowAllId);
    Choose(5);
    EXPECT_EQ(Items(page->faces), all);
    // Outline faces carry their kind for the pictures.
    EXPECT_TRUE(page->faces.GetItemData(0) & kFaceTrueType);
    // The low byte of the item data is the character set; kFaceTrueType is a flag kept apart from
    // it.
    EXPECT_EQ(page->faces.GetItemData(0) & 0xFF, RUSSIAN_CHARSET);
    EXPECT_FALSE(page->faces.GetItemData(3) & kFaceTrueType);
}

TEST_F(FontDialogTest, WeightNamesAndSizes) {
    const struct {
        uint32_t value;
        const char* text;
        bool named;
    } names[] = {{700 | 0x10000, "Bold, Italic", true}, {400, "Normal", true}, {400 | 0x10000, "Italic", true},
                 {100, "Thin", true},  {500, "Medium", true}, {900, "Dark", true}, {250, "Normal", false}};
    // The low 16 bits are the weight and 0x10000 marks italic. A weight without a name, such as
    // 250, still fills in "Normal" but answers false.
    for (const auto& n : names) {
        char text[64] = "";
        EXPECT_EQ(FontDialog::FontsStyle::StyleName(n.value, text, sizeof text), n.named) << n.value;
        EXPECT_STREQ(text, n.text) << n.value;
    }
    Choose(5);
    EXPECT_EQ(Items(page->weights), (std::vector<std::string>{"Bold", "Bold, Italic", "Normal"}));
    std::vector<std::string> scalable;
    for (int s = 6; s <= 24; ++s) scalable.push_back(std::to_string(s));
    EXPECT_EQ(Items(page->sizes), scalable);
    ChooseFace("Pixel Fixed");
    // 13 and 16 pixels at 96 dpi; 40 pixels is 30 points, past 24.
    EXPECT_EQ(Items(page->sizes), (std::vector<std::string>{"10", "12"}));
    // 12 points is on offer for this face too, so it is chosen rather than the first entry.
    EXPECT_EQ(page->sizes.Chosen(), 12);
    EXPECT_EQ(Items(page->weights), (std::vector<std::string>{"Bold", "Normal"}));
    page->weights.SetCurSel(0);
    // The bold face's one size is 20 pixels; 12 points is not there: the
    // first size is taken.
    EXPECT_EQ(Items(page->sizes), (std::vector<std::string>{"15"}));
    EXPECT_EQ(page->sizes.Chosen(), 15);
}

TEST_F(FontDialogTest, AFaceGoesToTheWholeGroupAColourOnlyToItsStyle) {
    Choose(3);
    ChooseFace("DejaVu Sans Mono");
    // Style 3 leads the group, so its face is copied to 6, 7 and 9. Styles 5 and 10 lie outside it
    // and keep theirs.
    for (int n : {3, 6, 7, 9}) EXPECT_EQ(FaceOf(n), "DejaVu Sans Mono") << n;
    EXPECT_EQ(FaceOf(5), "DejaVu Sans");
    EXPECT_EQ(FaceOf(10), "DejaVu Sans");
    page->colours.SetCurSel(6);
    EXPECT_EQ(DisplayStyle(3)->colorIndex, 6);
    // The index 0 is what the fixture leaves, which shows that the colour was not passed on to the
    // group.
    for (int n : {6, 7, 9}) EXPECT_EQ(DisplayStyle(n)->colorIndex, 0) << n;
    // Underline is the style's own.
    CheckDlgButton(page->handle, FontDialog::kUnderlineId, BST_CHECKED);
    page->OnCommand(FontDialog::kUnderlineId);
    LOGFONTA three{}, six{};
    GetStyleLogFont(*DisplayStyle(3), three);
    GetStyleLogFont(*DisplayStyle(6), six);
    EXPECT_EQ(three.lfUnderline, 1);
    EXPECT_EQ(six.lfUnderline, 0);
}

TEST_F(FontDialogTest, ThePickButtonChoosesTheStyleOfTheWindowUnderThePointer) {
    ASSERT_NE(MainStatusBar(), nullptr);
    RECT bar{};
    GetWindowRect(MainStatusBar()->handle, &bar);
    page->OnCommand(FontDialog::kPickId);
    EXPECT_EQ(GetCapture(), page->handle);
    POINT at{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
    // While the page holds the capture, mouse messages carry points relative to the page, even for
    // a spot outside it, so the middle of the status bar is converted first.
    ScreenToClient(page->handle, &at);
    SendMessageA(page->handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    // Style 2 is the status bar's own.
    EXPECT_EQ(page->styles.Chosen(), 2);
    EXPECT_NE(GetCapture(), page->handle);
    // A right button ends the mode without picking.
    Choose(6);
    page->OnCommand(FontDialog::kPickId);
    // The pointer is over the status bar again, so a pick by mistake would show as style 2 instead
    // of 6.
    SendMessageA(page->handle, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(page->picking, 0);
    EXPECT_EQ(page->styles.Chosen(), 6);
}

TEST_F(FontDialogTest, ASizeReachesEveryWindowAndTheViewerMetrics) {
    // Gives a baseline computed from the fixture's fonts, so the later growth comes from the new
    // size alone.
    ViewerFontMetrics::Update();
    const int before = FontMetrics().lineHeight;
    Choose(6);
    const int at = int(SendMessageA(page->sizes.handle, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("24")));
    ASSERT_GE(at, 0);
    page->sizes.SetCurSel(at);
    // The low byte of metrics holds the size in points.
    EXPECT_EQ(DisplayStyle(6)->metrics & 0xFF, 24);
    EXPECT_GT(FontMetrics().lineHeight, before) << "the main window recomputes the viewer's metrics";
}

TEST_F(FontDialogTest, AFontChangeRefillsTheFaceList) {
    Choose(5);
    std::vector<platform::gdi::TestFace> more(std::begin(kFaces), std::end(kFaces));
    more.push_back({"DejaVu Sans Condensed", FW_NORMAL, false, false, true, true, 0});
    platform::gdi::SetTestFaces(more.data(), int(more.size()));
    // Changing the faces alone is not announced to the page; this notice makes it list them again.
    // The new family is the fifth, and the chosen style and its face must survive the refill.
    NotifySysObjects(kFontsChanged);
    EXPECT_EQ(Items(page->faces).size(), 5u);
    EXPECT_EQ(page->styles.Chosen(), 5);
    char face[64] = "";
    page->faces.GetText(face, sizeof face);
    EXPECT_STREQ(face, "DejaVu Sans");
}

}  // namespace
}  // namespace shell_test
