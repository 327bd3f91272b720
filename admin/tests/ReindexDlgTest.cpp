// Rebuilding a volume's indexes: the progress object's status-bar phases
// and percentages and its stop, and the box that packs a real volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "admin/ReindexDlg.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "gui/Gui.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/headless.h"

namespace {

// Drives the volume reindexing code with the status-bar hooks replaced by lambdas that log each
// call as text. One test feeds the progress object hand-picked numbers and compares the whole log;
// the other packs a real volume through the box and reads its documents back. The log is shared by
// the tests, so the fixture clears it before each one and puts the saved hooks back afterwards.
std::vector<std::string> gReindexCalls;

class ReindexTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        saved = GetDataBaseHooks();
        DataBaseHooks& hooks = GetDataBaseHooks();
        hooks.beginStatusProgress = [](const char* text, const char* right, uint32_t total) {
            gReindexCalls.push_back(std::string("begin ") + text + " " + right + " " + std::to_string(total));
        };
        hooks.stepStatusProgress = [](const char* text, uint32_t done) {
            gReindexCalls.push_back(std::string("step ") + text + " " + std::to_string(done));
        };
        hooks.endStatusProgress = [] { gReindexCalls.push_back("end"); };
        // Zero stands for a status bar that is present and idle, so a phase is free to begin its
        // own progress.
        hooks.statusProgressActive = [] { return 0; };
        gReindexCalls.clear();
    }
    void TearDown() override {
        // The hooks are global to the process; left in place, these lambdas would go on logging
        // for later tests.
        GetDataBaseHooks() = saved;
        SetMainKeyFactory(nullptr);
    }
    DataBaseHooks saved;
    TestFolder folder;
};

TEST_F(ReindexTest, EachPhaseBeginsAProgressAndPercentagesStopAtAHundred) {
    int cancel = 0;
    {
        ReindexYield yield(&cancel);
        yield.Progress(6655, 50, 200);
        yield.Progress(6655, 300, 200);
        yield.Progress(6656, 1, 2);
        // The object holds a pointer to this flag, so setting it now takes effect at the next
        // Progress call, which throws ErrCancel.
        cancel = 1;
        EXPECT_THROW(yield.Progress(6656, 2, 2), ErrCancel);
    }
    // 50 of 200 gives 25, and 300 of 200 would give 150 but is held at 100. The change from 6655
    // to 6656 ends the first progress before beginning the second. The cancelled call still logs
    // its step, and the last "end" comes when the object leaves its scope.
    EXPECT_EQ(gReindexCalls, (std::vector<std::string>{"begin Pack database 999% 200", "step 25 % 50", "step 100 % 300",
                                                 "end", "begin Rebuilding index 999% 2", "step 50 % 1",
                                                 "step 100 % 2", "end"}));
}

TEST_F(ReindexTest, TheBoxPacksTheVolumeAndKeepsItsDocuments) {
    platform::headless::Reset();
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    LoadMainResourceLibrary();  // the box's animation
    DefAreas* structure = OneAttribute(5, 1, kStringFieldType);
    const IndexedAttribute indexed[] = {{5, 1}};
    MakeVolumeFile(folder.SystemPath("v.db4"), structure, indexed, 1);
    structure->Release();
    {
        DataBase database;
        database.AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        uint32_t numbers[3] = {};
        for (uint32_t& n : numbers) {
            Doc doc(&database);
            doc.SetArea(5);
            doc.SetStringField(1, "kept");
            doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            n = doc.Number();
        }
        RunReindexDlg(database, *database.GetVolume(0));
        // Only the closing call is looked for, as the steps in between depend on how the volume is
        // packed.
        EXPECT_NE(std::find(gReindexCalls.begin(), gReindexCalls.end(), "end"), gReindexCalls.end());
        // Fresh Doc objects read by the remembered numbers show that packing kept both the
        // numbering and the text.
        for (uint32_t n : numbers) {
            Doc doc(&database);
            doc.Read(n);
            char name[16] = "";
            doc.FindField(kStringFieldType, 1)->GetText(name, sizeof name);
            EXPECT_STREQ(name, "kept");
        }
    }
    FreeResourceLibraries();
    platform::headless::Reset();
}

}  // namespace
