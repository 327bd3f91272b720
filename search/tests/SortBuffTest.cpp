// The record tree and the paged stores of the sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SortBuff.h"
#include "core/Crc16.h"
#include "search/SortStores.h"
#include "testsupport/RaisedBy.h"

namespace {

// Checks a record tree and two paged stores against worked-out results and against simple models
// built beside them. For the tree, keys are added first, then a walk in either direction copies
// each step into a list, which is compared with hand-written values or with a stable sort of the
// same keys. For the stores, templates make the same random changes to a store and to a plain
// vector and compare the two. Both stores pass through the same templates because an overload
// reads back the word that was written. The random generators have fixed seeds, so a failing
// sequence repeats on the next run.
struct Out {
    uint32_t value;
    uint16_t crc;
    int changed;
};

// Each call starts the walk anew, so one tree can be walked repeatedly and in both directions. The
// loop ends when the step function returns false, so an empty result means the first step already
// failed.
std::vector<Out> Walk(SortBuff& tree, bool descending) {
    std::vector<Out> out;
    Out o{};
    if (descending) {
        tree.StartDescending();
        while (tree.NextDescending(o.value, o.crc, o.changed)) out.push_back(o);
    } else {
        tree.StartAscending();
        while (tree.NextAscending(o.value, o.crc, o.changed)) out.push_back(o);
    }
    return out;
}

TEST(SortBuffTest, OneRecordAndEqualKeys) {
    SortBuff one;
    // The length 4 counts the terminating zero of the literal, and the checksum expected below
    // covers the same four bytes.
    one.Add("KEY", 4, 7);
    const std::vector<Out> alone = Walk(one, false);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].value, 7u);
    EXPECT_EQ(alone[0].changed, 1);
    EXPECT_EQ(alone[0].crc, Crc16("KEY", 4));

    SortBuff equal;
    equal.Add("SAME", 5, 1);
    equal.Add("SAME", 5, 2);
    // Equal keys come out in the order added going up and in the reverse order going down. The
    // changed flag follows the walk, not the record: the first one met has 1 and its repeat 0,
    // whichever value that is.
    for (bool descending : {false, true}) {
        const std::vector<Out> out = Walk(equal, descending);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].value, descending ? 2u : 1u);
        EXPECT_EQ(out[1].value, descending ? 1u : 2u);
        EXPECT_EQ(out[0].changed, 1);
        EXPECT_EQ(out[1].changed, 0);
    }
}

TEST(SortBuffTest, RecordsNeverCrossAPage) {
    // Fifteen records of 256 bytes use 3840 bytes; then one of 256 ends at
    // byte 4096 exactly, one of 257 would pass it.
    for (uint32_t last : {240u, 241u}) {
        SortBuff tree;
        std::string key(240, 'a');
        // 3840 bytes for fifteen keys of 240 is 256 each, so a record takes 16 bytes beyond its
        // key. A last key of 240 therefore ends at 4096, and one of 241 at 4097 needs a second
        // page.
        for (uint32_t i = 0; i < 15; ++i) tree.Add(key.data(), 240, i);
        EXPECT_EQ(tree.UsedInPage(), 3840u);
        std::string end(last, 'b');
        tree.Add(end.data(), last, 99);
        EXPECT_EQ(tree.PageCount(), last == 240 ? 1u : 2u) << last;
        EXPECT_EQ(Walk(tree, false).size(), 16u);
    }
    SortBuff tree;
    std::string tooLong(257, 'x');
    EXPECT_EQ(CodeOf([&] { tree.Add(tooLong.data(), 257, 1); }), kErrTooLarge);
}

TEST(SortBuffTest, RandomLoadWalksInStableSortOrder) {
    // Three letters in lengths 1 to 4 give only 3 + 9 + 27 + 81 = 120 different keys, so at least
    // 2880 of the 3000 records repeat one.
    std::mt19937 random(5);
    std::vector<std::string> keys;
    SortBuff tree;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Few letters and short keys: many equal keys and prefixes.
        std::string key(1 + random() % 4, 'a');
        for (char& c : key) c = char('a' + random() % 3);
        keys.push_back(key);
        tree.Add(key.data(), uint32_t(key.size()), i);
    }
    std::vector<uint32_t> expected(keys.size());
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
    // The values added are the insertion indexes, so a stable sort of the indexes gives the
    // expected walk, equal keys staying in the order added. Where one key begins another, the
    // longer goes first: "ab" before "a".
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        const std::string& x = keys[a];
        const std::string& y = keys[b];
        const int c = memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (c) return c < 0;
        return x.size() > y.size();  // the longer key first
    });
    const std::vector<Out> up = Walk(tree, false);
    ASSERT_EQ(up.size(), expected.size());
    for (size_t i = 0; i < up.size(); ++i) {
        ASSERT_EQ(up[i].value, expected[i]) << i;
        EXPECT_EQ(up[i].changed, i == 0 || keys[expected[i]] != keys[expected[i - 1]]);
    }
    const std::vector<Out> down = Walk(tree, true);
    ASSERT_EQ(down.size(), expected.size());
    for (size_t i = 0; i < down.size(); ++i) ASSERT_EQ(down[i].value, expected[expected.size() - 1 - i]) << i;
    // Makes sure the load spilled past one page, so the order above was checked across pages too.
    EXPECT_GT(tree.PageCount(), 1u);
}

uint32_t FirstWord(const SortedIdStore::Entry& e) { return e.document; }
uint32_t FirstWord(const TieGroupStore::Group& g) { return g.first; }

// written: how many of every four inserted entries are written; the rest
// stay as reserved, zero, as a sort leaves the places it has not filled.
// No page holds more than perPage entries, and the pages hold count in all.
template <class Store>
void CheckPages(Store& store, uint32_t perPage, size_t count) {
    // A failed assertion returns only from this helper, so a caller still runs its next
    // statements.
    uint32_t inPages = 0;
    for (uint32_t p = 0; p < store.PageCount(); ++p) {
        ASSERT_LE(store.PageEntries(p), perPage);
        inPages += store.PageEntries(p);
    }
    ASSERT_EQ(inPages, count);
}

// The store must come in empty, because the model starts empty. Reserved entries are 0 in the
// model and written values count up from 1, so a written entry can't be mistaken for a reserved
// one.
template <class Store>
void CheckAgainstVector(Store& store, uint32_t perPage, uint32_t written = 4) {
    std::mt19937 random(11);
    std::vector<uint32_t> model;
    uint32_t next = 1;
    for (int round = 0; round < 300; ++round) {
        const uint32_t n = 1 + random() % (perPage / 2);
        // An empty model forces an insert; the remove branch would otherwise take a remainder by
        // zero.
        if (random() % 3 || model.empty()) {
            // Position -1 means the end. The other positions run from 0 to the size inclusive,
            // since inserting right behind the last entry is allowed.
            const int64_t at = random() % 4 == 0 ? -1 : int64_t(random() % (model.size() + 1));
            store.Insert(at, n);
            const size_t place = at < 0 ? model.size() : size_t(at);
            model.insert(model.begin() + std::ptrdiff_t(place), n, 0);
            for (uint32_t k = 0; k < n; ++k) {
                // The remainder is at most 3, so 4 writes every entry, 0 writes none and 1 writes
                // about one in four.
                if (random() % 4 >= written) continue;
                model[place + k] = next;
                store.Set(uint32_t(place + k), next, 3);
                ++next;
            }
        } else {
            const int64_t at = random() % 4 == 0 ? -1 : int64_t(random() % model.size());
            store.Remove(at, n);
            // A removal stops at the end of the entries: with 10 entries, removing 5 from position
            // 7 takes 3. With -1 the last entries go instead.
            const size_t count = std::min<size_t>(n, at < 0 ? model.size() : model.size() - size_t(at));
            const size_t from = at < 0 ? model.size() - count : size_t(at);
            model.erase(model.begin() + std::ptrdiff_t(from), model.begin() + std::ptrdiff_t(from + count));
        }
        ASSERT_EQ(store.Count(), model.size());
        CheckPages(store, perPage, model.size());
    }
    for (uint32_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(FirstWord(store.At(i)), model[i]) << i;
    }
    // From the end back, as backward walks read.
    for (uint32_t i = uint32_t(model.size()); i-- > 0;) ASSERT_EQ(FirstWord(store.At(i)), model[i]) << i;
}

// Appends in runs that fill and pass a page, after reads that left the page
// found last anywhere and after inserts and removes that changed the pages,
// as a key walk and the sorts mix them.
template <class Store>
void CheckAppends(Store& store, uint32_t perPage) {
    std::mt19937 random(5);
    std::vector<uint32_t> model;
    uint32_t next = 1;
    for (int round = 0; round < 400; ++round) {
        const uint32_t op = random() % 4;
        if (op == 0) {
            const uint32_t n = 1 + random() % perPage;
            const size_t at = random() % (model.size() + 1);
            store.Insert(int64_t(at), n);
            model.insert(model.begin() + std::ptrdiff_t(at), n, 0);
        } else if (op == 1 && !model.empty()) {
            const size_t at = random() % model.size();
            // Unlike the other check, the count is cut to what is left before the store sees it.
            const size_t n = std::min<size_t>(1 + random() % perPage, model.size() - at);
            store.Remove(int64_t(at), uint32_t(n));
            model.erase(model.begin() + std::ptrdiff_t(at), model.begin() + std::ptrdiff_t(at + n));
        } else if (op == 2 && !model.empty()) {
            const uint32_t at = uint32_t(random() % model.size());
            ASSERT_EQ(FirstWord(store.At(at)), model[at]) << at;
        } else {
            // A run is 1 to perPage + 2 entries long, so the longest passes a page boundary
            // wherever it starts.
            for (uint32_t n = 1 + random() % (perPage + 2); n > 0; --n) {
                store.Append(next, 3);
                model.push_back(next++);
            }
        }
        ASSERT_EQ(store.Count(), model.size());
    }
    CheckPages(store, perPage, model.size());
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(FirstWord(store.At(i)), model[i]) << i;
}

TEST(SortStoresTest, AppendsAmongReadsInsertsAndRemovesAgreeWithAVector) {
    SortedIdStore ids;
    CheckAppends(ids, SortedIdStore::kPerPage);
    TieGroupStore groups;
    CheckAppends(groups, TieGroupStore::kPerPage);
}

TEST(SortStoresTest, PagesSplitAtTheirLimits) {
    SortedIdStore ids;
    ids.Insert(-1, 682);
    EXPECT_EQ(ids.PageCount(), 1u);
    ids.Insert(-1, 1);
    EXPECT_EQ(ids.PageCount(), 2u);
    ids.Insert(100, 1);  // into a full page: split there
    EXPECT_EQ(ids.PageCount(), 3u);
    // The first page keeps its entries 0 to 99 plus the new one, 101 in all; the other 583 of the
    // 684 lie on the remaining two pages.
    EXPECT_EQ(ids.PageEntries(0), 101u);  // the split page takes the new entry

    TieGroupStore groups;
    groups.Insert(-1, 512);
    EXPECT_EQ(groups.PageCount(), 1u);
    groups.Insert(0, 1);
    EXPECT_EQ(groups.PageCount(), 2u);
    EXPECT_EQ(groups.Count(), 513u);

    // Reading at the count is already out of bounds, while an insert fails only from one past it.
    EXPECT_EQ(CodeOf([&] { ids.At(ids.Count()); }), kErrBounds);
    EXPECT_EQ(CodeOf([&] { groups.At(groups.Count()); }), kErrBounds);
    EXPECT_EQ(CodeOf([&] { ids.Insert(ids.Count() + 1, 1); }), kErrBounds);
}

TEST(SortStoresTest, AgreeWithAVector) {
    SortedIdStore ids;
    CheckAgainstVector(ids, SortedIdStore::kPerPage);
    TieGroupStore groups;
    CheckAgainstVector(groups, TieGroupStore::kPerPage);
    // Reserved entries that are never written, or written later, among
    // moves and splits of the pages.
    for (const uint32_t written : {0u, 1u}) {
        // Fresh stores for each pass, as the check needs them empty.
        SortedIdStore sparse;
        CheckAgainstVector(sparse, SortedIdStore::kPerPage, written);
        TieGroupStore sparseGroups;
        CheckAgainstVector(sparseGroups, TieGroupStore::kPerPage, written);
    }
}

TEST(SortStoresTest, ALongReservationReadsZeroAtBothEnds) {
    SortedIdStore ids;
    ids.Insert(0, 100000);
    EXPECT_EQ(ids.Count(), 100000u);
    // Rounded up: at 682 entries a page, 100000 need 147 pages, the last one partly filled.
    EXPECT_EQ(ids.PageCount(), (100000u + SortedIdStore::kPerPage - 1) / SortedIdStore::kPerPage);
    ids.Set(99999, 7, 2);
    ids.Set(0, 5, 1);
    EXPECT_EQ(ids.At(0).document, 5u);
    EXPECT_EQ(ids.At(1).document, 0u);
    EXPECT_EQ(ids.At(99998).document, 0u);
    EXPECT_EQ(ids.At(99999).tag, 2u);
    // The two inserts move the entry written at 99999 first to 100002, then to 100004, and the one
    // written at 0 to 3.
    ids.Insert(0, 3);  // in front of a full page that has memory
    ids.Insert(50000, 2);  // into a full page that has none
    EXPECT_EQ(ids.At(3).document, 5u);
    EXPECT_EQ(ids.At(50001).document, 0u);
    EXPECT_EQ(ids.At(100004).document, 7u);
    // Takes out positions 1 to 50000, so 100005 entries become 50005 and the last one moves from
    // 100004 to 50004.
    ids.Remove(1, 50000);
    EXPECT_EQ(ids.Count(), 50005u);
    EXPECT_EQ(ids.At(50004).document, 7u);
}

}  // namespace
