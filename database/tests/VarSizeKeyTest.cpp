// Variable-size keys: the order of string and number keys and their key
// forms, replacing a key by a longer one, a page left without keys, damaged
// offset tables, the whole-tree listing against a walk, and long random
// runs checked against std::set.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

#include "VarKeyFixture.h"
#include "core/DocArray.h"
#include "database/keys/NumberKey.h"
#include "database/keys/StringKey.h"

namespace {

using Levels = std::vector<std::vector<int>>;
using KeyImage = std::vector<uint8_t>;

// Keys compared by their text up to the first '|', then by document, so
// that a key can be replaced by a longer one that compares equal.
class PrefixKey : public StringKey {
public:
    using StringKey::StringKey;
    int CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) override {
        return StringKey::CompareRaw(a, Cut(a + 4, lengthA), b, Cut(b + 4, lengthB), mode);
    }

private:
    static uint32_t Cut(const uint8_t* text, uint32_t length) {
        const void* bar = memchr(text, '|', length);
        return bar ? uint32_t(static_cast<const uint8_t*>(bar) - text) : length;
    }
};

KeyImage MakeKeyOf(BTree& tree, const std::string& text, uint32_t document) {
    KeyImage key(tree.KeySize());
    tree.MakeKey(key.data(), text.c_str(), document);
    key.resize(6 + btree_format::Get16(key.data()));
    return key;
}

std::string TextOf(const KeyImage& key) { return std::string(key.begin() + 6, key.end()); }

bool HasKey(BTree& tree, const KeyImage& key) {
    KeyImage found(tree.KeySize());
    std::copy(key.begin(), key.end(), found.begin());
    if (tree.Find(found.data(), 0) != 1) return false;
    found.resize(6 + btree_format::Get16(found.data()));
    return found == key;
}

TEST_F(VarTreeTest, StringAndNumberKeysOrder) {
    auto& strings = Make<StringKey>();
    auto& numbers = Make<NumberKey>(kOtherArea, kOtherAttribute);
    struct Case {
        char tree;  // 'S' string keys, 'N' number keys
        const char* a;
        uint32_t documentA;
        const char* b;
        uint32_t documentB;
        int mode;
        int expected;
    };
    const Case cases[] = {
        {'S', "ABC", 1, "ABC", 2, 0, -1},         // equal texts by document
        {'S', "ABC", 2, "ABC", 1, 2, 0},          // mode 2 ignores documents
        {'S', "AB", 9, "ABC", 1, 0, -1},          // a prefix first
        {'S', "abc", 1, "ABC", 1, 0, 0},          // mapped to upper case
        {'S', "Z", 1, "\xC0", 1, 0, -1},          // bytes unsigned
        {'S', "", 5, "A", 1, 0, -1},              // the empty text first
        {'S', "10", 1, "9", 1, 0, -1},            // strings by their bytes
        {'S', "B", 0, "A", 0xFFFFFFFF, 0, 1},     // text before document
        {'S', "A", 0x80000000, "A", 1, 0, 1},     // documents unsigned
        {'N', "9", 1, "10", 1, 0, -1},            // numbers by value
        {'N', "007", 1, "7", 1, 0, -1},           // equal numbers by text
        {'N', "7", 5, "7", 3, 0, 1},              // then by document
        {'N', "7", 5, "7", 3, 2, 0},
        {'N', "-5", 1, "3", 1, 0, -1},            // signed
        {'N', " +12", 1, "11", 1, 0, 1},          // blanks and sign
        {'N', "12abc", 1, "12", 1, 0, 1},         // the number ends at a letter
        {'N', "", 1, "0", 1, 0, -1},              // no digits is 0
        {'N', "x", 1, "-1", 1, 0, 1},
        {'N', "4294967297", 1, "2", 1, 0, -1},    // 2^32 + 1 wraps to 1
        {'N', "2147483648", 1, "0", 1, 0, -1},    // wraps to -2^31
        {'N', "00000000000000000009", 1, "1", 1, 0, -1},  // only 19 bytes count: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.tree) + " '" + c.a + "' " + std::to_string(c.documentA) + " '" + c.b + "' " +
                     std::to_string(c.documentB) + " mode " + std::to_string(c.mode));
        BTree& tree = c.tree == 'S' ? static_cast<BTree&>(strings) : static_cast<BTree&>(numbers);
        KeyImage a = MakeKeyOf(tree, c.a, c.documentA), b = MakeKeyOf(tree, c.b, c.documentB);
        a.resize(tree.KeySize());
        b.resize(tree.KeySize());
        EXPECT_EQ(tree.CompareKeys(a.data(), b.data(), c.mode), c.expected);
        EXPECT_EQ(tree.CompareKeys(b.data(), a.data(), c.mode), -c.expected);
    }
}

TEST_F(VarTreeTest, KeyFormsOfStringsAndNumbers) {
    const LanguageSpecificInfo& language = TestLanguage();
    uint8_t out[260];
    EXPECT_EQ(MakeStringKey("abc\xE0", out, &language), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), std::string("ABC\xC0", 5));

    struct Case {
        const char* text;
        uint32_t number;  // the 4 big-endian bytes
    };
    const Case numbers[] = {{"123abc", 123}, {"-1", 0xFFFFFFFF}, {"  42", 42}, {"abc", 0}, {"4294967296", 0}};
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.text);
        const uint32_t length = uint32_t(strlen(c.text));
        ASSERT_EQ(MakeNumberKey(c.text, out, &language), length + 5);
        EXPECT_EQ(uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3], c.number);
        std::string mapped(c.text);
        language.ToUpper(mapped.data(), length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 4), length + 1), std::string(mapped.c_str(), length + 1));
    }

    // 609 "Document is too large": strings of 256 bytes and numbers of 255.
    EXPECT_EQ(MakeStringKey(std::string(255, 'a').c_str(), out, &language), 256u);
    EXPECT_EQ(RaisedBy([&] { MakeStringKey(std::string(256, 'a').c_str(), out, &language); }).code, 609);
    EXPECT_EQ(MakeNumberKey(std::string(254, '1').c_str(), out, &language), 259u);
    EXPECT_EQ(RaisedBy([&] { MakeNumberKey(std::string(255, '1').c_str(), out, &language); }).code, 609);
}

// Fills a leaf root with keys "K000|" ... of 105-byte texts (36 of them
// leave less than a long key's growth), and answers the keys.
std::vector<KeyImage> FillOneLeaf(BTree& tree) {
    std::vector<KeyImage> keys;
    for (int i = 0; i < 36; ++i) {
        char head[16];
        snprintf(head, sizeof head, "K%03d|", i);
        keys.push_back(MakeKeyOf(tree, head + std::string(100, 'x'), 7));
        tree.Insert(keys.back().data());
    }
    return keys;
}

TEST_F(VarTreeTest, ReplacingAKeyByALongerOneSplitsAndFindsItAgain) {
    // Through Insert: an equal key is rewritten in place, resized.
    auto& t = Make<PrefixKey>();
    std::vector<KeyImage> keys = FillOneLeaf(t);
    ASSERT_EQ(t.Levels(), (Levels{{36}}));
    KeyImage longer = MakeKeyOf(t, "K018|" + std::string(240, 'y'), 7);
    t.Insert(longer.data());
    EXPECT_EQ(t.Levels().size(), 2u);
    EXPECT_EQ(t.CheckInvariants(), "");
    EXPECT_TRUE(HasKey(t, longer));
    keys[18] = longer;
    EXPECT_EQ(ScanKeys(t), keys);

    // At a position, asking for the key to be found again and for the
    // position after it.
    auto& u = Make<PrefixKey>(kOtherArea, kOtherAttribute);
    keys = FillOneLeaf(u);
    for (int advance = 0; advance < 2; ++advance) {
        SCOPED_TRACE(advance);
        KeyImage at = keys[size_t(17 + advance)];
        at.resize(u.KeySize());
        ASSERT_EQ(u.Find(at.data(), 0), 1);
        longer = MakeKeyOf(u, TextOf(keys[size_t(17 + advance)]) + std::string(140, 'z'), 7);
        u.ReplaceAt(longer.data(), 1, advance);
        EXPECT_EQ(u.KeyHere(), advance ? keys[19] : longer);
        keys[size_t(17 + advance)] = longer;
    }
    EXPECT_EQ(u.Levels().size(), 2u);
    EXPECT_EQ(u.CheckInvariants(), "");
    EXPECT_EQ(ScanKeys(u), keys);
}

// Deleting a key of an inner page puts its predecessor in its place; a
// longer predecessor can make the page over-full, which is split once the
// removal is done.
TEST_F(VarTreeTest, ALongerPredecessorSplitsTheInnerPageAfterTheDelete) {
    auto& t = Make<PrefixKey>();
    auto key = [&](uint32_t v, size_t length) {
        char head[16];
        snprintf(head, sizeof head, "%09u|", v);
        return MakeKeyOf(t, head + std::string(length - 10, 'p'), 1);
    };
    std::map<uint32_t, KeyImage> keys;
    auto insert = [&](uint32_t v, size_t length) {
        keys[v] = key(v, length);
        t.Insert(keys[v].data());
    };
    // 150-byte texts: a root of 25 separators is all but full.
    for (uint32_t v = 0; t.Levels().size() < 2 || t.Levels()[0][0] < 25; v += 1000) insert(v, 150);
    ASSERT_EQ(t.Levels().size(), 2u);

    // Separator 12 of the root and its predecessor, the last key of leaf 12.
    auto separatorsAndLeaves = [&] {
        std::vector<int> owners = t.Owners(1);
        std::vector<std::pair<int, uint32_t>> out;  // owner, value
        size_t i = 0;
        for (auto& [v, k] : keys) out.emplace_back(owners[i++], v);
        return out;
    };
    auto placed = separatorsAndLeaves();
    uint32_t separator = 0, predecessor = 0;
    for (size_t i = 0, seen = 0; i < placed.size(); ++i) {
        if (placed[i].first == -1 && seen++ == 12) {
            separator = placed[i].second;
            predecessor = placed[i - 1].second;
        }
    }
    insert(predecessor, 240);  // the same key, longer

    // Leaves 11 to 13 are filled so that none of them merges afterwards.
    std::mt19937 rng(11);
    for (int leaf = 11; leaf <= 13; ++leaf) {
        while (t.Levels()[1][size_t(leaf)] < 20) {
            std::vector<uint32_t> in;
            for (auto& [owner, v] : separatorsAndLeaves()) {
                if (owner == leaf) in.push_back(v);
            }
            uint32_t v;
            do {
                v = in.front() + rng() % (in.back() - in.front());
            } while (keys.count(v));
            insert(v, 150);
        }
    }
    ASSERT_EQ(t.Levels()[0], std::vector<int>{25});

    KeyImage gone = keys[separator];
    gone.resize(t.KeySize());
    t.Delete(gone.data());
    keys.erase(separator);
    EXPECT_EQ(t.CheckInvariants(), "");
    Levels shape = t.Levels();
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[0], std::vector<int>{1});
    std::vector<KeyImage> expected;
    for (auto& [v, k] : keys) expected.push_back(k);
    EXPECT_EQ(ScanKeys(t), expected);
    EXPECT_TRUE(HasKey(t, keys[predecessor]));
}

// A page drained between full siblings can merge with none of them; it
// takes a key from a sibling through the parent, so that scans and
// predecessor searches never meet an empty page.
struct BorrowCase {
    const char* name;
    size_t depth;  // levels of the tree; the drained page is on level 1
    int page;      // 1: between two siblings (takes from the left); 0: the first (from the right)
};

class VarSizeKeyBorrowTest : public VarTreeTest, public ::testing::WithParamInterface<BorrowCase> {};

TEST_P(VarSizeKeyBorrowTest, APageLeftWithoutKeysTakesOneFromASibling) {
    const BorrowCase& c = GetParam();
    auto& t = Make<StringKey>();
    // 250-byte texts: fifteen entries fill a leaf or an inner page.
    auto key = [&](uint32_t v) {
        char head[16];
        snprintf(head, sizeof head, "%09u", v);
        return MakeKeyOf(t, head + std::string(241, 'a'), 1);
    };
    std::set<uint32_t> values;
    auto insert = [&](uint32_t v) {
        t.Insert(key(v).data());
        values.insert(v);
    };
    for (uint32_t i = 0; t.Levels().size() < c.depth || t.Levels()[1].size() < 3; ++i) insert(i * 1000000);
    ASSERT_EQ(t.Levels().size(), c.depth);

    // Fill the siblings of the page to fifteen keys, inserting inside their ranges.
    std::mt19937 rng(7);
    for (int sibling : {c.page - 1, c.page + 1}) {
        if (sibling < 0) continue;
        while (t.Levels()[1][size_t(sibling)] < 15) {
            std::vector<int> owners = t.Owners(1);
            std::vector<uint32_t> in;
            size_t i = 0;
            for (uint32_t v : values) {
                if (owners[i++] == sibling) in.push_back(v);
            }
            ASSERT_GE(in.size(), 2u);
            uint32_t v;
            do {
                v = in.front() + rng() % (in.back() - in.front());
            } while (values.count(v));
            insert(v);
        }
    }

    // Drain the page.
    std::vector<int> owners = t.Owners(1);
    std::vector<uint32_t> drained;
    size_t i = 0;
    for (uint32_t v : values) {
        if (owners[i++] == c.page) drained.push_back(v);
    }
    for (uint32_t v : drained) {
        t.Delete(key(v).data());
        values.erase(v);
        ASSERT_EQ(t.CheckInvariants(), "") << "after deleting " << v;
    }
    // (Siblings that gave keys away may later take the page in.)
    Levels shape = t.Levels();
    for (size_t level = 1; level < shape.size(); ++level) {
        for (size_t p = 0; p < shape[level].size(); ++p) EXPECT_GT(shape[level][p], 0) << level << "/" << p;
    }
    std::vector<KeyImage> expected;
    for (uint32_t v : values) expected.push_back(key(v));
    EXPECT_EQ(ScanKeys(t), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VarSizeKeyBorrowTest,
                         ::testing::Values(BorrowCase{"LeafFromTheLeft", 2, 1}, BorrowCase{"LeafFromTheRight", 2, 0},
                                           BorrowCase{"InnerFromTheLeft", 3, 1},
                                           BorrowCase{"InnerFromTheRight", 3, 0}),
                         [](const ::testing::TestParamInfo<BorrowCase>& info) { return info.param.name; });

TEST_F(VarTreeTest, WritesNeedTheLockAndKeysWithinTheLimit) {
    auto& t = Make<StringKey>();
    KeyImage a = MakeKeyOf(t, "A", 1);
    a.resize(t.KeySize());
    t.Insert(a.data());
    KeyImage b = MakeKeyOf(t, "B", 1);
    b.resize(t.KeySize());
    Raised missing = RaisedBy([&] { t.Delete(b.data()); });
    EXPECT_EQ(missing.code, 603);
    EXPECT_EQ(missing.argument, kAttribute);

    // A text past the tree's maximum never reaches a page.
    Writable<StringKey> small(volume.get(), kOtherAttribute, kOtherArea, 10);
    uint32_t ordinal = 0;
    const uint32_t offset = EntryOffset(kOtherArea, kOtherAttribute, ordinal);
    small.SetRootEntry(offset, ordinal);
    small.TakeWrite();
    EXPECT_EQ(RaisedBy([&] { small.MakeKey(b.data(), "ELEVEN CHAR", 1); }).code, 600);
    btree_format::Put16(b.data(), 11);
    EXPECT_EQ(RaisedBy([&] { small.Insert(b.data()); }).code, 600);
    EXPECT_EQ(small.Root(), 0u);

    t.ReleaseWrite();
    EXPECT_EQ(RaisedBy([&] { t.Insert(b.data()); }).code, 600);
    EXPECT_EQ(RaisedBy([&] { t.Delete(a.data()); }).code, 600);

    // Callers with 264-byte key buffers check the tree first.
    EXPECT_EQ(RaisedBy([&] { CheckKeySize(&t); }).code, 0);
    TestKey wide(volume.get(), kOtherAttribute, kOtherArea, 264);
    EXPECT_EQ(RaisedBy([&] { CheckKeySize(&wide); }).code, 600);
}

TEST_F(VarTreeTest, ADamagedOffsetTableIsReportedNotReadPast) {
    auto& t = Make<StringKey>();
    for (int i = 0; i < 5; ++i) t.Insert(MakeKeyOf(t, "KEY" + std::to_string(i), uint32_t(i)).data());
    t.ReleaseWrite();
    const uint32_t offset = DataOffset(t.Root());
    ReopenTrees([&] {
        RewritePlainPage(offset, [](uint8_t* page) {
            btree_format::Put16(page + btree_format::kKeyArea + 2, 0xFFF0);  // the end of entry 1
        });
    });
    KeyImage key = MakeKeyOf(Again<StringKey>(0), "KEY3", 3);
    key.resize(Again<StringKey>(0).KeySize());
    Raised r = RaisedBy([&] { Again<StringKey>(0).Find(key.data(), 0); });
    EXPECT_EQ(r.code, 601);
    EXPECT_EQ(r.argument, btree_format::kDetailPlainRecord);
}

// Keys stored in 'S' records, as the packed indexes keep them.
class PackedStringKey : public StringKey {
public:
    PackedStringKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area) : StringKey(volume, attribute, area) {
        compressed = 1;
    }
};

struct ListingCase {
    const char* name;
    bool packed;
    uint32_t keys;       // keys inserted
    uint32_t documents;  // documents drawn from (fewer than keys: one under many keys)
    uint32_t base;       // first document; far ones are listed through a sort
    uint32_t spread;     // documents are base + (draw * spread)
    uint32_t deleteEvery;  // every so many keys is deleted again; 0: none
};

class VarSizeKeyListingTest : public VarTreeTest, public ::testing::WithParamInterface<ListingCase> {};

// The whole-tree listing reads a leaf's documents straight from its offset
// table and adds them to the set in chunks: it must give exactly the
// documents a key-by-key walk finds, before and after the pages went to the
// file and were read back.
TEST_P(VarSizeKeyListingTest, HoldsTheDocumentOfEveryKey) {
    const ListingCase& c = GetParam();
    BTree& t = c.packed ? static_cast<BTree&>(Make<PackedStringKey>()) : static_cast<BTree&>(Make<StringKey>());
    std::mt19937 rng(20261217);
    std::vector<KeyImage> inserted;
    for (uint32_t i = 0; i < c.keys; ++i) {
        // Texts of 0, 1 and the longest length a string key takes, among
        // short ones.
        const uint32_t pick = rng() % 8;
        const uint32_t length = pick == 0 ? 0 : pick == 1 ? 1 : pick == 2 ? 255 : 1 + rng() % 12;
        std::string text;
        for (uint32_t k = 0; k < length; ++k) text += char('a' + rng() % 3);
        KeyImage key = MakeKeyOf(t, text, c.base + (rng() % c.documents) * c.spread);
        key.resize(VarSizeKey::kKeyBufferSize);
        t.Insert(key.data());
        inserted.push_back(key);
    }
    if (c.deleteEvery) {
        for (size_t i = 0; i < inserted.size(); i += c.deleteEvery) {
            const KeyImage& key = inserted[i];
            // A key drawn twice was stored once: delete it once.
            if (HasKey(t, KeyImage(key.begin(), key.begin() + 6 + btree_format::Get16(key.data()))))
                t.Delete(key.data());
        }
    }
    auto walked = [](BTree& tree) {
        std::set<uint32_t> documents;
        for (const KeyImage& key : ScanKeys(tree)) documents.insert(btree_format::Get32(key.data() + 2));
        return std::vector<uint32_t>(documents.begin(), documents.end());
    };
    auto listed = [](BTree& tree) {
        DocArray set;
        tree.CollectDocuments(set);
        std::vector<uint32_t> out;
        set.ForEach([&](uint32_t d) { out.push_back(d); });
        EXPECT_EQ(uint32_t(set.Count()), out.size());
        return out;
    };
    const std::vector<uint32_t> expected = walked(t);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(listed(t), expected);
    ReopenTrees();
    EXPECT_EQ(walked(*varTrees[0]), expected);
    EXPECT_EQ(listed(*varTrees[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, VarSizeKeyListingTest,
    ::testing::Values(ListingCase{"OneLeaf", false, 40, 40, 1, 1, 0},
                      ListingCase{"DenseManyChunks", false, 40000, 30000, 1, 1, 0},
                      ListingCase{"DenseManyChunksPacked", true, 40000, 30000, 1, 1, 0},
                      ListingCase{"OneDocumentUnderManyKeys", false, 3000, 7, 5, 1, 0},
                      ListingCase{"FarApartSorted", false, 20000, 20000, 2000000000, 97, 0},
                      ListingCase{"FarApartPackedWithDeletes", true, 20000, 20000, 7, 200003, 3},
                      ListingCase{"DenseWithDeletes", false, 20000, 20000, 1, 1, 2}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

struct Workload {
    const char* name;
    char kind;        // 'S' string keys, 'M' string keys of mixed sizes, 'N' number keys
    int operations;
    uint32_t pool;    // distinct keys drawn from
    uint32_t maxText;
    uint32_t poolBudget;  // 0: the machine's
};

class VarSizeKeyRandomTest : public VarTreeTest, public ::testing::WithParamInterface<Workload> {};

// Texts of a few letters (many prefixes and equal texts), or for numbers of
// digits, signs and blanks. Mixed texts are either very short or long, so
// that a key taking another's place in an inner page often grows it.
std::string RandomText(std::mt19937& rng, char kind, uint32_t maxText) {
    uint32_t length = rng() % (maxText + 1);
    if (kind == 'M') length = rng() % 2 ? rng() % 4 : maxText - rng() % 56;
    const char* letters = kind == 'N' ? "0123456789 -x" : "ab";
    const size_t count = strlen(letters);
    std::string text;
    for (uint32_t i = 0; i < length; ++i) text += letters[rng() % count];
    return text;
}

TEST_P(VarSizeKeyRandomTest, AgreesWithASetAtEveryStep) {
    const Workload& w = GetParam();
    std::optional<PoolBudget> budget;
    if (w.poolBudget) budget.emplace(w.poolBudget);
    BTree& t = w.kind == 'N' ? static_cast<BTree&>(Make<NumberKey>()) : static_cast<BTree&>(Make<StringKey>());
    std::mt19937 rng(20240612);

    std::vector<KeyImage> keys;
    for (uint32_t i = 0; i < w.pool; ++i) keys.push_back(MakeKeyOf(t, RandomText(rng, w.kind, w.maxText), rng() % 4));
    // The model orders keys as the tree does (that order is tested above);
    // after the reopen the tree made again orders them.
    BTree* order = &t;
    auto less = [&order](const KeyImage& a, const KeyImage& b) {
        KeyImage x = a, y = b;
        x.resize(order->KeySize());
        y.resize(order->KeySize());
        return order->CompareKeys(x.data(), y.data(), 0) < 0;
    };
    std::set<KeyImage, decltype(less)> model(less);
    auto ordered = [&] { return std::vector<KeyImage>(model.begin(), model.end()); };
    // Number keys sort below the zero key too: scans start at the first one.
    auto scan = [&](BTree& tree) { return ScanKeys(tree, model.empty() ? KeyImage{} : *model.begin()); };
    auto buffer = [&](const KeyImage& key) {
        KeyImage b = key;
        b.resize(VarSizeKey::kKeyBufferSize);
        return b;
    };

    for (int op = 0; op < w.operations; ++op) {
        const KeyImage& key = keys[rng() % keys.size()];
        const bool present = model.count(key) != 0;
        const uint32_t dice = rng() % 10;
        if (present && dice < 5) {
            t.Delete(buffer(key).data());
            model.erase(key);
        } else if (!present && dice == 0) {
            ASSERT_EQ(RaisedBy([&] { t.Delete(buffer(key).data()); }).code, 603);
        } else {
            t.Insert(buffer(key).data());
            model.insert(key);
        }
        ASSERT_EQ(t.CheckInvariants(), "") << "after operation " << op;
        ASSERT_EQ(HasKey(t, key), model.count(key) != 0) << "after operation " << op;
        if (op % 2048 == 2047) {
            ASSERT_EQ(scan(t), ordered()) << "after operation " << op;
        }
    }
    ASSERT_EQ(scan(t), ordered());
    ASSERT_EQ(ScanBackward(t), ordered());

    ReopenTrees();
    BTree& again = *varTrees[0];
    order = &again;
    ASSERT_EQ(scan(again), ordered());
    Levels shape = w.kind == 'N' ? Again<NumberKey>(0).Levels() : Again<StringKey>(0).Levels();
    for (size_t level = 1; level < shape.size(); ++level) {
        for (size_t i = 0; i < shape[level].size(); ++i) EXPECT_GT(shape[level][i], 0) << level << "/" << i;
    }

    // Emptying the tree merges every page away; the flush then frees them all.
    std::vector<KeyImage> rest = ordered();
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t i = 0; i < rest.size(); ++i) {
        again.Delete(buffer(rest[i]).data());
        if (i % 16 == 0) {
            ASSERT_EQ(again.CheckInvariants(), "") << "after deleting " << i;
        }
    }
    EXPECT_EQ(again.Root(), 0u);
    releasers[0]();
    for (const WalkedRecord& r : Walk(*volume)) EXPECT_NE(r.type, 'L') << "block " << r.block;
}

INSTANTIATE_TEST_SUITE_P(Workloads, VarSizeKeyRandomTest,
                         ::testing::Values(Workload{"LongStrings", 'S', 6000, 3000, 255, 0},
                                           Workload{"LongStringsIn64K", 'S', 3000, 3000, 255, 64 * 1024},
                                           Workload{"ShortStrings", 'S', 12000, 12000, 10, 0},
                                           Workload{"MixedSizes", 'M', 6000, 3000, 255, 0},
                                           Workload{"Numbers", 'N', 8000, 4000, 40, 0}),
                         [](const ::testing::TestParamInfo<Workload>& info) { return info.param.name; });

}  // namespace
