// Packed lists of linking documents: the key layout, the cut rule and the
// checks of a damaged key; the tree of packed keys behind the pair
// operations of a link index.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RecordBytes.h"
#include "VarKeyFixture.h"
#include "core/ByteOrder.h"
#include "core/DocArray.h"
#include "keys/CompressLinks.h"
#include "testsupport/RaisedBy.h"

namespace {

constexpr uint32_t kOwner = 0x11223344;

LinkRun RunOf(uint32_t first, uint32_t gap, uint32_t count) {
    LinkRun run;
    run.owner = kOwner;
    for (uint32_t i = 0; i < count; i++) EXPECT_EQ(run.Add(first + i * gap), 1);
    return run;
}

// Each key of the run as its bytes: u16 L, the owner and L bytes of text.
std::vector<std::string> Keys(const LinkRun& run) {
    std::vector<std::string> keys;
    CompressLinks::EncodeRun(run, [&](const uint8_t* key) {
        const uint32_t length = byte_order::Get16(key);
        keys.emplace_back(reinterpret_cast<const char*>(key), 6 + length);
    });
    return keys;
}

std::vector<uint32_t> Documents(const LinkRun& run) { return {run.documents, run.documents + run.count}; }

// Decodes a key held in a buffer of exactly its size, so that a read past
// its text is a read past the buffer.
LinkRun Decode(const std::string& key) {
    std::vector<uint8_t> exact(key.begin(), key.end());
    LinkRun run;
    CompressLinks::DecodeKey(run, exact.data());
    return run;
}

TEST(CompressLinksTest, TwoHundredSmallGapsMakeOneKey) {
    LinkRun run;
    run.owner = kOwner;
    std::string gaps;
    uint32_t document = 1000;
    for (uint32_t i = 0; i < 200; i++) {
        run.Add(document);
        const uint32_t gap = 1 + i % 127;
        gaps += char(gap);
        document += gap;
    }
    gaps.pop_back();  // the last document has no gap after it

    uint8_t key[link_keys::kKeyBufferSize];
    EXPECT_EQ(CompressLinks::EncodeKey(run, key, 0), 0u);
    const std::string expected = Le16(5 + 199) + Le32(kOwner) + Le32(1000) + char(200) + gaps;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), expected.size()), expected);
    EXPECT_EQ(Documents(Decode(expected)), Documents(run));
    EXPECT_EQ(Decode(expected).owner, kOwner);
}

TEST(CompressLinksTest, AddingPastTheLimitCutsAtTheFirstPointPast125) {
    struct Case {
        uint32_t gap;           // 1-byte or 2-byte varints
        uint32_t fitting;       // documents that still make one key
        uint32_t firstCount;    // documents of the first key once cut
        uint32_t firstLength;   // its L: the first text past 125
        uint32_t secondLength;  // L of the key with the rest
    };
    const Case cases[] = {{1, 246, 122, 126, 129}, {128, 123, 62, 127, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        LinkRun run = RunOf(50, c.gap, c.fitting);
        std::vector<std::string> keys = Keys(run);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_LE(keys[0].size() - 6, 250u);

        ASSERT_EQ(run.Add(50 + c.fitting * c.gap), 1);
        keys = Keys(run);
        ASSERT_EQ(keys.size(), 2u);
        LinkRun first = Decode(keys[0]), second = Decode(keys[1]);
        EXPECT_EQ(first.count, c.firstCount);
        EXPECT_EQ(keys[0].size() - 6, c.firstLength);
        EXPECT_EQ(second.count, c.fitting + 1 - c.firstCount);
        EXPECT_EQ(keys[1].size() - 6, c.secondLength);
        EXPECT_EQ(second.owner, kOwner);

        std::vector<uint32_t> joined = Documents(first), rest = Documents(second);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, Documents(run));
    }
    // A gap of 128 takes the two bytes 0x81 0x00.
    EXPECT_EQ(Keys(RunOf(50, 128, 2))[0].substr(11), std::string("\x81\x00", 2));
}

TEST(CompressLinksTest, GapsOfEveryVarintSizeRoundTrip) {
    LinkRun run;
    run.owner = 7;
    uint32_t document = 0;
    run.Add(document);
    // Varints of 1, 2, 2, 3, 4, 5 and 4 bytes, the last document at the top.
    for (uint32_t gap : {127u, 128u, 16383u, 16384u, 1u << 21, 1u << 28, 0x0FFFFFFFu}) run.Add(document += gap);
    run.Add(0xFFFFFFFF);  // a 5-byte gap
    std::vector<std::string> keys = Keys(run);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].size() - 6, 5u + 1 + 2 + 2 + 3 + 4 + 5 + 4 + 5);
    EXPECT_EQ(Documents(Decode(keys[0])), Documents(run));
}

TEST(CompressLinksTest, EncodingRefusesBadRuns) {
    uint8_t key[link_keys::kKeyBufferSize];
    LinkRun run = RunOf(10, 1, 3);
    EXPECT_EQ(RaisedBy([&] { CompressLinks::EncodeKey(run, key, 3); }).code, 600);
    run.documents[2] = run.documents[1];
    EXPECT_EQ(RaisedBy([&] { CompressLinks::EncodeKey(run, key, 0); }).code, 600);
    LinkRun empty;
    EXPECT_EQ(RaisedBy([&] { CompressLinks::EncodeKey(empty, key, 0); }).code, 600);
}

TEST(CompressLinksTest, DecodingStaysInsideTheKeyText) {
    const std::string head = Le32(kOwner) + Le32(100);
    struct Case {
        const char* what;
        std::string key;
    };
    const Case damaged[] = {
        // The last gap's second byte lies past L.
        {"varint running past the text", Le16(7) + head + char(3) + "\x01\x81"},
        {"count above the gaps", Le16(7) + head + char(4) + "\x01\x02"},
        {"count above 250", Le16(5 + 250) + head + char(251) + std::string(250, '\x01')},
        {"text too short for the count", Le16(4) + head},
        {"text longer than a key holds", Le16(257) + head + char(1) + std::string(252, '\x01')},
        {"gap of 0", Le16(7) + head + char(3) + std::string("\x01\x00", 2)},
        {"documents past 32 bits", Le16(6) + Le32(kOwner) + Le32(0xFFFFFFFF) + char(2) + "\x01"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RaisedBy([&] { Decode(c.key); }).code, 600);
    }

    // A count of 0 gives an empty run of the owner.
    LinkRun empty = Decode(Le16(5) + head + char(0));
    EXPECT_EQ(empty.owner, kOwner);
    EXPECT_EQ(empty.count, 0u);
    // Gaps may end before the text does.
    EXPECT_EQ(Documents(Decode(Le16(8) + head + char(2) + std::string("\x05\x00\x00", 3))), (std::vector<uint32_t>{100, 105}));
}

TEST(CompressLinksTest, RunAddsAndRemovesInOrder) {
    LinkRun run = RunOf(10, 10, 3);  // 10 20 30
    EXPECT_EQ(run.Add(20), 0);
    EXPECT_EQ(run.Add(5), 1);
    EXPECT_EQ(run.Add(25), 1);
    EXPECT_EQ(Documents(run), (std::vector<uint32_t>{5, 10, 20, 25, 30}));
    EXPECT_EQ(run.Remove(7), 0);
    EXPECT_EQ(run.Remove(5), 1);
    EXPECT_EQ(run.Remove(30), 1);
    EXPECT_EQ(Documents(run), (std::vector<uint32_t>{10, 20, 25}));
    EXPECT_EQ(run.LowerBound(21), 2u);
    EXPECT_TRUE(run.Contains(25));

    LinkRun full = RunOf(1, 1, link_keys::kMaxRun);
    EXPECT_EQ(full.Add(1), 0);
    EXPECT_EQ(RaisedBy([&] { full.Add(1000); }).code, 600);
    EXPECT_EQ(full.count, link_keys::kMaxRun);
}

// --- The tree ---

using Pair = std::array<uint8_t, 8>;
using PairSet = std::set<std::pair<uint32_t, uint32_t>>;

Pair PairOf(uint32_t owner, uint32_t document) {
    Pair p;
    byte_order::Put32(p.data(), owner);
    byte_order::Put32(p.data() + 4, document);
    return p;
}

std::pair<uint32_t, uint32_t> Split(const Pair& p) {
    return {byte_order::Get32(p.data()), byte_order::Get32(p.data() + 4)};
}

class CompressLinksTreeTest : public VarTreeTest {
protected:
    using Links = Writable<CompressLinks>;

    static void Add(Links& t, uint32_t owner, uint32_t document) { t.Insert(PairOf(owner, document).data()); }
    static void Remove(Links& t, uint32_t owner, uint32_t document) { t.Delete(PairOf(owner, document).data()); }

    // The packed keys of the tree in order, each as u16 L, the owner and L
    // bytes of text.
    static std::vector<std::string> PackedKeys(Links& t) {
        std::vector<std::string> out;
        uint8_t key[link_keys::kKeyBufferSize] = {};
        auto take = [&] { out.emplace_back(reinterpret_cast<char*>(key), 6 + byte_order::Get16(key)); };
        if (!t.BTree::Find(key, 1)) return out;
        take();
        while (t.NextPackedKey(key, nullptr, 0)) take();
        return out;
    }

    // Every pair in order: the lower bound of {0, 0}, then Next.
    static PairSet Pairs(Links& t) {
        PairSet out;
        Pair p = PairOf(0, 0);
        if (!t.Find(p.data(), 1)) return out;
        out.insert(Split(p));
        while (t.Next(p.data(), nullptr, 0)) out.insert(Split(p));
        return out;
    }
};

TEST_F(CompressLinksTreeTest, TwoHundredSmallGapsAreOneKeyUntilTheTextPasses250) {
    Links& t = Make<CompressLinks>();
    // 200 documents with gaps below 128, added in random order.
    std::vector<uint32_t> documents;
    std::string gaps;
    for (uint32_t i = 0, d = 1000; i < 200; i++) {
        documents.push_back(d);
        const uint32_t gap = 1 + i % 127;
        gaps += char(gap);
        d += gap;
    }
    gaps.pop_back();
    std::vector<uint32_t> shuffled = documents;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (uint32_t d : shuffled) Add(t, kOwner, d);
    Add(t, kOwner + 1, 5);
    EXPECT_EQ(PackedKeys(t), (std::vector<std::string>{Le16(5 + 199) + Le32(kOwner) + Le32(1000) + char(200) + gaps,
                                                        Le16(5) + Le32(kOwner + 1) + Le32(5) + char(1)}));

    // Gaps of 1: 246 documents fill 250 bytes of text; the 247th cuts the
    // key at the first point past 125 bytes, and the rest grows on.
    Links& u = Make<CompressLinks>(kOtherArea, kOtherAttribute);
    for (uint32_t d = 50; d < 50 + 246; d++) Add(u, kOwner, d);
    std::vector<std::string> keys = PackedKeys(u);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].size() - 6, 250u);
    Add(u, kOwner, 50 + 246);
    keys = PackedKeys(u);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].substr(0, 11), Le16(126) + Le32(kOwner) + Le32(50) + char(122));
    EXPECT_EQ(keys[1].substr(0, 11), Le16(129) + Le32(kOwner) + Le32(50 + 122) + char(125));
    Add(u, kOwner, 50 + 247);
    keys = PackedKeys(u);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].substr(0, 11), Le16(130) + Le32(kOwner) + Le32(50 + 122) + char(126));
    EXPECT_EQ(u.CheckInvariants(), "");
}

TEST_F(CompressLinksTreeTest, FirstDocumentsAndEmptiedKeys) {
    Links& t = Make<CompressLinks>();
    Add(t, kOwner, 100);
    Add(t, kOwner, 200);
    Add(t, kOwner, 200);  // present: nothing changes
    Add(t, kOwner, 50);   // below the first: the key is made anew under 50
    Add(t, 7, 9);
    EXPECT_EQ(PackedKeys(t), (std::vector<std::string>{Le16(5) + Le32(7) + Le32(9) + char(1),
                                                        Le16(7) + Le32(kOwner) + Le32(50) + char(3) + "\x32\x64"}));
    Remove(t, 7, 10);      // absent: no error
    Remove(t, 8, 9);       // no key of the owner: no error
    Remove(t, kOwner, 50);  // the first: the key moves to 100
    Remove(t, 7, 9);       // the only one: the key goes
    EXPECT_EQ(PackedKeys(t), (std::vector<std::string>{Le16(6) + Le32(kOwner) + Le32(100) + char(2) + "\x64"}));
    t.ReleaseWrite();
    EXPECT_EQ(RaisedBy([&] { Add(t, 1, 1); }).code, 600);
    EXPECT_EQ(RaisedBy([&] { Remove(t, kOwner, 100); }).code, 600);
}

TEST_F(CompressLinksTreeTest, SearchesAndStepsInPairOrder) {
    Links& t = Make<CompressLinks>();
    // Owner 10: 300 documents in two keys; owner 20: one; owner 30: two.
    for (uint32_t d = 1; d <= 300; d++) Add(t, 10, d * 3);
    Add(t, 20, 77);
    Add(t, 30, 5);
    Add(t, 30, 0xFFFFFFFF);
    ASSERT_EQ(PackedKeys(t).size(), 4u);

    struct Case {
        uint32_t owner, document;
        int mode;
        int found;
        uint32_t foundOwner, foundDocument;
    };
    const Case finds[] = {
        {10, 9, 0, 1, 10, 9},           {10, 10, 0, 0, 10, 10},        {15, 0, 0, 0, 15, 0},
        {10, 10, 1, 1, 10, 12},         {10, 0, 1, 1, 10, 3},          {0, 0, 1, 1, 10, 3},
        {10, 900, 1, 1, 10, 900},       {10, 901, 1, 1, 20, 77},       // past an owner's last key
        {20, 78, 1, 1, 30, 5},          {30, 6, 1, 1, 30, 0xFFFFFFFF}, {31, 0, 1, 0, 31, 0},  // above all
        {10, 500, 1, 1, 10, 501},                                      // inside the second key
    };
    for (const Case& c : finds) {
        SCOPED_TRACE(std::to_string(c.owner) + "/" + std::to_string(c.document) + " mode " + std::to_string(c.mode));
        Pair p = PairOf(c.owner, c.document);
        EXPECT_EQ(t.Find(p.data(), c.mode), c.found);
        EXPECT_EQ(Split(p), std::make_pair(c.foundOwner, c.foundDocument));
    }

    PairSet all;
    for (uint32_t d = 1; d <= 300; d++) all.insert({10, d * 3});
    all.insert({20, 77});
    all.insert({30, 5});
    all.insert({30, 0xFFFFFFFF});
    EXPECT_EQ(Pairs(t), all);

    // Backward from past the end, across the keys.
    Pair p = PairOf(40, 0);
    PairSet backward;
    while (t.Prev(p.data(), nullptr)) backward.insert(Split(p));
    EXPECT_EQ(backward, all);
    p = PairOf(0, 0);
    EXPECT_EQ(t.Prev(p.data(), nullptr), 0);
    ASSERT_EQ(t.Last(p.data()), 1);
    EXPECT_EQ(Split(p), std::make_pair(30u, 0xFFFFFFFFu));

    // A walk with a cursor goes on after a change behind it.
    p = PairOf(10, 0);
    ASSERT_EQ(t.Find(p.data(), 1), 1);
    BTreeCursor cursor{t.ChangeCount(), t.PositionCounter(), 0, 0};
    ASSERT_EQ(t.Next(p.data(), &cursor, 0), 1);
    EXPECT_EQ(Split(p), std::make_pair(10u, 6u));
    Add(t, 10, 7);
    ASSERT_EQ(t.Next(p.data(), &cursor, 0), 1);
    EXPECT_EQ(Split(p), std::make_pair(10u, 7u));

    // Without a cursor, a change that moved the position is noticed too.
    p = PairOf(20, 77);
    ASSERT_EQ(t.Find(p.data(), 0), 1);
    Add(t, 10, 1000);
    all.insert({10, 7});
    all.insert({10, 1000});
    ASSERT_EQ(t.Next(p.data(), nullptr, 0), 1);
    EXPECT_EQ(Split(p), std::make_pair(30u, 5u));
    EXPECT_EQ(Pairs(t), all);

    // Range walks: whole owners from the packed key that holds the start.
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    Pair from = PairOf(20, 100), to = PairOf(30, 0);
    t.ForRange(
        from.data(), to.data(),
        [](const uint8_t* pair, void* user) {
            Pair q;
            std::copy(pair, pair + 8, q.begin());
            static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user)->push_back(Split(q));
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 77}, {30, 5}, {30, 0xFFFFFFFF}}));

    DocArray set;
    t.CollectRange(11, 30, set);
    EXPECT_EQ(set.Count(), 3);
    EXPECT_TRUE(set.Contains(77) && set.Contains(5) && set.Contains(0xFFFFFFFF));
}

TEST_F(CompressLinksTreeTest, ADamagedPackedKeyIs600NotAReadPastItsText) {
    Links& t = Make<CompressLinks>();
    Add(t, 5, 1);
    // The last gap's second byte lies past L.
    std::string damaged = Le16(7) + Le32(kOwner) + Le32(100) + char(3) + "\x01\x81";
    damaged.resize(link_keys::kKeyBufferSize);
    t.VarSizeKey::Insert(damaged.data());
    Pair p = PairOf(kOwner, 100);
    EXPECT_EQ(RaisedBy([&] { t.Find(p.data(), 0); }).code, 600);
    EXPECT_EQ(RaisedBy([&] { Add(t, kOwner, 150); }).code, 600);
    DocArray set;
    EXPECT_EQ(RaisedBy([&] { t.CollectRange(0, 0xFFFFFFFF, set); }).code, 600);
    EXPECT_EQ(t.CheckInvariants(), "");
}

TEST_F(CompressLinksTreeTest, RandomLinksAgreeWithASet) {
    Links& t = Make<CompressLinks>();
    std::mt19937 rng(99);
    PairSet model;
    // Dense owners make cut keys; sparse ones gaps of every varint size.
    auto draw = [&] {
        const uint32_t owner = 1 + rng() % 200;
        const uint32_t document = owner % 3 ? rng() % 3000 : uint32_t(rng());
        return std::make_pair(owner, document);
    };
    for (int op = 0; op < 20000; ++op) {
        const auto [owner, document] = draw();
        if (rng() % 3 == 0) {
            Remove(t, owner, document);
            model.erase({owner, document});
        } else {
            Add(t, owner, document);
            model.insert({owner, document});
        }
        if (op % 256 == 0) {
            ASSERT_EQ(t.CheckInvariants(), "") << "after operation " << op;
        }
        if (op % 3000 == 2999) {
            ASSERT_EQ(Pairs(t), model) << "after operation " << op;
        }
    }
    ReopenTrees();
    Links& again = Again<CompressLinks>(0);
    ASSERT_EQ(Pairs(again), model);

    for (int i = 0; i < 2000; ++i) {
        const auto [owner, document] = draw();
        Pair p = PairOf(owner, document);
        ASSERT_EQ(again.Find(p.data(), 0), model.count({owner, document}) ? 1 : 0);
        auto above = model.lower_bound({owner, document});
        p = PairOf(owner, document);
        ASSERT_EQ(again.Find(p.data(), 1), above != model.end() ? 1 : 0);
        if (above != model.end()) {
            ASSERT_EQ(Split(p), *above);
        }
        p = PairOf(owner, document);
        ASSERT_EQ(again.Prev(p.data(), nullptr), above != model.begin() ? 1 : 0);
        if (above != model.begin()) {
            ASSERT_EQ(Split(p), *std::prev(above));
        }
    }

    DocArray set;
    again.CollectRange(5, 150, set);
    std::set<uint32_t> documents;
    for (auto& [owner, document] : model) {
        if (owner >= 5 && owner <= 150) documents.insert(document);
    }
    ASSERT_EQ(uint32_t(set.Count()), documents.size());
    uint32_t i = 0;
    for (uint32_t d : documents) ASSERT_EQ(set.GetAt(i++), d);
}

}  // namespace
