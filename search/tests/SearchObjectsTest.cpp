// The table of search objects, saved scopes, common attributes and the
// search for link targets through chosen objects.
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "SearchFixture.h"
#include "core/Arrays.h"
#include "search/SearchObjects.h"

using namespace search_test;

namespace {

constexpr uint16_t kDefinitions = 8;
constexpr uint16_t kScripts = 9;
constexpr uint16_t kActs = 10;
constexpr uint16_t kExtra = 15;
constexpr uint16_t kTargets = 20;
constexpr uint16_t kBody = 4;    // text attribute of acts
constexpr uint16_t kImage = 6;   // binary attribute of acts
constexpr uint16_t kHidden = 7;  // hidden string attribute of acts

DefFields* Area(const char* name, std::initializer_list<std::pair<uint16_t, DefNumField*>> attributes) {
    auto* fields = new DefFields;
    fields->SetName(name);
    for (auto& [number, field] : attributes) fields->AddAttribute(number, field);
    return fields;
}

DefNumField* Field(const char* name, uint16_t type, uint16_t flags = DefNumField::kIndexed, uint16_t linked = 0xFFFF) {
    auto* field = new DefNumField(name, type, flags);
    field->linkedArea = linked;
    return field;
}

// Definitions (8), scripts (9), acts (10) citing targets (20) through
// attribute 2; with extra, area 15 too.
void MakeObjectsVolume(const std::string& path, bool extra) {
    auto* structure = new DefAreas;
    structure->AddArea(kDefinitions, Area("Definitions", {{1, Field("name", kStringFieldType)},
                                                          {20, Field("script", kLinkFieldType)}}));
    structure->AddArea(kScripts, Area("Scripts", {{1, Field("name", kStringFieldType)}}));
    structure->AddArea(kActs, Area("Acts", {{1, Field("name", kStringFieldType)},
                                            {2, Field("cites", kLinkFieldType, DefNumField::kIndexed, kTargets)},
                                            {3, Field("date", kDateFieldType)},
                                            {kBody, Field("body", kTextFieldType, 0)},
                                            {kImage, Field("image", kBinFieldType, 0)},
                                            {kHidden, Field("hidden", kStringFieldType, 0x2)}}));
    if (extra) structure->AddArea(kExtra, Area("Extra", {{1, Field("name", kStringFieldType)}}));
    structure->AddArea(kTargets, Area("Targets", {{1, Field("name", kStringFieldType)},
                                                  {2, Field("cites", kLinkFieldType, DefNumField::kIndexed, kTargets)}}));
    // An area's documents are listed by the index of its attribute 2, else 1.
    const IndexedAttribute indexed[] = {{kDefinitions, 1}, {kDefinitions, 20}, {kScripts, 1}, {kActs, 1},
                                        {kActs, 2},        {kActs, 3},         {kTargets, 1}, {kTargets, 2},
                                        {kExtra, 1}};
    MakeVolumeFile(path, structure, indexed, extra ? 9 : 8);
    structure->Release();
}

// A card that counts its deletions.
struct CountedTemplate : Template {
    explicit CountedTemplate(uint16_t area) : Template(area) {}
    ~CountedTemplate() override { ++deleted; }
    static inline int deleted = 0;
};

// The test runner of definition scripts: the script document's name holds
// items "key:name:parent key" separated by '|'; "fail" raises.
struct Runs {
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // (script, this-object)
};
Runs gRuns;

void RunDefinition(Doc& script, int entry, Doc& definition, void*) {
    EXPECT_EQ(entry, 3);
    gRuns.seen.emplace_back(script.Number(), definition.Number());
    SearchObjectTable& table = SearchObjectTable::Of(*script.Database());
    std::stringstream items(script.GetNameText(0));
    std::string item;
    while (std::getline(items, item, '|')) {
        if (item == "fail") ThrowError(667);
        int key = 0, parentKey = 0;
        char name[32] = {};
        ASSERT_EQ(sscanf(item.c_str(), "%d:%31[^:]:%d", &key, name, &parentKey), 3) << item;
        const int32_t parent = table.Find(SearchObjectKey{parentKey, 0, 0});
        AddSearchObject(table, SearchObjectKey{key, 0, 0}, name, new CountedTemplate(kActs), parent, nullptr, {});
    }
}

class SearchObjectsTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        gRuns = Runs();
        CountedTemplate::deleted = 0;
        old = SetSearchObjectHooks(SearchObjectHooks{});
    }
    void TearDown() override {
        SetSearchObjectHooks(old);
        SearchTest::TearDown();
    }

    DataBase& OpenObjects(bool extra = false) {
        database = std::make_unique<DataBase>();
        Attach("one.db4", extra);
        return *database;
    }
    void Attach(const char* name, bool extra) {
        if (!folder.Exists(name)) MakeObjectsVolume(Path(name), extra);
        database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }
    SearchObjectTable& Table() { return SearchObjectTable::Of(*database); }

    uint32_t SaveDoc(uint16_t area, const char* name, std::initializer_list<std::pair<uint16_t, uint32_t>> links = {}) {
        Doc doc(database.get());
        doc.SetArea(area);
        doc.SetStringField(1, name);
        for (auto [attribute, target] : links) {
            auto* link = new LinkField(attribute, target);
            doc.AddField(link);
        }
        const uint32_t n = Save(doc, Volume(0));
        FlushDocUpdates();
        return n;
    }

    // "name/level/key,number,part" of every object.
    std::vector<std::string> Listing() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < Table().Count(); ++i) {
            const SearchObject& o = Table().At(i);
            out.push_back(std::string(o.name) + "/" + std::to_string(o.level) + "/" + std::to_string(o.id.key) + "," +
                          std::to_string(o.id.number) + "," + std::to_string(o.id.part));
        }
        return out;
    }

    static WhereObjs Choice(std::initializer_list<int32_t> positions) {
        WhereObjs objects;
        for (int32_t p : positions) objects.Add(p);
        return objects;
    }
    int32_t AreaObject(uint16_t area) { return Table().Find(SearchObjectKey{-1, -1, area}); }

    static std::vector<std::string> Entries(const findAttrs& list) {
        std::vector<std::string> out;
        for (const findAttr& a : list)
            out.push_back(std::to_string(a.attribute) + ";" + (a.text ? a.text : "") + ";" + std::to_string(a.value));
        return out;
    }
    static findAttrs* Described(std::initializer_list<const char*> descriptions) {
        auto* list = new findAttrs;
        for (const char* d : descriptions) list->AddDescription(d);
        return list;
    }

    SearchObjectHooks old;
};

}  // namespace

// Without definitions: "All objects", then each area at level 1 with entry 0
// and its attributes that are neither text nor binary (hidden ones too).
TEST_F(SearchObjectsTest, WithoutDefinitionsAreasAreTheObjects) {
    OpenObjects();
    EXPECT_EQ(HasSeveralSearchObjects(*database, nullptr), 1);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"All objects/0/-1,-1,65535", "Definitions/1/-1,-1,8",
                                                   "Scripts/1/-1,-1,9", "Acts/1/-1,-1,10", "Targets/1/-1,-1,20"}));
    const SearchObject& acts = Table().At(uint32_t(AreaObject(kActs)));
    ASSERT_NE(acts.attributes, nullptr);
    EXPECT_EQ(Entries(*acts.attributes), (std::vector<std::string>{"0;;0", "1;;0", "2;;0", "3;;0", "7;;0"}));
    ASSERT_NE(acts.condition, nullptr);
    EXPECT_EQ(acts.condition->Area(), kActs);
    EXPECT_EQ(acts.condition->FieldCount(), 0u);
    EXPECT_EQ(Table().At(0).condition, nullptr);

    // Prepared and current: the table stays as it is.
    const SearchObject* first = &Table().At(0);
    PrepareSearchObjects(*database, nullptr);
    EXPECT_EQ(&Table().At(0), first);
}

TEST_F(SearchObjectsTest, WithoutAreasThereIsNothingToSearch) {
    database = std::make_unique<DataBase>();
    EXPECT_EQ(CodeOf([&] { PrepareSearchObjects(*database, nullptr); }), 1763);
    MakeVolumeFile(Path("empty.db4"));
    database->AddVolume(Path("empty.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(CodeOf([&] { HasSeveralSearchObjects(*database, nullptr); }), 1763);
    EXPECT_EQ(CodeOf([&] { PrepareSearchObjects(*database, nullptr); }), 1763);
}

// Definition scripts place their objects after the parent's last
// descendant; a repeated key answers the first position and frees what
// came with it; a failing script stops neither its document's other
// scripts nor the other documents.
TEST_F(SearchObjectsTest, DefinitionScriptsBuildTheTree) {
    OpenObjects();
    const uint32_t s1 = SaveDoc(kScripts, "1:Parent:0|2:First:1");
    const uint32_t s2 = SaveDoc(kScripts, "3:Second:1|1:Again:0");
    const uint32_t failing = SaveDoc(kScripts, "fail");
    const uint32_t s3 = SaveDoc(kScripts, "4:Grandchild:2|5:Root:0");
    const uint32_t d1 = SaveDoc(kDefinitions, "one", {{20, s1}});
    const uint32_t d2 = SaveDoc(kDefinitions, "two", {{20, s2}});
    const uint32_t d3 = SaveDoc(kDefinitions, "three", {{20, failing}, {20, s3}});

    // Nothing registered: the definitions add nothing.
    PrepareSearchObjects(*database, nullptr);
    EXPECT_EQ(Table().Count(), 5u);

    SetSearchObjectHooks(SearchObjectHooks{RunDefinition, nullptr});
    Table().Clear();
    PrepareSearchObjects(*database, nullptr);
    std::vector<std::string> listing = Listing();
    listing.resize(6);
    EXPECT_EQ(listing, (std::vector<std::string>{"Parent/0/1,0,0", "First/1/2,0,0", "Grandchild/2/4,0,0",
                                                 "Second/1/3,0,0", "Root/0/5,0,0", "All objects/0/-1,-1,65535"}));
    EXPECT_EQ(CountedTemplate::deleted, 1);  // the condition of "Again"
    EXPECT_EQ(gRuns.seen, (std::vector<std::pair<uint32_t, uint32_t>>{{s1, d1}, {s2, d2}, {failing, d3}, {s3, d3}}));
    EXPECT_EQ(Table().At(0).document, d1);
    EXPECT_EQ(Table().At(3).document, d2);
    EXPECT_EQ(Table().At(4).document, d3);
    EXPECT_EQ(Table().At(5).document, 0u);
    EXPECT_EQ(Table().CurrentDocument(), 0u);

    // A saved definition changes the signature: the table is built again.
    SaveDoc(kScripts, "unused");
    PrepareSearchObjects(*database, nullptr);
    EXPECT_EQ(gRuns.seen.size(), 8u);
    EXPECT_EQ(Table().Count(), 10u);
}

// A scope keeps the keys: after a volume brings a new area the objects are
// found at their new places; without any of its keys it answers the first
// object with a condition and its followers of the same level.
TEST_F(SearchObjectsTest, SavedScopeSurvivesARebuild) {
    OpenObjects();
    PrepareSearchObjects(*database, nullptr);
    WhereObjs chosen = Choice({AreaObject(kTargets), AreaObject(kActs), -33});
    const WhereCond scope(chosen, *database);
    ASSERT_EQ(scope.Count(), 3u);
    EXPECT_EQ(scope[0].number, 0xFFFFFFFFu);
    EXPECT_EQ(scope[0].key, 0xFFFFFFFFu);
    EXPECT_EQ(scope[0].part, kTargets);
    EXPECT_EQ(scope[2].part, 33);
    const int32_t targetsBefore = AreaObject(kTargets);

    Attach("two.db4", true);
    WhereObjs found;
    WhereCondToObjects(scope, *database, found, nullptr);
    EXPECT_NE(AreaObject(kTargets), targetsBefore);
    EXPECT_TRUE(found.Equals(Choice({AreaObject(kTargets), AreaObject(kActs)})));

    WhereCond gone;
    gone.Append(condSel{5, 5, 5});
    WhereCondToObjects(gone, *database, found, nullptr);
    EXPECT_TRUE(found.Equals(Choice({1, 2, 3, 4, 5})));
    EXPECT_EQ(Table().At(5).id.part, kTargets);

    WhereCond assigned;
    assigned.Assign(Choice({0}), *database);
    ASSERT_EQ(assigned.Count(), 1u);
    EXPECT_EQ(assigned[0].part, 0xFFFF);
    EXPECT_EQ(CodeOf([&] { assigned.Assign(Choice({99}), *database); }), 600);
}

TEST_F(SearchObjectsTest, ChoicesOfAreasAndNames) {
    OpenObjects();
    WhereObjs objects;
    AddSearchObjectOfArea(objects, kActs, *database, nullptr);
    AddSearchObjectOfArea(objects, 33, *database, nullptr);
    EXPECT_TRUE(objects.Equals(Choice({AreaObject(kActs), -33})));
    EXPECT_FALSE(objects.Equals(Choice({AreaObject(kActs)})));
    EXPECT_FALSE(objects.Equals(Choice({-33, AreaObject(kActs)})));

    KString names;
    EXPECT_EQ(Table().FormatNames(&names, Choice({-33, 99})), 0);
    EXPECT_EQ(Table().FormatNames(&names, Choice({0, -33, AreaObject(kActs), 99, AreaObject(kTargets)})), 1);
    EXPECT_STREQ(names.CStr(), "All objects, Acts, Targets");

    struct Case {
        std::vector<int32_t> objects;
        uint16_t area;
    };
    const int32_t acts = AreaObject(kActs);
    const int32_t targets = AreaObject(kTargets);
    for (const Case& c : std::vector<Case>{{{acts, -kActs}, kActs},
                                           {{acts, targets}, 0xFFFF},
                                           {{acts, 0}, 0xFFFF},
                                           {{}, 0xFFFF},
                                           {{-kTargets}, kTargets}}) {
        WhereObjs choice;
        for (int32_t p : c.objects) choice.Add(p);
        EXPECT_EQ(CommonAreaOfObjects(choice, *database), c.area);
    }

    TemplatesCondition list;
    MakeAreaTemplates(*database, Choice({0, acts, -kTargets}), list, nullptr);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.At(0).card->Area(), kActs);
    EXPECT_EQ(list.At(1).card->Area(), kTargets);
    EXPECT_EQ(list.At(1).mode, TemplatesCondition::kOr);
}

TEST_F(SearchObjectsTest, CommonAttributes) {
    OpenObjects();
    PrepareSearchObjects(*database, nullptr);
    EXPECT_EQ(BuildFindAttrs(WhereObjs(), *database), nullptr);

    // Different areas: attribute 1 alone, no area.
    std::unique_ptr<findAttrs> mixed(BuildFindAttrs(Choice({AreaObject(kActs), AreaObject(kTargets)}), *database));
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(Entries(*mixed), std::vector<std::string>{"1;;0"});
    EXPECT_EQ(mixed->area, 0xFFFF);

    // An area object offers the area's default list: no hidden attribute.
    std::unique_ptr<findAttrs> area(BuildFindAttrs(Choice({AreaObject(kActs)}), *database));
    EXPECT_EQ(Entries(*area), (std::vector<std::string>{"0;;0", "1;;0", "2;;0", "3;;0"}));
    EXPECT_EQ(area->area, kActs);

    // Two lists of one area: the first is cleaned of text, binary and
    // unknown attributes; entries must agree in value; texts come from
    // either; removals before the leading count lower it.
    auto add = [&](int key, findAttrs* list) {
        return AddSearchObject(Table(), SearchObjectKey{key, 0, 0}, "x", new Template(kActs), -1, list, {});
    };
    const int32_t a = add(1, Described({"1;Title;0", "4;;0", "99", "", "2;;0", "3;;5", "6", "7;;1"}));
    const int32_t b = add(2, Described({"2;Cited;0", "3;;6", "1", "7;Shown;1"}));
    const int32_t none = add(3, nullptr);
    std::unique_ptr<findAttrs> both(BuildFindAttrs(Choice({a, b}), *database));
    EXPECT_EQ(Entries(*both), (std::vector<std::string>{"1;Title;0", "2;Cited;0", "7;Shown;1"}));
    EXPECT_EQ(both->leading, 1);
    EXPECT_EQ(both->area, kActs);

    // A first list without a leading count gives way to one that has it.
    std::unique_ptr<findAttrs> swapped(BuildFindAttrs(Choice({b, a}), *database));
    EXPECT_EQ(Entries(*swapped), (std::vector<std::string>{"1;Title;0", "2;Cited;0", "7;Shown;1"}));
    EXPECT_EQ(swapped->leading, 1);

    // An object without a list takes the default one.
    std::unique_ptr<findAttrs> withDefault(BuildFindAttrs(Choice({a, none}), *database));
    EXPECT_EQ(Entries(*withDefault), (std::vector<std::string>{"1;Title;0", "2;;0"}));
    EXPECT_EQ(withDefault->leading, 1);

    const findAttrs copy(*both);
    EXPECT_NE(copy[0].text, (*both)[0].text);
    EXPECT_EQ(Entries(copy), Entries(*both));
}

TEST_F(SearchObjectsTest, DescriptionsOfAttributes) {
    std::unique_ptr<findAttrs> list(Described({"12;;3", "7", "5;Note", "", "9;x;2", ""}));
    EXPECT_EQ(Entries(*list), (std::vector<std::string>{"12;;3", "7;;0", "5;Note;0", "9;x;2"}));
    EXPECT_EQ(list->leading, 3);
    std::unique_ptr<findAttrs> leadingEmpty(Described({"", "1", ""}));
    EXPECT_EQ(leadingEmpty->leading, 0);
    list->RemoveAt(3);
    EXPECT_EQ(list->leading, 3);
    list->RemoveAt(0);
    EXPECT_EQ(list->leading, 2);
    EXPECT_EQ(CodeOf([&] { list->RemoveAt(9); }), 600);
}

namespace {

// Function answers by the object's key.
struct Calls {
    int count = 0;
    uint32_t t1 = 0, t2 = 0, t4 = 0;
};
Calls gCalls;

SearchObjectHooks::FunctionAnswer CallFunction(DataBase&, const SearchObject& object, void*, DocArray& documents,
                                               Template*& card) {
    ++gCalls.count;
    switch (object.id.key) {
    case 10:
        documents.Insert(gCalls.t4);
        return SearchObjectHooks::FunctionAnswer::kDocuments;
    case 11:
        card = new Template(kTargets);
        card->AddField(new LinkCondition(2));
        static_cast<LinkCondition*>(card->FirstField())->Targets().Insert(gCalls.t4);
        return SearchObjectHooks::FunctionAnswer::kTemplate;
    case 12:
        ThrowError(7002);
    case 13:
        return SearchObjectHooks::FunctionAnswer::kFailed;
    default:
        return SearchObjectHooks::FunctionAnswer::kNothing;
    }
}

// The objects of the link test, keys 1 and 10-14 at positions 0-5.
void AddLinkObjects(Doc& script, int, Doc&, void*) {
    SearchObjectTable& table = SearchObjectTable::Of(*script.Database());
    auto add = [&](int key, std::initializer_list<uint32_t> links, bool function) {
        auto* card = new Template(kActs);
        if (links.size()) {
            auto* link = new LinkCondition(2);
            for (uint32_t t : links) link->Targets().Insert(t);
            card->AddField(link);
        }
        AddSearchObject(table, SearchObjectKey{key, 0, 0}, "o", card, -1, nullptr,
                        SearchObjectFunction{0, 0, uint16_t(function ? 1 : 0)});
    };
    add(1, {gCalls.t1}, false);
    add(10, {}, true);
    add(11, {}, true);
    add(12, {gCalls.t1}, true);
    add(13, {gCalls.t1}, true);
    add(14, {gCalls.t2}, true);
}

}  // namespace

// Link targets through chosen objects: an area object offers the whole
// link area; an object's links on attribute 2 carry over; script functions
// give documents or cards; answers are kept until the area changes.
TEST_F(SearchObjectsTest, LinkTargetsThroughObjects) {
    gCalls = Calls();
    SetSearchObjectHooks(SearchObjectHooks{AddLinkObjects, CallFunction});
    OpenObjects();
    // Areas list their documents by attribute 2: every target cites.
    const uint32_t t1 = gCalls.t1 = SaveDoc(kTargets, "t1", {{2, 900}});
    const uint32_t t2 = gCalls.t2 = SaveDoc(kTargets, "t2", {{2, t1}});
    const uint32_t t3 = SaveDoc(kTargets, "t3", {{2, t1}});
    const uint32_t t4 = gCalls.t4 = SaveDoc(kTargets, "t4", {{2, t2}});
    SaveDoc(kActs, "act", {{2, t1}});
    SaveDoc(kDefinitions, "links", {{20, SaveDoc(kScripts, "")}});
    PrepareSearchObjects(*database, nullptr);
    const int32_t byLinks = 0, listed = 1, carded = 2, throwing = 3, failing = 4, nothing = 5;
    ASSERT_EQ(Table().At(uint32_t(nothing)).id.key, 14);
    const int32_t acts = AreaObject(kActs);

    struct Case {
        std::vector<int32_t> objects;
        std::vector<uint32_t> found;
    };
    // Card 11 selects the citers of t4: none.
    const std::vector<Case> cases = {
        {{acts}, {t1, t2, t3, t4}}, {{byLinks}, {t2, t3}},  {{listed}, {t4}},
        {{carded}, {}},              {{throwing}, {}},       {{failing}, {}},
        {{nothing}, {t4}},           {{byLinks, listed}, {t2, t3, t4}},
    };
    for (const Case& c : cases) {
        WhereObjs choice;
        for (int32_t p : c.objects) choice.Add(p);
        DocArray found;
        EXPECT_EQ(SearchByFindAttrs(*database, choice, 2, found, nullptr), kTargets);
        EXPECT_EQ(List(found), c.found) << c.objects[0];
    }
    EXPECT_EQ(Table().LinkSearchCount(), cases.size());

    // The same choice again is answered from what was kept.
    const int before = gCalls.count;
    DocArray again;
    SearchByFindAttrs(*database, Choice({byLinks, listed}), 2, again, nullptr);
    EXPECT_EQ(gCalls.count, before);
    EXPECT_EQ(List(again), (std::vector<uint32_t>{t2, t3, t4}));

    // A change of the link area: searched again.
    const uint32_t t5 = SaveDoc(kTargets, "t5", {{2, t1}});
    SearchByFindAttrs(*database, Choice({byLinks, listed}), 2, again, nullptr);
    EXPECT_EQ(gCalls.count, before + 1);
    EXPECT_EQ(List(again), (std::vector<uint32_t>{t2, t3, t4, t5}));
    EXPECT_EQ(Table().LinkSearchCount(), 1u);

    // No common area, or an attribute that links nowhere: no search.
    DocArray untouched;
    untouched.Insert(1);
    EXPECT_EQ(SearchByFindAttrs(*database, Choice({acts, AreaObject(kTargets)}), 2, untouched, nullptr), 0xFFFF);
    EXPECT_EQ(SearchByFindAttrs(*database, Choice({acts}), 1, untouched, nullptr), 0xFFFF);
    EXPECT_EQ(List(untouched), std::vector<uint32_t>{1});
}
