// The index list of a volume (one tree per indexed attribute, with its root
// entry), collecting an area's documents from it, and what a database does
// with the trees of all its volumes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BTreeFixture.h"
#include "DataBaseFixture.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/FieldRegistry.h"
#include "volume/VolumeInternals.h"

namespace {

// Runs the tests on volume files whose structure mixes indexed, unindexed and classless
// attributes. MakeIndexedVolume writes such a file, Attach adds it to the fixture's database, and
// the registration made in SetUp lets the volume build FlakyKey trees for the keyed type. The
// tests fill those trees directly under their write locks, then call the database or volume and
// compare the outcome. Flush errors are planted in a static map that FlakyKey reads, so it must be
// emptied between tests.
constexpr uint16_t kKeyedType = 0x7F01;  // a field type whose index is a TestKey
constexpr uint16_t kBareType = 0x7F02;   // an indexed type without an index class

// Codes the next flushes of a tree raise, by area << 16 | attribute.
std::map<uint32_t, std::vector<int32_t>>& FlushFailures() {
    static std::map<uint32_t, std::vector<int32_t>> failures;
    return failures;
}

class FlakyKey : public TestKey {
public:
    // The attribute comes before the area here and in Make, the reverse of FindIndex and AddIndex.
    // The 8 agrees with the key buffers in Insert and Has.
    FlakyKey(DataBaseVolume* v, uint16_t attribute, uint16_t area) : TestKey(v, attribute, area, 8) {}
    static BTree* Make(DataBaseVolume* v, uint16_t attribute, uint16_t area) {
        return new FlakyKey(v, attribute, area);
    }
    void Flush(DataBaseYield* yield) override {
        // A tree without planted codes gets an empty list here and flushes normally. Area 10,
        // attribute 1 gives the key 0x000A0001; the volume is not part of it, so equal trees of
        // two volumes draw from one list.
        std::vector<int32_t>& failures = FlushFailures()[uint32_t(area) << 16 | attribute];
        if (!failures.empty()) {
            const int32_t code = failures.front();
            // The code is removed before the raise, so the next flush meets the following one. The
            // raise comes ahead of TestKey::Flush, which leaves the pages dirty.
            failures.erase(failures.begin());
            ThrowError(code);
        }
        TestKey::Flush(yield);
    }
};

struct ProgressLog : DataBaseYield {
    void Progress(uint32_t count, uint32_t done, uint32_t total) override { calls.push_back({count, done, total}); }
    std::vector<std::vector<uint32_t>> calls;
};

// Area 10: attributes 1 and 2 indexed. Area 11: attribute 2 not indexed,
// attribute 1 indexed. Area 12: attribute 1 indexed by a type without index
// class, attribute 3 not indexed.
DefAreas* IndexedStructure() {
    struct Attr {
        uint16_t area, attribute, type, flags;
    };
    const Attr attrs[] = {{10, 1, kKeyedType, 1}, {10, 2, kKeyedType, 1}, {11, 1, kKeyedType, 1},
                          {11, 2, kKeyedType, 0}, {12, 1, kBareType, 1},  {12, 3, kKeyedType, 0}};
    DefAreas* structure = new DefAreas;
    for (const Attr& a : attrs) {
        // The first attribute of an area finds no fields and adds the area; later ones join the
        // same DefFields.
        DefFields* fields = structure->FindByNumber(a.area);
        if (!fields) structure->AddArea(a.area, fields = new DefFields);
        fields->AddAttribute(a.attribute, new DefNumField("field", a.type, a.flags));
    }
    return structure;
}

// A volume file as volume setup makes it: key roots for every indexed
// attribute of the structure.
void MakeIndexedVolume(const std::string& path, bool withArea12 = true) {
    DefAreas* structure = IndexedStructure();
    // With area 12 the list holds 10/1, 10/2, 11/1 and 12/1; without it, the first three.
    // Attributes 11/2 and 12/3 lack the indexed flag and get no root entry.
    std::vector<IndexedAttribute> indexed;
    for (uint32_t a = 0; a < structure->Count(); ++a) {
        const DefFields* fields = structure->AreaAt(a);
        if (!withArea12 && structure->NumberAt(a) == 12) continue;
        for (uint32_t i = 0; i < fields->Count(); ++i)
            if (fields->AttributeAt(i)->flags & DefNumField::kIndexed)
                indexed.push_back({structure->NumberAt(a), fields->NumberAt(i)});
    }
    // Leaving out area 12 takes a second structure, so that the file lacks the area itself and not
    // just its root entry. The DefFields are copied so that both structures can be released
    // separately.
    DefAreas* written = structure;
    if (!withArea12) {
        written = new DefAreas;
        for (uint32_t a = 0; a < structure->Count(); ++a)
            if (structure->NumberAt(a) != 12) written->AddArea(structure->NumberAt(a), new DefFields(*structure->AreaAt(a)));
    }
    MakeVolumeFile(path, written, indexed.data(), uint32_t(indexed.size()));
    // When nothing was left out, written is the same object as structure and must be released
    // once.
    if (written != structure) written->Release();
    structure->Release();
}

class VolumeIndexesTest : public DataBaseTest {
protected:
    void SetUp() override {
        // The database's constructor registers the field types first.
        database = std::make_unique<DataBase>();
        keyed.emplace(kKeyedType, nullptr, &FlakyKey::Make, uint16_t(0), FieldTypeRegistry::kMain);
    }
    void TearDown() override {
        // The volumes and their trees go before the registration of their type, the reverse of the
        // order in SetUp.
        database.reset();
        keyed.reset();
        FlushFailures().clear();
        DataBaseTest::TearDown();
    }

    DataBaseVolume& Attach(const std::string& name, bool withArea12 = true) {
        MakeIndexedVolume(Path(name), withArea12);
        database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // The volume was appended, so it has the last index.
        return *database->GetVolume(database->VolumeCount() - 1);
    }
    static TestKey& Tree(DataBaseVolume& v, uint16_t area, uint16_t attribute) {
        BTree* tree = v.FindIndex(area, attribute);
        EXPECT_NE(tree, nullptr) << area << "/" << attribute;
        // The cast holds for trees made by FlakyKey::Make, not for the main key or word index that
        // FindIndex also answers.
        return *static_cast<TestKey*>(tree);
    }
    // The caller holds the tree's write lock; Has, in contrast, takes a read lock itself.
    static void Insert(BTree& tree, uint32_t value, uint32_t document) {
        uint8_t key[8];
        tree.MakeKey(key, &value, document);
        tree.Insert(key);
    }
    static bool Has(BTree& tree, uint32_t value, uint32_t document) {
        BTreeReadLock lock(&tree);
        uint8_t key[8];
        tree.MakeKey(key, &value, document);
        return tree.Find(key, 0) == 1;
    }
    static std::vector<uint32_t> Numbers(const DocArray& set) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < set.Count(); ++i) out.push_back(set.GetAt(uint32_t(i)));
        return out;
    }
    // Lists the trees by volume, then by descriptor, and skips empty descriptors. With two full
    // volumes, index 0 is 10/1 of the first and index 4 is 10/2 of the second.
    std::vector<BTree*> AllTrees() {
        std::vector<BTree*> out;
        for (uint32_t v = 0; v < database->VolumeCount(); ++v)
            for (uint32_t i = 0; i < database->GetVolume(v)->IndexCount(); ++i)
                if (BTree* t = database->GetVolume(v)->IndexAt(i).tree) out.push_back(t);
        return out;
    }

    std::unique_ptr<DataBase> database;
    std::optional<FieldTypeRegistry> keyed;
};

TEST_F(VolumeIndexesTest, OneTreePerIndexedAttributeOnItsRootEntry) {
    DataBaseVolume& v = Attach("a.db4");
    // Four descriptors; the type without index class leaves an empty one.
    ASSERT_EQ(v.IndexCount(), 4u);
    EXPECT_EQ(v.FindIndex(12, 1), nullptr);
    EXPECT_EQ(v.FindIndex(11, 2), nullptr);
    // Area 0xFFFF stands for the volume's own indexes: attribute 0 answers the main key and 2 the
    // word index, while 1 has none.
    EXPECT_EQ(v.FindIndex(0xFFFF, 1), nullptr);
    EXPECT_EQ(v.FindIndex(0xFFFF, 0), dynamic_cast<BTree*>(v.GetMainKey()));
    EXPECT_EQ(v.FindIndex(0xFFFF, 2), v.WordIndex());
    for (auto [area, attribute] : {std::pair<uint16_t, uint16_t>{10, 1}, {10, 2}, {11, 1}}) {
        TestKey& tree = Tree(v, area, attribute);
        EXPECT_EQ(tree.Area(), area);
        EXPECT_EQ(tree.Attribute(), attribute);
        // The entry at the tree's offset is its own, and the ordinal its index.
        EXPECT_EQ(tree.EntryOffset(),
                  VolumeInternals::KeyRootsOffset(v) + tree.Ordinal() * volume_format::kKeyRootSize);
        uint8_t e[volume_format::kKeyRootSize];
        DataBaseVolumeIO io(&v, tree.EntryOffset(), volume_format::kKeyRootSize);
        io.Read(e, sizeof e, MustFill::Yes);
        EXPECT_EQ(volume_format::Get16(e + volume_format::kKeyRootArea), area);
        EXPECT_EQ(volume_format::Get16(e + volume_format::kKeyRootAttribute), attribute);
    }

    // A listed tree stays; an empty descriptor takes one.
    std::unique_ptr<BTree> other(FlakyKey::Make(&v, 1, 10));
    // A refused tree stays with the caller, hence get() here and release() in the next call, where
    // the volume takes it over.
    EXPECT_FALSE(v.AddIndex(10, 1, other.get()));
    EXPECT_TRUE(v.AddIndex(12, 1, other.release()));
    EXPECT_NE(v.FindIndex(12, 1), nullptr);
    // The tree filled the empty descriptor, so the count has not grown.
    EXPECT_EQ(v.IndexCount(), 4u);

    v.Close();
    EXPECT_EQ(v.IndexCount(), 0u);
    EXPECT_EQ(v.FindIndex(10, 1), nullptr);
}

TEST_F(VolumeIndexesTest, FlushIndexesWritesEveryTreeWithProgressAndTheyReopen) {
    Attach("a.db4");
    Attach("b.db4");
    std::vector<BTree*> trees = AllTrees();
    ASSERT_EQ(trees.size(), 6u);
    for (BTree* t : trees) t->LockWrite();
    for (uint32_t i = 0; i < 1500; ++i) Insert(*trees[0], i, i + 1);  // several pages
    Insert(*trees[4], 7, 70);
    uint32_t total = 0;
    for (BTree* t : trees) total += uint32_t(t->DirtyPages());
    // Two trees were changed, and one page in each would give 2; a larger total shows that a tree
    // covers several pages.
    ASSERT_GT(total, 2u);

    ProgressLog progress;
    database->FlushIndexes(&progress);
    ASSERT_EQ(progress.calls.size(), total);
    // Progress comes once per dirty page, and the count runs on across trees and volumes instead
    // of restarting.
    for (uint32_t i = 0; i < total; ++i) EXPECT_EQ(progress.calls[i], (std::vector<uint32_t>{9014, i + 1, total}));
    for (BTree* t : trees) {
        EXPECT_EQ(t->DirtyPages(), 0);
        EXPECT_EQ(t->Root() & 0x80000000u, 0u);  // written, no provisional page left
    }
    // The database-wide total ends with the flush.
    Insert(*trees[4], 8, 80);
    progress.calls.clear();
    trees[4]->Flush(&progress);
    EXPECT_TRUE(progress.calls.empty());
    for (BTree* t : trees) t->UnlockWrite();

    // The old database is destroyed by this assignment, before the files are added again, so the
    // keys found below come from disk.
    database = std::make_unique<DataBase>();
    database->AddVolume(Path("a.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    database->AddVolume(Path("b.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    TestKey& first = Tree(*database->GetVolume(0), 10, 1);
    EXPECT_TRUE(Has(first, 0, 1));
    EXPECT_TRUE(Has(first, 1499, 1500));
    EXPECT_TRUE(Has(Tree(*database->GetVolume(1), 10, 2), 7, 70));
    EXPECT_TRUE(Has(Tree(*database->GetVolume(1), 10, 2), 8, 80));
}

TEST_F(VolumeIndexesTest, AFailedFlushStillFlushesTheOthersAndRaises) {
    // The failure of the first pass is raised, or one of the second pass instead.
    const struct {
        std::vector<int32_t> failures;
        // With {670} the retry succeeds and 670 is raised. With {670, 671} the first tree fails in
        // both passes and the later code wins.
        int32_t raised;
    } cases[] = {{{670}, 670}, {{670, 671}, 671}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raised);
        database = std::make_unique<DataBase>();
        Attach("a.db4");
        Attach("b.db4");
        std::vector<BTree*> trees = AllTrees();
        for (BTree* t : trees) {
            t->LockWrite();
            Insert(*t, 1, 2);
        }
        FlushFailures()[uint32_t(10) << 16 | 1] = c.failures;  // the first tree of each volume
        EXPECT_EQ(RaisedBy([&] { database->FlushIndexes(nullptr); }).code, c.raised);
        for (size_t i = 0; i < trees.size(); ++i) {
            // The first volume's tree uses up both codes and keeps its dirty page. The second
            // volume's 10/1 tree then finds the list empty and is written.
            const bool failedTwice = c.failures.size() > 1 && i == 0;
            EXPECT_EQ(trees[i]->DirtyPages(), failedTwice ? 1 : 0) << i;
        }
        FlushFailures().clear();
        for (BTree* t : trees) t->UnlockWrite();
    }
}

TEST_F(VolumeIndexesTest, CollectAreaDocumentsFromAttributeTwoOrOne) {
    DataBaseVolume& v = Attach("a.db4");
    BTree& two = Tree(v, 10, 2);
    BTree& one = Tree(v, 11, 1);
    two.LockWrite();
    one.LockWrite();
    // Document 5 is entered under values 1200 and 600. Values fall while documents rise, so
    // reading in key order meets 1203 before 5, and the result must be both sorted and free of
    // duplicates.
    for (uint32_t i = 0; i < 1200; ++i) Insert(two, 1200 - i, 5 + 2 * (i % 600));  // each document twice
    // The largest value checks that the collection reaches the upper end of the key range.
    Insert(two, 0xFFFFFFFF, 1000000);
    Insert(one, 4, 3);
    Insert(one, 3, 4);
    two.UnlockWrite();
    one.UnlockWrite();

    std::vector<uint32_t> odd;
    for (uint32_t i = 0; i < 600; ++i) odd.push_back(5 + 2 * i);
    std::vector<uint32_t> all = odd;
    all.push_back(1000000);
    DocArray filter;
    // 7 and 1000000 are in the area; 8 and 1000001 are not and must not enter the result.
    for (uint32_t n : {7u, 8u, 1000000u, 1000001u}) filter.Insert(n);

    DocArray result;
    result.Insert(99);
    v.CollectAreaDocuments(10, result, nullptr);
    EXPECT_EQ(Numbers(result), all);
    // The result still holds 601 documents from the call before and ends with two, so its contents
    // are replaced, not added to.
    v.CollectAreaDocuments(10, result, &filter);
    EXPECT_EQ(Numbers(result), (std::vector<uint32_t>{7, 1000000}));
    // Area 11 lists its documents in attribute 1: its attribute 2 has no index.
    v.CollectAreaDocuments(11, result, nullptr);
    EXPECT_EQ(Numbers(result), (std::vector<uint32_t>{3, 4}));
    // An area the volume lacks has no documents here.
    v.CollectAreaDocuments(13, result, nullptr);
    EXPECT_EQ(result.Count(), 0);
    // Unlike area 13, area 12 exists in the volume but has no tree to read, which is an error and
    // not an empty result.
    EXPECT_EQ(RaisedBy([&] { v.CollectAreaDocuments(12, result, nullptr); }).code, 600);
}

TEST_F(VolumeIndexesTest, VolumesAreVisitedInSetOrderAndWordIndexedEverywhere) {
    Attach("a.db4");
    Attach("b.db4", false);
    MakeIndexedVolume(Path("c.db4"));
    // Position 0 puts c.db4 ahead of the two appended volumes.
    database->AddVolume(Path("c.db4").c_str(), 0, kNextNumber, OpenAccess::kReadWrite, 0);
    std::vector<std::string> seen;
    database->VisitVolumes(
        [](DataBaseVolume& volume, void* user) {
            // The lambda captures nothing and reaches the vector through user, which is the &seen
            // passed along.
            static_cast<std::vector<std::string>*>(user)->push_back(FileNamePart(volume.Name()));
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"c.db4", "a.db4", "b.db4"}));
    // A call without a callback must be accepted too.
    database->VisitVolumes();

    EXPECT_TRUE(database->IsWordIndexedEverywhere(10, 1));
    EXPECT_TRUE(database->IsWordIndexedEverywhere(10, 9));  // no volume has it
    EXPECT_FALSE(database->IsWordIndexedEverywhere(12, 1));  // empty descriptors
    EXPECT_FALSE(database->IsWordIndexedEverywhere(11, 2));  // not indexed
    database->RemoveVolume(0);
    // After the first removal a.db4 has moved to index 0, so this removes it and leaves b.db4
    // alone.
    database->RemoveVolume(0);
    EXPECT_TRUE(database->IsWordIndexedEverywhere(12, 1));  // b.db4 lacks area 12
}

}  // namespace
