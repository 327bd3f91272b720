// What lies under a point of the table, the caret in its cells, keys and
// typing routed to the cell objects, and the column-border drag.
//
// Table coordinates: x from the table's left in its owner, y from its top.
#include <algorithm>
#include <climits>

#include "gui/Draw.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "screentables/ScrObjTable.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

namespace {

// GetKeyState sets the high bit while the key is down.
bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
// Distance on either side at which a border still counts as hit: a border at 100 answers from 98
// to 102.
constexpr int kBorderSlack = 2;
constexpr int kProbeKey = 0xF100;  // may the paragraph take what follows?

}  // namespace

int ScrObjTable::OwnerX() { return owner ? owner->LeftOf(this) : 0; }
// Left edge of the object's cell in the owner's coordinates, or the table's left for an object in
// no cell. A table x becomes an x within the cell as x + OwnerX() - OriginX(o), a conversion used
// throughout this part of the table.
int ScrObjTable::OriginX(ScreenObj* o) {
    TableCellPos cell;
    return CellOf(o, cell) ? CellX(cell.row, cell.column) : OwnerX();
}
int ScrObjTable::OwnerY() { return owner ? owner->ObjectTop(this, 0) : 0; }

// ---- Finding ----

bool ScrObjTable::RowAtY(int& y, uint32_t& row, int& object, bool upper) {
    row = 0;
    object = 0;
    // The index entry only shortens the walk below. An entry that starts under y is ignored and
    // the walk begins at row 0.
    if (const SupplData::RowPtr* e = index.ind.FindByY(y)) {
        if (e->top < y) {
            row = uint32_t(e->row);
            y -= e->top;
            object = e->first;
        } else if (e->top == y && e->row > 0 && upper) {
            row = uint32_t(e->row - 1);
            y = Row(row).height;
            object = int(CellObjectIndex(0, row));
        } else if (e->top == y) {
            row = uint32_t(e->row);
            y = 0;
            object = e->first;
        }
    }
    // Row, y and object advance together, so object needs no separate lookup afterwards. Running
    // off the last row returns false with row equal to RowCount().
    for (; row < RowCount(); row++) {
        const int h = Row(row).height;
        if (y < h || (upper && y <= h)) return true;
        y -= h;
        object += RowObjectCount(row);
    }
    return false;
}

// Here y is counted from the row's top, while x is still a table x. The objects are stacked by
// their heights and the first whose bottom lies below y is taken. With clamp, a point under the
// stack goes to the end of the last object instead of giving null.
ScreenObj* ScrObjTable::ObjectInCell(uint32_t row, uint32_t cell, int x, int y, int* at, int* offset, bool clamp) {
    const int first = int(CellObjectIndex(cell, row));
    const int n = Cell(row, cell)->objects;
    // The stack begins one unit below the row's top; a y of 0 still reaches the first object, as
    // the negative distance is raised to 0 for PositionAt.
    int top = 1;
    for (int i = first; i < first + n && i < int(Count()); i++) {
        ScreenObj* o = Face(uint32_t(i));
        if (!o) continue;
        const int h = o->LinesHeight(0, -1, -1, nullptr, 1);
        if (y < top + h) {
            if (at) *at = i;
            if (offset) *offset = o->PositionAt(x + OwnerX() - OriginX(o), std::max(0, y - top), 0, 0);
            return o;
        }
        top += h;
    }
    if (!clamp || !n) return nullptr;
    const int last = std::min(first + n, int(Count())) - 1;
    ScreenObj* o = Face(uint32_t(last));
    if (!o) return nullptr;
    if (at) *at = last;
    // INT_MAX in both directions asks for the position furthest right and down, which is the
    // object's end.
    if (offset) *offset = o->PositionAt(INT_MAX, INT_MAX, 0, 0);
    return o;
}

// The two flags loosen the test in different directions. kHitNearest settles points beside the
// cells or in their gaps, and kHitClamp settles points above the first row, below the last, or
// under a cell's last object. With neither, only a point on an object itself gives a result.
ScreenObj* ScrObjTable::HitTest(int x, int y, int flags, int* at, int* offset) {
    EnsureLayout(false);
    const bool nearest = flags & kHitNearest, clamp = flags & kHitClamp;
    const int n = int(Count());
    if (!n || !RowCount()) return nullptr;
    if (y < 0) {
        if (!clamp) return nullptr;
        if (at) *at = 0;
        if (offset) *offset = 0;
        return Face(0);
    }
    // RowAtY rewrites y to count from the row's top, but the search through neighbouring cells
    // needs the table y again.
    const int tableY = y;
    uint32_t row = 0;
    int object = 0;
    // Passing clamp as upper keeps a y equal to the table's full height in the last row, which
    // PositionAt relies on when it limits y.
    if (!RowAtY(y, row, object, clamp)) {
        if (!clamp) return nullptr;
        ScreenObj* o = Face(uint32_t(n - 1));
        if (at) *at = n - 1;
        if (offset && o) *offset = o->PositionAt(INT_MAX, INT_MAX, 0, 0);
        return o;
    }
    const uint32_t cells = CellCount(row);
    if (!cells) return nullptr;
    const int x0 = RowX(int(row)), gap = Row(row).gap;
    // taken is a cell whose inner area holds x, ended one whose side gap does. With x0 = 0, a gap
    // of 5 and widths of 100 and 50, x = 50 takes cell 0, x = 97 ends in cell 0 and x = 102 ends
    // in cell 1.
    int taken = -1, ended = -1, px = x;
    const int right0 = x0 + Cell(row, 0)->width;
    if ((x >= x0 + gap && x <= right0 - gap) || (x < x0 + gap && nearest)) {
        taken = 0;
    } else if (x > right0 - gap && x < right0) {
        ended = 0;
    } else {
        int left = right0;
        for (uint32_t k = 1; k < cells; k++) {
            const int right = left + Cell(row, k)->width;
            if (left + gap <= x && x < right - gap) {
                taken = int(k);
                break;
            }
            if ((left <= x && x < left + gap) || (right - gap <= x && x < right)) {
                ended = int(k);
                break;
            }
            left = right;
        }
        // To the right of the row, left has advanced to the last cell's right edge. The x used for
        // the offset is pulled back inside that cell: an edge at 150 with a gap of 5 gives 145.
        if (taken < 0 && ended < 0 && nearest) {
            taken = int(cells) - 1;
            px = left - gap;
        }
    }
    if (taken < 0) {
        if (!nearest || ended < 0) return nullptr;
        taken = ended;
    }
    // Clamping is held back here, so that the neighbours get their turn before the end of this
    // cell is accepted.
    if (ScreenObj* o = ObjectInCell(row, uint32_t(taken), px, y, at, offset, false)) return o;
    if (nearest) {
        // Below a short cell: its neighbours at the same height, the left
        // ones first.
        auto edge = [&](int k, bool right) {
            int l = x0;
            for (int j = 0; j < k; j++) l += Cell(row, uint32_t(j))->width;
            return right ? l + Cell(row, uint32_t(k))->width - gap : l + gap;
        };
        // The nested tests pass flags of 0, so they do not search neighbours in turn and the
        // recursion stays one level deep.
        for (int k = taken - 1; k >= 0; k--)
            if (ScreenObj* o = HitTest(edge(k, true), tableY, 0, at, offset)) return o;
        for (int k = taken + 1; k < int(cells); k++)
            if (ScreenObj* o = HitTest(edge(k, false), tableY, 0, at, offset)) return o;
    }
    return clamp ? ObjectInCell(row, uint32_t(taken), px, y, at, offset, true) : nullptr;
}

// Finds the cell rather than an object in it, so a point under the last object of a short cell
// still counts. The cell argument is written only when the result is true.
bool ScrObjTable::CellAtPoint(int x, int y, int flags, TableCellPos& cell) {
    EnsureLayout(false);
    const bool nearest = flags & kHitNearest, clamp = flags & kHitClamp;
    if (!RowCount()) return false;
    if (y < 0) {
        if (!clamp) return false;
        cell = TableCellPos{0, 0};
        return true;
    }
    uint32_t row = 0;
    int object = 0;
    if (!RowAtY(y, row, object, false)) {
        if (!clamp) return false;
        // Below the table the answer is the first cell of the last row, whatever x is.
        cell = TableCellPos{RowCount() - 1, 0};
        return true;
    }
    const uint32_t cells = CellCount(row);
    if (!cells) return false;
    const int x0 = RowX(int(row)), gap = Row(row).gap;
    int left = x0;
    for (uint32_t k = 0; k < cells; k++) {
        const int right = left + Cell(row, k)->width;
        if ((left + gap <= x && x <= right - gap) || (k == 0 && nearest && x < x0 + gap)) {
            cell = TableCellPos{row, k};
            return true;
        }
        left = right;
    }
    if (!nearest) return false;
    cell = TableCellPos{row, cells - 1};
    return true;
}

// Besides answering, this leaves the row and the last border compared in dragRow and dragX, from
// which Mouse starts a drag. With borders at 0, 100 and 150, x = 101 stops with dragX = 100. While
// a drag runs both fields stay frozen, or moving the mouse would change which border is being
// dragged.
bool ScrObjTable::NearBorder(int x, int y) {
    EnsureLayout(false);
    if (y < 0 || !RowCount()) return false;
    uint32_t row = 0;
    int object = 0;
    if (!RowAtY(y, row, object, false)) return false;
    // The row's left edge is tested first; FinishBorderDrag later recognises that case by dragX
    // being equal to RowX(dragRow).
    int e = RowX(int(row));
    if (!dragging) {
        dragRow = row;
        dragX = e;
    }
    if (std::abs(x - e) <= kBorderSlack) return true;
    for (uint32_t k = 0; k < CellCount(row); k++) {
        e += Cell(row, k)->width;
        if (!dragging) dragX = e;
        if (std::abs(x - e) <= kBorderSlack) return true;
    }
    return false;
}

// Here x is the owner's and y is the table's, so only x is converted. Borders show their own
// cursor only in edit mode, where they can be dragged.
HCURSOR ScrObjTable::CursorAt(int x, int y) {
    const int tx = x - OwnerX(), ty = y;
    if (IsEditMode(0) && NearBorder(tx, ty)) {
        return ProgramCursor(2);
    }
    int at = 0;
    ScreenObj* o = HitTest(tx, ty, 0, &at, nullptr);
    if (!o) return nullptr;
    return o->CursorAt(x - OriginX(o), ty - (ObjectTop(o, 0) - OwnerY()));
}

// Kind 6 is the answer wherever no cell object is responsible: outside the height, near a border,
// or where HitTest finds nothing.
int ScrObjTable::AreaKindAt(int x, int y) {
    const int tx = x - OwnerX();
    if (y < 0 || y >= TotalHeight() || NearBorder(tx, y)) return 6;
    int at = 0;
    ScreenObj* o = HitTest(tx, y, 0, &at, nullptr);
    if (!o) return 6;
    return o->AreaKindAt(x - OriginX(o), y - (ObjectTop(o, 0) - OwnerY()));
}

// A border in edit mode refuses selection because a press there starts a drag. A point that cannot
// be converted to the table's coordinates is not refused.
int ScrObjTable::CanSelectAt(int x, int y) {
    int tx = x, ty = y;
    if (!ToObjectCoords(&tx, &ty)) return 1;
    return IsEditMode(0) && NearBorder(tx, ty) ? 0 : 1;
}

int ScrObjTable::CanPlaceCaretAt(int x, int y) {
    int tx = x, ty = y;
    if (!ToObjectCoords(&tx, &ty)) return 1;
    return NearBorder(tx, ty) ? 0 : 1;
}

MenuCfg* ScrObjTable::ContextMenu(int x, int y, int line) {
    // With a line given, y counts from the top of that line and is turned into a table y. The cell
    // object then receives a finished y and a line of 0.
    const int ty = y + (line > 0 ? YOfLine(line) : 0);
    int at = 0;
    ScreenObj* o = HitTest(x - OwnerX(), ty, 0, &at, nullptr);
    if (!o) return nullptr;
    MenuCfg* cell = o->ContextMenu(x - OriginX(o), ty - (ObjectTop(o, 0) - OwnerY()), 0);
    if (!cell || !IsEditMode(0)) return cell;
    // A built copy, so the cell's own menu stays as its class keeps it.
    class Combined : public MenuCfg {
    public:
        Combined() : MenuCfg(0) {}
        HMENU Load() override { return handle; }
    };
    // Both menus are static, so the returned pointer stays valid after the call; the combined one
    // is refilled by the next call that gets this far.
    static MenuCfg tableMenu(126);
    static Combined combined;
    combined.CopyFrom(*cell);
    combined.CopyPopupFrom(tableMenu);
    return &combined;
}

// ---- The current cell object and the caret ----

void ScrObjTable::SetCurrent(int at) {
    if (at == ScrObjOwner::current) return;
    ScreenObj* old = ObjectAt(ScrObjOwner::current);
    if (old) {
        old->Deactivate();
        old->SetCurrentLink(0);
    }
    ScreenObj* now = nullptr;
    if (at >= 0) {
        EnsureLayout(false);
        // This steps in only when the owner has no current object at all. SetCaret and
        // PlaceCaretAt also take over from another object, and do so before calling here.
        if (owner && owner->current < 0) owner->SetCurrent(owner->IndexOf(this));
        now = ObjectAt(at);
        if (now) now->Activate();
    }
    ScrObjOwner::current = at;
    for (ScreenObj* o : {old, now})
        if (dynamic_cast<ScrObjTable*>(o)) RedrawObject(o);
}

// Splits a position counted through the whole table into an object and an offset in it. The table
// becomes current in its owner, then the object in the table, and only then is the caret set.
void ScrObjTable::SetCaret(int position, int scroll) {
    int at = 0, offset = 0;
    ScreenObj* o = ObjectAtOffset(position, &at, &offset, false);
    if (!o) return;
    if (owner) {
        const int me = owner->IndexOf(this);
        if (owner->current != me) owner->SetCurrent(me);
    }
    SetCurrent(at);
    // kEndPosition is a marker rather than a real offset, so it is replaced by the document
    // object's number of positions.
    if (offset == kEndPosition) offset = int(DocObjOwner::ObjectAt(uint32_t(at))->PositionCount());
    o->SetCaret(offset, scroll);
}

// The reverse of SetCaret: a caret at 3 in an object whose PositionOf is 12 gives 15. Without a
// current object it is 0.
int ScrObjTable::CaretPosition() {
    ScreenObj* o = ObjectAt(ScrObjOwner::current);
    return o ? o->CaretPosition() + PositionOf(ScrObjOwner::current) : 0;
}

int ScrObjTable::CaretY() {
    ScreenObj* o = ObjectAt(ScrObjOwner::current);
    return o ? o->CaretY() + ObjectTop(o, 0) - OwnerY() : 0;
}

int ScrObjTable::PositionAt(int x, int y, int useLineUnit, int firstLine) {
    EnsureLayout(false);
    y += YOfLine(firstLine) + (useLineUnit ? LineUnit() : 0);
    // Limiting y to the table's height lets a point further down land in the last row at its own
    // x; unlimited, HitTest would answer the table's last object. The height is current because
    // EnsureLayout ran first.
    y = std::min(y, totalHeight);
    int at = 0, offset = 0;
    if (!HitTest(x, y, kHitNearest | kHitClamp, &at, &offset)) return 0;
    return PositionOf(at) + offset;
}

int ScrObjTable::LineOfPosition(int position, int after) {
    int at = 0, offset = 0;
    ScreenObj* o = ObjectAtOffset(position, &at, &offset, false);
    if (!o) return 0;
    // The offset's y in its object is raised to a y from the table's top, because LineAtY counts
    // lines over the table as a whole.
    const int y = o->YOfPosition(offset, 0, 0) + ObjectTop(o, 0) - OwnerY();
    return LineAtY(std::max(0, y)) + (after ? 1 : 0);
}

int ScrObjTable::PlaceCaretAt(int x, int y) {
    int at = 0;
    // x and y from the table's left and top, as the viewer gives them.
    ScreenObj* o = HitTest(x, y, kHitNearest | kHitClamp, &at, nullptr);
    if (!o) return ScreenObj::PlaceCaretAt(x, y);
    if (owner) {
        const int me = owner->IndexOf(this);
        if (owner->current != me) owner->SetCurrent(me);
    }
    // The object is made current before it places the caret, so the previous one has already been
    // deactivated.
    SetCurrent(at);
    return o->PlaceCaretAt(x + OwnerX() - OriginX(o), y - (ObjectTop(o, 0) - OwnerY()));
}

// ---- Keys ----

void ScrObjTable::KeyDown(int* key) {
    if (!*key) return;
    // Key 27 is Esc. It ends the drag where the line stands now, through the same FinishBorderDrag
    // as releasing the button.
    if (dragging && *key == 27) {
        FinishBorderDrag();
        Shell().ResetToolBarsOnIdle(2);
        *key = 0;
        return;
    }
    // Reading: Tab steps to the next (Shift: the previous) link while it
    // can be seen.
    if (*key == VK_TAB && !IsEditMode(0) && active && currentLinkIndex >= 0 && owner) {
        // Link numbers start at 1, with 0 for no further link, while LinkHolder takes an index
        // from 0.
        if (const int next = NextLink(!Held(VK_SHIFT))) {
            int at = 0, ordinal = 0;
            if (LinkHolder(next - 1, &at, &ordinal)) {
                ScreenObj* o = Face(uint32_t(at));
                int top = ObjectTop(o, 0), under = top, number = LinkNumberOf(o, ordinal);
                o->LinkExtent(0, &top, &under, &number, nullptr);
                // The step is taken only if the link lies wholly within the view; otherwise Tab
                // goes on to the current object.
                if (top >= 0 && under <= owner->ViewHeight(this)) {
                    SetCurrentLink(next);
                    *key = 0;
                    return;
                }
            }
        }
    }
    if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) {
        o->KeyDown(key);
        if (!*key) return;
    }
    if (!IsEditMode(0)) return;
    const int k = *key;
    // These keys keep their value, so the caller still sees them as unused.
    if (k == VK_PRIOR || k == VK_NEXT || k == VK_INSERT || ((k == VK_END || k == VK_HOME) && Held(VK_CONTROL))) return;
    NavigateKey(key);
}

void ScrObjTable::CollapseViewerSelection() {
    if (Viewer* v = InViewer()) v->CollapseSelection();
}

// Cases that find a target and break share the ending, which extends the selection under Shift and
// uses up the key. A case that finds none returns with the key intact, except at the table's upper
// and lower ends.
void ScrObjTable::NavigateKey(int* key) {
    const int t = ScrObjOwner::current;
    ScreenObj* o = ObjectAt(t);
    if (!o) return;
    TableCellPos cell{0, 0};
    CellOfIndex(t, cell);
    const int cellFirst = int(CellObjectIndex(cell.column, cell.row));
    const int cellEnd = cellFirst + Cell(cell.row, cell.column)->objects;
    auto inOtherCell = [&](int i) { return i < cellFirst || i >= cellEnd; };
    int target = -1;
    const int k = *key;
    switch (k) {
    case VK_TAB: {
        if (Held(VK_SHIFT)) {
            // Walking back through the flat list meets the previous cell's last object first. With
            // objects 0 and 1 in one cell and 2 and 3 in the next, Shift+Tab from 3 skips 2 and
            // lands on 1. Objects without height are passed over.
            for (int i = t - 1; i >= 0 && target < 0; i--)
                if (inOtherCell(i) && Face(uint32_t(i)) && Face(uint32_t(i))->LinesHeight(0, -1, -1, nullptr, 1))
                    target = i;
            if (target < 0) return;
            CollapseViewerSelection();
            SetCurrent(target);
            // The largest x at the object's full height puts the caret at its end.
            Face(uint32_t(target))->PlaceCaretAt(INT_MAX, Face(uint32_t(target))->LinesHeight(0, -1, -1, nullptr, 1));
            *key = 0;
            return;
        }
        for (int i = t + 1; i < int(Count()) && target < 0; i++)
            if (inOtherCell(i) && Face(uint32_t(i)) && Face(uint32_t(i))->LineCount()) target = i;
        if (target < 0) {
            // The last cell: a row like the last is appended.
            Viewer* viewer = InViewer();
            UndoGroup group(viewer, 0);
            // The table is recorded before the row goes in, and the suspension covers the
            // insertion, so this one record stands for the step.
            EditUndo::RecordObjectChanged(viewer, this, nullptr);
            UndoSuspend quiet(viewer ? static_cast<ScrObjOwner*>(viewer) : owner);
            InsertRows(int(RowCount()) - 1, 1, false, false);
            target = int(CellObjectIndex(0, RowCount() - 1));
            InvalidateLayout();
            if (owner) owner->RelayoutObject(this);
        }
        CollapseViewerSelection();
        SetCurrent(target);
        Face(uint32_t(target))->PlaceCaretAt(0, 0);
        *key = 0;
        return;
    }
    case VK_END:
    case VK_HOME:
        ClearCellSelection();
        // The caret stays at its present height and only x goes to the extreme, so Home and End
        // work on the current line.
        o->PlaceCaretAt(k == VK_END ? INT_MAX : 0, o->CaretY());
        target = t;
        break;
    case VK_LEFT:
        ClearCellSelection();
        // The object has had this key first and left it. The caret goes to the end of the nearest
        // earlier object that has height, even across a cell boundary; Right does the same
        // forwards and enters at the start.
        for (int i = t - 1; i >= 0 && target < 0; i--)
            if (Face(uint32_t(i)) && Face(uint32_t(i))->LinesHeight(0, -1, -1, nullptr, 1)) target = i;
        if (target < 0) return;
        SetCurrent(target);
        Face(uint32_t(target))->PlaceCaretAt(INT_MAX, Face(uint32_t(target))->LinesHeight(0, -1, -1, nullptr, 1));
        break;
    case VK_RIGHT:
        ClearCellSelection();
        for (int i = t + 1; i < int(Count()) && target < 0; i++)
            if (Face(uint32_t(i)) && Face(uint32_t(i))->LineCount()) target = i;
        if (target < 0) return;
        SetCurrent(target);
        Face(uint32_t(target))->PlaceCaretAt(0, 0);
        break;
    case VK_UP:
    case VK_DOWN: {
        Viewer* viewer = InViewer();
        if (!viewer) return;
        const bool up = k == VK_UP;
        // At the first object of a cell in the top row, or the last object of a cell in the bottom
        // row, there is nowhere to go. The key is used up without moving the caret.
        if (up ? (cell.row == 0 && t == cellFirst) : (cell.row + 1 >= RowCount() && t == cellEnd - 1)) {
            *key = 0;
            return;
        }
        // The caret's x, kept through a run of vertical moves.
        int left = 0, right = 0;
        const int caret = o->CaretPosition();
        o->HorizontalExtent(caret, caret, &left, &right);
        const int x = OriginX(o) - OwnerX() + std::max(0, KeepCaretX(left));
        int candidate = up ? t - 1 : t + 1;
        ScreenObj* to = nullptr;
        // Within the cell the neighbouring index is the object above or below. Beyond it the flat
        // order would lead sideways into the next cell, so the row above or below is hit-tested at
        // the same x.
        if (!inOtherCell(candidate)) {
            target = candidate;
            to = Face(uint32_t(target));
        } else {
            // The step past the edge matters, as under kHitClamp a y exactly on a boundary counts
            // to the row above. For a row at 40 with height 20, Down tests 61 and Up tests 39.
            const int y = up ? RowTop(cell.row) - 1 : RowTop(cell.row) + Row(cell.row).height + 1;
            to = HitTest(x, y, kHitNearest | kHitClamp, &target, nullptr);
        }
        if (!to) return;
        ClearCellSelection();
        SetCurrent(target);
        // Going up enters the target at its bottom line, going down at its top.
        to->PlaceCaretAt(x + OwnerX() - OriginX(to), up ? to->LinesHeight(0, -1, -1, nullptr, 1) - 1 : 0);
        break;
    }
    case VK_DELETE:
        ClearCellSelection();
        DeleteInCell(t, cell);
        *key = 0;
        return;
    default: return;
    }
    if (target < 0) return;
    if (Held(VK_SHIFT) && owner) {
        // The caret has moved by now, so the selection is extended to its new position.
        if (ScreenObj* c = ObjectAt(target)) ExtendSelection(c->CaretPosition(), c, 0);
    }
    *key = 0;
}

// Height and width are the cell's measures from before the edit, so callers save them first. If
// the new layout gives the same two values, repainting the cell is enough; otherwise the owner
// must lay out the table again, because what follows may shift.
void ScrObjTable::RepaintOrRelayout(TableCellPos cell, int height, int width) {
    InvalidateLayout();
    EnsureLayout(false);
    if (cell.row < RowCount() && cell.column < CellCount(cell.row) && Row(cell.row).height == height &&
        Cell(cell.row, cell.column)->width == width)
        RepaintCell(cell.row, cell.column);
    else if (owner)
        owner->RelayoutObject(this);
}

void ScrObjTable::DeleteInCell(int t, TableCellPos cell) {
    // Worked out afresh at each use, because deletions change the cell's object count.
    auto last = [&] { return int(CellObjectIndex(cell.column, cell.row)) + Cell(cell.row, cell.column)->objects - 1; };
    // Delete never joins two cells: at the cell's last object nothing moves.
    while (t < last()) {
        const int height = Row(cell.row).height, width = Cell(cell.row, cell.column)->width;
        ScreenObj* o = Face(uint32_t(t));
        // A result above 0 is used as the caret position in the current object; the second attempt
        // below has its result lowered by 1.
        int seam = DeleteFromCell(o, cell, 2, nullptr);
        if (seam > 0) {
            SetCurrent(t);
            o->SetCaret(seam, 1);
        } else if ((seam = DeleteFromCell(o, cell, 8, nullptr)) > 0) {
            SetCurrent(t);
            o->SetCaret(seam - 1, 1);
        } else {
            ScreenObj* next = Face(uint32_t(t + 1));
            if (next && next->LineCount()) {
                // The probe key asks the current object what should go. Left unchanged, the object
                // itself is deleted; turned into VK_DELETE, the next one is; with another value
                // nothing is removed.
                int probe = kProbeKey;
                o->KeyDown(&probe);
                const int drop = probe == kProbeKey ? t : probe == VK_DELETE ? t + 1 : -1;
                if (drop >= 0) {
                    DeleteObjects(uint32_t(drop), 1u);
                    // The cell's count is lowered along with the deletion, since CellObjectIndex
                    // and last() depend on it. A cell left with no object gets an empty text, so
                    // the caret always has a place there.
                    Cell(cell.row, cell.column)->objects--;
                    if (!Cell(cell.row, cell.column)->objects)
                        InsertEmptyText(int(CellObjectIndex(cell.column, cell.row)), false, true, &cell);
                    if (t <= last()) {
                        SetCurrent(t);
                        Face(uint32_t(t))->SetCaret(1, 1);
                    }
                }
            } else {
                // The next object shows no lines, so removing it alone would change nothing the
                // user sees. The loop goes on to the one after it until something visible happens
                // or the cell's end is reached.
                DeleteObjects(uint32_t(t + 1), 1u);
                Cell(cell.row, cell.column)->objects--;
                continue;
            }
        }
        RepaintOrRelayout(cell, height, width);
        return;
    }
}

// The current object gets the character first, and a value of 0 afterwards means it was used. What
// remains is handled within the cell: text and Enter move on or make a new paragraph, Backspace
// joins or deletes backwards, and other control characters are left as they are.
int ScrObjTable::Char(int* ch) {
    const int t = ScrObjOwner::current;
    ScreenObj* o = ObjectAt(t);
    if (!o || !*ch) return 0;
    // Tab moves between cells (its key did); it types nothing in them.
    if (*ch == 9 && IsEditMode(0)) {
        *ch = 0;
        return 0;
    }
    o->Char(ch);
    if (!*ch) return 0;
    TableCellPos cell{0, 0};
    if (!CellOfIndex(t, cell)) return 0;
    const int height = Row(cell.row).height, width = Cell(cell.row, cell.column)->width;
    const int first = int(CellObjectIndex(cell.column, cell.row));
    const int end = first + Cell(cell.row, cell.column)->objects;
    const int c = *ch;
    if (c > 31 || c == 13) {
        int at = -1;
        // The next object of the same cell that has lines is offered the character at its start.
        // If there is none, the cell's last object is offered it at its end.
        for (int i = t + 1; i < end && at < 0; i++)
            if (Face(uint32_t(i)) && Face(uint32_t(i))->LineCount()) at = i;
        ScreenObj* target = nullptr;
        if (at >= 0) {
            target = Face(uint32_t(at));
            SetCurrent(at);
            target->SetCaret(1, 1);
        } else {
            at = end - 1;
            target = Face(uint32_t(at));
            SetCurrent(at);
            if (target) target->SetCaret(int(DocObjOwner::ObjectAt(uint32_t(at))->PositionCount()), 1);
        }
        if (target) target->Char(ch);
        if (!*ch) return 0;
        // A new paragraph after it with the format of the nearest paragraph.
        int word = 3;
        for (int i = at; i >= first; i--)
            if (ScreenObj* p = Face(uint32_t(i)); p && p->FormatCommandMask() == 0xC003) {
                word = p->Format();
                break;
            }
        auto* made = new ScrObjText(static_cast<DocObjTable*>(this), at + 1);
        // The guard owns the new paragraph until the insertion has succeeded, so an exception from
        // InsertObject does not leak it.
        std::unique_ptr<DocObject> guard(static_cast<DocObjText*>(made));
        made->SetStyle(uint16_t(word));
        // This points at a local variable, so it must be cleared on the normal path and on the
        // throwing one alike.
        placingCell = &cell;
        try {
            InsertObject(guard.get(), at + 1);
        } catch (...) {
            placingCell = nullptr;
            throw;
        }
        placingCell = nullptr;
        guard.release();
        Cell(cell.row, cell.column)->objects++;
        SetCurrent(at + 1);
        made->SetCaret(1, 1);
        // Enter is fulfilled by the new paragraph itself; another character still has to be typed
        // into it.
        if (c != 13) made->Char(ch);
        *ch = 0;
        RepaintOrRelayout(cell, height, width);
        return 0;
    }
    if (c != 8) return 0;
    *ch = 0;
    if (t > first) {
        ScreenObj* before = Face(uint32_t(t - 1));
        // Joining with the object before is tried first and leaves the caret at the seam. If that
        // fails, the object before is deleted and the current one moves down an index: with t = 3,
        // object 2 goes and the old object 3 is now 2.
        const int seam = DeleteFromCell(before, cell, 2, nullptr);
        if (seam > 0) {
            SetCurrent(t - 1);
            before->SetCaret(seam, 1);
        } else {
            DeleteObjects(uint32_t(t - 1), 1u);
            Cell(cell.row, cell.column)->objects--;
            if (!Cell(cell.row, cell.column)->objects) InsertEmptyText(first, false, true, &cell);
            SetCurrent(t - 1);
            if (ScreenObj* now = Face(uint32_t(t - 1))) now->SetCaret(1, 1);
        }
        RepaintOrRelayout(cell, height, width);
        return 0;
    }
    // At the cell's first object: never into the cell before.
    for (int i = first; i < end; i++)
        if (Face(uint32_t(i)) && Face(uint32_t(i))->LineCount()) {
            SetCurrent(i);
            Face(uint32_t(i))->SetCaret(1, 1);
            return 0;
        }
    // No object in the cell shows a line, so an empty text is added at its end to hold the caret.
    InsertEmptyText(end, false, true, &cell);
    RepaintOrRelayout(cell, height, width);
    return 0;
}

// ---- The mouse and the column-border drag ----

void ScrObjTable::DrawDragLine() {
    HWND window = owner ? owner->WindowHandle() : nullptr;
    if (!window) return;
    HDC dc = GetDC(window);
    DrawFocusRect(dc, &dragRect);
    ReleaseDC(window, dc);
}

int ScrObjTable::Mouse(int message, int x, int y) {
    // From the table's left and top, as the viewer sends points to objects
    // that are not paragraphs.
    const int tx = x, ty = y;
    const bool inside = ty >= 0 && ty < TotalHeight();
    // During a drag the messages are handled even when the pointer has left the table's height.
    if (!inside && !dragging) return 0;
    auto toCell = [&]() -> int {
        int at = 0;
        ScreenObj* o = HitTest(tx, ty, 0, &at, nullptr);
        if (!o) return 0;
        // The object becomes current only if it accepted the message.
        if (!o->Mouse(message, tx + OwnerX() - OriginX(o), ty - (ObjectTop(o, 0) - OwnerY()))) return 0;
        SetCurrent(at);
        return 1;
    };
    switch (message) {
    case 513:
        // NearBorder has just noted the border in dragRow and dragX, and setting dragging freezes
        // them for the rest of the drag.
        if (!dragging && IsEditMode(0) && NearBorder(tx, ty)) {
            dragging = true;
            if (owner) owner->SetMouseCapture(this);
            dragRect = RECT{OwnerX() + tx, 0, OwnerX() + tx + 1, owner ? owner->ViewHeight(this) : TotalHeight()};
            DrawDragLine();
            return 1;
        }
        if (toCell()) return 1;
        if (IsEditMode(0)) return PlaceCaretAt(x, ty), 1;
        return 0;
    case 512:
        if (dragging) {
            // The old line is erased before dragRect changes, then drawn at its new place.
            DrawDragLine();
            dragRect.left = OwnerX() + tx;
            dragRect.right = dragRect.left + 1;
            DrawDragLine();
            return 1;
        }
        if (IsEditMode(0) && Held(VK_LBUTTON)) return PlaceCaretAt(x, ty), 1;
        return 0;
    case 514:
        if (dragging) {
            if (owner) owner->ReleaseMouseCapture();
            // Releasing the capture can already have ended the drag through KeyDown, so the flag
            // is asked again.
            if (dragging) FinishBorderDrag();  // an owner that sends no Esc
            return 1;
        }
        return toCell();
    case 515: return toCell();
    default: return 0;
    }
}

// Carries out the drag at the line's last place. The rows are recorded before their widths or
// indents change, and the line is erased while dragRect still holds where it was drawn.
void ScrObjTable::FinishBorderDrag() {
    if (!dragging) return;
    Viewer* viewer = InViewer();
    UndoGroup group(viewer, 0);
    EditUndo::RecordTableRows(viewer, this);
    BusyCursor busy;
    DrawDragLine();
    dragging = false;
    // dragRect is in the owner's x, while dragX counts from the table's left.
    const int newX = dragRect.left - OwnerX();
    if (dragX == RowX(int(dragRow))) {
        // The table's left edge: the margins move, only at stored indents.
        if (wordA) return;
        const int delta = newX - dragX;
        for (uint32_t r = 0; r < RowCount(); r++) Row(r).leftIndent = int16_t(Row(r).leftIndent + delta);
        int smallest = INT_MAX;
        for (uint32_t r = 0; r < RowCount(); r++) smallest = std::min<int>(smallest, Row(r).leftIndent);
        // If a row would start left of 0, the rows are shifted back together, so their differences
        // survive. Indents of 10 and 30 moved by -25 become -15 and 5, then 0 and 20.
        if (smallest < 0)
            for (uint32_t r = 0; r < RowCount(); r++) Row(r).leftIndent = int16_t(Row(r).leftIndent - smallest);
    } else {
        DragBorder(dragRow, dragX, newX);
    }
    InvalidateLayout();
    DocObjTable::SetModified(1);
    if (owner) owner->RelayoutObject(this);
}

// Looks for the cell whose right edge is exactly x and returns false if the row has none. With
// computeOnly it changes no width and puts the nearest allowed place in newX; otherwise it adjusts
// the cell's width by the distance. If selectedOnly is given and true, an unselected cell sets it
// to false and fails.
bool ScrObjTable::MoveBorder(uint32_t row, int x, int* newX, bool* selectedOnly, bool computeOnly) {
    int e = RowX(int(row));
    for (uint32_t k = 0; k < CellCount(row); k++) {
        e += Cell(row, k)->width;
        if (e != x) continue;
        if (selectedOnly && *selectedOnly && !CellSelected(row, k)) {
            *selectedOnly = false;
            return false;
        }
        const int width = Cell(row, k)->width, delta = *newX - x;
        // The border stops where the cell reaches its minimum. A cell from 100 to 160 with a
        // minimum of 40, dragged to 120, would be 20 wide; max(20, 40) - 60 = -20 puts the border
        // at 140.
        if (computeOnly) *newX = x + std::max(width + delta, MinCellWidth(row, k)) - width;
        else AdjustCellWidth(row, k, delta);
        return true;
    }
    return false;
}

// Works in two passes: first it collects the rows that share the border and the place they can all
// accept, then it moves them. Widths must not change during the first pass, as the rows are
// matched by the border's exact x.
void ScrObjTable::DragBorder(uint32_t row, int x, int newX) {
    std::vector<uint32_t> rows{row};
    bool selectedOnly = true;
    int allowed = newX;
    if (!MoveBorder(row, x, &allowed, &selectedOnly, true)) {
        allowed = newX;
        if (!MoveBorder(row, x, &allowed, nullptr, true)) return;
    }
    int largest = allowed;
    auto more = [&](int step) {
        // The walk stops at the first row without a border at x, so only an unbroken run of rows
        // around the dragged one moves.
        for (int r = int(row) + step; r >= 0 && r < int(RowCount()); r += step) {
            int a = newX;
            if (!MoveBorder(uint32_t(r), x, &a, nullptr, true)) break;
            // The furthest right of the allowed places wins, which keeps the border in line
            // without pushing a cell in the run below its minimum. If one row allows 140 and
            // another 150, both go to 150.
            largest = std::max(largest, a);
            rows.push_back(uint32_t(r));
        }
    };
    more(-1);
    more(1);
    for (uint32_t r : rows) {
        int target = largest;
        MoveBorder(r, x, &target, nullptr, false);
    }
}
