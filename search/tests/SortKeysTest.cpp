// Key arrays over several volumes and the database's cache of them.
#include "SortFixture.h"
#include "testsupport/RaisedBy.h"

namespace sort_test {
namespace {

class SortKeysTest : public SortTest {};

// Holds one array, as a sort does.
class Holder : public SortHashUser {
public:
    explicit Holder(SortHash& hash) : SortHashUser(&hash) {}
    void DropArray() override { held = nullptr; }
    int UsesArray(SArray* array) override { return array && array == held; }
    SArray* held = nullptr;
};

TEST_F(SortKeysTest, LaterVolumesOverrideAndEqualValuesMakeTieGroups) {
    Open({"one.db4", "two.db4", "three.db4"});
    const uint32_t a = Add(Volume(0), {"DELTA"});
    const uint32_t b = Add(Volume(0), {"ALPHA"});
    const uint32_t c = Add(Volume(0), {"CHARLIE"});
    const uint32_t d = Add(Volume(0), {"ECHO"});
    const uint32_t f = Add(Volume(0), {"echo"});
    const uint32_t g = Add(Volume(0), {"Echo"});
    Add(Volume(1), {"ZULU"}, 0, a);  // a newer version of a
    const uint32_t e = Add(Volume(1), {"BRAVO"});
    Add(Volume(2), {"CHARLIE"}, 0, c);
    DeleteDocument(c, database.get(), nullptr, nullptr, 0);  // deleted by the last volume
    FlushDocUpdates();

    SArray* up = Hash().GetKeys(kArea, kName, nullptr, {});
    EXPECT_EQ(Walk(up), (std::vector<uint32_t>{b, e, d, f, g, a}));
    EXPECT_TRUE(up->Complete());
    ASSERT_EQ(up->TieGroupCount(), 1u);
    EXPECT_EQ(up->TieGroupAt(0).first, 2u);
    EXPECT_EQ(up->TieGroupAt(0).length, 3u);
    EXPECT_FALSE(up->ContinuesRun(2));
    EXPECT_TRUE(up->ContinuesRun(4));
    EXPECT_EQ(up->EntryAt(0).tag, Check("ALPHA"));
    EXPECT_EQ(up->EntryAt(5).tag, Check("ZULU"));
    EXPECT_FALSE(up->Documents().Contains(c));

    SArray* down = Hash().GetKeys(kArea, kName, &kTailAnchor, {});
    EXPECT_NE(down, up);
    EXPECT_EQ(Walk(down), (std::vector<uint32_t>{a, g, f, d, e, b}));
    EXPECT_EQ(down->TieGroupAt(0).first, 1u);
}

TEST_F(SortKeysTest, SortsShareArraysAndVolumeChangesDropThem) {
    Open({"one.db4", "two.db4"});
    Batch();
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 14; ++i) numbers.push_back(Add(Volume(i % 2), {"N" + std::to_string(50 - i)}));
    Flush();
    DocArray list = Set(numbers);
    const ShortArray byName = Fields({kName});
    SortDocs first(&byName, &list, nullptr, database.get(), nullptr, 0);
    SortDocs second(&byName, &list, nullptr, database.get(), nullptr, 0);
    ASSERT_TRUE(first.UsesKeyArray());
    ASSERT_EQ(Hash().Count(), 1u);
    SArray* shared = Hash().ArrayAt(0);
    EXPECT_TRUE(first.UsesArray(shared));
    EXPECT_TRUE(second.UsesArray(shared));

    // A sort over fewer volumes takes the array over both.
    Order(first);
    EXPECT_EQ(Hash().GetKeys(kArea, kName, nullptr, {database->VolumeNumberAt(0)}), shared);
    EXPECT_TRUE(Hash().HasKeys(kArea, kName, nullptr, {database->VolumeNumberAt(1)}));
    EXPECT_EQ(Hash().Count(), 1u);

    // A new volume drops every array; the sort fetches one again.
    const std::vector<uint32_t> before = Order(first);
    search_test::MakeSearchVolume(Path("three.db4"));
    database->AddVolume(Path("three.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(Hash().Count(), 0u);
    EXPECT_FALSE(second.UsesArray(shared));
    EXPECT_EQ(Order(second), before);
    std::vector<uint32_t> byNumber = numbers;
    std::reverse(byNumber.begin(), byNumber.end());  // names fall as numbers rise
    EXPECT_EQ(before, byNumber);
}

TEST_F(SortKeysTest, FreeMemoryTakesTheOldestArrayNoSortHolds) {
    Open({"one.db4"});
    Add(Volume(0), {"A"}, MakePackedDate(2001, 1, 1));
    Holder holder(Hash());
    SArray* names = Hash().GetKeys(kArea, kName, nullptr, {});
    SArray* dates = Hash().GetKeys(kArea, kDate, nullptr, {});
    EXPECT_EQ(Hash().GetKeys(kArea, kName, nullptr, {}), names);  // names used last
    EXPECT_EQ(Hash().FreeMemory(), 1);
    ASSERT_EQ(Hash().Count(), 1u);
    EXPECT_EQ(Hash().ArrayAt(0), names);

    holder.held = names;
    Hash().GetKeys(kArea, kDate, nullptr, {});  // new and used last: age 0
    EXPECT_EQ(Hash().FreeMemory(), 0);
    EXPECT_EQ(Hash().Count(), 2u);

    // Dropped while held: an orphan until the holder lets go.
    Hash().Discard(kArea, kName, 0);
    EXPECT_EQ(Hash().OrphanCount(), 1u);
    EXPECT_EQ(Walk(names).size(), 1u);  // still usable
    holder.held = nullptr;
    Hash().PurgeOrphans();
    EXPECT_EQ(Hash().OrphanCount(), 0u);
    (void)dates;

    // A shortage of the page pool reaches the cache.
    Hash().GetKeys(kArea, kName, nullptr, {});
    Hash().GetKeys(kArea, kName, nullptr, {});
    ASSERT_EQ(Hash().Count(), 2u);
    const uint32_t budget = BufferHash::SetBudget(0);
    BufferHash::MakeRoom(0);
    BufferHash::SetBudget(budget);
    EXPECT_EQ(Hash().Count(), 1u);
}

TEST_F(SortKeysTest, AnchorsAndChangedIndexes) {
    Open({"one.db4", "two.db4"});
    const uint32_t x = Add(Volume(0), {"AAA"});
    const uint32_t m = Add(Volume(0), {"MMM"});
    const uint32_t n = Add(Volume(0), {"NNN"});
    Add(Volume(1), {"BBB"}, 0, x);
    FlushDocUpdates();

    // The walk begins at the anchor's key.
    const SortAnchor atM{0, m, 0, 0, 0};
    EXPECT_EQ(Walk(Hash().GetKeys(kArea, kName, &atM, {})), (std::vector<uint32_t>{m, n}));
    const SortAnchor backFromM{0, m, 0, 1, 0};
    EXPECT_EQ(Walk(Hash().GetKeys(kArea, kName, &backFromM, {})), (std::vector<uint32_t>{m, x}));

    // A document with two names begins the walk at the one the check names.
    const uint32_t two = Add(Volume(0), {"LLL", "PPP"});
    FlushDocUpdates();
    const SortAnchor atP{0, two, Check("PPP"), 0, 0};
    EXPECT_EQ(Walk(Hash().GetKeys(kArea, kName, &atP, {})), (std::vector<uint32_t>{two}));
    const SortAnchor atL{0, two, Check("LLL"), 0, 0};
    EXPECT_EQ(Walk(Hash().GetKeys(kArea, kName, &atL, {})), (std::vector<uint32_t>{two, m, n, two}));

    // Over the first volume only, x's value there lies before its newest
    // one: the walk never meets it.
    const SortAnchor atX{0, x, 0, 0, 0};
    SArray* first = Hash().GetKeys(kArea, kName, &atX, {database->VolumeNumberAt(0)});
    EXPECT_EQ(CodeOf([&] { first->Fill(0); }), kErrInternal);

    // A changed index is not used again.
    Hash().Release();
    SArray* before = Hash().GetCurrentKeys(kArea, kName, nullptr, {});
    EXPECT_EQ(Walk(before).size(), 5u);
    const uint32_t z = Add(Volume(0), {"ZZZ"});
    FlushDocUpdates();
    SArray* after = Hash().GetCurrentKeys(kArea, kName, nullptr, {});
    EXPECT_EQ(Walk(after), (std::vector<uint32_t>{x, two, m, n, two, z}));
    EXPECT_EQ(Hash().Count(), 1u);
}

}  // namespace
}  // namespace sort_test
