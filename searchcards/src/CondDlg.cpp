// CondDlg, the search card: a grid of the searchable attributes of the chosen search objects beside the value panel
// of the current one, building the card's Template.
#include "CondDlg.h"
#include "ObjectNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/StringField.h"
#include "database/fields/WhereCond.h"
#include "gui/Gdi.h"
#include "gui/GridCols.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/STextCombo.h"
#include "gui/ShellServices.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "search/SearchFormDialog.h"
#include "search/SearchObjects.h"
#include "search/TemplatesCondition.h"
#include "searchcards/SearchCards.h"
#include "CondAssotDlg.h"
#include "InputPanels.h"
#include "searchcards/SearchCards.h"
#include "searchcards/WhereDlg.h"
#include "shell/StatusBar.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace {

constexpr int kTextContext = 6539, kTextName = 6540;
constexpr int kTextFilterCaption = 6532, kTextNewCaption = 6538;
constexpr int kTextList = 5600, kTextSearch = 5601;
constexpr int kTextSearching = 9108, kTextFound = 9109, kTextNotFound = 9110, kTextAbort = 9111, kTextClose = 3;
constexpr int kTextFoundSoFar = 6670;
constexpr int kTextSearchingDocuments = 6671;
constexpr int kErrNothingFound = 1602;
constexpr int kMenuGrid = 111;
constexpr int kHelpBase = 900;
// Same value as kNoArea but another role: this is the field number under which the context row,
// attribute 0, keeps its condition in a Template. LoadAttributes and the panels must agree on it
// for that condition to be found again.
constexpr uint16_t kTextField = 0xFFFF;
constexpr uint16_t kNoArea = 0xFFFF;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr size_t kMaxComboText = 512;
constexpr int kEnabled = 1;  // a command's state bit

LinkPanelMaker gLinkPanelMaker = nullptr;

// The template's condition of a code on a field, null when none.
ConditionField* FindCondition(Template* card, uint16_t code, uint16_t field) {
    if (!card) return nullptr;
    return dynamic_cast<ConditionField*>(card->FindField(code, field));
}

}  // namespace

// Installs the maker used for rows whose condition is a link and returns the one it replaces, so
// that a caller can put it back. While none is set, MakePanel gives such rows an InputEmpty.
LinkPanelMaker SetLinkPanelMaker(LinkPanelMaker maker) {
    const LinkPanelMaker old = gLinkPanelMaker;
    gLinkPanelMaker = maker;
    return old;
}

// ---- The attribute grid ----

class CondDlg::AttrGrid::CheckCol : public GridCol {
public:
    explicit CheckCol(AttrGrid* grid_) : GridCol(grid_, 0) { size = 16; }
    int CellHeight(int) override { return 0; }
    int Width() override { return 16; }
    int DrawCell(HDC dc, int row, const RECT& cell, const RECT&, HBRUSH brush) override {
        FillRect(dc, &cell, brush);
        CondDlg* card = static_cast<AttrGrid*>(grid)->card;
        const int midY = (cell.top + cell.bottom) / 2, x = cell.left + 4;
        if (row == grid->currentRow) {
            // The current row: a pointing triangle.
            POINT p[3] = {{x, midY - 4}, {x + 5, midY}, {x, midY + 4}};
            HBRUSH dark = CreateSolidBrush(RGB(0, 0, 0));
            HGDIOBJ old = SelectObject(dc, dark);
            Polygon(dc, p, 3);
            // The old brush goes back before the deletion, because a GDI object must not be
            // deleted while it is selected into a device context. The pen below follows the same
            // order.
            SelectObject(dc, old);
            DeleteGdiObject(dark);
        } else if (row < int(card->state.size()) && card->state[size_t(row)] != 0) {
            // A row with a value: a tick.
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 128));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, x, midY, nullptr);
            LineTo(dc, x + 3, midY + 3);
            LineTo(dc, x + 9, midY - 4);
            SelectObject(dc, old);
            DeleteGdiObject(pen);
        }
        return 1;
    }
};

class CondDlg::AttrGrid::AttrCol : public TextCol {
public:
    explicit AttrCol(AttrGrid* grid_) : TextCol(grid_, 1) { flags |= GridObj::kStretch; }
    const char* Text(int row) override {
        // The name is kept in the column because the caller gets a bare pointer into it. The
        // pointer holds until the next call of Text, which overwrites the string.
        text = static_cast<AttrGrid*>(grid)->card->RowName(row);
        return text.c_str();
    }
    int CanEdit(int) override { return 0; }
    MenuCfg* GetContextMenu() override { return static_cast<AttrGrid*>(grid)->GridMenu(); }

private:
    std::string text;
};

CondDlg::AttrGrid::AttrGrid(CondDlg* card_, int id) : Grid(card_, id), card(card_) {
    check = std::make_unique<CheckCol>(this);
    names = std::make_unique<AttrCol>(this);
    columnCount = 2;
    rowCount = 0;
}

CondDlg::AttrGrid::~AttrGrid() = default;

// The current cell may be left only when the shown panel accepts its input. Without a panel there
// is nothing to check and the move is allowed.
int CondDlg::AttrGrid::CanLeaveCell() {
    InputDlg* panel = card->CurrentPanel();
    return !panel || panel->Validate();
}

void CondDlg::AttrGrid::OnCurrentChanged() {
    Grid::OnCurrentChanged();
    // While processing names a row, the card itself is building or reading panels, and selecting
    // another one from here would disturb that work.
    if (!card->handle || card->processing >= 0) return;
    // A refresh reports the same row again; taking the focus back to the
    // grid then would lose what is being typed into the panel.
    InputDlg* shown = card->CurrentPanel();
    if (shown && card->PanelOf(currentRow, false) == shown) return;
    card->SelectPanel(currentRow);
}

void CondDlg::AttrGrid::OnKeyDown(unsigned* key) {
    // Enter moves from the grid into the panel. The key is zeroed to mark it as used, and the base
    // grid does not see it.
    if (*key == VK_RETURN) {
        *key = 0;
        card->FocusCurrent(0);
        return;
    }
    Grid::OnKeyDown(key);
}

void CondDlg::AttrGrid::OnChar(unsigned* key) {
    // A printable character starts the entry in the panel.
    if (*key >= 0x20 && *key != 0x7F) {
        if (card->FocusCurrent(0)) {
            // The character is posted to whatever control FocusCurrent gave the focus, so the
            // first letter typed on the grid is not lost. If the panel takes no focus, the key
            // stays as it is and goes to the base grid.
            if (HWND focus = GetFocus()) PostMessageA(focus, WM_CHAR, *key, 0);
            *key = 0;
            return;
        }
    }
    Grid::OnChar(key);
}

int CondDlg::AttrGrid::OnCommand(int id) {
    // The grid's own menu sends its commands to the grid, but the values belong to the card. Both
    // delete commands, and their enabled state in CommandState, are therefore answered by the
    // card.
    if (id == kCmdDelete || id == kCmdDeleteAll) return card->OnCommand(id);
    return Grid::OnCommand(id);
}

int CondDlg::AttrGrid::CommandState(int id, int* state) {
    if (id == kCmdDelete || id == kCmdDeleteAll) return card->CommandState(id, state);
    return Grid::CommandState(id, state);
}

MenuCfg* CondDlg::AttrGrid::GridMenu() {
    static MenuCfg* menu = nullptr;  // lives as long as the program
    if (!menu) menu = new MenuCfg(kMenuGrid);
    return menu;
}

// ---- The card ----

CondDlg::CondDlg(TavrixFields* document_, ScrObjList& list_, int newQuery_, int* inNewWindow_)
    : Dialog(kTemplate), document(document_), list(list_), newQuery(newQuery_), inNewWindow(inNewWindow_) {
    HolderFocus::dialog = this;
    grid = std::make_unique<AttrGrid>(this, kGridId);
    hook = std::make_unique<HolderHook>(this, this);
    combo = std::make_unique<STextCombo>(this, kCombo, 0, &cardTextHistory);
    // A list that filters an earlier query's documents has combination 1.
    const bool filter = list.lastCombination == 1;
    // The card works on its own copy of the list's template, so a cancelled dialog leaves the
    // list's query alone. A filter starts from an empty template, since its conditions come on top
    // of the documents already listed.
    if (list.GetTemplate() && !filter)
        card = std::make_unique<Template>(*list.GetTemplate());
    else
        card = std::make_unique<Template>(kNoArea);
    card->SetArea(list.Area());
    if (filter) {
        mode = kModeFilter;
        // A filter searches within a copy of the listed documents. Search hands this copy to
        // Evaluate as the restriction, and it stays unchanged however often the user searches
        // again.
        base = std::make_unique<DocArray>();
        base->Assign(list.Documents());
        objects = std::make_unique<WhereObjs>();
        if (DataBase* database = Database()) {
            // The scope of the earlier query supplies the search objects. A list without one falls
            // back to the object of its own area, so that LoadAttributes has something to build
            // rows from.
            if (list.Scope())
                WhereCondToObjects(*list.Scope(), *database, *objects, nullptr);
            else
                AddSearchObjectOfArea(*objects, list.Area(), *database, nullptr);
        }
    }
}

CondDlg::~CondDlg() {
    // The panels go first: they may still report to the card.
    HolderFocus::current = nullptr;
    // The current pointer is cleared first because the panels are destroyed here, and a panel
    // reporting meanwhile must not find itself, half gone, as the current one.
    DeleteAll();
}

DataBase* CondDlg::Database() const { return list.Database() ? list.Database() : AppDataBase(); }

InputDlg* CondDlg::CurrentPanel() const { return dynamic_cast<InputDlg*>(HolderFocus::current); }

// Settles the search objects and then builds the rows from them. Returns false without a database
// or when the scope dialog is cancelled, and in both cases the rows are left as they were.
bool CondDlg::ChooseAreas() {
    DataBase* database = Database();
    if (!database) return false;
    // A new query asks for its objects first when the user wants that.
    const int scopeMode = newQuery && !objects ? 1 : 0;
    try {
        RunWhereDlg(&objects, scopeMode, database);
    } catch (const ErrCancel&) {
        return false;
    }
    LoadAttributes();
    return true;
}

// Rebuilds everything that depends on the chosen objects: the rows, their states, the panels and
// the object names. The found documents are dropped as well, because they answered a question
// about the old scope. Called after ChooseAreas and again by LookIn when the scope has changed.
void CondDlg::LoadAttributes() {
    const uint16_t oldArea = area;
    found.reset();
    attributes.reset();
    rows.clear();
    DataBase* database = Database();
    if (database && objects && objects->Count()) attributes.reset(BuildFindAttrs(*objects, *database));
    area = attributes ? attributes->area : kNoArea;
    card->SetArea(area);
    const DefFields* fields =
        area != kNoArea && database && database->Structure() ? database->Structure()->FindByNumber(area) : nullptr;
    if (fields) {
        for (const findAttr& entry : *attributes) rows.push_back(Row{entry.attribute, entry.text ? entry.text : ""});
        // Conditions are dropped only when one real area replaces another. With 0xFFFE or kNoArea
        // as the old area they stay in the template, so the conditions copied from the list
        // survive the first load.
        if (oldArea < 0xFFFE && oldArea != area) {
            // Another area: only the text and name conditions still apply.
            for (TavrixField* f = card->FirstField(); f;) {
                // The successor is fetched before the removal, since a removed field can no longer
                // lead to the next one.
                TavrixField* next = card->NextField(f);
                if (f->FieldNumber() != kTextField && f->FieldNumber() != 1) card->RemoveField(f);
                f = next;
            }
        }
    } else {
        // Without one common area the objects share no attribute table, so just two rows remain:
        // attribute 1 and the context row, attribute 0. Both take context conditions.
        rows.push_back(Row{1, ""});
        rows.push_back(Row{0, ""});
    }
    // The state of a row is 0 for no value, 1 for a value that the last search used and 2 for a
    // value entered since. The array last holds the states as that search left them, so a
    // difference between the two means that the result is out of date.
    state.assign(rows.size(), 0);
    last.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        uint16_t code, field;
        if (!fields) {
            code = kContextConditionType;
            field = rows[i].attribute == 0 ? kTextField : 1;
        } else if (rows[i].attribute == 0) {
            code = kContextConditionType;
            field = kTextField;
        } else {
            code = ConditionCodeOfRow(int(i));
            field = rows[i].attribute;
        }
        if (code && FindCondition(card.get(), code, field)) {
            // A condition found in the template gets state 2 against last 1. GetResultState then
            // returns -1, and Search is enabled at once without any typing. In filter mode the
            // pair is 1 and 1, which counts as unchanged.
            state[i] = mode == kModeFilter ? 1 : 2;
            last[i] = 1;
        }
    }
    // The current panel is about to be deleted with the others. Left in place, the pointer would
    // make SelectPanel below hide a panel that no longer exists.
    HolderFocus::current = nullptr;
    DeleteAll();
    count = int(rows.size());
    grid->rowCount = int(rows.size());
    grid->currentRow = 0;
    // ChooseAreas may run before the window exists. Then only the counts are set here, and
    // OnCreate selects the first row later.
    if (grid->handle) {
        grid->Refresh();
        SelectPanel(0);
    }
    if (handle) {
        bool several = false;
        if (mode != kModeFilter && database) {
            try {
                several = HasSeveralSearchObjects(*database, nullptr) != 0;
            } catch (const Error&) {
                // Without the search objects the choice is not offered.
            }
        }
        EnableWindow(GetDlgItem(handle, kLookIn), several);
        KString names;
        if (several) SearchObjectTable::Of(*database).FormatNames(&names, *objects);
        ShowObjectNamesIn(GetDlgItem(handle, kObjectNames), names.CStr());
    }
}

// The name shown for a row, tried in order: the text the attribute list supplied, the fixed name
// of the context row, then the field name from the area's definition. A row number outside the
// list, or an unknown field, gives an empty string.
std::string CondDlg::RowName(int row) const {
    if (row < 0 || row >= int(rows.size())) return "";
    const Row& r = rows[size_t(row)];
    if (!r.text.empty()) return r.text;
    if (r.attribute == 0) return LoadResString(kTextContext);
    DataBase* database = Database();
    const DefFields* fields =
        area != kNoArea && database && database->Structure() ? database->Structure()->FindByNumber(area) : nullptr;
    if (!fields) return r.attribute == 1 ? LoadResString(kTextName) : "";
    const DefNumField* field = fields->FindByNumber(r.attribute);
    return field && field->Name() ? field->Name() : "";
}

uint16_t CondDlg::RowAttribute(int row) const {
    return row >= 0 && row < int(rows.size()) ? rows[size_t(row)].attribute : 0;
}

// The kind of condition a row takes, derived from the field's type in the area. Without an area it
// is the context condition. Zero means that the field is unknown, in which case LoadAttributes
// looks for no condition and MakePanel makes an InputEmpty.
uint16_t CondDlg::ConditionCodeOfRow(int row) const {
    DataBase* database = Database();
    const DefFields* fields =
        area != kNoArea && database && database->Structure() ? database->Structure()->FindByNumber(area) : nullptr;
    if (!fields) return kContextConditionType;
    const DefNumField* field = fields->FindByNumber(RowAttribute(row));
    if (!field) return 0;
    return FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kMain, field->type);
}

const char* CondDlg::ItemName(int) { return ""; }

ChildObject* CondDlg::CreateItem(int index) { return MakePanel(index); }

InputDlg* CondDlg::MakePanel(int row) {
    const uint16_t attribute = RowAttribute(row);
    DataBase* database = Database();
    const bool common =
        area != kNoArea && database && database->Structure() && database->Structure()->FindByNumber(area);
    // The context row is decided first, because attribute 0 is not looked up as a field of the
    // area. The -1 stands in the place where the other context panels pass their attribute.
    if (attribute == 0) return new ContextString(this, this, card.get(), -1);
    if (!common) {
        if (attribute == 1) return new ContextString(this, this, card.get(), 1);
        return new InputEmpty(this, this);
    }
    switch (ConditionCodeOfRow(row)) {
    case kDateConditionType: return new InputDate(this, this, card.get(), attribute);
    case kStringConditionType: return new InputString(this, this, card.get(), attribute, area);
    case kContextConditionType: return new ContextString(this, this, card.get(), attribute);
    case kLinkConditionType:
        if (gLinkPanelMaker) {
            // Built at once, hidden, keeping the row's state word.
            BusyCursor busy;
            // The maker may report a value while it builds, and that report would go through
            // SetPanelState. Setting processing directs it to this row, and the kept state is
            // restored afterwards, so that an unchanged 1 does not turn into 2 and call for a new
            // search.
            const int kept = row < int(state.size()) ? state[size_t(row)] : 0;
            const int was = processing;
            processing = row;
            InputDlg* panel = gLinkPanelMaker(*this, attribute);
            if (panel && handle) {
                panel->MoveChild(panelRect);
                panel->ShowChild(SW_HIDE);
            }
            processing = was;
            if (row < int(state.size())) state[size_t(row)] = kept;
            if (panel) return panel;
        }
        return new InputEmpty(this, this);
    default: return new InputEmpty(this, this);
    }
}

// Returns the panel of a row. With build false a row whose panel was not made yet gives null,
// which lets callers look at existing panels without creating more.
InputDlg* CondDlg::PanelOf(int row, bool build) {
    if (row < 0 || row >= Count()) return nullptr;
    return dynamic_cast<InputDlg*>(Get(row, build ? 0 : 1));
}

// Makes the row's panel the current one, building it if needed. The order matters: the old panel
// is hidden, the new one is built under processing, and an empty old panel is deleted last, when
// nothing points to it any more.
void CondDlg::SelectPanel(int row) {
    if (!handle || row < 0 || row >= Count()) return;
    InputDlg* previous = CurrentPanel();
    if (previous) previous->ShowChild(SW_HIDE);
    const int kept = state[size_t(row)];
    processing = row;
    InputDlg* panel = PanelOf(row, true);
    HolderFocus::current = panel;
    if (panel) {
        panel->MoveChild(panelRect);
        ShowElement(panel);
    }
    // Showing a panel is not an edit. A report made while it was built or placed may have changed
    // the state, so the earlier value returns before processing is released.
    state[size_t(row)] = kept;
    processing = -1;
    // The focus returns to the grid so that the arrow keys go on moving through the rows. Enter or
    // a printable character leads into the panel.
    if (grid->handle) ::SetFocus(grid->handle);
    // Panels without a value are not kept, and the row gets a fresh one when it is next selected.
    // A panel does not know its row here, so the row is found by comparing pointers, with Get told
    // not to build.
    if (previous && previous != panel && previous->IsEmpty()) {
        for (int i = 0; i < Count(); ++i)
            if (Get(i, 1) == previous) {
                DeleteItem(i);
                break;
            }
    }
}

// A panel reports whether it holds a value. The report counts for the row in processing, or for
// the grid's current row when the user is typing. A value gives 2, never 1: after a search with
// state 1 and last 1, the first edit makes it 2 and the button returns to Search.
void CondDlg::SetPanelState(InputDlg*, int hasValue) {
    const int row = processing >= 0 ? processing : grid->currentRow;
    if (row < 0 || row >= int(state.size())) return;
    const int now = hasValue ? 2 : 0;
    if (state[size_t(row)] == now) return;
    state[size_t(row)] = now;
    // During the card's own work the button and the grid are left alone. The code that set
    // processing brings them up to date when it is done.
    if (processing >= 0) return;
    UpdateQueryButton();
    if (grid->handle) grid->Refresh();
}

// Returns -1 when some row changed since the last search, 1 when the result is current and has
// documents, and 0 when there is nothing to search or list. With state {1, 2} and last {1, 0} the
// second row differs, so the answer is -1 even if documents were found before.
int CondDlg::GetResultState() const {
    for (size_t i = 0; i < state.size(); ++i)
        if (state[i] != last[i]) return -1;
    if (found && found->Count() > 0) return 1;
    return 0;
}

// The same button searches or lists, and its text follows GetResultState. It is disabled for 0 and
// during a search.
void CondDlg::UpdateQueryButton() {
    if (!handle) return;
    const int result = GetResultState();
    HWND button = GetDlgItem(handle, IDOK);
    SetWindowTextA(button, LoadResString(result == 1 ? kTextList : kTextSearch));
    EnableWindow(button, result != 0 && !searching);
    HWND focus = GetFocus();
    // Windows leaves the focus on a control that has just been disabled, and typing would then go
    // nowhere. The focus moves on to the next tab stop.
    if (focus && !IsWindowEnabled(focus))
        if (HWND next = GetNextDlgTabItem(handle, focus, FALSE)) ::SetFocus(next);
}

// Three cases: no result yet clears the line, an empty result names what was not found, and
// otherwise the count is shown. The area's name is put into the form that fits the number.
void CondDlg::ShowCount() {
    if (!handle) return;
    std::string text;
    if (found) {
        DataBase* database = Database();
        const char* areaName = "";
        const DefFields* fields = area != kNoArea && database && database->Structure()
                                      ? database->Structure()->FindByNumber(area)
                                      : nullptr;
        if (fields && fields->Name()) areaName = fields->Name();
        char form[256] = "";
        const int32_t n = found->Count();
        PluralForm(areaName, n, form, sizeof form);
        char line[600];
        if (n > 0)
            snprintf(line, sizeof line, LoadResString(kTextFound), static_cast<unsigned long>(n), form);
        else
            snprintf(line, sizeof line, LoadResString(kTextNotFound), form);
        text = line;
    }
    SetDlgItemTextA(handle, kStatus, text.c_str());
}

// Switches the card between input and a running search. The Cancel button stays enabled throughout
// and reads Abort while searching, since its click is what ends the search early.
void CondDlg::SetSearching(bool on, const char* text) {
    if (!handle) return;
    searching = on ? 1 : 0;
    EnableWindow(grid->handle, !on);
    EnableWindow(GetDlgItem(handle, IDOK), !on);
    SetDlgItemTextA(handle, IDCANCEL, LoadResString(on ? kTextAbort : kTextClose));
    InputDlg* panel = CurrentPanel();
    if (on) {
        EnableWindow(GetDlgItem(handle, kLookIn), FALSE);
        SetDlgItemTextA(handle, kStatus, text ? text : LoadResString(kTextSearching));
        if (panel) panel->EnableInput(0);
        return;
    }
    bool several = false;
    if (mode != kModeFilter && Database()) {
        try {
            several = HasSeveralSearchObjects(*Database(), nullptr) != 0;
        } catch (const Error&) {
            // Without the search objects the choice is not offered.
        }
    }
    EnableWindow(GetDlgItem(handle, kLookIn), several);
    // The last line on the OK button belongs to UpdateQueryButton, which may disable it again
    // after the plain enabling above.
    UpdateQueryButton();
    ShowCount();
    if (panel) panel->EnableInput(1);
}

namespace {

// The search's scope on the card: wait cursor, focus kept, the animation.
class SearchGuard {
public:
    // The focus is remembered before SetSearching disables the grid and the panel, because
    // disabling them can move it.
    explicit SearchGuard(CondDlg& card_) : card(card_), focus(GetFocus()) {
        card.animation = 0;
        if (card.handle) SetTimer(card.handle, kAnimationTimer, 100, nullptr);
        card.SetSearching(true);
    }
    ~SearchGuard() {
        card.animation = -1;
        if (card.handle) KillTimer(card.handle, kAnimationTimer);
        // The controls must be enabled again before the focus is restored, since the test below
        // asks whether the old focus window can take it. If that window stays disabled, the next
        // tab stop gets the focus.
        card.SetSearching(false);
        if (focus && IsWindow(focus)) {
            if (IsWindowEnabled(focus))
                ::SetFocus(focus);
            else if (HWND next = GetNextDlgTabItem(card.handle, focus, FALSE))
                ::SetFocus(next);
        } else if (card.handle) {
            ::SetFocus(card.handle);
        }
    }

private:
    CondDlg& card;
    BusyCursor busy;
    HWND focus;
};

}  // namespace

// Evaluates the conditions of the rows and keeps the documents found. Returns true when a new
// result was stored, which includes the part found before an abort. False covers a rejected input,
// unchanged rows, an abort with nothing found and an error.
bool CondDlg::Search() {
    if (InputDlg* panel = CurrentPanel(); panel && !panel->Validate()) return false;
    bool differs = false;
    for (size_t i = 0; i < state.size(); ++i) differs = differs || state[i] != last[i];
    if (!differs) {
        if (mode == kModeFilter && base) {
            // With no difference there is nothing to evaluate. A filter then shows its starting
            // documents again, and a query shows no result.
            found = std::make_unique<DocArray>();
            found->Assign(*base);
        } else {
            found.reset();
        }
        for (size_t i = 0; i < state.size(); ++i) {
            if (state[i]) state[i] = 1;
            last[i] = state[i];
        }
        ShowCount();
        UpdateQueryButton();
        return false;
    }
    // Refine when every row of the last search still stands unchanged.
    bool refine = found != nullptr;
    // A row used last time must still be 1. Example: state {1, 0, 2} with last {1, 0, 0} refines,
    // as the third row only narrows the result. State {2, 0, 2} does not, because the first
    // condition was edited and documents outside the old result may now match.
    for (size_t i = 0; i < state.size(); ++i)
        if (last[i] == 1 && state[i] != 1) refine = false;

    DataBase* database = Database();
    if (!database) return false;
    auto result = std::make_unique<DocArray>();
    // Declared outside the try block because the handler below still asks it for its shortfall.
    TemplatesCondition condition;
    try {
        SearchGuard guard(*this);
        // A filter needs no scope templates, as its starting documents already limit the search.
        if (mode != kModeFilter) MakeAreaTemplates(*database, *objects, condition, nullptr);
        auto own = std::make_unique<Template>(area);
        for (int i = 0; i < Count(); ++i) {
            const int s = state[size_t(i)];
            // When refining, a row with equal state and last is already reflected in the found
            // documents, so just the new rows are evaluated. In the example {1, 0, 2} against {1,
            // 0, 0} only the third panel is asked for its condition.
            if (s == 0 || (refine && s == last[size_t(i)])) continue;
            processing = i;
            InputDlg* panel = PanelOf(i, true);
            if (panel) {
                if (!panel->handle) {
                    panel->MoveChild(panelRect);
                    panel->ShowChild(i == grid->currentRow ? SW_SHOW : SW_HIDE);
                }
                panel->PutCondition(own.get());
            }
            processing = -1;
        }
        processing = -1;
        // The template passes to the condition here, which is why the pointer is released and own
        // must not be used afterwards.
        condition.AddTemplate(own.release(), TemplatesCondition::kAnd, 0);
        // A refined search looks only in the previous result. Otherwise a filter looks in its
        // starting documents, and a query has no restriction beyond its scope templates.
        const DocArray* restriction = refine ? found.get() : (mode == kModeFilter ? base.get() : nullptr);
        FindYield yield(this);
        bool aborted = false;
        try {
            condition.Evaluate(*result, database, restriction, &yield, nullptr);
        } catch (const ErrCancel&) {
            // An abort is not an error. Documents found so far are kept and treated as the result.
            // With none, the function leaves and the previous result stays.
            aborted = true;
        }
        if (aborted && result->Count() == 0) return false;
        if (!aborted && result->Count() == 0) throw Error(kErrNothingFound);
    } catch (const Error& error) {
        // The exception may have come from a panel, leaving processing on its row. The guard has
        // already ended and rewritten the old count, so the status line is cleared after it. Since
        // last was not updated, the changed rows still differ and the search can be started again.
        processing = -1;
        if (handle) SetDlgItemTextA(handle, kStatus, "");
        Shell().ShowError(error);
        TellUncheckedDocuments(condition.Shortfall());
        UpdateQueryButton();
        return false;
    }
    TellUncheckedDocuments(condition.Shortfall());
    // The old result is replaced only now, after the evaluation succeeded. The guard's ShowCount
    // ran before this and showed the old number, so ShowCount is called again below.
    found = std::move(result);
    for (size_t i = 0; i < state.size(); ++i) {
        // Each row with a value becomes 1 and is copied to last. From here on, any edit shows up
        // as a difference.
        if (state[i]) state[i] = 1;
        last[i] = state[i];
    }
    ShowCount();
    UpdateQueryButton();
    if (grid->handle) grid->Refresh();
    return true;
}

LRESULT CondDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kAnimationTimer) {
        if (animation >= 0) {
            // The picture runs through 1 to 6 and starts over at 1. The value 0 occurs only before
            // the first tick, and -1 stops it.
            animation = animation >= 6 ? 1 : animation + 1;
            if (HWND picture = GetDlgItem(handle, kAnimation)) InvalidateRect(picture, nullptr, TRUE);
        }
        return 0;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

void CondDlg::OnCreate() {
    CenterWindow(handle);
    if (mode == kModeFilter) {
        caption = LoadResString(kTextFilterCaption);
        SetWindowTextA(handle, caption.c_str());
    } else if (newQuery) {
        mode = kModeNew;
        caption = LoadResString(kTextNewCaption);
        SetWindowTextA(handle, caption.c_str());
    }
    Dialog::OnCreate();
    // The rectangle must be known before SelectPanel at the end, which places the first panel with
    // it.
    panelRect = hook->page;
    if (HWND area = GetDlgItem(handle, HolderHook::kId)) {
        // The hook stays a tab stop; the panel covers it.
        SetWindowPos(area, nullptr, panelRect.left, panelRect.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bool several = false;
    if (mode != kModeFilter && Database()) {
        try {
            several = HasSeveralSearchObjects(*Database(), nullptr) != 0;
        } catch (const Error&) {
            // Without the search objects the choice is not offered.
        }
    }
    EnableWindow(GetDlgItem(handle, kLookIn), several);
    if (several && objects) {
        KString names;
        SearchObjectTable::Of(*Database()).FormatNames(&names, *objects);
        ShowObjectNamesIn(GetDlgItem(handle, kObjectNames), names.CStr());
    }
    if (document) {
        char text[kMaxComboText + 1] = "";
        if (TavrixField* name = document->FindField(kStringFieldType, 1)) name->GetText(text, sizeof text - 1);
        SetDlgItemTextA(handle, kCombo, text);
        // The caller's word sets the box: 0 leaves it clear, other values check it, and 2 also
        // locks it so that the user cannot change it.
        const int word = inNewWindow ? *inNewWindow : 0;
        CheckDlgButton(handle, kNewWindow, word != 0 ? BST_CHECKED : BST_UNCHECKED);
        if (word == 2) EnableWindow(GetDlgItem(handle, kNewWindow), FALSE);
    } else {
        EnableWindow(GetDlgItem(handle, kCombo), FALSE);
        EnableWindow(GetDlgItem(handle, kNewWindow), FALSE);
    }
    grid->rowCount = Count();
    UpdateQueryButton();
    ShowCount();
    SelectPanel(0);
    grid->Refresh();
}

void CondDlg::OnDestroy() {
    searching = 0;
    animation = -1;
    Dialog::OnDestroy();
}

void CondDlg::ClearPanel(int row) {
    if (InputDlg* panel = PanelOf(row, false)) panel->ClearInput();
}

void CondDlg::LookIn() {
    DataBase* database = Database();
    if (!database || !objects) return;
    // The scope dialog changes the objects in place, so a copy is needed to tell whether anything
    // changed. An unchanged scope returns early, since LoadAttributes would throw away the panels
    // and the result.
    WhereObjs before(*objects);
    try {
        RunWhereDlg(&objects, 2, database);
    } catch (const ErrCancel&) {
        return;
    }
    if (objects && objects->Equals(before)) return;
    LoadAttributes();
    UpdateQueryButton();
}

int CondDlg::OnCommand(int id) {
    switch (id) {
    case kLookIn: LookIn(); return 1;
    case kCmdDelete:
        if (InputDlg* panel = CurrentPanel()) panel->ClearInput();
        UpdateQueryButton();
        grid->Refresh();
        return 1;
    case kCmdDeleteAll: {
        BusyCursor busy;
        for (int i = 0; i < Count(); ++i) {
            InputDlg* panel = PanelOf(i, false);
            if (!panel) continue;
            // The panel reports its cleared value while it is handled. Without processing that
            // report would be booked on the grid's current row instead of row i.
            processing = i;
            panel->ClearInput();
            processing = -1;
            // Emptied panels are deleted, except the current one, which is still on screen and
            // referred to by the holder.
            if (panel != CurrentPanel() && panel->IsEmpty()) DeleteItem(i);
        }
        UpdateQueryButton();
        grid->Refresh();
        return 1;
    }
    case IDCANCEL:
        // During a search the button means Abort. The exception ends the evaluation and is caught
        // around Evaluate in Search. The dialog itself stays open.
        if (searching) throw ErrCancel();
        return Dialog::OnCommand(id);
    default: return Dialog::OnCommand(id);
    }
}

int CondDlg::CommandState(int id, int* state_) {
    if (id == kCmdDelete) {
        const int row = grid->currentRow;
        if (row >= 0 && row < int(state.size()) && state[size_t(row)] != 0) *state_ |= kEnabled;
        return 1;
    }
    if (id == kCmdDeleteAll) {
        if (std::any_of(state.begin(), state.end(), [](int s) { return s != 0; })) *state_ |= kEnabled;
        return 1;
    }
    return Dialog::CommandState(id, state_);
}

int CondDlg::HelpTopic(POINT*) { return kHelpBase + mode; }

namespace {

// The tab stops among parent's own children, in order: shown, enabled,
// WS_TABSTOP; pages (control parents) are left out.
std::vector<HWND> TabStops(HWND parent) {
    std::vector<HWND> stops;
    // GetWindow walks the children in Z order, which is also the order a Windows dialog uses for
    // Tab.
    for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongA(c, GWL_STYLE);
        if (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) continue;
        if ((style & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c)) stops.push_back(c);
    }
    return stops;
}

// The place in stops of the stop that is or holds the focus; -1 none.
int PlaceOf(const std::vector<HWND>& stops, HWND focus) {
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || IsChild(stops[i], focus)) return int(i);
    return -1;
}

}  // namespace

// The card's Tab order: its own tab stops round and round, where the hook
// stands for the panel's tab stops, which Tab walks before it leaves the
// panel (Shift: backwards). So the grid, every control of the panel and
// the buttons are all reached.
bool CondDlg::TabFrom(HWND focus, bool backward) {
    if (!handle || !hook || !hook->handle) return false;
    const std::vector<HWND> stops = TabStops(handle);
    const int hookAt = PlaceOf(stops, hook->handle);
    if (stops.empty() || hookAt < 0) return false;
    const int step = backward ? -1 : 1, n = int(stops.size());
    InputDlg* panel = CurrentPanel();
    const std::vector<HWND> inPanel = panel && panel->handle ? TabStops(panel->handle) : std::vector<HWND>();
    int at;
    if (panel && panel->handle && (focus == panel->handle || IsChild(panel->handle, focus))) {
        // Tab stays in the panel while another stop lies in that direction. The second test is
        // needed when the focus is on the panel window itself: its place is -1, and a forward step
        // would give 0 and look like a move to the first stop.
        const int p = PlaceOf(inPanel, focus) + step;
        if (p >= 0 && p < int(inPanel.size()) && PlaceOf(inPanel, focus) >= 0) {
            ::SetFocus(inPanel[size_t(p)]);
            return true;
        }
        // The panel is left from the hook's position, so the walk goes on with the card's stop
        // before or after it.
        at = hookAt;
    } else {
        at = PlaceOf(stops, focus);
        if (at < 0) return false;
    }
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the remainder from going negative. With four stops, a forward step from 3
        // gives (3 + 1 + 4) % 4 = 0, and a backward step from 0 gives (0 - 1 + 4) % 4 = 3.
        at = (at + step + n) % n;
        if (at != hookAt) {
            ::SetFocus(stops[size_t(at)]);
            return true;
        }
        // Reaching the hook means entering the panel, at its first stop or, going backwards, at
        // its last. A panel without stops is passed over and the loop goes on.
        if (!inPanel.empty()) {
            ::SetFocus(backward ? inPanel.back() : inPanel.front());
            return true;
        }
    }
    return false;
}

// Handles Tab and Enter for a panel and returns 1 when the key was used. Zero leaves the key to
// the control that has the focus.
int CondDlg::PanelKey(InputDlg* panel, unsigned key) {
    if (!handle || !panel || !panel->handle) return 0;
    if (key == VK_TAB) return TabFrom(GetFocus(), GetKeyState(VK_SHIFT) < 0) ? 1 : 0;
    if (key != VK_RETURN) return 0;
    // (An open list of the focus takes its Enter.)
    HWND focus = GetFocus();
    // In a combo box with an edit field the focus is on the inner edit, so the parent is asked
    // whether its list is open as well as the focus window.
    HWND combo = focus ? GetParent(focus) : nullptr;
    if (combo && combo != panel->handle && SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) return 0;
    if (focus && SendMessageA(focus, CB_GETDROPPEDSTATE, 0, 0)) return 0;
    // A control that takes every key (a calendar, a grid) keeps Enter; text
    // fields give it up.
    const LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, 0, 0) : 0;
    if ((code & DLGC_WANTALLKEYS) && !(code & DLGC_HASSETSEL)) return 0;
    if (!searching)
        if (HWND button = GetDlgItem(handle, IDOK); button && IsWindowEnabled(button))
            PostMessageA(handle, WM_COMMAND, IDOK, 0);
    return 1;
}

int CondDlg::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // Tab with Ctrl or Alt is not taken. If TabFrom finds no target, the key goes on to the later
    // checks and the base dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0 && TabFrom(GetFocus(), GetKeyState(VK_SHIFT) < 0)) {
        *handled = 1;
        return 1;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F8 && GetKeyState(VK_SHIFT) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0 && !searching) {
        bool changed = false;
        for (size_t i = 0; i < state.size(); ++i) changed = changed || state[i] != last[i];
        // F8 only searches. Without a change, IDOK would take a ready result and close the card,
        // so nothing is posted, though the key still counts as used.
        if (changed) PostMessageA(handle, WM_COMMAND, IDOK, 0);
        *handled = 1;
        return 1;
    }
    return Dialog::PreTranslate(msg, handled, fromHook);
}

// One button, two steps. With changed rows it searches and the card stays open. When the result is
// current, the next press hands conditions and documents to the list and closes the card.
// Returning 1 early leaves the card open.
int CondDlg::OnOK() {
    const int result = GetResultState();
    if (result == 0 || searching) return 1;
    if (result == -1) {
        bool renewed;
        {
            BusyCursor busy;
            renewed = Search();
        }
        // A failed search has emptied the status line.
        if (renewed) ShowCount();
        UpdateQueryButton();
        // A failed check has put the focus where the fault is.
        if (HWND button = GetDlgItem(handle, IDOK); renewed && button && IsWindowEnabled(button)) ::SetFocus(button);
        return 1;
    }
    BusyCursor busy;
    if (!card) card = std::make_unique<Template>(area);
    // The template is emptied and written anew from the panels, so a row cleared by the user
    // leaves no old condition behind. This point needs a current, non-empty result, which comes
    // from Search, and Search has built the panels of the rows with a value.
    card->DeleteAll();
    card->SetArea(area);
    for (int i = 0; i < Count(); ++i) {
        if (state[size_t(i)] == 0) continue;
        processing = i;
        if (InputDlg* panel = PanelOf(i, true)) {
            if (!panel->handle) {
                panel->MoveChild(panelRect);
                panel->ShowChild(i == grid->currentRow ? SW_SHOW : SW_HIDE);
            }
            panel->PutCondition(card.get());
        }
        processing = -1;
    }
    if (mode == kModeFilter) {
        // A filter passes its template and documents without a scope. The other modes also pass
        // the scope, which is built here and destroyed at the end of the block.
        list.BuildQueryFromTemplate(card.get(), found.get());
    } else {
        std::unique_ptr<WhereCond> scope;
        if (objects && Database()) scope = std::make_unique<WhereCond>(*objects, *Database());
        list.SetQueryConditions(card.get(), scope.get(), found.get());
    }
    char text[kMaxComboText + 1] = "";
    if (handle) GetDlgItemTextA(handle, kCombo, text, sizeof text);
    // An empty text leaves the document's field as it is, so clearing the combo does not erase an
    // earlier phrase.
    if (text[0] && document) {
        combo->RememberText();
        if (TavrixField* name = document->FindField(kStringFieldType, 1)) {
            name->SetText(text);
        } else {
            auto field = std::make_unique<StringField>(text, 1);
            document->AddField(field.get());
            // The pointer is released only after AddField has returned. If AddField throws, the
            // field is still freed here.
            field.release();
        }
    }
    // The answer is reduced to 1 or 0, so an incoming 2, shown as a locked and checked box, goes
    // back as 1.
    if (inNewWindow && handle) *inNewWindow = IsDlgButtonChecked(handle, kNewWindow) == BST_CHECKED ? 1 : 0;
    // CardDialog reports this flag through ResultTaken. It is set after the list has received the
    // result, so an exception on the way leaves it at 0.
    taken = 1;
    return Dialog::OnOK();
}

int CondDlg::RunModal() {
    processing = -1;
    if (grid->handle) grid->Refresh();
    try {
        return Dialog::RunModal();
    } catch (const Error& error) {
        Shell().ShowError(error);
        return 0;
    }
}

// ---- Progress ----

FindYield::FindYield(CondDlg* card_) : card(card_) {}

FindYield::~FindYield() {
    // The progress display is begun at the first usable report, so it is ended only if that
    // happened.
    if (started) EndStatusBarProgress();
}

void FindYield::Yield(uint32_t count, uint32_t done, uint32_t total) {
    ShowProgress(count, done, total);
    WndYield::Yield(count, done, total);
}

void FindYield::ShowProgress(uint32_t count, uint32_t done, uint32_t total) {
    // A total of zero would lead to a division by zero below. The pair of 0xFFFFFFFF values
    // carries no usable position and is passed over too.
    if (total == 0 || (done == 0xFFFFFFFF && total == 0xFFFFFFFF)) return;
    if (!started) {
        started = 1;
        BeginStatusBarProgress(kTextSearchingDocuments, " 999% ", total);
    }
    // The line is rewritten only when the count changes, as reports can come far more often than
    // new documents.
    if (count != shown && card && card->handle) {
        shown = count;
        char line[300];
        snprintf(line, sizeof line, LoadResString(kTextFoundSoFar), static_cast<unsigned long>(count));
        SetDlgItemTextA(card->handle, CondDlg::kStatus, line);
    }
    // The percentage in 32 bits: both halved until done * 100 fits.
    uint32_t part = done, whole = total;
    // Example: 3,000,000 of 4,000,000 is halved twice to 750,000 of 1,000,000, which gives 75 %.
    // The whole cannot reach zero, since a value above 0xFFFFE is still large after one halving.
    while (whole > 0xFFFFE) {
        part /= 2;
        whole /= 2;
    }
    char percent[32];
    snprintf(percent, sizeof percent, "%u %%", static_cast<unsigned>(part * 100 / whole));
    StepStatusBarProgress(percent, done);
}

// ---- Registration ----

namespace {

constexpr uint16_t kSearchBodyField = 4;  // the search document's text

// A screen document as the search objects see a search form; it carries
// the caller's search argument to the dialog.
class ScreenSearchForm : public SearchFormDocument {
public:
    ScreenSearchForm(ScreenDoc& doc, int searchArg) : doc(doc), searchArg(searchArg) {}
    uint16_t AreaNumber() const override { return doc.Area(); }
    bool HasTextField() const override { return Body() != nullptr; }
    // Finds the first screen list in the document's text that is not a linking list. Null when the
    // text field is absent or holds no such list, and then RunSearchCardOnDocument does not start
    // the card.
    DocObjList* FirstSearchList() override {
        DocTextField* body = Body();
        for (uint32_t i = 0; body && i < body->Count(); i++) {
            auto* list = dynamic_cast<ScrObjList*>(body->ObjectAt(i));
            if (list && !(list->Flags() & DocObjList::kLinking)) return list;
        }
        return nullptr;
    }
    DocTextField* Body() const { return dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kSearchBodyField)); }

    ScreenDoc& doc;
    int searchArg;
};

// The card as the search objects run it for a search-form document.
class CardDialog : public DocumentSearchDialog {
public:
    // The card keeps the address of openMode and writes to it in OnOK, so the caller's variable
    // must outlive this object.
    CardDialog(TavrixFields* document, ScrObjList& list, int searchArg, int& openMode)
        : DocumentSearchDialog(document), dialog(document, list, searchArg, &openMode) {}
    bool ChooseAreas() override { return dialog.ChooseAreas(); }
    void Execute() override { dialog.Execute(); }
    bool ResultTaken() const override { return dialog.taken != 0; }

    CondDlg dialog;
};

SearchDialog* MakeCard(SearchFormDocument& document, DocObjList& list, bool naturalLanguage, int& openMode) {
    auto* form = dynamic_cast<ScreenSearchForm*>(&document);
    TavrixFields* fields = form ? &form->doc : dynamic_cast<TavrixFields*>(&document);
    // A document that did not come through ScreenSearchForm carries no argument, and 1 is used for
    // it.
    const int searchArg = form ? form->searchArg : 1;
    if (naturalLanguage) return MakeNaturalLanguageDialog(fields, list, searchArg);
    auto* screenList = dynamic_cast<ScrObjList*>(&list);
    // The card can fill only a screen list. For another kind of list no dialog is made and the
    // caller gets null.
    if (!screenList) return nullptr;
    return new CardDialog(fields, *screenList, searchArg, openMode);
}

bool CanReuseWindow(int windowFlag) { return GetReusableDocWindow(windowFlag) != nullptr; }

// The one place a made search enters its history.
void AddToHistory(SearchDialog& dialog, uint16_t) {
    // Both casts may fail: a dialog of another kind, or one whose document is not a screen
    // document, is left out of the history without an error.
    auto* made = dynamic_cast<DocumentSearchDialog*>(&dialog);
    if (auto* doc = made ? dynamic_cast<ScreenDoc*>(made->document) : nullptr) RememberSearch(*doc);
}

}  // namespace

void RegisterSearchCard() {
    // Setting empty hooks is the way to get the present ones back. Three members are replaced and
    // the whole set is installed again, so hooks set elsewhere survive. Between the two calls no
    // hooks are active.
    SearchDialogHooks hooks = SetSearchDialogHooks(SearchDialogHooks{});
    hooks.make = MakeCard;
    hooks.canReuseWindow = CanReuseWindow;
    hooks.addToHistory = AddToHistory;
    SetSearchDialogHooks(hooks);
}

// Runs the search dialog for a screen document. Returns 1 when there is no document, no list to
// fill or an error, which is shown here. An answer of 0 is the only case in which newWindow is
// changed.
int RunSearchCardOnDocument(ScreenDoc* doc, int searchArg, int* newWindow) {
    if (!doc) return 1;
    ScreenSearchForm form(*doc, searchArg);
    if (!form.FirstSearchList()) return 1;
    int openMode = newWindow ? *newWindow : 0;
    int answer = 1;
    try {
        answer = RunDocumentSearchDialog(form, openMode, openMode);
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 1;
    }
    // The mode is reduced to 0 or 1 for the caller, and it is left untouched when the search was
    // not completed.
    if (answer == 0 && newWindow) *newWindow = openMode != 0;
    return answer;
}
