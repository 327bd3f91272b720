// UndoLog: one undo stack for all panes of a document window, so edits are undone in the order they were made
// whatever pane made them.
#include "docwindows/UndoLog.h"

#include <algorithm>

#include "core/Error.h"
#include "viewer/EditUndo.h"
#include "viewer/ScreenDoc.h"

UndoLog::UndoLog() = default;
UndoLog::~UndoLog() = default;

uint32_t UndoLog::ItemCount() const { return items ? items->Count() : 0; }

UndoLog::Header UndoLog::ReadHeader(uint32_t at) {
    stream.Seek(at);
    Header h;
    h.back = stream.ReadLong();
    h.length = stream.ReadLong();
    h.pane = stream.ReadLong();
    h.wasChanged = stream.ReadLong();
    h.items = stream.ReadLong();
    return h;
}

void UndoLog::SealTop() {
    stream.Seek(top + 4);
    if (stream.ReadLong()) return;  // sealed already
    const uint32_t count = ItemCount();
    stream.Seek(top + 4);
    stream.WriteLong(stream.Size() - top);
    stream.Seek(top + 16);
    stream.WriteLong(count - std::min(sealedCount, count));
    sealedCount = count;
}

void UndoLog::DeleteItems(uint32_t from, uint32_t n) {
    if (!n) return;
    if (!items || items->Count() < from + n) ThrowError(kErrInternal, 600);
    items->DeleteObjects(from, n);
}

void UndoLog::Push(UndoStreamPlace* place, uint32_t pane, uint32_t wasChanged) {
    if (stream.Size() == top + kHeaderSize && stream.Size() > floor) {
        // The top entry got no data: it serves the next pane.
        stream.Seek(top + 8);
        stream.WriteLong(pane);
    } else {
        const uint32_t size = stream.Size();
        if (size > floor) SealTop();
        const uint32_t header[5] = {size - top, 0, pane, wasChanged ? 1u : 0u, 0};
        stream.Seek(size);
        for (uint32_t v : header) stream.WriteLong(v);
        top = size;
    }
    if (ItemCount() * kItemWeight + stream.Size() >= kWeightLimit) DropOldest();
    if (!items) items = std::make_unique<SDocTextField>(0);
    stream.Seek(stream.Size());
    if (place) {
        place->stream = &stream;
        place->undoDocument = items.get();
    }
}

void UndoLog::DropOldest() {
    const uint32_t position = stream.Tell();
    uint32_t moved = 0;
    while (stream.Size() > kKeepLimit && top > 0) {
        const Header first = ReadHeader(0);
        // Only sealed entries below the top can go.
        if (!first.length || first.length > top) break;
        stream.Seek(0);
        stream.Erase(first.length);
        top -= first.length;
        floor -= std::min(floor, first.length);
        moved += first.length;
        DeleteItems(0, first.items);
        sealedCount -= std::min(sealedCount, first.items);
    }
    stream.Seek(position - std::min(position, moved));
}

int UndoLog::Top(Header& header) {
    if (!HasEntry()) return 0;
    if (stream.Size() == top + kHeaderSize) top -= std::min(top, ReadHeader(top).back);
    header = ReadHeader(top);
    if (!header.length) {
        SealTop();
        header = ReadHeader(top);
    }
    return 1;
}

void UndoLog::Remove(const Header& header) {
    stream.Seek(top);
    stream.Erase(stream.Size() - top);
    top -= std::min(top, header.back);
    // The pane took back the items it replayed; what it left of the entry's
    // goes from the end.
    if (header.items > sealedCount) ThrowError(kErrInternal, 600);
    const uint32_t keep = sealedCount - header.items;
    if (header.items && !items) ThrowError(kErrInternal, 600);
    if (ItemCount() > keep) DeleteItems(keep, ItemCount() - keep);
    sealedCount = keep;
}

void UndoLog::Clear() {
    stream.Clear();
    top = floor = sealedCount = 0;
    items.reset();
}
