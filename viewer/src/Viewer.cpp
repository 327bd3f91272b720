// The viewer window: construction, the visible range and its lazy layout,
// painting with its retry rule, idle drawing, resizing, focus, the view
// state record, status and the owner face's structural operations.
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "PopupWnd.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "database/DataBaseErrors.h"
#include "database/app/AppDataBase.h"
#include "docmodel/DocObject.h"
#include "gui/DocWindowServices.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/Palette.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "viewer/EditUndo.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScrObjText.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// Draws the visible objects' idle steps once after a paint.
class ViewerIdleDraw : public IdleLoop {
public:
    // Registering the loop is left to the base class; the viewer stores the pointer in idleDrawer,
    // so the two objects point at each other until Step or either destructor breaks the link.
    explicit ViewerIdleDraw(Viewer* v) : view(v) {}
    ~ViewerIdleDraw() override {
        // Deleting the drawer from outside, as the viewer's destructor does, must not leave
        // idleDrawer dangling. The equality test spares a newer drawer that has already taken the
        // slot.
        if (view && view->idleDrawer == this) view->idleDrawer = nullptr;
    }
    int Step() override {
        if (view) {
            // Both pointers are cleared before drawing. A paint that happens during
            // DrawVisibleIdle can then queue a fresh drawer, and this object's destructor no
            // longer touches a view that the drawing may have changed.
            view->idleDrawer = nullptr;
            Viewer* v = view;
            view = nullptr;
            v->DrawVisibleIdle();
        }
        return kDelete;
    }
    Viewer* view;
};

}  // namespace

ViewerLaterHooks& LaterHooks() {
    // The hook starts out as a plain refresh of the contents. Since the struct is returned by
    // reference, other code can put a different function in its place.
    static ViewerLaterHooks hooks{[](Viewer& view) { view.RefreshContents(); }};
    return hooks;
}

// One cursor is shared by all viewers. Paint resets it, so a busy cursor parked here lasts until
// some viewer has finished painting.
std::unique_ptr<BusyCursor>& PendingBusyCursor() {
    static std::unique_ptr<BusyCursor> cursor;
    return cursor;
}

// Carries the thumb position from WM_VSCROLL to the scrolling code, because MoveCaret receives
// only a motion code. It is one value for the whole program and means something only during a
// thumb motion.
int& ThumbValue() {
    static int value = 0;
    return value;
}

// ---- Construction ----

Viewer::Viewer(Window* parent, TavrixFields* document_, SDocTextField* field_, HBRUSH background)
    : ChildWindow(parent, WS_CHILD | WS_CLIPSIBLINGS, 0), ScrObjOwner(field_), document(document_), field(field_) {
    // The window is not created visible, so showing it takes an explicit call such as Show.
    style &= ~DWORD(WS_VISIBLE);
    styleNumber = kStyleNumber;
    current = -1;
    // Without a brush from the caller the window colour's brush is used. PaintObjects hands
    // backBrush to each object and also fills the space below the last one with it.
    backBrush = background ? background : WindowColor().handle;
    const int n = ObjectCount();
    // The objects belong to the field and may exist before the viewer does, so each is told of its
    // owner here. Objects added later get theirs in InsertObject.
    for (int i = 0; i < n; i++)
        if (ScreenObj* o = ObjectAt(i)) o->SetOwner(this);
    if (field) field->viewer = this;
}

Viewer::~Viewer() {
    const int n = ObjectCount();
    // The field's objects are not deleted here and can outlive the window, so their owner pointers
    // are cleared before anything else is torn down.
    for (int i = 0; i < n; i++)
        if (ScreenObj* o = ObjectAt(i)) o->SetOwner(nullptr);
    EndTypeAhead();
    CloseNotePopup(*this);
    EditUndo::LastKind() = -1;
    delete[] title;
    delete caretTask;
    // The drawer's own destructor sets idleDrawer to null through its view pointer, so it has to
    // run while this viewer's members still exist.
    delete idleDrawer;
    // Another viewer may have attached itself to the same field since; its link is left alone.
    if (field && field->viewer == this) field->viewer = nullptr;
}

int Viewer::ObjectCount() { return field ? int(field->Count()) : 0; }

// An index out of range gives null rather than an error. Callers rely on this to pass current
// directly, where -1 means that no object is current.
ScreenObj* Viewer::ObjectAt(int index) {
    if (!field || index < 0 || index >= int(field->Count())) return nullptr;
    return ScreenFace(field->ObjectAt(uint32_t(index)));
}

int Viewer::LinesOf(int index) {
    ScreenObj* o = ObjectAt(index);
    return o ? o->LineCount() : 0;
}

// Adds up the heights from the given line to the object's end. The first -1 sets no limit on the
// room and the second names no last line.
int Viewer::HeightFrom(int index, int line) {
    ScreenObj* o = ObjectAt(index);
    return o ? o->LinesHeight(line, -1, -1, nullptr, 1) : 0;
}

// ---- Owner face ----

void Viewer::SetCurrent(int index) {
    // Only a focused viewer goes through the base class's full change of current object. Without
    // focus the index is just recorded, and OnSetFocus activates that object later.
    if (hasFocus) {
        ScrObjOwner::SetCurrent(index);
    } else {
        current = index;
    }
    RefreshStatus();
}

void Viewer::RedrawObject(ScreenObj* object) {
    const int i = IndexOf(object);
    // A change in one object can move all that stand below it, so the whole view is laid out
    // again. Objects outside the visible range need nothing.
    if (i >= topObject && i <= lastVisible) Relayout();
}

void Viewer::InvalidateRect(const RECT& rect) {
    // Rectangles wholly above or below the window are dropped; the others are cut to the client
    // height before they reach the window.
    if (!handle || rect.bottom < 0 || rect.top > clientHeight) return;
    RECT r = rect;
    r.top = std::max<LONG>(r.top, 0);
    r.bottom = std::min<LONG>(r.bottom, clientHeight);
    Invalidate(&r, 0);
}

void Viewer::Relayout() {
    // Objects may ask for a new layout while OnResize is already working on one. The inLayout flag
    // stops that recursion.
    if (inLayout) return;
    // A zero height makes OnResize see a changed height, so it goes through the layout even though
    // the window has its old size.
    clientHeight = 0;
    OnResize();
    if (handle) Invalidate(nullptr, 0);
}

void Viewer::LayOutAgain() {
    for (int i = 0; i < ObjectCount(); i++)
        if (ScreenObj* o = ObjectAt(i)) o->Invalidate(kInvalidateLayout, 0, 0);
    // A zero width sends OnResize through its width branch as well, which makes every object drop
    // what it computed for the old width.
    layoutWidth = 0;
    Relayout();
}

int Viewer::IsVisible(ScreenObj* object) {
    const int i = IndexOf(object);
    return i >= 0 && i >= topObject && i <= lastVisible;
}

int Viewer::IsEditMode(int a) {
    // With a nonzero argument the field number is not considered and the owner alone decides. With
    // zero, fields beyond the last editable one are refused before the owner is asked.
    if (!a && field && field->FieldNumber() > kLastEditableField) return 0;
    return owner ? int(owner->Notify(kNoticeEditAvailable, 0, 0)) : 0;
}

int Viewer::KeepCaretX(int x) {
    // -1 means that no column is held. The first x given is kept and returned by later calls, so
    // moving through short lines does not lose the column, until other code sets -1 again.
    if (caretColumn == -1) caretColumn = x;
    return caretColumn;
}

void Viewer::SetMouseCapture(ScreenObj* object) {
    ReleaseMouseCapture();
    captureObject = object;
}

void Viewer::ReleaseMouseCapture() {
    if (!captureObject) return;
    {
        // The captured object gets its key press while captureObject still names it. The inner
        // block closes the undo group before the capture is let go.
        UndoGroup group(this, 0);
        int key = 27;
        captureObject->KeyDown(&key);
    }
    captureObject = nullptr;
    ReleaseCapture();
}

void Viewer::NotifyChanged() {
    if (owner) owner->Notify(kNoticeTextChanged, 0, 0);
}

void Viewer::ForSelectedTexts(intptr_t argument) {
    SelectionEl* e = selection.Current();
    // Nothing is done without a current selection element or while that element is still open.
    if (!e || IsOpen(*e)) return;
    for (int i = e->startObject; i <= e->endObject; i++) {
        auto* text = dynamic_cast<ScrObjText*>(ObjectAt(i));
        if (!text) continue;
        // Positions count from 1, and INT_MAX stands for the object's end. A selection from object
        // 2, offset 5, to object 4, offset 9, gives 5 to the end, then 1 to the end, then 1 to 9.
        // The first text that returns nonzero ends the walk.
        const int from = i == e->startObject ? int(e->startOffset) : 1;
        const int to = i == e->endObject ? int(e->endOffset) : INT_MAX;
        if (text->RemoveLinksInRange(from, to, int(argument))) break;
    }
}

void Viewer::InsertObject(DocObject* object, int index) {
    const int n = ObjectCount();
    // A negative index means appending. The original index still goes to the base class, while at
    // is the real position used for the adjustments and for the undo path.
    const int at = index < 0 ? n : index;
    if (at == 0) {
        topObject = lastVisible = 0;
    } else {
        // Objects at or after the insertion point move down by one, so the indexes that name them
        // follow. With top object 5, an insertion at 3 makes it 6, and the same content stays at
        // the top.
        if (topObject >= at) topObject++;
        if (lastVisible >= at) lastVisible++;
    }
    if (current >= at) current++;
    lastTopCache = 0;
    if (field) {
        // The flag may be set only for the length of the base call, so it is cleared on the normal
        // way out and also before an exception travels on.
        field->passThrough = true;
        try {
            ScrObjOwner::InsertObject(object, index);
        } catch (...) {
            field->passThrough = false;
            throw;
        }
        field->passThrough = false;
    }
    if (ScreenObj* o = ScreenFace(object)) o->SetOwner(this);
    ObjectPath path;
    path.Push(uint16_t(at));
    // Undo is recorded after the insertion has succeeded, so a failed insertion leaves no entry
    // behind.
    EditUndo::RecordObjectInserted(this, &path);
    if (object && object->TypeCode() == kDocObjHeader) RefreshContents();
}

void Viewer::DeleteObjects(int index, int count) {
    if (topObject >= index && topObject) topObject = std::max(0, topObject - count);
    if (lastVisible >= index && lastVisible) lastVisible = std::max(0, lastVisible - count);
    lastTopCache = 0;
    if (current > index) current = std::max(index, current - count);
    // The type is read now because the object is gone by the time the contents are refreshed.
    DocObject* first = field ? field->ObjectAt(uint32_t(index)) : nullptr;
    const bool heading = first && first->TypeCode() == kDocObjHeader;
    // Undo needs the objects themselves, so they are recorded before the deletion. Each one gets a
    // record of its own with the index it has now, before any of them moves.
    for (int i = index; i < index + count; i++) {
        ObjectPath path;
        path.Push(uint16_t(i));
        EditUndo::RecordObjectsRemoved(this, ObjectAt(i), 1, &path);
    }
    if (field) {
        field->passThrough = true;
        try {
            ScrObjOwner::DeleteObjects(index, count);
        } catch (...) {
            field->passThrough = false;
            throw;
        }
        field->passThrough = false;
    }
    if (heading) RefreshContents();
}

// ---- The visible range ----

// The last top position puts the document's last line at the bottom of the
// window: walking up from the end, the lines that fit in the client height.
// It is found anew each time, since the last objects' lines change as they
// are edited and laid out; the walk never goes further up than one screen.
void Viewer::FindLastTop(int* object, int* line) {
    const int n = ObjectCount();
    *object = 0;
    *line = 0;
    if (!n) return;
    int last = n - 1;
    try {
        // Objects at the end that have no lines are passed over, so the walk starts from something
        // that can be seen. Beyond the limit this search is skipped, as it asks each object for
        // its line count.
        if (n <= kLineCountLimit)
            while (last > 0) {
                ScreenObj* o = ObjectAt(last);
                if (!o || o->LineCount() != 0) break;
                last--;
            }
        ScreenObj* o = ObjectAt(last);
        *object = last;
        *line = o ? std::max(0, o->LineCount() - 1) : 0;
        if (clientHeight <= 0 || !o) return;
        int room = clientHeight;
        for (int i = last; i >= 0 && room > 0; i--) {
            ScreenObj* at = ObjectAt(i);
            const int lines = at ? at->LineCount() : 0;
            if (lines <= 0) continue;
            int next = -1;
            const int height = at->LinesHeight(lines - 1, room, 0, &next, -1);
            if (next >= lines - 1) break;  // not even its last line fits
            *object = i;
            *line = std::max(0, next + 1);
            if (next >= 0) break;
            room -= height;
        }
    } catch (const Error&) {
        // An object that cannot be laid out ends the scroll where it is.
    }
}

int Viewer::LastTopObject() {
    int object, line;
    FindLastTop(&object, &line);
    lastTopCache = object;
    return object;
}

int Viewer::LastTopLine() {
    int object, line;
    FindLastTop(&object, &line);
    return line;
}

void Viewer::SetTop(int object, int line) {
    topObject = object;
    topLine = line;
    const int last = LastTopObject();
    if (object < last) return;
    if (object > last) {
        topObject = last;
        topLine = LastTopLine();
    } else if (line > LastTopLine()) {
        topLine = LastTopLine();
    }
}

// Counts the lines that a height covers, downward for positive pixels and upward for negative
// ones. -1 as a start means the current top, -1 as an end means no end, and INT_MAX pixels means
// the client height.
int Viewer::LinesInHeight(int pixels, int startObject, int startLine, int endObject, int endLine) {
    if (startObject == -1) startObject = topObject;
    if (startLine == -1) startLine = topLine;
    if (endObject == -1) endObject = INT_MAX;
    if (endLine == -1) endLine = INT_MAX;
    if (pixels == INT_MAX) pixels = clientHeight;
    if (pixels == 0) return 0;
    const int n = ObjectCount();
    int lines = 0;
    if (pixels > 0) {
        int remaining = pixels;
        for (int i = startObject, line = startLine; i < n && i <= endObject; i++, line = 0) {
            ScreenObj* o = ObjectAt(i);
            if (!o) continue;
            const int last = i == endObject && endLine != INT_MAX ? endLine : -1;
            int next = line;
            remaining -= o->LinesHeight(line, remaining, last, &next, 1);
            lines += std::max(0, next - line);
            if (remaining <= 0 || (next < o->LineCount() && (last < 0 || next <= last))) break;
            if (last >= 0) break;
        }
        return std::max(0, lines);
    }
    if (startObject == 0 && startLine == 0) return 0;
    int remaining = -pixels;
    int i = startObject, line = startLine - 1;
    while (i >= 0 && remaining > 0) {
        if (line < 0) {
            if (--i < 0) break;
            line = LinesOf(i) - 1;
            continue;
        }
        ScreenObj* o = ObjectAt(i);
        if (!o) {
            line = -1;
            continue;
        }
        int next = line;
        remaining -= o->LinesHeight(line, remaining, 0, &next, 0);
        lines += std::max(0, line - next);
        if (next >= 0) break;  // the height ended inside this object
        line = -1;
    }
    return std::max(0, lines);
}

void Viewer::LayoutVisible() {
    try {
        SetTop(topObject, topLine);
        ScreenObj* top = ObjectAt(topObject);
        // The object at the top may hold a saved position; it is restored before topLine is read
        // for the walk below.
        if (top) top->RestoreTopPosition();
        const int n = ObjectCount();
        int y = 0, line = topLine, last = topObject;
        for (int i = topObject; i < n; i++, line = 0) {
            ScreenObj* o = ObjectAt(i);
            last = i;
            if (!o) continue;
            int next = line;
            const int h = o->LinesHeight(line, std::max(0, clientHeight - y), -1, &next, 1);
            // The first object that does not fit completely ends the range and still counts as
            // visible, since last was set before measuring.
            if (next < o->LineCount()) break;
            y += h;
        }
        lastVisible = std::max(0, std::min(last, n - 1));
        if (top) topLine = top->ClampLine(topLine);
        // Measuring the objects can change their line counts, and with them the last possible top,
        // so the limit is applied a second time.
        SetTop(topObject, topLine);
        RefreshStatus();
    } catch (const Error&) {
        // The view keeps what it has.
    }
}

void Viewer::DrawVisibleIdle() {
    for (int i = topObject; i <= lastVisible; i++)
        if (ScreenObj* o = ObjectAt(i)) o->IdleStep();
}

void Viewer::RefreshStatus() {
    UpdateStatusText();
    Shell().ResetToolBarsOnIdle(IsEditMode(0) ? 1 : 2);
}

void Viewer::UpdateStatusText() {
    if (!ObjectCount()) return;
    if (ScreenObj* o = ObjectAt(current)) {
        // A current object is the only one asked, and if it shows nothing the status is cleared.
        // Without one, the first visible object that has something to show wins.
        if (o->ShowStatus(1)) return;
    } else {
        for (int i = topObject; i <= lastVisible; i++)
            if (ScreenObj* v = ObjectAt(i); v && v->ShowStatus(0)) return;
    }
    Shell().SetStatusText(nullptr, 0, 0);
}

void Viewer::CheckCurrent() {
    try {
        if (current >= ObjectCount()) current = -1;
        ScreenObj* o = ObjectAt(current);
        // Without a client height there is no layout to judge by, so the current object is kept.
        if (!o || !clientHeight) return;
        // An object stays current if it has a current link or if the viewer is being edited with
        // focus. Otherwise nothing is left for it to mark.
        if (!o->CurrentLink() && !(IsEditMode(0) && hasFocus)) SetCurrent(-1);
    } catch (const Error&) {
        // A current object that cannot be asked keeps its state.
    }
}

void Viewer::RemoveLinksToKey(uint32_t key) {
    bool removed = false;
    for (int i = 0; i < ObjectCount(); i++)
        if (auto* t = dynamic_cast<ScreenText*>(ObjectAt(i)); t && t->RemoveLinksTo(key)) removed = true;
    // One layout at the end serves all the texts that lost links.
    if (removed) Relayout();
}

// ---- Painting ----

void Viewer::Paint(HDC dc, const RECT& update) {
    HPALETTE previous = nullptr;
    auto* palette = dynamic_cast<PaletteHandler*>(owner);
    // The palette previously selected is remembered, because each way out of the paint, the
    // throwing one included, has to put it back into the device context.
    if (palette && palette->palette) previous = SelectPalette(dc, palette->palette, FALSE);
    bool painted = false;
    for (int attempt = 0; attempt < kPaintAttempts && !painted; attempt++) {
        try {
            PaintObjects(dc, update);
            painted = true;
        } catch (const Error&) {
            // An exception must not leave the paint: it is tried again.
        }
    }
    if (!painted) {
        // Show the document from its start and try once more.
        topObject = topLine = 0;
        try {
            PaintObjects(dc, update);
        } catch (const Error&) {
            if (previous) SelectPalette(dc, previous, FALSE);
            ThrowError(kErrInternal, 0);
        }
    }
    if (previous) SelectPalette(dc, previous, FALSE);
    // A caret move still waiting is settled here: the task is dropped and the caret goes straight
    // to its coordinates, now that the text under it has been painted.
    if (caretTask) {
        delete caretTask;
        caretTask = nullptr;
        SetCaretPos(caretX, caretY);
    }
    PendingBusyCursor().reset();
    // At most one drawer waits at a time, so a series of paints before the next idle moment leads
    // to a single round of idle drawing.
    if (!idleDrawer) idleDrawer = new ViewerIdleDraw(this);
}

void Viewer::PaintObjects(HDC dc, const RECT& rect) {
    if (LayoutSuspended) LayoutVisible();
    const int firstLine = LinesInHeight(rect.top);
    const int lastLine = LinesInHeight(rect.bottom);
    const int n = ObjectCount();
    // The counter runs in lines relative to the top of the window, hence the negative start. With
    // topLine 4 and a first object of 10 lines it goes from -4 to 6, the number of that object's
    // lines below the window's top edge.
    int counter = -topLine, y = 0, line = topLine, i = topObject;
    for (; i < n; i++, line = 0) {
        ScreenObj* o = ObjectAt(i);
        const int lines = o ? o->LineCount() : 0;
        if (counter + lines >= firstLine) break;
        counter += lines;
        // Objects wholly above the update rectangle are only measured, to find where the first
        // painted one begins. Only the first object starts at topLine; the loop sets line to 0 for
        // the rest.
        if (o) y += o->LinesHeight(line, -1, -1, nullptr, 1);
    }
    bool done = false;
    for (; i < n && y < rect.bottom; i++, line = 0) {
        ScreenObj* o = ObjectAt(i);
        if (!o) continue;
        o->Paint(dc, line, y, rect, backBrush);
        counter += o->LineCount();
        // This object reaches past the last line needed, so nothing below it is painted and no
        // background is left to fill.
        if (counter > lastLine) {
            done = true;
            break;
        }
        y += o->LinesHeight(line, -1, -1, nullptr, 1);
    }
    // The objects ended above the bottom of the rectangle. WM_ERASEBKGND clears nothing, so the
    // rest has to be filled here or old pixels would remain.
    if (!done && y < rect.bottom) {
        HGDIOBJ old = SelectObject(dc, backBrush);
        PatBlt(dc, rect.left, y, rect.right - rect.left, rect.bottom - y, PATCOPY);
        SelectObject(dc, old);
    }
}

// ---- Resizing ----

void Viewer::OnResize() {
    if (!handle || !Shell().MainWindow()) return;
    // A minimized owner gives no useful client size, so the existing layout is kept for when it is
    // restored.
    if (owner && owner->handle && (GetWindowLongA(owner->handle, GWL_STYLE) & WS_MINIMIZE)) return;
    RECT client;
    GetClientRect(handle, &client);
    clientWidth = client.right - client.left;
    const bool bar = (GetWindowLongA(handle, GWL_STYLE) & WS_VSCROLL) != 0;
    // Room for the scroll bar is set aside even while it is hidden, so that showing it does not
    // wrap the text anew. With a 17-pixel bar and a 1-pixel border, a client width of 400 gives
    // 383 without the bar. With it the client is 383 and the result 382, a difference of 1 that
    // the test below ignores.
    const int newWidth = clientWidth - (bar ? Metrics().cxBorder : Metrics().cxVScroll);
    const int savedInLayout = inLayout;
    inLayout = 1;
    int asked = 0;
    if (std::abs(newWidth - layoutWidth) > 1) {
        if (InSizeMove()) {
            // While the user is still dragging the window frame the new wrapping is put off.
            // layoutWidth keeps its old value, so a later call sees the difference again.
            DeferLayout(this);
            inLayout = savedInLayout;
            return;
        }
        ScreenObj* top = ObjectAt(topObject);
        // A new width moves the line breaks, so the same line number would show other text. The
        // object saves its place before the change and restores it afterwards, but only once the
        // first restore in MoveChild has been done.
        if (topRestored && top) top->SaveTopPosition();
        layoutWidth = newWidth;
        for (int i = 0; i < ObjectCount(); i++)
            if (ScreenObj* o = ObjectAt(i)) asked |= o->Invalidate(kInvalidateWidth, 0, 0);
        if (topRestored && top) top->RestoreTopPosition();
    }
    const int newHeight = client.bottom - client.top;
    // The visible range is worked out again for a new height or when an object reported that it
    // needs it. A height of zero is never taken over.
    if ((newHeight != clientHeight || asked) && newHeight > 0) {
        clientHeight = newHeight;
        lastTopCache = 0;
        if (topObject >= ObjectCount()) topObject = 0;
        if (ScreenObj* top = ObjectAt(topObject)) topLine = top->ClampLine(topLine);
        LayoutVisible();
        if (hasFocus) CheckCurrent();
        scrollDirty = 1;
        if (hasFocus) UpdateScrollBar();
    }
    UpdateHorzRange();
    inLayout = savedInLayout;
    Invalidate(nullptr, 0);
    if (IsEditMode(0) && hasFocus) {
        // The caret needs an object to stand in, so an empty field that can be edited gets a
        // paragraph first.
        if (!ObjectCount() && field) {
            AppendEmptyParagraph();
            topObject = lastVisible = 0;
            current = 0;
        }
        if (ScreenObj* o = ObjectAt(current)) o->SetCaret(o->CaretPosition(), 0);
    }
}

void Viewer::GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) {
    ChildWindow::GetMinMaxInfo(minW, minH, maxW, maxH);
    *minH = std::max(*minH, 5 * Metrics().cyVScroll);
}

void Viewer::OnStyleChanged(int code, intptr_t number) {
    if (code == 33) {
        int any = 0;
        for (int i = 0; i < ObjectCount(); i++)
            if (ScreenObj* o = ObjectAt(i)) any |= o->Invalidate(6, 0, 0);  // the display styles changed
        if (any) {
            layoutWidth = 0;
            OnResize();
            if (handle) Invalidate(nullptr, 0);
        }
    } else if (code == 1001 && number >= 3 && number <= 10 && handle) {
        // The number is posted to the viewer itself and comes back as WM_USER in HandleMessage, so
        // the objects are laid out after the current notification has ended.
        PostMessageA(handle, WM_USER, WPARAM(number), 0);
    }
    ChildWindow::OnStyleChanged(code, number);
}

void Viewer::OnSysChange(int code) {
    int kind = 0;
    if (code == 21) kind = kInvalidateInline;
    else if (code == 20480) kind = kInvalidateDates;
    else return;
    int any = 0;
    for (int i = 0; i < ObjectCount(); i++)
        if (ScreenObj* o = ObjectAt(i)) any |= o->Invalidate(kind, 0, 0);
    if (any) {
        OnResize();
        if (handle) Invalidate(nullptr, 0);
    }
}

// ---- Window life ----

void Viewer::OnCreate() {
    ChildWindow::OnCreate();
    for (int i = 0; i < ObjectCount(); i++)
        if (ScreenObj* o = ObjectAt(i)) o->Reserved39();
    if (auto* palette = dynamic_cast<PaletteHandler*>(owner)) {
        int any = 0;
        for (int i = 0; i < ObjectCount(); i++)
            if (ScreenObj* o = ObjectAt(i)) any |= o->Request(kRequestPalette, reinterpret_cast<intptr_t>(palette), 0);
        // All objects are asked for their colours first, so the palette is realized once for all
        // of them.
        if (any) palette->Realize();
    }
    if (ObjectCount()) topLine = 0;
    if (LayoutSuspended) {
        // The zero size marks the window as not laid out, so the next OnResize with a real height
        // does the work.
        clientWidth = clientHeight = 0;
    } else {
        OnResize();
    }
}

void Viewer::MoveChild(const RECT& rect) {
    if (!handle) {
        const int saved = LayoutSuspended;
        // While this is set, OnCreate skips the layout, which would be made for a size that the
        // MoveWindow below replaces. The old value is put back even if Show throws.
        LayoutSuspended = 1;
        try {
            Show(0);
        } catch (...) {
            LayoutSuspended = saved;
            throw;
        }
        LayoutSuspended = saved;
    }
    MoveWindow(handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    // The saved top position is applied once, after the window has a real size, because its line
    // depends on the wrapping. The layout is repeated only if the line did change.
    if (!topRestored) {
        if (ScreenObj* top = ObjectAt(topObject)) {
            const int before = topLine;
            top->RestoreTopPosition();
            topRestored = 1;
            if (topLine != before) {
                LayoutVisible();
                Relayout();
            }
        }
    }
}

void Viewer::OnSetFocus() {
    buttonDown = 0;
    if (owner) owner->OnChildFocus(handle);
    // Has to be set before the calls below: SetCurrent and CheckCurrent both behave differently
    // without focus, and an edited object would otherwise lose its place as current.
    hasFocus = 1;
    if (IsEditMode(0) && !ObjectCount() && field) {
        AppendEmptyParagraph();
        topObject = lastVisible = current = 0;
    }
    SetScrollMode(kForceShown);
    CheckCurrent();
    TakeListLine();
    if (!ObjectAt(current)) {
        if (IsEditMode(0)) current = topObject;
        RefreshStatus();
    } else {
        ScreenObj* o = ObjectAt(current);
        o->Activate();
        if (o->RedrawOnFocus()) RedrawObject(o);
    }
    if (!LayoutSuspended) {
        UpdateScrollBar();
        UpdateHorzThumb();
        UpdateStatusText();
    }
    StateShow().viewFocused = 1;
    StateShow().editAvailable = owner ? int(owner->Notify(kNoticeEditAvailable, 0, 0)) : 0;
    StateShow().editing = IsEditMode(0);
}

void Viewer::OnKillFocus() {
    // Typed characters still being collected are settled first, while hasFocus is still set and
    // the current object has not been deactivated.
    EndTypeAhead();
    hasFocus = 0;
    if (ScreenObj* o = ObjectAt(current)) {
        o->Deactivate();
        if (o->RedrawOnFocus()) RedrawObject(o);
    }
    // Every window of the thread belongs to this program.
    if (GetFocus()) RefreshStatus();
    StateShow().editing = 0;
    StateShow().viewFocused = 0;
    Shell().SetStatusText(nullptr, 0, 0);
    delete caretTask;
    caretTask = nullptr;
}

void Viewer::OnCancelMode() { ReleaseMouseCapture(); }

int Viewer::GetStyle() {
    POINT p;
    GetCursorPos(&p);
    if (handle) ScreenToClient(handle, &p);
    int y = p.y;
    // Walks the visible objects while y shrinks by each height, until y lies inside one.
    // Subtracting horzOrigin and adding YOfLine turn the window point into the object's own
    // coordinates. Below all objects the viewer's own style number is returned.
    for (int i = topObject, line = topLine; i <= lastVisible && i < ObjectCount(); i++, line = 0) {
        ScreenObj* o = ObjectAt(i);
        if (!o) continue;
        const int h = o->LinesHeight(line, -1, -1, nullptr, 1);
        if (y < h) return o->AreaKindAt(p.x - horzOrigin, y + o->YOfLine(line));
        y -= h;
    }
    return styleNumber;
}

LRESULT Viewer::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETCURSOR: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(handle, &p);
        cursor = nullptr;
        int y = p.y;
        for (int i = topObject, line = topLine; i <= lastVisible && i < ObjectCount(); i++, line = 0) {
            ScreenObj* o = ObjectAt(i);
            if (!o) continue;
            const int h = o->LinesHeight(line, -1, -1, nullptr, 1);
            if (y < h) {
                cursor = o->CursorAt(p.x - horzOrigin, y + o->YOfLine(line));
                break;
            }
            y -= h;
        }
        break;
    }
    case WM_VSCROLL: {
        const int code = LOWORD(wParam);
        int motion = 0;
        switch (code) {
        case SB_LINEUP: motion = kMoveLineUp; break;
        case SB_LINEDOWN: motion = kMoveLineDown; break;
        case SB_PAGEUP: motion = kMovePageUp; break;
        case SB_PAGEDOWN: motion = kMovePageDown; break;
        case SB_THUMBPOSITION: motion = kMoveThumbEnd; break;
        case SB_THUMBTRACK: motion = kMoveThumbTrack; break;
        case SB_TOP: motion = kMoveTop; break;
        case SB_BOTTOM: motion = kMoveBottom; break;
        default: break;
        }
        // The position arrives in the high word as a signed 16-bit value. It is stored before
        // MoveCaret is called, which gets only the motion code.
        if (motion == kMoveThumbEnd || motion == kMoveThumbTrack) ThumbValue() = int(int16_t(HIWORD(wParam)));
        if (motion) MoveCaret(motion);
        return 1;
    }
    case WM_HSCROLL: {
        const int step = FontMetrics().maxCharWidth;
        int x = horzOrigin;
        switch (LOWORD(wParam)) {
        // horzOrigin is added to the objects' coordinates, so scrolling to the left makes it
        // larger and scrolling to the right smaller.
        case SB_LINELEFT: x = horzOrigin + step; break;
        case SB_LINERIGHT: x = horzOrigin - step; break;
        // A page is one character width less than the layout width, so a strip of the old view
        // stays in sight.
        case SB_PAGELEFT: x = horzOrigin + layoutWidth - step; break;
        case SB_PAGERIGHT: x = horzOrigin + step - layoutWidth; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb runs from 0 to 1000 - horzPage and is scaled to the range between the
            // limits. With limits 0 and 500 and a page of 200, position 400 gives -(500 * 400 /
            // 800) = -250, and position 800 gives -500, the same as SB_RIGHT. The maximum of 1
            // keeps the divisor above zero.
            x = -MulDiv(rightLimit - leftLimit, int(int16_t(HIWORD(wParam))), std::max(1, 1000 - horzPage)) - leftLimit;
            break;
        case SB_LEFT: x = -leftLimit; break;
        case SB_RIGHT: x = -rightLimit; break;
        default: return 1;
        }
        SetHorzOrigin(x);
        return 1;
    }
    // Claims the background as erased, which avoids flicker; PaintObjects covers the whole update
    // area itself.
    case WM_ERASEBKGND: return 1;
    case WM_USER: {
        // Makes OnResize take its width branch although the window's size is unchanged.
        layoutWidth = 0;
        for (int i = 0; i < ObjectCount(); i++)
            if (ScreenObj* o = ObjectAt(i)) o->Invalidate(kInvalidateLayout, intptr_t(wParam), 0);
        OnResize();
        Invalidate(nullptr, 0);
        return 0;
    }
    case WM_USER + 4:
        CloseNotePopup(*this);
        return 0;
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

intptr_t Viewer::Notify(int code, intptr_t a, intptr_t b) {
    switch (code) {
    case kRequestNextContextHit: return FindNextContextHit(int(a));
    case kRequestShowContextHit: ShowFoundContextHit(); return 1;
    case kRequestTextEmpty: return EmptyTextTest();
    case kRequestDropContextMarks: DropContextMarks(); return 1;
    case kRequestGoToPlace: return a ? GoToPlace(*reinterpret_cast<const WordAnchor*>(a)) : 0;
    case kRequestSetTop: SetTopAt(int(a), int(b)); return 1;
    case kViewerRequestNoContext:
        Shell().SetStatusText(LoadResString(6534), 0, 0);
        find.statusShown = 1;
        return 1;
    case kNoticePaletteChanged:
        RedrawScreenObjects();
        return ChildWindow::Notify(code, a, b);
    case kRequestPaletteChange:
        if (handle) {
            HDC dc = GetDC(handle);
            {
                // The inner block ends the guard before ReleaseDC, since the guard works on that
                // device context.
                PaletteGuard guard;
                guard.Select(reinterpret_cast<Palette*>(a), dc);
                UpdateColors(dc);
            }
            ReleaseDC(handle, dc);
        }
        return 1;
    case kRequestScriptError:
        if (a) ShowScriptError(*reinterpret_cast<const ScriptErrorRange*>(a));
        return 1;
    case kRequestSelectedDocs: {
        if (!a) return 0;
        auto& set = *reinterpret_cast<DocArray*>(a);
        std::vector<SelectionEl> ranges;
        uint16_t area = 0;
        for (int i = 0; i < ObjectCount(); i++)
            if (auto* list = dynamic_cast<ScrObjList*>(ObjectAt(i)); list && SelectionRanges(ranges, nullptr, i) > 0) {
                list->CollectSelectedDocs(set);
                // The area returned is that of the first list after which the set holds documents.
                if (!area && set.Count()) area = list->Area();
            }
        // With nothing selected, the current line of the current list stands for the selection; a
        // line of 0 or less does not count.
        if (set.Count() == 0)
            if (auto* list = dynamic_cast<ScrObjList*>(ObjectAt(current)); list && list->currentLine > 0) {
                list->AddRangeDocs(set, list->currentLine, list->currentLine);
                area = list->Area();
            }
        return set.Count() ? area : 0;
    }
    case kRequestUndo:
        if (!a) return 0;
        return EditUndo::Undo(this, *reinterpret_cast<VMapText*>(a), reinterpret_cast<SDocTextField*>(b));
    default: return ChildWindow::Notify(code, a, b);
    }
}

void Viewer::PostRequest(int code, intptr_t parameter) {
    if (code) {
        // A nonzero code is not handled here but posted to the owner as a WM_USER message, so the
        // caller returns before it is acted on.
        if (owner && owner->handle) PostMessageA(owner->handle, WM_USER, WPARAM(code), LPARAM(parameter));
        return;
    }
    CloseNotePopup(*this);
    ScreenObj* o = ObjectAt(current);
    RECT r;
    if (!o || !o->CurrentLinkRect(&r)) return;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // The popup is placed in screen coordinates, while the link's rectangle is relative to this
    // window.
    if (handle) MapWindowPoints(handle, nullptr, corners, 2);
    ShowNotePopup(*this, RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y}, uint32_t(parameter));
}

// ---- Places ----

int Viewer::GoToLabel(const WordAnchor& anchor) {
    if (!field || !field->FindAnchor(anchor)) return 0;
    const int64_t address = field->Text().Tell();
    Show(0);
    for (int i = 0; i < ObjectCount(); i++) {
        ScreenObj* o = ObjectAt(i);
        if (o && o->CaretToAddress(address) >= 0) {
            topObject = lastVisible = i;
            o->TopToAddress(address);
            return 1;
        }
    }
    return 1;
}

int Viewer::GoToReference(const WordAnchor& anchor, int wordCount, int scroll, uint32_t value) {
    if (!field) return 0;
    VMapText& text = field->Text();
    uint32_t from = 0;
    for (;;) {
        text.Seek(from);
        if (!text.FindHashedWords(anchor.hashes, text.Size() - from, CurrentLanguageInfo())) return 0;
        const int64_t address = text.Tell();
        // The next search starts one position after this hit, so a place that already has a note
        // is not found again and the loop moves forward.
        from = uint32_t(address) + 1;
        Show(0);
        for (int i = 0; i < ObjectCount(); i++) {
            ScreenObj* o = ObjectAt(i);
            DocObject* d = field->ObjectAt(uint32_t(i));
            if (!o || !d || !d->GetText(0)) continue;
            // Words found at a paragraph's very end begin the next one: a
            // mark on a paragraph's first word belongs there.
            if (address >= int64_t(d->GetText(0)->Start()) + int64_t(d->TextLength()) && i + 1 < ObjectCount())
                continue;
            const int64_t at = o->CaretToAddress(address);
            if (at < 0) continue;
            // Positions count from 1.
            const int marker = o->InsertNoteAt(int(address - d->GetText(0)->Start()) + 1, wordCount, value);
            if (marker == -1) break;  // already a note there: search on
            if (!scroll) return 1;
            // The old top is kept so that ScrollDistance can tell how far the window's content has
            // to move.
            const int oldObject = topObject, oldLine = topLine;
            topObject = i;
            o->TopToAddress(at);
            o->SetCurrentLink(marker + 1);
            SetCurrent(i);
            o->TopToAddress(at);
            if (topRestored) {
                o->RestoreTopPosition();
                LayoutVisible();
                if (layoutWidth) ScrollWindowBy(ScrollDistance(oldObject, oldLine));
            }
            return 1;
        }
        if (from >= text.Size()) return 0;
    }
}

int Viewer::GoToFirstContextMark() {
    Show(0);
    if (!field || !field->Text().marks) return 0;
    const gsTable& marks = *field->Text().marks;
    const gsPtr* hit = nullptr;
    for (const gsPtr& m : marks)
        if (m.code == kMarkHitStart) {
            hit = &m;
            break;
        }
    if (!hit) return 0;
    for (int i = 0; i < ObjectCount(); i++) {
        DocObject* d = field->ObjectAt(uint32_t(i));
        StringsUser* t = d ? d->GetText(0) : nullptr;
        // Objects that end at or before the mark are skipped. A text covering 100 to 119 does not
        // contain a mark at 120.
        if (!t || t->Start() + d->TextLength() <= hit->offset) continue;
        topObject = i;
        if (ScreenObj* o = ObjectAt(i)) o->TopToAddress(hit->offset);
        return 1;
    }
    return 0;
}

// ---- View state ----

void Viewer::SaveState(Stream& stream) {
    if (!handle) return;
    // LoadState reads the fields in this same order and with the same widths, so any change here
    // has to be made there too.
    WriteU16(stream, uint16_t(int16_t(horzOrigin)));
    WriteU16(stream, uint16_t(topObject));
    WriteU16(stream, uint16_t(int16_t(current)));
    WriteU16(stream, uint16_t(layoutWidth));
    ScreenObj* top = ObjectAt(topObject);
    WriteU32(stream, uint32_t(top ? top->TakeSavedLine() : 0));
    selection.Save(stream);
    WriteStateRecord(stream);
}

void Viewer::LoadState(Stream& stream) {
    const int origin = int16_t(ReadU16(stream));
    const int top = int16_t(ReadU16(stream));
    // The signed conversion brings back -1, no current object, which is stored as 65535.
    const int cur = int16_t(ReadU16(stream));
    const int width = ReadU16(stream);
    const int topLineKey = int(ReadU32(stream));
    ViewerSelection read;
    read.Load(stream);
    // A record of another object list changes nothing.
    const int n = ObjectCount();
    // Nothing has been assigned to the viewer up to this point, so returning leaves its state
    // untouched. The rest of the stream stays unread.
    if (ReadU16(stream) != n) return;
    horzOrigin = origin;
    layoutWidth = width;
    // The selection's own current entry is kept over the assignment; Validate then checks the
    // ranges against the number of objects.
    read.current = selection.current;
    selection.Assign(read);
    selection.Validate(n);
    const int entries = ReadU16(stream);
    for (int e = 0; e < entries; e++) {
        const int index = ReadU16(stream);
        const uint16_t code = ReadU16(stream);
        DocObject* d = index < n ? field->ObjectAt(uint32_t(index)) : nullptr;
        ScreenObj* o = ScreenFace(d);
        // Entries carry no length, and only the right kind of object knows how much to read. After
        // a mismatch the following entries cannot be found, so reading stops.
        if (!o || d->TypeCode() != code) break;
        o->LoadState(stream);
    }
    for (int i = 0; i < n; i++)
        if (ScreenObj* o = ObjectAt(i)) o->Reserved39();
    topObject = top;
    current = cur;
    // The stored indexes are brought into range before they are used: an invalid current object
    // becomes none, an invalid top becomes the first object.
    if (current >= n) current = -1;
    if (topObject >= n || topObject < 0) topObject = 0;
    if (ScreenObj* o = ObjectAt(topObject)) o->SetSavedLine(topLineKey);
    if (handle) {
        if (ScreenObj* o = ObjectAt(topObject)) topLine = o->ClampLine(topLine);
        LayoutVisible();
        if (hasFocus) CheckCurrent();
    }
    if (hasFocus) {
        if (ScreenObj* o = ObjectAt(current)) {
            o->Activate();
            if (o->RedrawOnFocus()) RedrawObject(o);
        }
        UpdateScrollBar();
    }
}

// ---- Progress gauge ----

ProgressGauge::ProgressGauge(int messageId, int position, int end) {
    // Only one gauge runs at a time, so a nested operation leaves the outer one alone. In that
    // case, or with nothing to count, shown stays false and the other methods do nothing.
    if (Shell().IsProgressRunning() || position >= end) return;
    char text[256];
    LoadResStringTo(messageId, text, sizeof text);
    Shell().StartGauge(text, position, end);
    busy = std::make_unique<BusyCursor>(BusyCursor::kWait);
    shown = true;
}

ProgressGauge::~ProgressGauge() {
    // Only the object that started the gauge ends it.
    if (shown) Shell().EndGauge();
}

void ProgressGauge::Step(int position) {
    if (shown) Shell().StepGauge(position);
}

// -1 tells the caller that this object has no gauge running.
int ProgressGauge::Query() const { return shown ? Shell().QueryStatusProgress() : -1; }
