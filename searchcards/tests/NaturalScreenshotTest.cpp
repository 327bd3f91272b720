// On a real X server (Xvfb): the natural-language dialog with its wrapped
// hint, a phrase with marked words and the chosen objects; the string
// dialog with eleven edits and its two picture buttons; the date dialog
// with its calendar, the link dialog and the attached-file dialog. The X
// side runs in a child under xvfb-run; the parent renders the same dialogs
// headless, compares their client areas pixel by pixel and keeps the
// captures as screenshots/<scene>-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SearchUiFixture.h"
#include "core/Resources.h"
#include "core/PackedDate.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "platform/paint.h"
#include "search/SearchEngine.h"
#include "search/SearchObjects.h"
#include "CondAssotDlg.h"
#include "InpDlg.h"
#include "searchcards/SearchCards.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScrObjList.h"

namespace fs = std::filesystem;

namespace {

// The same five dialogs are built twice from one fixture, once in a child process on an X server
// and once in the parent without one, and the two pictures must agree. Scenes creates a small
// database and a filled-in form, shows one dialog at a time and closes it again. The child writes
// each client rectangle to rects.txt and each screen to an .xwd file, in scene order; the parent
// waits for it to end, reads both back and passes each scene to Compare. Prepare has to run before
// Scenes is constructed in either process.
constexpr const char* kScreen = "1024x768x24";
// kLaws is the area; the other five are attribute numbers inside it. Attribute 1, the title, is
// written as a plain number below.
constexpr uint16_t kLaws = 10, kAdopted = 2, kRefers = 4, kBody = 5, kFile = 6, kKeywords = 7;
// The position is the scene number that Show switches on, and the name is the stem of the .xwd and
// .png files. A new scene needs an entry here, a case in Show and a higher kSceneCount.
constexpr const char* kSceneNames[] = {"natural", "strings", "date", "links", "file"};
constexpr int kSceneCount = 5;

// Both processes construct their own Scenes, so whatever is visible in a dialog must come from
// fixed values like these. A value taken from the clock or the machine would make the two renders
// differ.
struct Scenes {
    Scenes() {
        const std::string path = folder.SystemPath("laws.db4");
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Laws");
        fields->AddAttribute(1, new DefNumField("Title", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kAdopted, new DefNumField("Adopted", kDateFieldType, 0));
        auto* refers = new DefNumField("Refers to", kLinkFieldType, 0);
        // The links point back into the area being defined, so the form's link can refer to one of
        // the laws stored below.
        refers->linkedArea = kLaws;
        fields->AddAttribute(kRefers, refers);
        fields->AddAttribute(kBody, new DefNumField("Text", kTextFieldType, 0));
        fields->AddAttribute(kFile, new DefNumField("Attachment", kBinFieldType, 0));
        fields->AddAttribute(kKeywords, new DefNumField("Keywords", kStringFieldType, 0));
        structure->AddArea(kLaws, fields);
        // This pair names the same attribute that carries kIndexed above; no other attribute of
        // the area is indexed.
        const IndexedAttribute indexed[] = {{kLaws, 1}};
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        list.SetQuery(kLaws, 0, ScrObjList::kKindNewSearch | ScrObjList::kKindWeighted);
        uint32_t first = 0;
        for (const char* name : {"Civil code", "Tax code", "Labour code", "Land code"}) {
            Doc law(&database);
            law.SetArea(kLaws);
            law.SetStringField(1, name);
            // The phrase's "contract" is a known word.
            auto* body = new DocTextField(kBody);
            law.AddField(body);
            auto* paragraph = new DocObjText(body, 0);
            body->InsertObject(paragraph, -1);
            // 16 is the length of the text without its terminator: 8 + 1 + 2 + 1 + 4.
            paragraph->Text().Write("Contract of sale", 16);
            law.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            law.Store(nullptr);
            law.EndSave();
            // Only the first pass finds 0 here, so the form's link refers to "Civil code" whatever
            // number the database gave it.
            if (!first) first = law.Number();
        }
        // Has to follow the last store and precede the natural dialog, whose marking depends on
        // "contract" being found in the stored texts.
        FlushDocUpdates();
        form.SetArea(kLaws);
        form.AddField(new DateField(kAdopted, MakePackedDate(2024, 3, 15)));
        form.AddField(new LinkField(kRefers, first));
        auto* attached = new BinField(kFile);
        attached->SetFileName("scan.pdf");
        attached->SetTitle("Scan of the signed act");
        form.AddField(attached);
        for (int i = 1; i <= 9; ++i) {
            // The pointer owns the field until AddField has returned, so an exception there
            // doesn't leak it; after that the form owns it and release prevents a second delete.
            auto value = std::make_unique<StringField>(("keyword " + std::to_string(i)).c_str(), kKeywords);
            form.AddField(value.get());
            value.release();
        }
    }
    // The dialogs go first because they were built over the form, the list and the database. The
    // application's database pointer is cleared while the member still exists, since members are
    // destroyed only after this body.
    ~Scenes() {
        Close();
        SetAppDataBase(nullptr);
        UpdList::Instance().Free();
        SetWordIndexFactory(nullptr);
    }
    HWND ShowNatural() {
        natural = std::make_unique<CondAssotDlg>(&form, list, 1);
        natural->objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*natural->objects, kLaws, database, nullptr);
        natural->Create(RECT{}, nullptr);
        ShowWindow(natural->handle, SW_SHOW);
        natural->combo.SetText("contract of employment");
        natural->combo.OnEditChange();
        // The words marked: a noise word and one no index knows. The
        // completion popup of the word at the caret stays away.
        if (LTextCombo::TextEdit* edit = natural->combo.Editor()) {
            // Stops as soon as IdleStep returns 0 and after 8 steps at the latest, so an editor
            // that keeps reporting work can't hang the test.
            for (int i = 0; i < 8 && edit->IdleStep(); ++i) {
            }
            edit->DeletePopup();
            edit->Invalidate(nullptr, 1);
        }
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
    // The attribute must be kAdopted, kRefers or kFile. No other number creates a dialog, and
    // value is dereferenced right after the three tests.
    HWND ShowValue(uint16_t attribute) {
        const DefNumField* definition = database.Structure()->FindByNumber(kLaws)->FindByNumber(attribute);
        if (attribute == kAdopted) value = std::make_unique<InpDateDlg>(&form, attribute, definition);
        if (attribute == kRefers) value = std::make_unique<InpLinkDlg>(&form, attribute, definition);
        if (attribute == kFile) value = std::make_unique<InpBinDlg>(&form, attribute, definition);
        value->Create(RECT{}, nullptr);
        ShowWindow(value->handle, SW_SHOW);
        SetFocus(GetDlgItem(value->handle, IDCANCEL));
        return value->handle;
    }
    HWND Show(int scene) {
        switch (scene) {
        case 0: return ShowNatural();
        case 1: return ShowStrings();
        case 2: return ShowValue(kAdopted);
        case 3: return ShowValue(kRefers);
        default: return ShowValue(kFile);
        }
    }
    // Each window is destroyed before the object behind it. Empty pointers are skipped, so it can
    // run after every scene and once more from the destructor.
    void Close() {
        if (natural && natural->handle) natural->DestroyWindow();
        natural.reset();
        if (strings && strings->handle) strings->DestroyWindow();
        strings.reset();
        if (value && value->handle) value->DestroyWindow();
        value.reset();
    }
    // Members are destroyed from the bottom up: dialogs, then the form and the list, then the
    // database, and the folder with the volume file last. Reordering them would break that.
    TestFolder folder;
    myDataBase database;
    ScrObjList list{nullptr};
    Doc form{&database};
    std::unique_ptr<CondAssotDlg> natural;
    std::unique_ptr<InpStrDlg> strings;
    std::unique_ptr<Dialog> value;
};

void Prepare() {
    RegisterSearchEngine();
    RegisterWordIndex();
    LoadMainResourceLibrary();
    RegisterSearchCards();
}

// The DISABLED_ prefix keeps this out of ordinary runs; the parent test starts it by its full
// name. The environment variable gives the folder for the results, and without it the test skips.
TEST(NaturalX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by NaturalScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    Prepare();
    {
        // The inner block destroys the dialogs and the database before the key factory and the
        // language are taken away below.
        Scenes scenes;
        std::ofstream rects(fs::path(out) / "rects.txt");
        for (int i = 0; i < kSceneCount; ++i) {
            const HWND window = scenes.Show(i);
            // The window needs time to be drawn on the X server, as the dump takes whatever the
            // screen shows at that moment.
            PumpFor(500);
            WriteClientRect(rects, window);
            // Rectangles of finished scenes reach the disk even if a later scene ends the process.
            rects.flush();
            ASSERT_TRUE(DumpScreen(fs::path(out) / (std::string(kSceneNames[i]) + ".xwd")));
            scenes.Close();
        }
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using NaturalScreenshotTest = searchui_test::SearchUiTest;

// Compares the client area of window with the capture; keeps the capture.
void Compare(HWND window, const RECT& x11Rect, const XScreen& shot, const char* png) {
    // The picture is kept before the comparison, so a mismatch still leaves something to look at.
    // It takes in a margin around the client area: a corner at 100, 100 starts the picture at 90,
    // 60. The comparison itself uses the exact rectangle.
    EXPECT_TRUE(shot.Keep(x11Rect.left - 10, x11Rect.top - 40, x11Rect.right + 20, x11Rect.bottom + 50, png));
    InvalidateRect(window, nullptr, TRUE);
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    EXPECT_TRUE(SameAsCapture(window, x11Rect, shot)) << png;
}

TEST_F(NaturalScreenshotTest, XCapturesEqualTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("natural_x11");
    std::string log;
    // The child has ended when this returns, so its files are complete. A result other than 0
    // stops the test and prints the child's log.
    ASSERT_EQ(RunUnderXvfb(dir, "NaturalX11Child.DISABLED_Run", &log, kScreen), 0) << log;
    RECT rects[kSceneCount]{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", rects, kSceneCount)) << log;

    Prepare();
    Scenes scenes;
    for (int i = 0; i < kSceneCount; ++i) {
        XScreen shot;
        ASSERT_TRUE(shot.Read(dir / (std::string(kSceneNames[i]) + ".xwd"))) << log;
        const HWND window = scenes.Show(i);
        for (int k = 0; k < 5; ++k) PumpMessage(0, nullptr);
        if (i == 0) {
            EXPECT_EQ(TextOf(GetDlgItem(window, IDOK)), "Search");
            // "contract" occurs in every stored law and stays unmarked, which leaves two of the
            // three words.
            EXPECT_EQ(scenes.natural->combo.Editor()->RangeCount(), 2);  // "of" and "employment"
        }
        Compare(window, rects[i], shot, (std::string(kSceneNames[i]) + "-x11.png").c_str());
        scenes.Close();
    }
    // Reached only if no ASSERT failed, so after such a failure the raw captures remain in the
    // folder. A pixel mismatch is an EXPECT and doesn't prevent the removal.
    fs::remove_all(dir);
}

}  // namespace
