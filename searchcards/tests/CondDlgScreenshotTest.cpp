// The search card on a real X server (Xvfb): Russian attribute names in the
// grid, the date row current with a "from ... to ..." range in its panel and
// its calendar marking part of a month, a
// search run and its count shown. The X side runs in a child under
// xvfb-run; the parent renders the same card headless and compares the
// card's client area pixel by pixel, and keeps the capture as
// screenshots/searchcard-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CondDlgFixture.h"
#include "platform/paint.h"
#include "testsupport/XCapture.h"

namespace fs = std::filesystem;

namespace searchcards_test {
namespace {

constexpr const char* kCardScreen = "1024x768x24";

// The card over a volume of laws, shown modeless, the date row current.
struct CardScene {
    CardScene() {
        MakeLawsVolume(folder.SystemPath("laws.db4"), database, [](Doc& doc, const Law& law) {
            auto date = std::make_unique<DateField>(kAdopted, law.adopted);
            doc.AddField(date.get());
            date.release();
        });
        list.SetQuery(kLawArea, 0, ScrObjList::kKindNewSearch);
        form.SetStringField(1, "\xCA\xEE\xE4\xE5\xEA\xF1\xFB");  // Кодексы
        card = std::make_unique<CondDlg>(&form, list, 1, &word);
        card->objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*card->objects, kLawArea, database, nullptr);
        card->ChooseAreas();
        card->Create(RECT{}, nullptr);
        ShowWindow(card->handle, SW_SHOW);
        int row = 0;
        for (int i = 0; i < card->Count(); ++i)
            if (card->RowAttribute(i) == kAdopted) row = i;
        card->grid->SetCurrentCell(1, row, 0);
        card->SelectPanel(row);
        auto* panel = dynamic_cast<InputDate*>(card->CurrentPanel());
        panel->Pick(MakePackedDate(1995, 1, 1), false);
        panel->Pick(MakePackedDate(2002, 1, 1), true);
        card->Search();
        card->ShowCount();
        panel->calendar.SetDate(MakePackedDate(1995, 1, 1));
        // A range ending inside the shown month, to see both kinds of day.
        panel->calendar.grid.SetSelection(MakePackedDate(1994, 12, 20), MakePackedDate(1995, 1, 11));
        SetFocus(card->grid->handle);
    }
    ~CardScene() {
        card->DestroyWindow();
        card.reset();
        SetAppDataBase(nullptr);
    }
    TestFolder folder;
    myDataBase database;
    ScrObjList list{nullptr};
    Doc form{&database};
    int word = 0;
    std::unique_ptr<CondDlg> card;
};

TEST(SearchCardX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SearchCardScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    {
        CardScene scene;
        PumpFor(500);
        ASSERT_TRUE(DumpWindows(out, {scene.card->handle}));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using SearchCardScreenshotTest = searchui_test::SearchUiTest;

TEST_F(SearchCardScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("searchcard_x11", "SearchCardX11Child.DISABLED_Run", 1, kCardScreen));
    const RECT& x11Rect = capture.rects[0];
    const XScreen& shot = capture.screen;
    EXPECT_TRUE(shot.Keep(x11Rect.left - 10, x11Rect.top - 40, x11Rect.left + x11Rect.right + 10,
                          x11Rect.top + x11Rect.bottom + 10, "searchcard-x11.png"));

    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    CardScene scene;
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(scene.card->handle, CondDlg::kStatus)).rfind("Found 4 ", 0), 0u);
    const HWND window = scene.card->handle;
    InvalidateRect(window, nullptr, TRUE);
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    EXPECT_TRUE(SameAsCapture(window, x11Rect, shot)) << capture.log;
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace searchcards_test
