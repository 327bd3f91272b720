// LinkGrids: two document grids for picking a set of documents out of candidates, with a filter text and moves
// between the grids.
#include "searchcards/LinkGrids.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/SearchHooks.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "search/ContextCondition.h"
#include "searchcards/SearchCards.h"

namespace {

// OnOK stores this number in the condition and FilterText looks the condition up by it, so both
// must go on using the same one.
constexpr int kNameAttribute = 1;
constexpr int kEmptyResult = 1612;
constexpr int kStringAbort = 9111, kStringClose = 3;
constexpr UINT_PTR kAnimationTimer = 1;

// The document of a row, asked again when the fetch moved the sorted window.
uint32_t DocumentAt(DocGrid& grid, int row) {
    // After three failed reads the answer is 0, which callers treat as "no document". Errors other
    // than the two sort signals leave through the loop; SettledCurrent turns an Error into 0 as
    // well.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            uint32_t document;
            memcpy(&document, grid.GetRowEntry(row), 4);
            return document;
        } catch (const SortRebuild&) {
            grid.FlushPending();
        } catch (const SortBorder&) {
            // The sorted rows moved meanwhile: the caller looks again.
        }
    }
    return 0;
}

// The document of the current row when that row is settled; 0 otherwise.
uint32_t SettledCurrent(DocGrid& grid) {
    const int row = grid.currentRow;
    if (row < 0 || row >= grid.rowCount || !RowIsSettled(grid, row)) return 0;
    try {
        return DocumentAt(grid, row);
    } catch (const Error&) {
        return 0;
    }
}

}  // namespace

// An unsorted grid has every row in range settled. A sorted one has only the rows of its current
// window, both ends included: with a window of 10 to 19, row 19 is settled and row 20 is not. A
// result of -1 for the window also counts as settled.
bool RowIsSettled(DocGrid& grid, int row) {
    if (row < 0 || row >= grid.rowCount) return false;
    if (!grid.Sorted()) return true;
    int32_t first = 0, last = 0;
    if (grid.GetVisibleRange(first, last) == -1) return true;
    return row >= first && row <= last;
}

STextState& FilterTextHistory() {
    // Built on the first call and shared from then on, so texts entered in one filter dialog are
    // offered in the next.
    static STextState history(LinkGridsFilter::kHistoryId);
    return history;
}

// ---- LinkGrids::LinkGrid ----

LinkGrids::LinkGrid::LinkGrid(Window* owner, int id, LinkGrids* lists_)
    : DocGrid(owner, id), partner(nullptr), lists(lists_) {}

int LinkGrids::LinkGrid::CommandState(int id, int* state) {
    if (id == kCmdFilter || id == kCmdSelectAll) {
        *state = 1;
        return 1;
    }
    return DocGrid::CommandState(id, state);
}

void LinkGrids::LinkGrid::OnChar(unsigned* key) {
    if (*key != VK_RETURN) {
        DocGrid::OnChar(key);
        return;
    }
    *key = 0;
    // The key is zeroed first, so the caller sees Enter as used up. ToggleCurrent does nothing
    // when the current row is not settled.
    lists->ToggleCurrent();
}

void LinkGrids::LinkGrid::OnDoubleClicked() {
    unsigned key = VK_RETURN;
    OnChar(&key);
}

void LinkGrids::LinkGrid::OnCurrentChanged() {
    DocGrid::OnCurrentChanged();
    // Only the grid with the focus leads the other. SelGrid has the same test, so a move made here
    // in the partner cannot send the selection back and forth.
    if (!handle || GetFocus() != handle) return;
    const uint32_t document = SettledCurrent(*this);
    if (document && chosen.Contains(document)) partner->GoToDocument(document);
}

// Answers yes for each row whose document is chosen, not just for the row of the cursor, so
// several candidates can be highlighted at once.
int LinkGrids::LinkGrid::IsCurrentRow(int row) {
    if (chosen.Count() == 0 || row < 0 || row >= rowCount) return 0;
    uint32_t document;
    memcpy(&document, GetRowEntry(row), 4);  // a moved window reaches the paint's retry
    return chosen.Contains(document);
}

// ---- LinkGrids::SelGrid ----

LinkGrids::SelGrid::SelGrid(Window* owner, int id, LinkGrids* lists_) : DocGrid(owner, id), lists(lists_) {}

int LinkGrids::SelGrid::OnCommand(int id) {
    // Sorting and finding act on the candidates.
    if (id == kCmdSort || id == kCmdFindNext) return lists->candidatesGrid.OnCommand(id);
    return DocGrid::OnCommand(id);
}

int LinkGrids::SelGrid::CommandState(int id, int* state) {
    // The state has to come from the grid that will carry out the command; keep these ids the same
    // as in OnCommand.
    if (id == kCmdSort || id == kCmdFindNext) return lists->candidatesGrid.CommandState(id, state);
    return DocGrid::CommandState(id, state);
}

void LinkGrids::SelGrid::OnChar(unsigned* key) {
    if (*key != VK_RETURN) {
        DocGrid::OnChar(key);
        return;
    }
    *key = 0;
    // Enter in this grid only removes: the document leaves the chosen set first, then
    // RefreshChosen lists the set again.
    if (const uint32_t document = SettledCurrent(*this)) {
        lists->Chosen().Remove(document);
        lists->RefreshChosen();
    }
}

void LinkGrids::SelGrid::OnDoubleClicked() {
    unsigned key = VK_RETURN;
    OnChar(&key);
}

void LinkGrids::SelGrid::OnCurrentChanged() {
    DocGrid::OnCurrentChanged();
    if (!handle || GetFocus() != handle) return;
    const uint32_t document = SettledCurrent(*this);
    LinkGrid& candidates = lists->candidatesGrid;
    // A chosen document may be absent from the candidates listed now, for instance after a filter
    // narrowed them, so the move is made only when it is there.
    if (document && candidates.Documents() && candidates.Documents()->Contains(document))
        candidates.GoToDocument(document);
}

void LinkGrids::SelGrid::Relist(int listArea, const DocArray& set) {
    const int keep = currentRow;
    // A sorted list stays sorted across SetDocuments.
    SetDocuments(new DocArray(set), nullptr, listArea);
    // Keeps the cursor at the same position rather than on the same document. With row 4 current
    // and the list shrinking from 5 rows to 4, it becomes 3. For an empty list the inner max keeps
    // the upper bound at 0, as clamp needs a bound not below the lower one.
    currentRow = std::clamp(keep, 0, std::max(0, rowCount - 1));
    if (handle) {
        ClampPositions();
        Invalidate(nullptr, 0);
    }
}

// ---- LinkGrids ----

LinkGrids::LinkGrids(Window* owner, int candidatesId, int chosenId)
    : candidatesGrid(owner, candidatesId, this), chosenGrid(owner, chosenId, this) {
    // The partner is null until here, because the chosen grid has to exist first.
    candidatesGrid.partner = &chosenGrid;
    // SearchCardsMenu gives null until RegisterSearchCards has created the menus, so that call has
    // to come before any LinkGrids is built.
    SetMenu(SearchCardsMenu(kMenuLinkGrids));
}

LinkGrids::~LinkGrids() { filter.reset(); }

void LinkGrids::SetMenu(MenuCfg* menu) {
    candidatesGrid.contextMenu = menu;
    chosenGrid.contextMenu = menu;
}

void LinkGrids::SetCandidates(int area, const DocArray& set) {
    // The full set is kept apart from the copy given to the grid. Filtering replaces only the
    // grid's copy, and the old filter is dropped since it was run on other candidates. The chosen
    // documents stay as they are.
    candidates = set;
    filter.reset();
    candidatesGrid.SetDocuments(new DocArray(set), nullptr, area);
}

// Needed after each change to the chosen set. OnChosenChanged comes last, when the chosen grid
// already lists the new set.
void LinkGrids::RefreshChosen() {
    chosenGrid.Relist(candidatesGrid.Area(), Chosen());
    // The highlighted candidates changed.
    if (candidatesGrid.handle) candidatesGrid.Invalidate(nullptr, 0);
    OnChosenChanged();
}

void LinkGrids::ToggleCurrent() {
    const uint32_t document = SettledCurrent(candidatesGrid);
    if (!document) return;
    DocArray& chosen = Chosen();
    // Noted before the set changes, because the jump at the end needs it. That jump must follow
    // RefreshChosen: before it, the chosen grid does not list the new document yet.
    const bool added = !chosen.Contains(document);
    if (added) chosen.Insert(document);
    else chosen.Remove(document);
    RefreshChosen();
    if (added) chosenGrid.GoToDocument(document);
}

void LinkGrids::SelectAll() {
    // Adds what the grid lists now, so with a filter on, the candidates it hides are not added.
    if (const DocArray* listed = candidatesGrid.Documents()) AddChosen(*listed);
}

void LinkGrids::AddChosen(const DocArray& set) {
    Chosen().Union(set);
    RefreshChosen();
}

std::string LinkGrids::FilterText() const {
    if (!filter) return {};
    auto* condition =
        dynamic_cast<ContextCondition*>(filter->FindField(kContextConditionType, kNameAttribute));
    const char* text = condition ? condition->GetPattern(0) : nullptr;
    // A std::string must not be built from a null pointer, so a missing condition or pattern gives
    // an empty text.
    return text ? text : "";
}

void LinkGrids::RunFilter() {
    LinkGridsFilter dialog(this);
    try {
        // The result is not needed: OnOK has already put the new filter and list in place.
        dialog.Execute();
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

// ---- LinkGridsFilter ----

LinkGridsFilter::LinkGridsTextCombo::LinkGridsTextCombo(LinkGridsFilter* dialog_, int id)
    : STextCombo(dialog_, id, 0, &FilterTextHistory()), dialog(dialog_) {}

void LinkGridsFilter::LinkGridsTextCombo::OnEditChange() { dialog->UpdateSetButton(); }

LinkGridsFilter::LinkGridsFilter(LinkGrids* lists_)
    : Dialog(kTemplate), lists(lists_), combo(this, kCombo), animation(this, kAnimation, &running) {}

void LinkGridsFilter::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    const std::string text = lists->FilterText();
    if (!text.empty()) {
        combo.SetText(text.c_str());
        // Remembers that a filter was on, so that UpdateSetButton also accepts an emptied text:
        // this is how the user removes a filter. The button is disabled after SetText, so an edit
        // notice from it cannot leave the button enabled.
        openedWithText = 1;
    }
    // "Set" waits for the text to change.
    EnableWindow(GetDlgItem(handle, IDOK), FALSE);
}

void LinkGridsFilter::UpdateSetButton() {
    // During a search the button stays disabled whatever happens to the text; StopSearchDisplay
    // enables it again.
    if (!handle || running) return;
    char text[256] = "";
    combo.GetText(text, sizeof text);
    EnableWindow(GetDlgItem(handle, IDOK), (text[0] || openedWithText) ? TRUE : FALSE);
}

// Undoes what OnOK set up for the search, except that the cancel button now gets the closing
// caption.
void LinkGridsFilter::StopSearchDisplay() {
    KillTimer(handle, kAnimationTimer);
    running = 0;
    if (animation.handle) animation.Invalidate(nullptr, 0);
    SetWindowTextA(GetDlgItem(handle, IDCANCEL), LoadResString(kStringClose));
    EnableWindow(GetDlgItem(handle, IDOK), TRUE);
    EnableWindow(combo.handle, TRUE);
}

LRESULT LinkGridsFilter::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kAnimationTimer) {
        // A timer message already queued can still arrive after KillTimer, so the counter moves
        // only while a search runs. It goes 1 to 6 and back to 1, skipping 0, which means "not
        // running".
        if (running) {
            running = running >= 6 ? 1 : running + 1;
            if (animation.handle) animation.Invalidate(nullptr, 0);
        }
        return 0;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

int LinkGridsFilter::OnOK() {
    if (running) return 0;
    EnableWindow(combo.handle, FALSE);
    EnableWindow(GetDlgItem(handle, IDOK), FALSE);
    SetWindowTextA(GetDlgItem(handle, IDCANCEL), LoadResString(kStringAbort));
    SetTimer(handle, kAnimationTimer, 100, nullptr);
    running = 1;
    char text[256] = "";
    combo.GetText(text, sizeof text);
    // Done before the search, so the text enters the history even when nothing is found.
    combo.RememberText();

    LinkGrids::LinkGrid& grid = lists->candidatesGrid;
    // An empty text removes the filter and lists the full candidates again.
    if (!text[0]) {
        StopSearchDisplay();
        lists->filter.reset();
        grid.SetDocuments(new DocArray(lists->candidates), nullptr, grid.Area());
        return Dialog::OnOK();
    }
    auto card = std::make_unique<Template>(uint16_t(grid.Area()));
    DocArray found;
    try {
        auto condition = std::make_unique<ContextCondition>();
        condition->SetFieldNumber(kNameAttribute);
        condition->AddPattern(text);
        card->AddField(condition.get());
        // The card owns the condition once AddField returns. Releasing it only then means a
        // throwing AddField does not leak it.
        condition.release();
        WndYield yield;
        // Searches the full candidates, not the rows listed now, so a new filter replaces the
        // former one instead of narrowing it further.
        card->SearchByTemplate(found, AppDataBase(), &lists->candidates, &yield, nullptr);
    } catch (const Error& e) {
        card.reset();
        StopSearchDisplay();
        Shell().ShowError(e);
        return 0;
    }
    StopSearchDisplay();
    // The dialog stays open for another text, and the former filter and list remain in force.
    if (found.Count() == 0) {
        Shell().ShowError(Error(kEmptyResult));
        return 0;
    }
    // Card and list are replaced together, so FilterText gives the text that produced the rows
    // shown.
    lists->filter = std::move(card);
    grid.SetDocuments(new DocArray(found), nullptr, grid.Area());
    return Dialog::OnOK();
}
