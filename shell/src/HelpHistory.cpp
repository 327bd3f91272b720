// The help history and its settings record 78.
#include <vector>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/SysStyles.h"
#include "gui/SavedRect.h"
#include "gui/ShellServices.h"
#include "platform/sysmetrics.h"
#include "shell/Help.h"
#include "shell/History.h"

// Keeps the help history in one shared stream, checks and trims it, and stores it with a rectangle
// as a settings record. Each entry begins with its full length and ends with a trailer that is
// four less, so it can be walked from either end: an entry of 40 bytes reads 40 at its start and
// 36 in its last four. Load starts from SetDefaults, then reads rectangle, length and bytes in the
// order Save writes them, and keeps the bytes only if HelpHistoryConsistent accepts them.
VirtualText& HelpHistory() {
    static VirtualText history;
    return history;
}

uint32_t HelpEntryBefore(Stream& history, uint32_t end) {
    // An entry's trailer also needs room for the fields around its title.
    const uint32_t start = HistoryEntryBefore(history, end);
    if (start == end) return end;
    history.Seek(start + HistoryEntry::kLabelLengthAt);
    const uint32_t title = ReadU16(history);
    return HistoryEntry::kMinSize + title > end - start ? end : start;
}

int HelpHistoryConsistent(Stream& history) {
    const uint32_t size = history.Size();
    for (uint32_t at = 0; at < size;) {
        // The position stays within the size, so the subtraction cannot wrap; an empty history
        // skips the loop and passes.
        if (size - at < HistoryEntry::kMinSize) return 0;
        history.Seek(at);
        const uint32_t length = ReadU32(history);
        const uint32_t title = ReadU16(history);
        if (length < HistoryEntry::kMinSize + title || length > size - at) return 0;
        history.Seek(at + length - HistoryEntry::kTrailerSize);
        if (ReadU32(history) != length - HistoryEntry::kTrailerSize) return 0;
        at += length;
    }
    return 1;
}

void TrimHelpHistory(VirtualText& history) {
    while (history.Size() > kHelpHistoryLimit) {
        history.Seek(0);
        const uint32_t first = ReadU32(history);
        // Stops at the last remaining entry, even one above the limit, and at a length that cannot
        // be an entry's.
        if (first < HistoryEntry::kMinSize || first >= history.Size()) break;
        history.Seek(0);
        history.Erase(first);
    }
}

// ---- Record 78 ----

HelpDlgState& TheHelpDlgState() {
    static HelpDlgState state;
    return state;
}

int HelpDlgState::SetDefaults() {
    if (!sysStyles.available) return 0;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    rect = RECT{w / 2, 10, w - 10, h - 10};
    HelpHistory().Clear();
    SavedHeader header{};
    Stream* shipped = nullptr;
    if (FindDefaultRecord(header, shipped) && header.length >= sizeof(SavedHeader) + 8) ReadRect16(rect, *shipped);
    return 1;
}

int HelpDlgState::Load(const SavedHeader& header, Stream& stream) {
    if (!sysStyles.available) return 0;
    // Defaults come first, so a record that ends early keeps the default rectangle and an empty
    // history.
    SetDefaults();
    uint32_t left = header.length > sizeof(SavedHeader) ? header.length - uint32_t(sizeof(SavedHeader)) : 0;
    if (left < 8) return 1;
    ReadRect16(rect, stream);
    left -= 8;
    if (left < 4) return 1;
    const uint32_t length = ReadU32(stream);
    left -= 4;
    // A length past the record, or entries that do not walk, drop the
    // history whole; the rectangle stays.
    if (length > left || length > 16 * kHelpHistoryLimit) return 1;
    VirtualText& history = HelpHistory();
    if (length) {
        std::vector<uint8_t> bytes(length);
        stream.Read(bytes.data(), length, MustFill::Yes);
        history.Write(bytes.data(), length);
    }
    if (!HelpHistoryConsistent(history)) history.Clear();
    history.Seek(history.Size());
    return 1;
}

int HelpDlgState::Save(SavedHeader&, Stream& stream) {
    WriteRect16(rect, stream);
    VirtualText& history = HelpHistory();
    // In configuration mode the length written is 0: the record carries the rectangle but no
    // history.
    const uint32_t length = Shell().ConfigMode() ? 0 : history.Size();
    WriteU32(stream, length);
    if (length) {
        std::vector<uint8_t> bytes(length);
        history.Seek(0);
        history.Read(bytes.data(), length, MustFill::Yes);
        stream.Write(bytes.data(), length);
    }
    return 1;
}
