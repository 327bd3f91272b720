// The temporary copy of a quick update's volume lives as long as its run:
// every end of a run removes it, the copy of a run killed at any progress
// step goes at the next exclusive volume open, a live run's copy stays.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "database/volume/DataBaseVolume.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/ScopedEnv.h"

namespace update_test {
namespace {

namespace fs = std::filesystem;

// Where the run in a child stops: at its stopAt-th progress call (a begin or
// a step), killed or held until the parent releases it; -1 runs through.
struct StopPoint {
    int stopAt = -1;
    bool kill = true;
    int calls = 0;
    ChildProcess::Link* link = nullptr;
};
StopPoint& Stop() {
    static StopPoint stop;
    return stop;
}
void AtProgress() {
    StopPoint& s = Stop();
    if (s.calls++ != s.stopAt) return;
    if (s.kill) raise(SIGKILL);
    s.link->Ready();
    s.link->WaitRelease();
}

class OperKillTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        fs::create_directories(folder.HostPath("tmp"));
        tmpdir = std::make_unique<testsupport::ScopedEnv>("TMPDIR", folder.HostPath("tmp").string());
    }
    void TearDown() override {
        tmpdir.reset();
        UpdateTest::TearDown();
    }

    std::set<std::string> Names(const std::string& dir) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.HostPath(dir))) names.insert(e.path().filename().string());
        return names;
    }
    std::set<std::string> Temps() const { return Names("tmp"); }
    // Puts the database's files back as they were before any run, so that
    // each run starts from the same volumes.
    void Restore() {
        folder.Write("main.db4", mainBytes);
        fs::remove_all(folder.HostPath("operup"));
        fs::create_directories(folder.HostPath("operup"));
        if (!targetBytes.empty()) folder.Write("operup/OPER1.udb", targetBytes);
    }
    // The main volume, with an update volume to merge into when merged, and
    // a quick update that merges into it or else is kept as OPER2.udb.
    void Prepare(bool merged) {
        targetBytes.clear();
        Restore();
        OpenMain();
        if (merged) {
            MakeVolume(Path("u1.db4"), {Description(5000, "4", Day(2, 1), {10}), Plain(101, "first")});
            ASSERT_EQ(Apply(MakeUpo("first.upo", Path("u1.db4"), "OPER1.UPO")), "");
        }
        database.reset();
        mainBytes = folder.Read("main.db4");
        targetBytes = merged ? folder.Read("operup/OPER1.udb") : "";
        second = Path("u2.db4");
        MakeVolume(second, {Description(5001, "5", Day(2, 2), {10}), Plain(102, "second")});
        upo = MakeUpo("second.upo", second, "OPER2.UPO");
    }
    std::string Apply(const std::string& path) {
        NUpdArray list;
        list.Append("x.upo", 0, 0, NUpdInfo::kQuickUpdate);
        EXPECT_EQ(ApplyQuickUpdate(nullptr, path.c_str(), list[0], 0, database.get()), 1);
        return list[0].error ? list[0].error : "";
    }
    // The quick update in a child over its own database; answers the
    // progress calls it made and the entry's error text.
    std::unique_ptr<ChildProcess> RunInChild(int stopAt, bool kill) {
        Restore();
        const bool merged = !targetBytes.empty();
        return std::make_unique<ChildProcess>([this, stopAt, kill, merged](ChildProcess::Link& link) -> std::string {
            Stop() = StopPoint{stopAt, kill, 0, &link};
            DataBaseHooks& hooks = GetDataBaseHooks();
            hooks.beginStatusProgress = [](const char*, const char*, uint32_t) { AtProgress(); };
            hooks.stepStatusProgress = [](const char*, uint32_t) { AtProgress(); };
            DataBase db;
            db.AddVolume(Path("main.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            if (merged)
                db.AddVolume(Upd("OPER1.udb").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, kVolumeUpdate);
            NUpdArray list;
            list.Append("x.upo", 0, 0, NUpdInfo::kQuickUpdate);
            ApplyQuickUpdate(nullptr, upo.c_str(), list[0], 0, &db);
            return std::to_string(Stop().calls) + "|" + (list[0].error ? list[0].error : "");
        });
    }
    // Ages the copies (the cleanup leaves files of the last minute) and
    // opens a volume nobody holds exclusively, which sweeps dead copies.
    void AgeAndOpenExclusively() {
        for (const auto& e : fs::directory_iterator(folder.HostPath("tmp")))
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::minutes(5));
        DataBaseVolume volume;
        volume.Open(second.c_str(), OpenSharing::kExclusive, OpenAccess::kReadWrite, OpenTolerance::kStrict);
    }

    std::unique_ptr<testsupport::ScopedEnv> tmpdir;
    std::string mainBytes, targetBytes, second, upo;
};

bool IsCopyName(const std::string& name) {
    return name.size() == 12 && name.compare(0, 3, "DB4") == 0 && name.compare(8, 4, kHandleLivedTempSuffix) == 0;
}

// A run killed at every progress call, merged into an update volume or kept
// as a new one: its copy is left, and the next exclusive open removes it.
TEST_F(OperKillTest, AKilledRunsCopyGoesAtTheNextExclusiveOpen) {
    struct Case {
        const char* title;
        bool merged;
        std::set<std::string> updates;  // the update folder after a whole run
    };
    const Case cases[] = {{"kept", false, {"OPER2.udb"}}, {"merged", true, {"OPER1.udb"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Prepare(c.merged);
        const std::string whole = RunInChild(-1, true)->Result();
        const size_t bar = whole.find('|');
        ASSERT_NE(bar, std::string::npos) << whole;
        EXPECT_EQ(whole.substr(bar + 1), "");
        EXPECT_EQ(Temps(), std::set<std::string>{});
        EXPECT_EQ(Names("operup"), c.updates);
        const int calls = std::stoi(whole.substr(0, bar));
        ASSERT_GE(calls, 6);  // copy-in, test and merge or copy-out: a begin and a step each

        for (int k = 0; k < calls; ++k) {
            EXPECT_EQ(RunInChild(k, true)->Result(), "crashed") << k;
            const auto left = Temps();
            ASSERT_EQ(left.size(), 1u) << k;
            EXPECT_TRUE(IsCopyName(*left.begin())) << k << " " << *left.begin();
            AgeAndOpenExclusively();
            EXPECT_EQ(Temps(), std::set<std::string>{}) << k;
        }
    }
}

// A live run holds its copy: the sweep leaves it, the run ends normally and
// removes it itself.
TEST_F(OperKillTest, ALiveRunsCopyStays) {
    Prepare(true);
    const int calls = std::stoi(RunInChild(-1, true)->Result());
    for (const int k : {0, calls / 2, calls - 1}) {
        auto live = RunInChild(k, false);
        ASSERT_TRUE(live->Ready()) << k;
        const auto held = Temps();
        ASSERT_EQ(held.size(), 1u) << k;
        AgeAndOpenExclusively();
        EXPECT_EQ(Temps(), held) << k;
        live->Release();
        EXPECT_EQ(live->Result(), std::to_string(calls) + "|") << k;
        EXPECT_EQ(Temps(), std::set<std::string>{}) << k;
    }
}

// In one process: a whole run and a refused one both remove the copy.
TEST_F(OperKillTest, EveryEndRemovesTheCopy) {
    Prepare(false);
    Restore();
    database = std::make_unique<DataBase>();
    database->AddVolume(Path("main.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(Apply(upo), "");
    EXPECT_EQ(Temps(), std::set<std::string>{});
    EXPECT_EQ(Apply(upo), "Update file was processed, skipping...");
    EXPECT_EQ(Temps(), std::set<std::string>{});
}

}  // namespace
}  // namespace update_test
