// TempIndexPool: an unchanged save locks and writes nothing, a changed value moves only its key, a key already gone,
// and records spread over many blocks.
#include <gtest/gtest.h>

#include <vector>

#include "BTreeFixture.h"
#include "RangeLocked.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/StringField.h"
#include "database/fields/TempIndexPool.h"

namespace {

// Keys of one document (number 1) with the value in the high half.
constexpr uint64_t Of(uint32_t value) { return uint64_t(value) << 32 | 1; }

class TempIndexPoolTest : public BTreeTest {
protected:
    // Trees of the two indexed attributes, holding keys, without a lock.
    void SetUp() override {
        BTreeTest::SetUp();
        a = &MakeTree(8, 0, kArea, kAttribute);
        b = &MakeTree(8, 0, kOtherArea, kOtherAttribute);
        Insert(*a, Of(10));
        Insert(*b, Of(20));
        a->ReleaseWrite();
        b->ReleaseWrite();
    }

    void Add(TestKey& tree, uint64_t v, int insert) { pool.Add(&tree, Key(tree, v).data(), insert); }

    std::vector<uint64_t> Keys(TestKey& tree) {
        BTreeReadLock lock(&tree);
        return Scan(tree);
    }
    std::vector<uint32_t> Kinds() {
        std::vector<uint32_t> kinds;
        uint32_t block, offset;
        for (auto* r = pool.NextRecord(nullptr, block, offset); r; r = pool.NextRecord(r, block, offset))
            kinds.push_back(r->kind);
        return kinds;
    }
    bool RangeFree(const BTree& tree) { return !RangeLocked(Path(), tree.LockOffset(0), BTree::kLockLength); }

    TestKey* a = nullptr;
    TestKey* b = nullptr;
    TempIndexPool pool;
};

TEST_F(TempIndexPoolTest, ADocumentSavedUnchangedLocksAndWritesNothing) {
    Add(*a, Of(10), 0);
    Add(*b, Of(20), 0);
    Add(*b, Of(20), 1);
    Add(*a, Of(10), 1);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 3}));

    Locks set;
    pool.CollectTrees(set);
    EXPECT_EQ(set.Count(), 0u);
    const uint16_t count = a->ChangeCount();
    pool.Flush(&set);  // would raise 600 if it touched the unlocked trees
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(a->ChangeCount(), count);
}

TEST_F(TempIndexPoolTest, AChangedValueMovesItsKeyAndOnlyThatTreeIsLocked) {
    Add(*a, Of(10), 0);
    Add(*b, Of(20), 0);
    Add(*a, Of(11), 1);
    Add(*b, Of(20), 1);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 3, 2}));

    Locks set;
    pool.CollectTrees(set);
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.TreeAt(0), a);
    set.LockAll();
    const uint16_t count = a->ChangeCount();
    pool.Flush(&set);
    // The flush released the tree's lock, which wrote its changes.
    EXPECT_TRUE(RangeFree(*a));
    EXPECT_EQ(set.StateAt(0), LockPos::kFree);
    EXPECT_EQ(a->ChangeCount(), uint16_t(count + 1));
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(Keys(*a), std::vector<uint64_t>{Of(11)});
    EXPECT_EQ(Keys(*b), std::vector<uint64_t>{Of(20)});
}

TEST_F(TempIndexPoolTest, AKeyGoneFromTheTreeDoesNotStopTheFlush) {
    Add(*a, Of(99), 0);  // not in the tree
    Add(*a, Of(12), 1);
    a->LockWrite();
    pool.Flush(nullptr);
    a->UnlockWrite();
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(Keys(*a), (std::vector<uint64_t>{Of(10), Of(12)}));

    // Any other failure stops it: here the tree's write lock is missing.
    pool.Clear();
    Add(*a, Of(13), 1);
    EXPECT_EQ(RaisedBy([&] { pool.Flush(nullptr); }).code, kErrInternal);
    EXPECT_EQ(Kinds(), std::vector<uint32_t>{2});
}

TEST_F(TempIndexPoolTest, ManyRecordsSpreadOverBlocksAndAreWalkedBlockByBlock) {
    // 1000-byte keys fill a block with 31 records and leave room for small ones.
    TestKey& wide = MakeTree(1000, 0, 0xFFFF, 1);
    std::vector<uint64_t> wideKeys, smallKeys;
    for (uint32_t i = 0; i < 40; ++i) {
        wideKeys.push_back(Of(i));
        Add(wide, Of(i), 1);
    }
    ASSERT_EQ(pool.BlockCount(), 2u);
    for (uint32_t i = 0; i < 1100; ++i) {
        smallKeys.push_back(Of(100 + i));
        Add(*a, Of(100 + i), 1);
    }
    EXPECT_EQ(pool.BlockCount(), 3u);

    // Block 0: 31 wide records, then the small ones that fitted behind them.
    std::vector<TestKey*> walked;
    uint32_t block, offset;
    for (auto* r = pool.NextRecord(nullptr, block, offset); r; r = pool.NextRecord(r, block, offset))
        walked.push_back(static_cast<TestKey*>(r->tree));
    ASSERT_EQ(walked.size(), 1140u);
    EXPECT_EQ(walked[30], &wide);
    EXPECT_EQ(walked[31], a);
    size_t smallInBlock0 = 0;
    while (walked[31 + smallInBlock0] == a) ++smallInBlock0;
    EXPECT_GT(smallInBlock0, 0u);
    for (size_t i = 31 + smallInBlock0; i < 31 + smallInBlock0 + 9; ++i) EXPECT_EQ(walked[i], &wide) << i;

    a->LockWrite();
    pool.Flush(nullptr);
    a->UnlockWrite();
    wide.ReleaseWrite();
    smallKeys.insert(smallKeys.begin(), Of(10));
    EXPECT_EQ(Keys(*a), smallKeys);
    EXPECT_EQ(Keys(wide), wideKeys);
}

TEST(FieldSetTest, SetStringFieldAddsChangesAndRemovesTheField) {
    Doc doc;
    doc.SetStringField(1, nullptr);  // nothing to remove
    EXPECT_EQ(doc.FieldCount(), 0u);
    doc.SetStringField(1, "first");
    doc.SetStringField(3, "other");
    doc.SetStringField(1, "second");
    ASSERT_EQ(doc.FieldCount(), 2u);
    auto* name = static_cast<StringField*>(doc.FindField(kStringFieldType, 1));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->Text(), "second");
    doc.SetStringField(1, nullptr);
    EXPECT_EQ(doc.FindField(kStringFieldType, 1), nullptr);
    EXPECT_EQ(doc.FieldCount(), 1u);

    doc.SetNumber(7);
    doc.SetArea(3);
    doc.Reset();
    EXPECT_EQ(doc.Number(), 0u);
    EXPECT_EQ(doc.Area(), Fields::kNoArea);
    EXPECT_EQ(doc.FieldCount(), 0u);
    EXPECT_EQ(doc.IsModified(), 0);
}

}  // namespace
