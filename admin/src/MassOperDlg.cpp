// The group change of an attribute: DlgMassOper picks the attribute and the kind of change, with a value panel per
// field type (DlgMassStr, DlgMassLink, DlgMassDate), then runs the change over the list.
#include "MassOperDlg.h"

#include <cstdio>

#include "StatusProgress.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "gui/MessageLoop.h"
#include "platform/input.h"

namespace {

constexpr int kRunCaption = 6581;
// Used for the limit of the edit control and for the buffer that reads it, so the two cannot drift
// apart; the buffer adds one byte for the closing zero.
constexpr uint32_t kTextRoom = 255;

// The operations as the combo offers them: text, item data, kind of run.
struct Operation {
    const char* text;
    MassKind kind;
};
// The position in this array is stored as the combo's item data, and Operation() turns it back
// into a kind. Positions are not MassKind values: entry 0 is kReplace, whose value is 1, so a
// position must not be cast to MassKind. The loops and checks that use the array count on three
// entries.
const Operation kOperations[] = {
    {"\xC7\xE0\xEC\xE5\xED\xE8\xF2\xFC \xE8\xEC\xE5\xFE\xF9\xF3\xFE\xF1\xFF", MassKind::kReplace},  // replace existing
    {"\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC \xED\xEE\xE2\xF3\xFE", MassKind::kAdd},                      // add new
    {"\xD3\xE4\xE0\xEB\xE8\xF2\xFC", MassKind::kDelete},                                            // delete
};

// The panel of a field type; none for the types without a value panel.
int PanelKindOf(uint16_t type) {
    // The result also serves as the panel's index in the holder, where Get, CreateItem and Panel()
    // use it.
    switch (type) {
    case kDateFieldType: return DlgMassOper::kDate;
    case kStringFieldType:
    case kNumberFieldType: return DlgMassOper::kText;
    case kLinkFieldType: return DlgMassOper::kLink;
    default: return DlgMassOper::kNone;
    }
}

}  // namespace

// ---- Panels ----

DlgMassStr::DlgMassStr(Window* owner) : MassValuePanel(owner, kTemplate), edit(this, kEditId) {}

void DlgMassStr::OnCreate() {
    MassValuePanel::OnCreate();
    // The value is kept in 255 characters.
    SendMessageA(edit.handle, EM_LIMITTEXT, kTextRoom, 0);
}

// As in the other panels, false means that no value was taken and the dialog stays open. Empty
// text is refused, so a change to or a deletion of empty text cannot be started.
bool DlgMassStr::TakeValue(DocArray&, std::string& text) {
    char buffer[kTextRoom + 1] = "";
    edit.GetText(buffer, sizeof buffer);
    if (!buffer[0]) {
        ::SetFocus(edit.handle);
        return false;
    }
    text = buffer;
    return true;
}

DlgMassLink::DlgMassLink(Window* owner, DataBase& database)
    : MassValuePanel(owner, kTemplate), database(database), grids(this, kCandidatesId, kChosenId), number(this, kNumberId) {
    // The largest positive 32-bit signed value, so an accepted number survives the cast to
    // uint32_t in TakeValue.
    number.maximum = 0x7FFFFFFF;
}

void DlgMassLink::OnCreate() {
    MassValuePanel::OnCreate();
    number.SetValue(0);
}

// The template is given an area and nothing else, so the search is limited by the area alone.
// ShowPanel calls this each time the link panel comes up, because the linked area changes with the
// attribute.
void DlgMassLink::LoadCandidates(uint16_t area) {
    DocArray found;
    Template all(area);
    all.SearchByTemplate(found, &database, nullptr, nullptr, nullptr);
    grids.SetCandidates(area, found);
    grids.RefreshChosen();
}

bool DlgMassLink::TakeValue(DocArray& values, std::string&) {
    DocArray chosen = grids.Chosen();
    // The typed number joins the links chosen in the grid: 12 and 40 chosen with 57 typed give
    // three values. The starting value 0 means that no number was typed.
    if (number.value > 0) chosen.Insert(uint32_t(number.value));
    if (chosen.Count() == 0) return false;
    values = chosen;
    return true;
}

void DlgMassDate::myCalendar::Pick(PackedDate date, bool) {
    // The edit field receives the date because TakeValue reads only that field; the grid's
    // selection just follows it.
    panel->edit.SetDate(date);
    grid.SetSelection(date, 0);
}

DlgMassDate::DlgMassDate(Window* owner) : MassValuePanel(owner, kTemplate), edit(this), calendar(this) {}

void DlgMassDate::OnCreate() {
    MassValuePanel::OnCreate();
    // Date 0 stands for no date, so the field starts empty although the calendar opens on today.
    edit.SetDate(0);
    calendar.SetDate(TodayPacked());
    EnableWindow(GetDlgItem(handle, kButtonId), FALSE);
}

// There are two refusals: an unreadable date is reported and gets the focus, while an empty one
// returns false silently. An accepted date travels as a number in values, so the run takes the
// value path and not the text path.
bool DlgMassDate::TakeValue(DocArray& values, std::string&) {
    if (!edit.ReadDate(0)) {
        ShowErrorBox(Error(kErrInvalidDate));
        ::SetFocus(edit.handle);
        return false;
    }
    if (!edit.date) return false;
    values.Insert(edit.date);
    return true;
}

// ---- The dialog ----

void DlgMassOper::ComboBoxAr::OnSelChange() {
    // The switch is only noted here and carried out by the loop in RunModal, once the message has
    // been handled. Choosing the attribute already shown changes nothing, so a value typed in its
    // panel stays.
    if (current >= 0 && int(GetItemData(current)) != box->lastAttribute) box->pendingSwitch = 1;
}

DlgMassOper::DlgMassOper(DataBase& database, const DocArray& set, uint16_t area)
    : Dialog(kTemplate), database(database), set(set), area(area), attributes(this), operations(this, kOperationId) {
    HolderFocus::dialog = this;
    hook = std::make_unique<HolderHook>(this, this);
}

DlgMassOper::~DlgMassOper() { DeleteAll(); }

MassValuePanel* DlgMassOper::CreatePanel(int panelKind) {
    switch (panelKind) {
    case kText: return new DlgMassStr(this);
    case kLink: return new DlgMassLink(this, database);
    case kDate: return new DlgMassDate(this);
    default: return nullptr;
    }
}

ChildObject* DlgMassOper::CreateItem(int index) { return CreatePanel(index); }

MassValuePanel* DlgMassOper::Panel() const {
    // A panel may not have been made yet, so the index is checked against the holder's size; a
    // null entry stays null through the cast.
    return kind == kNone ? nullptr : dynamic_cast<MassValuePanel*>(items.size() > size_t(kind) ? items[size_t(kind)] : nullptr);
}

void DlgMassOper::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    panelRect = hook->page;
    if (DefAreas* structure = database.Structure())
        if (const DefFields* fields = structure->FindByNumber(area))
            for (uint32_t i = 0; i < fields->Count(); ++i) {
                // Document texts have no value panel and are not listed. Other types without a
                // panel are listed, but OK is disabled for them.
                if (fields->AttributeAt(i)->type == kTextFieldType) continue;
                const char* name = fields->AttributeAt(i)->Name();
                const int index = attributes.AddString(name ? name : "");
                // The data is attached at the index AddString returned, so it stays with its name
                // wherever the combo placed the row.
                attributes.SetItemData(LPARAM(fields->NumberAt(i)), index);
            }
    for (int i = 0; i < 3; ++i) {
        const int index = operations.AddString(kOperations[i].text);
        operations.SetItemData(LPARAM(i), index);
    }
    operations.SetCurSel(0);
    // The text panel is made hidden at once.
    if (auto* panel = dynamic_cast<MassValuePanel*>(Get(kText, 0))) {
        panel->MoveChild(panelRect);
        panel->ShowChild(SW_HIDE);
    }
    if (attributes.count > 0) attributes.SetCurSel(0);
    // The selection above may already have noted a switch. It is cleared because SwitchPanel is
    // called directly, and the first panel would otherwise be set up twice.
    pendingSwitch = 0;
    SwitchPanel();
}

int DlgMassOper::RunModal() {
    while (running) {
        PumpMessage(1, &running);
        // The second test on running skips a switch noted by the same message that closed the
        // dialog.
        if (pendingSwitch && running) {
            pendingSwitch = 0;
            SwitchPanel();
        }
    }
    return 0;
}

void DlgMassOper::SwitchPanel() {
    if (attributes.current < 0) {
        ShowPanel(kNone);
        return;
    }
    attribute = uint16_t(attributes.GetItemData(attributes.current));
    // OnSelChange compares against this number to tell a new choice from a repeated one.
    lastAttribute = attribute;
    char name[256] = "";
    attributes.GetItemText(name, sizeof name, attributes.current);
    attributeName = name;
    const DefFields* fields = database.Structure() ? database.Structure()->FindByNumber(area) : nullptr;
    const DefNumField* definition = fields ? fields->FindByNumber(attribute) : nullptr;
    // Must be set before ShowPanel, which loads the candidates of a link panel from this area.
    linkArea = definition ? definition->linkedArea : 0;
    ShowPanel(definition ? PanelKindOf(definition->type) : kNone);
}

void DlgMassOper::ShowPanel(int panelKind) {
    // Panel() goes by kind, so the old panel has to be hidden before kind is overwritten.
    if (MassValuePanel* shown = Panel()) shown->ShowChild(SW_HIDE);
    kind = panelKind;
    HolderFocus::current = nullptr;
    // Without a panel of the attribute's type there is nothing to start:
    // a value of another kind would not fit its fields.
    EnableWindow(GetDlgItem(handle, IDOK), panelKind != kNone);
    if (panelKind == kNone) return;
    auto* panel = dynamic_cast<MassValuePanel*>(Get(panelKind, 0));
    if (!panel) return;
    // The candidates are loaded before the panel is moved and shown, so it does not appear with
    // those of the previous attribute.
    if (panelKind == kLink) static_cast<DlgMassLink*>(panel)->LoadCandidates(linkArea);
    panel->MoveChild(panelRect);
    HolderFocus::current = panel;
    ShowElement(panel);
}

MassKind DlgMassOper::Operation() {
    // With no selection, or with item data outside 0 to 2, the first entry applies, which is
    // replace.
    const int i = operations.current >= 0 ? int(operations.GetItemData(operations.current)) : 0;
    return kOperations[i >= 0 && i < 3 ? i : 0].kind;
}

int DlgMassOper::OnOK() {
    MassValuePanel* panel = Panel();
    if (!panel) return 0;
    // Cleared on each attempt, because the date panel inserts into values and would otherwise add
    // to what an earlier attempt left.
    values.Clear();
    text.clear();
    if (!panel->TakeValue(values, text)) return 0;
    operation = Operation();
    // Set only after a panel has delivered a value. RunMassFieldOperation starts the run by this
    // flag and not by the dialog's result, since RunModal returns 0 in either case.
    started = 1;
    return Dialog::OnOK();
}

// ---- The run ----

massCopyLinkProcessDlg::massCopyLinkProcessDlg(DataBase& database, const DlgMassOper& choice)
    : ProcessDlg(kRunCaption),
      database(database),
      set(choice.set),
      values(choice.values),
      text(choice.text),
      attribute(choice.attribute),
      kind(choice.operation),
      name(choice.attributeName) {}

int massCopyLinkProcessDlg::RunModal() {
    const std::string caption = LoadResString(kRunCaption);
    Gauge gauge(caption.c_str(), "9999999/999999", uint32_t(set.Count()));
    try {
        // The run reports a failing document through the error box and continues; only an
        // exception from the step callback, such as ErrCancel, gets out of it.
        ApplyMassFieldOperation(
            database, set, attribute, kind, values, text, [](const Error& error) { ShowErrorBox(error); },
            [&gauge](uint32_t i, uint32_t n) {
                PumpMessage(0, nullptr);
                char step[32];
                // The text counts from 1 and the gauge from 0: the first of 250 documents shows
                // 1/250 while the gauge is at 0.
                snprintf(step, sizeof step, "%lu/%lu", static_cast<unsigned long>(i + 1), static_cast<unsigned long>(n));
                gauge.Step(step, i);
            });
    } catch (const ErrCancel&) {
        // Stop: the documents done stay changed.
    }
    return 1;
}

void RunMassFieldOperation(const DocArray& set, uint16_t area) {
    DataBase* database = AppDataBase();
    if (!database) return;
    DlgMassOper dialog(*database, set, area);
    dialog.Execute();
    if (!dialog.started) return;
    // The choice dialog has ended but is still in scope, so the run can take its list, values,
    // text and attribute from it.
    massCopyLinkProcessDlg run(*database, dialog);
    run.Execute();
}
