// The listing of an area holds every document of the area, also those
// without a value of the attribute whose index lists the area: statements
// without a condition on attributes and context searches restricted to the
// area find them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "SQLRows.h"
#include "database/app/Update.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"

namespace {

constexpr uint16_t kArea = 10, kOtherArea = 11;
constexpr uint16_t kA = 1, kB = 2, kTxt = 6;
constexpr uint32_t kFillers = 80;  // more than a search reads one by one

class AreaListingTest : public DataBaseTest {
protected:
    static void SetUpTestSuite() {
        DataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
        RegisterDocFieldTypes();
    }
    void SetUp() override { RegisterWordIndex(); }
    void TearDown() override {
        database.reset();
        UpdList::Instance().Free();
        SetWordIndexFactory(nullptr);
        DataBaseTest::TearDown();
    }

    // Area T lists its documents by B when B is indexed, else by A; area
    // T2 has no index at all.
    void Open(const std::string& name, bool indexOnB) {
        auto* structure = new DefAreas;
        auto* t = new DefFields;
        t->SetName("T");
        const uint16_t flags = DefNumField::kIndexed;
        t->AddAttribute(kA, new DefNumField("A", kStringFieldType, flags));
        t->AddAttribute(kB, new DefNumField("B", kStringFieldType, indexOnB ? flags : 0));
        t->AddAttribute(kTxt, new DefNumField("TXT", kTextFieldType, 0));
        structure->AddArea(kArea, t);
        auto* other = new DefFields;
        other->SetName("T2");
        other->AddAttribute(kTxt, new DefNumField("TXT", kTextFieldType, 0));
        structure->AddArea(kOtherArea, other);
        const IndexedAttribute both[] = {{kArea, kA}, {kArea, kB}};
        MakeVolumeFile(Path(name), structure, both, indexOnB ? 2 : 1);
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }

    uint32_t Save(uint16_t area, const char* a, const char* b, const std::string& text) {
        Doc doc(database.get());
        doc.SetArea(area);
        if (a) doc.SetStringField(kA, a);
        if (b) doc.SetStringField(kB, b);
        auto field = std::make_unique<DocTextField>(kTxt);
        auto* paragraph = new DocObjText(field.get(), 0);
        field->InsertObject(paragraph, -1);
        paragraph->Text().Write(text.data(), uint32_t(text.size()));
        doc.AddField(field.get());
        field.release();
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    DocArray Select(const std::string& statement) {
        std::unique_ptr<SQLResult> result = sqlrows::Execute(*database, statement);
        return *(*result)[0].documents;
    }

    DocArray ContextSearch(const char* pattern) {
        Template card(kArea);
        auto condition = std::make_unique<ContextCondition>();
        condition->SetFieldNumber(kAnyAttribute);
        condition->AddPattern(pattern);
        card.AddField(condition.get());
        condition.release();
        DocArray found;
        card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
        return found;
    }

    std::unique_ptr<DataBase> database;
};

TEST_F(AreaListingTest, ADocumentWithoutTheListedAttributeIsInEveryListingOfItsArea) {
    struct Case {
        const char* name;
        bool indexOnB;
        const char* lonelyA;  // the value of A of the document without B
    };
    const Case cases[] = {
        {"listed by B", true, "LONELY"},
        {"listed by A", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(std::string(c.name) + ".db4", c.indexOnB);
        DocArray area;
        for (uint32_t k = 0; k < kFillers; ++k)
            area.Insert(Save(kArea, "FILLER", "LISTED", "COMMON filler " + std::to_string(k)));
        const uint32_t lonely = Save(kArea, c.lonelyA, nullptr, "COMMON LONELY");
        area.Insert(lonely);
        const uint32_t elsewhere = Save(kOtherArea, nullptr, nullptr, "COMMON LONELY");
        FlushDocUpdates();

        // Twice: the second listing comes from what the first found out.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(Select("SELECT * FROM T").Equals(area));
            const DocArray byOid = Select("SELECT * FROM T WHERE OID = " + std::to_string(lonely));
            EXPECT_EQ(byOid.Count(), 1);
            EXPECT_TRUE(byOid.Contains(lonely));
            // A word of few documents and one of them all.
            const DocArray few = ContextSearch("LONELY");
            EXPECT_EQ(few.Count(), 1);
            EXPECT_TRUE(few.Contains(lonely));
            EXPECT_FALSE(few.Contains(elsewhere));
            EXPECT_TRUE(ContextSearch("COMMON").Equals(area));
        }
        // A document saved later without B is listed too.
        const uint32_t later = Save(kArea, nullptr, nullptr, "COMMON LATER");
        area.Insert(later);
        EXPECT_TRUE(Select("SELECT * FROM T").Equals(area));
        EXPECT_TRUE(ContextSearch("COMMON").Equals(area));
        database.reset();
    }
}

}  // namespace
