// SortStyle, the default sort orders per area, and the "Sort" dialog of a document list with its SortGrid.
#include "searchui/SortDialog.h"

#include <algorithm>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"

namespace {

// Keeps the default sort orders of the areas in one global settings record and lets the user edit
// the sort fields of a document list in a dialog. The column holds one row list whose first chosen
// rows are the sort order and whose rest are the attributes that could join it. Enter and drags
// change that list and end in AfterChange, which repairs it, writes the order into the dialog's
// edited fields and posts a notice that refreshes the buttons. The list itself is sorted only on
// OK, while the default button copies the edited fields into the settings record and saves it at
// once.
constexpr uint16_t kNotSortable = 8;
constexpr uint16_t kSortable = 1;
constexpr int kWeightText = 6634;

SortStyle gSortStyle;  // in the settings list from start-up

}  // namespace

// ---- Settings ----

SortStyle::SortStyle() : CfgOrder(kId, 4) {}

SortStyle& SortStyle::Instance() { return gSortStyle; }

// The answer is the bare flag bit, so it is 1 or 0. An unknown attribute, a text field or flag 8
// gives 0 before bit 1 is looked at: flags 9 answer 0, flags 1 answer 1, flags 2 answer 0.
int SortStyle::IsSortable(uint16_t attribute, const DefFields* area) {
    const DefNumField* field = area ? area->FindByNumber(attribute) : nullptr;
    if (!field || field->type == kTextFieldType || (field->flags & kNotSortable)) return 0;
    return field->flags & kSortable;
}

bool SortStyle::AcceptsAttribute(const AttrEntry& entry, const DefFields* area) {
    return IsSortable(entry.attribute, area) != 0;
}

int SortStyle::Load(const SavedHeader& header, Stream& stream) {
    const int answer = CfgOrder::Load(header, stream);
    // Without orders from the base class there is nothing to read past, so the stream is left
    // where it is.
    if (!answer) return 0;
    // What follows the orders is read and ignored; an older record may end
    // before it.
    try {
        ReadU16(stream);
        ReadU16(stream);
    } catch (const Error&) {
        // An older settings record without these words: the defaults serve.
    }
    return answer;
}

int SortStyle::Save(SavedHeader& header, Stream& stream) {
    CfgOrder::Save(header, stream);
    WriteU32(stream, 1);
    WriteU32(stream, 1);
    return 1;
}

void LoadSortOrderOfArea(ShortArray* spec, uint16_t area) {
    spec->area = area;
    // Emptied before the lookup, so an area without an active order leaves the spec with its area
    // set and no fields rather than with its former ones.
    spec->Set(0, nullptr);
    const AttrOrder* order = SortStyle::Instance().FindArea(area);
    if (!order || order->CountChecked() == 0) return;
    std::vector<uint16_t> fields;
    // GetAt counts active entries only, so inactive ones are not copied.
    for (uint32_t i = 0; i < order->CountChecked(); ++i) fields.push_back(order->GetAt(i).attribute);
    spec->Set(uint16_t(fields.size()), fields.data());
    if (DataBase* database = AppDataBase()) spec->CheckFields(*database);
}

// ---- The column ----

SortGrid::OrderCol::OrderCol(SortGrid* grid_, ShortArray* spec_, bool weights_)
    : TextCol(grid_, 0), spec(spec_), weights(weights_) {
    flags |= GridObj::kStretch | GridObj::kMovable;
    // The current order comes first and in its own sequence; chosen then marks where it ends. With
    // the order 3 and the usable attributes 2 and 3, the rows become 3, 2 and chosen is 1.
    for (uint16_t i = 0; i < spec->Count(); ++i) values.push_back(spec->At(i));
    chosen = int(values.size());
    auto listed = [this](uint16_t v) { return std::find(values.begin(), values.end(), v) != values.end(); };
    const DefFields* area = AreaDefinitionOf(spec->area);
    DataBase* database = AppDataBase();
    if (area && database) {
        for (uint32_t i = 0; i < area->Count(); ++i) {
            const uint16_t attribute = area->NumberAt(i);
            if (area->AttributeAt(i)->flags & kNotSortable) continue;
            // An attribute is offered only if it is word-indexed everywhere in the area, and an
            // attribute already in the order must not appear a second time.
            if (!database->IsWordIndexedEverywhere(spec->area, attribute) || listed(attribute)) continue;
            values.push_back(attribute);
        }
    }
    if (weights && !listed(kWeight)) values.push_back(kWeight);
    // An empty order is shown as one blank separator row that counts as chosen, so chosen is at
    // least 1 whenever the user can act on the rows.
    if (chosen == 0) {
        values.insert(values.begin(), kSeparator);
        chosen = 1;
    }
    grid->rowCount = int(values.size());
    grid->columnCount = 1;
}

// The result points into the member text or at a literal, so it holds only until the next call for
// this column.
const char* SortGrid::OrderCol::Text(int row) {
    if (row < 0 || row >= int(values.size())) return "";
    const uint16_t value = values[size_t(row)];
    if (value == kSeparator) return "";
    if (value == kWeight) {
        text = LoadResString(kWeightText);
        return text.c_str();
    }
    const DefFields* area = AreaDefinitionOf(spec->area);
    const DefNumField* field = area ? area->FindByNumber(value) : nullptr;
    text = field && field->Name() ? field->Name() : "";
    return text.c_str();
}

int SortGrid::OrderCol::DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) {
    // The chosen rows on the window colour, the rest greyed as unavailable.
    brush = row < chosen ? SysColorBrush(COLOR_WINDOW).handle : SysColorBrush(COLOR_BTNFACE).handle;
    return TextCol::DrawCell(dc, row, cell, update, brush);
}

int SortGrid::OrderCol::OnChar(unsigned* key) {
    // The base column gets the key first; a key it has set to zero counts as used up.
    if (TextCol::OnChar(key) || !*key) return 1;
    if (*key != VK_RETURN) return 0;
    *key = 0;
    Choose(grid->currentRow);
    return 1;
}

// Makes the row the whole order: with rows 3 2 5 and two chosen, Enter on 5 gives 5 3 2 with one
// chosen. Enter on row 0 empties the order instead, leaving the former attributes below the
// separator and the cursor on the attribute that was first.
void SortGrid::OrderCol::Choose(int row) {
    if (row < 0 || row >= int(values.size())) return;
    int current = 0;
    if (row == 0) {
        if (values[0] == kSeparator) return;
        // Nothing chosen: a separator in front.
        values.insert(values.begin(), kSeparator);
        current = 1;
    } else {
        const uint16_t value = values[size_t(row)];
        values.erase(values.begin() + row);
        // The separator stood for the empty order and has to go once a real attribute takes its
        // place. The list cannot be empty here, as row 0 was handled above.
        if (values[0] == kSeparator && chosen == 1) values.erase(values.begin());
        values.insert(values.begin(), value);
    }
    chosen = 1;
    AfterChange(current);
}

// Operations 0, 1 and 4 only answer whether row a can be dragged or dropped at b; operation 2
// carries out the move.
int SortGrid::OrderCol::DragOp(int op, int a, int b) {
    const int rows = int(values.size());
    switch (op) {
    case 0:
    case 1: return a >= 0 && a < rows;
    case 4: return a >= 0 && a < rows && b != -1;
    case 2:
        if (a >= 0 && a < rows && b != -1) MoveRow(a, b);
        return 1;
    default: return 1;
    }
}

// Target -2 means after the last row and -1 no target. With rows 3 2 5 and two chosen, dragging 3
// to index 2 gives 2 3 5, still two chosen; dragging it to -2 gives 2 5 3 with one chosen.
void SortGrid::OrderCol::MoveRow(int row, int target) {
    const int rows = int(values.size());
    if (row < 0 || row >= rows || target == -1 || target >= rows || target == row) return;
    const uint16_t value = values[size_t(row)];
    const bool wasChosen = row < chosen;
    // Dropped on a chosen row or on the first row below them: it joins the
    // chosen part there.
    const bool intoChosen = target >= 0 && target <= chosen;
    values.erase(values.begin() + row);
    if (wasChosen) --chosen;
    // Taking the row out shifts everything behind it up by one, so a target below the old place is
    // one less now.
    int at = target == -2 ? int(values.size()) : (target > row ? target - 1 : target);
    if (intoChosen) {
        at = std::min(at, chosen);
        ++chosen;
    } else {
        at = std::max(at, chosen);
    }
    values.insert(values.begin() + at, value);
    AfterChange(at);
}

// Restores the rules after any change: a separator stands only in row 0 as the sole chosen row,
// and an order left empty gets one. Dropping 3 on index 1 of separator, 2, 3 gives separator, 3, 2
// with two chosen; the separator is then removed, leaving 3, 2 with one chosen and the cursor on
// 3.
void SortGrid::OrderCol::AfterChange(int row) {
    // Remembered before the clean-up, which can erase this very row if the separator was dragged.
    const uint16_t moved = values[size_t(row)];
    for (int i = 0; i < int(values.size());) {
        if (values[size_t(i)] == kSeparator && !(i == 0 && chosen == 1)) {
            values.erase(values.begin() + i);
            if (i < chosen) --chosen;
            if (i < row) --row;
            continue;
        }
        ++i;
    }
    if (chosen == 0) {
        values.insert(values.begin(), kSeparator);
        chosen = 1;
        ++row;
    }
    if (moved == kSeparator) row = 0;
    row = std::clamp(row, 0, int(values.size()) - 1);

    std::vector<uint16_t> fields;
    for (int i = 0; i < chosen; ++i)
        if (values[size_t(i)] != kSeparator) fields.push_back(values[size_t(i)]);
    spec->Set(uint16_t(fields.size()), fields.data());

    grid->rowCount = int(values.size());
    if (grid->handle) {
        grid->SetCurrentCell(0, row, 0);
        grid->Refresh();
        // Posted rather than sent, so the dialog reacts after the key or drag has been dealt with.
        if (HWND dialog = GetParent(grid->handle))
            PostMessageA(dialog, WM_COMMAND, WPARAM(kNotice), reinterpret_cast<LPARAM>(grid->handle));
    } else {
        grid->currentRow = row;
    }
}

// ---- The dialog ----

SortWnd::SortWnd(SortList& list_)
    : Dialog(kTemplate), list(list_), edited(list_.SortFields()), grid(this, SortGrid::OrderCol::kNotice),
      column(&grid, &edited, list_.HasWeights()) {}

void SortWnd::OnCreate() {
    Dialog::OnCreate();
    UpdateButtons();
    CenterWindow(handle);
    grid.SetFocus();
}

// OK is enabled only while the edited fields differ from those of the list. An order that contains
// the weight cannot become a default, so its button is disabled then.
void SortWnd::UpdateButtons() {
    if (!handle) return;
    const ShortArray& current = list.SortFields();
    const bool changed = edited.area != current.area || !(edited == current);
    EnableWindow(GetDlgItem(handle, IDOK), changed);
    bool weight = false;
    for (uint16_t i = 0; i < edited.Count(); ++i) weight = weight || edited.At(i) == ShortArray::kByWeight;
    EnableWindow(GetDlgItem(handle, kDefault), !weight);
}

int SortWnd::OnCommand(int id) {
    switch (id) {
    case SortGrid::OrderCol::kNotice: UpdateButtons(); return 1;
    case IDOK: {
        int left;
        {
            // The inner scope ends the busy cursor before an error message can appear.
            BusyCursor busy;
            left = list.SortBy(edited);
        }
        // No documents left after sorting is reported, and the dialog stays open for another
        // choice.
        if (left == 0) {
            Shell().ShowError(Error(kNoDocuments));
            return 1;
        }
        OnOK();
        return 1;
    }
    case kDefault: {
        AttrOrder* order = SortStyle::Instance().FindArea(edited.area);
        if (!order) return 1;
        // Clearing also drops inactive entries; the new default consists of the edited fields
        // alone, all active. The dialog stays open and the list is not sorted.
        order->Clear();
        for (uint16_t i = 0; i < edited.Count(); ++i) {
            AttrEntry entry;
            entry.attribute = edited.At(i);
            order->Add(entry, true);
        }
        SortStyle::Instance().Notify(CfgOrder::kOrderChanged, edited.area);
        SaveConfig();
        return 1;
    }
    default: return Dialog::OnCommand(id);
    }
}

void RunSortDialog(SortList& list) {
    // Set before the dialog is built, because its constructor takes the fields from the list and
    // the column picks its attributes by their area.
    list.SortFields().area = list.Area();
    SortWnd dialog(list);
    dialog.Execute();
}
