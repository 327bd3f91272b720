// InputLink, the link panel of the search card: the documents a link attribute may point to beside those the user
// chose.
#include "InputLink.h"

#include <memory>

#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "gui/MessageLoop.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "search/SearchObjects.h"
#include "LinkSettings.h"
#include "searchcards/SearchCards.h"
#include "viewer/ViewerClipboard.h"

// Shows the candidate documents for one link attribute beside the chosen ones, and turns the
// chosen set and a mode into link conditions. OnCreate loads the candidates first, then merges in
// what the card's template already holds for the attribute. Later changes of the chosen set arrive
// through OnChosenChanged, and UpdateState tells the card whether the set is non-empty.
// PutCondition asks the radio buttons for the mode, not the mode member, so ShowMode has to bring
// the two into line.
InputLink::InpLinkGrids::InpLinkGrids(InputLink* panel_)
    : LinkGrids(panel_, kCandidates, kChosen), panel(panel_) {
    SetMenu(SearchCardsMenu(kMenuLinkPanel));
}

void InputLink::InpLinkGrids::OnChosenChanged() { panel->UpdateState(); }

InputLink::InputLink(Window* owner, PanelOwner* card_, int controlId, uint16_t attribute_, uint16_t area_,
                     Template* cardTemplate_, const WhereObjs* objects_)
    : InputDlg(owner, card_, kTemplate, controlId),
      attribute(attribute_),
      area(area_),
      cardTemplate(cardTemplate_),
      objects(objects_),
      grids(this) {}

void InputLink::PutCondition(Template* fields) {
    if (!handle || !fields) return;
    const DocArray& chosen = grids.Chosen();
    // The unique_ptr owns the condition until AddField has returned, so an exception while filling
    // or adding still frees it; release then leaves it to the template.
    auto add = [&](uint16_t conditionMode, auto fill) {
        auto condition = std::make_unique<LinkCondition>(attribute);
        condition->SetMode(conditionMode);
        fill(condition->Targets());
        fields->AddField(condition.get());
        condition.release();
    };
    // With documents 3 and 8 chosen, And writes two kAll conditions, {3} and {8}, while the other
    // modes write a single condition with {3, 8}.
    if (IsDlgButtonChecked(handle, kCmdAnd)) {
        // One condition a document, in ascending order.
        for (uint32_t i = 0; i < uint32_t(chosen.Count()); ++i) {
            const uint32_t document = chosen.GetAt(i);
            add(LinkCondition::kAll, [&](DocArray& targets) { targets.Insert(document); });
        }
        return;
    }
    const uint16_t conditionMode = IsDlgButtonChecked(handle, kCmdNone) ? LinkCondition::kNone : LinkCondition::kAny;
    add(conditionMode, [&](DocArray& targets) { targets = chosen; });
}

void InputLink::UpdateState() { ReportValue(grids.Chosen().Count() != 0); }

void InputLink::ClearInput() {
    grids.Chosen().Clear();
    grids.RefreshChosen();
}

void InputLink::Refresh() {
    // The chosen set is copied before the reload and cut down to what is still listed: with 2, 5
    // and 9 chosen and 5, 9 and 12 now listed, 5 and 9 stay.
    DocArray kept(grids.Chosen());
    LoadCandidates();
    if (const DocArray* listed = grids.candidatesGrid.Documents()) kept.Intersect(*listed);
    else kept.Clear();
    grids.Chosen() = kept;
    grids.RefreshChosen();
}

void InputLink::LoadCandidates() {
    DocArray set;
    uint16_t found = kAnyArea;
    if (myDataBase* database = AppDataBase()) {
        WhereObjs none;
        found = SearchByFindAttrs(*database, objects ? *objects : none, attribute, set, nullptr);
    }
    // kAnyArea is both the starting value without a database and a possible answer of the search;
    // either way the candidate list is set to empty.
    if (found == kAnyArea) set.Clear();
    grids.SetCandidates(found, set);
}

void InputLink::ShowMode() {
    // Relies on the three button ids being consecutive and in the order of Mode: mode 2 checks
    // 1403, which is kCmdNone.
    if (handle) CheckRadioButton(handle, kCmdOr, kCmdNone, kCmdOr + mode);
}

void InputLink::OnCreate() {
    InputDlg::OnCreate();
    LoadCandidates();
    if (cardTemplate) {
        // And is stored as one condition per document, so several fields are joined back into one
        // set. The walk stops at the first field of another type or number, so it needs the
        // matching ones to be adjacent.
        for (TavrixField* f = cardTemplate->FindField(kLinkConditionType, attribute);
             f && f->TypeCode() == kLinkConditionType && f->FieldNumber() == attribute;
             f = cardTemplate->NextField(f)) {
            auto* condition = dynamic_cast<LinkCondition*>(f);
            if (!condition) continue;
            grids.Chosen().Union(condition->Targets());
            // A mode number above kModeNone falls back to Or; with several conditions the last one
            // decides.
            mode = condition->GetMode() <= kModeNone ? int(condition->GetMode()) : kModeOr;
            grids.RefreshChosen();
        }
    }
    if (LinkSortSettings().Get(area, attribute)) grids.candidatesGrid.Resort(0);
    ShowMode();
    UpdateState();
}

void InputLink::PasteBlock(const uint8_t* block, size_t size) {
    DocArray pasted;
    for (uint32_t document : PastedListNumbers(block, size)) pasted.Insert(document);
    grids.AddChosen(pasted);
}

int InputLink::OnCommand(int id) {
    switch (id) {
    case kCmdOr:
    case kCmdAnd:
    case kCmdNone:
        mode = id - kCmdOr;
        UpdateState();
        return 1;
    case LinkGrids::kCmdFilter: grids.RunFilter(); return 1;
    case kCmdSortAlways: {
        LinkSort& settings = LinkSortSettings();
        const uint16_t flag = settings.Get(area, attribute) ? 0 : 1;
        settings.Set(area, attribute, flag);
        // Only switching the setting on sorts at once; switching it off leaves the present order
        // alone.
        if (flag) grids.candidatesGrid.Resort(1);
        return 1;
    }
    case kCmdPaste: {
        const UINT format = ListFormats::FormatOfArea(uint32_t(grids.candidatesGrid.Area()));
        if (!format) return 1;
        // The clipboard is declared before the data, so it is destroyed after it and stays open
        // while the block is read.
        ClipboardOpen clipboard(handle);
        ClipboardData data(clipboard, format);
        if (data.Bytes()) PasteBlock(data.Bytes(), data.Size());
        return 1;
    }
    case LinkGrids::kCmdSelectAll: grids.SelectAll(); return 1;
    default: return InputDlg::OnCommand(id);
    }
}

int InputLink::CommandState(int id, int* state) {
    switch (id) {
    case LinkGrids::kCmdFilter: *state = grids.Filter() ? 3 : 1; return 1;
    case kCmdSortAlways: *state = LinkSortSettings().Get(area, attribute) ? 3 : 1; return 1;
    case kCmdPaste: {
        // The same format test as in the paste command, so the command is offered only when that
        // format is on the clipboard.
        const UINT format = ListFormats::FormatOfArea(uint32_t(grids.candidatesGrid.Area()));
        *state = format && IsClipboardFormatAvailable(format) ? 1 : 0;
        return 1;
    }
    case LinkGrids::kCmdSelectAll: *state = 1; return 1;
    default: return InputDlg::CommandState(id, state);
    }
}
