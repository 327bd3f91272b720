// Embedded lists built through the search engine and the document-set cache.
#include "SearchFixture.h"
#include "database/documents/DocCaches.h"
#include "docmodel/DocObjPict.h"

using namespace search_test;

namespace {

class DocObjListBuildTest : public SearchTest {
protected:
    static std::unique_ptr<DocObjList> Linking(uint16_t flags, uint32_t target) {
        auto list = std::make_unique<DocObjList>();
        list->SetQuery(kArea, kCites, flags);
        list->SetLinkTarget(target);
        return list;
    }
};

TEST_F(DocObjListBuildTest, LinkingDocumentsComeFromTheSearchThenFromTheCache) {
    Generate();
    HashDocArray* cache = database->DocumentSets();
    ASSERT_NE(cache, nullptr);
    const DocArray citing = Citing(kTarget + 1);
    ASSERT_GT(citing.Count(), 2);

    // A carried bit beside 0x80 keeps the target in the link condition.
    auto list = Linking(DocObjList::kLinking | 0x01, kTarget + 1);
    list->Build(*database);
    EXPECT_EQ(List(list->Documents()), List(citing));
    EXPECT_EQ(cache->Count(), 1u);
    EXPECT_EQ(list->IsEmpty(database.get()), 0);

    // The second list of the same query takes the cached set: a set put
    // there under its keys is what it gets.
    DocArray planted;
    planted.Insert(numbers[0]);
    {
        HashDocArray::BusyScope busy(*cache);
        cache->Store(kArea, kCites, kTarget + 1, 0, planted, *database);
    }
    auto again = Linking(DocObjList::kLinking | 0x01, kTarget + 1);
    again->Build(*database);
    EXPECT_EQ(List(again->Documents()), List(planted));

    // A list whose flags word is exactly 0x80 looks for links to
    // 0xFFFFFFFF, which no document has.
    auto exact = Linking(DocObjList::kLinking, kTarget + 2);
    exact->Build(*database);
    EXPECT_EQ(exact->Documents().Count(), 0);
    EXPECT_EQ(exact->IsEmpty(database.get()), 1);

    // Exactly 0x82: no link condition, every existing document of the area.
    // (The cache keys hold no flags, so another target than above.)
    auto any = Linking(DocObjList::kAnyTarget, kTarget + 3);
    any->Build(*database);
    EXPECT_EQ(List(any->Documents()), List(Existing()));
}

TEST_F(DocObjListBuildTest, AListOfItsOwnKeepsOnlyExistingDocuments) {
    Generate();
    auto list = std::make_unique<DocObjList>();
    list->SetQuery(kArea, 0, 0);
    for (uint32_t n : {numbers[0], numbers[4], numbers[45], numbers[50], 777777u}) list->Documents().Insert(n);
    list->Build(*database);
    EXPECT_EQ(List(list->Documents()), (std::vector<uint32_t>{numbers[0], numbers[45]}));
    // A linking list that already has documents is only checked the same way.
    auto linking = Linking(DocObjList::kLinking | 0x01, kTarget);
    linking->Documents().Insert(numbers[4]);
    linking->Documents().Insert(numbers[1]);
    linking->Build(*database);
    EXPECT_EQ(List(linking->Documents()), (std::vector<uint32_t>{numbers[1]}));
}

}  // namespace
