// The navigation history of a document window: entries (shell/History.h)
// each holding a label and the window's state record, oldest first. Going
// back shows an entry and erases it with every newer one.
//
// A history may come from the saved desktop, so every walk checks the
// lengths it reads and stops at the first that does not fit.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "docwindows/DocWindow.h"
#include "gui/Draw.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "shell/History.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

constexpr uint32_t kHistoryLimit = 65536;
constexpr uint32_t kNoEntry = uint32_t(-1);

// The state record of the entry at start, copied out so that reading it
// can't run past the entry; null when the entry's lengths do not fit.
std::unique_ptr<VirtualText> EntryRecord(VirtualText& history, uint32_t start) {
    const uint32_t size = history.Size();
    if (start >= size || size - start < HistoryEntry::kMinSize) return nullptr;
    history.Seek(start);
    const uint32_t total = ReadU32(history);
    const uint16_t label = ReadU16(history);
    if (total < HistoryEntry::kMinSize || total > size - start ||
        uint32_t(HistoryEntry::kLabelAt) + label > total - HistoryEntry::kTrailerSize)
        return nullptr;
    const uint32_t from = start + HistoryEntry::kLabelAt + label;
    const uint32_t length = start + total - HistoryEntry::kTrailerSize - from;
    std::vector<uint8_t> bytes(length);
    history.Seek(from);
    if (length) history.Read(bytes.data(), length, MustFill::Yes);
    auto record = std::make_unique<VirtualText>();
    if (length) record->Write(bytes.data(), length);
    record->Seek(0);
    return record;
}

// Cut at the last blank at or before limit - 3 (or at limit - 3), then
// "..."; an empty text is "Untitled".
std::string ShortenLabel(const std::string& text, int limit) {
    if (text.empty()) return LoadResString(kStrUntitled);
    if (int(text.size()) <= limit) return text;
    const size_t cut = size_t(std::max(0, limit - 3));
    const size_t blank = text.rfind(' ', cut);
    return text.substr(0, blank == std::string::npos ? cut : blank) + "...";
}

}  // namespace

std::string HistoryLabelText(const std::string& fileName, const std::string& title, const char* linkText) {
    std::string label;
    if (!fileName.empty()) {
        const size_t slash = fileName.find_last_of('\\');
        label = (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + " : ";
    }
    label += title;
    if (label.size() > 258) label.resize(258);
    const int limit = linkText ? 63 - int(std::strlen(linkText)) : 60;
    label = ShortenLabel(label, limit);
    if (linkText) label += std::string(" - ") + linkText;
    return label;
}

void DocWindow::PushHistory(int trim, Form* form_, const char* linkText) {
    if (editMode || !screenDoc || noPush) return;
    const std::string label = HistoryLabelText((flags & kFileBound) ? sourceFile : std::string(), GetTitleText(),
                                               linkText);
    const uint32_t start = history.Size();
    try {
        BeginHistoryEntry(history, label);
        WriteState(&history, form_);
        EndHistoryEntry(history, start);
    } catch (const Error&) {
        // No half entry stays behind.
        CutHistory(start);
        return;
    }
    if (trim) TrimHistory();
}

void DocWindow::TrimHistory() {
    while (history.Size() > kHistoryLimit) {
        history.Seek(0);
        const uint32_t total = ReadU32(history);
        // The oldest entry as long as the whole history stays; a length
        // that is no entry's ends the trimming.
        if (total < HistoryEntry::kMinSize || total >= history.Size()) break;
        history.Seek(0);
        history.Erase(total);
    }
}

uint32_t DocWindow::NewestEntry() { return EntryFromEnd(0); }

uint32_t DocWindow::EntryFromEnd(int n) {
    uint32_t end = history.Size();
    for (int i = 0; i <= n; i++) {
        const uint32_t start = HistoryEntryBefore(history, end);
        if (start == end) return kNoEntry;
        end = start;
    }
    return end;
}

void DocWindow::CutHistory(uint32_t start) {
    const uint32_t size = history.Size();
    if (start >= size) return;
    history.Seek(start);
    history.Erase(size - start);
}

DocWindow::DocWindow(DocWindow& source, uint32_t entryStart) : SplitWindow(nullptr, kSavedKind) {
    PaletteHandler::window = this;
    restoring = 1;
    loadArgument = 0;
    SetMode(kModeTop);
    if (const uint32_t size = source.history.Size()) {
        std::vector<uint8_t> bytes(size);
        source.history.Seek(0);
        source.history.Read(bytes.data(), size, MustFill::Yes);
        history.Write(bytes.data(), size);
    }
    std::unique_ptr<VirtualText> record = EntryRecord(history, entryStart);
    if (!record) ThrowError(kErrInternal, 0);
    ReadState(record.get());
    CutHistory(entryStart);
}

int DocWindow::GoBack(uint32_t entryStart, int newWindow, int step) {
    if (entryStart == kNoEntry) return 1;
    if (newWindow) {
        if (TooManyWindows()) return 0;
        std::unique_ptr<DocWindow> window;
        try {
            window = std::make_unique<DocWindow>(*this, entryStart);
        } catch (const Error& e) {
            Shell().ShowError(e);
            return 0;
        }
        CutHistory(entryStart);
        if (!window->Document()) return 0;
        DocWindow* shown = window.release();
        shown->Show(SW_SHOW);
        if (step)
            if (Viewer* v = shown->CurrentViewer()) v->OpenFromList(step == 2 ? 2 : 0);
        return 1;
    }
    if ((screenDoc && screenDoc->Number()) || (flags & kFileBound))
        if (!Notify(kDocNoticeMayClose, 0, 0)) return 1;
    contextState = 0;
    BusyCursor wait;
    RedrawLock lock(this);
    const uint32_t oldNumber = screenDoc ? screenDoc->Number() : 0;
    const uint32_t oldFlags = flags;
    const std::string oldFile = sourceFile;
    for (;;) {
        int shown = 0;
        try {
            if (std::unique_ptr<VirtualText> record = EntryRecord(history, entryStart)) {
                if (ReadState(record.get()) && screenDoc) {
                    SetEditMode(0, nullptr);
                    PrepareAfterLoad(0);
                    shown = 1;
                }
            }
        } catch (const Error& e) {
            Shell().ShowError(e);
        }
        CutHistory(entryStart);
        if (shown) break;
        entryStart = NewestEntry();
        if (entryStart == kNoEntry) {
            // Nothing left to try: the history is no more.
            CutHistory(0);
            return 0;
        }
    }
    if (handle) ResetPanes();
    if (!step) {
        RenumberCopies(oldNumber, oldFlags, oldFile);
        SetTitle();
    }
    TrimHistory();
    if (step) {
        const int pane = Mode() == kModeSplit && focusPlace == 1 ? FirstVisiblePane() : currentPane;
        if (Viewer* v = PaneViewer(pane)) v->OpenFromList(step == 2 ? 2 : 0);
    }
    return 1;
}
