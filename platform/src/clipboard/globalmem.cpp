// Global memory blocks. Every block lives in one table keyed by its handle:
// a fixed block's handle is the address of its bytes, a moveable block's
// the address of its table record, so either kind is found in one look-up
// and a freed handle is refused instead of touching freed memory.
#include "platform/globalmem.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace {

struct Block {
    unsigned char* bytes = nullptr;  // malloc'ed, at least one byte
    SIZE_T size = 0;                 // bytes asked for
    UINT flags = 0;
    int locks = 0;
};

struct Table {
    std::unordered_map<uintptr_t, std::unique_ptr<Block>> blocks;  // by handle
};

Table& T() {
    static Table* table = new Table();  // blocks may be freed from static destructors
    return *table;
}

Block* Find(HGLOBAL handle, uintptr_t* key = nullptr) {
    auto& blocks = T().blocks;
    auto it = blocks.find(reinterpret_cast<uintptr_t>(handle));
    if (it == blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (key) *key = it->first;
    return it->second.get();
}

unsigned char* Allocate(SIZE_T bytes, bool zero) {
    SIZE_T n = bytes ? bytes : 1;
    void* p = zero ? std::calloc(n, 1) : std::malloc(n);
    return static_cast<unsigned char*>(p);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (flags & ~(GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_NOT_BANKED |
                  GMEM_SHARE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->bytes = Allocate(bytes, flags & GMEM_ZEROINIT);
    if (!block->bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = bytes;
    block->flags = flags;
    uintptr_t handle =
        (flags & GMEM_MOVEABLE) ? reinterpret_cast<uintptr_t>(block.get()) : reinterpret_cast<uintptr_t>(block->bytes);
    Table& t = T();
    t.blocks[handle] = std::move(block);
    return reinterpret_cast<HGLOBAL>(handle);
}

void* GlobalLock(HGLOBAL handle) {
    Block* b = Find(handle);
    if (!b) return nullptr;
    if (b->flags & GMEM_MOVEABLE) ++b->locks;
    return b->bytes;
}

BOOL GlobalUnlock(HGLOBAL handle) {
    Block* b = Find(handle);
    if (!b) return FALSE;
    if (b->locks > 0) --b->locks;
    if (b->locks > 0) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    Block* b = Find(handle);
    return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    uintptr_t key;
    Block* b = Find(handle, &key);
    if (!b) return handle;
    Table& t = T();
    std::free(b->bytes);
    t.blocks.erase(key);
    return nullptr;
}

namespace platform {
size_t GlobalBlockCount() { return T().blocks.size(); }
}  // namespace platform
