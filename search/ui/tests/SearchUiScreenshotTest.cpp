// The spelling dialog (a Cyrillic word and its suggestions) and the sort
// dialog of a sorted list on a real X server (Xvfb). The X side runs in a
// child under xvfb-run; the parent renders the same windows headless and
// compares them pixel by pixel, and keeps the capture as
// screenshots/searchui-x11.png in the build folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SearchUiFixture.h"
#include "core/Resources.h"
#include "platform/paint.h"
#include "searchui/SortDialog.h"
#include "searchui/SpellDialogs.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace searchui_test {
namespace {

constexpr const char* kScreen = "1024x768x24";
constexpr int kScreenW = 1024, kScreenH = 768;

const char kStoll[] = "\xF1\xF2\xEE\xEB\xEB";  // столл

class SortedList : public SortList {
public:
    SortedList() {
        fields.area = kArea;
        fields.Append(kDate);
    }
    ShortArray& SortFields() override { return fields; }
    uint16_t Area() override { return kArea; }
    bool HasWeights() override { return true; }
    int SortBy(const ShortArray&) override { return 1; }
    ShortArray fields;
};

// Both dialogs side by side: the spelling dialog asking about "столл" with
// "стол", "столб" and "столь" offered, the sort dialog of a list sorted by
// date.
struct Scene {
    Scene() {
        const std::string path = folder.SystemPath("v.db4");
        DefAreas* structure = SortStructure();
        const IndexedAttribute indexed[] = {{kArea, kName}, {kArea, kDate}, {kArea, kNo}, {kArea, kHidden}};
        MakeVolumeFile(path, structure, indexed, 4);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        RegisterDictionaryReader();
        const std::string words = folder.SystemPath("w.spl");
        WriteDictionary(words.c_str(), {{"\xD1\xD2\xCE\xCB"},                 // СТОЛ
                                        {"\xD1\xD2\xCE\xCB\xC1"},             // СТОЛБ
                                        {"\xD1\xD2\xCE\xCB\xDC"}});           // СТОЛЬ
        database.Dictionaries().Load(words.c_str());
        // The sort dialog takes its rows from the database when it is made.
        sortDialog = std::make_unique<SortWnd>(list);
        SortWnd& sort = *sortDialog;

        speller.Present(kStoll, 0, 0);
        RECT r;
        GetWindowRect(speller.handle, &r);
        MoveWindow(speller.handle, 30, 40, r.right - r.left, r.bottom - r.top, TRUE);
        GetWindowRect(speller.handle, &r);
        sort.Show(SW_SHOW);
        RECT s;
        GetWindowRect(sort.handle, &s);
        MoveWindow(sort.handle, r.right + 30, 40, s.right - s.left, s.bottom - s.top, TRUE);
        speller.edit.SetFocus();
    }
    ~Scene() {
        sortDialog->DestroyWindow();
        speller.DestroyWindow();
        SetAppDataBase(nullptr);
    }
    TestFolder folder;
    myDataBase database;
    SpellChecker checker{&database};
    SpellerDlg speller{checker};
    SortedList list;
    std::unique_ptr<SortWnd> sortDialog;
};

TEST(SearchUiX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SearchUiScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    LoadMainResourceLibrary();
    {
        Scene scene;
        PumpFor(600);
        ASSERT_TRUE(DumpWindows(out, {scene.speller.handle, scene.sortDialog->handle}));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using SearchUiScreenshotTest = SearchUiTest;

TEST_F(SearchUiScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;  // client areas: the spelling dialog, the sort dialog
    ASSERT_TRUE(capture.Take("searchui_x11", "SearchUiX11Child.DISABLED_Run", 2, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    const XScreen& shot = capture.screen;

    const int keepW = std::min(shot.width, static_cast<int>(x11Rects[1].left + x11Rects[1].right + 30));
    const int keepH = std::min(shot.height, static_cast<int>(std::max(x11Rects[0].bottom, x11Rects[1].bottom) + 90));
    EXPECT_TRUE(shot.Keep(0, 0, keepW, keepH, "searchui-x11.png"));

    headless::SetScreenSize(kScreenW, kScreenH);
    LoadMainResourceLibrary();
    Scene scene;
    Pump();
    UpdateWindow(scene.speller.handle);
    UpdateWindow(scene.sortDialog->handle);
    const HWND windows[2] = {scene.speller.handle, scene.sortDialog->handle};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(SameAsCapture(windows[i], x11Rects[i], shot)) << i;
    }
    // The word and the suggestions are there as text: dark glyph pixels in
    // the edit and in the list.
    for (int id : {SpellerDlg::kWordEdit, SpellerDlg::kSuggestions}) {
        const HWND control = GetDlgItem(scene.speller.handle, id);
        RECT c;
        GetClientRect(control, &c);
        int dark = 0;
        for (int y = 0; y < c.bottom; ++y)
            for (int x = 0; x < c.right; ++x) dark += (headless::PixelAt(control, x, y) & 0xFFFFFF) < 0x404040;
        EXPECT_GT(dark, 40) << id;
    }
    EXPECT_EQ(SendMessageA(GetDlgItem(scene.speller.handle, SpellerDlg::kSuggestions), LB_GETCOUNT, 0, 0), 3);
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace searchui_test
