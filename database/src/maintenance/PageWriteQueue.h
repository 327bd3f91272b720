// The page records of a bulk-built tree, the leaves of a packed tree packed
// on a second thread while the caller fills the next pages.
//
// The second thread only packs: it reads a queued page and writes its
// record image into the page's slot, and touches nothing else of the engine.
// The caller writes every record itself, in the order the pages were put
// in, so the file gets the same records in the same places, with the same
// bytes, as when the builder writes each page as it completes.
//
// A page put in gets a ticket in place of its block: an inner page names its
// children by their tickets, which are turned into the children's blocks
// when the page is written (they were all put in, and so written, before
// it). Ticket 0 is none: the first page gets 1.
//
// Errors: those of BTree::WritePage, from Put or Finish, and again from
// every later call (no page after a failed one is written); 600 for a child
// that names no earlier page; 652.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BTree;

class PageWriteQueue {
public:
    // Requires: tree outlives the queue; its pages are 4096 bytes.
    explicit PageWriteQueue(BTree& tree);
    // Stops the packer; pages not yet written are dropped.
    ~PageWriteQueue();
    PageWriteQueue(const PageWriteQueue&) = delete;
    PageWriteQueue& operator=(const PageWriteQueue&) = delete;

    // Queues a copy of page (its children, on an inner page, are tickets),
    // writes the pages before it that are ready, and answers its ticket.
    uint32_t Put(const uint8_t* page);
    // Writes every queued page and answers the block of ticket (0 for 0).
    uint32_t Finish(uint32_t ticket);

private:
    static constexpr uint32_t kSlots = 32;  // pages between the threads

    enum class Packed : uint8_t { kNo, kYes, kByWriter };
    struct Slot {
        Packed packed = Packed::kNo;  // guarded by mutex
        std::unique_ptr<uint8_t[]> page;
        std::unique_ptr<uint8_t[]> record;
    };

    void Start();
    void Pack();
    // Writes the oldest queued page; with wait, also one still being packed.
    // False when it is not packed yet.
    bool WriteOldest(bool wait);
    // Write, remembering a failure.
    void Written(Slot& slot);
    void Write(Slot& slot);

    BTree& tree;
    std::vector<Slot> slots;            // none: each page written as it comes
    Slot direct;                        // the page written as it comes
    std::unique_ptr<uint8_t[]> record;  // the caller's page record
    std::unique_ptr<uint16_t[]> work;   // the caller's coder area
    std::unique_ptr<uint16_t[]> packWork;  // the packer's coder area
    std::vector<uint32_t> blocks;       // block of ticket i + 1
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t put = 0, written = 0;  // written: the caller's alone
    uint64_t packedTo = 0;          // pages the packer is done with; guarded by mutex
    bool stop = false;              // guarded by mutex
    std::thread packer;
    std::exception_ptr failure;  // the caller's: the first write that failed
};
