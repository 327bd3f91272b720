// DocArray: pages of 2048 numbers, insertion and removal, the walk, unions and intersections, and the stored form
// of a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/DocArrayDecodeWay.h"
#include "core/File.h"
#include "core/VirtualText.h"
#include "testsupport/RaisedBy.h"

namespace {

DocArray Of(std::initializer_list<uint32_t> numbers) {
    DocArray a;
    for (uint32_t n : numbers) a.Insert(n);
    return a;
}

std::vector<uint32_t> Walk(const DocArray& a) {
    std::vector<uint32_t> v;
    for (int32_t i = 0; i < a.Count(); i++) v.push_back(a.GetAt(uint32_t(i)));
    return v;
}

std::vector<uint8_t> LE(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> b;
    for (uint32_t v : values)
        for (int k = 0; k < 4; k++) b.push_back(uint8_t(v >> (8 * k)));
    return b;
}

std::vector<uint8_t> Written(const DocArray& a) {
    VirtualText t;
    a.WriteToStream(t);
    std::vector<uint8_t> b(t.Size());
    t.Seek(0);
    t.Read(b.data(), t.Size());
    return b;
}

TEST(DocArray, PagesHold2048NumbersEach) {
    DocArray a = Of({2048, 0, 2047});
    ASSERT_EQ(a.PageCount(), 2u);
    EXPECT_EQ(a.PageNumber(0), 0u);
    EXPECT_EQ(a.PageNumber(1), 1u);
    EXPECT_EQ(a.GetAt(2), 2048u);
    EXPECT_EQ(a.GetAt(3), 0u);
    EXPECT_EQ(Walk(a), (std::vector<uint32_t>{0, 2047, 2048}));

    // Full pages are passed a bitmap word at a time.
    DocArray full;
    for (uint32_t n = 0; n < 4096; n++) full.Insert(n);
    full.Insert(4097);
    EXPECT_EQ(full.NextAbsent(5), 4096u);
    EXPECT_EQ(full.NextAbsent(4097), 4098u);
    EXPECT_EQ(full.NextAbsent(9000), 9000u);

    DocArray top = Of({4294967295u});
    EXPECT_EQ(top.NextAbsent(4294967295u), 4294967295u);  // none left
    EXPECT_EQ(top.PageNumber(0), 2097151u);
    EXPECT_EQ(top.GetAt(0), 4294967295u);
    EXPECT_EQ(Written(top), LE({1, 4294967295u}));
}

TEST(DocArray, InsertAndRemoveReportChanges) {
    DocArray a;
    EXPECT_EQ(a.Insert(77), 1);
    EXPECT_EQ(a.Insert(77), 0);
    EXPECT_EQ(a.Count(), 1);
    uint32_t subPages = DocArray::SubPagesInUse();
    EXPECT_EQ(a.Remove(78), 0);
    EXPECT_EQ(a.Remove(77), 1);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.PageCount(), 1u);  // the page stays until Recount
    EXPECT_EQ(a.Recount(), 0);
    EXPECT_EQ(a.PageCount(), 0u);
    EXPECT_EQ(DocArray::SubPagesInUse(), subPages - 1);
}

TEST(DocArray, GetAtFollowsTheCursorAndChanges) {
    DocArray a = Of({10, 20, 30, 40, 50, 60, 70, 5000, 90000});
    EXPECT_EQ(a.GetAt(5), 60u);
    EXPECT_EQ(a.GetAt(6), 70u);
    EXPECT_EQ(a.GetAt(2), 30u);
    EXPECT_EQ(a.GetAt(8), 90000u);
    a.Insert(1);
    EXPECT_EQ(a.GetAt(6), 60u);
}

// An ascending GetAt walk steps through words, empty words and pages:
// dense and sparse stretches, a page's first and last bits, a lone number
// far on, and a walk broken off and taken up again.
TEST(DocArray, GetAtWalkGivesEveryNumberInOrder) {
    std::mt19937 rng(3);
    DocArray a;
    std::vector<uint32_t> expected;
    for (uint32_t n = 0; n < 300000; n += 1 + (n < 20000 ? rng() % 3 : rng() % 700)) a.Insert(n);
    for (uint32_t n : {2047u, 2048u, 4095u, 10239u, 10240u, 4000000000u}) a.Insert(n);
    a.ForEach([&](uint32_t n) { expected.push_back(n); });
    ASSERT_EQ(expected.size(), size_t(a.Count()));
    EXPECT_EQ(Walk(a), expected);
    EXPECT_EQ(a.GetAt(uint32_t(a.Count())), 0u);  // past the end
    EXPECT_EQ(a.GetAt(10), expected[10]);
    EXPECT_EQ(a.GetAt(11), expected[11]);
    EXPECT_EQ(a.GetAt(5000), expected[5000]);
    EXPECT_EQ(a.GetAt(5001), expected[5001]);
}

TEST(DocArray, UnionCountsWithoutRecountingWhenNoPageIsCommon) {
    DocArray a = Of({1, 5000});
    a.Remove(5000);  // an empty page that only a recount would drop
    DocArray b = Of({3000, 9000});
    EXPECT_EQ(a.Union(b), 3);
    EXPECT_EQ(a.PageCount(), 4u);
    EXPECT_EQ(Walk(a), (std::vector<uint32_t>{1, 3000, 9000}));

    DocArray c = Of({2, 100000});
    EXPECT_EQ(c.Union(Of({2, 3})), 3);  // common page 0: recounted
    EXPECT_EQ(Walk(c), (std::vector<uint32_t>{2, 3, 100000}));
}

TEST(DocArray, IntersectionWithAnEmptySetFreesEverything) {
    uint32_t before = DocArray::SubPagesInUse();
    DocArray a = Of({1, 5000, 70000});
    EXPECT_EQ(DocArray::SubPagesInUse(), before + 3);
    DocArray empty;
    EXPECT_EQ(a.Intersect(empty), 0);
    EXPECT_EQ(a.PageCount(), 0u);
    EXPECT_EQ(DocArray::SubPagesInUse(), before);
}

TEST(DocArray, TakeUnionMovesThePagesThisLacks) {
    DocArray a = Of({1, 5000});
    DocArray b = Of({2, 9000, 70000});
    uint32_t subPages = DocArray::SubPagesInUse();
    a.TakeUnion(b);
    EXPECT_EQ(DocArray::SubPagesInUse(), subPages);  // moved, not copied
    EXPECT_EQ(a.Recount(), 5);
    EXPECT_EQ(Walk(a), (std::vector<uint32_t>{1, 2, 5000, 9000, 70000}));
    EXPECT_EQ(b.PageCount(), 1u);  // only the common page stayed
    EXPECT_TRUE(b.Contains(2));
    EXPECT_FALSE(b.Contains(9000));
}

TEST(DocArray, ContainsCachedAnswersLikeContains) {
    DocArray a = Of({10, 4100});
    EXPECT_TRUE(a.ContainsCached(10));
    EXPECT_FALSE(a.ContainsCached(2100));  // page 1 remembered as absent
    EXPECT_FALSE(a.ContainsCached(2101));
    a.Insert(2101);  // creates that page
    EXPECT_TRUE(a.ContainsCached(2101));
    EXPECT_FALSE(a.ContainsCached(2100));
    EXPECT_TRUE(a.ContainsCached(4100));
    a.Clear();
    EXPECT_FALSE(a.ContainsCached(10));
}

TEST(DocArray, StreamFormIsCountThenAscendingNumbers) {
    VirtualText in;
    std::vector<uint8_t> stored = LE({3, 7, 5, 7});
    in.Write(stored.data(), uint32_t(stored.size()));
    in.Seek(0);
    DocArray a = Of({99});
    a.ReadFromStream(in);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(Walk(a), (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(Written(a), LE({2, 5, 7}));

    // More than one block of 512 numbers.
    DocArray big;
    std::vector<uint32_t> numbers;
    for (uint32_t n = 0; n < 1300; n++) numbers.push_back(n * 3);
    big.InsertMany(numbers.data(), uint32_t(numbers.size()));
    VirtualText t;
    big.WriteToStream(t);
    EXPECT_EQ(t.Size(), 4u + 4 * 1300);
    t.Seek(0);
    DocArray back;
    back.ReadFromStream(t);
    EXPECT_TRUE(back.Equals(big));
}

// The stream form as the numbers in order, whatever the density: full
// words, sparse ones, and words that straddle the 512-number blocks.
TEST(DocArray, StreamFormListsEveryNumberInOrder) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t range;  // numbers drawn from [0, range)
    };
    const Case cases[] = {{"empty", 0, 1}, {"one", 1, 100000},    {"a block less one", 511, 600},
                          {"a block", 512, 512}, {"a block and one", 513, 513}, {"dense", 5000, 6000},
                          {"sparse", 3000, 3000000}};
    std::mt19937 random(41);
    for (const Case& c : cases) {
        std::set<uint32_t> numbers;
        while (numbers.size() < c.count) numbers.insert(uint32_t(random() % c.range));
        DocArray a;
        for (uint32_t n : numbers) a.Insert(n);
        std::vector<uint8_t> expected = LE({c.count});
        for (uint32_t n : numbers)
            for (int k = 0; k < 4; k++) expected.push_back(uint8_t(n >> (8 * k)));
        EXPECT_EQ(Written(a), expected) << c.name;
    }
}

// The tail from a number on is the stream form's bytes from that number's
// place: first in a word, inside a word, on a page's edge, in a page the set
// lacks, below and past every number.
TEST(DocArray, TheTailFromANumberIsTheStreamFormFromItsPlace) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t range;  // numbers drawn from [0, range)
    };
    const Case cases[] = {{"empty", 0, 1}, {"one", 1, 100000}, {"dense", 5000, 6000}, {"sparse", 3000, 3000000}};
    const uint32_t firsts[] = {0, 1, 63, 64, 65, 2047, 2048, 2049, 4000, 5999, 6000, 1000000, 0xFFFFFFFF};
    std::mt19937 random(43);
    for (const Case& c : cases) {
        std::set<uint32_t> numbers;
        while (numbers.size() < c.count) numbers.insert(uint32_t(random() % c.range));
        DocArray a;
        for (uint32_t n : numbers) a.Insert(n);
        const std::vector<uint8_t> whole = Written(a);
        std::vector<uint32_t> probes(std::begin(firsts), std::end(firsts));
        for (int i = 0; i < 20 && !numbers.empty(); i++) {
            auto at = numbers.begin();
            std::advance(at, random() % numbers.size());
            probes.push_back(*at);
            probes.push_back(*at + 1);
        }
        for (uint32_t first : probes) {
            const uint32_t below = uint32_t(std::distance(numbers.begin(), numbers.lower_bound(first)));
            EXPECT_EQ(a.CountBelow(first), below) << c.name << " " << first;
            VirtualText t;
            a.WriteNumbersFrom(t, first);
            std::vector<uint8_t> tail(t.Size());
            t.Seek(0);
            t.Read(tail.data(), t.Size());
            EXPECT_EQ(tail, std::vector<uint8_t>(whole.begin() + 4 + 4 * below, whole.end())) << c.name << " " << first;
        }
    }
}

TEST(DocArray, AStreamEndingAfterTheCountRaisesItsShortReadError) {
    File file;
    file.CreateTemp();
    uint8_t head[4] = {2, 0, 0, 0};
    file.Write(head, 4);
    file.Seek(0);
    DocArray a;
    EXPECT_EQ(CodeOf([&] { a.ReadFromStream(file); }), kErrEof);
}

TEST(DocArray, BatchAddsOnFlushAndDestruction) {
    DocArray a;
    {
        DocArrayBatch batch(&a);
        for (uint32_t n = 0; n < 130; n++) batch.Add(1000 - n);
        EXPECT_EQ(a.Count(), 128);
    }
    EXPECT_EQ(a.Count(), 130);
    EXPECT_EQ(a.GetAt(0), 871u);
}

TEST(DocArray, CopiesAreIndependentValues) {
    DocArray a = Of({1, 2, 70000});
    DocArray b(a);
    b.Insert(3);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_FALSE(a.Contains(3));
    a = b;
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.Intersects(Of({70000})), 1);
    EXPECT_EQ(a.Intersects(Of({70001})), 0);
}

// Random sets, dense or spread over the whole range, checked against
// std::set after every operation. The model's nodes come from an arena and
// are inserted in order, which keeps the million-number round fast under
// the sanitizers.
TEST(DocArray, AgreesWithStdSetOverRandomRounds) {
    std::mt19937 rng(2024);
    uint32_t subPages = DocArray::SubPagesInUse();
    const uint32_t sizes[] = {0, 1, 7, 100, 2048, 5000, 30000, 100000};
    const int rounds = 3 * 8 + 1;
    for (int round = 0; round < rounds; round++) {
        uint32_t size = round == rounds - 1 ? 1000000 : sizes[round % 8];
        // Spread sets stay small: each number may need a page of its own.
        bool spread = size <= 5000 && round % 3 == 0;
        uint64_t range = spread ? 0x100000000ull : std::max<uint64_t>(4 * uint64_t(size), 4096);
        uint32_t base = spread ? 0 : uint32_t(rng() % (0x100000000ull - range + 1));
        auto pick = [&] { return uint32_t(base + uint64_t(rng()) % range); };

        std::vector<uint32_t> raw(size), other(size / 2 + 1);
        for (uint32_t& n : raw) n = pick();
        for (uint32_t& n : other) n = pick();
        DocArray a, b;
        a.InsertMany(raw.data(), size);
        for (uint32_t n : other) b.Insert(n);
        std::pmr::monotonic_buffer_resource arena;
        std::sort(raw.begin(), raw.end());
        std::sort(other.begin(), other.end());
        std::pmr::set<uint32_t> sa(raw.begin(), raw.end(), &arena), sb(other.begin(), other.end(), &arena);
        ASSERT_EQ(uint32_t(a.Count()), sa.size());
        ASSERT_EQ(uint32_t(b.Count()), sb.size());

        for (int k = 0; k < 50; k++) {
            uint32_t n = pick();
            ASSERT_EQ(a.Contains(n) != 0, sa.count(n) == 1);
            ASSERT_EQ(a.ContainsCached(n) != 0, sa.count(n) == 1);
            if (k % 2) {
                ASSERT_EQ(a.Remove(n), int(sa.erase(n)));
            } else {
                ASSERT_EQ(a.Insert(n), int(sa.insert(n).second));
            }
        }
        std::vector<uint32_t> want(sa.begin(), sa.end());
        ASSERT_EQ(Walk(a), want);
        std::vector<uint32_t> visited;
        a.ForEach([&](uint32_t n) { visited.push_back(n); });
        ASSERT_EQ(visited, want);
        for (int k = 0; k < 20 && !want.empty(); k++) {
            // From a number in the set (often inside a run of them) and from one nearby.
            for (uint32_t from : {want[rng() % want.size()], pick()}) {
                uint32_t m = from;
                while (sa.count(m) && m != 0xFFFFFFFF) m++;
                ASSERT_EQ(a.NextAbsent(from), m) << from;
            }
        }
        for (int k = 0; k < 20 && !want.empty(); k++) {
            uint32_t i = rng() % want.size();
            ASSERT_EQ(a.GetAt(i), want[i]);
        }

        std::vector<uint32_t> u, x, d;
        std::set_union(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(u));
        std::set_intersection(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(x));
        std::set_difference(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(d));
        DocArray cu(a), cx(a), cd(a), ct(a), cb(b);
        ASSERT_EQ(uint32_t(cu.Union(b)), u.size());
        ASSERT_EQ(Walk(cu), u);
        ASSERT_EQ(uint32_t(cx.Intersect(b)), x.size());
        ASSERT_EQ(Walk(cx), x);
        ASSERT_EQ(a.Intersects(b) != 0, !x.empty());
        ASSERT_EQ(uint32_t(cd.Subtract(b)), d.size());
        ASSERT_EQ(Walk(cd), d);
        ct.TakeUnion(cb);
        ct.Recount();
        ASSERT_TRUE(ct.Equals(cu));
    }
    EXPECT_EQ(DocArray::SubPagesInUse(), subPages);
}

// A bitmap ORed in gives the set that inserting its numbers one by one
// gives: the same numbers, count and pages (none made for words without
// bits), whatever the set held and wherever the bitmap starts and ends
// against the pages.
TEST(DocArray, OrBitsGivesTheSetOfInsertingEachNumber) {
    struct Shape {
        const char* name;
        std::vector<uint32_t> held;  // in the set before
        uint32_t firstWord;
        std::vector<uint64_t> words;
    };
    const uint64_t all = ~uint64_t(0);
    std::vector<uint64_t> acrossThree(70, 0);
    acrossThree[0] = 1;
    acrossThree[69] = uint64_t(1) << 63;
    std::vector<uint64_t> gapPage(100, 0);
    gapPage[3] = 0x8001;
    gapPage[99] = 0x10;
    std::vector<uint64_t> dense(1600);
    std::mt19937_64 rng(7);
    for (uint64_t& w : dense) w = rng() & rng();
    const uint32_t topWord = 0xFFFFFFFFu >> 6;
    const std::vector<Shape> shapes = {
        {"nothing", {3}, 0, {}},
        {"only zero words", {3}, 40, {0, 0, 0}},
        {"one bit into an empty set", {}, 0, {1}},
        {"inside one page, not at its start", {}, 5, {all, 0, 0x10}},
        {"ending on a page's last word", {}, 30, {all, all}},
        {"crossing a page edge", {}, 31, {uint64_t(1) << 63, 1}},
        {"over three pages, the middle left without bits", {}, 20, acrossThree},
        {"a page of only zero words skipped", {}, 0, gapPage},
        {"over numbers held, some the same", {0, 64, 65, 5000, 9000}, 0, {3, 2, 0, 0, 0}},
        {"between pages held", {100, 200000}, 64, {0, all, 5}},
        {"with a page held past its end", {70000}, 0, acrossThree},
        {"the top page", {0xFFFFFFFFu}, topWord - 1, {5, all}},
        {"dense over 50 pages onto a sparse set", {7, 4096, 60000, 99999}, 0, dense},
    };
    const uint32_t subPages = DocArray::SubPagesInUse();
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        DocArray byBits, byNumbers;
        for (uint32_t n : shape.held) {
            byBits.Insert(n);
            byNumbers.Insert(n);
        }
        (void)Walk(byBits);  // a read cursor the change must drop
        byBits.OrBits(shape.firstWord, shape.words.data(), shape.words.size());
        for (size_t i = 0; i < shape.words.size(); i++)
            for (uint64_t w = shape.words[i]; w; w &= w - 1)
                byNumbers.Insert(uint32_t((uint64_t(shape.firstWord) + i) * 64 + uint64_t(std::countr_zero(w))));
        EXPECT_EQ(byBits.Count(), byNumbers.Count());
        EXPECT_EQ(byBits.PageCount(), byNumbers.PageCount());
        EXPECT_EQ(Walk(byBits), Walk(byNumbers));
        EXPECT_TRUE(byBits.Equals(byNumbers));
        EXPECT_EQ(byBits.Recount(), byNumbers.Count());
    }
    EXPECT_EQ(DocArray::SubPagesInUse(), subPages);
}

// A set walked twice keeps its decoded numbers; every kind of change must
// drop them, so that walks by ForEach and by GetAt give the changed set.
TEST(DocArray, WalksAfterEveryKindOfChangeGiveTheChangedSet) {
    const DocArray other = Of({5, 9000, 70000});
    const std::vector<std::pair<const char*, std::function<void(DocArray&)>>> changes = {
        {"Insert", [](DocArray& a) { a.Insert(4); }},
        {"Remove", [](DocArray& a) { a.Remove(6000); }},
        {"InsertMany", [](DocArray& a) { const uint32_t n[] = {1, 2, 99999}; a.InsertMany(n, 3); }},
        {"OrBits", [](DocArray& a) { const uint64_t w[] = {0, 6}; a.OrBits(1, w, 2); }},
        {"Union", [&](DocArray& a) { a.Union(other); }},
        {"Intersect", [&](DocArray& a) { a.Intersect(other); }},
        {"Subtract", [&](DocArray& a) { a.Subtract(other); }},
        {"TakeUnion", [&](DocArray& a) { DocArray o(other); a.TakeUnion(o); a.Recount(); }},
        {"OrPages", [&](DocArray& a) { a.OrPages(other); a.Recount(); }},
        {"Assign", [&](DocArray& a) { a.Assign(other); }},
        {"Clear", [](DocArray& a) { a.Clear(); }},
        {"ReadFromStream", [&](DocArray& a) { VirtualText t; other.WriteToStream(t); t.Seek(0); a.ReadFromStream(t); }},
    };
    for (const auto& [name, change] : changes) {
        DocArray a;
        std::set<uint32_t> want;
        for (uint32_t n = 3; n < 80000; n += 3) want.insert(n), a.Insert(n);
        for (int walk = 0; walk < 3; walk++) {  // the later walks run over decoded numbers
            std::vector<uint32_t> visited;
            a.ForEach([&](uint32_t n) { visited.push_back(n); });
            ASSERT_EQ(visited, std::vector<uint32_t>(want.begin(), want.end())) << name;
            ASSERT_EQ(Walk(a), visited) << name;
        }
        change(a);
        DocArray fresh;  // the same change on a set never walked
        for (uint32_t n : want) fresh.Insert(n);
        change(fresh);
        std::vector<uint32_t> visited, expected;
        a.ForEach([&](uint32_t n) { visited.push_back(n); });
        fresh.ForEach([&](uint32_t n) { expected.push_back(n); });
        EXPECT_EQ(visited, expected) << name;
        EXPECT_EQ(Walk(a), expected) << name;
        EXPECT_EQ(a.Count(), fresh.Count()) << name;
    }
}

}  // namespace

// The walk decodes a word several bits a step: full pages, words with only
// their top bit, and the last number must all come out whole and in order.
TEST(DocArrayTest, ForEachEdgeWords) {
    std::vector<std::vector<uint32_t>> cases = {{}, {0}, {63}, {64 + 63, 0xFFFFFFFF}, {2047, 2048, 4095}};
    std::vector<uint32_t> full(2048 * 2);
    for (uint32_t i = 0; i < full.size(); i++) full[i] = 2048 * 7 + i;
    cases.push_back(full);
    std::vector<uint32_t> nine;  // one more than a step in each of a page's words
    for (uint32_t w = 0; w < 32; w++)
        for (uint32_t b = 0; b < 9; b++) nine.push_back(w * 64 + b * 7);
    cases.push_back(nine);
    // Sparse pages over several pool pages, decoded many to a run, with a
    // full page among them that ends a run halfway.
    std::vector<uint32_t> runs;
    for (uint32_t page = 0; page < 40; page++) {
        const uint32_t at = page * 3 * 2048;
        if (page == 17) {
            for (uint32_t i = 0; i < 2048; i++) runs.push_back(at + i);
        } else {
            for (uint32_t b : {5u, 700u, 2047u}) runs.push_back(at + b);
        }
    }
    cases.push_back(runs);
    for (const auto& want : cases) {
        DocArray a;
        a.InsertMany(want.data(), uint32_t(want.size()));
        std::vector<uint32_t> got;
        a.ForEach([&](uint32_t n) { got.push_back(n); });
        EXPECT_EQ(got, want);
    }
}

// Both ways of turning a bitmap into numbers, on pages sparse enough for
// the gathered way's half or one group a word, dense enough for two or
// four, with words of more bits than their page's groups hold and words of
// fewer; each checked against the bits themselves.
TEST(DocArrayTest, DecodeWaysAgreeOnSparseAndDensePages) {
    std::mt19937_64 random(5);
    std::vector<std::vector<uint64_t>> pages;
    pages.push_back(std::vector<uint64_t>(32, 0));
    pages.push_back(std::vector<uint64_t>(32, ~uint64_t(0)));
    std::vector<uint64_t> sparse(32, 0);
    sparse[0] = 1;
    sparse[3] = uint64_t(1) << 63;
    sparse[7] = 0x1FFFF;                // 17 bits: a second group
    sparse[31] = 0xFFFFFFFF0000FFFFull;  // 48 bits: all four groups
    pages.push_back(sparse);
    // Few bits a word, written eight at a time: words of 8, 9, 24 and 25
    // bits, and a full word among single bits.
    std::vector<uint64_t> few(32, uint64_t(1) << 40);
    few[1] = 0xFF;
    few[2] = 0x1FF00;
    few[5] = 0xFFFFFF0000000000ull;
    few[6] = 0x1FFFFFF;
    pages.push_back(few);
    std::vector<uint64_t> fewFull(32, 0x8001);
    fewFull[17] = ~uint64_t(0);
    pages.push_back(fewFull);
    std::vector<uint64_t> two(32, 0xFF000000FFull);  // 16 bits a word: two groups
    two[4] = ~uint64_t(0);
    two[9] = 0x1FFFFFFFFull;  // 33 bits
    pages.push_back(two);
    std::vector<uint64_t> four(32, ~uint64_t(0));  // all four groups
    four[2] = 0;
    four[5] = 1;
    four[6] = 0x1FFFF;
    four[30] = 0x1FFFFFFFFull;
    pages.push_back(four);
    for (int density : {1, 3, 8, 16, 40}) {
        std::vector<uint64_t> w(32, 0);
        for (uint32_t bit = 0; bit < 2048; bit++)
            if (int(random() % 64) < density) w[bit / 64] |= uint64_t(1) << (bit % 64);
        pages.push_back(w);
    }
    for (const std::vector<uint64_t>& w : pages) {
        std::vector<uint32_t> want;
        for (uint32_t bit = 0; bit < 2048; bit++)
            if ((w[bit / 64] >> (bit % 64)) & 1) want.push_back(4096 + bit);
        for (auto decode : {&DocArray::DecodePage, &DocArray::DecodePageBySteps}) {
            std::vector<uint32_t> out(DocArray::kPageNumbers + DocArray::kDecodeSlack, 0xDEAD);
            const uint32_t n = decode(w.data(), 4096, out.data());
            out.resize(n);
            EXPECT_EQ(out, want);
        }
    }
}

// Every way this processor has of turning a bitmap into numbers, held to
// the bits themselves and to the step-by-step way, on pages of each kind a
// way treats apart: empty, full, a single number, the first and last bits,
// words just past a way's unconditional writes, sparse and dense pages; at
// the first page and at the last page of the number range. The output is
// exactly as long as promised, so a write past the slack is a fault.
TEST(DocArrayTest, EveryDecodeWayGivesThePageNumbers) {
    struct Case {
        const char* name;
        std::vector<uint64_t> words;
    };
    std::vector<Case> cases;
    auto words = [](uint64_t fill) { return std::vector<uint64_t>(32, fill); };
    auto bit = [&](std::initializer_list<uint32_t> bits) {
        std::vector<uint64_t> w = words(0);
        for (uint32_t b : bits) w[b / 64] |= uint64_t(1) << (b % 64);
        return w;
    };
    cases.push_back({"empty", words(0)});
    cases.push_back({"full", words(~uint64_t(0))});
    cases.push_back({"first bit", bit({0})});
    cases.push_back({"last bit", bit({2047})});
    cases.push_back({"first and last", bit({0, 2047})});
    cases.push_back({"single number", bit({1234})});
    cases.push_back({"top bit of every word", words(uint64_t(1) << 63)});
    cases.push_back({"every other bit", words(0x5555555555555555ull)});
    cases.push_back({"eight bits a word", words(0x8040201008040201ull)});
    cases.push_back({"nine bits a word", words(0x8040201008040201ull | 2)});
    std::vector<uint64_t> fullAmongFew = words(0x10001);
    fullAmongFew[13] = ~uint64_t(0);
    fullAmongFew[31] = ~uint64_t(0);
    cases.push_back({"full words in a sparse page", fullAmongFew});
    std::vector<uint64_t> emptyAmongFull = words(~uint64_t(0));
    emptyAmongFull[0] = 0;
    emptyAmongFull[17] = 0;
    emptyAmongFull[31] = 1;
    cases.push_back({"empty words in a dense page", emptyAmongFull});
    std::mt19937_64 random(11);
    for (uint32_t perThousand : {5u, 50u, 120u, 250u, 600u, 990u}) {
        std::vector<uint64_t> w = words(0);
        for (uint32_t b = 0; b < 2048; b++)
            if (random() % 1000 < perThousand) w[b / 64] |= uint64_t(1) << (b % 64);
        cases.push_back({"random", w});
    }
    const std::vector<DocArrayDecoder> ways = DocArrayDecodeWays();
    ASSERT_FALSE(ways.empty());
    EXPECT_STREQ(ways.front().name, DocArrayDecodeWay());
    EXPECT_STREQ(ways.back().name, "steps");
    for (const Case& c : cases) {
        for (uint32_t base : {0u, 0xFFFFF800u}) {
            std::vector<uint32_t> want;
            for (uint32_t b = 0; b < 2048; b++)
                if ((c.words[b / 64] >> (b % 64)) & 1) want.push_back(base + b);
            std::vector<uint32_t> steps(DocArray::kPageNumbers + DocArray::kDecodeSlack);
            steps.resize(DocArray::DecodePageBySteps(c.words.data(), base, steps.data()));
            EXPECT_EQ(steps, want) << c.name << " by steps";
            for (const DocArrayDecoder& way : ways) {
                auto out = std::make_unique<uint32_t[]>(DocArray::kPageNumbers + DocArray::kDecodeSlack);
                const uint32_t n = way.decode(c.words.data(), base, out.get());
                EXPECT_EQ(std::vector<uint32_t>(out.get(), out.get() + n), steps)
                    << c.name << " at " << base << " by " << way.name;
            }
        }
    }
}

// A set walks by whichever way is in use, and a way can be chosen only
// where the processor has it.
TEST(DocArrayTest, WalksAgreeWhicheverDecodeWayIsUsed) {
    struct Restore {
        std::string way = DocArrayDecodeWay();
        ~Restore() { DocArrayUseDecodeWay(way.c_str()); }
    } restore;
    std::mt19937 random(3);
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < 20000; i++) numbers.push_back(random() % 400000);
    for (uint32_t i = 0; i < 3000; i++) numbers.push_back(1000000 + i);
    DocArray set;
    set.InsertMany(numbers.data(), uint32_t(numbers.size()));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const DocArrayDecoder& way : DocArrayDecodeWays()) {
        ASSERT_TRUE(DocArrayUseDecodeWay(way.name));
        EXPECT_STREQ(DocArrayDecodeWay(), way.name);
        const DocArray fresh(set);
        std::vector<uint32_t> walked;
        fresh.ForEach([&](uint32_t n) { walked.push_back(n); });
        EXPECT_EQ(walked, numbers) << way.name;
    }
    EXPECT_FALSE(DocArrayUseDecodeWay("none"));
    EXPECT_STREQ(DocArrayDecodeWay(), DocArrayDecodeWays().back().name);
}
