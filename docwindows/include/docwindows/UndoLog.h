// The undo log of a document window: one stack of entries for all its
// panes, so that the edits of every pane are undone in one order.
//
// The log is a paged stream of entries. Each starts with a 20-byte header
// {u32 back (distance to the previous entry's start), u32 length (header
// and data; 0 while it is the open top entry), u32 pane, u32 was changed,
// u32 auxiliary items} followed by the undo data the pane writes. The
// auxiliary table holds the panes' saved objects; each item weighs 1024
// bytes towards the size limit.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/VirtualText.h"

class SDocTextField;
struct UndoStreamPlace;

class UndoLog {
public:
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kItemWeight = 1024;
    // Once the weight reaches kWeightLimit the oldest entries go until the
    // stream is at most kKeepLimit bytes.
    static constexpr uint32_t kWeightLimit = 0x20000, kKeepLimit = 0x18000;
    // Entries longer than this are undone under a wait cursor.
    static constexpr uint32_t kLongEntry = 16384;

    struct Header {
        uint32_t back = 0;
        uint32_t length = 0;
        uint32_t pane = 0;
        uint32_t wasChanged = 0;
        uint32_t items = 0;
    };

    UndoLog();
    ~UndoLog();
    UndoLog(const UndoLog&) = delete;
    UndoLog& operator=(const UndoLog&) = delete;

    // A new entry for pane (an empty top entry is reused); place gets the
    // stream, positioned after the entry's header, and the auxiliary table.
    // Errors: 600 when the table holds fewer items than dropped entries
    // claim.
    void Push(UndoStreamPlace* place, uint32_t pane, uint32_t wasChanged);
    // The newest entry with data, sealed; 0 when there is none. The stream
    // is left after its header.
    int Top(Header& header);
    // Drops the top entry found by Top and whatever follows it; the
    // entry's auxiliary items the pane did not take back go too.
    // Errors: 600 when the entry claims more items than there are.
    void Remove(const Header& header);
    void Clear();
    // Whether an entry can be undone (the stream is more than one header
    // above the floor).
    int HasEntry() { return stream.Size() > floor + kHeaderSize; }

    VirtualText& Stream() { return stream; }
    SDocTextField* Items() { return items.get(); }
    uint32_t ItemCount() const;
    uint32_t TopPosition() const { return top; }

private:
    Header ReadHeader(uint32_t at);
    // Seals the open top entry (length and auxiliary items).
    void SealTop();
    void DropOldest();
    void DeleteItems(uint32_t from, uint32_t n);

    VirtualText stream;
    std::unique_ptr<SDocTextField> items;
    uint32_t sealedCount = 0;
    uint32_t top = 0;
    uint32_t floor = 0;
};
