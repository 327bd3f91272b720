#include "shell/History.h"

#include "core/StreamInts.h"

uint32_t HistoryEntryBefore(Stream& history, uint32_t end) {
    if (end < HistoryEntry::kMinSize) return end;
    history.Seek(end - HistoryEntry::kTrailerSize);
    const uint32_t trailer = ReadU32(history);
    // A trailer claiming more than the stream before it is not an entry's.
    if (trailer < HistoryEntry::kMinSize - HistoryEntry::kTrailerSize || trailer > end - HistoryEntry::kTrailerSize)
        return end;
    return end - HistoryEntry::kTrailerSize - trailer;
}

std::string HistoryLabel(Stream& history, uint32_t start) {
    history.Seek(start + HistoryEntry::kLabelLengthAt);
    const uint16_t length = ReadU16(history);
    std::string label(length, '\0');
    if (length) history.Read(label.data(), length, MustFill::Yes);
    return label;
}
