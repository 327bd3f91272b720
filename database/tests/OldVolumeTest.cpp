// A volume written by an earlier version of the engine (before saves copied
// changed pages and packed them once): 400 documents of a name,
// an indexed link, a title and a link list, every seventh re-saved under a
// name starting "RESAVED", every fiftieth from the fourth deleted (its
// number free again). This version reads it alike, its page and key checks
// pass, and saves made here leave it checking clean and readable.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "DocFixture.h"
#include "database/volume/DataBaseVolume.h"

namespace {

using namespace doc_test;

constexpr uint32_t kDocuments = 400;

bool Deleted(uint32_t number) { return number >= 4 && (number - 4) % 50 == 0; }
bool Resaved(uint32_t number) { return (number - 1) % 7 == 0; }

class OldVolumeTest : public DocTestBase {
protected:
    void SetUp() override {
        DocTestBase::SetUp();
        std::ifstream in(std::string(TAVRIX_DATABASE_TEST_DATA) + "/saved_by_8f935b3.db4", std::ios::binary);
        ASSERT_TRUE(in) << "test data missing";
        folder.Write("v.db4", std::string(std::istreambuf_iterator<char>(in), {}));
    }

    // Every document reads as the old version left it, and the checks of
    // pages and keys pass.
    void CheckAll(DataBase& db, uint32_t changed, const std::string& changedName, uint32_t added = 0) {
        for (uint32_t number = 1; number <= kDocuments; ++number) {
            SCOPED_TRACE(number);
            const std::string name = NameOf(db, number);
            if (number == added) continue;
            if (Deleted(number)) {
                EXPECT_EQ(name.rfind("error", 0), 0u) << name;
                continue;
            }
            if (number == changed) {
                EXPECT_EQ(name, changedName);
            } else {
                ASSERT_EQ(name.find("error"), std::string::npos) << name;
                EXPECT_EQ(name.rfind("RESAVED ", 0) == 0, Resaved(number)) << name;
            }
        }
        UnsortCore<uint32_t> findings;
        EXPECT_TRUE(db.GetVolume(0)->CheckIndexes(findings)) << findings.Count() << " damaged indexes";
    }
};

TEST_F(OldVolumeTest, ReadsChecksAndTakesNewSaves) {
    CheckAll(Open(), 0, "");

    // Saves of this version into it: a new document, a re-save of an old one.
    uint32_t added;
    {
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kName, "NEWSAVE ADDED");
        added = Save(doc);
        Doc old(database.get());
        old.Read(9);
        old.SetStringField(kName, "CHANGEDHERE ONCE");
        Save(old);
    }
    database.reset();
    DataBase& db = Open();
    CheckAll(db, 9, "CHANGEDHERE ONCE", added);
    EXPECT_EQ(NameOf(db, added), "NEWSAVE ADDED");
}

}  // namespace
