// "CopyVolumeDocFun" and "FindRazdelsFun" called from a script run over the
// three test volumes, with lists of the test's own List class registered,
// and the stand-in that reaches lists through the search objects' hooks.
#include "LibraryTestSupport.h"
#include "ListFixture.h"
#include "admin/VolumeDocFuns.h"
#include "database/app/SearchHooks.h"
#include "script/SearchObjectClasses.h"
#include "testsupport/ChildProcess.h"

namespace list_test {
namespace {

class TestList : public ValObj {
public:
    TestList() : ValObj(nullptr) {}
    uint16_t area = 0;
    DocArray documents;
    std::unique_ptr<Template> card;
};

class TestLists : public ScriptListAccess {
public:
    // The cast fails for a number, a string or another object, and the false result is what the
    // script sees as error 7002. On success the caller's array is replaced, not added to.
    bool Documents(const Val& value, DataBase&, DocArray& out) override {
        auto* list = dynamic_cast<TestList*>(value.Object());
        if (!list) return false;
        out = list->documents;
        return true;
    }
    ValObj* NewList(uint16_t area, DataBase&, const DocArray& documents) override {
        auto* list = new TestList;
        list->area = area;
        list->documents = documents;
        return list;
    }
};

class VolumeDocFunsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        LinkVolumeDocFunctions();
        // The former access is kept and put back in TearDown, since lists dies with the fixture
        // while the setting is global.
        old = SetScriptListAccess(&lists);
    }
    void TearDown() override {
        SetScriptListAccess(old);
        // The run works on the fixture's database, so it goes before the base class takes that
        // down.
        run.reset();
        ListTest::TearDown();
    }
    // A run over the database with the global "list" of the numbers.
    librarytest::SourceRun& Run(std::initializer_list<uint32_t> numbers) {
        // Each call replaces the former run, so a reference from an earlier call must not be used
        // afterwards.
        run = std::make_unique<librarytest::SourceRun>(database.get());
        auto* list = new TestList;
        for (uint32_t n : numbers) list->documents.Insert(n);
        Val value;
        value.SetObject(list);
        // The value holds its own reference by now; this gives up the one from new, and the list
        // lives as long as the script's variable.
        list->Release();
        Vars& scope = *run->scope.scope;
        scope.SetElement(uint32_t(scope.FindMember("list", true)), value);
        return *run;
    }

    TestLists lists;
    ScriptListAccess* old = nullptr;
    std::unique_ptr<librarytest::SourceRun> run;
};

// Each progress call adds "kind:done/total " and each failure "number[text] ". The bar between
// them lets the test split the two halves.
constexpr const char* kCopy = R"(
    steps = "";
    errors = "";
    function progress(kind, done, total) { steps += kind + ":" + done + "/" + total + " "; }
    function failed(n, text) { errors += n + "[" + text + "] "; }
    CopyVolumeDocFun(list, progress, failed);
    return steps + "| " + errors;
)";

TEST_F(VolumeDocFunsTest, AScriptCopiesByRazdelsAndHearsOfEachFailure) {
    Open();
    Put({100, kPlain, "both", {kRazdelB, kRazdelC}});
    Put({101, kPlain, "none"});
    Put({101, kPlain, "old"}, 2);
    Put({102, kPlain, "held elsewhere"}, 1);
    // The other process holds the lock on document 102 in a.db4; the copy may start only once
    // Ready confirms it.
    ChildProcess other(folder, Path("a.db4"), kDocumentLock | 102, 1);
    ASSERT_TRUE(other.Ready());
    const std::string out = Run({100, 101, 102}).Text(kCopy);
    // Each razdel pass reports its three documents; the index flushes go
    // through the same function.
    EXPECT_EQ(out.substr(0, 18), "0:1/3 0:2/3 0:3/3 ") << out;
    // 102 fails once, in the pass of razdel 500 whose volume holds it; 610
    // carries no text of its own.
    EXPECT_EQ(out.substr(out.find('|')), "| 102[] ") << out;
    // One character for each volume in order, "r" where the document is held. Document 101 has no
    // razdels, so its old copy in the third volume is gone.
    EXPECT_EQ(Holdings(100), "rrr");
    EXPECT_EQ(Holdings(101), "r--");
    EXPECT_EQ(Holdings(102), "-r-") << "held by the other process: nothing changed";
}

TEST_F(VolumeDocFunsTest, ArgumentsAndResults) {
    Open();
    Put({100, kPlain, "a", {kRazdelB}});
    Put({100, kPlain, "b", {kRazdelC}}, 2);
    ChildProcess other(folder, Path("a.db4"), kDocumentLock | 100, 1);
    ASSERT_TRUE(other.Ready());
    EXPECT_EQ(Run({100}).Fails("CopyVolumeDocFun(5);"), 7002);
    EXPECT_EQ(Run({100}).Fails("FindRazdelsFun(\"x\");"), 7002);
    // With a third argument present the locked document does not end the run, even though 1 cannot
    // be called; with the argument left out, the same lock gives 610.
    EXPECT_EQ(Run({100}).Fails("CopyVolumeDocFun(list, 0, 1);"), 0) << "not a function: skipped";
    EXPECT_EQ(Run({100}).Fails("CopyVolumeDocFun(list);"), 610) << "no error function: the run ends";
    // The lock on 100 must be gone before the merge below, which has to change that document.
    other.Release();
    other.Result();

    // The two copies of 100 carry different razdels, so the first call merges them and returns the
    // changed document. The second finds them equal and returns undefined, not an empty list.
    Val changed = Run({100}).Eval("return FindRazdelsFun(list);");
    auto* list = dynamic_cast<TestList*>(changed.Object());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->area, 0xFFFF);
    EXPECT_EQ(list->documents.Count(), 1);
    EXPECT_TRUE(Run({100}).Eval("return FindRazdelsFun(list);").IsUndefined()) << "nothing more to merge";
}

TEST_F(VolumeDocFunsTest, TheStandInReachesListsThroughTheSearchObjects) {
    Open();
    Put({102, kActs, "act", {kRazdelB}});
    // With no access set, lists are reached through the search objects' hooks instead of
    // TestLists.
    SetScriptListAccess(nullptr);
    DocListHooks hooks;
    hooks.buildTemplate = [](ValObj* object) -> Template* {
        auto* list = dynamic_cast<TestList*>(object);
        // The hook hands out a new copy, so the list keeps its own card. A null result means that
        // the object is no usable list.
        return list && list->card ? new Template(*list->card) : nullptr;
    };
    const DocListHooks before = SetDocListHooks(hooks);
    // Run still defines "list", here empty and without a card; the last call uses it for the
    // refused case.
    auto& r = Run({});
    Vars& scope = *r.scope.scope;
    auto* list = new TestList;
    list->card = std::make_unique<Template>(kActs);
    Val value;
    value.SetObject(list);
    list->Release();
    scope.SetElement(uint32_t(scope.FindMember("acts", true)), value);
    EXPECT_EQ(r.Fails("CopyVolumeDocFun(acts);"), 0);
    EXPECT_EQ(Holdings(102), "rr-");
    EXPECT_EQ(r.Fails("CopyVolumeDocFun(list);"), 7002) << "a list without a card";
    SetDocListHooks(before);
}

}  // namespace
}  // namespace list_test
