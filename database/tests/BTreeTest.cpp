// Trees: navigation and its edge cases, flushing and reopening, page records
// plain and packed, and damaged records.
#include <algorithm>
#include <bit>
#include <optional>
#include <random>
#include <set>

#include "BTreeFixture.h"
#include "core/BlockPack.h"
#include "database/app/DataBaseYield.h"

namespace {

TEST_F(BTreeTest, AnEmptyTreeAnswersNothingAndKeepsNoPosition) {
    TestKey& t = MakeTree(8);
    std::vector<uint8_t> key = Key(t, 5);
    EXPECT_EQ(t.Find(key.data(), 0), 0);
    EXPECT_EQ(t.Find(key.data(), 1), 0);
    EXPECT_EQ(t.Last(key.data()), 0);
    EXPECT_EQ(t.Next(key.data(), nullptr, 0), 0);
    EXPECT_EQ(t.Prev(key.data(), nullptr), 0);
    EXPECT_EQ(t.CurrentPage(), 0u);
}

TEST_F(BTreeTest, FirstInsertMakesAProvisionalRootThatTheFlushStores) {
    TestKey& t = MakeTree(8);
    Insert(t, 7);
    EXPECT_NE(t.Root() & btree_format::kProvisional, 0u);
    t.ReleaseWrite();
    EXPECT_EQ(t.Root() & btree_format::kProvisional, 0u);
    std::vector<WalkedRecord> records = Walk(*volume);
    EXPECT_NE(std::find(records.begin(), records.end(), WalkedRecord{t.Root(), 'L', btree_format::kStoredSize}),
              records.end());
}

class BTreeNavigationTest : public BTreeTest {
protected:
    // Even numbers 0 .. 2 * (n - 1): several leaves under one root.
    TestKey& EvenKeys(int n = 1200) {
        TestKey& t = MakeTree(8);
        for (int i = 0; i < n; ++i) Insert(t, uint64_t(2 * i));
        return t;
    }
};

TEST_F(BTreeNavigationTest, FindModeOneAnswersTheLowerBound) {
    TestKey& t = EvenKeys();
    struct Case {
        uint64_t asked;
        int found;
        uint64_t answer;
    } cases[] = {{0, 1, 0}, {1, 1, 2}, {2397, 1, 2398}, {2398, 1, 2398}, {2399, 0, 0}, {999999, 0, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> key = Key(t, c.asked);
        EXPECT_EQ(t.Find(key.data(), 1), c.found) << c.asked;
        if (c.found) {
            EXPECT_EQ(Number(key), c.answer) << c.asked;
        }
        key = Key(t, c.asked);
        EXPECT_EQ(t.Find(key.data(), 0), c.asked % 2 == 0 && c.asked <= 2398) << c.asked;
    }
}

TEST_F(BTreeNavigationTest, NextWithAStaleCursorStartsFromTheLowerBound) {
    TestKey& t = EvenKeys();
    std::vector<uint8_t> key = Key(t, 10);
    BTreeCursor cursor{};
    ASSERT_EQ(t.Find(key.data(), 0), 1);
    t.Revalidate(&cursor, key.data());
    ASSERT_EQ(t.Next(key.data(), &cursor, 0), 1);
    EXPECT_EQ(Number(key), 12u);

    // Any insert makes the cursor stale; the last key is still there, so the
    // answer is the key after it, here the new one.
    Insert(t, 13);
    ASSERT_NE(cursor.positionCounter, t.PositionCounter());
    ASSERT_EQ(t.Next(key.data(), &cursor, 0), 1);
    EXPECT_EQ(Number(key), 13u);
    ASSERT_EQ(t.Next(key.data(), &cursor, 0), 1);
    EXPECT_EQ(Number(key), 14u);

    // With the last key gone, its lower bound is the answer: no key is skipped.
    Delete(t, 14);
    ASSERT_EQ(t.Next(key.data(), &cursor, 0), 1);
    EXPECT_EQ(Number(key), 16u);
    ASSERT_EQ(t.Next(key.data(), &cursor, 0), 1);
    EXPECT_EQ(Number(key), 18u);
}

// Batches of keys, across leaves and the separators above them, are the
// keys Next answers one by one; the cursor is left where Next would leave
// it, so that Next and further batches go on from there, also after the
// tree changed under a stale cursor.
TEST_F(BTreeNavigationTest, NextKeysHandsTheKeysNextWouldInBatches) {
    TestKey& t = EvenKeys();
    const std::vector<uint64_t> all = Scan(t);
    ASSERT_EQ(all.size(), 1200u);
    auto collect = [](const void* key, void* out) {
        static_cast<std::vector<uint64_t>*>(out)->push_back(Number(
            std::vector<uint8_t>(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(key) + 8)));
    };
    for (uint32_t batch : {1u, 7u, 299u, 5000u}) {
        std::vector<uint8_t> key = Key(t, 0);
        BTreeCursor cursor{};
        ASSERT_EQ(t.Find(key.data(), 0), 1);
        t.Revalidate(&cursor, key.data());
        std::vector<uint64_t> walked{0};
        for (;;) {
            const size_t before = walked.size();
            const uint32_t handed = t.NextKeys(key.data(), &cursor, batch, collect, &walked);
            ASSERT_EQ(handed, walked.size() - before) << batch;
            if (handed) {
                EXPECT_EQ(Number(key), walked.back()) << batch;
            }
            if (handed < batch) break;
            // Every other batch, one key by Next from where the batch ended.
            if (walked.size() % 2 && t.Next(key.data(), &cursor, 0)) walked.push_back(Number(key));
        }
        EXPECT_EQ(walked, all) << batch;
        EXPECT_EQ(t.NextKeys(key.data(), &cursor, batch, collect, &walked), 0u);
    }

    std::vector<uint8_t> key = Key(t, 10);
    BTreeCursor cursor{};
    ASSERT_EQ(t.Find(key.data(), 0), 1);
    t.Revalidate(&cursor, key.data());
    std::vector<uint64_t> walked;
    ASSERT_EQ(t.NextKeys(key.data(), &cursor, 2, collect, &walked), 2u);
    Insert(t, 15);  // after the last key handed (14)
    ASSERT_EQ(t.NextKeys(key.data(), &cursor, 2, collect, &walked), 2u);
    Delete(t, 16);  // the last key handed
    ASSERT_EQ(t.NextKeys(key.data(), &cursor, 2, collect, &walked), 2u);
    EXPECT_EQ(walked, (std::vector<uint64_t>{12, 14, 15, 16, 18, 20}));
}

TEST_F(BTreeNavigationTest, PrevBelowAllIsNothingAndAboveAllTheLastKey) {
    TestKey& t = EvenKeys();
    // A stale cursor makes Prev search from the key it is given.
    auto stale = [&] {
        BTreeCursor c{};
        c.changeCount = t.ChangeCount();
        c.positionCounter = uint16_t(t.PositionCounter() + 1);
        return c;
    };
    BTreeCursor cursor = stale();
    std::vector<uint8_t> key = Key(t, 0);
    EXPECT_EQ(t.Prev(key.data(), &cursor), 0);
    cursor = stale();
    key = Key(t, 5000);
    ASSERT_EQ(t.Prev(key.data(), &cursor), 1);
    EXPECT_EQ(Number(key), 2398u);
    cursor = stale();
    key = Key(t, 1001);
    ASSERT_EQ(t.Prev(key.data(), &cursor), 1);
    EXPECT_EQ(Number(key), 1000u);
    key = Key(t, 0);
    ASSERT_EQ(t.Last(key.data()), 1);
    EXPECT_EQ(Number(key), 2398u);

    // Walking back with a cursor crosses every page boundary.
    cursor = stale();
    key = Key(t, 5000);
    std::vector<uint64_t> back;
    while (t.Prev(key.data(), &cursor)) back.push_back(Number(key));
    ASSERT_EQ(back.size(), 1200u);
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], 2 * (1199 - i));
}

TEST_F(BTreeTest, ForRangeComparesValuesOnly) {
    TestKey& t = MakeTree(8);
    for (uint64_t value = 0; value < 6; ++value) {
        for (uint64_t doc = 0; doc < 300; ++doc) Insert(t, value << 32 | doc);
    }
    std::vector<uint8_t> start = Key(t, uint64_t(2) << 32 | 0), limit = Key(t, uint64_t(3) << 32 | 0);
    std::vector<uint64_t> seen;
    t.ForRange(start.data(), limit.data(),
               [](const uint8_t* key, void* user) {
                   static_cast<std::vector<uint64_t>*>(user)->push_back(uint64_t(btree_format::Get32(key)) << 32 |
                                                                        btree_format::Get32(key + 4));
               },
               &seen);
    ASSERT_EQ(seen.size(), 600u);
    EXPECT_EQ(seen.front(), uint64_t(2) << 32);
    EXPECT_EQ(seen.back(), uint64_t(3) << 32 | 299);
}

TEST_F(BTreeTest, YieldsSeeTheFlushAndCanStopASearch) {
    struct Recorder : DataBaseYield {
        std::vector<uint32_t> done;
        int pressed = 0;
        void Progress(uint32_t count, uint32_t d, uint32_t total) override {
            EXPECT_EQ(count, 9014u);
            EXPECT_EQ(total, 100u);
            done.push_back(d);
        }
        int KeyPressed() override { return pressed; }
    } yield;
    TestKey& t = MakeTree(8);
    for (uint64_t i = 0; i < 1200; ++i) Insert(t, i);
    const int32_t dirty = t.DirtyPages();
    BTree::SetFlushProgress(0, 100);
    t.Flush(&yield);
    BTree::SetFlushProgress(0, 0);
    ASSERT_EQ(int32_t(yield.done.size()), dirty);
    EXPECT_EQ(yield.done.back(), uint32_t(dirty));

    yield.pressed = 1;
    std::vector<uint8_t> key = Key(t, 5);
    BTreeUse use(&t);
    EXPECT_THROW(t.Search(key.data(), 0, &yield), UserInterrupted);
}

class BTreeRecordTest : public BTreeTest, public ::testing::WithParamInterface<int> {};

TEST_P(BTreeRecordTest, FlushCloseAndReopenKeepTheKeysInOrder) {
    TestKey& t = MakeTree(12, GetParam());
    std::vector<uint64_t> values(3000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = i * 7;
    std::shuffle(values.begin(), values.end(), std::mt19937(3));
    for (uint64_t v : values) Insert(t, v);
    std::vector<uint64_t> before = Scan(t);
    Reopen();
    EXPECT_EQ(Scan(*trees[0]), before);
    const char type = GetParam() ? 'S' : 'L';
    for (const WalkedRecord& r : Walk(*volume)) EXPECT_NE(r.type, GetParam() ? 'L' : 'S') << r.block;
    EXPECT_EQ(ReadRecord(*volume, trees[0]->Root(), type).empty(), false);
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked, BTreeRecordTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Packed" : "Plain"; });

TEST_F(BTreeTest, PackedPagesRoundTripWhetherTheyShrinkOrNot) {
    struct Case {
        const char* name;
        bool random;  // random filler bytes do not pack
    } cases[] = {{"compressible", false}, {"incompressible", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseVolume();
        OpenVolume(true);
        TestKey& t = MakeTree(400, 1);
        std::mt19937 rng(11);
        std::vector<std::vector<uint8_t>> keys;
        for (uint64_t i = 0; i < 10; ++i) {  // ten 400-byte keys: one full leaf
            std::vector<uint8_t> key = Key(t, i);
            if (c.random) {
                for (size_t b = 8; b < key.size(); ++b) key[b] = uint8_t(rng());
            }
            t.Insert(key.data());
            keys.push_back(key);
        }
        Reopen();
        TestKey& again = *trees[0];
        std::vector<uint8_t> data = ReadRecord(*volume, again.Root(), 'S');
        ASSERT_GE(data.size(), 4u);
        EXPECT_EQ(btree_format::Get16(data.data()), btree_format::kStoredSize);
        const uint16_t stored = btree_format::Get16(data.data() + 2);
        if (c.random)
            EXPECT_EQ(stored, btree_format::kStoredSize);
        else
            EXPECT_LT(stored, 2000u);
        EXPECT_EQ(data.size(), volume->CapacityOfBlocks(volume->BlocksForLength(stored + 4u)));
        for (const auto& key : keys) {
            std::vector<uint8_t> found = key;
            ASSERT_EQ(again.Find(found.data(), 0), 1);
            EXPECT_EQ(found, key);
        }
    }
}

// A packed tree saved a few keys at a time: each flush splices the changed
// leaves from their last packing and writes the pages above them unpacked,
// by a flush or by an eviction alike. The keys read back after every round
// and after a reopen; leaves stay packed, and inner pages written by saves
// are stored as their plain bytes.
TEST_F(BTreeTest, SavesOfAPackedTreeSpliceLeavesAndStoreInnerPagesPlain) {
    struct Case {
        const char* name;
        uint32_t poolBudget;  // 0: the machine's; 64 KB evicts at nearly every step
    } cases[] = {{"cached", 0}, {"evicting", 64 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PoolBudget> budget;
        FreshVolume(budget, c.poolBudget);
        TestKey& t = MakeTree(24, 1);
        std::set<uint64_t> model;
        std::mt19937 rng(5);
        for (int round = 0; round < 400; ++round) {
            for (int i = 0; i < 6; ++i) {
                const uint64_t v = uint64_t(rng() % 7) << 32 | (rng() % 20000);
                Change(t, model, v, model.count(v) && rng() % 3 == 0);
            }
            t.ReleaseWrite();
            t.TakeWrite();
            if (round % 50 == 49) {
                ASSERT_EQ(Scan(t), std::vector<uint64_t>(model.begin(), model.end())) << round;
            }
        }
        Reopen();
        TestKey& again = *trees[0];
        ASSERT_EQ(Scan(again), std::vector<uint64_t>(model.begin(), model.end()));
        ASSERT_GE(again.Levels().size(), 2u);

        int inner = 0, packedLeaves = 0, plainLeaves = 0;
        std::vector<uint8_t> work(kPackWorkSize);
        for (const WalkedRecord& r : Walk(*volume)) {
            if (r.type != 'S') continue;
            std::vector<uint8_t> data = ReadRecord(*volume, r.block, 'S');
            const uint16_t stored = btree_format::Get16(data.data() + 2);
            std::vector<uint8_t> page(data.begin() + 4, data.begin() + 4 + stored);
            if (stored < btree_format::kStoredSize) {
                page.assign(4096, 0);
                ASSERT_EQ(UnpackBlock(page.data(), btree_format::kStoredSize, data.data() + 4, stored, work.data(),
                                      kPackWorkSize),
                          int32_t(btree_format::kStoredSize));
            }
            if (btree_format::IsInner(page.data())) {
                ++inner;
                EXPECT_EQ(stored, btree_format::kStoredSize) << "inner page at " << r.block;
            } else {
                ++(stored < btree_format::kStoredSize ? packedLeaves : plainLeaves);
            }
        }
        EXPECT_GT(inner, 0);
        EXPECT_GT(packedLeaves, 10);
        EXPECT_EQ(plainLeaves, 0);
        CloseVolume();
        OpenVolume(true);
    }
}

TEST_F(BTreeTest, DamagedPageRecordsAreReportedWithTheirDetail) {
    struct Case {
        const char* name;
        int compressed;
        int32_t detail;
        // Damages the closed file; data: file offset of the root record's
        // data, length: its data length.
        std::function<void(uint32_t data, uint32_t length)> damage;
    };
    const Case cases[] = {
        {"plain check value", 0, 7, [this](uint32_t data, uint32_t) { Poke(data + 100, "\x55"); }},
        {"page of another attribute", 0, 8,
         [this](uint32_t data, uint32_t) { RewritePlainPage(data, [](uint8_t* p) { p[0] ^= 1; }); }},
        {"page of another area", 0, 9,
         [this](uint32_t data, uint32_t) { RewritePlainPage(data, [](uint8_t* p) { p[2] ^= 1; }); }},
        {"key count past the page", 0, 7,
         [this](uint32_t data, uint32_t) {
             RewritePlainPage(data, [](uint8_t* p) { btree_format::Put16(p + 4, 600); });
         }},
        {"stored length above 4089", 1, 5,
         [this](uint32_t data, uint32_t) { Poke(data + 2, Le16(4090)); }},
        {"stored length past the record", 1, 5,
         [this](uint32_t data, uint32_t length) { Poke(data + 2, Le16(uint16_t(length - 3))); }},
        {"unpacked length not 4089", 1, 5, [this](uint32_t data, uint32_t) { Poke(data, Le16(4088)); }},
        {"packed check value", 1, 5, [this](uint32_t data, uint32_t) { Poke(data + 10, "\x55"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseVolume();
        OpenVolume(true);
        TestKey& t = MakeTree(8, c.compressed);
        for (uint64_t i = 0; i < 100; ++i) Insert(t, i);
        Reopen();
        const uint32_t root = trees[0]->Root();
        const uint32_t data = DataOffset(root);
        const uint32_t length = uint32_t(ReadRecord(*volume, root, c.compressed ? 'S' : 'L').size());
        Reopen([&] { c.damage(data, length); });
        std::vector<uint8_t> key = Key(*trees[0], 5);
        Raised r = RaisedBy([&] { trees[0]->Find(key.data(), 0); });
        EXPECT_EQ(r.code, 601);
        EXPECT_EQ(r.argument, c.detail);
        EXPECT_EQ(r.text, Path());
    }
}

TEST_F(BTreeTest, APageOfAnotherTreeIs601Detail8) {
    TestKey& a = MakeTree(8, 0, kArea, kAttribute);
    TestKey& b = MakeTree(8, 0, kOtherArea, kOtherAttribute);
    for (uint64_t i = 0; i < 10; ++i) {
        Insert(a, i);
        Insert(b, i);
    }
    Reopen();
    // Tree b's root entry names a's root page.
    uint32_t ordinal = 0;
    const uint32_t entry = EntryOffset(kOtherArea, kOtherAttribute, ordinal);
    const uint32_t aRoot = trees[0]->Root();
    Reopen([&] {
        std::string block(4, 0);
        volume_format::Put32(reinterpret_cast<uint8_t*>(block.data()), aRoot);
        Poke(entry + volume_format::kKeyRootBlock, block);
    });
    std::vector<uint8_t> key = Key(*trees[1], 5);
    Raised r = RaisedBy([&] { trees[1]->Find(key.data(), 0); });
    EXPECT_EQ(r.code, 601);
    EXPECT_EQ(r.argument, 8);
}

TEST_F(BTreeTest, DroppedPagesReleaseTheirBlocksOnlyWhenWritten) {
    TestKey& t = MakeTree(8);
    Insert(t, 1);
    Delete(t, 1);
    EXPECT_EQ(t.Root(), 0u);
    EXPECT_EQ(t.ReleasedPages().Count(), 0);

    Insert(t, 1);
    t.ReleaseWrite();
    const uint32_t block = t.Root();
    t.TakeWrite();
    Delete(t, 1);
    EXPECT_EQ(t.Root(), 0u);
    ASSERT_EQ(t.ReleasedPages().Count(), 1);
    EXPECT_EQ(t.ReleasedPages().GetAt(0), block);
    t.ReleaseWrite();
    EXPECT_EQ(t.ReleasedPages().Count(), 0);
    for (const WalkedRecord& r : Walk(*volume)) EXPECT_NE(r.type, 'L');
}

// Commits replace pages at other lengths (packed pages shrink and grow) and
// drop pages; the blocks they free must be exactly the old pages' blocks:
// after every commit the volume holds just the trees' pages, and every key
// reads back, also after a reopen.
TEST_F(BTreeTest, CommitsFreeExactlyTheBlocksOfThePagesTheyReplace) {
    TestKey& packed = MakeTree(12, 1, kArea, kAttribute);
    TestKey& plain = MakeTree(8, 0, kOtherArea, kOtherAttribute);
    std::mt19937 rng(5);
    std::set<uint64_t> keys;
    auto pages = [](TestKey& t) {
        size_t n = 0;
        for (const auto& level : t.Levels()) n += level.size();
        return n;
    };
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 60; ++i) {
            const uint64_t v = rng() % 4000;
            if (round % 4 == 3 && keys.count(v)) {
                Delete(packed, v);
                Delete(plain, v);
                keys.erase(v);
            } else if (!keys.count(v)) {
                Insert(packed, v);
                Insert(plain, v);
                keys.insert(v);
            }
        }
        packed.ReleaseWrite();
        plain.ReleaseWrite();
        packed.TakeWrite();
        plain.TakeWrite();
        size_t records = 0;
        for (const WalkedRecord& r : Walk(*volume)) records += r.type == 'S' || r.type == 'L';
        ASSERT_EQ(records, pages(packed) + pages(plain)) << "round " << round;
    }
    Reopen();
    for (uint64_t v = 0; v < 4000; ++v) {
        const int expected = keys.count(v) ? 1 : 0;
        ASSERT_EQ(trees[0]->Find(Key(*trees[0], v).data(), 0), expected) << v;
        ASSERT_EQ(trees[1]->Find(Key(*trees[1], v).data(), 0), expected) << v;
    }
}

// A save into a tree three or more levels deep copies inner pages under
// several parents in one flush; they get their blocks together, and what
// the flush does not use goes back. After every commit each block the map
// has in use lies in a record and every record is a page of the trees (a
// slot left taken or given twice breaks one or the other), and the keys
// read back after a reopen; packed and plain trees, the cache kept or
// evicting nearly every step.
TEST_F(BTreeTest, DeepTreeCommitsLeaveNoBlockOutsideARecord) {
    struct Case {
        const char* name;
        int compressed;
        uint32_t poolBudget;  // 0: the machine's
    } cases[] = {{"packed", 1, 0}, {"plain", 0, 0}, {"packed evicting", 1, 64 * 1024}, {"plain evicting", 0, 64 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PoolBudget> budget;
        FreshVolume(budget, c.poolBudget);
        // Large keys: few to a page, so a few thousand make three levels.
        TestKey& t = MakeTree(400, c.compressed);
        std::set<uint64_t> model;
        for (uint64_t v = 0; v < 1500; ++v) {
            Insert(t, v * 8);
            model.insert(v * 8);
        }
        t.ReleaseWrite();
        t.TakeWrite();
        ASSERT_GE(t.Levels().size(), 3u);
        // The volume stays within its first group: one map.
        auto usedBits = [&] {
            std::vector<uint8_t> map(volume->MapSize());
            DataBaseVolumeIO io(volume.get(), volume_format::kHeaderSize, volume->MapSize());
            io.Read(map.data(), volume->MapSize(), MustFill::Yes);
            size_t n = 0;
            for (uint8_t b : map) n += size_t(std::popcount(b));
            return n;
        };
        std::mt19937 rng(9);
        for (int round = 0; round < 20; ++round) {
            // Keys all over the range: leaves under several inner pages change.
            for (int i = 0; i < 12; ++i) {
                Change(t, model, rng() % 12000, i % 3 == 0);
            }
            t.ReleaseWrite();
            t.TakeWrite();
            size_t pages = 0, inRecords = 0;
            for (const auto& level : t.Levels()) pages += level.size();
            size_t records = 0;
            for (const WalkedRecord& r : Walk(*volume)) {
                records += r.type == 'S' || r.type == 'L';
                inRecords += volume->BlocksForLength(r.length);
            }
            ASSERT_EQ(records, pages) << "round " << round;
            ASSERT_EQ(usedBits(), inRecords) << "round " << round;
        }
        Reopen();
        ASSERT_EQ(Scan(*trees[0]), std::vector<uint64_t>(model.begin(), model.end()));
        CloseVolume();
        OpenVolume(true);
    }
}

}  // namespace
