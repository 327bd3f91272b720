// Block allocation in a volume: first-fit reuse, records spanning groups, damage found when freeing, and the
// allocation-map lock against another process.
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "VolumeFixture.h"
#include "core/Error.h"
#include "platform/system.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FakeClock.h"

using namespace volume_format;

namespace {

using AllocationTest = VolumeTest;

constexpr uint32_t kGroup = 16384;          // blocks per group, standard geometry
constexpr uint32_t kAlmostGroup = 2097017;  // data of a record of 16383 blocks

// The first block of a run of n free blocks within one group, as a plain
// scan of the map finds it (used: the blocks in use, by block).
uint32_t FirstFit(const std::vector<bool>& used, uint32_t n) {
    for (uint32_t g = 0;; ++g) {
        uint32_t run = 0;
        for (uint32_t k = g * kGroup; k < (g + 1) * kGroup; ++k) {
            run = k < used.size() && used[k] ? 0 : run + 1;
            if (run == n) return k + 1 - n;
        }
    }
}

TEST_F(AllocationTest, FreedBlocksAreReusedFirstFit) {
    auto v = Create();
    uint32_t a = AddRecord(*v, 100);
    EXPECT_EQ(a, 0u);
    v->FreeRecord(a);
    EXPECT_EQ(AddRecord(*v, 100), 0u);

    uint32_t three = AddRecord(*v, 300);  // blocks 1-3
    EXPECT_EQ(three, 1u);
    EXPECT_EQ(AddRecord(*v, 10), 4u);
    v->FreeRecord(three);
    EXPECT_EQ(AddRecord(*v, 200), 1u);  // blocks 1-2
    EXPECT_EQ(AddRecord(*v, 200), 5u);  // block 3 alone is too short
    const std::vector<WalkedRecord> expected = {{0, 'C', 100}, {1, 'C', 200}, {4, 'C', 10}, {5, 'C', 200}};
    EXPECT_EQ(Walk(*v), expected);
}

TEST_F(AllocationTest, FreeingARecordThatRunsPastTheFileIsDamageAndKeepsItsBlocks) {
    auto v = Create();
    const uint32_t whole = AddRecord(*v, 1000);            // blocks 0-7, written
    const uint32_t cut = v->AllocateRecord(1000, 'C', 0);  // blocks 8-15: the file ends with its frame
    ASSERT_EQ(cut, 8u);
    try {
        v->FreeRecord(cut);
        FAIL() << "a record past the file's end was freed";
    } catch (const Error& e) {
        EXPECT_EQ(e.Code(), kErrCorrupted);
    }
    v->FreeRecord(whole);
    EXPECT_EQ(AddRecord(*v, 1000), whole);  // its blocks came free
    EXPECT_EQ(AddRecord(*v, 1000), 16u);    // the cut record's stayed taken
}

TEST_F(AllocationTest, RecordsNamedByZeroableHeaderFieldsAvoidBlockZero) {
    auto v = Create();
    EXPECT_EQ(AddRecord(*v, 10, 'D'), 1u);
    EXPECT_EQ(AddRecord(*v, 10, 'X'), 2u);
    EXPECT_EQ(AddRecord(*v, 10, 'L'), 3u);  // a tree names "no page" with 0 too
    EXPECT_EQ(AddRecord(*v, 10, 'S'), 4u);
    EXPECT_EQ(AddRecord(*v, 10, 'C'), 0u);
}

TEST_F(AllocationTest, RecordThatDoesNotFitGoesToTheNextGroupAndTheFileGrows) {
    auto v = Create();
    EXPECT_EQ(v->AllocateRecord(kAlmostGroup, 'C', 0), 0u);
    EXPECT_LT(v->Size(), 2101537u);
    EXPECT_EQ(AddRecord(*v, 200), kGroup);
    EXPECT_EQ(v->Size(), 2101537u + 200 + kFrameSize);
    EXPECT_EQ(AddRecord(*v, 10), kGroup - 1);
    EXPECT_EQ(v->UsedDataEnd(), 2101537u + 2 * 128);
    v->FreeRecord(kGroup);
    EXPECT_EQ(v->UsedDataEnd(), 2099489u);
}

TEST_F(AllocationTest, RecordOfAGroupOrMoreSpansGroupsOnlyOnTheNewestVersion) {
    const uint32_t big = 3000000;  // 23438 blocks: the last one of group 0, group 1, 7053 of group 2
    {
        auto v = Create();
        EXPECT_EQ(v->AllocateRecord(kAlmostGroup, 'C', 0), 0u);
        EXPECT_EQ(AddRecord(*v, big, 'C', 5), kGroup - 1);
        EXPECT_EQ(AddRecord(*v, 10), 2 * kGroup + 7053);
    }
    auto v = Open();
    EXPECT_EQ(ReadRecord(*v, kGroup - 1), Pattern(big, 5));
    const std::vector<WalkedRecord> expected = {
        {0, 'C', kAlmostGroup}, {kGroup - 1, 'C', big}, {2 * kGroup + 7053, 'C', 10}};
    EXPECT_EQ(Walk(*v), expected);

    // The maps the record crosses kept their bits.
    std::string bytes = Bytes();
    const uint32_t map1 = 2099489, map2 = map1 + 2099200;
    EXPECT_EQ(bytes.substr(map1, 2048), std::string(2048, '\xFF'));
    EXPECT_EQ(bytes.substr(map2, 881), std::string(881, '\xFF'));
    EXPECT_EQ(bytes.substr(map2 + 881, 2), std::string("\x3F\x00", 2));
    v.reset();

    // Earlier versions keep records inside one group.
    Poke(kOffVersion, Le16(kVersionNoSpanning));
    v = Open();
    const struct {
        uint32_t length;
        int32_t code;
    } cases[] = {{kAlmostGroup, 0}, {2097145, kErrTooLarge}, {big, kErrTooLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(RaisedBy([&] { v->AllocateRecord(c.length, 'C', 0); }).code, c.code);
    }
}

TEST_F(AllocationTest, RecordOfExactlyAGroupStartsInTheFirstFreeTail) {
    auto v = Create();
    AddRecord(*v, 10);
    const uint32_t length = 2097145;  // 16384 blocks, no more than a group's data bytes
    EXPECT_EQ(AddRecord(*v, length, 'C', 3), 1u);
    EXPECT_EQ(ReadRecord(*v, 1), Pattern(length, 3));
    EXPECT_EQ(AddRecord(*v, 10), kGroup + 1);
}

TEST_F(AllocationTest, MapLockHeldByAnotherProcessFailsAfterTheRetryTime) {
    auto v = Create();
    {
        FakeClock clock;
        ChildProcess child(folder, Path(), kHeaderSize, v->MapSize());
        ASSERT_TRUE(child.Ready());
        Raised r = RaisedBy([&] { v->AllocateRecord(10, 'C', 0); });
        EXPECT_EQ(r.code, kErrSharing);
        EXPECT_GE(clock.now - 1000, 20000u);
        EXPECT_EQ(v->AllocationMap().Level(), 0u);
    }
    EXPECT_EQ(AddRecord(*v, 10), 0u);
}

TEST_F(AllocationTest, MapsAreReadOnlyUnderTheLock) {
    auto v = Create();
    EXPECT_EQ(RaisedBy([&] { v->AllocationMap().Block(0); }).code, kErrInternal);
    EXPECT_EQ(RaisedBy([&] { v->FreeBlocks(0, 1); }).code, kErrInternal);
}

TEST_F(AllocationTest, RepairingWalkMarksTheBlocksOfTheRecordsItSteppedTo) {
    auto v = Create();
    AddRecord(*v, 10);   // block 0
    AddRecord(*v, 300);  // blocks 1-3
    {
        AllocationMapLock lock(v->AllocationMap());
        v->FreeBlocks(2, 2);
        lock.Unlock();
    }
    const std::vector<WalkedRecord> expected = {{0, 'C', 10}, {1, 'C', 300}};
    EXPECT_EQ(Walk(*v, 1), expected);
    EXPECT_EQ(AddRecord(*v, 10), 4u);
}

// A hold keeps the range across steps, but each step's map changes reach the
// file when the step ends (before anything could name its blocks); an
// abandoned step's changes never do.
TEST_F(AllocationTest, StepsInsideAHoldWriteTheirMapsWhenTheyEnd) {
    auto v = Create();
    auto mapByte = [&] { return uint8_t(folder.Read("v.db4").at(kHeaderSize)); };
    {
        AllocationMapHold hold(v->AllocationMap());
        EXPECT_EQ(AddRecord(*v, 10), 0u);
        EXPECT_EQ(mapByte() & 1, 1);
        EXPECT_EQ(AddRecord(*v, 10), 1u);
        EXPECT_EQ(mapByte() & 3, 3);
        {
            AllocationMapLock lock(v->AllocationMap());
            v->FreeBlocks(0, 1);
        }  // abandoned
        EXPECT_EQ(mapByte() & 3, 3);
        EXPECT_EQ(v->AllocationMap().Level(), 1u);
        v->FreeRecord(1);
        EXPECT_EQ(mapByte() & 3, 1);
    }
    EXPECT_EQ(v->AllocationMap().Level(), 0u);
    EXPECT_EQ(AddRecord(*v, 10), 1u);
}

// Records of 1 to 47 blocks taken and freed at random leave a map of short
// gaps; every new record must land where a plain bit-by-bit first fit over
// the same map puts it, runs across 64-block words and group ends included.
// Once with the maps locked anew at every step, once under one hold, where
// the search starts at the first free block it remembers and frees move
// that start back.
TEST_F(AllocationTest, FragmentedMapGivesTheFirstFitOfAPlainScan) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "under one hold" : "locked at every step");
        auto v = Create();
        std::unique_ptr<AllocationMapHold> held;
        if (hold) held = std::make_unique<AllocationMapHold>(v->AllocationMap());
        std::vector<bool> used;
        auto firstFit = [&](uint32_t n) { return FirstFit(used, n); };
        std::mt19937 rng(5);
        std::vector<std::pair<uint32_t, uint32_t>> live;  // block, blocks
        for (int step = 0; step < 4000; ++step) {
            if (!live.empty() && rng() % 5 < 2) {
                const size_t pick = rng() % live.size();
                v->FreeRecord(live[pick].first);
                for (uint32_t k = 0; k < live[pick].second; ++k) used[live[pick].first + k] = false;
                live[pick] = live.back();
                live.pop_back();
                continue;
            }
            const uint32_t length = 1 + rng() % 6000;
            const uint32_t n = v->BlocksForLength(length);
            const uint32_t expected = firstFit(n);
            const uint32_t block = AddRecord(*v, length);
            ASSERT_EQ(block, expected) << "step " << step << ", " << n << " blocks";
            if (used.size() < block + n) used.resize(block + n);
            for (uint32_t k = 0; k < n; ++k) used[block + k] = true;
            live.push_back({block, n});
        }
        EXPECT_GT(used.size(), kGroup);  // the records reached the second group
        held.reset();
        v.reset();
    }
}

// Runs of 64 blocks and more keep search hints too (no run of n or more
// before a block), which frees must lower to where the freed blocks' run
// really starts, however far back that lies. Long records among short ones,
// freed at random, must still land where a plain scan of the map puts them:
// locked at every step (the hints carried from lock to lock) and under one
// hold.
TEST_F(AllocationTest, LongRunsGiveTheFirstFitOfAPlainScan) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "under one hold" : "locked at every step");
        auto v = CreateWithStructure();
        ASSERT_NE(v->MappedHead(kHeaderSize, v->MapSize()), nullptr);
        std::unique_ptr<AllocationMapHold> held;
        if (hold) held = std::make_unique<AllocationMapHold>(v->AllocationMap());
        std::vector<bool> used;
        const auto mark = [&](uint32_t block, uint32_t n, bool value) {
            if (used.size() < block + n) used.resize(block + n);
            for (uint32_t k = 0; k < n; ++k) used[block + k] = value;
        };
        for (const WalkedRecord& r : Walk(*v)) mark(r.block, v->BlocksForLength(r.length), true);
        std::mt19937 rng(11);
        std::vector<std::pair<uint32_t, uint32_t>> live;  // block, blocks
        int longRuns = 0;
        for (int step = 0; step < 2500; ++step) {
            if (!live.empty() && rng() % 5 < 2) {
                const size_t pick = rng() % live.size();
                v->FreeRecord(live[pick].first);
                mark(live[pick].first, live[pick].second, false);
                live[pick] = live.back();
                live.pop_back();
                continue;
            }
            const bool isLong = rng() % 2;
            const uint32_t length = isLong ? 8000 + rng() % 50000 : 1 + rng() % 3000;
            const uint32_t n = v->BlocksForLength(length);
            longRuns += n >= AllocationMapHash::kRunHints;
            const uint32_t expected = FirstFit(used, n);
            const uint32_t block = AddRecord(*v, length);
            ASSERT_EQ(block, expected) << "step " << step << ", " << n << " blocks";
            mark(block, n, true);
            live.push_back({block, n});
        }
        EXPECT_GT(longRuns, 500);
        EXPECT_GT(used.size(), 2 * kGroup);  // the records reached the third group
        held.reset();
        v.reset();
    }
}

// The search hints a lock leaves stand for the next lock while no tree has
// committed meanwhile: each step locked on its own still takes the first fit
// of a plain scan, after frees (which come with a commit, as a save's do, in
// the same hold), also when another opener takes blocks between the steps
// (that leaves no run the hints pass) or frees some.
TEST_F(AllocationTest, HintsKeptAcrossLocksGiveTheFirstFitOfAPlainScan) {
    auto a = CreateWithStructure();
    auto b = Open();
    b->LoadKeyRoots(kDetailKeyRootsCheck);
    ASSERT_NE(a->MappedHead(kHeaderSize, a->MapSize()), nullptr);
    // Another process's commit: a change counter of the key roots moves.
    auto commit = [&](DataBaseVolume& v) {
        const uint64_t at = v.BlockOffset(v.ReadHeaderLong(kOffKeyRoots)) + kFrameSize + kKeyRootCounter;
        uint8_t counter[2];
        v.Seek(uint32_t(at));
        v.Read(counter, 2, MustFill::Yes);
        Put16(counter, uint16_t(Get16(counter) + 1));
        v.Seek(uint32_t(at));
        v.Write(counter, 2);
    };
    std::vector<bool> used;
    const auto mark = [&](uint32_t block, uint32_t n, bool value) {
        if (used.size() < block + n) used.resize(block + n);
        for (uint32_t k = 0; k < n; ++k) used[block + k] = value;
    };
    for (const WalkedRecord& r : Walk(*a)) mark(r.block, a->BlocksForLength(r.length), true);
    auto firstFit = [&](uint32_t n) { return FirstFit(used, n); };
    std::mt19937 rng(9);
    std::vector<std::pair<uint32_t, uint32_t>> live;  // block, blocks
    int theirs = 0;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t what = rng() % 10;
        if (!live.empty() && what < 3) {
            // Freed here or by the other opener, with a commit.
            const size_t pick = rng() % live.size();
            DataBaseVolume& by = what == 0 ? *b : *a;
            {
                AllocationMapHold hold(by.AllocationMap());
                by.FreeRecord(live[pick].first);
                commit(by);
            }
            theirs += &by == b.get();
            mark(live[pick].first, live[pick].second, false);
            live[pick] = live.back();
            live.pop_back();
            continue;
        }
        const uint32_t length = 1 + rng() % 6000;
        const uint32_t n = a->BlocksForLength(length);
        const uint32_t expected = firstFit(n);
        const uint32_t block = AddRecord(what == 9 ? *b : *a, length);
        ASSERT_EQ(block, expected) << "step " << step << ", " << n << " blocks";
        mark(block, n, true);
        live.push_back({block, n});
    }
    EXPECT_GT(theirs, 100);
    EXPECT_GT(used.size(), kGroup);  // the records reached the second group
}

// A record whose length its holder knows is freed without its frame: the
// map must still have every block of that length in use, else it is damage
// and nothing is freed.
TEST_F(AllocationTest, FreeingARecordOfAKnownLengthChecksTheMap) {
    auto v = Create();
    const uint32_t three = AddRecord(*v, 300);  // blocks 0-2
    const uint32_t one = AddRecord(*v, 10);     // block 3
    v->FreeRecordOfLength(three, 300);
    EXPECT_EQ(AddRecord(*v, 200), 0u);  // blocks 0-1
    EXPECT_EQ(RaisedBy([&] { v->FreeRecordOfLength(one, 1000); }).code, kErrCorrupted);
    EXPECT_EQ(AddRecord(*v, 10), 2u);
    EXPECT_EQ(AddRecord(*v, 10), 4u);  // block 3 stayed taken
}

// The header and group 0's map are read through a shared view: what another
// opener of the file wrote is what the next lock reads, and a header field
// leaves the position past it as a read would.
TEST_F(AllocationTest, MapsAndHeaderFieldsReadUnderTheLockShowAnotherOpenersWrites) {
    auto a = CreateWithStructure();
    auto b = Open();
    b->LoadKeyRoots(kDetailKeyRootsCheck);
    ASSERT_NE(a->MappedHead(kHeaderSize, a->MapSize()), nullptr);
    ASSERT_NE(b->MappedHead(kOffDocumentBase, 4), nullptr);
    std::set<uint32_t> blocks;
    for (int i = 0; i < 20; ++i) {
        const uint32_t length = 100 + 150 * uint32_t(i % 3);
        const uint32_t block = AddRecord(i % 2 ? *a : *b, length, 'C', uint8_t(i));
        for (uint32_t k = 0; k < a->BlocksForLength(length); ++k)
            EXPECT_TRUE(blocks.insert(block + k).second) << "record " << i << " took block " << block + k << " again";
    }
    for (uint32_t value : {12345u, 7u}) {
        b->WriteHeaderLong(kOffDocumentBase, value);
        EXPECT_EQ(a->ReadHeaderLong(kOffDocumentBase), value);
        EXPECT_EQ(a->Tell(), kOffDocumentBase + 4);
    }
}

// Past the first group the maps are copied through views once read whole:
// what another opener takes there shows under the next lock all the same,
// and a file cut under a view reads as free past its end, as a read would.
TEST_F(AllocationTest, MapsPastTheFirstGroupShowAnotherOpenersWritesAndCuts) {
    auto a = Create();
    auto b = Open();
    ASSERT_EQ(a->AllocateRecord(kAlmostGroup, 'C', 0), 0u);
    std::set<uint32_t> blocks;
    for (int i = 0; i < 20; ++i) {
        const uint32_t length = 200 + 150 * uint32_t(i % 3);
        const uint32_t block = AddRecord(i % 2 ? *a : *b, length, 'C', uint8_t(i));
        EXPECT_GE(block, kGroup);
        for (uint32_t k = 0; k < a->BlocksForLength(length); ++k)
            EXPECT_TRUE(blocks.insert(block + k).second) << "record " << i << " took block " << block + k << " again";
    }
    ASSERT_TRUE(VolumeInternals::GroupMapMapped(*a, 1));
    ASSERT_TRUE(VolumeInternals::GroupMapMapped(*b, 1));
    // Cut just before group 1's map: its blocks read as free again.
    std::filesystem::resize_file(folder.HostPath("v.db4"), a->MapOffset(1));
    EXPECT_EQ(AddRecord(*a, 200), kGroup);
    EXPECT_FALSE(VolumeInternals::GroupMapMapped(*a, 1));
}

// Steps under a deferral leave their map bits unwritten: a later step that
// changes nothing leaves them so, an abandoned step drops only its own
// changes, and the next step that changes a map, or WriteDeferred, writes
// them. A hold that ends first drops them.
TEST_F(AllocationTest, DeferredStepsWriteTheirMapsWithTheNextStepThatWrites) {
    auto v = Create();
    AllocationMapHash& maps = v->AllocationMap();
    auto mapByte = [&] { return uint8_t(folder.Read("v.db4").at(kHeaderSize)); };
    {
        AllocationMapHold hold(maps);
        {
            AllocationMapDefer defer(maps);
            EXPECT_EQ(AddRecord(*v, 10), 0u);
        }
        EXPECT_EQ(mapByte() & 1, 0);
        AllocationMapLock(maps).Unlock();  // changes nothing
        EXPECT_EQ(mapByte() & 1, 0);
        {
            AllocationMapLock lock(maps);
            v->FreeBlocks(0, 1);
        }  // abandoned
        EXPECT_EQ(AddRecord(*v, 10), 1u);  // block 0 stayed taken
        EXPECT_EQ(mapByte() & 3, 3);
        {
            AllocationMapDefer defer(maps);
            EXPECT_EQ(AddRecord(*v, 10), 2u);
        }
        EXPECT_EQ(mapByte() & 7, 3);
        maps.WriteDeferred();
        EXPECT_EQ(mapByte() & 7, 7);
        {
            AllocationMapDefer defer(maps);
            EXPECT_EQ(AddRecord(*v, 10), 3u);
        }
    }
    EXPECT_EQ(mapByte() & 15, 7);
    EXPECT_EQ(AddRecord(*v, 10), 3u);
}

}  // namespace
