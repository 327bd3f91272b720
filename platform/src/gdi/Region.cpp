// Region: a set of pixels as non-overlapping rectangles, with union, difference and intersection, for invalid and
// visible window parts.
#include "gdi/Region.h"

#include <algorithm>

namespace platform::gdi {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (Empty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

RECT Offset(RECT r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

namespace {
// Appends the parts of a that lie outside b (at most four bands).
void AppendDifference(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    RECT i = Intersection(a, b);
    if (Empty(i)) {
        out.push_back(a);
        return;
    }
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}
}  // namespace

RECT Region::Bounds() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_[0];
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::Contains(POINT p) const {
    for (const RECT& r : rects_)
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
    return false;
}

long long Region::Area() const {
    long long a = 0;
    for (const RECT& r : rects_) a += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
    return a;
}

void Region::Add(const RECT& r) {
    if (gdi::Empty(r)) return;
    // Keep the list disjoint: add only the pieces of r that are new.
    std::vector<RECT> pieces{r};
    for (const RECT& have : rects_) {
        std::vector<RECT> next;
        for (const RECT& p : pieces) AppendDifference(p, have, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
    // A whole rectangle that covers the list collapses it (the common case of
    // invalidating a whole window again).
    if (rects_.size() > 1) {
        RECT b = Bounds();
        if (Area() == static_cast<long long>(b.right - b.left) * (b.bottom - b.top)) rects_.assign(1, b);
    }
}

void Region::Add(const Region& other) {
    for (const RECT& r : other.rects_) Add(r);
}

void Region::Subtract(const RECT& r) {
    if (gdi::Empty(r) || rects_.empty()) return;
    std::vector<RECT> out;
    for (const RECT& have : rects_) AppendDifference(have, r, out);
    rects_.swap(out);
}

void Region::Subtract(const Region& other) {
    for (const RECT& r : other.rects_) Subtract(r);
}

void Region::Intersect(const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& have : rects_) {
        RECT i = Intersection(have, r);
        if (!gdi::Empty(i)) out.push_back(i);
    }
    rects_.swap(out);
}

void Region::Intersect(const Region& other) {
    std::vector<RECT> out;
    for (const RECT& a : rects_)
        for (const RECT& b : other.rects_) {
            RECT i = Intersection(a, b);
            if (!gdi::Empty(i)) out.push_back(i);
        }
    rects_.swap(out);
}

void Region::Offset(int dx, int dy) {
    for (RECT& r : rects_) r = gdi::Offset(r, dx, dy);
}

}  // namespace platform::gdi
