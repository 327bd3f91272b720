// ObjPos and ObjRange, places and ranges in a text field as the viewer's selection keeps them: order, containment,
// overlap and union.
#include "docmodel/ObjRange.h"

// Orders places by object, then by offset, and builds the range tests on that order. Offsets
// compare as signed, so 0xFFFFFFFF counts as -1 and stands before 0. Ranges include both ends.
int ObjPos::Less(const ObjPos& a, const ObjPos& b) {
    if (a.object != b.object) return a.object < b.object;
    return int32_t(a.offset) < int32_t(b.offset);
}

// A range from object 2 offset 10 to object 5 offset 3 holds object 3 at any offset, but object 5
// only up to 3.
int ObjRange::Contains(uint16_t object, uint32_t offset) const {
    const int32_t at = int32_t(offset);
    if (object > start.object && object < end.object) return 1;
    if (start.object == end.object)
        return object == start.object && at >= int32_t(start.offset) && at <= int32_t(end.offset);
    return (object == start.object && at >= int32_t(start.offset)) ||
           (object == end.object && at <= int32_t(end.offset));
}

int ObjRange::Overlaps(const ObjRange& other) const {
    return Contains(other.start) || Contains(other.end) || other.Contains(start) || other.Contains(end);
}

// Ranges that merely touch are joined, 0-5 and 5-9 into 0-9; separate ones return 0 and stay
// unchanged.
int ObjRange::Union(const ObjRange& other) {
    if (!Overlaps(other)) return 0;
    if (ObjPos::Less(other.start, start)) start = other.start;
    if (ObjPos::Greater(other.end, end)) end = other.end;
    return 1;
}

int ObjRange::ListEqual(std::span<const ObjRange> a, std::span<const ObjRange> b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (!ObjPos::Equal(a[i].start, b[i].start) || !ObjPos::Equal(a[i].end, b[i].end)) return 0;
    }
    return 1;
}
