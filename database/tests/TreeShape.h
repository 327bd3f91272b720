// The shape of a tree for tests: the key counts of its pages.
#pragma once

#include <vector>

#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeFormat.h"

// A key class that also tells the key counts of its pages.
template <class Tree>
class Shaped : public Tree {
public:
    using Tree::Tree;

    // Key counts of the pages, level by level from the root, left to right
    // (reads every page).
    std::vector<std::vector<int>> Levels() {
        BTreeUse use(this);
        std::vector<std::vector<int>> levels;
        this->RefreshHeader();
        if (this->currentPage) Walk(this->currentPage, 0, levels);
        this->currentPage = 0;
        return levels;
    }

private:
    void Walk(uint32_t d, size_t level, std::vector<std::vector<int>>& levels) {
        if (levels.size() <= level) levels.emplace_back();
        const uint8_t* page = this->PageOf(d);
        const int n = btree_format::KeyCount(page);
        levels[level].push_back(n);
        if (!btree_format::IsInner(page)) return;
        for (int i = 0; i <= n; ++i) {
            this->currentPage = d;
            this->currentIndex = i;
            Walk(this->RootDescr(), level + 1, levels);
        }
    }
};
