// The volumes' "startup" and "shutdown" scripts, end to end: the volume list
// attaches and detaches volumes of the application's database, which runs
// the scripts with a "Volume" this-object; a later document script calls
// what "startup" defined and opens a second volume through "DataBase".
#include <filesystem>
#include <string>

#include "ListBytes.h"
#include "ScriptDataBaseFixture.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/VolumeListFile.h"
#include "core/UserConfig.h"
#include "platform/headless.h"
#include "script/DocumentRunner.h"
#include "script/GlobalVars.h"
#include "testsupport/PlaceProgram.h"

namespace {

using namespace scriptdb;

const char kStartup[] =
    "TestNote('up'); this.name = 'Started'; "
    "function areaNames(path) { var s = ''; var st = new DataBase().Open(path).Struct; "
    "for (var a in st) s = s + st[a].Name + ';'; return s; }";
const char kShutdown[] = "TestNote('down'); this.name = this.name + ' and stopped';";

class VolumeScriptsTest : public ScriptDataBaseTest {
protected:
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        platform::headless::Reset();
        DataBaseFolder().SetFolder(folder.SystemPath().c_str());
        ResetList();
        // The tests attach at once, without waiting for the settings.
        GetDataBaseHooks().scriptConfigLoaded = nullptr;
    }
    void TearDown() override {
        CloseAppDataBase();
        ResetList();
        GetDataBaseHooks() = DataBaseHooks();
        DataBaseFolder().SetFolder(nullptr);
        ScriptDataBaseTest::TearDown();
    }
    static void ResetList() {
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
        dbaseStyles.changeCounter = 0;
    }

    // main.db4 titled "Main" with both scripts (the start-up's name in
    // another case), other.db4 beside it, plain.db4 without area 1010.
    void MakeVolumes() {
        const std::string main = MakeScriptVolume("main.db4", "Main");
        MakeScriptVolume("other.db4", "Other");
        MakeScriptVolume("plain.db4", "Plain", false);
        Open({main});
        Save(kScripts, "StartUp", kStartup);
        Save(kScripts, "shutdown", kShutdown);
        database.reset();
    }
    // Attaches the listed volumes as the program's start does.
    void Attach(const std::vector<ListedVolume>& volumes) {
        folder.Write(kVolumeListFileName, SharedList(3, volumes));
        ASSERT_EQ(dbaseStyles.SetDefaults(), 1);
        ASSERT_NE(AppDataBase(), nullptr);
    }
    // The help volumes of the program folder join the database: a test runs
    // from a folder of its own, whatever the build folder holds. False in
    // the process that ran the copy.
    bool Placed() {
        if (RunningPlaced()) return true;
        EXPECT_EQ(RunPlaced(std::filesystem::read_symlink("/proc/self/exe"), folder.HostPath("prog")), 0);
        return false;
    }
    // Runs code 10 of a new document of the application's database.
    std::string RunCommand(const std::string& source) {
        Doc doc(AppDataBase());
        AddCode(doc, 10, source);
        Val result;
        EXPECT_TRUE(RunDocumentScript(doc, 10, result, nullptr, GetGlobalScope()));
        return TextOf(result);
    }
};

TEST_F(VolumeScriptsTest, StartupRunsWithItsVolumeAndShutdownWritesTheTitleOnDetach) {
    if (!Placed()) return;
    MakeVolumes();
    Attach({{Path("main.db4"), kVolumeWritable, 0}, {Path("plain.db4"), kVolumeWritable, 0}});
    ASSERT_EQ(AppDataBase()->VolumeCount(), 2u);
    EXPECT_EQ(dbaseStyles.entries[1].state, DBvolRec::kAttached);  // no area 1010: nothing ran
    EXPECT_EQ(gNotes, "up");
    EXPECT_EQ(Title("main.db4"), "Started");

    // What the start-up defined stays callable; the second volume is
    // opened by a database of the script's own and leaves with it.
    EXPECT_EQ(RunCommand("return areaNames(" + Quoted(Path("other.db4")) + ");"), "Acts;Forms;Kinds;Scripts;");
    EXPECT_EQ(AppDataBase()->VolumeCount(), 2u);

    ASSERT_EQ(dbaseStyles.DetachVolume(0), 1);
    EXPECT_EQ(gNotes, "up,down");
    EXPECT_EQ(Title("main.db4"), "Started and stopped");
    EXPECT_EQ(Title("plain.db4"), "Plain");
}

TEST_F(VolumeScriptsTest, AReadOnlyVolumeRefusesItsTitleAndTheAttachReportsIt) {
    if (!Placed()) return;
    MakeVolumes();
    Attach({{Path("main.db4"), kVolumeReadOnly | kVolumeWritable, 0}});
    const DBvolRec& entry = dbaseStyles.entries[0];
    EXPECT_EQ(entry.state, DBvolRec::kNotAttached);
    ASSERT_NE(entry.errorText, nullptr);
    EXPECT_NE(std::string(entry.errorText).find("not opened for modification"), std::string::npos) << entry.errorText;
    EXPECT_EQ(gNotes, "up,down");
    EXPECT_EQ(AppDataBase()->VolumeCount(), 0u);
    EXPECT_EQ(Title("main.db4"), "Main");
    // The failed start-up left nothing defined.
    EXPECT_EQ(GetGlobalScope()->FindMember("areaNames", false), -1);
}

}  // namespace
