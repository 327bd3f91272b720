// Places and ranges in a text field, as the viewer's selection keeps them.
#pragma once

#include <cstdint>
#include <span>

struct ObjPos {
    uint16_t object = 0;  // index of the object in the field
    uint32_t offset = 0;  // offset inside it; compared signed (-1: before everything)

    // By object index, then by offset.
    static int Less(const ObjPos& a, const ObjPos& b);
    static int Greater(const ObjPos& a, const ObjPos& b) { return Less(b, a); }
    static int Equal(const ObjPos& a, const ObjPos& b) { return a.object == b.object && a.offset == b.offset; }
};

struct ObjRange {
    ObjPos start;
    ObjPos end;

    // Whether the place lies in the range, both ends included.
    int Contains(uint16_t object, uint32_t offset) const;
    int Contains(const ObjPos& place) const { return Contains(place.object, place.offset); }
    // One range holds the other's start or end.
    int Overlaps(const ObjRange& other) const;
    // When the ranges overlap, this one grows to cover both and the answer
    // is 1; else 0 and nothing changes.
    int Union(const ObjRange& other);
    // Same count and every range equal.
    static int ListEqual(std::span<const ObjRange> a, std::span<const ObjRange> b);
};
