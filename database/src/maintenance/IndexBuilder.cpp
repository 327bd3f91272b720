// IndexBuilder: writes a whole B-tree bottom-up from keys in ascending order, one open page per level, with
// fixed-size and variable-size key builders.
#include "maintenance/IndexBuilder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "database/btree/BTree.h"
#include "database/keys/VarSizeKey.h"

using namespace btree_format;

namespace {

constexpr uint32_t kBuildChild = 4;     // a child pointer
constexpr uint32_t kBuildSlot = 2;      // a slot of the offset table of variable keys
constexpr uint32_t kBuildDocument = 4;  // the document before an entry's text

}  // namespace

IndexBuilder::IndexBuilder(BTree* t, Pages pages) : tree(t) {
    if (pages == Pages::kQueued) queue = std::make_unique<PageWriteQueue>(*t);
}

IndexBuilder::~IndexBuilder() {
    for (uint32_t i = 0; i < levels.Count(); ++i) free(levels[i].page);
}

uint8_t* IndexBuilder::OpenLevel() {
    std::unique_ptr<uint8_t, FreeDeleter> owned(static_cast<uint8_t*>(calloc(1, kPageSize)));
    if (!owned) ThrowError(kErrNoMemory);
    const uint32_t level = levels.Count();
    levels.Grow(1);
    uint8_t* page = owned.release();
    levels[level].page = page;
    Put16(page + kOffAttribute, tree->Attribute());
    Put16(page + kOffArea, tree->Area());
    page[kOffInner] = level ? 1 : 0;
    return page;
}

uint32_t IndexBuilder::WritePage(uint8_t* page, uint8_t* recordBuffer, uint8_t* work) {
    return queue ? queue->Put(page) : tree->WritePage(page, kProvisional, recordBuffer, work, 0);
}

uint32_t IndexBuilder::WriteLevel(uint32_t level, uint8_t* recordBuffer, uint8_t* work) {
    uint8_t* page = levels[level].page;
    const uint32_t block = WritePage(page, recordBuffer, work);
    // Cleared, so that no byte of a written page shows in the next one.
    memset(page + kKeyArea, 0, kPageSize - kKeyArea);
    SetKeyCount(page, 0);
    return block;
}

void IndexBuilder::SetChildBefore(uint8_t* page, uint32_t at, uint32_t block) {
    Put32(page + kKeyArea + at - kBuildChild, block);
}

void IndexBuilder::Finish(uint8_t* recordBuffer, uint8_t* work) {
    uint32_t w = 0;
    for (uint32_t level = 0; level < levels.Count(); ++level) {
        uint8_t* page = levels[level].page;
        if (level) SetChildBefore(page, tree->KeyOffset(uint32_t(KeyCount(page)), page), w);
        w = WritePage(page, recordBuffer, work);
    }
    if (queue) w = queue->Finish(w);
    for (uint32_t i = 0; i < levels.Count(); ++i) free(levels[i].page);
    levels.Remove(0, levels.Count());
    const uint16_t count = tree->changeCount;
    tree->Clear();
    tree->root = w;
    tree->changeCount = count;
}

void FixedKeyIndexBuilder::AddKey(const void* key, uint8_t* recordBuffer, uint8_t* work) {
    const uint32_t size = tree->KeySize();
    uint32_t w = 0;  // the page completed last, the child before the key
    uint32_t level = 0;
    for (; level < levels.Count(); ++level) {
        uint8_t* page = levels[level].page;
        const uint32_t used = tree->KeyOffset(uint32_t(KeyCount(page)), page);
        if (used + size + (level ? 8 : 0) <= kFillLimit) break;
        if (level) SetChildBefore(page, used, w);
        w = WriteLevel(level, recordBuffer, work);
    }
    uint8_t* page = level < levels.Count() ? levels[level].page : OpenLevel();
    const int32_t n = KeyCount(page);
    const uint32_t at = tree->KeyOffset(uint32_t(n), page);
    memcpy(page + kKeyArea + at, key, size);
    if (level) SetChildBefore(page, at, w);
    SetKeyCount(page, n + 1);
}

void VarKeyIndexBuilder::AddKey(const void* key, uint8_t* recordBuffer, uint8_t* work) {
    const auto* k = static_cast<const uint8_t*>(key);
    const uint32_t length = Get16(k);
    if (length > VarSizeKey::kMaxKeyText) ThrowError(kErrInternal, int32_t(length));
    uint32_t w = 0;
    uint32_t level = 0;
    for (; level < levels.Count(); ++level) {
        uint8_t* page = levels[level].page;
        const uint32_t used = tree->KeyOffset(uint32_t(KeyCount(page)), page);
        if (used + length + (level ? 14 : 6) <= kFillLimit) break;
        if (level) SetChildBefore(page, used, w);
        w = WriteLevel(level, recordBuffer, work);
    }
    uint8_t* page = level < levels.Count() ? levels[level].page : OpenLevel();
    const uint32_t n = uint32_t(KeyCount(page));
    const uint32_t at = tree->KeyOffset(n, page);
    const uint32_t extra = level ? kBuildChild : 0;  // child 0 before the entries of an inner page
    uint8_t* area = page + kKeyArea;
    // The bytes after the offset table move up to open slot n; the entry
    // goes after them, in an inner page with room for the child after it.
    memmove(area + kBuildSlot * (n + 1), area + kBuildSlot * n, at - kBuildSlot * n);
    const uint32_t entry = at + kBuildSlot;
    memcpy(area + entry, k + VarSizeKey::kKeyHead, kBuildDocument + length);
    if (level) SetChildBefore(page, entry, w);
    const uint32_t end = entry + kBuildDocument + length + extra;  // end of the entry and its child
    Put16(area + kBuildSlot * n, uint16_t(end - (kBuildSlot * (n + 1) + extra)));
    SetKeyCount(page, int32_t(n + 1));
}
