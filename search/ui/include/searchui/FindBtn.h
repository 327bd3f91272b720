// The two find buttons of the main toolbar (2210 search cards, 2220 natural
// language): a drop-down of the latest result lists over a FindHistory. The
// drop-down's rows come from Fill and GetItemText; a chosen row is posted to
// the window the combo works for as WM_USER (command + 1, row), which opens
// OpenSearch's document.
//
// The toolbar control, the main window and the result document come with
// the shell and the document windows: the document is made by the factory
// they register. One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wintypes.h"
#include "search/FindHistory.h"

class FindBtn {
public:
    static constexpr uint16_t kCards = 2210, kNatural = 2220;

    explicit FindBtn(uint16_t command) : command(command), history(command) {}

    // The number of rows (the history is indexed afresh).
    int Fill() { return int(history.Fill()); }
    // The title of the n-th latest search, in a shared buffer.
    const char* GetItemText(int n) { return n < 0 ? "" : history.GetItemText(uint32_t(n)); }
    int AddSearch(HistoryDocument& document) { return history.AddSearch(document); }
    // The n-th latest search as a new document, made by the registered
    // factory; null past the end or without a factory.
    std::unique_ptr<HistoryDocument> OpenSearch(int n);
    // Posts WM_USER (command + 1, row) to target; false without one.
    bool Choose(int row);

    uint16_t command;
    HWND target = nullptr;
    FindHistory history;
};

// The button of that command, or null.
FindBtn* FindButton(uint16_t command);
// The result documents of the histories are made by factory.
void SetHistoryDocumentFactory(HistoryDocumentFactory factory);
// Remembers document in the history of button; 0 when nothing was added
// (already there, no title, or no such button).
int AddSearchToHistory(HistoryDocument& document, uint16_t button);
// The desktop file's blocks of the two histories, 2210 first.
void WriteFindHistories(Stream& stream);
void ReadFindHistories(Stream& stream, bool load);
