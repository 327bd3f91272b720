// Verbs for B-tree tests: a volume in a fresh folder (with its page cache), a
// tree of 8-byte-or-longer keys on it, write access, flush and reopen, scans,
// the shape of the tree, and damage to its page records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "TreeShape.h"
#include "VolumeFixture.h"
#include "core/BufferHash.h"
#include "core/Crc16.h"
#include "database/btree/BTreeCache.h"
#include "database/keys/FixedSizeKey.h"
#include "volume/VolumeInternals.h"

// Keys {u32 value, u32 document} followed by filler bytes up to the key
// size, ordered by value, then document (as the link index orders them).
class TestKey : public Shaped<FixedSizeKey> {
public:
    TestKey(DataBaseVolume* v, uint16_t attribute, uint16_t area, uint32_t keySize)
        : Shaped(v, attribute, area, keySize) {}

    void MakeKey(void* key, const void* value, uint32_t document) override {
        memset(key, 0, keySize);
        memcpy(key, value, 4);
        btree_format::Put32(static_cast<uint8_t*>(key) + 4, document);
    }
    uint32_t SplitKey(const void* key, void* valueOut) override {
        if (valueOut) memcpy(valueOut, key, 4);
        return btree_format::Get32(static_cast<const uint8_t*>(key) + 4);
    }
    int CompareKeys(const void* a, const void* b, int mode) override {
        const auto* x = static_cast<const uint8_t*>(a);
        const auto* y = static_cast<const uint8_t*>(b);
        uint32_t va = btree_format::Get32(x), vb = btree_format::Get32(y);
        if (va != vb) return va < vb ? -1 : 1;
        if (mode == 2) return 0;
        uint32_t da = btree_format::Get32(x + 4), db = btree_format::Get32(y + 4);
        return da < db ? -1 : da > db ? 1 : 0;
    }

    void SetCompressed(int on) { compressed = on; }

    // The tree's write lock (the fixture's trees hold it from the start).
    void TakeWrite() { LockWrite(); }
    void ReleaseWrite() { UnlockWrite(); }

    // The child pointers of the root page as cached (null when not cached).
    std::optional<std::vector<uint32_t>> CachedRootChildren() {
        uint32_t d = CachedChild(0, root);
        if (!d || !cache->EntryOf(d)->InMemory()) return std::nullopt;
        uint8_t* page = cache->EntryOf(d)->Address();
        std::vector<uint32_t> children;
        if (btree_format::IsInner(page)) {
            for (int32_t i = 0; i <= btree_format::KeyCount(page); ++i) children.push_back(ChildAt(page, uint32_t(i)));
        }
        return children;
    }
    bool RootChanged() {
        uint32_t d = CachedChild(0, root);
        return d && cache->EntryOf(d)->Changed();
    }
};

// Sets the pool's budget for a scope.
class PoolBudget {
public:
    explicit PoolBudget(uint32_t bytes) : old(BufferHash::SetBudget(bytes)) {}
    ~PoolBudget() { BufferHash::SetBudget(old); }
    PoolBudget(const PoolBudget&) = delete;
    PoolBudget& operator=(const PoolBudget&) = delete;

private:
    uint32_t old;
};

class BTreeTest : public VolumeTest {
protected:
    static constexpr uint16_t kArea = 5, kAttribute = 1;            // an indexed attribute of the structure
    static constexpr uint16_t kOtherArea = 3, kOtherAttribute = 9;  // another one

    void SetUp() override { OpenVolume(true); }
    void TearDown() override { CloseVolume(); }

    void OpenVolume(bool create) {
        volume = create ? CreateWithStructure() : Open();
        if (!create) volume->LoadKeyRoots(volume_format::kDetailKeyRootsCheck);
        cache = &VolumeInternals::PageCache(*volume);
    }
    void CloseVolume() {
        trees.clear();
        cache = nullptr;
        volume.reset();
    }

    // A tree on its root entry, with write access.
    TestKey& MakeTree(uint32_t keySize = 8, int compressed = 0, uint16_t area = kArea,
                      uint16_t attribute = kAttribute) {
        auto tree = std::make_unique<TestKey>(volume.get(), attribute, area, keySize);
        tree->SetCompressed(compressed);
        uint32_t ordinal = 0;
        uint32_t offset = EntryOffset(area, attribute, ordinal);
        tree->SetRootEntry(offset, ordinal);
        tree->TakeWrite();
        trees.push_back(std::move(tree));
        return *trees.back();
    }

    uint32_t EntryOffset(uint16_t area, uint16_t attribute, uint32_t& ordinal) {
        const uint32_t at = RootEntryOffset(*volume, area, attribute, ordinal);
        if (!at) ADD_FAILURE() << "no root entry for " << area << "/" << attribute;
        return at;
    }

    // Flushes and writes the root entries, closes everything and opens the
    // volume again (running whileClosed in between); the trees are made
    // again with the same key sizes.
    void Reopen(const std::function<void()>& whileClosed = {}) {
        struct Made {
            uint32_t keySize;
            int compressed;
            uint16_t area, attribute;
        };
        std::vector<Made> made;
        for (auto& t : trees) {
            t->ReleaseWrite();
            made.push_back({t->KeySize(), t->Compressed(), t->Area(), t->Attribute()});
        }
        CloseVolume();
        if (whileClosed) whileClosed();
        OpenVolume(false);
        for (const Made& m : made) MakeTree(m.keySize, m.compressed, m.area, m.attribute);
    }

    std::vector<uint8_t> Key(TestKey& tree, uint64_t v) {
        std::vector<uint8_t> key(tree.KeySize());
        uint32_t value = uint32_t(v >> 32);
        tree.MakeKey(key.data(), &value, uint32_t(v));
        for (size_t i = 8; i < key.size(); ++i) key[i] = uint8_t(v * 31 + i);
        return key;
    }
    static uint64_t Number(const std::vector<uint8_t>& key) {
        return uint64_t(btree_format::Get32(key.data())) << 32 | btree_format::Get32(key.data() + 4);
    }

    void Insert(TestKey& tree, uint64_t v) { tree.Insert(Key(tree, v).data()); }
    void Delete(TestKey& tree, uint64_t v) { tree.Delete(Key(tree, v).data()); }
    // Closes the volume and opens a new one; the pool's budget is set to
    // poolBudget bytes (0: left as it is) while budget lives.
    void FreshVolume(std::optional<PoolBudget>& budget, uint32_t poolBudget) {
        CloseVolume();
        OpenVolume(true);
        if (poolBudget) budget.emplace(poolBudget);
    }
    // One random change against a model: v deleted when held and mayDelete,
    // inserted when not held.
    void Change(TestKey& tree, std::set<uint64_t>& model, uint64_t v, bool mayDelete) {
        if (model.count(v)) {
            if (!mayDelete) return;
            Delete(tree, v);
            model.erase(v);
        } else {
            Insert(tree, v);
            model.insert(v);
        }
    }
    bool Has(TestKey& tree, uint64_t v) {
        std::vector<uint8_t> key = Key(tree, v);
        return tree.Find(key.data(), 0) == 1 && Number(key) == v;
    }

    // Every key in order: the lower bound of the zero key, then Next.
    std::vector<uint64_t> Scan(TestKey& tree, int release = 0) {
        std::vector<uint64_t> out;
        std::vector<uint8_t> key(tree.KeySize(), 0);
        BTreeCursor cursor{};
        if (!tree.Find(key.data(), 1)) return out;
        out.push_back(Number(key));
        tree.Revalidate(&cursor, key.data());
        while (tree.Next(key.data(), &cursor, release)) out.push_back(Number(key));
        return out;
    }

    // File offset of the data of the record at block.
    uint32_t DataOffset(uint32_t block) { return uint32_t(volume->BlockOffset(block)) + volume_format::kFrameSize; }

    // Rewrites the closed file's 'L' page record whose data starts at
    // offset through mutate, with a correct check value.
    template <class F>
    void RewritePlainPage(uint32_t offset, F mutate) {
        std::string data = Bytes().substr(offset, btree_format::kStoredSize);
        mutate(reinterpret_cast<uint8_t*>(data.data()));
        Poke(offset - 2, Le16(Crc16(data.data(), btree_format::kStoredSize, 0)));
        Poke(offset, data);
    }

    std::unique_ptr<DataBaseVolume> volume;
    LinkHash* cache = nullptr;  // the volume's
    std::vector<std::unique_ptr<TestKey>> trees;
};

