// The page records of a bulk-built tree written on a second thread, so that
// packing each page overlaps making the next one.
//
// Pages are written in the order they are put in, each as a new record, so
// the file gets the same records in the same places as when the builder
// writes them itself. A page put in gets a ticket in place of its block: an
// inner page names its children by their tickets, which the writer turns
// into the children's blocks before it writes the page (they were all put in
// before it). Ticket 0 is none: the first page gets 1.
//
// While pages are queued, the writer thread alone touches the tree's volume
// and the page-record buffers shared by the trees (BTree::WritePage): the
// caller does nothing else with the volume until Finish.
//
// Errors: those of BTree::WritePage, raised on the caller's thread by the
// next Put or by Finish; no page is written after the first error. 600 for
// a child that names no earlier page. Memory running out: 652.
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
    // Stops the writer, dropping the pages not yet written.
    ~PageWriteQueue();
    PageWriteQueue(const PageWriteQueue&) = delete;
    PageWriteQueue& operator=(const PageWriteQueue&) = delete;

    // Queues a copy of page (its children, on an inner page, are tickets)
    // and answers its ticket. Waits while the queue is full.
    uint32_t Put(const uint8_t* page);
    // Waits until every queued page is written and answers the block of
    // ticket (0 for ticket 0).
    uint32_t Finish(uint32_t ticket);

private:
    static constexpr uint32_t kSlots = 32;  // pages between the threads

    void Run();
    void Write(uint8_t* page);
    void Rethrow();

    BTree& tree;
    std::unique_ptr<uint8_t[]> pages;         // kSlots pages, a ring
    std::unique_ptr<uint8_t[]> recordBuffer;  // the writer's page record
    std::unique_ptr<uint16_t[]> work;         // the writer's coder area
    std::vector<uint32_t> blocks;             // block of ticket i + 1; the writer's
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t put = 0, written = 0;  // pages so far; guarded by mutex
    bool stop = false;              // guarded by mutex
    std::exception_ptr failure;     // guarded by mutex
    std::thread writer;
};
