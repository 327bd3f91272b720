// The page cache: eviction writes changed pages and patches their parents,
// long scans give their pages back, the directory grows and shrinks.
#include <algorithm>

#include "BTreeFixture.h"

namespace {

std::vector<uint64_t> Count(uint64_t n) {
    std::vector<uint64_t> v(n);
    for (uint64_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

TEST_F(BTreeTest, EvictionWritesChangedPagesAndPatchesTheirParents) {
    TestKey& t = MakeTree(8);
    for (uint64_t i = 0; i < 3000; ++i) Insert(t, i);
    const size_t leaves = t.Levels()[1].size();
    ASSERT_GT(leaves, 3u);
    std::optional<std::vector<uint32_t>> children = t.CachedRootChildren();
    ASSERT_TRUE(children);
    for (uint32_t child : *children) ASSERT_NE(child & btree_format::kProvisional, 0u);

    // While the volume is packed every page stays.
    volume->SetFlags(kVolumePacking);
    EXPECT_EQ(cache->ReleaseMemory(), 0);
    volume->SetFlags(0);
    EXPECT_TRUE(Has(t, 5));  // a use of the tree ends: the cache may be asked again

    // The pool asks for memory: the leaves go, oldest first, each written to
    // a new record; the root keeps them in reach and goes last.
    while (cache->PagesInMemory() > 1) ASSERT_EQ(cache->ReleaseMemory(), 1);
    children = t.CachedRootChildren();
    ASSERT_TRUE(children);
    for (uint32_t child : *children) EXPECT_EQ(child & btree_format::kProvisional, 0u);
    EXPECT_TRUE(t.RootChanged());
    EXPECT_EQ(t.DirtyPages(), 1);
    std::vector<WalkedRecord> records = Walk(*volume);
    EXPECT_EQ(size_t(std::count_if(records.begin(), records.end(), [](const WalkedRecord& r) { return r.type == 'L'; })),
              leaves);
    EXPECT_EQ(t.CheckInvariants(), "");

    EXPECT_EQ(Scan(t), Count(3000));
    Reopen();
    EXPECT_EQ(Scan(*trees[0]), Count(3000));
}

TEST_F(BTreeTest, EvictionPutsTheFileBackWhereAReaderLeftIt) {
    TestKey& t = MakeTree(8);
    for (uint64_t i = 0; i < 3000; ++i) Insert(t, i);
    const uint32_t record = AddRecord(*volume, 5000, 'C', 9);
    std::vector<uint8_t> data(5000);
    DataBaseVolumeIO io(volume.get(), record, 'C', DataBaseVolumeIO::Frame::kRead);
    io.Read(data.data(), 1000, MustFill::Yes);
    ASSERT_EQ(cache->ReleaseMemory(), 1);  // writes a leaf in the middle of the read
    io.Read(data.data() + 1000, 4000, MustFill::Yes);
    EXPECT_EQ(data, Pattern(5000, 9));
}

TEST_F(BTreeTest, AScanWithReleaseGivesItsPagesBack) {
    TestKey& t = MakeTree(8);
    for (uint64_t i = 0; i < 5000; ++i) Insert(t, i);
    Reopen();
    TestKey& again = *trees[0];
    EXPECT_EQ(Scan(again, 1), Count(5000));
    EXPECT_LE(cache->PagesInMemory(), 2u);
    EXPECT_EQ(again.CheckInvariants(), "");
    EXPECT_EQ(Scan(again, 0), Count(5000));
    EXPECT_EQ(cache->PagesInMemory(), 1 + again.Levels()[1].size());
}

TEST_F(BTreeTest, TheDirectoryGrowsByPagesOf70AndShrinksFromTheEnd) {
    std::vector<uint32_t> entries;
    for (int i = 0; i < 70; ++i) entries.push_back(cache->NewEntry());
    EXPECT_EQ(cache->DirectoryPages(), 1u);
    entries.push_back(cache->NewEntry());
    EXPECT_EQ(entries.back(), 70u);
    EXPECT_EQ(cache->DirectoryPages(), 2u);
    cache->FreeEntry(3);
    EXPECT_EQ(cache->NewEntry(), 3u);  // a freed slot is handed out first
    cache->FreeEntry(70);
    EXPECT_EQ(cache->DirectoryPages(), 1u);
    for (int i = 0; i < 70; ++i) cache->FreeEntry(uint32_t(i));
    EXPECT_EQ(cache->DirectoryPages(), 0u);
    EXPECT_EQ(RaisedBy([&] { cache->EntryOf(1); }).code, 604);
}

}  // namespace
