// The volume list's grid of the administration dialog: the current-row
// pointer, the state picture, the title and path (dragged to reorder), and
// the read-only and update pictures a click toggles.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VolumeStructure.h"
#include "admin/SetupBaseDlg.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/VolumeFormat.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

constexpr int kPointerFrame = 5;  // the small pictures' current-row pointer
// The read-only column shows one of the first two frames for each entry; the update column shows
// the third or nothing.
constexpr int kWritableFrame = 1, kReadOnlyFrame = 2, kUpdateFrame = 3;
constexpr char kNoTitle[] = "???";
constexpr int kNameMinWidth = 40;

// Gives null for a row below 0 or past the last entry, so rows from clicks and drags can be passed
// in unchecked.
DBvolRec* EntryAt(int row) {
    return row >= 0 && uint32_t(row) < dbaseStyles.entries.Count() ? &dbaseStyles.entries[uint32_t(row)] : nullptr;
}

// The set positions of the listed volumes, in set order.
std::vector<uint16_t> ListedPositions() {
    std::vector<uint16_t> positions;
    myDataBase* database = AppDataBase();
    // Without a database the list stays empty, and the size checks in MoveVolume then leave the
    // volumes alone.
    for (uint32_t p = 0; database && p < database->VolumeCount(); ++p)
        if (!(database->GetVolume(p)->Flags() & kVolumeNotListed)) positions.push_back(uint16_t(p));
    return positions;
}

// With skip as the dragged entry, the count is the rank it will have among the attached ones when
// dropped at index. For entries A, x, B, C, where only x is not attached, moving A from 0 to 2
// asks for index 3 without 0 and gets 1: only B comes before it.
uint32_t AttachedBefore(uint32_t index, uint32_t skip) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < index && i < dbaseStyles.entries.Count(); ++i)
        if (i != skip && dbaseStyles.entries[i].state == DBvolRec::kAttached) ++n;
    return n;
}

}  // namespace

Bitmap& StatePictures() {
    static Picture pictures(setup_base::kStatePictures, 4);
    return pictures;
}

// The read-only and update columns share this one picture, which is built on the first call.
Bitmap& FlagPictures() {
    static Picture pictures(setup_base::kFlagPictures, 4);
    return pictures;
}

// The index is not checked here and must be below the entry count.
std::string VolumeRowText(uint32_t index, const std::function<bool(const std::string&)>& fits) {
    const DBvolRec& entry = dbaseStyles.entries[index];
    std::string text;
    if (DataBaseVolume* volume = dbaseStyles.VolumeOfEntry(index)) {
        text = kNoTitle;
        try {
            uint8_t header[volume_format::kHeaderSize];
            DataBaseVolumeIO io(volume, 0u, volume_format::kHeaderSize);
            io.Read(header, volume_format::kHeaderSize, MustFill::Yes);
            text = VolumeTitleFromHeader(header);
        } catch (const Error&) {
            // A header that cannot be read leaves the title out; the rest still shows.
        }
    } else {
        // The string number is the base plus the state, so the state values and the resource
        // strings must keep the same order.
        text = LoadResString(setup_base::kStateText + entry.state);
        if (entry.errorText) text += std::string("\n") + entry.errorText;
    }
    return text + "\n" + ShortenPathLeft(entry.name ? entry.name : "", fits);
}

// ---- Columns ----

BaseGrid::CurCol::CurCol(BaseGrid* grid) : PictCol(grid, 0, &SmallPictures()) {}

int BaseGrid::CurCol::FrameOf(int row) { return row == grid->currentRow ? kPointerFrame : -1; }

BaseGrid::StateCol::StateCol(BaseGrid* grid) : PictCol(grid, 1, &StatePictures()) {}

// A state without a case here, kAttached among them, gets -1 and so no frame.
int BaseGrid::StateCol::FrameOf(int row) {
    const DBvolRec* entry = EntryAt(row);
    if (!entry) return -1;
    switch (entry->state) {
    case DBvolRec::kNotAttached: return 2;
    case DBvolRec::kIncomplete: return 0;
    case setup_base::kInSetup: return 3;
    default: return -1;
    }
}

BaseGrid::NameCol::NameCol(BaseGrid* grid) : TextCol(grid, 2) { flags |= kWrap | kStretch | kMovable; }

// The pointer leads into the grid's text cache and holds only until Reload, OnResize or a changed
// entry count clears it.
const char* BaseGrid::NameCol::Text(int row) {
    if (!EntryAt(row)) return "";
    return static_cast<BaseGrid*>(grid)->RowText(row).c_str();
}

void BaseGrid::NameCol::GetWidthLimits(int* min, int* max) { *min = *max = kNameMinWidth; }

// Row a is the one dragged and b the one under it. Op 4 only asks whether b holds an entry, op 2
// does the move, and the other ops are accepted. A missing a or locked documents refuse them all.
int BaseGrid::NameCol::DragOp(int op, int a, int b) {
    if (!EntryAt(a) || SetupBaseDlg::DocumentsLocked()) return 0;
    switch (op) {
    case 4: return EntryAt(b) != nullptr;
    case 2: MoveVolume(a, b); return 1;
    default: return 1;
    }
}

void BaseGrid::NameCol::MoveVolume(int from, int to) {
    auto* g = static_cast<BaseGrid*>(grid);
    if (from == to || !EntryAt(from) || !EntryAt(to) || SetupBaseDlg::DocumentsLocked()) return;
    VolumeListChange changing;
    try {
        DBvolRecs& entries = dbaseStyles.entries;
        const uint32_t f = uint32_t(from), t = uint32_t(to);
        // The volume moves before the entries are touched, so an Error from the database leaves
        // their order and the changed mark as they were.
        if (entries[f].state == DBvolRec::kAttached) {
            // Attached entries and listed volumes keep one order: the volume
            // goes where its entry's new place among the attached ones says.
            const std::vector<uint16_t> listed = ListedPositions();
            // Both ranks are used as indexes into listed, which relies on the nth attached entry
            // being the nth listed volume.
            const uint32_t now = AttachedBefore(f, f);
            const uint32_t after = AttachedBefore(f < t ? t + 1 : t, f);
            // The ranks are equal when the entry only passed entries that are not attached; the
            // database order then needs no change.
            if (after != now && after < listed.size() && now < listed.size())
                AppDataBase()->MoveVolume(listed[now], listed[after]);
        }
        // A copy, because the insert below shifts the entries.
        const DBvolRec moved = entries[f];
        // The new place is numbered before the old one is removed. Moving 1 to 3 inserts at 4 and
        // removes 1, so the entry ends at 3. Moving 3 to 1 inserts at 1, which pushes the old one
        // to 4, and that is removed.
        const uint32_t insertAt = f < t ? t + 1 : t;
        entries.InsertAt(insertAt, 1);
        entries[insertAt] = moved;
        entries.Remove(f < t ? f : f + 1, 1);
        g->dialog->changed = 1;
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
    // Row texts are cached by row number, so a new order makes them stale until Reload clears
    // them.
    g->Reload();
    g->SetCurrentCell(g->currentColumn, to, 0);
}

BaseGrid::ROcol::ROcol(BaseGrid* grid) : ClickPictCol(grid, 3, &FlagPictures()) {}

int BaseGrid::ROcol::FrameOf(int row) {
    const DBvolRec* entry = EntryAt(row);
    if (!entry) return -1;
    return (entry->flags & kVolumeReadOnly) ? kReadOnlyFrame : kWritableFrame;
}

namespace {

// The entry's flag bit flipped, and the attached volume's with it: a file
// opened read-only keeps its volume read-only and without updates.
void ToggleFlag(BaseGrid& grid, int row, uint32_t bit) {
    DBvolRec* entry = EntryAt(row);
    if (!entry) return;
    entry->flags ^= bit;
    grid.dialog->changed = 1;
    DataBaseVolume* volume = dbaseStyles.VolumeOfEntry(uint32_t(row));
    if (!volume) return;
    try {
        // Starts from the volume's own flags, not the entry's, so a difference between the two is
        // not carried into the volume.
        uint32_t flags = volume->Flags() ^ bit;
        if (volume->ReadOnly()) flags = bit == kVolumeReadOnly ? flags | kVolumeReadOnly : flags & ~kVolumeWritable;
        // Becoming writable passes through the read-only state, so the
        // volume takes its write lock from there.
        if (!(flags & kVolumeReadOnly)) volume->SetFlags(volume->Flags() | kVolumeReadOnly);
        volume->SetFlags(flags);
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
    // Runs after a failure too, so the entry shows what the volume really has. The no-startup bit
    // is the one kept from the entry.
    entry->flags = volume->Flags() | (entry->flags & kVolumeNoStartup);
}

}  // namespace

void BaseGrid::ROcol::Toggle(int row) { ToggleFlag(*static_cast<BaseGrid*>(grid), row, kVolumeReadOnly); }

BaseGrid::UPDcol::UPDcol(BaseGrid* grid) : ClickPictCol(grid, 4, &FlagPictures()) {}

int BaseGrid::UPDcol::FrameOf(int row) {
    const DBvolRec* entry = EntryAt(row);
    return entry && (entry->flags & kVolumeWritable) ? kUpdateFrame : -1;
}

void BaseGrid::UPDcol::Toggle(int row) { ToggleFlag(*static_cast<BaseGrid*>(grid), row, kVolumeWritable); }

// ---- The grid ----

BaseGrid::BaseGrid(SetupBaseDlg* dialog_, int id) : Grid(dialog_, id), dialog(dialog_) { columnCount = 5; }

void BaseGrid::OnCreate() {
    Grid::OnCreate();
    Reload();
}

// Paths are shortened to the column width, so a resize drops the texts and RowText builds them
// again on demand.
void BaseGrid::OnResize() {
    Grid::OnResize();
    texts.assign(texts.size(), std::string());
}

// Must follow each change to the number or order of the entries.
void BaseGrid::Reload() {
    rowCount = int(dbaseStyles.entries.Count());
    texts.assign(size_t(rowCount), std::string());
    // With 5 rows and row 4 current, losing one row makes row 3 current; an empty list gives 0.
    if (currentRow >= rowCount) currentRow = rowCount > 0 ? rowCount - 1 : 0;
    if (handle) Refresh();
}

const std::string& BaseGrid::RowText(int row) {
    // A different count means rows may have shifted, so the whole cache goes, not just this row.
    if (texts.size() != dbaseStyles.entries.Count()) texts.assign(dbaseStyles.entries.Count(), std::string());
    std::string& text = texts[size_t(row)];
    // Empty means not built yet. A built text has at least the line break before the path, so it
    // is never empty.
    if (!text.empty()) return text;
    // Before the window exists the width is 0, and each path is then taken to fit in full.
    const int width = handle ? ColumnWidth(name.index) : 0;
    text = VolumeRowText(uint32_t(row), [&](const std::string& path) {
        if (width <= 0) return true;
        WindowDC dc(handle, Font());
        // The low 16 bits of the extent are the width.
        return (GetTextExtent(dc.dc, path.c_str(), int(path.size())) & 0xFFFF) < width;
    });
    return text;
}

// Takes screen coordinates. The clicked row is made current before the menu is returned, so the
// menu opens with that row selected; a point on no entry gives no menu.
MenuCfg* BaseGrid::GetContextMenu(int x, int y) {
    static MenuCfg menu(setup_base::kMenu), copyMenu(setup_base::kCopyMenu);
    POINT p{x, y};
    if (handle) ScreenToClient(handle, &p);
    int column = 0, row = 0;
    ColumnAt(p.x, &column);
    RowAt(p.y, &row);
    const DBvolRec* entry = EntryAt(row);
    if (!entry) return nullptr;
    SetCurrentCell(std::max(column, 0), row, 1);
    return entry->state == DBvolRec::kIncomplete ? &copyMenu : &menu;
}
