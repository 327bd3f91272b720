// The two find buttons of the main toolbar (2210 search cards, 2220 natural
// language): toolbar combos whose drop-down lists the latest result lists of
// a FindHistory. A chosen row is posted to the window that opened the list
// as WM_USER (id + 1, row), which opens OpenSearch's document.
//
// The result document comes with the document windows: it is made by the
// factory they register. One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/ToolbarCombo.h"
#include "platform/wintypes.h"
#include "search/FindHistory.h"

class FindBtn : public ToolbarCombo {
public:
    static constexpr uint16_t kCards = 2210, kNatural = 2220;

    explicit FindBtn(uint16_t command) : ToolbarCombo(command), history(command) {}

    // The number of rows (the history is indexed afresh).
    int Fill() { return int(history.Fill()); }
    int ItemCount(Window*) override { return Fill(); }
    // The title of the n-th latest search, in a shared buffer.
    const char* GetItemText(int n) { return n < 0 ? "" : history.GetItemText(uint32_t(n)); }
    const char* ItemText(int row) override { return GetItemText(row); }
    int AddSearch(HistoryDocument& document) { return history.AddSearch(document); }
    // The n-th latest search as a new document, made by the registered
    // factory; null past the end or without a factory.
    std::unique_ptr<HistoryDocument> OpenSearch(int n);
    FindHistory history;
};

// The button of that command, or null.
FindBtn* FindButton(uint16_t command);
// Both buttons go with their histories (made afresh when next asked for).
void DropFindButtons();
// The result documents of the histories are made by factory.
void SetHistoryDocumentFactory(HistoryDocumentFactory factory);
// Remembers document in the history of button; 0 when nothing was added
// (already there, no title, or no such button).
int AddSearchToHistory(HistoryDocument& document, uint16_t button);
// The desktop file's blocks of the two histories, 2210 first.
void WriteFindHistories(Stream& stream);
void ReadFindHistories(Stream& stream, bool load);
