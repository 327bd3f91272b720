// InpListDlg: choosing the documents of an embedded list while its document is edited, candidates beside those
// chosen.
#include "InpListDlg.h"

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "LinkSettings.h"
#include "searchcards/SearchCards.h"
#include "searchui/CfgOrder.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"

namespace {

constexpr uint16_t kRuleArea = 1, kRuleAttribute = 4, kRuleTargetField = 5, kRuleLinkField = 3;
constexpr uint16_t kNoCandidateRule = 0x80;  // the list's kind bit that turns the rule off

// The flag word of an area in the always-sorted settings, added when missing.
uint16_t& SortAlwaysFlag(uint16_t area) {
    SortListAlways& settings = SortListAlwaysSettings();
    if (uint16_t* flag = settings.FlagOf(area)) return *flag;
    settings.AddArea(area);
    return *settings.FlagOf(area);
}

}  // namespace

InpListDlg::InpListGrids::InpListGrids(InpListDlg* dialog) : LinkGrids(dialog, kCandidates, kChosen) {
    SetMenu(SearchCardsMenu(kMenuListChoice));
}

InpListDlg::InpListDlg(uint16_t area_, uint16_t attribute_, DocArray* candidates_, DocArray* chosen_)
    : Dialog(kTemplate), area(area_), attribute(attribute_), candidates(candidates_), chosen(chosen_), grids(this) {}

const char* InpListDlg::GetCaption(const char* resourceCaption) {
    const DefFields* definition = AreaDefinitionOf(area);
    if (!definition || !definition->Name()) return resourceCaption;
    caption = definition->Name();
    return caption.c_str();
}

void InpListDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    grids.SetCandidates(area, *candidates);
    grids.Chosen() = *chosen;
    grids.RefreshChosen();
    if (SortAlwaysFlag(area)) grids.chosenGrid.Resort(0);
}

int InpListDlg::OnOK() {
    *chosen = grids.Chosen();
    accepted = 1;
    return Dialog::OnOK();
}

int InpListDlg::OnCommand(int id) {
    if (id == kCmdSortAlways) {
        uint16_t& flag = SortAlwaysFlag(area);
        flag = flag ? 0 : 1;
        if (flag) grids.chosenGrid.Resort(1);
        return 1;
    }
    return Dialog::OnCommand(id);
}

int InpListDlg::CommandState(int id, int* state) {
    if (id == kCmdSortAlways) {
        *state = SortAlwaysFlag(area) ? 3 : 1;
        return 1;
    }
    return Dialog::CommandState(id, state);
}

void AddListCandidateRule(Template& card, Doc& document, uint16_t attribute) {
    if (document.Area() != kRuleArea || attribute != kRuleAttribute) return;
    DocArray targets;
    for (TavrixField* f = document.FindField(kLinkFieldType, kRuleTargetField);
         f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == kRuleTargetField; f = document.NextField(f))
        if (const uint32_t target = f->GetValue()) targets.Insert(target);
    if (targets.Count() == 0) return;
    auto condition = std::make_unique<LinkCondition>(kRuleLinkField);
    condition->SetMode(LinkCondition::kAny);
    condition->Targets() = targets;
    card.AddField(condition.get());
    condition.release();
}

void ApplyListChoice(DocArray& documents, std::unique_ptr<DocArray>& handAdded,
                     std::unique_ptr<DocArray>& handRemoved, const DocArray& old, const DocArray& chosen) {
    DocArray added(chosen);
    added.Subtract(old);
    DocArray removed(old);
    removed.Subtract(chosen);
    // The changes apply to the list as the user saw it, earlier hand-made
    // changes included; the queried content is what the hand sets are
    // measured from.
    DocArray final(documents);
    final.Union(added);
    final.Subtract(removed);
    DocArray queried(documents);
    if (handAdded) queried.Subtract(*handAdded);
    if (handRemoved) queried.Union(*handRemoved);
    handAdded.reset();
    handRemoved.reset();
    auto newAdded = std::make_unique<DocArray>(final);
    newAdded->Subtract(queried);
    auto newRemoved = std::make_unique<DocArray>(queried);
    newRemoved->Subtract(final);
    if (newAdded->Count()) handAdded = std::move(newAdded);
    if (newRemoved->Count()) handRemoved = std::move(newRemoved);
    documents = final;
}

void RunInpListDlg(ScrObjList& list) {
    auto* viewer = list.ScrObjLines::owner ? dynamic_cast<Viewer*>(list.ScrObjLines::owner->UndoView()) : nullptr;
    if (!viewer) return;
    auto* document = dynamic_cast<Doc*>(viewer->Document());
    if (!document) return;
    list.EnsureBuilt();
    DocArray chosen(list.Documents());
    const DocArray old(chosen);

    Template card(list.Area());
    if (!(list.Flags() & kNoCandidateRule)) AddListCandidateRule(card, *document, list.LinkField());
    DocArray candidates;
    try {
        BusyCursor cursor(BusyCursor::kAppStarting);
        DataBase* database = list.Database() ? list.Database() : AppDataBase();
        card.SearchByTemplate(candidates, database, nullptr, nullptr, nullptr);
    } catch (const Error& e) {
        // Without candidates there is nothing to choose from; the list stays.
        Shell().ShowError(e);
        return;
    }
    {
        // The list's place and its set, so that an undo brings both back.
        UndoGroup group(viewer, 0);
        EditUndo::RecordListState(viewer, &list);
        EditUndo::RecordListSet(viewer, &list, list.ListBlock());
    }

    InpListDlg dialog(list.Area(), list.LinkField(), &candidates, &chosen);
    try {
        dialog.Execute();
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    if (!dialog.accepted || chosen.Equals(old)) return;
    ApplyListChoice(list.Documents(), list.added, list.removed, old, chosen);
    list.SetModified(1);
    list.ClearLineCache();
    list.Refresh();  // the counts and the layout
}

void RegisterListChoiceDialog() { SetListChoiceDialog(&RunInpListDlg); }
