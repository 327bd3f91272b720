// A set of pixels kept as a list of non-overlapping rectangles: the invalid
// part of a window and the visible part a device context may draw into.
#pragma once

#include <vector>

#include "platform/wintypes.h"

namespace platform::gdi {

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r) { Add(r); }

    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    RECT Bounds() const;  // empty rectangle when empty
    bool Contains(POINT p) const;
    long long Area() const;

    void Clear() { rects_.clear(); }
    void Add(const RECT& r);
    void Add(const Region& other);
    void Subtract(const RECT& r);
    void Subtract(const Region& other);
    void Intersect(const RECT& r);
    void Intersect(const Region& other);
    void Offset(int dx, int dy);

private:
    std::vector<RECT> rects_;  // pairwise disjoint, none empty
};

bool Empty(const RECT& r);
RECT Intersection(const RECT& a, const RECT& b);
RECT Offset(RECT r, int dx, int dy);

}  // namespace platform::gdi
