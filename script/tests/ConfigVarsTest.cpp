// "Config" and its settings record, and "ConfigDatabase" over the volume
// list of an application database opened from a test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "LibraryTestSupport.h"
#include "core/LayerHooks.h"
#include "core/Paths.h"
#include "core/UserConfig.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "script/ConfigVars.h"
#include "testsupport/PlaceProgram.h"

namespace {

using librarytest::SourceRun;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The record's data as Save writes it.
std::vector<uint8_t> Saved(ConfigSaved& record) {
    // A false Save gives an empty vector, while a loaded record without variables gives the two
    // zero bytes of its end mark, so callers can tell the two apart.
    VirtualText out;
    SavedHeader header{0, ConfigSaved::kId, 0};
    if (!record.Save(header, out)) return {};
    std::vector<uint8_t> bytes(out.Size());
    // The stream stands at its end after writing, so it goes back to the start before the whole
    // content is read.
    out.Seek(0);
    out.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

// The header's size is the data length plus 8, and that size alone tells the record where to stop.
// The assertion leaves only this helper; the calling test goes on after a failure.
void Load(ConfigSaved& record, const std::vector<uint8_t>& data) {
    VirtualText in;
    in.Write(data.data(), uint32_t(data.size()));
    in.Write("\x03\x00", 2);  // the next record's bytes are never read
    in.Seek(0);
    SavedHeader header{uint32_t(data.size() + 8), ConfigSaved::kId, 0};
    ASSERT_EQ(record.Load(header, in), 1);
}

// Runs source with "Config" standing for record's variables.
std::string RunWith(ConfigSaved& record, const std::string& source) {
    // Each call has a new script scope, so nothing but record's variables carries over from one
    // call to the next. The record belongs to the caller and outlives the run that refers to it.
    SourceRun run;
    Val config;
    config.SetObject(&record.Vars());
    run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember("Config", true)), config);
    return run.Text(source);
}

// Follows values from script into saved bytes, then from those bytes into a second record and back
// to script. The double, the array and the undefined value have no entry in the bytes.
TEST(ConfigSavedTest, RoundTripKeepsIntsBooleansAndStringsAndDropsTheRest) {
    ConfigSaved first;
    EXPECT_TRUE(Saved(first).empty()) << "never loaded: no record";
    first.SetDefaults();
    EXPECT_EQ(Saved(first), Bytes(std::string("\0\0", 2))) << "no variables: only the end";
    RunWith(first, "Config.n = -7; Config.flag = true; Config.text = 'hello'; Config.d = 1.5;"
               "Config.o = new Array(); Config.u = undefined;");
    const std::vector<uint8_t> bytes = Saved(first);
    // An entry is a 16-bit type, the value, a 16-bit name length and the name, low byte first; a
    // zero type ends the list. Type 3 is an int (F9 FF FF FF is -7), 4 a boolean in four bytes, 5
    // a text with its own 16-bit length. The explicit string lengths keep the embedded zeros.
    // Entries come out as flag, n, text, not in the order of assignment.
    EXPECT_EQ(bytes, Bytes(std::string("\x04\0\1\0\0\0\4\0flag", 12) + std::string("\x03\0\xF9\xFF\xFF\xFF\1\0n", 9) +
                           std::string("\x05\0\5\0hello\4\0text", 15) + std::string("\0\0", 2)));

    ConfigSaved second;
    Load(second, bytes);
    // Adding 1 shows that n came back as a number: -7 + 1 is -6, where a text would have given
    // -71.
    EXPECT_EQ(RunWith(second, "var s = ''; for (var k in Config) s += k + '=' + Config[k] + ';'; return s + (Config.n + 1);"),
              "flag=True;n=-7;text=hello;-6");
    // Loading once is enough: a second record changes nothing.
    Load(second, Bytes(std::string("\x03\0\1\0\0\0\1\0z\0\0", 11)));
    // The second record holds z = 1 and its load still returns 1, but the variable must not
    // appear.
    EXPECT_EQ(RunWith(second, "return Config.z == undefined;"), "True");
}

// Damage is no failure to the caller: Load still has to return 1, and keep = 42 (2A hex), read
// before the damage, stays.
TEST(ConfigSavedTest, ADamagedRecordEndsTheReadingAndKeepsWhatCameBefore) {
    const std::string good("\x03\0\x2A\0\0\0\4\0keep", 12);
    // The first two tails go on with a well-formed y = 1, whose absence shows that reading stops
    // at the damage instead of skipping it. In the last one only two of the value's four bytes
    // belong to the record; the two bytes that Load adds behind would complete it, so the header's
    // size must be what ends the reading.
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"a name of 32 bytes", std::string("\x03\0\1\0\0\0\x20\0", 8) + std::string(32, 'x') + std::string("\x03\0\1\0\0\0\1\0y\0\0", 11)},
        {"an unknown type", std::string("\x09\0\1\0\0\0\1\0y\0\0", 11)},
        {"a text past the record", std::string("\x05\0\xFF\0abc", 7)},
        {"a value cut short", std::string("\x04\0\1\0", 4)},
    };
    for (const auto& c : cases) {
        ConfigSaved record;
        Load(record, Bytes(good + c.tail));
        EXPECT_EQ(RunWith(record, "var s = ''; for (var k in Config) s += k + '=' + Config[k] + ';'; return s;"), "keep=42;")
            << c.what;
    }
}

// The hook's answer follows configSaved.configLoaded, which SetDefaults sets. Hooks and flag are
// shared by the whole process, so both are put back before the test goes on.
TEST(ConfigSavedTest, TheVolumeListWaitsForTheRecord) {
    const DataBaseHooks saved = GetDataBaseHooks();
    RegisterConfigHooks();
    const int32_t was = configSaved.configLoaded;
    configSaved.configLoaded = 0;
    EXPECT_FALSE(GetDataBaseHooks().scriptConfigLoaded());
    configSaved.SetDefaults();
    EXPECT_TRUE(GetDataBaseHooks().scriptConfigLoaded());
    configSaved.configLoaded = was;
    GetDataBaseHooks() = saved;
    // The one "Config" of the program.
    ValObj* a = GetConfigVarsObject();
    ValObj* b = GetConfigVarsObject();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->ClassObject(), ConfigClass.GetClass());
    // Each call handed out a reference of its own, so the same object is released twice.
    a->Release();
    b->Release();
}

// Windows told that the volume-list settings changed.
int gBroadcasts = 0;

// Every test starts with a, b and c listed by the folder scan and x, y and z on disk but not
// listed. The volume list, the hooks and the folder are process-wide, so SetUp saves or sets them
// and TearDown puts them back.
class ConfigDatabaseTest : public DataBaseTest {
protected:
    void SetUp() override {
        platform::headless::Reset();
        savedHooks = GetDataBaseHooks();
        GetDataBaseHooks() = DataBaseHooks();
        savedLayer = GetLayerHooks();
        // Only changes with the volume list's id are counted, so other style messages don't
        // disturb the expected numbers.
        GetLayerHooks().styleChanged = [](HWND, uint16_t id, intptr_t) { gBroadcasts += id == kDBaseStylesId; };
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        DataBaseFolder().SetFolder(folder.SystemPath().c_str());
        for (const char* name : {"a.db4", "b.db4", "c.db4"}) MakeVolume(name);
        // The scan reads the folder set above, so the three volumes must exist by now. If an
        // assertion fails here, the test body is skipped but TearDown still runs.
        ASSERT_EQ(dbaseStyles.SetDefaults(), 1);
        ASSERT_EQ(dbaseStyles.entries.Count(), 3u);
        // Made after the scan, so these volumes can only enter the list through a script's Add.
        std::filesystem::create_directories(folder.HostPath("more"));
        for (const char* name : {"x.db4", "y.db4", "z.db4"}) MakeVolume(std::string("more\\") + name);
        // Whatever the preparation broadcast is dropped; tests count from zero.
        gBroadcasts = 0;
        Val config;
        config.SetObject(&record.Vars());
        run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember("Config", true)), config);
    }
    void TearDown() override {
        // The database is closed before the list entries are freed, and the scanned mark is
        // cleared so that the next test scans its own folder.
        CloseAppDataBase();
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
        DataBaseFolder().SetFolder(nullptr);
        DestroyWindow(window);
        GetLayerHooks() = savedLayer;
        GetDataBaseHooks() = savedHooks;
        DataBaseTest::TearDown();
    }
    // The help volumes of the program folder join the database: a test runs
    // from a folder of its own, whatever the build folder holds. False in
    // the process that ran the copy.
    bool Placed() {
        // The copy started below gets true here and runs the test body. The first process gets
        // false, so its test returns at once and judges the copy by its exit code, which must be
        // 0.
        if (RunningPlaced()) return true;
        EXPECT_EQ(RunPlaced(std::filesystem::read_symlink("/proc/self/exe"), folder.HostPath("prog")), 0);
        return false;
    }
    std::string More(const char* name) { return Quoted(folder.SystemPath(std::string("more\\") + name)); }
    // Single-quoted script texts keep backslashes as they are.
    static std::string Quoted(const std::string& path) { return "'" + path + "'"; }
    // File names without folders, in list order, so that a comparison checks positions as well.
    static std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (const DBvolRec& e : dbaseStyles.entries) names.push_back(FileNamePart(e.name));
        return names;
    }

    DataBaseHooks savedHooks;
    LayerHooks savedLayer;
    HWND window = nullptr;
    // Declared before run and so destroyed after it, because run's scope refers to this record's
    // variables.
    ConfigSaved record;
    SourceRun run;
};

TEST_F(ConfigDatabaseTest, AddBroadcastsOnceForTheWholeCallAndMovesListedFiles) {
    if (!Placed()) return;
    // The scan's order is read, not assumed; the later expectations are built around it.
    const std::vector<std::string> scanned = Listed();
    run.Eval("var db = Config.DataBase; db.Add(new Array(" + More("x.db4") + ", " + More("y.db4") + ", " + More("z.db4") + "));");
    std::vector<std::string> expected = scanned;
    expected.insert(expected.end(), {"x.db4", "y.db4", "z.db4"});
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(gBroadcasts, 1);
    EXPECT_EQ(AppDataBase()->VolumeCount(), 6u);
    // A listed file at position 0 moves to the front, its volume with it.
    run.Eval("Config.DataBase.Add(" + More("y.db4") + ", 0);");
    // y leaves its place behind the scanned files and is not listed twice: y, the three scanned
    // ones, x, z.
    expected = {"y.db4"};
    expected.insert(expected.end(), scanned.begin(), scanned.end());
    expected.insert(expected.end(), {"x.db4", "z.db4"});
    EXPECT_EQ(Listed(), expected);
    EXPECT_STREQ(FileNamePart(AppDataBase()->GetVolume(0)->Name()), "y.db4");
    EXPECT_EQ(run.Text("var db = Config.DataBase; var s = ''; for (var i in db) s += i; return s + ' ' + db[0].Name;"),
              "012345 " + folder.SystemPath("more\\y.db4"));
    // Flags of a new entry: 3, or 2 with the third argument true.
    EXPECT_EQ(run.Text("return Config.DataBase.Flags(1) & 3;"), "3");
    EXPECT_EQ(run.Fails("Config.DataBase.Add(5);"), 7002);
    // A place past the end lists nothing.
    const std::vector<std::string> before = Listed();
    EXPECT_EQ(run.Fails("Config.DataBase.Add('" + folder.SystemPath("a.db4") + "', 7);"), 600);
    EXPECT_EQ(run.Fails("Config.DataBase.Add('" + folder.SystemPath("more\\new.db4") + "', 7);"), 600);
    EXPECT_EQ(Listed(), before);
    // One element that is not a name fails the call, even after a valid one.
    EXPECT_EQ(run.Fails("Config.DataBase.Add(new Array(" + More("x.db4") + ", 7));"), 7002);
}

TEST_F(ConfigDatabaseTest, RemoveBroadcastsAfterTheLastRemovalAndBoundsAreKept) {
    if (!Placed()) return;
    const std::string a = Quoted(folder.SystemPath("a.db4")), b = Quoted(folder.SystemPath("b.db4"));
    // x is on disk but not in the list, so b is the last name that removes anything and the single
    // broadcast has to come then.
    run.Eval("Config.DataBase.Remove(new Array(" + a + ", " + b + ", " + More("x.db4") + "));");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"c.db4"}));
    EXPECT_EQ(AppDataBase()->VolumeCount(), 1u);
    EXPECT_EQ(gBroadcasts, 1) << "told after b, although x is the last name";
    // A lone number is a position: this removes c, the one entry left.
    run.Eval("Config.DataBase.Remove(0);");
    EXPECT_TRUE(Listed().empty());
    run.Eval("Config.DataBase.Remove(4);");  // outside the list: nothing

    run.Eval("Config.DataBase.Add(new Array(" + More("x.db4") + ", " + More("y.db4") + ", " + More("z.db4") + "));");
    EXPECT_EQ(run.Text("return Config.DataBase[5] == undefined;"), "True");
    EXPECT_EQ(run.Text("var v = Config.DataBase[2]; return (v.Error == undefined) + ' ' + v.Name;"),
              "True " + folder.SystemPath("more\\z.db4"));
    // With three entries, indexing past the end gives undefined, but Flags raises an error for the
    // same position.
    EXPECT_EQ(run.Fails("Config.DataBase.Flags(5);"), 604);
    EXPECT_EQ(run.Fails("Config.DataBase.Remove('x');"), 7002);
    EXPECT_EQ(run.Fails("Config.DataBase.Nothing();"), 7010);
    // Without an open database the property itself is undefined, although Config is still there.
    CloseAppDataBase();
    EXPECT_EQ(run.Text("return Config.DataBase == undefined;"), "True");
}

}  // namespace
