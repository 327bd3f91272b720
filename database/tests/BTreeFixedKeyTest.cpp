// Fixed-size keys: split points, root splits, replacing, and long random
// runs of inserts and deletes checked against std::set.
#include <algorithm>
#include <random>
#include <set>

#include "BTreeFixture.h"

namespace {

using Levels = std::vector<std::vector<int>>;

TEST_F(BTreeTest, EightByteLeafHolds510KeysAndSplitsInTheMiddle) {
    TestKey& t = MakeTree(8);
    for (uint64_t i = 0; i < 510; ++i) Insert(t, 2 * i);
    EXPECT_EQ(t.Levels(), (Levels{{510}}));
    Insert(t, 2 * 510);
    EXPECT_EQ(t.Levels(), (Levels{{1}, {255, 255}}));

    // Key 255 (value 510) went up: the lower bound of 509 is that separator,
    // a key of the inner root.
    std::vector<uint8_t> key = Key(t, 509);
    ASSERT_EQ(t.Find(key.data(), 1), 1);
    EXPECT_EQ(Number(key), 510u);
    EXPECT_EQ(t.CurrentPage(), t.CachedChild(0, t.Root()));
    EXPECT_EQ(t.CheckInvariants(), "");
}

TEST_F(BTreeTest, RootSplitsGiveARootOfOneKey) {
    // 500-byte keys: eight to a leaf and eight to an inner page.
    TestKey& t = MakeTree(500);
    for (uint64_t i = 0; i < 8; ++i) Insert(t, i);
    EXPECT_EQ(t.Levels(), (Levels{{8}}));
    Insert(t, 8);
    EXPECT_EQ(t.Levels(), (Levels{{1}, {4, 4}}));
    uint64_t next = 9;
    while (t.Levels().size() < 3) Insert(t, next++);
    Levels shape = t.Levels();
    EXPECT_EQ(shape[0], std::vector<int>{1});
    EXPECT_EQ(shape[1], (std::vector<int>{4, 4}));
    EXPECT_EQ(t.CheckInvariants(), "");
    std::vector<uint64_t> all(next);
    for (uint64_t i = 0; i < next; ++i) all[i] = i;
    EXPECT_EQ(Scan(t), all);
}

TEST_F(BTreeTest, EqualKeyIsRewrittenInPlace) {
    TestKey& t = MakeTree(16);
    for (uint64_t i = 0; i < 600; ++i) Insert(t, i);
    // Same value and document, other filler bytes.
    std::vector<uint8_t> key = Key(t, 300);
    key[12] = 0xAB;
    t.Insert(key.data());
    EXPECT_EQ(Scan(t).size(), 600u);
    std::vector<uint8_t> found = Key(t, 300);
    ASSERT_EQ(t.Find(found.data(), 0), 1);
    EXPECT_EQ(found[12], 0xAB);
}

TEST_F(BTreeTest, DeletingAMissingKeyIs603WithTheAttribute) {
    TestKey& t = MakeTree(8);
    Insert(t, 1);
    Raised r = RaisedBy([&] { Delete(t, 2); });
    EXPECT_EQ(r.code, 603);
    EXPECT_EQ(r.argument, kAttribute);
}

TEST_F(BTreeTest, InsertAndDeleteNeedTheWriteLock) {
    TestKey& t = MakeTree(8);
    Insert(t, 1);
    t.ReleaseWrite();
    EXPECT_EQ(RaisedBy([&] { Insert(t, 2); }).code, 600);
    EXPECT_EQ(RaisedBy([&] { Delete(t, 1); }).code, 600);
}

// A leaf drained between two full siblings can merge with neither; it takes
// a key from a sibling, so that scans and predecessor searches never meet an
// empty page.
TEST_F(BTreeTest, APageLeftWithoutKeysBorrowsOne) {
    TestKey& t = MakeTree(8);
    // Three leaves: fill the outer two to 510 keys, then empty the middle one.
    for (uint64_t i = 0; i < 1100; ++i) Insert(t, i * 1000);
    Levels shape = t.Levels();
    ASSERT_EQ(shape.size(), 2u);
    ASSERT_GE(shape[1].size(), 3u);
    std::vector<uint64_t> keys = Scan(t);
    // Keys of leaf 1 are keys[shape[1][0] + 1 ...]; fill leaves 0 and 2.
    uint64_t leaf0Last = keys[size_t(shape[1][0]) - 1];
    uint64_t leaf2First = keys[size_t(shape[1][0] + shape[1][1] + 2)];
    for (uint64_t v = leaf0Last + 1; t.Levels()[1][0] < 510; ++v) Insert(t, v);
    shape = t.Levels();
    for (uint64_t v = leaf2First + 1; t.Levels()[1][2] < 510; ++v) Insert(t, v);
    shape = t.Levels();
    ASSERT_EQ(shape[1][0], 510);
    ASSERT_EQ(shape[1][2], 510);
    keys = Scan(t);
    std::set<uint64_t> model(keys.begin(), keys.end());
    // The keys of leaf 1, between separators 0 and 1.
    size_t first = size_t(shape[1][0]) + 1;
    for (int i = 0; i < shape[1][1]; ++i) {
        Delete(t, keys[first + size_t(i)]);
        model.erase(keys[first + size_t(i)]);
        ASSERT_EQ(t.CheckInvariants(), "");
    }
    shape = t.Levels();
    for (size_t i = 1; i < shape[1].size(); ++i) EXPECT_GT(shape[1][i], 0) << "leaf " << i;
    EXPECT_EQ(Scan(t), std::vector<uint64_t>(model.begin(), model.end()));
}

TEST_F(BTreeTest, AnInnerPageLeftWithoutKeysBorrowsOne) {
    // 500-byte keys: eight to a page. Three inner pages under the root.
    TestKey& t = MakeTree(500);
    for (uint64_t i = 1; i <= 80; ++i) Insert(t, i * 1000);
    ASSERT_EQ(t.Levels().size(), 3u);
    ASSERT_GE(t.Levels()[1].size(), 3u);
    // Fill the first inner page from below its first key, the third from
    // just above the second separator of the root.
    for (uint64_t v = 1; t.Levels()[1][0] < 8; ++v) Insert(t, v);
    uint64_t rootKeys[2];
    {
        // The root's keys follow the subtrees of the first and second inner
        // pages in key order.
        std::vector<uint64_t> all = Scan(t);
        Levels shape = t.Levels();
        size_t leavesUnderFirst = size_t(shape[1][0]) + 1, leavesUnderSecond = size_t(shape[1][1]) + 1;
        size_t at = 0;
        for (size_t i = 0; i < leavesUnderFirst; ++i) at += size_t(shape[2][i]) + 1;
        rootKeys[0] = all[at - 1];
        for (size_t i = 0; i < leavesUnderSecond; ++i) at += size_t(shape[2][leavesUnderFirst + i]) + 1;
        rootKeys[1] = all[at - 1];
    }
    for (uint64_t v = rootKeys[1] + 1; t.Levels()[1][2] < 8; ++v) Insert(t, v);
    Levels shape = t.Levels();
    ASSERT_EQ(shape[1][0], 8);
    ASSERT_EQ(shape[1][2], 8);

    std::vector<uint64_t> all = Scan(t);
    std::set<uint64_t> model(all.begin(), all.end());
    for (uint64_t v : all) {
        if (v <= rootKeys[0] || v >= rootKeys[1]) continue;
        Delete(t, v);
        model.erase(v);
        ASSERT_EQ(t.CheckInvariants(), "") << "after deleting " << v;
    }
    shape = t.Levels();
    for (size_t level = 1; level < shape.size(); ++level) {
        for (size_t i = 0; i < shape[level].size(); ++i) EXPECT_GT(shape[level][i], 0) << level << "/" << i;
    }
    EXPECT_EQ(Scan(t), std::vector<uint64_t>(model.begin(), model.end()));
}

struct Workload {
    const char* name;
    uint32_t keySize;
    int operations;
    uint32_t range;       // keys are drawn from [0, range)
    uint32_t poolBudget;  // 0: the machine's
};

class BTreeRandomTest : public BTreeTest, public ::testing::WithParamInterface<Workload> {};

TEST_P(BTreeRandomTest, AgreesWithASetAtEveryStep) {
    const Workload& w = GetParam();
    std::optional<PoolBudget> budget;
    if (w.poolBudget) budget.emplace(w.poolBudget);
    TestKey& t = MakeTree(w.keySize);
    std::set<uint64_t> model;
    std::mt19937 rng(20240611);
    auto ordered = [&] { return std::vector<uint64_t>(model.begin(), model.end()); };

    for (int op = 0; op < w.operations; ++op) {
        uint32_t x = rng() % w.range;
        // Values differ in both halves of the key.
        uint64_t v = uint64_t(x % 5) << 32 | x;
        bool present = model.count(v) != 0;
        uint32_t dice = rng() % 10;
        if (present && dice < 5) {
            Delete(t, v);
            model.erase(v);
        } else if (!present && dice == 0) {
            ASSERT_EQ(RaisedBy([&] { Delete(t, v); }).code, 603);
        } else {
            Insert(t, v);
            model.insert(v);
        }
        ASSERT_EQ(t.CheckInvariants(), "") << "after operation " << op;
        ASSERT_EQ(Has(t, v), model.count(v) != 0) << "after operation " << op;
        if (op % 8192 == 8191) {
            ASSERT_EQ(Scan(t), ordered()) << "after operation " << op;
        }
    }
    ASSERT_EQ(Scan(t), ordered());
    if (w.poolBudget) {
        EXPECT_LE(cache->PagesInMemory(), 8u);
    }

    Reopen();
    TestKey& again = *trees[0];
    ASSERT_EQ(Scan(again), ordered());

    // Emptying the tree merges every page away; the flush then frees them all.
    std::vector<uint64_t> rest = ordered();
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t i = 0; i < rest.size(); ++i) {
        Delete(again, rest[i]);
        if (i % 16 == 0) {
            ASSERT_EQ(again.CheckInvariants(), "") << "after deleting " << i;
        }
    }
    EXPECT_EQ(again.Root(), 0u);
    again.ReleaseWrite();
    for (const WalkedRecord& r : Walk(*volume)) EXPECT_NE(r.type, 'L') << "block " << r.block;
}

INSTANTIATE_TEST_SUITE_P(Workloads, BTreeRandomTest,
                         // In 64 KB nearly every step reads and writes a page, so
                         // those runs are the first part of the same sequence.
                         ::testing::Values(Workload{"EightByteKeys", 8, 100000, 60000, 0},
                                           Workload{"EightByteKeysIn64K", 8, 20000, 60000, 64 * 1024},
                                           Workload{"ThreeLevels", 200, 20000, 8000, 0},
                                           Workload{"ThreeLevelsIn64K", 200, 8000, 8000, 64 * 1024}),
                         [](const ::testing::TestParamInfo<Workload>& info) { return info.param.name; });

}  // namespace
