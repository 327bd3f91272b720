#include "maintenance/PageWriteQueue.h"

#include <cstring>
#include <new>
#include <system_error>

#include "core/Error.h"
#include "database/btree/BTree.h"

using namespace btree_format;

PageWriteQueue::PageWriteQueue(BTree& t) : tree(t) {}

PageWriteQueue::~PageWriteQueue() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stop = true;
    }
    changed.notify_all();
    if (writer.joinable()) writer.join();
}

void PageWriteQueue::Rethrow() {
    std::exception_ptr e = failure;
    std::rethrow_exception(e);
}

uint32_t PageWriteQueue::Put(const uint8_t* page) {
    if (!pages) {
        pages.reset(new (std::nothrow) uint8_t[size_t(kSlots) * kPageSize]);
        recordBuffer.reset(new (std::nothrow) uint8_t[kRecordBufferSize]);
        work.reset(new (std::nothrow) uint16_t[kWorkAreaSize / 2]);
        if (!pages || !recordBuffer || !work) ThrowError(kErrNoMemory);
        try {
            writer = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // Without a second thread each page is written as it comes.
        }
    }
    if (!writer.joinable()) {
        memcpy(pages.get(), page, kPageSize);
        Write(pages.get());
        return uint32_t(blocks.size());
    }
    uint64_t at;
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return failure || put - written < kSlots; });
        if (failure) Rethrow();
        at = put;
    }
    // The writer reads no slot before it is counted in.
    memcpy(pages.get() + (at % kSlots) * kPageSize, page, kPageSize);
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++put;
    }
    changed.notify_all();
    return uint32_t(at + 1);
}

uint32_t PageWriteQueue::Finish(uint32_t ticket) {
    if (writer.joinable()) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return failure || written == put; });
        if (failure) Rethrow();
    }
    if (ticket > blocks.size()) ThrowError(kErrInternal, int32_t(ticket));
    return ticket ? blocks[ticket - 1] : 0;
}

void PageWriteQueue::Run() {
    for (;;) {
        uint64_t at;
        {
            std::unique_lock<std::mutex> hold(mutex);
            changed.wait(hold, [&] { return stop || written < put; });
            if (stop) return;
            at = written;
        }
        try {
            Write(pages.get() + (at % kSlots) * kPageSize);
        } catch (...) {
            {
                std::lock_guard<std::mutex> hold(mutex);
                failure = std::current_exception();
            }
            changed.notify_all();
            return;
        }
        {
            std::lock_guard<std::mutex> hold(mutex);
            ++written;
        }
        changed.notify_all();
    }
}

void PageWriteQueue::Write(uint8_t* page) {
    if (IsInner(page)) {
        // Every child of a built page was put in before it.
        const int32_t n = KeyCount(page);
        for (int32_t i = 0; i <= n; ++i) {
            uint8_t* slot = page + kKeyArea + tree.KeyOffset(uint32_t(i), page) - 4;
            const uint32_t ticket = Get32(slot);
            if (ticket == 0 || ticket > blocks.size()) ThrowError(kErrInternal, int32_t(ticket));
            Put32(slot, blocks[ticket - 1]);
        }
    }
    const uint32_t block = tree.WritePage(page, kProvisional, recordBuffer.get(),
                                          reinterpret_cast<uint8_t*>(work.get()), 0);
    try {
        blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}
