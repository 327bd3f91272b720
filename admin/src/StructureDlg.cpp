// The structure dialog and editor: GridArea for a volume's areas beside GridField for the chosen area's attributes,
// editing the structure in memory until OK writes it.
#include "admin/StructureDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VolumeStructure.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/DataBaseHooks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/Bitmap.h"
#include "gui/MenuCfg.h"
#include "gui/MessageDialog.h"
#include "platform/input.h"


namespace {

// Lets the user edit a volume's areas, fields and header, and writes them on OK. BaseSetupDialog
// reads the header into a buffer and makes two pages: DlgBaseMain for header values, DlgBaseStruct
// for a grid of areas beside a grid of the current area's fields. Moving in GridArea passes an
// area number to GridField::SetArea, and both grids look their entries up in volume.Structure() at
// each use, so they survive its replacement. Grid edits change that structure at once; header
// values reach the buffer on kApply, which OnOK sends before it merges and writes.
constexpr int kMarkIndexed = 0, kMarkHidden = 1, kMarkSorted = 2, kMarkSortedDown = 3;
constexpr uint16_t kLink = 5, kLinkArray = 7;
// One below 0xFFFF, which NumberAt returns for no row and RebuildWithout takes as the sign to drop
// an area.
constexpr uint16_t kMaxNumber = 65534;
constexpr char kUnknown[] = "???";

// Built at the first call and shared by both grids.
MenuCfg& GridMenu() {
    static MenuCfg menu(106);
    return menu;
}
MenuCfg& TextMenu() {
    static MenuCfg menu(115);
    return menu;
}

// The index and sort columns ask this both when drawing and when toggling, so a click on a text or
// binary field changes nothing.
bool HasNoMarks(uint16_t type) { return type == kTextFieldType || type == kBinFieldType; }

// The number an edit holds (at most 14 digits); -1 when empty.
int64_t NumberOf(const char* text) {
    if (!text || !*text) return -1;
    // Room for 14 digits and the terminator. The largest such number fits easily in 64 bits, so
    // the conversion cannot overflow; the 16-bit limit is kept by NumGridEdit.
    char digits[15];
    snprintf(digits, sizeof digits, "%s", text);
    return int64_t(strtoull(digits, nullptr, 10));
}

// An in-place editor of numbers over the current cell.
Window* NumberEditor(Grid* grid, int allowZero, const char* text) {
    auto* e = new NumGridEdit(grid, allowZero);
    // Matches the 14 digits NumberOf reads, so no typed digit is dropped there.
    e->limit = 14;
    e->Create(RECT{}, grid->handle);
    e->SetText(text);
    return e;
}

// Used after the duplicate error box, so that the user is back in the open editor and can correct
// the number.
void AskFocus(Grid* grid) {
    if (grid->editor && grid->editor->handle) ::SetFocus(grid->editor->handle);
}

}  // namespace

// The kMark constants are frame numbers in this picture. It is created at the first call and
// shared by the mark columns of both grids.
Bitmap& FieldMarks() {
    static Picture marks(102, 4);
    return marks;
}

// ---- NumGridEdit ----

int NumGridEdit::FilterChar(unsigned* ch) {
    // A nonzero result refuses the character. The base class decides first, and what it lets
    // through must still be a digit.
    if (int refused = GridEdit::FilterChar(ch)) return refused;
    return (*ch >= '0' && *ch <= '9') ? 0 : 1;
}

void NumGridEdit::OnTextChanged() {
    GridEdit::OnTextChanged();
    // The SetText below changes the text again; guard keeps that change from running this check a
    // second time.
    if (guard || !handle) return;
    char text[15] = "";
    GetWindowTextA(handle, text, sizeof text);
    const int64_t n = NumberOf(text);
    // Stays null when the text may stand. "70000" becomes "65534", since 16 bits would store it as
    // 4464. An empty text counts as -1, so it becomes "1" where zero is not allowed and stays
    // empty where it is.
    const char* rewrite = nullptr;
    // A larger number would wrap when stored in 16 bits.
    if (n > kMaxNumber) rewrite = "65534";
    else if (n <= 0 && !allowZero) rewrite = "1";
    if (!rewrite) return;
    guard = 1;
    SetText(rewrite);
    guard = 0;
    SetSel(int(strlen(rewrite)), 0);
}

ClickPictCol::ClickPictCol(Grid* grid, int column) : ClickPictCol(grid, column, &FieldMarks()) {}

ClickPictCol::ClickPictCol(Grid* grid, int column, Bitmap* picture) : PictCol(grid, column, picture) {
    flags |= kMouse;
}

int ClickPictCol::OnMouse(UINT msg, WPARAM, int, int) {
    if (msg != WM_LBUTTONDOWN) return 0;
    // The mouse position is not used: the toggle goes to the current row, so the grid must have
    // made the clicked row current before this call.
    Toggle(grid->currentRow);
    grid->InvalidateCell(index, grid->currentRow);
    return 1;
}

// ---- Structure changes ----

namespace {

// The volume's structure anew with every area but skip; renamed (when not
// 0xFFFF) takes skip's fields under that number.
void RebuildWithout(DataBaseVolume& volume, uint16_t skip, uint16_t renamed) {
    // Builds a second structure from copies and puts it in place of the old one, so pointers to
    // areas or fields taken before the call must not be used after it. A volume without a
    // structure is left alone.
    const DefAreas* old = volume.Structure();
    if (!old) return;
    DefAreasRef made;
    made.Assign(new DefAreas);
    // Gives up the reference that came with new; made holds its own until the structure is handed
    // to the volume.
    made->Release();
    for (uint32_t i = 0; i < old->Count(); ++i) {
        const uint16_t number = old->NumberAt(i);
        // The fields are copied, so the two structures share none. With areas 1, 2 and 3, skip 2
        // and renamed 7, the new one gets 1, 7 and 3; with renamed 0xFFFF it gets 1 and 3.
        if (number != skip) made->AddArea(number, new DefFields(*old->AreaAt(i)));
        else if (renamed != 0xFFFF) made->AddArea(renamed, new DefFields(*old->AreaAt(i)));
    }
    volume.SetStructure(made.Get());
}

}  // namespace

// The caller must have checked that the new number is free, as NumCol::SetText does; 0xFFFF as the
// new number would remove the area.
void RenumberArea(DataBaseVolume& volume, uint16_t from, uint16_t to) { RebuildWithout(volume, from, to); }
void RemoveArea(DataBaseVolume& volume, uint16_t number) { RebuildWithout(volume, number, 0xFFFF); }

// ---- GridArea ----

GridArea::NumCol::NumCol(GridArea* grid) : TextCol(grid, 0) { flags |= kEditable; }

const char* GridArea::NumCol::Text(int row) {
    auto* g = static_cast<GridArea*>(grid);
    if (!g->AreaAt(row)) return "";
    // The text lives in the column's one buffer, so the next call overwrites it.
    snprintf(buffer, sizeof buffer, "%u", unsigned(g->NumberAt(row)));
    return buffer;
}

int GridArea::NumCol::SetText(const char* text, int row) {
    auto* g = static_cast<GridArea*>(grid);
    const int64_t n = NumberOf(text);
    // An empty edit gives -1 and is refused; 0 is a valid area number, unlike a field number.
    if (n < 0 || !g->AreaAt(row)) return 0;
    const uint16_t number = uint16_t(n);
    if (number == g->NumberAt(row)) return 1;
    // Areas are found by number, so two may not share one. The check comes after the test for an
    // unchanged number, which would otherwise find the area itself.
    if (g->Structure()->FindByNumber(number)) {
        ShowErrorBox(Error(kErrDuplicate));
        AskFocus(g);
        return 0;
    }
    RenumberArea(g->volume, g->NumberAt(row), number);
    // The row follows the area without leaving the cell being committed.
    for (int r = 0; r < g->rowCount; ++r)
        if (g->NumberAt(r) == number) g->currentRow = r;
    // Also hands the new number to the field grid, which would otherwise look up the old one and
    // show no fields.
    g->Reload();
    return 1;
}

Window* GridArea::NumCol::CreateEditor(const char* text) { return NumberEditor(grid, 1, text); }

MenuCfg* GridArea::NumCol::GetContextMenu() { return &TextMenu(); }

GridArea::AreaCol::AreaCol(GridArea* grid) : TextCol(grid, 1) { flags |= kEditable | kStretch; }

const char* GridArea::AreaCol::Text(int row) {
    const DefFields* area = static_cast<GridArea*>(grid)->AreaAt(row);
    return area ? area->Name() : "";
}

int GridArea::AreaCol::SetText(const char* text, int row) {
    DefFields* area = static_cast<GridArea*>(grid)->AreaAt(row);
    // An empty name is refused and the area keeps the one it has.
    if (!text || !*text || !area) return 0;
    area->SetName(text);
    return 1;
}

MenuCfg* GridArea::AreaCol::GetContextMenu() { return &TextMenu(); }

GridArea::HiddenCol::HiddenCol(GridArea* grid) : ClickPictCol(grid, 2) {}

int GridArea::HiddenCol::FrameOf(int row) {
    const DefFields* area = static_cast<GridArea*>(grid)->AreaAt(row);
    // A frame of -1 means no picture in the cell.
    return area && (area->flags & structure_dlg::kHiddenArea) ? kMarkHidden : -1;
}

void GridArea::HiddenCol::Toggle(int row) {
    if (DefFields* area = static_cast<GridArea*>(grid)->AreaAt(row)) area->flags ^= structure_dlg::kHiddenArea;
}

GridArea::GridArea(Window* owner, int id, DataBaseVolume& volume, GridField& fields)
    : Grid(owner, id), volume(volume), fields(fields) {
    columnCount = 3;
    const DefAreas* structure = Structure();
    rowCount = structure ? int(structure->Count()) : 0;
}

DefAreas* GridArea::Structure() const { return volume.Structure(); }

DefFields* GridArea::AreaAt(int row) const {
    const DefAreas* structure = Structure();
    return structure && row >= 0 && uint32_t(row) < structure->Count() ? structure->AreaAt(uint32_t(row)) : nullptr;
}

// Returns 0xFFFF where there is no such row; passed on to GridField::SetArea, it leaves the field
// grid empty.
uint16_t GridArea::NumberAt(int row) const {
    const DefAreas* structure = Structure();
    return structure && row >= 0 && uint32_t(row) < structure->Count() ? structure->NumberAt(uint32_t(row)) : 0xFFFF;
}

void GridArea::Reload() {
    const DefAreas* structure = Structure();
    rowCount = structure ? int(structure->Count()) : 0;
    // Keeps the current row inside the grid: after deleting the last of 4 areas, row 3 becomes row
    // 2. An empty grid gets row 0, for which AreaAt gives null.
    if (currentRow >= rowCount) currentRow = rowCount > 0 ? rowCount - 1 : 0;
    if (handle) Refresh();
    ShowFieldsOfCurrent();
}

void GridArea::ShowFieldsOfCurrent() { fields.SetArea(NumberAt(currentRow)); }

void GridArea::OnCreate() {
    Grid::OnCreate();
    ShowFieldsOfCurrent();
}

void GridArea::OnCurrentChanged() {
    Grid::OnCurrentChanged();
    ShowFieldsOfCurrent();
}

int GridArea::OnCommand(int id) {
    DefAreas* structure = Structure();
    if (id == structure_dlg::kCmdInsert && structure) {
        // One above the number of the last area: after 12 comes 13, and an empty structure starts
        // at 1. The last area is taken to have the highest number.
        const uint16_t number = structure->Count() ? uint16_t(structure->NumberAt(structure->Count() - 1) + 1) : 1;
        structure->AddArea(number, new DefFields);
        Reload();
        return 1;
    }
    if (id == structure_dlg::kCmdDelete) {
        // The last remaining area cannot be deleted; the command still counts as handled.
        if (!structure || structure->Count() < 2) return 1;
        const DefFields* area = AreaAt(currentRow);
        if (!area || !AskMessage(kAskDelete, 0, area->Name())) return 1;
        RemoveArea(volume, NumberAt(currentRow));
        Reload();
        return 1;
    }
    return Grid::OnCommand(id);
}

int GridArea::CommandState(int id, int* state) {
    if (id == structure_dlg::kCmdInsert) {
        *state |= 1;
        return 1;
    }
    if (id == structure_dlg::kCmdDelete) {
        // The same limit as in OnCommand. The bit is only ever added, so the caller must pass a
        // state that starts clear.
        if (rowCount >= 2) *state |= 1;
        return 1;
    }
    return Grid::CommandState(id, state);
}

MenuCfg* GridArea::GetContextMenu(int x, int y) {
    // A menu from the base class goes first; the grid's own serves where that gives none.
    if (MenuCfg* menu = Grid::GetContextMenu(x, y)) return menu;
    return &GridMenu();
}

// ---- GridField ----

constexpr uint16_t GridField::kTypes[7];

GridField::NumCol::NumCol(GridField* grid) : TextCol(grid, 0) { flags |= kEditable; }

const char* GridField::NumCol::Text(int row) {
    auto* g = static_cast<GridField*>(grid);
    if (!g->FieldAt(row)) return "";
    snprintf(buffer, sizeof buffer, "%u", unsigned(g->NumberAt(row)));
    return buffer;
}

int GridField::NumCol::SetText(const char* text, int row) {
    auto* g = static_cast<GridField*>(grid);
    DefFields* area = g->Area();
    const int64_t n = NumberOf(text);
    // Field numbers begin at 1, so 0 is refused along with empty text.
    if (n <= 0 || !area || !g->FieldAt(row)) return 0;
    const uint16_t number = uint16_t(n);
    const uint16_t old = g->NumberAt(row);
    if (number == old) return 1;
    if (area->FindByNumber(number)) {
        ShowErrorBox(Error(kErrDuplicate));
        AskFocus(g);
        return 0;
    }
    // The copy must be made before the removal, after which the old number finds nothing. Field 3
    // renumbered to 9 keeps its name, type and marks this way.
    auto* moved = new DefNumField(*area->FindByNumber(old));
    area->RemoveAttribute(old);
    area->AddAttribute(number, moved);
    // The field may now stand in another row, so the current row follows its number. One field
    // went and one came, so the row count still holds.
    for (int r = 0; r < g->rowCount; ++r)
        if (g->NumberAt(r) == number) g->currentRow = r;
    return 1;
}

Window* GridField::NumCol::CreateEditor(const char* text) { return NumberEditor(grid, 0, text); }

MenuCfg* GridField::NumCol::GetContextMenu() { return &TextMenu(); }

GridField::NameCol::NameCol(GridField* grid) : TextCol(grid, 1) { flags |= kEditable | kStretch; }

const char* GridField::NameCol::Text(int row) {
    const DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    return field ? field->Name() : "";
}

int GridField::NameCol::SetText(const char* text, int row) {
    DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (!text || !*text || !field) return 0;
    field->SetName(text);
    return 1;
}

MenuCfg* GridField::NameCol::GetContextMenu() { return &TextMenu(); }

GridField::TypeCol::TypeCol(GridField* grid) : TextListCol(grid, 2) { flags |= kEditable | kSkipZero; }

const char* GridField::TypeCol::Text(int row) {
    if (!static_cast<GridField*>(grid)->FieldAt(row)) return "";
    // Stands for a type outside kTypes, or a link whose area is not in the structure.
    return GetIndex(row) < 0 ? kUnknown : TextListCol::Text(row);
}

// Indexes 0 to 6 are the plain types of kTypes and 7 onward the areas in structure order, so a
// link to the third area gives 9. SetIndex, ValueText and ValueCount keep to the same layout and
// must change together with this.
int GridField::TypeCol::GetIndex(int row) {
    auto* g = static_cast<GridField*>(grid);
    const DefNumField* field = g->FieldAt(row);
    if (!field) return -1;
    for (int i = 0; i < 7; ++i)
        if (kTypes[i] == field->type) return i;
    if (field->type == kLink || field->type == kLinkArray) {
        const DefAreas* structure = g->volume.Structure();
        for (uint32_t i = 0; structure && i < structure->Count(); ++i)
            if (structure->NumberAt(i) == field->linkedArea) return 7 + int(i);
    }
    return -1;
}

int GridField::TypeCol::SetIndex(int index, int row) {
    auto* g = static_cast<GridField*>(grid);
    DefNumField* field = g->FieldAt(row);
    const DefAreas* structure = g->volume.Structure();
    if (!field || index < 0 || !structure) return 0;
    if (index < 7) {
        field->type = kTypes[index];
        // A plain type links nowhere, so a number left from an earlier link is cleared.
        field->linkedArea = 0;
    } else if (uint32_t(index - 7) < structure->Count()) {
        field->type = kLink;
        // Stores the area's number and not its place: index 9 takes the number of the third area.
        field->linkedArea = structure->NumberAt(uint32_t(index - 7));
    } else {
        return 0;
    }
    return 1;
}

const char* GridField::TypeCol::ValueText(int index, int) {
    if (index < 0) return "";
    if (index < 7) {
        // The names are resources at kTypeNames plus the type's number, so a type added to kTypes
        // needs a string at that id.
        LoadResStringTo(kTypeNames + kTypes[index], buffer, sizeof buffer);
        return buffer;
    }
    const DefAreas* structure = static_cast<GridField*>(grid)->volume.Structure();
    if (!structure || uint32_t(index - 7) >= structure->Count()) return "";
    return structure->AreaAt(uint32_t(index - 7))->Name();
}

int GridField::TypeCol::ValueCount(int) {
    const DefAreas* structure = static_cast<GridField*>(grid)->volume.Structure();
    return 7 + (structure ? int(structure->Count()) : 0);
}

GridField::IndexCol::IndexCol(GridField* grid) : ClickPictCol(grid, 3) {}

int GridField::IndexCol::FrameOf(int row) {
    const DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (!field || HasNoMarks(field->type)) return -1;
    return field->flags & structure_dlg::kIndexed ? kMarkIndexed : -1;
}

void GridField::IndexCol::Toggle(int row) {
    DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (field && !HasNoMarks(field->type)) field->flags ^= structure_dlg::kIndexed;
}

GridField::SortCol::SortCol(GridField* grid) : ClickPictCol(grid, 4) {}

// No flag shows kMarkSorted, kSorted alone shows kMarkSortedDown, and kSortedDown shows nothing
// whatever the other flag is.
int GridField::SortCol::FrameOf(int row) {
    const DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (!field || HasNoMarks(field->type) || (field->flags & structure_dlg::kSortedDown)) return -1;
    return field->flags & structure_dlg::kSorted ? kMarkSortedDown : kMarkSorted;
}

// Each click goes one step round: no flag, then kSorted, then both flags, then none again. Both
// are cleared first, so kSortedDown alone also ends at none.
void GridField::SortCol::Toggle(int row) {
    DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (!field || HasNoMarks(field->type)) return;
    const uint16_t marks = field->flags & (structure_dlg::kSorted | structure_dlg::kSortedDown);
    field->flags &= uint16_t(~(structure_dlg::kSorted | structure_dlg::kSortedDown));
    if (marks == 0) field->flags |= structure_dlg::kSorted;
    else if (marks == structure_dlg::kSorted) field->flags |= structure_dlg::kSorted | structure_dlg::kSortedDown;
}

GridField::HiddenCol::HiddenCol(GridField* grid) : ClickPictCol(grid, 5) {}

int GridField::HiddenCol::FrameOf(int row) {
    const DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    return field && (field->flags & structure_dlg::kHiddenField) ? kMarkHidden : -1;
}

void GridField::HiddenCol::Toggle(int row) {
    if (DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row)) field->flags ^= structure_dlg::kHiddenField;
}

GridField::NFldsCol::NFldsCol(GridField* grid) : TextCol(grid, 6) { flags |= kEditable; }

const char* GridField::NFldsCol::Text(int row) {
    const DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (!field) return "";
    if (!field->further) return "   ";
    snprintf(buffer, sizeof buffer, "%u", unsigned(field->further));
    return buffer;
}

int GridField::NFldsCol::SetText(const char* text, int row) {
    DefNumField* field = static_cast<GridField*>(grid)->FieldAt(row);
    if (!field) return 0;
    const int64_t n = NumberOf(text);
    // Empty text stores 0, which Text shows as blanks.
    field->further = n < 0 ? 0 : uint16_t(n);
    return 1;
}

Window* GridField::NFldsCol::CreateEditor(const char* text) { return NumberEditor(grid, 0, text); }

MenuCfg* GridField::NFldsCol::GetContextMenu() { return &TextMenu(); }

GridField::GridField(Window* owner, int id, DataBaseVolume& volume) : Grid(owner, id), volume(volume) {
    columnCount = 7;
}

// Found anew by number at each call, since renumbering or removing an area replaces the whole
// structure. Null when the number is not there.
DefFields* GridField::Area() const {
    const DefAreas* structure = volume.Structure();
    return structure ? structure->FindByNumber(area) : nullptr;
}

DefNumField* GridField::FieldAt(int row) const {
    const DefFields* fields = Area();
    return fields && row >= 0 && uint32_t(row) < fields->Count() ? fields->AttributeAt(uint32_t(row)) : nullptr;
}

uint16_t GridField::NumberAt(int row) const {
    const DefFields* fields = Area();
    return fields && row >= 0 && uint32_t(row) < fields->Count() ? fields->NumberAt(uint32_t(row)) : 0xFFFF;
}

void GridField::SetArea(uint16_t number) {
    // Also called with the same number after an insert or delete, to count the rows again and keep
    // the current one in range.
    area = number;
    const DefFields* fields = Area();
    rowCount = fields ? int(fields->Count()) : 0;
    if (currentRow >= rowCount) currentRow = rowCount > 0 ? rowCount - 1 : 0;
    if (handle) {
        // An open editor belongs to a cell of the rows shown before, and its text must not be
        // committed to a field of the new area.
        CancelEdit();
        Refresh();
    }
}

int GridField::OnCommand(int id) {
    DefFields* fields = Area();
    if (id == structure_dlg::kCmdInsert) {
        if (!fields) return 1;
        const uint16_t number = fields->Count() ? uint16_t(fields->NumberAt(fields->Count() - 1) + 1) : 1;
        // A new field starts as a string named with one blank; the number follows the same rule as
        // for a new area.
        fields->AddAttribute(number, new DefNumField(" ", kStringFieldType, 0));
        SetArea(area);
        return 1;
    }
    if (id == structure_dlg::kCmdDelete) {
        // An area that has fields keeps at least one.
        if (!fields || fields->Count() < 2) return 1;
        const DefNumField* field = FieldAt(currentRow);
        if (!field || !AskMessage(kAskDelete, 0, field->Name())) return 1;
        fields->RemoveAttribute(NumberAt(currentRow));
        SetArea(area);
        return 1;
    }
    return Grid::OnCommand(id);
}

int GridField::CommandState(int id, int* state) {
    if (id == structure_dlg::kCmdInsert) {
        *state |= 1;
        return 1;
    }
    if (id == structure_dlg::kCmdDelete) {
        if (rowCount >= 2) *state |= 1;
        return 1;
    }
    return Grid::CommandState(id, state);
}

MenuCfg* GridField::GetContextMenu(int x, int y) {
    if (MenuCfg* menu = Grid::GetContextMenu(x, y)) return menu;
    return &GridMenu();
}

// ---- Pages ----

DlgBaseStruct::DlgBaseStruct(Window* owner, DataBaseVolume& volume)
    : ChildDialog(owner, kTemplate, kTemplate),
      volume(volume),
      fields(this, kFieldsId, volume),
      areas(this, kAreasId, volume, fields) {}

intptr_t DlgBaseStruct::Notify(int code, intptr_t a, intptr_t b) {
    if (code != structure_dlg::kReread) return ChildDialog::Notify(code, a, b);
    if (!handle) return 0;
    const DefAreas* structure = volume.Structure();
    areas.rowCount = structure ? int(structure->Count()) : 0;
    areas.currentRow = 0;
    // The old rows go first; ShowFieldsOfCurrent then counts those of the first area.
    fields.rowCount = 0;
    areas.Refresh();
    areas.ShowFieldsOfCurrent();
    return 0;
}

DlgBaseMain::DlgBaseMain(Window* owner, DataBaseVolume& volume, VolumeHeader& header)
    : ChildDialog(owner, kTemplate, kTemplate),
      volume(volume),
      header(header),
      file(this, kFileId),
      title(this, kTitleId),
      document(this, kDocumentId),
      update(this, kUpdateId),
      noIndex(this, kNoIndexId) {
    document.minimum = 0;
    document.maximum = 32767;
    update.minimum = 0;
    update.maximum = 55;
}


void DlgBaseMain::OnCreate() {
    ChildDialog::OnCreate();
    const char* name = volume.Name() ? volume.Name() : "";
    const char* slash = strrchr(name, '/');
    const char* back = strrchr(name, '\\');
    // The later of the two kinds of slash ends the folder: "a\b/c.dat" gives "c.dat". A name
    // without either is shown whole.
    if (back && (!slash || back > slash)) slash = back;
    SetWindowTextA(file.handle, slash ? slash + 1 : name);
    char text[129];
    DataBaseVolume::TitleFromHeader(header.bytes, text);
    title.SetText(text);
    document.SetValue(int(volume_format::Get32(header.bytes + volume_format::kOffDocumentBase)));
    update.SetValue(int(volume_format::Get16(header.bytes + volume_format::kOffUpdateNumber)));
    noIndex.SetCheck(volume_format::Get16(header.bytes + volume_format::kOffNoWordIndex) != 0);
}

intptr_t DlgBaseMain::Notify(int code, intptr_t a, intptr_t b) {
    if (code != structure_dlg::kApply) return ChildDialog::Notify(code, a, b);
    // A page without a window has no values to give, so the header keeps the bytes that were read.
    if (!handle) return 0;
    volume_format::Put32(header.bytes + volume_format::kOffDocumentBase, uint32_t(document.value));
    volume_format::Put16(header.bytes + volume_format::kOffUpdateNumber, uint16_t(update.value));
    volume_format::Put16(header.bytes + volume_format::kOffNoWordIndex, noIndex.GetCheck() ? 1 : 0);
    char text[100] = "";
    title.GetText(text, sizeof text);
    // The whole 128-byte field is zeroed first, so a shorter title leaves no tail of the old one.
    // The copied text has at most 99 characters, so zeros follow it.
    memset(header.bytes + volume_format::kOffTitle, 0, 128);
    memcpy(header.bytes + volume_format::kOffTitle, text, strlen(text));
    return 0;
}

// ---- The dialog ----

BaseSetupDialog::BaseSetupDialog(DataBaseVolume& volume) : HolderDlg(kTemplate), volume(volume) {
    // Read once, before the pages exist; DlgBaseMain works on this buffer by reference and OnOK
    // writes it.
    volume.ReadHeader(header.bytes);
}

BaseSetupDialog::~BaseSetupDialog() {
    // Done here and not left to the base class, while the header the pages refer to still exists
    // and OnDestroy still reaches this class.
    DestroyWindow();
    DeleteAll();
}

ChildObject* BaseSetupDialog::CreateItem(int index) {
    if (index == 0) return new DlgBaseMain(this, volume, header);
    if (index == 1) return new DlgBaseStruct(this, volume);
    return nullptr;
}

const char* BaseSetupDialog::ItemName(int index) {
    if (index < 0 || index > 1) return "";
    // Each page has its own buffer, so one name stays valid while the other is loaded.
    LoadResStringTo(kTitles + index, titles[index], sizeof titles[index]);
    return titles[index];
}

void BaseSetupDialog::OnCreate() {
    HolderDlg::OnCreate();
    ::SetFocus(handle);
}

int BaseSetupDialog::OnOK() {
    closed = 1;
    // The order matters: the pages put their values into the header before it is written, and the
    // service areas are merged before the structure is. If a step throws, HolderDlg::OnOK is not
    // reached.
    NotifyAll(structure_dlg::kApply, 0);
    MergeServiceAreas(volume, false);
    WriteVolumeStructure(volume, header.bytes);
    return HolderDlg::OnOK();
}

void BaseSetupDialog::OnCancel() {
    closed = 1;
    // Cancel leaves by exception, so the caller can tell it from OK.
    throw ErrCancel();
}

void BaseSetupDialog::OnDestroy() {
    // Closed another way than OK or Cancel: as Cancel, nothing is written
    // (no ErrCancel is thrown out of the window's destruction).
    closed = 1;
    HolderDlg::OnDestroy();
}

// ErrCancel is not caught here, and nothing here takes back grid edits already made to the
// volume's structure in memory. A caller that catches it must not treat that structure as
// unchanged.
void RunStructureDialog(DataBaseVolume& volume) {
    BaseSetupDialog dialog(volume);
    dialog.Execute();
}
