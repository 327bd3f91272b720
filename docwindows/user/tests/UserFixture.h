// Verbs for the user-materials tests on the headless backend: a Home folder
// and a database of one volume with areas 1, 5 and 7 (7 hidden) in a fresh
// temporary folder, a frame the shell reports as the main window, errors
// recorded rather than shown, and the library's registrations made.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "ViewerFixture.h"
#include "VisitedDocs.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "output/RtfWriter.h"
#include "platform/headless.h"
#include "search/SearchEngine.h"
#include "shell/Mdi.h"
#include "testsupport/ModalAnswers.h"
#include "userfolders/UserFolders.h"
#include "userfolders/UserVolume.h"
#include "viewer/ScreenDoc.h"

namespace user_test {
namespace headless = platform::headless;
using namespace user_volume;

// Builds the surroundings a user-materials test runs in and takes them down again. The fixture
// installs a shell that hands out the frame and records errors, points the Home folder at a
// temporary one, and makes a database with a base volume; the user volume is left for the test to
// open. An idle hook passes control to the queued answers while a modal dialog waits. Much of this
// is global state, so TearDown undoes it, windows first, before the members are destroyed.
class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

// Codes and texts are added together, so entry i of one belongs to entry i of the other. The frame
// is borrowed and not owned, and is null until the fixture sets it.
class RecordingShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    void ShowError(const Error& e) override {
        errors.push_back(e.Code());
        // An error without text still adds an empty entry, which keeps the two lists the same
        // length.
        texts.push_back(e.Text() ? e.Text() : "");
    }
    int ConfigMode() override { return configMode; }
    MDIframe* frame = nullptr;
    std::vector<int> errors;
    std::vector<std::string> texts;
    int configMode = 0;
};

// The text of a document's text field, its paragraphs joined.
inline std::string FieldText(Doc& doc, uint16_t number) {
    // A missing field gives an empty string, as the loop ends at once on null. Objects that aren't
    // text are skipped, and nothing is put between paragraphs.
    auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, number));
    std::string text;
    for (uint32_t i = 0; field && i < field->Count(); ++i)
        if (auto* p = dynamic_cast<DocObjText*>(field->ObjectAt(i))) {
            const std::vector<uint8_t> bytes = p->Bytes();
            text.append(bytes.begin(), bytes.end());
        }
    return text;
}

class UserTest : public ::testing::Test, public ModalAnswers {
protected:
    // Done once for the whole suite, since these registrations and libraries need not be fresh for
    // each test.
    static void SetUpTestSuite() {
        BindLanguage(0);
        LoadMainResourceLibrary();  // the browse buttons' pictures
        LoadResDll();
        RegisterSearchEngine();
        RegisterRtfOutput();
    }
    static void TearDownTestSuite() {
        FreeResourceLibraries();
        UnbindLanguage();
    }

    void SetUp() override {
        headless::Reset();
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        RegisterScreenFieldTypes();
        platform::gdi::SetTestFont(true);
        // The styles must be saved before the test styles replace them, or TearDown would restore
        // the wrong ones.
        styles = std::make_unique<viewer_test::SavedDisplayStyles>();
        viewer_test::SetTestStyles();
        frame.Create(RECT{0, 0, 900, 700}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        // The hook captures this fixture, so TearDown has to remove it before the object goes.
        headless::SetIdleHook([this] { return Answer(); });
        RegisterUserFolders();
        HomeFolder().SetFolder(folder.SystemPath().c_str());
        GetUserStyle().SetDefaults();
        // A global flag. Cleared so that a test starts without a user volume, whatever the one
        // before it left.
        UserVolumeReady() = 0;
        TheVisitedDocs().Clear();
        MakeDatabase();
    }

    void TearDown() override {
        // Windows go first, while the shell and the database they use still exist. The loop then
        // handles what their closing has posted, before the queued windows are deleted.
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
        if (frame.handle) frame.DestroyWindow();
        SetShellServices(nullptr);
        // Cleared before the database is destroyed, so that the global pointer never dangles.
        SetAppDataBase(nullptr);
        database.reset();
        HomeFolder().SetFolder(nullptr);
        GetUserStyle().SetDefaults();
        UserVolumeReady() = 0;
        SetMainKeyFactory(nullptr);
        SetModalDialog(nullptr);
        headless::SetIdleHook(nullptr);
        platform::gdi::SetTestFont(false);
        // Null when SetUp stopped at its assertion; GoogleTest calls TearDown even then.
        if (styles) styles->Restore();
        headless::Reset();
    }

    static void Loop() {
        // A fixed number of turns, not a wait for an empty queue. Work that needs more turns stays
        // pending until the next call.
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    }

    // Areas 1, 5 and 7 (flag 1) with an indexed name and a text.
    static DefAreas* BaseStructure(std::initializer_list<uint16_t> areas) {
        // Returned to the caller, who has to release it.
        auto* structure = new DefAreas;
        for (uint16_t a : areas) {
            auto* fields = new DefFields;
            fields->SetName(("Area " + std::to_string(a)).c_str());
            fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
            fields->AddAttribute(4, new DefNumField("Text", kTextFieldType, 0));
            if (a == 7) fields->flags = 1;
            structure->AddArea(a, fields);
        }
        return structure;
    }

    void AddBaseVolume(const std::string& name, std::initializer_list<uint16_t> areas) {
        DefAreas* structure = BaseStructure(areas);
        // Pairs of area and attribute, the same list whichever areas are asked for. The 4 passed
        // below is its length and has to change with it.
        const IndexedAttribute indexed[] = {{1, 1}, {5, 1}, {7, 1}, {9, 1}};
        MakeVolumeFile(folder.SystemPath(name), structure, indexed, 4);
        structure->Release();
        database->AddVolume(folder.SystemPath(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }

    void MakeDatabase() {
        database = std::make_unique<myDataBase>();
        SetAppDataBase(database.get());
        AddBaseVolume("base.db4", {1, 5, 7});
    }

    uint32_t StoreDocument(uint16_t area, const std::string& name) {
        Doc doc(database.get());
        doc.SetArea(area);
        doc.SetStringField(1, name.c_str());
        DataBaseVolume* target = nullptr;
        for (uint32_t i = 0; i < database->VolumeCount() && !target; ++i) {
            DataBaseVolume* v = database->GetVolume(i);
            // Takes the first ordinary volume whose structure knows the area, so test documents
            // stay out of the user volume even when it is open. If none fits, target stays null
            // and BeginSave gets no volume.
            if (!(v->Flags() & (kVolumeUser | kVolumeProgramFolder)) && v->Structure()->FindByNumber(area)) target = v;
        }
        doc.BeginSave(nullptr, target, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    bool Holds(uint32_t number) {
        uint32_t block = 0;
        uint16_t volume = 0;
        // The block and volume index are required outputs that aren't used here; only whether a
        // volume was found counts.
        return database->VolumeOfDocument(number, block, volume) != nullptr;
    }

    std::string UserPath() { return GetUserStyle().GetVolumePath(); }

    // Takes the user volume out of the set, as leaving the program does.
    void DetachUserVolume() {
        uint32_t index = 0;
        if (FindUserVolume(&index)) database->RemoveVolume(uint16_t(index));
    }

    // Declared before the database and so destroyed after it, since the volume files lie in this
    // folder.
    TestFolder folder;
    Frame frame;
    RecordingShell shell;
    std::unique_ptr<myDataBase> database;
    // The display styles as the test found them.
    std::unique_ptr<viewer_test::SavedDisplayStyles> styles;
};

}  // namespace user_test
