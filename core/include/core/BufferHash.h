// The shared page pool.
//
// Every large in-memory structure (paged texts, document-number sets, page
// caches of the indexes, caches of documents, forms and pictures) takes its
// memory as 4 KB pages from one process-wide pool, addressed by 16-bit page
// handles rather than pointers. Pages come eight to a 32 KB block ("chunk"),
// so the heap sees few large blocks.
//
// Page handle: chunk * 8 + page + 1; 0 means no page. A two-page allocation
// is named by its first page and covers that page and the next one of the
// same chunk (8 KB contiguous).
//
// The pool counts the bytes it hands out (plus outside reservations) against
// a budget derived from the machine's free memory. Before it grows past the
// budget it asks its users (`BuffersUser`), one after another in a ring, to
// give memory back. The budget is a target, not a limit: a request proceeds
// whether or not enough was released.
//
// One thread. Page addresses are stable while the page is in use, but only
// handles may be stored: a chunk's block is freed when the chunk empties.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class BuffersUser;

constexpr uint32_t kPoolPageSize = 4096;
constexpr uint32_t kPoolChunkPages = 8;
// Handles are 16-bit, so 65535 pages are the most the pool can name.
constexpr uint32_t kPoolMaxPages = 0xFFFF;

// Available physical memory / 4, or 65536 when at most 0x3FFFF bytes are
// available; never more than the pages the pool can name.
uint32_t MemoryBudget();

class BufferHash {
public:
    // One chunk record. Records are never removed; an emptied chunk keeps
    // mask 0, and its block while the budget leaves room for it.
    struct page {
        uint16_t mask;  // bit j set: page j of the chunk is in use
        void* block;    // 32768 bytes, or null while the chunk is empty
    };

    // One new page; returns its handle. Creates the pool when needed.
    // Errors: 617 (no handle left), 652.
    static uint16_t AllocPage() { return Alloc(0); }
    // One page, or with two set two adjacent pages. Errors: 617, 652.
    static uint16_t Alloc(int two);
    // Frees one page; nothing without a pool. Errors: 600.
    static void FreePage(uint16_t handle);
    // Frees a one- or two-page allocation; handle 0 is ignored.
    // Errors: 600 when the pages are not all in use or the chunk is unknown.
    static void Free(uint16_t handle, int two);
    // Memory of a page (4096 bytes, 8192 for a two-page allocation); null
    // for handle 0. Valid until the page is freed. Errors: 600.
    static void* PageAddress(uint16_t handle);
    static void* Address(uint16_t handle) { return PageAddress(handle); }
    // New allocation of the given size holding the first 4096 bytes of the
    // old one, which is freed as the other size (two set: a one-page
    // allocation grows to two pages; clear: a two-page one shrinks to one).
    // Errors: 617, 652, 600 (nothing changes when the old handle is bad).
    static uint16_t MovePage(uint16_t handle, int two);

    // Counts n bytes allocated outside the pool against the budget, asking
    // the users for room first.
    static void Reserve(uint32_t n);
    // Takes back n reserved bytes when n is below the count; else nothing.
    static void Release(uint32_t n);
    // Asks the users, in ring order, to release memory until used + n +
    // 32768 fits the budget or every user was asked once. Exceptions of a
    // user's release end the pass and are swallowed. Re-entrant calls from a
    // releasing user return at once.
    static void MakeRoom(uint32_t n);

    // Links a user after the current head and makes it the head.
    static void AddUser(BuffersUser* user);
    // Unlinks a user (its next becomes head when it was the head); true when
    // the ring is now empty.
    static bool RemoveUser(BuffersUser* user);

    // Bytes counted against the budget (0 without a pool).
    static uint64_t Used();
    static uint32_t Budget();
    // Replaces the budget of the pool (creating it); returns the old one.
    // Tests use it to make shortages.
    static uint32_t SetBudget(uint32_t bytes);
    // Pages handed out and not freed.
    static uint32_t PagesInUse();

private:
    friend class BuffersUser;

    BufferHash();
    ~BufferHash();
    BufferHash(const BufferHash&) = delete;
    BufferHash& operator=(const BufferHash&) = delete;

    static BufferHash& Get();
    // Chunk record of a handle, or 600.
    page& ChunkOf(uint16_t handle);
    // Bits of a handle's allocation within its chunk, or 600 when they are
    // not all in use.
    uint16_t CheckInUse(uint16_t handle, int two);
    uint16_t Take(int two);
    void Give(uint16_t handle, int two);

    // Chunk records are 16 bytes here, so the table is not held to the
    // 64 KB array limit; the handle range limits it instead.
    class Chunks : public UnsortCore<page, 10, 1> {};

    bool busy = false;              // users are being asked; no nested pass
    uint32_t lowestFree = 0;        // lowest chunk that may have a free page
    Chunks chunks;                  // the chunk table
    BuffersUser* head = nullptr;    // head of the ring of users, or null
    uint32_t userCount = 0;         // users in the ring
    uint64_t used = 0;              // 4096 per page handed out + reservations
    uint32_t budget = 0;            // byte budget, fixed at creation
    uint32_t pagesInUse = 0;        // pages handed out
    uint64_t idleBytes = 0;         // blocks of empty chunks kept for reuse
};

// Holder of memory it can give back to the pool on request: caches that can
// rebuild what they drop. The constructor creates the pool when needed and
// links the user into the ring; the destructor unlinks it, and the last user
// to go destroys the pool with every chunk block. One user in the core lives
// from start-up to exit, so in practice the pool lives as long as the process.
class BuffersUser {
public:
    BuffersUser();
    BuffersUser(const BuffersUser&) = delete;
    BuffersUser& operator=(const BuffersUser&) = delete;

    // Releases whatever can be rebuilt later (cached pages, pool pages); the
    // answer is the user's own. Called by the pool when it runs short; it may
    // free and even allocate pages, and may throw (the pool swallows it).
    virtual int Release() { return 0; }

    BuffersUser* next = nullptr;      // ring links
    BuffersUser* previous = nullptr;

protected:
    // Not virtual: a user is never deleted through this class.
    ~BuffersUser();
};
