// The real "List" behind the search objects: an object's "Condition",
// "GetLinks" and `new List(findAttrs)`.
#include "LibraryTestSupport.h"
#include "SearchFixture.h"
#include "database/app/Update.h"
#include "script/ArrObj.h"
#include "script/SearchObjectClasses.h"
#include "scriptlib/DocList.h"

using namespace librarytest;

namespace {

// Runs the search objects with the real list hooks in place, so that conditions, links and
// attribute lists come back to the script as working lists. The fixture makes one volume with six
// documents and a link target in a second area, prepares the search objects from it, and puts a
// copy of them in the script's scope as "objects". Script variables carry over between calls: k
// and a, set by the first scripts, are used by the later ones.
class DocListSearchObjectsTest : public search_test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        DefAreas* structure = search_test::SearchStructure();
        // Without a linked area the attribute wouldn't say where its links lead; GetLinks(2) below
        // is expected to give a list of area 20.
        structure->FindByNumber(search_test::kArea)->FindByNumber(search_test::kCites)->linkedArea =
            search_test::kOtherArea;
        const IndexedAttribute indexed[] = {{10, 1}, {10, 2}, {10, 3}, {10, 4}, {20, 1}};
        MakeVolumeFile(Path("one.db4"), structure, indexed, 5);
        structure->Release();
        Open({"one.db4"});
        for (uint32_t k = 0; k < 6; ++k) SaveNew(k, Volume(0));
        Doc target(database.get());
        target.SetArea(search_test::kOtherArea);
        target.SetStringField(1, "target");
        Save(target, Volume(0));
        FlushDocUpdates();
        PrepareSearchObjects(*database, nullptr);  // "All objects", area 10, area 20
        // The previous hooks are kept for TearDown, so other tests in the same program don't
        // inherit the real list.
        old = SetDocListHooks(DocListHooks{});
        RegisterDocListHooks();
        run = std::make_unique<SourceRun>(database.get());
        auto* copy = new FindObjs(*database, nullptr, nullptr);
        Val value;
        value.SetObject(copy);
        // The value holds its own reference, so the one from new can be dropped.
        copy->Release();
        Vars& scope = *run->scope.scope;
        scope.SetElement(uint32_t(scope.FindMember("objects", true)), value);
    }
    void TearDown() override {
        SetDocListHooks(old);
        run.reset();
        SearchTest::TearDown();
    }
    std::unique_ptr<SourceRun> run;
    DocListHooks old;
};

TEST_F(DocListSearchObjectsTest, ConditionsLinksAndAttributeListsGiveLists) {
    const std::string area10 = "for (i in objects) if (objects[i].Area == 10) k = i; ";
    EXPECT_EQ(run->Text(area10 + "c = objects[k].Condition; return c.constructor + ' ' + c.Size + ' ' + c.Area;"),
              "List 6 10");
    EXPECT_EQ(run->Text(area10 + "n = new Array(); n[0] = k; a = new FindAttrs(n); L = new List(a); "
                                 "return L.Size + ' ' + L.Area;"),
              "6 10");
    EXPECT_EQ(run->Text("g = a.GetLinks(2); return g.constructor + ' ' + g.Size + ' ' + g.Area;"), "List 1 20");
    // The host's "AddObject" takes a real list as the object's condition.
    auto* host = new FObjsVal(*database);
    Val value;
    value.SetObject(host);
    host->Release();
    Vars& scope = *run->scope.scope;
    scope.SetElement(uint32_t(scope.FindMember("host", true)), value);
    // Fails returns 0 when the script raised no error, so this expects success.
    EXPECT_EQ(run->Fails("L = new List(10); L.AddCondition(1, 'ALPHA', 1); "
                         "host.AddObject(5, 1, 10, 'alphas', L, 0, new Array(), undefined);"),
              0);
}

}  // namespace
