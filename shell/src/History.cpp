// The navigation history of a document window: entries written to and read from the history stream, and BackBtn,
// the toolbar button listing them.
#include "shell/History.h"

#include <algorithm>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "shell/ToolBars.h"

uint32_t HistoryEntryBefore(Stream& history, uint32_t end) {
    if (end < HistoryEntry::kMinSize) return end;
    history.Seek(end - HistoryEntry::kTrailerSize);
    const uint32_t trailer = ReadU32(history);
    // A trailer claiming more than the stream before it is not an entry's.
    if (trailer < HistoryEntry::kMinSize - HistoryEntry::kTrailerSize || trailer > end - HistoryEntry::kTrailerSize)
        return end;
    // Nor is one whose entry does not begin with the same length.
    const uint32_t start = end - HistoryEntry::kTrailerSize - trailer;
    history.Seek(start);
    if (ReadU32(history) != trailer + HistoryEntry::kTrailerSize) return end;
    return start;
}

std::string HistoryLabel(Stream& history, uint32_t start) {
    history.Seek(start + HistoryEntry::kLabelLengthAt);
    const uint16_t length = ReadU16(history);
    std::string label(length, '\0');
    if (length) history.Read(label.data(), length, MustFill::Yes);
    return label;
}

uint32_t BeginHistoryEntry(VirtualText& history, const std::string& label) {
    const uint32_t start = history.Size();
    history.Seek(start);
    WriteU32(history, 0);
    const uint16_t n = uint16_t(std::min<size_t>(label.size(), 0xFFFF));
    WriteU16(history, n);
    if (n) history.Write(label.data(), n);
    return start;
}

void EndHistoryEntry(VirtualText& history, uint32_t start) {
    history.Seek(history.Size());
    const uint32_t total = history.Size() + HistoryEntry::kTrailerSize - start;
    WriteU32(history, total - HistoryEntry::kTrailerSize);
    history.Seek(start);
    history.Erase(4);  // the text inserts: the placeholder goes first
    WriteU32(history, total);
}

// ---- The back button ----

int BackBtn::Fill(Window* window) {
    offsets.clear();
    history = window ? reinterpret_cast<Stream*>(window->Notify(kHistoryRequest, 0, 0)) : nullptr;
    if (!history) return 0;
    try {
        for (uint32_t end = history->Size(); end >= HistoryEntry::kTrailerSize;) {
            const uint32_t start = HistoryEntryBefore(*history, end);
            if (start == end) break;
            offsets.push_back(start);
            end = start;
        }
    } catch (const Error&) {
        // A history that does not read further ends there.
    }
    return int(offsets.size());
}

const char* BackBtn::GetItemText(int i) {
    static std::string text;
    text.clear();
    if (!history || i < 0 || size_t(i) >= offsets.size()) return "";
    try {
        text = HistoryLabel(*history, offsets[size_t(i)]);
    } catch (const Error&) {
        text.clear();
    }
    return text.c_str();
}
