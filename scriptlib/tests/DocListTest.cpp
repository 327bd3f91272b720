// The script "List", "Condition" and "ListIterator" over a volume of named
// and dated documents made by the test.
#include <string>
#include <vector>

#include "ScriptDataBaseFixture.h"
#include "core/PackedDate.h"
#include "database/fields/DateField.h"
#include "search/SearchEngine.h"

namespace {

using namespace scriptdb;

constexpr uint16_t kDateAttribute = 5;
constexpr int kDocuments = 30;

// Names in an order other than the numbers': "Fxx Word" with xx falling.
std::string NameOf(int k) {
    static const char* const words[] = {"ALPHA", "BETA", "GAMMA"};
    char text[40];
    snprintf(text, sizeof text, "F%02d %s", kDocuments - k, words[k % 3]);
    return text;
}

class DocListTest : public ScriptDataBaseTest {
protected:
    static void SetUpTestSuite() {
        ScriptDataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        CreateGlobalScope();
    }
    void TearDown() override {
        run.reset();
        ReleaseGlobalScope();
        ScriptDataBaseTest::TearDown();
    }

    // One volume: kDocuments acts, act k named NameOf(k), dated day k + 1 of
    // January 2020, numbered "12k" and linked to kind k % 2 + 1 (documents
    // of area 1003 saved first); a run over it.
    void Prepare() {
        DefAreas* structure = TestStructure();
        structure->FindByNumber(kActs)->AddAttribute(kDateAttribute,
                                                     Attribute("date", kDateFieldType, DefNumField::kIndexed));
        std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        indexed.push_back({kActs, 3});
        MakeVolumeFile(Path("list.db4"), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        Open({Path("list.db4")});
        kinds = {Save(kKinds, "first kind"), Save(kKinds, "second kind")};
        for (int k = 0; k < kDocuments; ++k) {
            Doc doc(database.get());
            doc.SetArea(kActs);
            doc.SetStringField(1, NameOf(k).c_str());
            doc.AddField(new NumberField(("12" + std::to_string(k)).c_str(), 2));
            doc.AddField(new LinkField(3, kinds[k % 2]));
            doc.AddField(new DateField(kDateAttribute, MakePackedDate(2020, 1, k + 1)));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            acts.push_back(doc.Number());
        }
        run = std::make_unique<SourceRun>(database.get());
    }
    std::string Text(const std::string& source) { return run->Text(source); }
    int32_t Fails(const std::string& source) { return run->Fails(source); }

    std::vector<uint32_t> kinds, acts;
    std::unique_ptr<SourceRun> run;
};

TEST_F(DocListTest, HandBuiltSetsAndEmptyQueries) {
    Prepare();
    EXPECT_EQ(Text("L = new List(); return L.Size + ' ' + (L.Area == null);"), "0 True");
    const std::string a = std::to_string(acts[5]), b = std::to_string(acts[1]), c = std::to_string(acts[9]);
    EXPECT_EQ(Text("L.Add(" + a + "); L.Add(" + b + "); L.Add(" + c + "); s = L.Size + ':';"
                   "for (i in L) s = s + ' ' + L.NumDocByOrder(i); return s;"),
              "3: " + b + " " + a + " " + c);
    EXPECT_EQ(Text("return L.Index(" + b + ") + ' ' + (L.Index(1) == null) + ' ' + L[0].constructor;"), "0 True Document");
    // An area with no conditions searches its whole area.
    EXPECT_EQ(Text("L = new List(10); return L.Size;"), std::to_string(kDocuments));
    // A condition makes the next access run the query, replacing the set.
    EXPECT_EQ(Text("L = new List(10); L.Add(" + a + "); L.AddCondition(2, '125'); return L.Size + ' ' + L.NumDocByOrder(0);"),
              "1 " + a);
}

}  // namespace
