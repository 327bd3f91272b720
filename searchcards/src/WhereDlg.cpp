// WhereDlg, the "Look in" choice of the search objects a search runs over, and DefCond, the default scope kept as
// a settings record.
#include "searchcards/WhereDlg.h"

#include <algorithm>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "search/SearchObjects.h"

namespace {

// The one scope shared by the whole program. DefaultScope hands it out by reference, Load and Save
// move it to and from its settings record, OnOK overwrites it with the confirmed choice, and
// RunWhereDlg draws on it whenever the caller's list of objects is empty.
DefCond gDefaultScope;

constexpr int kChecked = 0, kPartly = 8;  // frames of the small pictures

// Reads the raw bytes of a value, so it suits plain fixed-size types only. A short read gives
// false instead of an error, and Load then stays with its defaults.
template <class T> bool ReadValue(Stream& stream, T& value) {
    return stream.Read(&value, sizeof value, MustFill::No) == sizeof value;
}

// The header's length includes the header itself. A length no greater than that gives 0, since the
// unsigned subtraction would otherwise wrap round to a huge record.
uint32_t RecordBytes(const SavedHeader& header) {
    return header.length > sizeof(SavedHeader) ? header.length - uint32_t(sizeof(SavedHeader)) : 0;
}

// DT_CALCRECT measures the wrapped text without drawing it. An empty name is measured as "A" so
// that its row keeps the height of one line, and the width is held at 1 or more for deeply
// indented names.
int NameHeight(HDC dc, const char* text, int width) {
    RECT r{0, 0, std::max(width, 1), 0};
    DrawTextA(dc, *text ? text : "A", -1, &r, DT_CALCRECT | DT_WORDBREAK);
    return r.bottom - r.top;
}

// Load comes first because the width is read from the loaded pictures.
int TickWidth() {
    SmallPictures().Load();
    return SmallPictures().frameWidth;
}

}  // namespace

DefCond& DefaultScope() { return gDefaultScope; }

// ---- The default scope ----

void DefCond::Clear() {
    // With no entries and show at 1, a search in mode 1 asks for its scope; Load relies on this
    // state wherever a record gives out.
    Free();
    show = 1;
}

int DefCond::SetDefaults() {
    Clear();
    return 1;
}

// Reads what Save writes: the count, that many condSel entries, then the show flag. It returns 1
// on every path, and whatever cannot be read keeps the value Clear gave it.
int DefCond::Load(const SavedHeader& header, Stream& stream) {
    Clear();
    // This header field carries the version that Save stores; records of version 0 or 1 are not
    // read and leave the defaults.
    if (header.zero <= 1) return 1;
    const uint32_t bytes = RecordBytes(header);
    uint32_t count = 0;
    if (bytes < 4 || !ReadValue(stream, count)) return 1;
    // A damaged count is believed only as far as the record holds entries;
    // what follows them is then no flag.
    const uint32_t room = (bytes - 4) / uint32_t(sizeof(condSel));
    // Must be tested before the clamp, after which count never exceeds room. With a count of 1000
    // and bytes for 2 entries, room is 2, both entries are read and show stays 1.
    const bool damaged = count > room;
    count = std::min(count, room);
    if (count) {
        Grow(count);
        const uint32_t size = count * uint32_t(sizeof(condSel));
        // An incomplete read would leave some entries without proper contents, so all of them are
        // dropped rather than a part kept.
        if (stream.Read(Data(), size, MustFill::No) != size) {
            Clear();
            return 1;
        }
    }
    int32_t flag = 1;
    // The subtraction cannot wrap, as count is at most room by now. A record that ends after its
    // entries has no flag and keeps show at 1.
    if (!damaged && bytes - 4 - count * uint32_t(sizeof(condSel)) >= 4 && ReadValue(stream, flag)) show = flag;
    return 1;
}

// Writes nothing and returns 0 in configuration mode. The order of the writes is the format Load
// expects, so a change here needs the same change there and a look at the version.
int DefCond::Save(SavedHeader& header, Stream& stream) {
    if (Shell().ConfigMode()) return 0;
    header.zero = kVersion;
    const uint32_t count = Count();
    stream.Write(&count, sizeof count);
    if (count) stream.Write(Data(), count * uint32_t(sizeof(condSel)));
    stream.Write(&show, sizeof show);
    return 1;
}

// ---- The tree ----

WhereDlg::ObjGrid::ObjGrid(WhereDlg* dialog_, int id) : Grid(dialog_, id), dialog(dialog_) {
    column = std::make_unique<ObjCol>(this);
    columnCount = 1;
    rowCount = 0;
}

WhereDlg::ObjGrid::~ObjGrid() = default;

// Copies the table into parallel arrays in which row i is object i, so that drawing, toggling and
// Collect share one index. Chosen numbers outside the table are ignored.
void WhereDlg::ObjGrid::Load(const WhereObjs& chosen) {
    const SearchObjectTable& table = SearchObjectTable::Of(dialog->database);
    const uint32_t n = table.Count();
    levels.assign(n, 0);
    names.assign(n, std::string());
    real.assign(n, 0);
    states.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const SearchObject& object = table.At(i);
        levels[i] = object.level;
        names[i] = object.name ? object.name : "";
        // An object without a condition is a heading: it can be ticked, but Collect never returns
        // it.
        real[i] = object.condition != nullptr;
    }
    for (int32_t object : chosen)
        if (object >= 0 && uint32_t(object) < n) states[size_t(object)] = 1;
    // Runs after the ticks are set, because an object with children takes its state from them,
    // whatever was ticked for it above.
    ComputeStates(levels, states);
    rowCount = int(n);
    currentRow = 0;
    if (handle) Refresh();
}

// Gives 1 if all direct children are ticked, 0 if none is, 2 for a mixture and -1 without
// children. Objects stand in tree order, so the subtree is the run of deeper levels after the row.
// With levels 0,1,2,1 and states 0,1,1,0, row 0 looks at rows 1 and 3 only, finds 1 and 0, and
// gives 2.
int WhereDlg::ObjGrid::FromChildren(const std::vector<uint32_t>& levels, const std::vector<int>& states, int row) {
    const size_t n = levels.size();
    const uint32_t level = levels[size_t(row)];
    bool any = false, all1 = true, all0 = true;
    size_t j = size_t(row) + 1;
    while (j < n && levels[j] > level) {
        any = true;
        all1 = all1 && states[j] == 1;
        all0 = all0 && states[j] == 0;
        // Past the child's own descendants to its next sibling.
        size_t k = j + 1;
        while (k < n && levels[k] > levels[j]) ++k;
        j = k;
    }
    if (!any) return -1;
    return all1 ? 1 : all0 ? 0 : 2;
}

// Goes from the last row to the first, so that the states of the children are final before their
// parent reads them. A childless row gets -1 and keeps its own tick.
void WhereDlg::ObjGrid::ComputeStates(const std::vector<uint32_t>& levels, std::vector<int>& states) {
    for (size_t i = levels.size(); i-- > 0;)
        if (const int s = FromChildren(levels, states, int(i)); s >= 0) states[i] = s;
}

// A ticked row is cleared; an unticked or partly ticked one is ticked, and its whole subtree
// follows. The result and end bound the rows that may need repainting. With levels 0,1,1 and
// states 2,1,0, toggling row 2 sets it to 1, turns row 0 from 2 to 1, and returns 0 with end 3.
int WhereDlg::ObjGrid::Toggle(const std::vector<uint32_t>& levels, std::vector<int>& states, int row, int* end) {
    const size_t n = levels.size();
    const int value = states[size_t(row)] == 1 ? 0 : 1;
    states[size_t(row)] = value;
    size_t k = size_t(row) + 1;
    while (k < n && levels[k] > levels[size_t(row)]) states[k++] = value;
    if (end) *end = int(k);
    int first = row;
    uint32_t level = levels[size_t(row)];
    // Walking upwards, the next row of a lower level is the next ancestor; siblings and their
    // descendants are passed over.
    for (int a = row - 1; a >= 0 && level > 0; --a) {
        if (levels[size_t(a)] >= level) continue;
        const int s = FromChildren(levels, states, a);
        // An ancestor that keeps its state cannot alter those above it, so the walk may stop.
        if (s == states[size_t(a)]) break;
        states[size_t(a)] = s;
        first = a;
        level = levels[size_t(a)];
    }
    return first;
}

// Tab goes to the dialog's own handling, past the grid's. Enter is posted, not sent, so this
// handler has returned before the dialog acts on it; a zeroed key counts as used up.
void WhereDlg::ObjGrid::OnKeyDown(unsigned* key) {
    if (*key == VK_TAB) {
        dialog->Dialog::OnKeyDown(key);
        return;
    }
    if (*key == VK_RETURN) {
        // The tree wants every key; Enter still confirms the dialog.
        if (HWND ok = GetDlgItem(dialog->handle, IDOK); ok && IsWindowEnabled(ok))
            PostMessageA(dialog->handle, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(ok));
        *key = 0;
        return;
    }
    Grid::OnKeyDown(key);
}

// Repaints from the topmost ancestor that changed down to the end of the subtree, then lets the OK
// button follow, as the last tick may just have gone.
void WhereDlg::ObjGrid::ToggleRow(int row) {
    if (row < 0 || row >= int(states.size())) return;
    int end = row + 1;
    const int first = Toggle(levels, states, row, &end);
    for (int r = first; r < end; ++r) InvalidateCell(0, r);
    dialog->UpdateOK();
}

// Headings count here too, so this can be true while Collect finds nothing; RunWhereDlg deals with
// that case.
bool WhereDlg::ObjGrid::AnyChosen() const {
    return std::any_of(states.begin(), states.end(), [](int s) { return s != 0; });
}

// A partly ticked object is left out and represented by its ticked descendants. The numbers come
// out in ascending order.
void WhereDlg::ObjGrid::Collect(WhereObjs& chosen) const {
    chosen.Free();
    for (size_t i = 0; i < states.size(); ++i)
        if (real[i] && states[i] == 1) chosen.Add(int32_t(i));
}

// In tree order a first child stands directly after its parent, so one comparison is enough.
bool WhereDlg::ObjGrid::HasChildren(int row) const {
    return row >= 0 && size_t(row) + 1 < levels.size() && levels[size_t(row) + 1] > levels[size_t(row)];
}

// ---- The tree column ----

WhereDlg::ObjCol::ObjCol(ObjGrid* grid_) : GridCol(grid_, 0), objects(grid_) {
    flags |= kStretch;
    vertLine = 0;
    horzLine = 0;  // the tree lines run through the rows
}

// Space ticks or unticks the current object; Enter is left to the dialog,
// where it confirms the choice as in every other dialog.
int WhereDlg::ObjCol::OnChar(unsigned* key) {
    if (*key == '\r') {
        *key = 0;  // confirmed by its key press
        return 1;
    }
    if (*key != ' ') return 0;
    objects->ToggleRow(grid->currentRow);
    *key = 0;
    return 1;
}

// The left edge is held at the cell's right one, so deep levels give an empty rectangle and not a
// reversed one. The pixel taken off above and below is what CellHeight adds as 2.
RECT WhereDlg::ObjCol::NameRect(int row, const RECT& cell) {
    const int left = cell.left + kIndent * int(objects->levels[size_t(row)]) + TickWidth() + kGap;
    return RECT{std::min(left, int(cell.right)), cell.top + 1, cell.right, cell.bottom - 1};
}

// The width must follow the same sum as NameRect, or names would wrap differently when measured
// and when drawn. Without a window there is no font to measure with, hence 0.
int WhereDlg::ObjCol::CellHeight(int row) {
    if (row < 0 || row >= int(objects->names.size()) || !grid->handle) return 0;
    WindowDC dc(grid->handle, grid->Font());
    const int width = Width() - kIndent * int(objects->levels[size_t(row)]) - TickWidth() - kGap;
    return NameHeight(dc.dc, objects->names[size_t(row)].c_str(), width) + 2;
}

int WhereDlg::ObjCol::DrawCell(HDC dc, int row, const RECT& cell, const RECT&, HBRUSH brush) {
    if (row < 0 || row >= int(objects->names.size())) return 0;
    FillRect(dc, &cell, brush);
    DCHolder holder(dc);
    grid->SelectFont(holder);
    const std::vector<uint32_t>& levels = objects->levels;
    const size_t n = levels.size();
    const int level = int(levels[size_t(row)]);
    // x0: where this level's box begins, a little off the edge.
    const int x0 = cell.left + kIndent * level + 2;
    // The middle of the first text line, not of the cell, so that box, lines and tick stay beside
    // the first line of a wrapped name. A line height of 16 in a cell at top 0 gives 9.
    const int mid = cell.top + 1 + NameHeight(dc, "A", 100) / 2;

    // Whether a later object at this level follows before the tree leaves
    // the level: the line at that level goes on below this row.
    auto continues = [&](int atLevel) {
        // With levels 0,1,2,1 and row 2, level 1 goes on because of row 3, while level 2 does not:
        // row 3 is already above it.
        for (size_t j = size_t(row) + 1; j < n; ++j) {
            if (int(levels[j]) == atLevel) return true;
            if (int(levels[j]) < atLevel) return false;
        }
        return false;
    };
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    auto line = [&](int xa, int ya, int xb, int yb) {
        MoveToEx(dc, xa, ya, nullptr);
        LineTo(dc, xb, yb);
    };
    // The lines of the ancestors' later siblings pass through.
    for (int k = 1; k < level; ++k)
        if (continues(k)) {
            // The line of level k runs under the middle of its parent's box, at level k - 1. For
            // level 3 and k = 1 that is three indents to the left.
            const int x = x0 - kIndent * (level - k + 1) + kBox / 2;
            line(x, cell.top, x, cell.bottom);
        }
    const bool group = objects->HasChildren(row);
    if (level > 0) {
        // Up to the parent, on to the next sibling, across to this object.
        const int x = x0 - kIndent + kBox / 2;
        // LineTo leaves out its end point, so mid + 1 is needed for the corner pixel of a last
        // child.
        line(x, cell.top, x, continues(level) ? cell.bottom : mid + 1);
        line(x, mid, group ? x0 : x0 + kBox, mid);
    }
    if (group) {
        // The minus box, and the line down to the children.
        RECT box{x0, mid - kBox / 2, x0 + kBox + 1, mid + kBox / 2 + 1};
        HBRUSH white = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &box, white);
        DeleteGdiObject(white);
        line(box.left, box.top, box.right - 1, box.top);
        line(box.right - 1, box.top, box.right - 1, box.bottom - 1);
        line(box.right - 1, box.bottom - 1, box.left, box.bottom - 1);
        line(box.left, box.bottom - 1, box.left, box.top);
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
        SelectObject(dc, dark);
        line(box.left + 2, mid, box.right - 2, mid);
        // The dark pen has to leave the device context before it can be deleted.
        SelectObject(dc, pen);
        DeleteGdiObject(dark);
        line(x0 + kBox / 2, box.bottom, x0 + kBox / 2, cell.bottom);
    }
    SelectObject(dc, oldPen);
    DeleteGdiObject(pen);

    const int state = objects->states[size_t(row)];
    const int pictureLeft = x0 + kBox + 3;
    // An unticked object gets no picture, but NameRect reserves the width all the same, so names
    // of one level line up.
    if (state == 1 || state == 2) {
        const int w = TickWidth();
        RECT picture{pictureLeft, mid - SmallPictures().height / 2, pictureLeft + w,
                     mid - SmallPictures().height / 2 + SmallPictures().height};
        SmallPictures().Draw(dc, picture, state == 1 ? kChecked : kPartly, kAlignLeft | kAlignTop);
    }

    RECT name = NameRect(row, cell);
    holder.SetBkMode(TRANSPARENT);
    const bool current = row == grid->currentRow;
    if (current) {
        // The highlight covers only the measured text, not the whole row; "A" stands in for an
        // empty name so that the current row stays visible.
        RECT calc{0, 0, std::max(int(name.right - name.left), 1), 0};
        const char* text = objects->names[size_t(row)].c_str();
        DrawTextA(dc, *text ? text : "A", -1, &calc, DT_CALCRECT | DT_WORDBREAK);
        RECT back{name.left - 1, name.top, std::min<int>(name.left + (calc.right - calc.left) + 2, cell.right),
                  std::min<int>(name.top + (calc.bottom - calc.top), cell.bottom)};
        FillRect(dc, &back, SysColorBrush(COLOR_HIGHLIGHT).handle);
    }
    holder.SetTextColor(GetSysColor(current ? COLOR_HIGHLIGHTTEXT : grid->disabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    DrawTextA(dc, objects->names[size_t(row)].c_str(), -1, &name, DT_WORDBREAK);
    return 1;
}

// ---- The dialog ----

WhereDlg::WhereDlg(WhereObjs& objects_, DataBase& database_)
    : Dialog(kTemplate), objects(objects_), database(database_) {
    grid = std::make_unique<ObjGrid>(this, kGridId);
}

WhereDlg::~WhereDlg() = default;

void WhereDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    CheckDlgButton(handle, kShowCheck, DefaultScope().show ? BST_CHECKED : BST_UNCHECKED);
    grid->Load(objects);
    UpdateOK();
}

// The focus leaves OK before the button is disabled, because a disabled window that keeps the
// focus would swallow the keyboard.
void WhereDlg::UpdateOK() {
    if (!handle) return;
    HWND ok = GetDlgItem(handle, IDOK);
    const bool any = grid->AnyChosen();
    if (!any && GetFocus() == ok) ::SetFocus(grid->handle);
    EnableWindow(ok, any);
}

// The button's state alone is no guard, since IDOK can also arrive as a message, so the choice is
// tested again. The default scope and the caller's objects both take the choice, and accepted
// tells RunWhereDlg that this was no cancel.
int WhereDlg::OnOK() {
    if (!grid->AnyChosen()) return 1;
    WhereObjs chosen;
    grid->Collect(chosen);
    DefaultScope().Assign(chosen, database);
    DefaultScope().show = IsDlgButtonChecked(handle, kShowCheck) == BST_CHECKED ? 1 : 0;
    objects.Free();
    for (int32_t object : chosen) objects.Add(object);
    accepted = 1;
    return Dialog::OnOK();
}

// ---- Running it ----

void RunWhereDlg(std::unique_ptr<WhereObjs>* objects, int mode, DataBase* database) {
    if (!database) database = AppDataBase();
    if (!database) throw ErrCancel();
    // Mode 2 shows the dialog whatever the flag says, mode 1 only while show is set, and other
    // modes just fill the list.
    const bool mayShow = mode == 2 || (mode == 1 && DefaultScope().show);
    // Remembered so that a cancel or an error gives the caller back the null pointer it came with;
    // a list the caller brought is not reset.
    const bool made = !*objects;
    try {
        {
            // The inner block ends the busy cursor before the dialog opens. The preparation has to
            // come before the table is counted or a scope turned into objects.
            std::unique_ptr<BusyCursor> cursor;
            if (mayShow) cursor = std::make_unique<BusyCursor>(BusyCursor::kAppStarting);
            PrepareSearchObjects(*database, nullptr);
        }
        if (!*objects) *objects = std::make_unique<WhereObjs>();
        if (!(*objects)->Count()) WhereCondToObjects(DefaultScope(), *database, **objects, nullptr);
        // With fewer than two objects there is nothing to choose, and the list filled above is the
        // result.
        if (!mayShow || SearchObjectTable::Of(*database).Count() < 2) return;
        WhereDlg dialog(**objects, *database);
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
            // Cancelled by the user, or by a step that told the user: nothing to add.
        }
        // Every way out without OK ends here, and the caller learns of it through ErrCancel.
        if (!dialog.accepted) {
            if (made) objects->reset();
            throw ErrCancel();
        }
        // Ticked headings alone name no object: the default scope then.
        if (!(*objects)->Count()) WhereCondToObjects(DefaultScope(), *database, **objects, nullptr);
    } catch (const Error& error) {
        if (made) objects->reset();
        // The error is shown here once and goes on as ErrCancel, so the caller has only a cancel
        // to handle.
        Shell().ShowError(error);
        throw ErrCancel();
    }
}
