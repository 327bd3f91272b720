// The search-object classes seen from scripts: the attributes common to
// chosen objects, objects added by the host's "FindObjects", the copy of
// the table with its "FindObject" entries, and the "List" class reached
// through its registrations.
#include "LibraryTestSupport.h"
#include "SearchFixture.h"
#include "script/ArrObj.h"
#include "script/SearchObjectClasses.h"

using namespace librarytest;

namespace {

// A stand-in of the script document library's "List": a card or a set.
class FakeList : public ValObj {
public:
    FakeList() : ValObj(nullptr) {}
    std::unique_ptr<Template> card;
    uint16_t area = 0;
    DocArray documents;
};

ValObj* ListFromTemplate(Template* card, DataBase&) {
    auto* list = new FakeList;
    list->card.reset(card);
    list->area = card->Area();
    return list;
}

ValObj* ListFromDocuments(uint16_t area, DataBase&, const DocArray& documents) {
    auto* list = new FakeList;
    list->area = area;
    list->documents = documents;
    return list;
}

Template* TemplateOfList(ValObj* object) {
    auto* list = dynamic_cast<FakeList*>(object);
    return list && list->card ? new Template(*list->card) : nullptr;
}

class SearchObjectClassesTest : public search_test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // Attribute 2 of area 10 links to area 20.
        DefAreas* structure = search_test::SearchStructure();
        structure->FindByNumber(search_test::kArea)->FindByNumber(search_test::kCites)->linkedArea =
            search_test::kOtherArea;
        const IndexedAttribute indexed[] = {{10, 1}, {10, 2}, {10, 3}, {10, 4}, {20, 1}};
        MakeVolumeFile(Path("one.db4"), structure, indexed, 5);
        structure->Release();
        Open({"one.db4"});
        PrepareSearchObjects(*database, nullptr);  // "All objects", area 10, area 20
        run = std::make_unique<SourceRun>(database.get());
        objects = new FObjsVal(*database);
        Set("objs", objects);
        old = SetDocListHooks(DocListHooks{});
    }
    void TearDown() override {
        SetDocListHooks(old);
        run.reset();
        objects->Release();
        SearchTest::TearDown();
    }

    void Set(const char* name, ValObj* object) {
        Val value;
        value.SetObject(object);
        Vars& scope = *run->scope.scope;
        scope.SetElement(uint32_t(scope.FindMember(name, true)), value);
    }
    void RegisterLists() { SetDocListHooks(DocListHooks{ListFromTemplate, ListFromDocuments, TemplateOfList}); }

    std::unique_ptr<SourceRun> run;
    FObjsVal* objects = nullptr;
    DocListHooks old;
};

constexpr const char* kNames = R"(
function Names(a) {
    r = '';
    for (i in a) { r = r + a[i].Attr; if (i > 0) r = r + ':' + a[i].Name; r = r + ' '; }
    return r + '| ' + a.length + '/' + a.nAttrs + '/' + a.Area;
}
function Of(x, y) { n = new Array(); n[0] = x; if (y != null) n[1] = y; return n; }
)";

}  // namespace

// The common attributes with their names from the structure; objects of
// two areas give attribute 1 alone; no objects give undefined.
TEST_F(SearchObjectClassesTest, CommonAttributesOfObjects) {
    EXPECT_EQ(run->Text(std::string(kNames) + "return Names(new FindAttrs(Of(1)));"),
              "0 1:name 2:cites 3:date 4:no 5:note | 6/0/10");
    EXPECT_EQ(run->Text(std::string(kNames) + "a = new FindAttrs(Of(1, 2)); return a.length + '/' + a.Area + '/' + "
                                              "a[0].Attr;"),
              "1/65535/1");
    EXPECT_TRUE(run->Eval("return new FindAttrs(new Array());").IsUndefined());
    EXPECT_EQ(run->Text(std::string(kNames) + "a = new FindAttrs(Of(1)); a.Delete(1); a.Delete(0); a.Delete(9); "
                                              "return Names(a);"),
              "2 3:date 4:no 5:note | 4/0/10");

    struct Case {
        const char* source;
        int32_t code;
    };
    for (const Case& c : {Case{"new FindAttrs(5);", kErrCannotCast},
                          Case{"a = new Array(); a[0] = 'x'; new FindAttrs(a);", kErrCannotCast},
                          Case{"a = new Array(); a[0] = 9; new FindAttrs(a);", kErrInternal},
                          Case{"new FindObjects();", kErrCannotCast},  // no global name
                          Case{"a = new FindAttrs(Of(1)); a.GetLinks('x');", kErrCannotCast}})
        EXPECT_EQ(run->Fails(std::string(kNames) + c.source), c.code) << c.source;
}

// The constructor checks the stack it was called on.
TEST_F(SearchObjectClassesTest, ConstructorChecksItsStack) {
    ValObj* findAttrs = FindAttrsClass.GetClass();
    auto* array = new ArrObj;
    array->Append(scripttest::IntVal(1));
    Val arrayValue;
    arrayValue.SetObject(array);
    array->Release();
    // What lies under the call frame: nothing, an integer or an object.
    enum class Under { kNothing, kInteger, kObject };
    auto call = [&](Under under) {
        scripttest::ProgramHolder holder;
        Executor ex(holder.program, RunContext{database.get(), nullptr, 0});
        if (under == Under::kObject) {
            Val p;
            auto* object = new VarsObj;
            p.SetObject(object);
            object->Release();
            ex.Push(p);
        } else if (under == Under::kInteger) {
            ex.PushInt(0);
        }
        auto* args = new Args(1);
        args->Set(0, arrayValue);
        scripttest::OpenNativeFrame(ex, *args);
        args->Release();
        findAttrs->CallMethod(kIdConstruct, ex);
        Val result;
        ex.Pop(result);
        return dynamic_cast<FindAttrs*>(ex.stack.At(0).Object()) != nullptr;
    };
    EXPECT_TRUE(call(Under::kObject));
    EXPECT_EQ(CodeOf([&] { call(Under::kInteger); }), kErrStack);
    EXPECT_EQ(CodeOf([&] { call(Under::kNothing); }), kErrBounds);
}

// AddObject parses the attribute descriptions, answers one index for one
// key, takes a list's template as the condition and a function; wrong
// kinds of values raise 7002 and add nothing.
TEST_F(SearchObjectClassesTest, HostAddsObjects) {
    const Val index = run->Eval(R"(
function Compute(k) { return null; }
d = new Array(); d[0] = '12;;3'; d[1] = '7'; d[2] = ''; d[3] = '1;Title;0';
a = objs.AddObject(5, 6, 10, 'Mine', null, 1, d, Compute);
b = objs.AddObject(5, 6, 10, 'Again', null, -1);
objs.AddArea(1, 'x');
return a * 100 + b;
)");
    ASSERT_EQ(index.Tag(), kTagInt);
    const int32_t at = index.Int() / 100;
    EXPECT_EQ(index.Int() % 100, at);
    SearchObjectTable& table = SearchObjectTable::Of(*database);
    ASSERT_EQ(table.Count(), 4u);
    const SearchObject& mine = table.At(uint32_t(at));
    EXPECT_EQ(at, 2);  // after area 10, its parent
    EXPECT_STREQ(mine.name, "Mine");
    EXPECT_EQ(mine.level, 2u);
    EXPECT_EQ(mine.id.part, 10);
    EXPECT_EQ(mine.condition, nullptr);
    ASSERT_NE(mine.attributes, nullptr);
    ASSERT_EQ(mine.attributes->Count(), 3u);
    EXPECT_EQ((*mine.attributes)[0].attribute, 12);
    EXPECT_EQ((*mine.attributes)[0].text, nullptr);
    EXPECT_EQ((*mine.attributes)[0].value, 3);
    EXPECT_EQ((*mine.attributes)[1].attribute, 7);
    EXPECT_EQ((*mine.attributes)[1].value, 0);
    EXPECT_STREQ((*mine.attributes)[2].text, "Title");
    EXPECT_EQ(mine.attributes->leading, 2);
    EXPECT_EQ(mine.function.present, 1);

    for (const char* source : {"d = new Array(); d[0] = 5; objs.AddObject(7, 7, 10, 'x', null, 0, d);",
                               "objs.AddObject(7, 7, 10, 'x', objs);",
                               "objs.AddObject(7, 7, 10, 'x', null, 0, 'text');",
                               "objs.AddObject(7, 7, 10, 'x', null, 0, null, 5);",
                               "objs.AddObject('seven', 7, 10, 'x');"})
        EXPECT_EQ(run->Fails(source), kErrCannotCast) << source;
    EXPECT_EQ(table.Count(), 4u);

    // With the list class registered its template becomes the condition.
    RegisterLists();
    auto* list = new FakeList;
    list->card = std::make_unique<Template>(search_test::kOtherArea);
    Set("list", list);
    list->Release();
    EXPECT_EQ(run->Text("return objs.AddObject(8, 8, 20, 'Listed', list);"), "4");
    ASSERT_NE(table.At(4).condition, nullptr);
    EXPECT_EQ(table.At(4).condition->Area(), search_test::kOtherArea);
    EXPECT_EQ(table.At(4).level, 0u);
}

// The copy of the table: excluded objects become empty entries that
// for-in skips; the entries' members; "Condition" and GetLinks through
// the registered list class.
TEST_F(SearchObjectClassesTest, TableCopyAndItsObjects) {
    auto* exclude = new ArrObj;
    exclude->Append(scripttest::StringVal("-1,-1,20"));
    auto* copy = new FindObjs(*database, exclude, nullptr);
    exclude->Release();
    Set("list", copy);
    copy->Release();
    const std::string walk = "r = ''; for (i in list) r = r + i + '=' + list[i].Name + '/' + list[i].Level + '/' + "
                             "list[i].Razdel + '/' + list[i].Area + '/' + list[i].Script + ' '; return r;";
    EXPECT_EQ(run->Text(walk), "0=All objects/0/-1/65535/0 1=/1/-1/10/0 ");
    EXPECT_EQ(dynamic_cast<FindObj*>(Val(run->Eval("return list[1];")).Object())->GetArea(), 10);
    EXPECT_TRUE(run->Eval("return list[1].Condition;").IsUndefined());

    RegisterLists();
    const Val condition = run->Eval("return list[1].Condition;");
    auto* made = dynamic_cast<FakeList*>(condition.Object());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->area, 10);
    EXPECT_TRUE(run->Eval("return list[0].Condition;").IsUndefined());

    // The targets of attribute 2 of area 10 are the documents of area 20.
    Doc target(database.get());
    target.SetArea(search_test::kOtherArea);
    target.SetStringField(1, "target");
    const uint32_t number = Save(target, Volume(0));
    FlushDocUpdates();
    PrepareSearchObjects(*database, nullptr);
    const Val links = run->Eval(std::string(kNames) + "return new FindAttrs(Of(1)).GetLinks(2);");
    auto* found = dynamic_cast<FakeList*>(links.Object());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->area, search_test::kOtherArea);
    EXPECT_EQ(List(found->documents), std::vector<uint32_t>{number});
    EXPECT_TRUE(run->Eval(std::string(kNames) + "return new FindAttrs(Of(1)).GetLinks(1);").IsUndefined());
}
