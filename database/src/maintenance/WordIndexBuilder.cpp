// WordIndexBuilder: writes a word-index tree bottom-up from keys arriving in ascending order instead of inserting
// them one by one.
#include "maintenance/WordIndexBuilder.h"

#include <cstring>
#include <new>

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/wordindex/WordKeys.h"

using namespace btree_format;

namespace {

constexpr uint32_t kSlot = 2;   // a slot of the offset table
constexpr uint32_t kChild = 4;  // a child pointer

}  // namespace

WordIndexBuilder::WordIndexBuilder(BTree& t) : tree(t), queue(t) {
    page.reset(new (std::nothrow) uint8_t[kPageSize]);
    if (!page) ThrowError(kErrNoMemory);
}

WordIndexBuilder::~WordIndexBuilder() = default;

uint32_t WordIndexBuilder::Used(const Level& level) {
    const uint32_t n = uint32_t(level.ends.size());
    return kSlot * n + uint32_t(level.keys.size()) + (level.inner ? kChild * (n + 1) : 0);
}

void WordIndexBuilder::Append(Level& level, const uint8_t* stored, uint32_t size, uint32_t child) {
    level.keys.insert(level.keys.end(), stored, stored + size);
    level.ends.push_back(uint32_t(level.keys.size()));
    if (level.inner) level.children.push_back(child);
}

void WordIndexBuilder::AddKey(const uint8_t* key) {
    try {
        Arrive(0, key + 2, StoredWordKeySize(key), 0);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

void WordIndexBuilder::Arrive(uint32_t i, const uint8_t* stored, uint32_t size, uint32_t child) {
    if (i == levels.size()) {
        levels.emplace_back();
        levels.back().inner = i > 0;
    }
    Level* level = &levels[i];
    if (level->held) {
        // The page is complete: out it goes, and the held key becomes the
        // separator before the page that starts with this key.
        const uint32_t block = WriteLevel(*level, level->heldChild);
        std::vector<uint8_t> separator;
        separator.swap(level->heldKey);
        level->held = false;
        Arrive(i + 1, separator.data(), uint32_t(separator.size()), block);
        level = &levels[i];  // the vector may have grown
        Append(*level, stored, size, child);
        return;
    }
    const uint32_t need = size + kSlot + (level->inner ? 2 * kChild : 0);
    if (level->ends.empty() || Used(*level) + need <= kBudget) {
        Append(*level, stored, size, child);
        return;
    }
    level->held = true;
    level->heldKey.assign(stored, stored + size);
    level->heldChild = child;
}

uint32_t WordIndexBuilder::WriteLevel(Level& level, uint32_t lastChild) {
    uint8_t* p = page.get();
    memset(p, 0, kPageSize);
    const uint32_t n = uint32_t(level.ends.size());
    Put16(p + kOffAttribute, tree.Attribute());
    Put16(p + kOffArea, tree.Area());
    SetKeyCount(p, int32_t(n));
    p[kOffInner] = level.inner ? 1 : 0;
    // Offset table, then the entries; an inner page has child 0 first and
    // the child after every entry.
    uint8_t* table = p + kKeyArea;
    uint8_t* region = table + kSlot * n;
    uint32_t at = 0;
    if (level.inner) {
        Put32(region, level.children[0]);
        at = kChild;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t start = k ? level.ends[k - 1] : 0, bytes = level.ends[k] - start;
        memcpy(region + at, level.keys.data() + start, bytes);
        at += bytes;
        if (level.inner) {
            Put32(region + at, k + 1 < n ? level.children[k + 1] : lastChild);
            // Seen from the table an entry spans the child before it.
            Put16(table + kSlot * k, uint16_t(at));
            at += kChild;
        } else {
            Put16(table + kSlot * k, uint16_t(at));
        }
    }
    const uint32_t block = queue.Put(p);
    level.keys.clear();
    level.ends.clear();
    level.children.clear();
    return block;
}

uint32_t WordIndexBuilder::Finish() {
    uint32_t below = 0;
    try {
        for (uint32_t i = 0; i < levels.size(); ++i) {
            Level& level = levels[i];
            if (level.held) {
                // Past the budget, but well within a page: 2721 + 260 < 4082.
                Append(level, level.heldKey.data(), uint32_t(level.heldKey.size()), level.heldChild);
                level.held = false;
            }
            below = WriteLevel(level, below);
        }
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    levels.clear();
    return queue.Finish(below);
}
