// One entry of a document window's navigation history, as the history
// stream keeps it (oldest first): u32 total length (this field and the
// trailer included), u16 label length L, L bytes of label, the window's
// state record, u32 trailer = total length - 4. The trailer lets the stream
// be walked from its end. The document windows write the entries; the back
// button reads their labels.
#pragma once

#include <cstdint>
#include <string>

class Stream;
class VirtualText;

struct HistoryEntry {
    static constexpr uint32_t kLengthAt = 0, kLabelLengthAt = 4, kLabelAt = 6, kTrailerSize = 4;
    // The smallest entry: both lengths and the trailer.
    static constexpr uint32_t kMinSize = 10;
};

// The start of the entry that ends at end (its trailer's end); end when the
// trailer is not that of an entry inside [0, end). Errors: the stream's.
uint32_t HistoryEntryBefore(Stream& history, uint32_t end);
// The label of the entry starting at start. Errors: the stream's.
std::string HistoryLabel(Stream& history, uint32_t start);
// Starts an entry at the end of history: the length to come and the label
// (at most 65535 bytes); answers the entry's start. Errors: the stream's.
uint32_t BeginHistoryEntry(VirtualText& history, const std::string& label);
// Ends the entry begun at start with its trailer and its length.
void EndHistoryEntry(VirtualText& history, uint32_t start);
