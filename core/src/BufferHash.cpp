// BufferHash, the process-wide pool of 4 KB pages every large in-memory structure takes its memory from: handles,
// page moves and the memory budget.
#include "core/BufferHash.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/FreeDeleter.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kChunkBytes = kPoolPageSize * kPoolChunkPages;
// Chunks the 16-bit handles can name; the last one only up to handle 0xFFFF.
constexpr uint32_t kMaxChunks = (kPoolMaxPages + kPoolChunkPages - 1) / kPoolChunkPages;
// What MakeRoom keeps free beyond the request: one chunk block.
constexpr uint64_t kSlack = kChunkBytes;
// Blocks of emptied chunks kept for the next allocations.
constexpr uint64_t kMaxIdleBytes = 64 * kChunkBytes;

BufferHash* gPool = nullptr;  // the pool, or null while no one needs it

// Highest first position a request of `two` may take in chunk c so that
// every page it covers has a handle.
uint32_t LastPosition(uint32_t c, int two) {
    uint32_t last = two ? kPoolChunkPages - 2 : kPoolChunkPages - 1;
    uint32_t maxPage = kPoolMaxPages - 1 - c * kPoolChunkPages;  // handle 0xFFFF is page index 0xFFFE
    if (two) maxPage = maxPage ? maxPage - 1 : 0;
    return maxPage < last ? maxPage : last;
}

}  // namespace

uint32_t MemoryBudget() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    if (status.dwAvailPhys <= 0x3FFFF) return 65536;
    uint64_t budget = uint64_t(status.dwAvailPhys) / 4;
    const uint64_t most = uint64_t(kPoolMaxPages) * kPoolPageSize;
    return uint32_t(budget < most ? budget : most);
}

BufferHash::BufferHash() : budget(MemoryBudget()) {}

BufferHash::~BufferHash() {
    for (page& c : chunks) free(c.block);
}

BufferHash& BufferHash::Get() {
    if (!gPool) {
        gPool = new (std::nothrow) BufferHash();
        if (!gPool) ThrowError(kErrNoMemory);
    }
    return *gPool;
}

BufferHash::page& BufferHash::ChunkOf(uint16_t handle) {
    uint32_t c = uint32_t(handle - 1) >> 3;
    if (handle == 0 || c >= chunks.Count()) ThrowError(kErrInternal, handle);
    return chunks[c];
}

uint16_t BufferHash::CheckInUse(uint16_t handle, int two) {
    page& c = ChunkOf(handle);
    uint32_t pos = uint32_t(handle - 1) & 7;
    if (two && pos == kPoolChunkPages - 1) ThrowError(kErrInternal, handle);
    uint16_t bits = uint16_t((two ? 3u : 1u) << pos);
    if ((c.mask & bits) != bits) ThrowError(kErrInternal, handle);
    return bits;
}

uint16_t BufferHash::Alloc(int two) {
    BufferHash& pool = Get();
    uint32_t need = two ? 2 * kPoolPageSize : kPoolPageSize;
    MakeRoom(need);
    // MakeRoom may have run users' releases; the pool itself stays (it is
    // never destroyed during a pass).
    uint16_t handle = pool.Take(two);
    pool.used += need;
    pool.pagesInUse += two ? 2 : 1;
    return handle;
}

// Finds and marks the pages; leaves the counts to the caller so that a
// failure changes nothing.
uint16_t BufferHash::Take(int two) {
    const uint16_t wanted = two ? 3 : 1;
    for (uint32_t c = lowestFree; c < chunks.Count(); c++) {
        page& chunk = chunks[c];
        if (chunk.mask == 0xFF) continue;
        lowestFree = c;
        uint32_t last = LastPosition(c, two);
        for (uint32_t pos = 0; pos <= last; pos++) {
            uint16_t bits = uint16_t(wanted << pos);
            if (chunk.mask & bits) continue;
            if (!chunk.block) {
                chunk.block = malloc(kChunkBytes);
                if (!chunk.block) ThrowError(kErrNoMemory);
            } else if (chunk.mask == 0) {
                idleBytes -= kChunkBytes;
            }
            chunk.mask |= bits;
            return uint16_t(c * kPoolChunkPages + pos + 1);
        }
    }
    uint32_t c = chunks.Count();
    if (c >= kMaxChunks) ThrowError(kErrArray64K);
    std::unique_ptr<void, FreeDeleter> block(malloc(kChunkBytes));
    if (!block) ThrowError(kErrNoMemory);
    chunks.Grow(1);
    chunks[c] = page{wanted, block.release()};
    lowestFree = c;
    return uint16_t(c * kPoolChunkPages + 1);
}

void BufferHash::Give(uint16_t handle, int two) {
    uint16_t bits = CheckInUse(handle, two);
    uint32_t c = uint32_t(handle - 1) >> 3;
    page& chunk = chunks[c];
    chunk.mask &= uint16_t(~bits);
    if (c < lowestFree) lowestFree = c;
    uint32_t n = two ? 2 * kPoolPageSize : kPoolPageSize;
    used = used >= n ? used - n : 0;
    if (chunk.mask == 0) {
        // An emptied chunk is usually refilled at once; its block stays for
        // that while the pages in use and the idle blocks fit the budget.
        if (idleBytes + kChunkBytes <= kMaxIdleBytes && used + idleBytes + kChunkBytes <= budget) {
            idleBytes += kChunkBytes;
        } else {
            free(chunk.block);
            chunk.block = nullptr;
        }
    }
    pagesInUse -= two ? 2 : 1;
}

void BufferHash::FreePage(uint16_t handle) { Free(handle, 0); }

void BufferHash::Free(uint16_t handle, int two) {
    if (!gPool || handle == 0) return;
    gPool->Give(handle, two);
}

void* BufferHash::PageAddress(uint16_t handle) {
    if (handle == 0) return nullptr;
    if (!gPool) ThrowError(kErrInternal, handle);
    page& c = gPool->ChunkOf(handle);
    if (!c.block) ThrowError(kErrInternal, handle);
    return static_cast<uint8_t*>(c.block) + ((uint32_t(handle - 1) & 7) * kPoolPageSize);
}

uint16_t BufferHash::MovePage(uint16_t handle, int two) {
    if (!gPool) ThrowError(kErrInternal, handle);
    gPool->CheckInUse(handle, !two);
    uint16_t moved = Alloc(two);
    // The old pages are still in use, so their block has not moved.
    memcpy(PageAddress(moved), PageAddress(handle), kPoolPageSize);
    gPool->Give(handle, !two);
    return moved;
}

void BufferHash::Reserve(uint32_t n) {
    BufferHash& pool = Get();
    MakeRoom(n);
    pool.used += n;
}

void BufferHash::Release(uint32_t n) {
    if (gPool && n < gPool->used) gPool->used -= n;
}

void BufferHash::MakeRoom(uint32_t n) {
    BufferHash& pool = Get();
    if (pool.busy) return;
    pool.busy = true;
    auto shortOfRoom = [&] { return pool.used + n + kSlack > pool.budget; };
    try {
        BuffersUser* start = pool.head;
        // A release may add or remove users; bounding the pass by the users
        // present at its start keeps it finite even when start goes away.
        uint32_t asks = pool.userCount;
        while (pool.head && shortOfRoom() && asks--) {
            pool.head->Release();
            if (!pool.head) break;
            pool.head = pool.head->next;
            if (pool.head == start) break;
        }
    } catch (...) {
        // A user that fails to release must not fail the request.
    }
    if (pool.head) pool.head = pool.head->next;
    pool.busy = false;
}

void BufferHash::AddUser(BuffersUser* user) {
    BufferHash& pool = Get();
    if (!pool.head) {
        user->next = user->previous = user;
    } else {
        user->previous = pool.head;
        user->next = pool.head->next;
        pool.head->next->previous = user;
        pool.head->next = user;
    }
    pool.head = user;
    pool.userCount++;
}

bool BufferHash::RemoveUser(BuffersUser* user) {
    if (!gPool || !user->next) return !gPool || !gPool->head;
    BufferHash& pool = *gPool;
    if (user->next == user) {
        pool.head = nullptr;
    } else {
        user->previous->next = user->next;
        user->next->previous = user->previous;
        if (pool.head == user) pool.head = user->next;
    }
    user->next = user->previous = nullptr;
    pool.userCount--;
    return pool.head == nullptr;
}

uint64_t BufferHash::Used() { return gPool ? gPool->used : 0; }

uint32_t BufferHash::Budget() { return Get().budget; }

uint32_t BufferHash::SetBudget(uint32_t bytes) {
    BufferHash& pool = Get();
    uint32_t old = pool.budget;
    pool.budget = bytes;
    return old;
}

uint32_t BufferHash::PagesInUse() { return gPool ? gPool->pagesInUse : 0; }

BuffersUser::BuffersUser() { BufferHash::AddUser(this); }

BuffersUser::~BuffersUser() {
    // The last user takes the pool with it, except inside a release pass,
    // which still runs on the pool; the pool then stays for the next user.
    if (BufferHash::RemoveUser(this) && gPool && !gPool->busy) {
        delete gPool;
        gPool = nullptr;
    }
}

namespace {

// Keeps the pool alive from start-up to exit, so that pages held by objects
// that are not users stay valid when the last cache goes.
class ProcessUser final : public BuffersUser {};
ProcessUser gProcessUser;

}  // namespace
