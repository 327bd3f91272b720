// On a real X server (Xvfb): the natural-language dialog with its wrapped
// hint, a phrase and the chosen objects; the string dialog with eleven
// edits and its two picture buttons. The X side runs in a child under
// xvfb-run; the parent renders the same dialogs headless, compares their
// client areas pixel by pixel and keeps the captures as
// screenshots/natural-x11.png and screenshots/strings-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SearchUiFixture.h"
#include "core/Resources.h"
#include "database/documents/Doc.h"
#include "database/fields/StringField.h"
#include "platform/paint.h"
#include "search/SearchEngine.h"
#include "search/SearchObjects.h"
#include "searchcards/CondAssotDlg.h"
#include "searchcards/InpDlg.h"
#include "searchcards/SearchCards.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScrObjList.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScreen = "1024x768x24";
constexpr uint16_t kLaws = 10, kKeywords = 7;

struct Scenes {
    Scenes() {
        const std::string path = folder.SystemPath("laws.db4");
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Laws");
        fields->AddAttribute(1, new DefNumField("Title", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kKeywords, new DefNumField("Keywords", kStringFieldType, 0));
        structure->AddArea(kLaws, fields);
        const IndexedAttribute indexed[] = {{kLaws, 1}};
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        list.SetQuery(kLaws, 0, ScrObjList::kKindNewSearch | ScrObjList::kKindWeighted);
        for (int i = 1; i <= 9; ++i) {
            auto value = std::make_unique<StringField>(("keyword " + std::to_string(i)).c_str(), kKeywords);
            form.AddField(value.get());
            value.release();
        }
    }
    ~Scenes() {
        Close();
        SetAppDataBase(nullptr);
    }
    HWND ShowNatural() {
        natural = std::make_unique<CondAssotDlg>(&form, list, 1);
        natural->objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*natural->objects, kLaws, database, nullptr);
        natural->Create(RECT{}, nullptr);
        ShowWindow(natural->handle, SW_SHOW);
        natural->combo.SetText("contract of employment");
        natural->combo.OnEditChange();
        // No caret: its blinking would differ between the two renders.
        SetFocus(GetDlgItem(natural->handle, IDCANCEL));
        return natural->handle;
    }
    HWND ShowStrings() {
        const DefNumField* definition = database.Structure()->FindByNumber(kLaws)->FindByNumber(kKeywords);
        strings = std::make_unique<InpStrDlg>(&form, kKeywords, definition, nullptr, false);
        strings->Create(RECT{}, nullptr);
        ShowWindow(strings->handle, SW_SHOW);
        SetFocus(GetDlgItem(strings->handle, IDCANCEL));
        return strings->handle;
    }
    void Close() {
        if (natural && natural->handle) natural->DestroyWindow();
        natural.reset();
        if (strings && strings->handle) strings->DestroyWindow();
        strings.reset();
    }
    TestFolder folder;
    myDataBase database;
    ScrObjList list{nullptr};
    Doc form{&database};
    std::unique_ptr<CondAssotDlg> natural;
    std::unique_ptr<InpStrDlg> strings;
};

void Prepare() {
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
}

TEST(NaturalX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by NaturalScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    Prepare();
    {
        Scenes scenes;
        std::ofstream rects(fs::path(out) / "rects.txt");
        const HWND natural = scenes.ShowNatural();
        PumpFor(500);
        WriteClientRect(rects, natural);
        ASSERT_TRUE(DumpScreen(fs::path(out) / "natural.xwd"));
        scenes.Close();
        const HWND strings = scenes.ShowStrings();
        PumpFor(500);
        WriteClientRect(rects, strings);
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "strings.xwd"));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using NaturalScreenshotTest = searchui_test::SearchUiTest;

// Compares the client area of window with the capture; keeps the capture.
void Compare(HWND window, const RECT& x11Rect, const std::vector<uint32_t>& screen, int width, const char* png) {
    EXPECT_TRUE(KeepScreenshot(screen, width, x11Rect.left - 10, x11Rect.top - 40, x11Rect.right + 20,
                               x11Rect.bottom + 50, png));
    InvalidateRect(window, nullptr, TRUE);
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT c;
    GetClientRect(window, &c);
    ASSERT_EQ(origin.x, x11Rect.left);
    ASSERT_EQ(origin.y, x11Rect.top);
    ASSERT_EQ(c.right, x11Rect.right);
    ASSERT_EQ(c.bottom, x11Rect.bottom);
    int differ = 0;
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x)
            if (platform::headless::PixelAt(window, x, y) % 0x1000000 !=
                    screen[size_t(origin.y + y) * size_t(width) + size_t(origin.x + x)] &&
                differ++ < 5)
                ADD_FAILURE() << png << " differs at " << x << "," << y;
    EXPECT_EQ(differ, 0) << png;
}

TEST_F(NaturalScreenshotTest, XCapturesEqualTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("natural_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "NaturalX11Child.DISABLED_Run", &log, kScreen), 0) << log;
    RECT rects[2]{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", rects, 2)) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> natural, strings;
    ASSERT_TRUE(ReadXwd(dir / "natural.xwd", &width, &height, &natural)) << log;
    ASSERT_TRUE(ReadXwd(dir / "strings.xwd", &width, &height, &strings)) << log;

    Prepare();
    Scenes scenes;
    HWND window = scenes.ShowNatural();
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(window, IDOK)), "Search");
    Compare(window, rects[0], natural, width, "natural-x11.png");
    scenes.Close();
    window = scenes.ShowStrings();
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    Compare(window, rects[1], strings, width, "strings-x11.png");
    fs::remove_all(dir);
}

}  // namespace
