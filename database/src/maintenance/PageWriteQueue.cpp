// PageWriteQueue: the leaves of a bulk-built tree packed on a second thread while the caller fills the next pages,
// then written in order.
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
    if (packer.joinable()) packer.join();
}

void PageWriteQueue::Start() {
    record.reset(new (std::nothrow) uint8_t[kRecordBufferSize]);
    work.reset(new (std::nothrow) uint16_t[kWorkAreaSize / 2]);
    direct.page.reset(new (std::nothrow) uint8_t[kPageSize]);
    direct.packed = Packed::kByWriter;
    if (!record || !work || !direct.page) ThrowError(kErrNoMemory);
    // Only the leaves of a packed tree are worth a second thread.
    if (!tree.Compressed()) return;
    try {
        slots.resize(kSlots);
        for (Slot& s : slots) {
            s.page.reset(new uint8_t[kPageSize]);
            s.record.reset(new uint8_t[kRecordBufferSize]);
        }
        packWork.reset(new uint16_t[kWorkAreaSize / 2]);
        packer = std::thread([this] { Pack(); });
    } catch (const std::bad_alloc&) {
        slots.clear();  // each page is then written as it comes
    } catch (const std::system_error&) {
        slots.clear();
    }
}

uint32_t PageWriteQueue::Put(const uint8_t* page) {
    if (failure) std::rethrow_exception(failure);
    if (!record) Start();
    if (slots.empty()) {
        memcpy(direct.page.get(), page, kPageSize);
        Written(direct);
        return uint32_t(blocks.size());
    }
    // A free slot: the oldest page goes out first when every slot is taken.
    while (put - written == kSlots) WriteOldest(true);
    Slot& slot = slots[put % kSlots];
    memcpy(slot.page.get(), page, kPageSize);
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Inner pages wait for their children's blocks: the writer packs them.
        slot.packed = IsInner(page) ? Packed::kByWriter : Packed::kNo;
        ++put;
    }
    changed.notify_all();
    while (written < put && WriteOldest(false)) {
    }
    return uint32_t(put);
}

uint32_t PageWriteQueue::Finish(uint32_t ticket) {
    if (failure) std::rethrow_exception(failure);
    while (written < put) WriteOldest(true);
    if (ticket > blocks.size()) ThrowError(kErrInternal, int32_t(ticket));
    return ticket ? blocks[ticket - 1] : 0;
}

bool PageWriteQueue::WriteOldest(bool wait) {
    Slot& slot = slots[written % kSlots];
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (packedTo <= written) {
            if (!wait) return false;
            changed.wait(hold, [&] { return packedTo > written; });
        }
    }
    Written(slot);
    ++written;
    return true;
}

void PageWriteQueue::Written(Slot& slot) {
    try {
        Write(slot);
    } catch (...) {
        // The pages after it are not written: the tree is not made.
        failure = std::current_exception();
        throw;
    }
}

void PageWriteQueue::Pack() {
    for (;;) {
        uint64_t at;
        bool pack;
        {
            std::unique_lock<std::mutex> hold(mutex);
            changed.wait(hold, [&] { return stop || packedTo < put; });
            if (stop) return;
            at = packedTo;
            pack = slots[at % kSlots].packed == Packed::kNo;
        }
        Slot& slot = slots[at % kSlots];
        // A page the coder fails on is left to the writer, which reports it.
        const bool done = pack && BTree::PackLeafRecord(slot.page.get(), slot.record.get(),
                                                         reinterpret_cast<uint8_t*>(packWork.get()));
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (pack) slot.packed = done ? Packed::kYes : Packed::kByWriter;
            ++packedTo;
        }
        changed.notify_all();
    }
}

void PageWriteQueue::Write(Slot& slot) {
    uint8_t* page = slot.page.get();
    Packed packed;
    {
        std::lock_guard<std::mutex> hold(mutex);
        packed = slot.packed;
    }
    if (IsInner(page)) {
        const int32_t n = KeyCount(page);
        for (int32_t i = 0; i <= n; ++i) {
            uint8_t* child = page + kKeyArea + tree.KeyOffset(uint32_t(i), page) - 4;
            const uint32_t ticket = Get32(child);
            if (ticket == 0 || ticket > blocks.size()) ThrowError(kErrInternal, int32_t(ticket));
            Put32(child, blocks[ticket - 1]);
        }
    }
    const bool prepacked = packed == Packed::kYes;
    const uint32_t block = tree.WritePage(page, kProvisional, prepacked ? slot.record.get() : record.get(),
                                          reinterpret_cast<uint8_t*>(work.get()), 0, prepacked);
    try {
        blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}
