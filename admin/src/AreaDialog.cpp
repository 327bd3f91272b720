// The structure change of a list's documents: areaDialog with its AreaGridSoot grid of field mappings, and the
// progress box CopyDocAnotherStruProcessDlg that RunCopyToOtherStructure shows while the documents are written.
#include "AreaDialog.h"

#include <cstdio>

#include "AreaFieldMap.h"
#include "ListRuns.h"
#include "StatusProgress.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/DefAreas.h"
#include "gui/Bitmap.h"
#include "gui/MessageLoop.h"

namespace {

constexpr int kConvertCaption = 6547;
constexpr int kCurrentMark = 5;  // the small pictures' current-row pointer
constexpr char kMapFile[] = "tavtotav.ini";

}  // namespace

// ---- The grid ----

AreaGridSoot::CurCol::CurCol(AreaGridSoot* grid) : PictCol(grid, 0, &SmallPictures()) {}

int AreaGridSoot::CurCol::FrameOf(int row) { return row == grid->currentRow ? kCurrentMark : -1; }

// A row stands for an entry of sourceAttributes, and its name is looked up in the area on each
// call. A row out of range or an attribute the area lacks gives an empty text.
const char* AreaGridSoot::NameCol::Text(int row) {
    auto* soot = static_cast<AreaGridSoot*>(grid);
    if (row < 0 || size_t(row) >= soot->sourceAttributes.size()) return "";
    const DefFields* area = soot->Area(soot->sourceArea);
    const DefNumField* field = area ? area->FindByNumber(soot->SourceAttribute(row)) : nullptr;
    return field ? field->Name() : "";
}

AreaGridSoot::NameTypeCol::NameTypeCol(AreaGridSoot* grid) : TextListCol(grid, 2), soot(grid) {
    // The empty choice (no mapping) is offered first.
    flags |= kEditable | kStretch | kSkipZero;
}

// Index 0 is the empty choice, so choice i of the list stands at index i + 1. With choices {3, 8}
// there are three values, and index 2 means attribute 8. ValueText, GetIndex and SetIndex rely on
// the same shift.
int AreaGridSoot::NameTypeCol::ValueCount(int row) { return int(soot->Choices(row).size()) + 1; }

const char* AreaGridSoot::NameTypeCol::ValueText(int index, int row) {
    if (index <= 0) return kNoMapping;
    // The choices are worked out again on each call, so they follow a change of target area; an
    // index beyond them gives an empty text.
    const std::vector<uint16_t> choices = soot->Choices(row);
    const DefFields* area = soot->Area(soot->targetArea);
    const DefNumField* field = area && size_t(index) <= choices.size() ? area->FindByNumber(choices[size_t(index - 1)])
                                                                        : nullptr;
    return field ? field->Name() : "";
}

// Lookup returns -1 for an unmapped attribute, which equals no uint16_t choice, so the row shows
// the empty choice. A mapping to an attribute not among the choices also shows as empty, but it
// stays in the map.
int AreaGridSoot::NameTypeCol::GetIndex(int row) {
    if (row < 0 || size_t(row) >= soot->sourceAttributes.size()) return -1;
    const int32_t mapped = soot->map.Lookup(soot->SourceAttribute(row));
    const std::vector<uint16_t> choices = soot->Choices(row);
    for (size_t i = 0; i < choices.size(); ++i)
        if (int32_t(choices[i]) == mapped) return int(i) + 1;
    return 0;
}

int AreaGridSoot::NameTypeCol::SetIndex(int index, int row) {
    if (row < 0 || size_t(row) >= soot->sourceAttributes.size()) return 0;
    const std::vector<uint16_t> choices = soot->Choices(row);
    // An index outside the choices clears the mapping just as the empty choice does; only a bad
    // row is refused with 0.
    if (index <= 0 || size_t(index) > choices.size())
        soot->map.Remove(soot->SourceAttribute(row));
    else
        soot->map.Set(soot->SourceAttribute(row), choices[size_t(index - 1)]);
    return 1;
}

int AreaGridSoot::NameTypeCol::OnCommand(int id) {
    if (id != kCmdDelete) return TextListCol::OnCommand(id);
    // currentRow is checked because the grid may have no valid row. The command counts as handled
    // either way and does not reach the base class.
    if (grid->currentRow >= 0 && size_t(grid->currentRow) < soot->sourceAttributes.size()) {
        soot->map.Remove(soot->SourceAttribute(grid->currentRow));
        grid->Refresh();
    }
    return 1;
}

int AreaGridSoot::NameTypeCol::CommandState(int id, int* state) {
    if (id != kCmdDelete) return TextListCol::CommandState(id, state);
    *state |= 1;
    return 1;
}

// The rows are fixed here, one for each attribute of the source area in the order of its
// definition. The target starts as the source area itself; a later SetTargetArea changes only what
// the rows can be mapped to.
AreaGridSoot::AreaGridSoot(Window* owner, int id, DataBase& database, AreaFieldMap& map)
    : Grid(owner, id), database(database), map(map), sourceArea(map.SourceArea()), targetArea(map.SourceArea()) {
    columnCount = 3;
    if (const DefFields* area = Area(sourceArea))
        for (uint32_t i = 0; i < area->Count(); ++i) sourceAttributes.push_back(area->NumberAt(i));
    rowCount = int(sourceAttributes.size());
}

const DefFields* AreaGridSoot::Area(int32_t area) const {
    DefAreas* structure = database.Structure();
    // The sign is tested before the cast, since -1 would otherwise turn into area number 65535.
    return structure && area >= 0 ? structure->FindByNumber(uint16_t(area)) : nullptr;
}

// Lists the target attributes whose type equals that of the row's source attribute, in the target
// area's order. If an area, the row or the source attribute is missing, the list is empty, and
// only the empty choice remains.
std::vector<uint16_t> AreaGridSoot::Choices(int row) const {
    std::vector<uint16_t> choices;
    const DefFields* source = Area(sourceArea);
    const DefFields* target = Area(targetArea);
    if (!source || !target || row < 0 || size_t(row) >= sourceAttributes.size()) return choices;
    const DefNumField* from = source->FindByNumber(sourceAttributes[size_t(row)]);
    for (uint32_t i = 0; from && i < target->Count(); ++i)
        if (target->AttributeAt(i)->type == from->type) choices.push_back(target->NumberAt(i));
    return choices;
}

// Both the target area and the map's section are switched before the redraw, because a cell takes
// its choices from the one and its mapping from the other. Before the window exists there is
// nothing to redraw.
void AreaGridSoot::SetTargetArea(int32_t area) {
    targetArea = area;
    map.SelectTarget(area);
    if (handle) Refresh();
}

// ---- The dialog ----

void areaDialog::ComboBoxArea::OnSelChange() {
    // The item data holds the area's number, which need not match its place in the list.
    if (current >= 0) box->grid.SetTargetArea(int32_t(GetItemData(current)));
}

areaDialog::areaDialog(DataBase& database, AreaFieldMap& map)
    : Dialog(kTemplate), database(database), map(map), areas(this), grid(this, kGridId, database, map) {}

void areaDialog::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    if (DefAreas* structure = database.Structure())
        for (uint32_t i = 0; i < structure->Count(); ++i) {
            const char* name = structure->AreaAt(i)->Name();
            const int index = areas.AddString(name ? name : "");
            // The number is stored at the index AddString returned, so the pairing holds wherever
            // the list placed the name.
            areas.SetItemData(LPARAM(structure->NumberAt(i)), index);
        }
    if (areas.count > 0) areas.SetCurSel(0);
}

int areaDialog::OnOK() {
    // The target is selected again here, so the map has the chosen area even if the selection was
    // not changed by hand. When it is already selected, SelectTarget returns at once and the
    // edited mappings stay.
    if (areas.current >= 0) map.SelectTarget(int32_t(areas.GetItemData(areas.current)));
    confirmed = 1;
    return Dialog::OnOK();
}

// ---- The run ----

CopyDocAnotherStruProcessDlg::CopyDocAnotherStruProcessDlg(DataBase& database, const DocArray& set, AreaFieldMap& map)
    : ProcessDlg(kConvertCaption), database(database), set(set), map(map) {}

// The conversion runs inside this call, on the same thread. The callback pumps messages before and
// after each step so that the box can repaint and respond. The result is 1 after success, Stop and
// errors alike.
int CopyDocAnotherStruProcessDlg::RunModal() {
    const std::string text = LoadResString(kConvertCaption);
    Gauge gauge(text.c_str(), "999999/99999", uint32_t(set.Count()));
    Locks locks;
    try {
        ConvertDocsToArea(database, set, map, locks, [&gauge](uint32_t a, uint32_t n) {
            PumpMessage(0, nullptr);
            char step[32];
            // The callback counts from 0, so the text adds one: the first of 12 documents shows
            // "1/12", while the gauge itself is given 0.
            snprintf(step, sizeof step, "%lu/%lu", static_cast<unsigned long>(a + 1), static_cast<unsigned long>(n));
            gauge.Step(step, a);
            PumpMessage(0, nullptr);
        });
    } catch (const ErrCancel&) {
        // Stop: what was converted stays converted.
    } catch (const Error& error) {
        ShowErrorBox(error);
    }
    return 1;
}

// Loads the map for the source area, lets the dialog edit it, saves it, and converts only after
// OK. The dialog and the run both hold references to map, so it has to outlive them.
void RunCopyToOtherStructure(const DocArray& set, uint16_t area) {
    DataBase* database = AppDataBase();
    if (!database) return;
    AreaFieldMap map(kMapFile, area);
    int confirmed = 0;
    {
        // The inner block destroys the dialog before the conversion starts, so its answer is
        // copied out first.
        areaDialog dialog(*database, map);
        dialog.Execute();
        confirmed = dialog.confirmed;
    }
    // Edits of a cancelled dialog are kept too; a save that fails is the
    // caller's to show.
    map.Save();
    if (!confirmed) return;
    CopyDocAnotherStruProcessDlg run(*database, set, map);
    run.Execute();
}
