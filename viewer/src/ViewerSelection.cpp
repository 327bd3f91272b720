// ViewerSelection: the ranges of a viewer's selection over its screen objects, set, extended, snapped to words,
// normalised, saved and loaded.
#include "viewer/ViewerSelection.h"

#include <utility>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "docmodel/ObjRange.h"

// Keeps a selection as a list of ranges, where each end is an object index with an offset inside
// that object, and places compare by object first, then by unsigned offset. SetPoint collapses one
// range onto a place, and SetActiveEnd then moves one end of it, swapping the ends when they
// cross. The raw offsets hold the exact places last given, because SnapToWords overwrites the
// range's own offsets in word mode. The current index names the range being changed, and Current()
// pulls it back into the list when it has gone stale.
int ComparePlaces(int objectA, uint32_t offsetA, int objectB, uint32_t offsetB) {
    if (objectA != objectB) return objectA < objectB ? -1 : 1;
    if (offsetA != offsetB) return offsetA < offsetB ? -1 : 1;
    return 0;
}

void ViewerSelection::Clear() {
    Free();
    current = 0;
    extending = 0;
    mode = 0;
}

// The index equal to count appends one open element, so At(count) is the way to add a range. Other
// indexes go to the base class.
SelectionEl& ViewerSelection::At(uint32_t i) {
    if (i == count) {
        Grow(1);
        SelectionEl& e = data[i];
        e.startObject = e.endObject = SelectionEl::kOpenObject;
        e.startOffset = e.endOffset = SelectionEl::kOpenOffset;
        return e;
    }
    return UnsortCore::At(i);
}

SelectionEl* ViewerSelection::Current() {
    if (!count) return nullptr;
    // The corrected index is stored, not just used: with 3 ranges and current at 5, it becomes 2.
    if (current < 0 || uint32_t(current) >= count) current = int32_t(count - 1);
    return &data[current];
}

void ViewerSelection::SetPoint(int object, int offset, int newMode, int add) {
    if (object == SelectionEl::kOpenObject || offset == kEndPosition) return;
    SelectionEl* e = nullptr;
    // An open current range is filled in even when add is set, so no open range is left behind.
    // With add at 0 the current range is overwritten and the others stay in the list.
    if (count && (IsOpen(*Current()) || !add)) {
        e = Current();
    } else {
        // Taken before At() grows the list, so that it names the new element and not the place
        // after it.
        current = int32_t(count);
        e = &At(count);
    }
    e->startObject = e->endObject = uint16_t(object);
    e->startOffset = e->endOffset = uint32_t(offset);
    rawStart = rawEnd = offset;
    reversed = 0;
    extending = 1;
    mode = int16_t(newMode);
}

void ViewerSelection::SetActiveEnd(int object, int offset, ScrObjOwner* view) {
    SelectionEl* e = Current();
    if (!e) e = &At(0);
    // The flag tells which end moves: the end when set, the start when clear. SetPoint clears it,
    // which works for both directions because both ends are then equal.
    if (reversed) {
        e->endObject = uint16_t(object);
        e->endOffset = uint32_t(offset);
        rawEnd = offset;
    } else {
        e->startObject = uint16_t(object);
        e->startOffset = uint32_t(offset);
        rawStart = offset;
    }
    // Ends that crossed are swapped and the flag flips, so the same anchor stays put. From a point
    // at 10, a move to 15 first gives 15..10, which becomes 10..15 with reversed set; a move to 4
    // then gives 10..4, which becomes 4..10 with reversed clear.
    if (ComparePlaces(e->endObject, e->endOffset, e->startObject, e->startOffset) < 0) {
        // Packed fields: no references into them.
        const SelectionEl was = *e;
        e->startObject = was.endObject;
        e->startOffset = was.endOffset;
        e->endObject = was.startObject;
        e->endOffset = was.startOffset;
        // The raw offsets must follow their ends, since SnapToWords copies them back by position.
        std::swap(rawStart, rawEnd);
        reversed = int16_t(!reversed);
    }
    if (view) SnapToWords(view);
}

void ViewerSelection::SnapToWords(ScrObjOwner* view) {
    if (mode != kModeWords) return;
    SelectionEl* e = Current();
    if (!e || IsOpen(*e)) return;
    // Each snap starts again from the exact offsets, so a word taken in by an earlier move is let
    // go when the end moves back.
    e->startOffset = uint32_t(rawStart);
    e->endOffset = uint32_t(rawEnd);
    if (IsCollapsed(*e)) return;
    if (!view) return;
    // Objects keep the exact offsets in edit mode.
    const int keep = view->IsEditMode(0);
    ScreenObj* first = view->ObjectAt(e->startObject);
    if (e->startObject == e->endObject) {
        if (!first) return;
        int from = int(e->startOffset), to = int(e->endOffset);
        first->SnapToWords(&from, &to, keep);
        e->startOffset = uint32_t(from);
        e->endOffset = uint32_t(to);
        return;
    }
    if (first) {
        // In a range over several objects the first one is snapped as if selected to its end, and
        // the changed end offset is dropped. The last object is treated the same way from offset
        // 0.
        int from = int(e->startOffset), to = kEndPosition;
        first->SnapToWords(&from, &to, keep);
        e->startOffset = uint32_t(from);
    }
    if (ScreenObj* last = view->ObjectAt(e->endObject)) {
        int from = 0, to = int(e->endOffset);
        last->SnapToWords(&from, &to, keep);
        e->endOffset = uint32_t(to);
    }
}

// Both ends count as inside. For a range from object 2, offset 5 to object 4, offset 3, all of
// object 3 is inside, 2:7 is inside and 4:4 is not.
int ViewerSelection::Contains(int object, int offset) const {
    const uint32_t at = uint32_t(offset);
    for (const SelectionEl& e : *this) {
        if (IsOpen(e)) continue;
        if (object > e.startObject && object < e.endObject) return 1;
        // The end offset limits the start object just when the range also ends there.
        if (object == e.startObject && at >= e.startOffset && (e.startObject != e.endObject || at <= e.endOffset))
            return 1;
        if (object == e.endObject && object != e.startObject && at <= e.endOffset) return 1;
    }
    return 0;
}

int ViewerSelection::IsCollapsedSingle() const { return count == 1 && IsCollapsed(data[0]); }

void ViewerSelection::Normalize() {
    for (uint32_t i = 0; i < count; i++)
        for (uint32_t j = i + 1; j < count;) {
            ObjRange a{{data[i].startObject, data[i].startOffset}, {data[i].endObject, data[i].endOffset}};
            const ObjRange b{{data[j].startObject, data[j].startOffset}, {data[j].endObject, data[j].endOffset}};
            // Union leaves the joined range in a, which replaces element i. The index j stays
            // where it is after the removal, because the next element now sits there.
            if (a.Union(b)) {
                data[i] = SelectionEl{a.start.object, a.start.offset, a.end.object, a.end.offset};
                Remove(j, 1);
            } else {
                j++;
            }
        }
    if (count && uint32_t(current) >= count) current = int32_t(count - 1);
}

// Writes 12 bytes per range plus 12 for the raw offsets, count and mode, so one range takes 24.
// Load must read the same order, both objects before both offsets. The current index and the
// reversed and extending flags are not stored.
void ViewerSelection::Save(Stream& stream) const {
    WriteU32(stream, uint32_t(rawStart));
    WriteU32(stream, uint32_t(rawEnd));
    WriteU16(stream, uint16_t(count));
    for (const SelectionEl& e : *this) {
        WriteU16(stream, e.startObject);
        WriteU16(stream, e.endObject);
        WriteU32(stream, e.startOffset);
        WriteU32(stream, e.endOffset);
    }
    WriteU16(stream, uint16_t(mode));
}

void ViewerSelection::Load(Stream& stream) {
    Free();
    rawStart = int32_t(ReadU32(stream));
    rawEnd = int32_t(ReadU32(stream));
    const uint16_t n = ReadU16(stream);
    for (uint16_t i = 0; i < n; i++) {
        SelectionEl& e = At(count);
        e.startObject = ReadU16(stream);
        e.endObject = ReadU16(stream);
        e.startOffset = ReadU32(stream);
        e.endOffset = ReadU32(stream);
    }
    mode = int16_t(ReadU16(stream));
}

// Looks at the current range alone. With 5 objects the last valid index is 4, so an end in object
// 5 turns the range open; the element itself stays in the list.
void ViewerSelection::Validate(int objectCount) {
    SelectionEl* e = Current();
    if (!e) return;
    if (e->startObject >= objectCount || e->endObject >= objectCount) {
        e->startObject = e->endObject = SelectionEl::kOpenObject;
        e->startOffset = e->endOffset = SelectionEl::kOpenOffset;
    }
}

void ViewerSelection::Assign(const ViewerSelection& other) {
    AssignFromSorted(other);
    reversed = other.reversed;
    extending = other.extending;
    current = other.current;
    rawStart = other.rawStart;
    rawEnd = other.rawEnd;
    mode = other.mode;
}

void ViewerSelection::AssignFromSorted(const UnsortCore<SelectionEl, 10>& sorted) {
    // Without this check Free() would drop the elements before they were copied.
    if (&sorted == this) return;
    Free();
    if (!sorted.Count()) return;
    Grow(sorted.Count());
    for (uint32_t i = 0; i < sorted.Count(); i++) data[i] = sorted[i];
}

void ViewerSelection::Erase(uint32_t index, uint32_t n) {
    // The first test keeps count - index from wrapping. Comparing index + n instead would let
    // index 2 with n 0xFFFFFFFF through, as that sum wraps to 1.
    if (index > count || n > count - index) ThrowError(kErrInternal, int32_t(index + n));
    Remove(index, n);
}

// Orders by the start place alone, so two ranges with the same start compare equal whatever their
// ends.
int SortSelection::Compare(const void* key, const SelectionEl& element) const {
    const auto* k = static_cast<const SelectionEl*>(key);
    return ComparePlaces(k->startObject, k->startOffset, element.startObject, element.startOffset);
}

// Returns the size of the whole list after the merge, not the number of ranges added.
int SortSelection::Merge(const ViewerSelection& selection) {
    for (const SelectionEl& e : selection) InsertSorted(&e, e);
    return int(count);
}
