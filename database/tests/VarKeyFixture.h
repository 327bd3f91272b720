// Verbs for tests of variable-size key trees: write access for any key
// class, the shape of a tree, walks over its keys, and reopening the volume
// with the trees made again.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "BTreeFixture.h"
#include "TestLanguage.h"
#include "TreeShape.h"
#include "database/keys/VarSizeKey.h"

// A key class with what a test needs beside its own operations.
template <class Tree>
class Writable : public Shaped<Tree> {
public:
    using Shaped<Tree>::Shaped;

    // The tree's write lock (the fixture's trees hold it from the start).
    void TakeWrite() { this->LockWrite(); }
    void ReleaseWrite() { this->UnlockWrite(); }

    // The key at the tree's position as a key buffer of its length; empty
    // when the position is on no key.
    std::vector<uint8_t> KeyHere() {
        BTreeUse use(this);
        std::vector<uint8_t> key(VarSizeKey::kKeyBufferSize);
        if (!this->KeyAtPosition(key.data())) return {};
        key.resize(6 + btree_format::Get16(key.data()));
        return key;
    }

    // For every key in order, the place (left to right) of the page at level
    // whose subtree holds it; -1 for a key stored above that level.
    std::vector<int> Owners(size_t level) {
        BTreeUse use(this);
        std::vector<int> owners;
        int next = 0;
        this->RefreshHeader();
        if (this->currentPage) WalkOwners(this->currentPage, 0, level, -1, next, owners);
        this->currentPage = 0;
        return owners;
    }

private:
    void WalkOwners(uint32_t d, size_t depth, size_t level, int owner, int& next, std::vector<int>& owners) {
        if (depth == level) owner = next++;
        const uint8_t* page = this->PageOf(d);
        const int n = btree_format::KeyCount(page);
        const bool inner = btree_format::IsInner(page);
        for (int i = 0; i <= n; ++i) {
            if (inner) {
                this->currentPage = d;
                this->currentIndex = i;
                WalkOwners(this->RootDescr(), depth + 1, level, owner, next, owners);
            }
            if (i < n) owners.push_back(owner);
        }
    }
};

class VarTreeTest : public BTreeTest {
protected:
    void SetUp() override {
        BTreeTest::SetUp();
        UseTestLanguage();
    }
    void TearDown() override {
        varTrees.clear();
        BTreeTest::TearDown();
    }

    // Upper case of the shipped tables instead of the fixture's scrambled ones.
    void UseTestLanguage() { volume->SetLanguageBlock(TestLanguage().LanguageBlock()); }

    // A tree of a key class on a root entry of the structure, with write access.
    template <class Tree>
    Writable<Tree>& Make(uint16_t area = kArea, uint16_t attribute = kAttribute) {
        auto make = [this, area, attribute]() -> BTree* {
            auto tree = std::make_unique<Writable<Tree>>(volume.get(), attribute, area);
            uint32_t ordinal = 0;
            const uint32_t offset = EntryOffset(area, attribute, ordinal);
            tree->SetRootEntry(offset, ordinal);
            tree->TakeWrite();
            Writable<Tree>* made = tree.get();
            varTrees.push_back(std::move(tree));
            releasers.push_back([made] { made->ReleaseWrite(); });
            return made;
        };
        makers.push_back(make);
        return *static_cast<Writable<Tree>*>(make());
    }

    template <class Tree>
    Writable<Tree>& Again(size_t index) {
        return *static_cast<Writable<Tree>*>(varTrees[index].get());
    }

    // Flushes the trees and writes their root entries, closes the volume
    // (running whileClosed) and opens it again with the trees made anew.
    void ReopenTrees(const std::function<void()>& whileClosed = {}) {
        for (auto& release : releasers) release();
        releasers.clear();
        varTrees.clear();
        CloseVolume();
        if (whileClosed) whileClosed();
        OpenVolume(false);
        UseTestLanguage();
        for (auto& make : makers) make();
    }

    // The keys of a tree in order as key buffers of their length, from the
    // lower bound of start (the zero key when empty): Find, then Next with
    // a cursor.
    static std::vector<std::vector<uint8_t>> ScanKeys(BTree& tree, const std::vector<uint8_t>& start = {}) {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> key(tree.KeySize(), 0);
        std::copy(start.begin(), start.end(), key.begin());
        auto take = [&] { out.emplace_back(key.begin(), key.begin() + 6 + btree_format::Get16(key.data())); };
        if (!tree.Find(key.data(), 1)) return out;
        take();
        BTreeCursor cursor{};
        tree.Revalidate(&cursor, key.data());
        while (tree.Next(key.data(), &cursor, 0)) take();
        return out;
    }

    // Every key of a tree in order, walked from the last one with Prev.
    static std::vector<std::vector<uint8_t>> ScanBackward(BTree& tree) {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> key(tree.KeySize(), 0);
        auto take = [&] { out.emplace_back(key.begin(), key.begin() + 6 + btree_format::Get16(key.data())); };
        if (!tree.Last(key.data())) return out;
        take();
        BTreeCursor cursor{};
        tree.Revalidate(&cursor, key.data());
        while (tree.Prev(key.data(), &cursor)) take();
        std::reverse(out.begin(), out.end());
        return out;
    }

    std::vector<std::unique_ptr<BTree>> varTrees;
    std::vector<std::function<BTree*()>> makers;
    std::vector<std::function<void()>> releasers;
};
