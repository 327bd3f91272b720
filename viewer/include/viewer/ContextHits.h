// Which context-query terms are highlighted, kept per list of found
// documents: one program-wide table of (key, term number) entries sorted by
// key, then term. Documents opened from the same list share its key. The
// table travels in the saved desktop as {u32 count; count x {i32 key, i32
// term}}.
//
// The toolbar combo `CntBtn` (command 2230) lists the terms of the current
// document's query and marks the highlighted ones.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/ToolbarCombo.h"
#include "gui/CommandIds.h"

class ContextCondition;
class ScreenDoc;
class Stream;
class VirtualText;

struct CntId {
    int32_t key;
    int32_t term;
};
static_assert(sizeof(CntId) == 8);

class CntIDs {
public:
    static constexpr size_t kLimit = 1000;

    static CntIDs& Table();
    // The last entry's key + 1; 1 for an empty table.
    int32_t NewKey() const;
    // The key's term numbers, ascending.
    void GetIds(int32_t key, std::vector<int32_t>& out) const;
    // The key's entries become one per number of the (ascending) list; past
    // 1000 entries the oldest key loses its entries, once.
    void SetIds(int32_t key, const std::vector<int32_t>& list);
    // Under the "config" option the empty table is written.
    void Write(Stream& stream) const;
    // Errors: the stream's when the block ends early (the table is then
    // left empty).
    void Read(Stream& stream);
    const std::vector<CntId>& Entries() const { return entries; }
    void Clear() { entries.clear(); }

private:
    std::vector<CntId> entries;
};

// The document window answers request 25666 with its screen document.
constexpr int kRequestScreenDoc = 25666;

// The number of terms of the document's context query, 0 when none.
int GetContextTermCount(ScreenDoc* document);
// The switch of one term that the document window runs on WM_USER 2231:
// removed when highlighted, added otherwise.
void ToggleContextTerm(int32_t key, int32_t term);

class CntBtn : public ToolbarCombo {
public:
    static constexpr int kCommand = cmd::kSearchResults;
    CntBtn();
    ~CntBtn() override;
    // Asks the window for its screen document (request 25666); answers the
    // number of terms listed.
    int ItemCount(Window* window) override;
    // The text of an item, in a shared buffer; "" without items.
    const char* ItemText(int index) override;

private:
    std::vector<uint32_t> offsets;       // per item its offset in texts, plus one
    std::unique_ptr<VirtualText> texts;  // per item u16 length and the bytes
};
