// Bulk building of trees from sorted keys, and merging an update volume's
// index into a volume's index of the same key class.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TreeShape.h"
#include "VolumeFixture.h"
#include "core/PackedDate.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeLocks.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/keys/NumberKey.h"
#include "database/keys/StringKey.h"
#include "database/wordindex/WordsPositions.h"
#include "keys/CompressLinks.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/PageWriteQueue.h"

namespace {

using Key = std::vector<uint8_t>;

constexpr uint16_t kArea = 5, kAttribute = 1;            // indexed attributes of the fixture's structure
constexpr uint16_t kOtherArea = 3, kOtherAttribute = 9;

// Key buffers.
Key Pair(uint32_t value, uint32_t document) {
    Key key(8);
    btree_format::Put32(key.data(), value);
    btree_format::Put32(key.data() + 4, document);
    return key;
}
Key Text(const std::string& text, uint32_t document) {
    Key key(6 + text.size());
    btree_format::Put16(key.data(), uint16_t(text.size()));
    btree_format::Put32(key.data() + 2, document);
    std::copy(text.begin(), text.end(), key.begin() + 6);
    return key;
}
// A key as the tree's key buffer (zero-padded to KeySize).
Key Buffer(BTree& tree, const Key& key) {
    Key buffer(std::max<size_t>(tree.KeySize(), key.size()) + 1, 0);
    std::copy(key.begin(), key.end(), buffer.begin());
    return buffer;
}
// A key buffer cut to the key's own length.
Key Trim(BTree& tree, const Key& buffer) {
    const bool variable = dynamic_cast<VarSizeKey*>(&tree) != nullptr;
    const size_t size = variable ? 6 + btree_format::Get16(buffer.data()) : tree.KeySize();
    return Key(buffer.begin(), buffer.begin() + long(size));
}

std::vector<Key> Forward(BTree& tree) {
    BTreeUse use(&tree);
    std::vector<Key> keys;
    Key key(tree.KeySize() + 1);
    for (int more = tree.First(key.data()); more; more = tree.Next(key.data(), nullptr, 0))
        keys.push_back(Trim(tree, key));
    return keys;
}
std::vector<Key> Backward(BTree& tree) {
    BTreeUse use(&tree);
    std::vector<Key> keys;
    Key key(tree.KeySize() + 1);
    for (int more = tree.Last(key.data()); more; more = tree.Prev(key.data(), nullptr))
        keys.push_back(Trim(tree, key));
    std::reverse(keys.begin(), keys.end());
    return keys;
}

void Sort(BTree& tree, std::vector<Key>& keys) {
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        return tree.CompareKeys(Buffer(tree, a).data(), Buffer(tree, b).data(), 0) < 0;
    });
}

class IndexBuilderTest : public VolumeTest {
protected:
    void SetUp() override {
        volumes["a.db4"] = CreateWithStructure("a.db4");
        volumes["b.db4"] = CreateWithStructure("b.db4");
    }
    void TearDown() override {
        trees.clear();
        volumes.clear();
    }

    DataBaseVolume& V(const std::string& name) { return *volumes[name]; }

    // A tree of the class on a root entry of the volume, holding its write lock.
    template <class Tree>
    Shaped<Tree>& Make(const std::string& volume, uint16_t area = kArea, uint16_t attribute = kAttribute) {
        auto tree = std::make_unique<Shaped<Tree>>(&V(volume), attribute, area);
        return static_cast<Shaped<Tree>&>(Keep(std::move(tree)));
    }

    // The tree on its root entry, holding its write lock, kept by the fixture.
    BTree& Keep(std::unique_ptr<BTree> tree) {
        DataBaseVolume& v = *tree->Volume();
        uint32_t ordinal = 0;
        const uint32_t at = RootEntryOffset(v, tree->Area(), tree->Attribute(), ordinal);
        if (at) tree->SetRootEntry(at, ordinal);
        tree->LockWrite();
        trees.push_back(std::move(tree));
        return *trees.back();
    }

    // Releases the trees' locks (writing their pages and root entries), closes
    // the volume and opens it again; its trees must be made anew.
    void Reopen(const std::string& name) {
        for (auto& t : trees)
            if (t->Volume() == &V(name)) t->UnlockWrite();
        std::erase_if(trees, [&](const std::unique_ptr<BTree>& t) { return t->Volume() == &V(name); });
        volumes[name].reset();
        volumes[name] = Open(name);
        volumes[name]->LoadKeyRoots(volume_format::kDetailKeyRootsCheck);
    }

    // Blocks of the volume's page records ('S': packed pages).
    std::set<uint32_t> PageRecords(const std::string& name, char type = 'L') {
        std::set<uint32_t> blocks;
        for (const WalkedRecord& r : Walk(V(name)))
            if (r.type == type) blocks.insert(r.block);
        return blocks;
    }

    template <class Builder>
    void Build(BTree& tree, const std::vector<Key>& keys, IndexBuilder::Pages pages = IndexBuilder::Pages::kDirect) {
        Builder builder(&tree, pages);
        for (const Key& k : keys) builder.AddKey(Buffer(tree, k).data(), record.data(), work.data());
        builder.Finish(record.data(), work.data());
        tree.SaveRoot();
    }

    std::map<std::string, std::unique_ptr<DataBaseVolume>> volumes;
    std::vector<std::unique_ptr<BTree>> trees;
    std::vector<uint8_t> record = std::vector<uint8_t>(btree_format::kRecordBufferSize);
    std::vector<uint8_t> work = std::vector<uint8_t>(btree_format::kRecordBufferSize);
};

TEST_F(IndexBuilderTest, AnEmptyStreamWritesNoPageAndLeavesNoRoot) {
    auto& tree = Make<LinkKey>("a.db4");
    const std::vector<WalkedRecord> before = Walk(V("a.db4"));
    Build<FixedKeyIndexBuilder>(tree, {});
    EXPECT_EQ(tree.Root(), 0u);
    EXPECT_EQ(Walk(V("a.db4")), before);
    EXPECT_TRUE(Forward(tree).empty());
}

TEST_F(IndexBuilderTest, FiveHundredTenPairsMakeARootOverTwoLeaves) {
    auto& tree = Make<LinkKey>("a.db4");
    std::vector<Key> keys;
    for (uint32_t i = 0; i < 510; ++i) keys.push_back(Pair(i / 3, i));
    Build<FixedKeyIndexBuilder>(tree, keys);
    // A leaf takes 340 keys (2720 bytes); the 341st goes up.
    EXPECT_EQ(tree.Levels(), (std::vector<std::vector<int>>{{1}, {340, 169}}));
    EXPECT_EQ(PageRecords("a.db4").size(), 3u);
    EXPECT_EQ(Forward(tree), keys);
}

// Key streams whose last key goes up as a separator leave an empty last leaf
// (and, one level up, an empty inner page): walks and searches pass over them.
TEST_F(IndexBuilderTest, ABulkBuiltTreeWalksLikeAnInsertedOne) {
    struct Case {
        const char* name;
        std::function<Key(uint32_t)> key;  // the i-th key in ascending order
        uint32_t count;
        bool variable;
    };
    const Case cases[] = {
        {"one leaf", [](uint32_t i) { return Pair(i, 7); }, 340, false},
        {"empty last leaf", [](uint32_t i) { return Pair(i, 7); }, 341, false},
        // 250-byte texts: 10 to a leaf, 10 to an inner page; the 121st key
        // leaves an empty inner page over an empty leaf.
        {"empty last pages on two levels", [](uint32_t i) { return Text(std::string(246, 'T') + std::to_string(1000 + i), i); },
         121, true},
        {"texts", [](uint32_t i) { return Text(std::string(1 + i % 40, char('A' + i / 1000)) + std::to_string(100000 + i), i); },
         5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Key> keys;
        for (uint32_t i = 0; i < c.count; ++i) keys.push_back(c.key(i));
        BTree& built = c.variable ? static_cast<BTree&>(Make<StringKey>("a.db4"))
                                  : static_cast<BTree&>(Make<LinkKey>("a.db4"));
        BTree& inserted = c.variable ? static_cast<BTree&>(Make<StringKey>("a.db4", kOtherArea, kOtherAttribute))
                                     : static_cast<BTree&>(Make<LinkKey>("a.db4", kOtherArea, kOtherAttribute));
        if (c.variable) Sort(built, keys);
        if (c.variable)
            Build<VarKeyIndexBuilder>(built, keys);
        else
            Build<FixedKeyIndexBuilder>(built, keys);
        std::vector<Key> shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
        for (const Key& k : shuffled) inserted.Insert(Buffer(inserted, k).data());

        Reopen("a.db4");
        BTree& again = c.variable ? static_cast<BTree&>(Make<StringKey>("a.db4"))
                                  : static_cast<BTree&>(Make<LinkKey>("a.db4"));
        EXPECT_EQ(Forward(again), keys);
        EXPECT_EQ(Backward(again), keys);
        BTree& other = c.variable ? static_cast<BTree&>(Make<StringKey>("a.db4", kOtherArea, kOtherAttribute))
                                  : static_cast<BTree&>(Make<LinkKey>("a.db4", kOtherArea, kOtherAttribute));
        EXPECT_EQ(Forward(other), keys);
        if (c.count == 121) {
            const std::vector<int> leaves = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0};
            EXPECT_EQ(static_cast<Shaped<StringKey>&>(again).Levels(),
                      (std::vector<std::vector<int>>{{1}, {10, 0}, leaves}));
        }
        // Searches: every key exactly, and the lower bound of a key past the last.
        for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 500) {
            Key probe = Buffer(again, keys[i]);
            ASSERT_EQ(again.Find(probe.data(), 0), 1) << i;
        }
        Key past = Buffer(again, c.variable ? Text("~", 0) : Pair(0xFFFFFFFF, 0xFFFFFFFF));
        EXPECT_EQ(again.Find(past.data(), 1), 0);

        // It takes inserts and deletes like any tree.
        Key first = Buffer(again, keys.front()), last = Buffer(again, keys.back());
        again.Delete(last.data());
        again.Delete(first.data());
        again.Insert(Buffer(again, keys.back()).data());
        EXPECT_EQ(again.CheckInvariants(), "");
        std::vector<Key> expected(keys.begin() + 1, keys.end());
        EXPECT_EQ(Forward(again), expected);
        trees.clear();
        volumes["a.db4"].reset();
        volumes["a.db4"] = CreateWithStructure("a.db4");
    }
}

// Pages queued to the writer thread land in the same records, with the same
// bytes, as pages the builder writes itself.
TEST_F(IndexBuilderTest, QueuedPagesLandAsDirectlyWrittenOnes) {
    struct Case {
        const char* name;
        char kind;  // 'P' link pairs, 'T' texts, 'W' a word tree (packed pages)
        uint32_t count;
    };
    const Case cases[] = {
        {"pairs", 'P', 5000},
        {"texts", 'T', 5000},
        {"empty last pages on two levels, three levels", 'T', 121},
        {"packed pages", 'W', 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&](const std::string& volume) -> BTree& {
            if (c.kind == 'P') return Make<LinkKey>(volume);
            if (c.kind == 'T') return Make<StringKey>(volume);
            return Keep(std::make_unique<WordsPositions>(&V(volume)));
        };
        std::vector<Key> keys;
        for (uint32_t i = 0; i < c.count; ++i) {
            if (c.kind == 'P') {
                keys.push_back(Pair(i / 3, i));
            } else if (c.count == 121) {
                keys.push_back(Text(std::string(246, 'T') + std::to_string(1000 + i), i));
            } else {
                keys.push_back(Text(std::string(1 + i % 40, char('A' + i / 1000)) + std::to_string(100000 + i), i));
            }
        }
        BTree& direct = make("a.db4");
        BTree& queued = make("b.db4");
        if (c.kind == 'T') Sort(direct, keys);  // the builder takes the word tree's bytes as they come
        if (c.kind == 'P') {
            Build<FixedKeyIndexBuilder>(direct, keys);
            Build<FixedKeyIndexBuilder>(queued, keys, IndexBuilder::Pages::kQueued);
        } else {
            Build<VarKeyIndexBuilder>(direct, keys);
            Build<VarKeyIndexBuilder>(queued, keys, IndexBuilder::Pages::kQueued);
        }
        const std::vector<WalkedRecord> records = Walk(V("a.db4"));
        ASSERT_EQ(Walk(V("b.db4")), records);
        ASSERT_NE(queued.Root(), 0u);
        EXPECT_EQ(queued.Root(), direct.Root());
        size_t pages = 0;
        for (const WalkedRecord& r : records) {
            if (r.type != 'L' && r.type != 'S') continue;
            ++pages;
            ASSERT_EQ(ReadRecord(V("b.db4"), r.block, r.type), ReadRecord(V("a.db4"), r.block, r.type)) << r.block;
        }
        EXPECT_GT(pages, 2u);
        if (c.kind != 'W') {
            EXPECT_EQ(Forward(queued), keys);
        }
        trees.clear();
        volumes.clear();
        SetUp();
    }
}

// A page that cannot be written stops the queue: the error comes to the
// caller, again at every later call, and no page after it is written.
TEST_F(IndexBuilderTest, AFailedQueuedPageStopsTheQueueAndReachesTheCaller) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed pages" : "plain pages");
        BTree& tree = packed ? Keep(std::make_unique<WordsPositions>(&V("a.db4"))) : Make<LinkKey>("a.db4");
        const char type = packed ? 'S' : 'L';
        const size_t before = PageRecords("a.db4", type).size();
        std::vector<uint8_t> leaf(btree_format::kPageSize, 0);
        btree_format::Put16(leaf.data() + btree_format::kOffAttribute, tree.Attribute());
        btree_format::Put16(leaf.data() + btree_format::kOffArea, tree.Area());
        std::vector<uint8_t> inner = leaf;
        inner[btree_format::kOffInner] = 1;
        btree_format::Put32(inner.data() + btree_format::kKeyArea, 7);  // child 0: a page not yet put in
        PageWriteQueue queue(tree);
        uint32_t last = 0;
        int calls = 0, firstError = -1;
        auto call = [&](auto step) {
            ++calls;
            try {
                step();
                EXPECT_EQ(firstError, -1) << "call " << calls << " after a failure";
            } catch (const Error& e) {
                EXPECT_EQ(e.Code(), kErrInternal);
                if (firstError < 0) firstError = calls;
            }
        };
        call([&] { last = queue.Put(leaf.data()); });
        call([&] { last = queue.Put(inner.data()); });
        for (int i = 0; i < 100; ++i) call([&] { last = queue.Put(leaf.data()); });
        call([&] { queue.Finish(last); });
        // The failure comes out at the latest when the queue is full.
        EXPECT_GE(firstError, 2);
        EXPECT_LE(firstError, 35);
        EXPECT_LE(last, 33u);
        EXPECT_EQ(PageRecords("a.db4", type).size(), before + 1);
        trees.clear();
        volumes.clear();
        SetUp();
    }
}

// A bulk-built tree ends with an empty leaf: the pairs of the last key
// sent up above it are found all the same.
TEST_F(IndexBuilderTest, PackedLinksAboveAnEmptyLastLeafAreFound) {
    auto& t = Make<CompressLinks>("a.db4");
    std::vector<Key> keys;
    for (uint32_t owner = 1; owner <= 227; ++owner) {
        LinkRun run;
        run.owner = owner;
        run.Add(7);
        run.Add(9);
        CompressLinks::EncodeRun(run, [&](const uint8_t* key) { keys.push_back(Key(key, key + 6 + btree_format::Get16(key))); });
    }
    Build<VarKeyIndexBuilder>(t, keys);
    ASSERT_EQ(t.Levels().back().back(), 0);
    for (uint32_t owner : {1u, 114u, 226u, 227u}) {
        for (uint32_t document : {7u, 9u}) {
            uint8_t pair[8];
            t.MakeKey(pair, &owner, document);
            EXPECT_EQ(t.Find(pair, 0), 1) << owner << " " << document;
        }
    }
}

TEST_F(IndexBuilderTest, TreesOfOneKeyClassAreOfTheSameKind) {
    auto& date = Make<DateKey>("a.db4");
    auto& link = Make<LinkKey>("a.db4", kOtherArea, kOtherAttribute);
    auto& text = Make<StringKey>("b.db4");
    auto& number = Make<NumberKey>("b.db4", kOtherArea, kOtherAttribute);
    EXPECT_TRUE(date.IsSameKind(&date));
    EXPECT_FALSE(date.IsSameKind(&link));
    EXPECT_FALSE(link.IsSameKind(&date));
    EXPECT_TRUE(text.IsSameKind(&number));  // number indexes merge as strings
    EXPECT_TRUE(number.IsSameKind(&text));
    EXPECT_FALSE(text.IsSameKind(&link));
}

// T: the volume's tree, O: the update volume's. Documents of O and the
// deleted ones are removed from T; what is left and O's keys make the tree.
class IndexMergeTest : public IndexBuilderTest {
protected:
    struct Class {
        const char* name;
        std::function<BTree&(IndexMergeTest&, const std::string&)> make;
        std::function<Key(uint32_t document, uint32_t seed)> key;
    };

    static std::vector<Class> Classes() {
        return {
            {"date", [](IndexMergeTest& t, const std::string& v) -> BTree& { return t.Make<DateKey>(v); },
             [](uint32_t d, uint32_t s) {
                 // Years before 0 sort first: the merge must not look for
                 // the first key through the zero key.
                 const int year = (d + s) % 5 == 0 ? -40 - int(d % 30) : 1990 + int((d * 7 + s) % 30);
                 return Pair(MakePackedDate(year, 1 + int(d % 12), 1 + int((d + s) % 28)), d);
             }},
            {"link", [](IndexMergeTest& t, const std::string& v) -> BTree& { return t.Make<LinkKey>(v); },
             [](uint32_t d, uint32_t s) { return Pair((d * 13 + s) % 211, d); }},
            {"string", [](IndexMergeTest& t, const std::string& v) -> BTree& { return t.Make<StringKey>(v); },
             [](uint32_t d, uint32_t s) { return Text("NAME " + std::to_string((d * 31 + s) % 307), d); }},
            {"number", [](IndexMergeTest& t, const std::string& v) -> BTree& { return t.Make<NumberKey>(v); },
             [](uint32_t d, uint32_t s) { return Text(std::to_string(int((d * 17 + s) % 400) - 200), d); }},
        };
    }
};

TEST_F(IndexMergeTest, RemovedDocumentsGoAndTheRestIsUnited) {
    struct Case {
        const char* name;
        std::vector<uint32_t> own;     // documents with a key in T
        std::vector<uint32_t> update;  // documents with a key in O
        std::vector<uint32_t> deleted; // removed without a key in O
    };
    std::vector<uint32_t> many;
    for (uint32_t d = 1; d <= 800; ++d) many.push_back(d);
    const Case cases[] = {
        {"both", many, {2, 500, 501, 502, 503, 900, 901}, {3, 700, 800}},
        {"no key in the update", many, {}, {1, 2, 400, 799}},
        {"empty tree", {}, {5, 6, 7}, {}},
        {"everything replaced", {10, 11, 12}, {10, 11, 12}, {}},
    };
    for (const Class& k : Classes()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            BTree& t = k.make(*this, "a.db4");
            BTree& o = k.make(*this, "b.db4");
            std::vector<Key> expected;
            DocArray removed;
            for (uint32_t d : c.update) {
                o.Insert(Buffer(o, k.key(d, 1)).data());
                expected.push_back(k.key(d, 1));
                removed.Insert(d);
            }
            for (uint32_t d : c.deleted) removed.Insert(d);
            for (uint32_t d : c.own) {
                t.Insert(Buffer(t, k.key(d, 0)).data());
                if (!removed.Contains(d)) expected.push_back(k.key(d, 0));
            }
            Sort(t, expected);
            t.UnlockWrite();  // the merge takes its own locks
            o.UnlockWrite();
            const std::vector<Key> update = Forward(o);
            const std::set<uint32_t> oldPages = PageRecords("a.db4");
            std::map<uint32_t, std::vector<uint8_t>> oldBytes;
            for (uint32_t b : oldPages) oldBytes[b] = ReadRecord(V("a.db4"), b, 'L');

            ASSERT_TRUE(t.IsSameKind(&o));
            DocArray released;
            t.Merge(&o, removed, released);

            EXPECT_EQ(Forward(t), expected);
            EXPECT_EQ(Forward(o), update);
            // Every old page comes back, untouched until the caller frees it.
            std::set<uint32_t> got;
            for (int32_t i = 0; i < released.Count(); ++i) got.insert(released.GetAt(uint32_t(i)));
            EXPECT_EQ(got, oldPages);
            for (uint32_t b : oldPages) EXPECT_EQ(ReadRecord(V("a.db4"), b, 'L'), oldBytes[b]) << b;
            V("a.db4").FreeRecords(released);
            for (uint32_t b : PageRecords("a.db4")) EXPECT_EQ(oldPages.count(b), 0u) << b;

            Reopen("a.db4");
            EXPECT_EQ(Forward(k.make(*this, "a.db4")), expected);
            trees.clear();
            volumes.clear();
            SetUp();
        }
    }
}

// A bulk-built tree ends with an empty leaf under an empty inner page when
// its last key went up: they hold no key, and their blocks come back too.
TEST_F(IndexMergeTest, PagesWithoutKeysOfABulkBuiltTreeComeBackToo) {
    auto& t = Make<StringKey>("a.db4");
    auto& o = Make<StringKey>("b.db4");
    std::vector<Key> keys;
    for (uint32_t i = 0; i < 121; ++i) keys.push_back(Text(std::string(246, 'T') + std::to_string(1000 + i), i));
    Build<VarKeyIndexBuilder>(t, keys);
    ASSERT_EQ(t.Levels().back().back(), 0);
    t.UnlockWrite();
    o.UnlockWrite();
    const std::set<uint32_t> oldPages = PageRecords("a.db4");
    DocArray removed, released;
    removed.Insert(0);
    t.Merge(&o, removed, released);
    std::set<uint32_t> got;
    for (int32_t i = 0; i < released.Count(); ++i) got.insert(released.GetAt(uint32_t(i)));
    EXPECT_EQ(got, oldPages);
    EXPECT_EQ(Forward(t), std::vector<Key>(keys.begin() + 1, keys.end()));
}

// Packed link lists: an owner both volumes link to gets its documents anew
// in order from the first key of this volume's that reaches the smallest
// removed document; keys before it, and owners of one side only, keep
// their keys.
TEST_F(IndexMergeTest, PackedListsOfOneOwnerAreUnitedWithoutRepeats) {
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;  // {owner, document}
    struct Case {
        const char* name;
        Pairs update;                    // pairs of O
        std::vector<uint32_t> deleted;   // removed without a pair in O
    };
    const Case cases[] = {
        // Smallest removed document 3000: owner 10's keys up to it stay as
        // they are, owners 20 and 30 end below it.
        {"from the middle", {{10, 3000}, {10, 3001}, {10, 6500}, {10, 7000}, {15, 4000}, {30, 5000}}, {4500}},
        // Document 7 of owner 20 goes: every owner-10 key reaches it.
        {"from the start", {{10, 3000}, {10, 3001}, {10, 6500}, {30, 5000}}, {7}},
        {"no pair in the update", {}, {3000, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& t = Make<CompressLinks>("a.db4");
        auto& o = Make<CompressLinks>("b.db4");
        Pairs own;
        for (uint32_t d = 1; d <= 6000; ++d) own.push_back({10, d});
        for (uint32_t d : {5u, 7u, 9u}) own.push_back({20, d});
        for (uint32_t d = 100; d <= 110; ++d) own.push_back({30, d});
        DocArray removed;
        for (auto [owner, d] : c.update) {
            o.Insert(Pair(owner, d).data());
            removed.Insert(d);
        }
        for (uint32_t d : c.deleted) removed.Insert(d);
        for (auto [owner, d] : own) t.Insert(Pair(owner, d).data());
        t.UnlockWrite();
        o.UnlockWrite();

        auto packedKeys = [](CompressLinks& tree) {
            BTreeUse use(&tree);
            std::vector<Key> keys;
            Key key(link_keys::kKeyBufferSize);
            for (int more = tree.First(key.data()); more; more = tree.NextPackedKey(key.data(), nullptr, 0))
                keys.push_back(Key(key.begin(), key.begin() + 6 + btree_format::Get16(key.data())));
            return keys;
        };
        // Owner 10 as the merge must write it: the keys before the first
        // one that reaches the smallest removed document as they were, then
        // the rest of both sides in runs of 250.
        // Without the owner in the update, each key just loses its removed
        // documents.
        const uint32_t m = removed.GetAt(0);
        const bool both = std::any_of(c.update.begin(), c.update.end(), [](auto p) { return p.first == 10; });
        auto addKeys = [](std::vector<Key>& to, const LinkRun& run) {
            if (run.count)
                CompressLinks::EncodeRun(run, [&](const uint8_t* key) {
                    to.push_back(Key(key, key + 6 + btree_format::Get16(key)));
                });
        };
        std::vector<Key> expected10;
        std::set<uint32_t> rest;
        bool reached = false;
        for (const Key& k : packedKeys(t)) {
            LinkRun run, kept;
            CompressLinks::DecodeKey(run, k.data());
            if (run.owner != 10) continue;
            reached = reached || (both && run.documents[run.count - 1] >= m);
            kept.owner = 10;
            for (uint32_t i = 0; i < run.count; ++i) {
                if (removed.Contains(run.documents[i])) continue;
                if (reached) rest.insert(run.documents[i]);
                else kept.documents[kept.count++] = run.documents[i];
            }
            addKeys(expected10, kept);
        }
        for (auto [owner, d] : c.update)
            if (owner == 10) rest.insert(d);
        std::vector<uint32_t> restList(rest.begin(), rest.end());
        for (size_t at = 0; at < restList.size(); at += link_keys::kMaxRun) {
            LinkRun run;
            run.owner = 10;
            for (size_t i = at; i < restList.size() && run.count < link_keys::kMaxRun; ++i)
                run.documents[run.count++] = restList[i];
            addKeys(expected10, run);
        }
        std::set<std::pair<uint32_t, uint32_t>> expectedPairs(c.update.begin(), c.update.end());
        for (auto p : own)
            if (!removed.Contains(p.second)) expectedPairs.insert(p);

        DocArray released;
        t.Merge(&o, removed, released);

        std::vector<Key> got10;
        std::set<std::pair<uint32_t, uint32_t>> gotPairs;
        size_t repeats = 0;
        for (const Key& k : packedKeys(t)) {
            LinkRun run;
            CompressLinks::DecodeKey(run, k.data());
            if (run.owner == 10) got10.push_back(k);
            for (uint32_t i = 0; i < run.count; ++i) repeats += !gotPairs.insert({run.owner, run.documents[i]}).second;
        }
        EXPECT_EQ(repeats, 0u);
        EXPECT_EQ(gotPairs, expectedPairs);
        EXPECT_TRUE(got10 == expected10) << got10.size() << " keys of owner 10, expected " << expected10.size();
        // The pairs are found as in any packed tree.
        for (auto [owner, d] : expectedPairs) {
            Key pair = Pair(owner, d);
            ASSERT_EQ(t.Find(pair.data(), 0), 1) << owner << " " << d;
        }
        V("a.db4").FreeRecords(released);
        trees.clear();
        volumes.clear();
        SetUp();
    }
}

// The word index: the same walk with words and their values.
TEST_F(IndexMergeTest, WordListsAreUnitedWithoutRepeatsAndTheUpdatesValues) {
    using Postings = std::map<std::string, std::map<uint32_t, uint32_t>>;  // word -> document -> value
    auto words = [&](const std::string& volume) -> WordsPositions& {
        return static_cast<WordsPositions&>(Keep(std::make_unique<WordsPositions>(&V(volume))));
    };
    auto fill = [](WordsPositions& tree, const Postings& postings) {
        for (const auto& [word, documents] : postings) {
            std::vector<WordPosting> list;
            for (auto [d, v] : documents) list.push_back({d, v});
            tree.AddPostings(word.c_str(), list.data(), uint32_t(list.size()));
        }
    };
    WordsPositions& t = words("a.db4");
    WordsPositions& o = words("b.db4");
    Postings own, update = {{"ALPH", {{50, 2}}},
                            {"ALPHA", {{300, 77}, {601, 5}, {700, 6}}},
                            {"GAMMA", {{42, 1}}},
                            {"X-1", {{15, 255}, {25, 255}}}};  // no values: they read as 255
    for (uint32_t d = 1; d <= 600; ++d) own["ALPHA"][d] = d % 200 + 1;
    own["BETA"] = {{5, 3}, {6, 4}};
    for (uint32_t d = 10; d <= 20; ++d) own["X-1"][d] = 255;
    auto wordOf = [](uint32_t i) {  // letters only: words with digits carry no values
        std::string w = "W";
        for (int k = 0; k < 3; ++k, i /= 26) w += char('A' + i % 26);
        return w;
    };
    for (uint32_t i = 0; i < 2000; ++i) own[wordOf(i)][1000 + i] = 1;
    own["ZETA"] = {{3000, 9}};
    fill(t, own);
    fill(o, update);
    DocArray removed;
    removed.Insert(6);  // deleted
    Postings expected = own;
    for (const auto& [word, documents] : update)
        for (auto [d, v] : documents) removed.Insert(d);
    for (auto& [word, documents] : expected)
        std::erase_if(documents, [&](const auto& p) { return removed.Contains(p.first) != 0; });
    for (const auto& [word, documents] : update)
        for (auto [d, v] : documents) expected[word][d] = v;
    t.UnlockWrite();
    o.UnlockWrite();
    const std::set<uint32_t> oldPages = PageRecords("a.db4", 'S');

    struct Log : DataBaseYield {
        void Progress(uint32_t count, uint32_t done, uint32_t total) override { calls.push_back({count, done, total}); }
        std::vector<std::vector<uint32_t>> calls;
    } log;
    DocArray released;
    t.MergePostings(&o, removed, &log, 20, 100, released);

    Postings got;
    size_t repeats = 0;
    std::vector<Key> alpha;
    {
        BTreeUse use(&t);
        Key key(VarSizeKey::kKeyBufferSize);
        for (int more = t.First(key.data()); more; more = t.Next(key.data(), nullptr, 0)) {
            WordPostingList list;
            list.DecodeKey(key.data());
            if (std::string(list.word) == "ALPHA") alpha.push_back(Key(key.begin(), key.begin() + 2 + StoredWordKeySize(key.data())));
            for (uint32_t i = 0; i < list.count; ++i)
                repeats += !got[list.word].insert({list.documents[i], list.values[i]}).second;
        }
    }
    EXPECT_EQ(repeats, 0u);
    EXPECT_TRUE(got == expected);
    // Every "ALPHA" key reaches the smallest removed document (6): the
    // word's list is written anew in lists of 250.
    std::vector<Key> wanted;
    WordPostingList list;
    list.SetWord("ALPHA");
    auto flush = [&] {
        uint8_t key[word_keys::kKeyBufferSize];
        for (uint32_t start = 0;;) {
            start = list.EncodeKey(start, key);
            wanted.push_back(Key(key, key + 2 + StoredWordKeySize(key)));
            if (!start) break;
        }
        list.count = 0;
    };
    for (auto [d, v] : expected["ALPHA"]) {
        list.documents[list.count] = d;
        list.values[list.count++] = v;
        if (list.count == word_keys::kMaxDocuments) flush();
    }
    if (list.count) flush();
    EXPECT_TRUE(alpha == wanted) << alpha.size() << " keys, expected " << wanted.size();
    {
        BTreeUse use(&t);
        uint8_t key[VarSizeKey::kKeyBufferSize];
        for (const std::string& word : {std::string("ALPH"), std::string("ALPHA"), wordOf(1999), std::string("ZETA")})
            EXPECT_EQ(t.SeekWordFrom(key, word.c_str(), 0), 1) << word;
    }

    // The walk over the root's keys counted for 10 steps of the caller's 100.
    ASSERT_FALSE(log.calls.empty());
    for (size_t i = 0; i < log.calls.size(); ++i) {
        EXPECT_EQ(log.calls[i][0], 0u);
        EXPECT_GE(log.calls[i][1], 20u);
        EXPECT_LE(log.calls[i][1], 30u);
        EXPECT_EQ(log.calls[i][2], 100u);
        if (i) {
            EXPECT_GE(log.calls[i][1], log.calls[i - 1][1]);
        }
    }
    std::set<uint32_t> gotPages;
    for (int32_t i = 0; i < released.Count(); ++i) gotPages.insert(released.GetAt(uint32_t(i)));
    EXPECT_EQ(gotPages, oldPages);
}

}  // namespace
