// "Lock" and "Unlock": documents a run saves under its lock set keep their
// index write locks, seen by a second process, and change notifications wait
// until the set goes, by "Unlock" or at the end of the run.
#include <string>

#include "ScriptDataBaseFixture.h"
#include "core/File.h"
#include "database/app/Update.h"
#include "database/btree/BTree.h"
#include "testsupport/ChildProcess.h"

namespace {

using namespace scriptdb;

int gDelivered = 0;

// Counts the documents it is told of.
class Listener : public Update {
public:
    int OnUpdate(uint32_t number, uint16_t, Fields**) override {
        if (number) ++gDelivered;
        return 0;
    }
};

// Whether another process finds the main key's write region held.
std::string Probe() {
    DataBaseVolume* volume = gTestDb->GetVolume(0);
    const std::string path = volume->Name();
    const uint32_t offset = volume->FindIndex(0xFFFF, 0)->LockOffset(BTree::kLockLength - 1);
    ChildProcess child([path, offset](ChildProcess::Link&) {
        File file;
        file.Open(path.c_str(), 0);
        try {
            file.LockRange(offset, 1);
            file.UnlockRange(offset, 1);
            return std::string("free");
        } catch (const Error& e) {
            return std::string(e.Code() == kErrSharing ? "held" : "error");
        }
    });
    return child.Result();
}

void PushText(Executor& ex, const std::string& text) {
    Val v;
    v.SetString(text.c_str());
    ex.Push(v);
}

// TestStoreLocked(name): saves a document under the run's lock set (the
// save queues its change notification).
void StoreLocked(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> name(args.GetString(0));
    Doc doc(gTestDb);
    doc.SetArea(kActs);
    doc.SetStringField(1, name.get());
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(RunLockSet(ex));
    doc.EndSave();
    ex.PushInt(int32_t(doc.Number()));
}
// TestState(): "held" or "free", then the notifications delivered so far.
void State(Executor& ex) {
    NativeArgs args(ex);
    FlushDocUpdates();
    PushText(ex, Probe() + " " + std::to_string(gDelivered));
}
FuncGlobal storeGlobal("TestStoreLocked", StoreLocked);
FuncGlobal stateGlobal("TestState", State);

class RunLocksTest : public ScriptDataBaseTest {
protected:
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        Open({MakeScriptVolume("a.db4", "A")});
        // What earlier saves of the process queued goes before counting.
        FlushDocUpdates();
        gDelivered = 0;
    }
    Listener listener;
};

TEST_F(RunLocksTest, UnlockFreesTheIndexesAndDeliversTheNotifications) {
    SourceRun run(database.get());
    EXPECT_EQ(run.Text("db = TestBase(); db.Lock(); db.Lock(); TestStoreLocked('one'); s = TestState(); "
                       "db.Unlock(); db.Unlock(); return s + ', ' + TestState();"),
              "held 0, free 1");
    EXPECT_EQ(UpdList::Instance().suspend, 0u);
}

TEST_F(RunLocksTest, ARunEndingWithoutUnlockFreesThemToo) {
    {
        SourceRun run(database.get());
        EXPECT_EQ(run.Text("TestBase().Lock(); TestStoreLocked('two'); return TestState();"), "held 0");
    }
    EXPECT_EQ(UpdList::Instance().suspend, 0u);
    FlushDocUpdates();
    EXPECT_EQ(gDelivered, 1);
    EXPECT_EQ(Probe(), "free");
}

}  // namespace
