// The viewer's mouse: the hit test by window row, clicks, Shift- and
// Ctrl-clicks, dragging with automatic scrolling, double and right clicks,
// and the cache of popup menus.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "docmodel/DocObject.h"
#include "gui/CommandIds.h"
#include "gui/MenuCfg.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "viewer/EditUndo.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

namespace {

// The primary button, also with swapped buttons.
bool PrimaryHeld() {
    // GetAsyncKeyState reports the physical buttons and ignores a swap in the system settings, so
    // the key to ask for is chosen by hand. The high bit says the button is down at this moment.
    const int vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// A paragraph converts the owner's coordinates itself; other objects take
// their own.
int SendMouse(Viewer& view, ScreenObj* o, int index, int message, int x, int y) {
    if (!o) return 0;
    if (dynamic_cast<ScreenText*>(o)) return o->Mouse(message, x, y);
    // Without a visible part there is no row to count from, and the message is dropped with 0, as
    // for a null object.
    int top = 0, first = 0;
    if (!view.VisiblePart(index, &top, &first)) return 0;
    return o->Mouse(message, x - view.horzOrigin, y - top + o->YOfLine(first));
}

// The vector may move its entries when it grows, but the MenuCfg stays where it was allocated, so
// pointers handed out by GetPopupMenu outlive later insertions. The cache keeps ownership; callers
// must not delete what they get.
struct CachedMenu {
    int id;
    std::unique_ptr<MenuCfg> menu;
};

std::vector<CachedMenu>& MenuCache() {
    static std::vector<CachedMenu> cache;
    return cache;
}

}  // namespace

MenuCfg* GetPopupMenu(int menuId) {
    auto& cache = MenuCache();
    // The entries stay sorted by id: lower_bound yields either the cached menu or the very spot
    // where a new one keeps the order.
    auto at = std::lower_bound(cache.begin(), cache.end(), menuId,
                               [](const CachedMenu& c, int id) { return c.id < id; });
    if (at != cache.end() && at->id == menuId) return at->menu.get();
    // The menu enters the cache after Load has succeeded. A failed load therefore leaves no entry
    // behind, gives null to the caller, and is tried again at the next request.
    try {
        auto menu = std::make_unique<MenuCfg>(menuId);
        menu->Load();
        MenuCfg* made = menu.get();
        cache.insert(at, CachedMenu{menuId, std::move(menu)});
        return made;
    } catch (const Error&) {
        return nullptr;
    }
}

// Adds up line heights from the top line until row y is covered. With limited set the search stays
// in the window and a negative row finds nothing; otherwise it reaches up to a screen height
// either way. line may be null, index may not, and index can be left unwritten on a null return,
// which is why callers preset it to -1.
ScreenObj* Viewer::ObjectAtY(int y, int* index, int limited, int* line) {
    try {
        if (!ObjectAt(topObject)) return nullptr;
        if (y < 0) {
            if (limited || -y > GetSystemMetrics(SM_CYSCREEN)) return nullptr;
            // Up from the top line, line by line, until the row is covered.
            int rest = -y;
            for (int i = topObject, l = topLine; i >= 0; i--) {
                ScreenObj* o = ObjectAt(i);
                // In the top object the walk starts just above topLine; an object further up
                // starts from its last line. A null object counts as having no lines and is passed
                // over.
                if (i != topObject) l = o ? o->LineCount() : 0;
                for (int k = l - 1; o && k >= 0; k--) {
                    rest -= o->LinesHeight(k, -1, k, nullptr, 1);
                    if (rest <= 0) {
                        *index = i;
                        if (line) *line = k;
                        return o;
                    }
                }
            }
            *index = 0;
            // The rows above the start of the text belong to its first line.
            if (line) *line = 0;
            return ObjectAt(0);
        }
        const int limit = limited ? clientHeight : GetSystemMetrics(SM_CYSCREEN);
        const int n = ObjectCount();
        int top = 0, last = -1;
        for (int i = topObject; i < n && top < limit; i++) {
            ScreenObj* o = ObjectAt(i);
            if (!o) continue;
            const int first = i == topObject ? topLine : 0;
            const int h = o->LinesHeight(first, -1, -1, nullptr, 1);
            last = i;
            // With a top object showing 50 rows and a second one 40 high, y = 70 fails 70 < 50 and
            // passes 70 < 90. The line handed back is the first one shown of that object, not the
            // line under y; the upward search does give the exact line.
            if (y < top + h) {
                *index = i;
                if (line) *line = first;
                return o;
            }
            top += h;
        }
        // A row below the last object counts as a hit on that object. In a limited search the
        // answer is also held to lastVisible, since this loop may have measured further than the
        // last layout.
        if (last > lastVisible && limited) last = lastVisible;
        if (last < 0) return nullptr;
        *index = last;
        if (line) *line = last == topObject ? topLine : 0;
        return ObjectAt(last);
    } catch (const Error&) {
        return nullptr;
    }
}

// Looks for a link between two window rows, top down or bottom up. It returns 1 with the object's
// index and the nonzero answer of its LinkInBand, or 0 with index -1 and link 0.
int Viewer::FindLinkInBand(int top, int bottom, int backwards, int* index, int* link) {
    *index = -1;
    *link = 0;
    if (!ObjectCount()) return 0;
    struct Part {
        int index, y, first, height;
    };
    // The parts are collected top down first, so the same list can simply be reversed for a
    // backward search.
    std::vector<Part> parts;
    for (int i = topObject; i <= lastVisible; i++) {
        int y = 0, first = 0;
        if (!VisiblePart(i, &y, &first)) break;
        ScreenObj* o = ObjectAt(i);
        if (!o) continue;
        parts.push_back({i, y, first, o->LinesHeight(first, clientHeight, -1, nullptr, 1)});
    }
    if (backwards) std::reverse(parts.begin(), parts.end());
    for (const Part& p : parts) {
        if (!backwards) {
            // Parts above the band are skipped; the first one below it ends the search, as later
            // parts lie lower still. Backwards the two tests change roles.
            if (p.y + p.height <= top) continue;
            if (p.y > bottom) break;
        } else {
            if (p.y >= bottom) continue;
            if (p.y + p.height < top) break;
        }
        // The band is turned into rows of the part and cut to it: for a part at row 100 with
        // height 50, the band 120 to 200 becomes 20 to 50.
        const int found = ObjectAt(p.index)->LinkInBand(p.first, std::max(0, top - p.y),
                                                        std::min(p.height, bottom - p.y), backwards);
        if (found) {
            *index = p.index;
            *link = found;
            return 1;
        }
    }
    return 0;
}

// Plays the key for the next link (bit 2 of flags) or the previous one, then has the list follow
// the link it ended on.
void Viewer::OpenFromList(int flags) {
    ScreenObj* list = ObjectAt(current);
    // Only the embedded lists of documents take this; they answer 2601.
    DocObject* d = list ? list->AsDocObject() : nullptr;
    if (!d || d->TypeCode() != kDocObjList) return;
    const unsigned key = (flags & 2) ? kNextLink : kPreviousLink;
    unsigned k = key;
    OnKeyDown(&k);
    if (flags & 2) {
        // One key press need not change the link, so the key is repeated until it does. The loop
        // also ends when the list is no longer current or visible, when its links run out, or when
        // no more than one line fits the window; the guard bounds it in any case.
        for (int guard = 0; guard < 1 << 16; guard++) {
            const int line = list->CurrentLink();
            if (ObjectAt(current) != list || line + 1 >= list->LinkCount() || !IsVisible(list) ||
                LinesInHeight(INT_MAX) <= 1)
                break;
            // OnKeyDown takes the key by address, so it is set afresh before the call.
            k = key;
            OnKeyDown(&k);
            if (list->CurrentLink() != line) break;
        }
    }
    list->Command(cmd::kFollowLink);
}

void Viewer::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    // The capturing object is asked first; a nonzero answer ends the handling, and neither the
    // viewer nor ChildWindow sees the message.
    if (captureObject && captureObject->Mouse(int(msg), x - horzOrigin, y)) return;
    switch (msg) {
    case WM_MOUSEMOVE: MouseDrag(keys, x, y); break;
    case WM_LBUTTONDOWN: ButtonDown(keys, x, y); break;
    case WM_LBUTTONUP: ButtonUp(keys, x, y); break;
    case WM_LBUTTONDBLCLK: {
        int index = -1, line = 0;
        ScreenObj* o = ObjectAtY(y, &index, 1, &line);
        // The object becomes current only if it took the double click.
        if (o && SendMouse(*this, o, index, WM_LBUTTONDBLCLK, x, y)) SetCurrent(index);
        break;
    }
    case WM_RBUTTONUP: RightButtonUp(keys, x, y); break;
    default: break;
    }
    ChildWindow::OnMouse(msg, keys, x, y);
}

// A move with the button held: scrolls while the pointer is outside the
// rows (x and y become the pointer's place now) and moves the active end of
// a selection being extended.
void Viewer::MouseDrag(WPARAM keys, int& x, int& y) {
    // The button state is asked for directly because a release can go by without a ButtonUp here,
    // which would leave buttonDown set.
    if (!buttonDown || !PrimaryHeld() || !handle) return;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(handle, &p);
    x = p.x, y = p.y;
    bool outside = false;
    if (x <= 0) SendMessageA(handle, WM_HSCROLL, SB_LINELEFT, 0), outside = true;
    else if (x > clientWidth) SendMessageA(handle, WM_HSCROLL, SB_LINERIGHT, 0), outside = true;
    if (y < 0) MoveCaret(kMoveLineUp), outside = true;
    else if (y > clientHeight) MoveCaret(kMoveLineDown), outside = true;
    if (outside) {
        // The posted move keeps the scrolling going while the pointer rests outside. It stops once
        // the pointer is back inside or the button is up.
        PostMessageA(handle, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
        // Paint messages wait behind posted ones, so without this call the repeated moves could
        // hold back the drawing of what was scrolled in.
        UpdateWindow(handle);
    }
    if (!selection.extending) return;
    const bool edit = IsEditMode(0) != 0;
    ViewerSelection old;
    // The selection is changed in place, so its former state must be copied before the first
    // change; SetSelection receives that copy at the end.
    old.Assign(selection);
    // Outside the rows the nearest row counts: above from its start,
    // below to its end, so that each line scrolled in is taken whole.
    int hx = x, hy = y;
    // Half of the integer range is far enough to either side and leaves room for subtracting
    // horzOrigin without overflow.
    if (y < 0) hx = INT_MIN / 2, hy = 0;
    // With clientHeight 400 and y = 430 the hit test uses row 399, the last one inside; max keeps
    // it at 0 in a window without height.
    if (y >= clientHeight) hx = INT_MAX / 2, hy = std::max(0, clientHeight - 1);
    int index = -1, line = 0;
    ScreenObj* o = ObjectAtY(hy, &index, 1, &line);
    int top = 0, first = 0;
    if (o && VisiblePart(index, &top, &first)) {
        const int position = o->PositionAt(hx - horzOrigin, hy - top, 0, first);
        selection.SetActiveEnd(index, position, this);
        if (edit) {
            if (index != current) SetCurrent(index);
            SendMouse(*this, o, index, WM_MOUSEMOVE, x, y);
        }
    } else if (!o) {
        // With no object to hit, the active end goes to the start of the text or behind its last
        // object.
        if (y < 0) selection.SetActiveEnd(0, 0, this);
        else selection.SetActiveEnd(std::max(0, ObjectCount() - 1), INT_MAX, this);
    }
    if (!edit) {
        SelectionEl* e = selection.Current();
        // While reading, a selection with some extent takes away the current object; a collapsed
        // one is passed to the object it stands in.
        if (e && !IsCollapsed(*e)) {
            SetCurrent(-1);
        } else if (e && e->startOffset != SelectionEl::kOpenOffset) {
            if (ScreenObj* at = ObjectAt(e->startObject)) at->ApplySelection(e);
        }
    }
    SetSelection(old);
    UpdateWindow(handle);
}

// A press of the primary button: starts a drag of the selection when it
// hits it, else places the selection (and in edit mode the caret) there.
void Viewer::ButtonDown(WPARAM keys, int x, int y) {
    const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    const bool edit = IsEditMode(0) != 0;
    buttonDown = 1;
    opensOnClick = 0;
    EndTypeAhead();
    int index = -1, line = 0;
    ScreenObj* o = ObjectAtY(y, &index, 1, &line);
    caretColumn = -1;
    if (!o) {
        CollapseSelection();
        // The point is put one past the last object index, behind the whole text.
        selection.SetPoint(ObjectCount(), INT_MAX, 0, 0);
    } else if (PointInSelection(index, o, x, y) && !selection.IsCollapsedSingle()) {
        // The selection stays as it is, since it may be about to be dragged. If the state is still
        // 1 at the release, ButtonUp treats the press as a plain click and collapses the selection
        // then.
        dragState = 1;
        SetFocus();
        return;
    } else if (!edit) {
        ClickWhileReading(o, index, x, y, shift, ctrl);
    } else {
        ClickWhileEditing(o, index, x, y, shift);
    }
    SetFocus();
    // Capture brings the moves and the release here even when the pointer leaves the window; the
    // scrolling in MouseDrag depends on that.
    SetCapture(handle);
    UpdateWindow(handle);
    // ClickWhileReading has already sent the press to the object, so this is done in edit mode
    // alone.
    if (edit && o) {
        if (index != current) SetCurrent(index);
        SendMouse(*this, o, index, WM_LBUTTONDOWN, x, y);
    }
    RefreshStatus();
}

// A click on a text being read: Ctrl adds to the selection (a current
// link first becomes one), Shift extends it; a second click on the current
// link opens it.
void Viewer::ClickWhileReading(ScreenObj* o, int index, int x, int y, bool shift, bool ctrl) {
    // The current object and link are noted now because SetCurrent and the press sent below can
    // change both, and the test for a second click needs the old ones.
    const int wasIndex = current;
    ScreenObj* was = ObjectAt(current);
    const int wasLink = was ? was->CurrentLink() : 0;
    if (!shift && (!ctrl || SelectionIsEmpty())) {
        CollapseSelection();
        SetCurrent(-1);
    }
    int top = 0, first = 0;
    VisiblePart(index, &top, &first);
    const int position = o->PositionAt(x - horzOrigin, y - top, 0, first);
    if (ctrl && wasLink) {
        int start = 0, end = 0;
        auto* text = dynamic_cast<ScreenText*>(was);
        // CurrentLink counts from 1, with 0 for none, while LinkRange counts from 0: link 3 is
        // asked for as 2.
        if (text && text->LinkRange(wasLink - 1, &start, &end) && SelectionIsEmpty()) {
            selection.Clear();
            SelectionEl& e = selection.At(0);
            e.startObject = e.endObject = uint16_t(wasIndex);
            e.startOffset = uint32_t(start);
            e.endOffset = uint32_t(end);
            selection.current = 0;
        }
    }
    // A new part is added only beside a current part that is closed and has some extent. A
    // Ctrl-click inside the selection collapses it instead and leaves add at 0.
    int add = 0;
    if (ctrl && !SelectionIsEmpty()) {
        if (selection.Contains(index, position)) {
            CollapseSelection();
        } else {
            const SelectionEl* e = selection.Current();
            add = e && !IsOpen(*e) && !IsCollapsed(*e);
        }
    }
    if (SendMouse(*this, o, index, WM_LBUTTONDOWN, x, y)) SetCurrent(index);
    ScreenObj* now = ObjectAt(current);
    // If link 2 was current and the press lands on link 2 of the same object again, the flag is
    // set; landing on link 3 leaves it at 0, as ButtonDown set it.
    if (current == wasIndex && now && now->CurrentLink() == wasLink && wasLink) opensOnClick = 1;
    ViewerSelection old;
    old.Assign(selection);
    if (shift) {
        // Shift needs a fixed end to extend from; without one the clicked position becomes both
        // ends.
        if (!selection.Count() || IsOpen(*selection.Current())) selection.SetPoint(index, position, 0, 0);
        selection.extending = 1;
        selection.SetActiveEnd(index, position, this);
    } else {
        selection.SetPoint(index, position, 0, add);
    }
    SetSelection(old);
}

// A click in edit mode: the caret goes where the object can take it (one
// undo step), Shift extends the selection.
void Viewer::ClickWhileEditing(ScreenObj* o, int index, int x, int y, bool shift) {
    if (index != current) SetCurrent(index);
    int top = 0, first = 0;
    VisiblePart(index, &top, &first);
    const int ox = x - horzOrigin, oy = y - top + o->YOfLine(first);
    if (o->CanPlaceCaretAt(ox, oy)) {
        // The group spans this block, and the record is made before the caret moves.
        UndoGroup group(this, 0);
        UndoRecord* r = nullptr;
        if (EditUndo::NewRecord(&r, this, 0) && r) EditUndo::RecordTextEdit(r, o, 0);
        o->PlaceCaretAt(ox, oy);
    }
    // PositionAt counts rows from the first line shown, the caret calls from the object's top. For
    // an object at row 40 with 100 rows hidden above, y = 55 gives 15 here and 115 in oy.
    const int position = o->PositionAt(ox, y - top, 0, first);
    if (shift) {
        ViewerSelection old;
        old.Assign(selection);
        if (!selection.Count() || IsOpen(*selection.Current())) selection.SetPoint(index, position, 0, 0);
        selection.extending = 1;
        selection.mode = 0;
        selection.SetActiveEnd(index, position, nullptr);
        SetSelection(old);
        Shell().ResetToolBarsOnIdle(2);
    } else if (o->CanSelectAt(ox, oy)) {
        CollapseSelection();
        selection.SetPoint(index, position, 0, 0);
    }
}

// The release ends an extension (its parts put in order) and a drag that
// moved nothing collapses the selection.
void Viewer::ButtonUp(WPARAM keys, int x, int y) {
    const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    const bool edit = IsEditMode(0) != 0;
    // Kept because dragState is cleared before the method ends, while the collapse below depends
    // on how the press began.
    const int wasDrag = dragState;
    buttonDown = 0;
    if (selection.extending && selection.Count() > 1) {
        ViewerSelection old;
        old.Assign(selection);
        selection.Normalize();
        SetSelection(old);
    }
    selection.extending = 0;
    ReleaseCapture();
    RefreshStatus();
    int index = -1, line = 0;
    ScreenObj* o = ObjectAtY(y, &index, 1, &line);
    // Shift keeps the selection, and so does Ctrl on an object while reading, where the click was
    // meant to add to it.
    if (wasDrag == 1 && !shift && !(ctrl && !edit && o && !SelectionIsEmpty())) CollapseSelection();
    dragState = 0;
    if (o) SendMouse(*this, o, index, WM_LBUTTONUP, x, y);
}

// The right button chooses the context menu of what it hits, selecting it
// first as a left click would when it is not in the selection.
void Viewer::RightButtonUp(WPARAM keys, int x, int y) {
    EndTypeAhead();
    contextMenu = nullptr;
    int index = -1, line = 0;
    ScreenObj* o = ObjectAtY(y, &index, 1, &line);
    if (!o) {
        if (defaultMenu) contextMenu = GetPopupMenu(defaultMenu);
        return;
    }
    if (!PointInSelection(index, o, x, y)) {
        CollapseSelection();
        // The press goes through the normal path with Shift and Ctrl removed, so that it replaces
        // the selection and does not extend it.
        OnMouse(WM_LBUTTONDOWN, keys & ~WPARAM(MK_SHIFT | MK_CONTROL), x, y);
        // The simulated press has no release of its own, so what ButtonDown started is undone
        // here: the held button, the extension and the capture.
        buttonDown = 0;
        selection.extending = 0;
        ReleaseCapture();
        // The press may have changed the objects, so the pointer is fetched again by its index.
        o = ObjectAt(index);
    }
    int top = 0, first = 0;
    if (o && VisiblePart(index, &top, &first)) contextMenu = o->ContextMenu(x - horzOrigin, y - top, first);
}
