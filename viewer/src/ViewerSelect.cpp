// The viewer's selection operations and its walk over context hits.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "SearchDlg.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObject.h"
#include "docmodel/TextRange.h"
#include "gui/ShellServices.h"
#include "platform/paint.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

bool SameRange(const SelectionEl& a, const SelectionEl& b) {
    return a.startObject == b.startObject && a.startOffset == b.startOffset && a.endObject == b.endObject &&
           a.endOffset == b.endOffset;
}

// The ranges of one selection that the other does not hold, with its
// fields.
void Without(const ViewerSelection& from, const ViewerSelection& other, ViewerSelection& out) {
    // The output is cleared before anything is read, so it must not be either of the two inputs.
    out.Clear();
    for (const SelectionEl& e : from) {
        bool shared = false;
        for (const SelectionEl& o : other) shared = shared || SameRange(e, o);
        if (!shared) out.At(out.Count()) = e;
    }
}

}  // namespace

// ---- Reading the selection ----

int Viewer::SelectionIsEmpty() {
    // Several ranges always count as a selection. A single collapsed one counts as empty unless it
    // lies in the current object, which then decides for itself, since it may hold a selection of
    // its own that these offsets don't show.
    if (selection.Count() > 1) return 0;
    if (!selection.Count()) return 1;
    const SelectionEl& e = selection[0];
    if (e.startObject >= ObjectCount()) return 1;
    if (IsCollapsed(e)) {
        if (e.startOffset == SelectionEl::kOpenOffset || e.startObject != current) return 1;
        ScreenObj* o = ObjectAt(current);
        return o ? o->IsCollapsed(&e) : 1;
    }
    return 0;
}

// Cuts a range down to one object. For a range from object 2, offset 5, to object 4, offset 9,
// object 2 gets 5 to INT_MAX, object 3 gets 0 to INT_MAX and object 4 gets 0 to 9. When it returns
// false the outputs are not written.
bool Viewer::SelectionRangeAt(const SelectionEl& e, int index, int* from, int* to) {
    if (IsOpen(e) || index < e.startObject || index > e.endObject) return false;
    *from = index == e.startObject ? int(e.startOffset) : 0;
    *to = index == e.endObject ? int(e.endOffset) : INT_MAX;
    return true;
}

int Viewer::SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int index) {
    ranges.clear();
    if (mode) *mode = selection.mode;
    SortSelection sorted;
    for (const SelectionEl& e : selection) {
        if (IsOpen(e)) continue;
        // An object strictly inside a range is selected whole, so one full range replaces any
        // parts collected so far.
        if (index > e.startObject && index < e.endObject) {
            ranges.assign(1, SelectionEl{uint16_t(index), 0, uint16_t(index), uint32_t(INT_MAX)});
            return 1;
        }
        int from = 0, to = 0;
        if (!SelectionRangeAt(e, index, &from, &to)) continue;
        const SelectionEl part{uint16_t(index), uint32_t(from), uint16_t(index), uint32_t(to)};
        sorted.InsertSorted(&part, part);
    }
    ranges.assign(sorted.begin(), sorted.end());
    return int(ranges.size());
}

// Gives only the first range that touches the object; SelectionRanges collects them all. Without
// one, both bounds are INT_MAX.
int Viewer::SelectionBounds(int* from, int* to, int* mode, int index) {
    if (mode) *mode = selection.mode;
    for (const SelectionEl& e : selection)
        if (SelectionRangeAt(e, index, from, to)) return 1;
    *from = *to = INT_MAX;
    return 0;
}

// ---- Changing it ----

void Viewer::StartSelection(int from, int to, ScreenObj* object, int mode) {
    // The old selection is removed and its area invalidated first. The copy is taken after that,
    // so the closing SetSelection compares only against what the collapse left.
    CollapseSelection();
    ViewerSelection old;
    old.Assign(selection);
    const int index = IndexOf(object);
    selection.SetPoint(index, from, mode, 0);
    selection.SetActiveEnd(index, to, this);
    selection.extending = 0;
    SetSelection(old);
}

void Viewer::ExtendSelection(int offset, ScreenObj* object, int startAnew) {
    const int index = IndexOf(object);
    // With nothing selected yet, the current object is asked to supply the starting selection.
    // At(0) makes sure there is an element for it to fill. If the selection is still empty after
    // that, there is nothing to extend.
    if (startAnew && SelectionIsEmpty()) {
        if (ScreenObj* c = ObjectAt(current)) {
            if (!selection.Count()) selection.At(0);
            c->SelectCurrent(selection.Current());
        }
        if (SelectionIsEmpty()) return;
    }
    // The copy must be taken before the ends change, because SetSelection finds what to redraw by
    // comparing the two.
    ViewerSelection old;
    old.Assign(selection);
    SelectionEl* e = selection.Current();
    // Without a usable range, the given place becomes both the anchor and the moving end.
    if (!e || IsOpen(*e) || (startAnew && SelectionIsEmpty())) {
        SetCurrent(-1);
        selection.SetPoint(index, offset, 0, 0);
        e = selection.Current();
    }
    // Outside edit mode, extending to a place other than the range's start gives up the current
    // object.
    if (!IsEditMode(0) && current != -1 && e &&
        ComparePlaces(index, uint32_t(offset), e->startObject, e->startOffset) != 0)
        SetCurrent(-1);
    selection.SetActiveEnd(index, offset, this);
    if (startAnew) selection.extending = 0;
    SetSelection(old);
    Shell().ResetToolBarsOnIdle(2);
}

// Does not store anything: the caller has already changed the selection and passes the earlier
// copy. Only the ranges that differ are invalidated, which spares the unchanged ones a redraw.
void Viewer::SetSelection(const ViewerSelection& old) {
    // Ranges both selections hold look the same before and after.
    ViewerSelection gone, came;
    Without(old, selection, gone);
    Without(selection, old, came);
    // A single collapsed range covers no area, so if either selection is one, only the other's
    // ranges need redrawing.
    if (old.IsCollapsedSingle() && !selection.IsCollapsedSingle()) {
        InvalidateRanges(came);
    } else if (selection.IsCollapsedSingle()) {
        InvalidateRanges(gone);
    } else if (!old.Count() && !selection.Count()) {
        return;
    } else {
        InvalidateRanges(came);
        InvalidateRanges(gone);
    }
}

// Invalidates, for each range, a band across the layout width from its first line to its last,
// limited to what is on the screen.
void Viewer::InvalidateRanges(const ViewerSelection& ranges) {
    const int n = ObjectCount();
    for (const SelectionEl& e : ranges) {
        if (IsOpen(e) || e.startObject >= n) continue;
        if (IsCollapsed(e) && ranges.Count() == 1) continue;
        if (e.endObject < topObject || e.startObject > lastVisible) continue;
        int startObject = e.startObject, startOffset = int(e.startOffset);
        int endObject = std::min<int>(e.endObject, n - 1), endOffset = int(e.endOffset);
        // Ends outside the visible objects are moved to the first or last visible one, since
        // VisiblePart has no position for any other.
        if (startObject < topObject) startObject = topObject, startOffset = 0;
        if (endObject > lastVisible) endObject = lastVisible, endOffset = INT_MAX;
        ScreenObj* a = ObjectAt(startObject);
        ScreenObj* b = ObjectAt(endObject);
        if (!a || !b) continue;
        int ya = 0, fa = 0, yb = 0, fb = 0;
        if (!VisiblePart(startObject, &ya, &fa) || !VisiblePart(endObject, &yb, &fb)) continue;
        const int top = std::max(0, a->YOfPosition(startOffset, 0, fa) + ya);
        int bottom = clientHeight;
        // The lower edge is measured only when the range's last line is among those that fit in
        // the window; otherwise the band runs to the window's bottom.
        const int endLine = b->LineOfPosition(endOffset, 0);
        if (endLine < fb + LinesInHeight(clientHeight - yb, endObject, fb, endObject, -1))
            bottom = std::min(clientHeight, b->YOfPosition(endOffset, 1, fb) + yb);
        if (top < bottom) InvalidateRect(RECT{0, top, layoutWidth + 1, bottom});
    }
}

// An already empty selection returns untouched, so a collapsed range stays in place. Clearing
// savedSelection as well makes the next keyboard extension start from a new original range.
void Viewer::CollapseSelection() {
    if (SelectionIsEmpty()) return;
    ViewerSelection old;
    old.Assign(selection);
    selection.Clear();
    savedSelection.Clear();
    SetSelection(old);
    RefreshStatus();
}

int Viewer::PointInSelection(int index, ScreenObj* object, int x, int y) {
    int top = 0, first = 0;
    if (!object || !VisiblePart(index, &top, &first)) return 0;
    // The object works in its own coordinates, so the sideways origin and the object's top are
    // taken off, and first tells it which line is at that top.
    const int position = object->PositionAt(x - horzOrigin, y - top, 0, first);
    return selection.Contains(index, position);
}

// ---- Keyboard extension ----

int Viewer::HasExtendableSelection() {
    // Beyond answering, this may change state: a collapsed range can be handed to the current
    // object to be turned into a real one, and if that fails the current object is given up.
    SelectionEl* e = selection.Current();
    ScreenObj* o = ObjectAt(current);
    if (o && e && IsCollapsed(*e)) {
        if (!o->IsCollapsed(e)) return 1;
        if (e->startOffset != SelectionEl::kOpenOffset) {
            o->ApplySelection(e);
            if (o->SelectCurrent(e)) return 1;
        }
    }
    SetCurrent(-1);
    return !SelectionIsEmpty();
}

// Starts a keyboard selection when there is none: picks an anchor, moves one line from it and
// extends to there, so the first key press already selects something.
void Viewer::AnchorAtScreenEdge(int up) {
    const int n = ObjectCount();
    if (!n) return;
    int object = 0, offset = 0;
    // In edit mode the anchor is the left end of the caret's line. Otherwise it is the edge of the
    // screen opposite to the movement: the bottom when going up, the top when going down.
    if (IsEditMode(0) && ObjectAt(current)) {
        object = current;
        ScreenObj* o = ObjectAt(object);
        int y = 0, first = 0;
        VisiblePart(object, &y, &first);
        offset = o->PositionAt(0, o->YOfPosition(o->CaretPosition(), 1, first), 0, first);
    } else {
        object = up ? lastVisible : topObject;
        ScreenObj* o = ObjectAt(object);
        int y = 0, first = 0;
        VisiblePart(object, &y, &first);
        offset = o ? o->PositionAt(0, (up ? clientHeight : 0) - y, up, first) : 0;
    }
    selection.SetPoint(object, offset, 1, 0);
    StepLine(&object, &offset, up, 1);
    ExtendTo(object, offset, up);
}

// Decides which end of the range a keyboard step moves, by comparing it with the range saved when
// the extension began. If the saved range is 10 to 20 and the range is now 10 to 50, going up
// moves the end back from 50 and returns 1. Once the end is at 20 again, going up moves the start
// and returns 0. Going down works the other way round.
int Viewer::ActiveEnd(int* object, int* offset, int up) {
    const SelectionEl* saved = savedSelection.Current();
    const bool savedEmpty = !saved || IsOpen(*saved) || IsCollapsed(*saved);
    // Without a usable saved range, the present selection becomes the original that later steps
    // are compared with.
    if (savedEmpty) savedSelection.Assign(selection);
    saved = savedSelection.Current();
    SelectionEl* e = selection.Current();
    if (!e || !saved) {
        *object = *offset = 0;
        return 0;
    }
    if (up) {
        if (e->endObject != saved->endObject || e->endOffset != saved->endOffset) {
            *object = e->endObject, *offset = int(e->endOffset);
            return 1;
        }
        *object = e->startObject, *offset = int(e->startOffset);
        return 0;
    }
    if (e->startObject != saved->startObject || e->startOffset != saved->startOffset) {
        *object = e->startObject, *offset = int(e->startOffset);
        return 1;
    }
    *object = e->endObject, *offset = int(e->endOffset);
    return 0;
}

void Viewer::ClampToAnchor(int* object, int* offset, int moved, int up) {
    const int n = ObjectCount();
    if (*object >= n) *object = n - 1, *offset = INT_MAX;
    const SelectionEl* saved = savedSelection.Current();
    // While an end is moving back, it may not pass the original range: with a saved end at offset
    // 20, going up to 12 in the same object is held at 20.
    if (saved && moved) {
        if (up) {
            if (*object < saved->endObject) *object = saved->endObject, *offset = 0;
            else if (*object == saved->endObject) *offset = std::max(*offset, int(saved->endOffset));
        } else {
            if (*object > saved->startObject) *object = saved->startObject, *offset = INT_MAX;
            else if (*object == saved->startObject) *offset = std::min(*offset, int(saved->startOffset));
        }
    }
    // Given ActiveEnd's result as moved, this is nonzero when the range's end is the one moving:
    // going up with 1, or going down with 0.
    selection.reversed = int16_t(up ? moved : !moved);
}

// Moves the active end, redraws the difference and then scrolls until the new place is visible.
void Viewer::ExtendTo(int object, int offset, int after) {
    ViewerSelection old;
    old.Assign(selection);
    selection.SetActiveEnd(object, offset, this);
    SetSelection(old);
    SelectionEl* e = selection.Current();
    // The range has shrunk to a point, so the object holding it is given that place.
    if (e && IsCollapsed(*e) && e->startOffset != SelectionEl::kOpenOffset)
        if (ScreenObj* o = ObjectAt(e->startObject)) o->ApplySelection(e);
    int target = -topLine;
    if (object >= topObject) {
        for (int i = topObject; i < object; i++) target += LinesOf(i);
    } else {
        for (int i = object; i < topObject; i++) target -= LinesOf(i);
    }
    if (ScreenObj* o = ObjectAt(object)) target += o->LineOfPosition(offset, after);
    ScrollWindowBy(ScrollLines(target, LinesInHeight(INT_MAX), 0));
}

// ---- Text and formats of the selection ----

void Viewer::GetSelectedText(char* buffer) {
    // The buffer must hold 256 bytes, for up to 255 bytes of text and the closing zero. It is
    // terminated at once, so each early return leaves an empty string.
    buffer[0] = 0;
    if (SelectionIsEmpty()) return;
    SelectionEl* e = selection.Current();
    if (!e || IsOpen(*e)) return;
    auto* doc = dynamic_cast<Doc*>(document);
    DataBase* database = doc && doc->Database() ? doc->Database() : static_cast<DataBase*>(AppDataBase());
    VirtualText out;
    for (int i = e->startObject; i <= e->endObject && out.Size() <= 255; i++) {
        auto* text = dynamic_cast<ScrObjText*>(ObjectAt(i));
        // Only the first and last objects of the range add text; those between are passed over.
        if (!text || (i != e->startObject && i != e->endObject)) continue;
        StringsUser& cursor = text->Paragraph().Text();
        // Text positions count from 1 and the end is exclusive, so the whole text runs from 1 to
        // Length() + 1.
        uint32_t from = i == e->startObject ? std::max<uint32_t>(1, uint32_t{e->startOffset}) : 1;
        uint32_t to = i == e->endObject && e->endOffset != SelectionEl::kOpenOffset ? e->endOffset
                                                                                     : cursor.Length() + 1;
        // ExtendToWords takes an inclusive last position: an exclusive end of 9 is passed as 8,
        // and one is added again afterwards.
        uint32_t last = to > from ? to - 1 : from;
        TextRange::ExtendToWords(cursor, from, last, database);
        to = std::max(from, last + 1);
        // The widened bounds are written back to the selection, so reading the text also moves the
        // selection's ends to those of the words.
        if (i == e->startObject) e->startOffset = from;
        if (i == e->endObject) e->endOffset = to;
        out.Seek(out.Size());
        text->WriteText(out, int(from), int(to), 0);
    }
    const uint32_t n = std::min<uint32_t>(out.Size(), 255);
    out.Seek(0);
    if (n) out.Read(buffer, n, MustFill::Yes);
    buffer[n] = 0;
}

// Lists the current range, in document order, together with what the objects inside it contribute.
void Viewer::SelectedRanges(ViewerSelection& out) {
    out.Clear();
    SelectionEl* current = selection.Current();
    if (!current || IsOpen(*current)) return;
    SelectionEl e = *current;
    // The range may have been made backwards; it is turned round in the copy, and the selection
    // itself keeps its direction.
    if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
        std::swap(e.startObject, e.endObject);
        std::swap(e.startOffset, e.endOffset);
    }
    out.At(0) = e;
    // A range inside one object is that object's own business.
    if (e.startObject != e.endObject) {
        const int last = std::min<int>(e.endObject, ObjectCount() - 1);
        for (int i = e.startObject; i <= last; i++)
            if (ScreenObj* o = ObjectAt(i)) o->ContributeSelection(out);
    }
    // The objects add their ranges after the outer one, so the list is sorted by start place. The
    // stable sort keeps ranges with the same start in the order they were added.
    std::vector<SelectionEl> sorted(out.begin(), out.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const SelectionEl& a, const SelectionEl& b) {
        return ComparePlaces(a.startObject, a.startOffset, b.startObject, b.startOffset) < 0;
    });
    out.Clear();
    for (const SelectionEl& r : sorted) out.At(out.Count()) = r;
}

namespace {

// A table takes the format commands when its mask has any of the bits, any
// other object when its mask has them all.
bool SupportsFormat(ScreenObj* o, int bits) {
    if (!o) return false;
    const int mask = o->FormatCommandMask();
    // With a mask of 4 and bits of 6, a table accepts the command and any other object does not.
    return IsTableLike(o) ? (mask & bits) != 0 : (mask & bits) == bits;
}

}  // namespace

int Viewer::RangeHasFormat(int bits) {
    SelectionEl* e = selection.Current();
    if (!e || IsOpen(*e)) return 0;
    for (int i = e->startObject; i <= e->endObject && i < ObjectCount(); i++)
        if (SupportsFormat(ObjectAt(i), bits)) return 1;
    return 0;
}

// Returns the format value shared by the objects in the range that support these bits, or -1 when
// they differ, when none supports them or when there is no usable range.
int Viewer::RangeFormatCommon(int bits) {
    SelectionEl* e = selection.Current();
    if (!e || IsOpen(*e)) return -1;
    // A request for bit 1 compares the two lowest bits together, so formats of 1 and 3 count as
    // different.
    const int wanted = bits == 1 ? 3 : bits;
    int common = -1;
    bool first = true;
    for (int i = e->startObject; i <= e->endObject && i < ObjectCount(); i++) {
        ScreenObj* o = ObjectAt(i);
        if (!SupportsFormat(o, bits)) continue;
        // A table answers for the cells its own selection covers.
        const int value = IsTableLike(o) ? o->SelectedCellsState(bits) : o->Format() & wanted;
        if (first) common = value, first = false;
        else if (value != common) return -1;
    }
    return common;
}

// ---- Context hits ----

int Viewer::FindNextContextHit(int mode) {
    // Mode 1 looks for a hit after the selection or, without one, after the top of the screen.
    // Mode 2 searches from the document's start up to that same place, and any other mode searches
    // from the start without a limit. A search that finds nothing returns 0 and leaves the
    // selection as it was.
    const int n = ObjectCount();
    if (!field || !n || !field->Text().marks) return 0;
    int object = 0, offset = 0;
    int limitObject = INT_MAX, limitOffset = INT_MAX;
    if (mode == 1 || mode == 2) {
        const SelectionEl* e = selection.Current();
        if (e && !IsOpen(*e) && e->endObject < n) {
            object = e->endObject;
            offset = e->endOffset == SelectionEl::kOpenOffset ? INT_MAX : int(e->endOffset);
        } else {
            object = topObject;
            auto* text = dynamic_cast<ScreenText*>(ObjectAt(topObject));
            offset = text && topLine > 0 ? int(text->LineStart(topLine)) + 1 : 0;
        }
        if (mode == 2) {
            limitObject = object, limitOffset = offset;
            object = offset = 0;
        }
    }
    auto textOf = [&](int i) -> StringsUser* {
        DocObject* d = field->ObjectAt(uint32_t(i));
        return d ? d->GetText(0) : nullptr;
    };
    int first = object;
    // An offset belongs to the object it was taken from, so it returns to 0 once that object is
    // skipped.
    while (first < n && !textOf(first)) {
        first++;
        offset = 0;
    }
    if (first >= n) return 0;
    const int64_t start = textOf(first)->Start();
    const int64_t length = field->ObjectAt(uint32_t(first))->TextLength();
    // Offsets count from 1 and 0 stands before the text, so with a start of 1000 an offset of 5
    // becomes 1004. Hits must lie beyond that place, which keeps the search from finding the same
    // hit again.
    const int64_t from = offset == INT_MAX ? start + length : start + offset - (offset ? 1 : 0);
    const gsTable& marks = *field->Text().marks;
    int64_t hitStart = -1, hitEnd = -1;
    uint32_t at = 0;
    for (; at < marks.Count(); at++) {
        const gsPtr& m = marks[at];
        // A place before every byte also finds a hit at the first one.
        if (m.code == kMarkHitStart && (int64_t(m.offset) > from || (offset == 0 && int64_t(m.offset) == from))) {
            hitStart = m.offset;
            break;
        }
    }
    if (hitStart < 0) return 0;
    // Continues from the hit's start mark, so the end found is the first one after it in the
    // table.
    for (; at < marks.Count(); at++)
        if (marks[at].code == kMarkHitEnd) {
            hitEnd = marks[at].offset;
            break;
        }
    // Finds the text object holding a place in the whole text and gives the position there,
    // counted from 1. For a text at 1000 with length 50, the place 1050 belongs to it only when
    // atEnd is set, as position 51; this lets a hit end exactly where the object does.
    auto objectHolding = [&](int64_t place, int from, bool atEnd, int* position) {
        for (int i = from; i < n; i++) {
            StringsUser* t = textOf(i);
            if (!t) continue;
            const int64_t s = t->Start(), e = s + field->ObjectAt(uint32_t(i))->TextLength();
            if (place >= s && (place < e || (atEnd && place == e))) {
                *position = int(place - s) + 1;
                return i;
            }
        }
        return -1;
    };
    int startPosition = 0;
    const int startObject = objectHolding(hitStart, first, false, &startPosition);
    if (startObject < 0) return 0;
    // A hit at or after the limit is not an earlier one, so the search from the start ends here
    // without a result.
    if (mode == 2 && (startObject > limitObject || (startObject == limitObject && startPosition >= limitOffset)))
        return 0;
    // Also covers a hit without an end mark, where hitEnd is still -1.
    if (hitEnd < hitStart) return 0;
    int endPosition = 0;
    const int endObject = objectHolding(hitEnd, startObject, true, &endPosition);
    if (endObject < 0) return 0;
    // The old selection is dropped only now that both ends of the hit are known.
    CollapseSelection();
    ViewerSelection old;
    old.Assign(selection);
    selection.SetPoint(startObject, startPosition, ViewerSelection::kModeExact, 0);
    selection.SetActiveEnd(endObject, endPosition, nullptr);
    selection.extending = 0;
    SetSelection(old);
    return 1;
}

void Viewer::ShowFoundContextHit() {
    SelectionEl* e = selection.Current();
    if (!e || IsOpen(*e)) return;
    ScrollToRange(selection);
    // Repaints at the new scroll position before the hit is measured and the dialog is moved.
    if (handle) UpdateWindow(handle);
    if (!handle) return;
    e = selection.Current();
    ScreenObj* a = ObjectAt(e->startObject);
    ScreenObj* b = ObjectAt(e->endObject);
    if (!a || !b) return;
    int top = 0, bottom = 0;
    try {
        // Measured with limit 0, so the distance alone does not make ObjectTop throw. Any other
        // error only means the dialog stays where it is.
        top = ObjectTop(a, 0) + a->YOfPosition(int(e->startOffset), 0, 0);
        bottom = ObjectTop(b, 0) + b->YOfPosition(int(e->endOffset), 1, 0);
    } catch (const Error&) {
        return;
    }
    // The hit's edges are in window coordinates; adding the window's screen origin turns them into
    // screen coordinates for the dialog.
    POINT p{0, 0};
    ClientToScreen(handle, &p);
    MoveFindDialogAway(p.y + top, p.y + bottom);
}

void Viewer::RefreshContextHits() {
    auto* doc = dynamic_cast<ScreenDoc*>(document);
    // The marks are renewed first, then each object's layout is invalidated and rebuilt, so the
    // layout is made with the new hits.
    if (doc && field) field->MarkContextHits(doc);
    for (int i = 0; i < ObjectCount(); i++)
        if (ScreenObj* o = ObjectAt(i)) o->Invalidate(kInvalidateLayout, 0, 0);
    Relayout();
    // With the focus, the first hit from the document's start is selected, and without any hit the
    // old selection is collapsed. Without the focus the selection is left alone.
    if (hasFocus && !FindNextContextHit(3)) CollapseSelection();
}

// Moves a place by one line, crossing into neighbouring objects when the present one has no
// further line that way. At either end of the document the place stops at the very start or the
// very end.
void Viewer::StepLine(int* object, int* offset, int up, int flag) {
    const int n = ObjectCount();
    for (;;) {
        ScreenObj* o = ObjectAt(*object);
        if (o && o->MoveLine(offset, up, flag)) return;
        if (up) {
            // Going up, the loop continues from the end of the previous object, so that its own
            // MoveLine picks the line; objects that cannot supply one are passed over.
            if (--*object < 0) {
                *object = 0, *offset = 0;
                return;
            }
            *offset = INT_MAX;
        } else {
            if (++*object >= n) {
                *object = n - 1, *offset = INT_MAX;
                return;
            }
            // The start of the next object is the line below.
            *offset = 0;
            return;
        }
    }
}
