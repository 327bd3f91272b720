// The string panel of the search card on a real X server (Xvfb) with the
// value completion open under its first combo: the numbers of the volume's
// laws that begin with the typed digit. The X side runs in a child under
// xvfb-run; the parent renders the same scene headless and compares the
// popup and the card outside it pixel by pixel, and keeps the capture as
// screenshots/stringpanel-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CondDlgFixture.h"
#include "platform/headless.h"
#include "platform/paint.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace searchcards_test {
namespace {

constexpr const char* kScreen = "1024x768x24";

// The card over a volume of laws, the number row current, "1" typed into
// its first combo and its values shown.
struct PanelScene {
    PanelScene() {
        MakeLawsVolume(folder.SystemPath("laws.db4"), database, [](Doc& doc, const Law& law) {
            auto number = std::make_unique<NumberField>(law.number, kNumber);
            doc.AddField(number.get());
            number.release();
        });
        list.SetQuery(kLawArea, 0, ScrObjList::kKindNewSearch);
        card = std::make_unique<CondDlg>(&form, list, 1, &word);
        card->objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*card->objects, kLawArea, database, nullptr);
        card->ChooseAreas();
        card->Create(RECT{}, nullptr);
        ShowWindow(card->handle, SW_SHOW);
        int row = 0;
        for (int i = 0; i < card->Count(); ++i)
            if (card->RowAttribute(i) == kNumber) row = i;
        card->grid->SetCurrentCell(1, row, 0);
        card->SelectPanel(row);
        SetFocus(card->grid->handle);
        auto* panel = dynamic_cast<InputString*>(card->CurrentPanel());
        edit = panel->combos[0]->Editor();
        edit->SetText("1");
        edit->LookUpValues();
    }
    ~PanelScene() {
        card->DestroyWindow();
        card.reset();
        SetAppDataBase(nullptr);
    }
    HWND Popup() const { return edit->popup ? edit->popup->handle : nullptr; }

    TestFolder folder;
    myDataBase database;
    ScrObjList list{nullptr};
    Doc form{&database};
    int word = 0;
    std::unique_ptr<CondDlg> card;
    LTextCombo::TextEdit* edit = nullptr;
};

TEST(StringPanelX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by StringPanelScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    {
        PanelScene scene;
        ASSERT_NE(scene.Popup(), nullptr);
        PumpFor(500);
        ASSERT_TRUE(DumpWindows(out, {scene.card->handle, scene.Popup()}));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using StringPanelScreenshotTest = searchui_test::SearchUiTest;

TEST_F(StringPanelScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("stringpanel_x11", "StringPanelX11Child.DISABLED_Run", 2, kScreen));
    const std::vector<RECT>& x11 = capture.rects;
    const XScreen& shot = capture.screen;
    const int right = std::max(x11[0].left + x11[0].right, x11[1].left + x11[1].right) + 10;
    const int bottom = std::max(x11[0].top + x11[0].bottom, x11[1].top + x11[1].bottom) + 10;
    EXPECT_TRUE(shot.Keep(x11[0].left - 10, x11[0].top - 40, right - x11[0].left + 10, bottom - x11[0].top + 40,
                          "stringpanel-x11.png"));

    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    PanelScene scene;
    ASSERT_NE(scene.Popup(), nullptr);
    auto* popup = dynamic_cast<LTextCombo::VocPopupWnd*>(scene.edit->popup.get());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->count, 4);
    EXPECT_EQ(std::string(popup->rows[0].data()), "136");
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    // Each window against its capture; the card where the popup leaves it.
    RECT over{};
    GetWindowRect(scene.Popup(), &over);
    for (int w = 0; w < 2; ++w) {
        const HWND window = w ? scene.Popup() : scene.card->handle;
        InvalidateRect(window, nullptr, TRUE);
        for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
        EXPECT_TRUE(SameAsCapture(window, x11[w], shot, w ? nullptr : &over)) << "window " << w << capture.log;
    }
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace searchcards_test
