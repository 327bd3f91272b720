// The selection of a viewer: a list of ranges over its screen objects, each
// from a position in one object to a position in the same or a later one,
// plus the raw offsets of the current range before any widening to words.
//
// Stored form (Save / Load, little-endian): i32 raw start, i32 raw end, u16
// count, then per range u16 start object, u16 end object, u32 start offset,
// u32 end offset, then u16 mode. The current index is not stored.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "viewer/ScreenObj.h"

class Stream;
class ScrObjOwner;

class ViewerSelection : public UnsortCore<SelectionEl, 10> {
public:
    // Ranges widened to words in read mode; other modes keep the offsets
    // (1 select all and keyboard anchors, 2 error ranges).
    static constexpr int kModeWords = 0, kModeExact = 1, kModeErrors = 2;

    ViewerSelection() = default;

    void Clear();
    // Element i; i equal to the count appends an element with both ends
    // open. Errors: 600 past the count; 617, 652.
    SelectionEl& At(uint32_t i);
    // Starts a collapsed range at the place (nothing for an open place):
    // the current range is reused unless add is set and it has a real start.
    void SetPoint(int object, int offset, int newMode, int add);
    // Moves the active end; ends that cross are exchanged. With a view the
    // range is then widened to words.
    void SetActiveEnd(int object, int offset, ScrObjOwner* view);
    void SnapToWords(ScrObjOwner* view);
    int Contains(int object, int offset) const;
    int IsCollapsedSingle() const;
    // Overlapping ranges are merged into the earlier one.
    void Normalize();
    void Save(Stream& stream) const;
    // Errors: the stream's.
    void Load(Stream& stream);
    // A current range that names an object at or past count becomes open.
    void Validate(int objectCount);
    void Assign(const ViewerSelection& other);
    void AssignFromSorted(const UnsortCore<SelectionEl, 10>& sorted);
    // Removes n ranges at index. Errors: 600 past the end; 652.
    void Erase(uint32_t index, uint32_t n);
    // The current range, null without ranges.
    SelectionEl* Current();

    int16_t reversed = 0;   // 1: the end is the active end
    int16_t extending = 0;  // 1 while a drag or Shift-click extends
    int32_t current = 0;
    int32_t rawStart = 0;
    int32_t rawEnd = 0;
    int16_t mode = 0;
};

inline bool IsOpen(const SelectionEl& e) { return e.startObject == SelectionEl::kOpenObject; }
inline bool IsCollapsed(const SelectionEl& e) {
    return e.startObject == e.endObject && e.startOffset == e.endOffset;
}
// Order of two places (object, then offset): -1, 0, 1.
int ComparePlaces(int objectA, uint32_t offsetA, int objectB, uint32_t offsetB);

// Ranges kept sorted by their start, without duplicate starts.
class SortSelection : public Core<SelectionEl, 10> {
public:
    int Compare(const void* key, const SelectionEl& element) const override;
    // Inserts every range at its sorted place, skipping equal starts;
    // answers the count.
    int Merge(const ViewerSelection& selection);
};
