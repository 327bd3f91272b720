// Dc, a device context of the drawing layer: its target bitmap, origin, clip and mapping between logical and device
// coordinates, and the selected objects.
#include "gdi/Dc.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <unordered_set>

#include "gdi/Metafile.h"

namespace platform::gdi {

namespace {

// The set is allocated once and never freed, so a context destroyed late in program exit can still
// remove itself from it.
std::unordered_set<const Dc*>& Live() {
    static auto* live = new std::unordered_set<const Dc*>();
    return *live;
}

struct Display {
    int dpi = 96;
    bool palette = false;
};

Display& D() {
    static auto* d = new Display();
    return *d;
}

// v * num / den rounded to the nearest, halves away from zero.
int ScaleRound(long long v, long long num, long long den) {
    // A zero divisor answers 0, so a zero extent maps every coordinate onto the origin instead of
    // dividing by zero.
    if (den == 0) return 0;
    long long p = v * num;
    if (den < 0) {
        p = -p;
        den = -den;
    }
    // Integer division cuts towards zero, so half the divisor is added away from zero first: 5/2
    // becomes (5+1)/2 = 3 and -5/2 becomes (-5-1)/2 = -3. This needs the positive divisor made
    // above.
    long long q = (p >= 0 ? p + den / 2 : p - den / 2) / den;
    return static_cast<int>(q);
}

template <class T>
void Pick(Selected<T>& slot, int stock, DWORD kind) {
    slot.handle = Stock(stock);
    slot.object = Find<T>(slot.handle, kind);
}

void InitState(DcState& s) {
    Pick(s.pen, BLACK_PEN, OBJ_PEN);
    Pick(s.brush, WHITE_BRUSH, OBJ_BRUSH);
    Pick(s.font, SYSTEM_FONT, OBJ_FONT);
    Pick(s.palette, DEFAULT_PALETTE, OBJ_PAL);
}

}  // namespace

Dc::Dc(Role r) : role(r) {
    InitState(state);
    if (role == Role::Memory) {
        Selected<BitmapObject> b;
        b.handle = DefaultBitmap();
        b.object = Find<BitmapObject>(b.handle, OBJ_BITMAP);
        TargetBitmap(b);
    }
    Live().insert(this);
}

// The copy shares the bitmap and takes over the saved states, but starts without recorder, printer
// or pane flag. The selected bitmap's selectedIn still names the original context, which is why
// the destructor compares it with this before clearing it.
Dc::Dc(const Dc& o)
    : bitmap(o.bitmap), origin(o.origin), clip(o.clip), mono(o.mono), role(o.role), screen(o.screen), logPixels(o.logPixels), state(o.state), saved(o.saved) {
    Live().insert(this);
}

Dc::~Dc() {
    Live().erase(this);
    if (state.bitmap.object && state.bitmap.object->selectedIn == this) state.bitmap.object->selectedIn = nullptr;
}

Dc* Dc::From(HDC handle) {
    Dc* dc = reinterpret_cast<Dc*>(handle);
    // The address is looked up before anything is read through it, so a stale or made-up handle is
    // refused without being dereferenced.
    if (!handle || !Live().count(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return dc;
}

void Dc::TargetBitmap(const Selected<BitmapObject>& b) {
    // The old bitmap is released before the new one is marked, so selecting the same bitmap again
    // ends with the mark set.
    if (state.bitmap.object && state.bitmap.object->selectedIn == this) state.bitmap.object->selectedIn = nullptr;
    state.bitmap = b;
    // Stock bitmaps are never marked, so several contexts can hold one at the same time.
    if (!b.object->stock) b.object->selectedIn = this;
    bitmap = b.object->pixels;
    mono = b.object->mono;
    origin = POINT{0, 0};
    clip = Region(bitmap->Bounds());
}

// With window origin 10, window extent 100, viewport extent 50 and viewport origin 0, logical x 30
// gives (30-10)*50/100 = 10. The subtraction is done in 64 bits so that it cannot overflow.
POINT Dc::ToDevice(int x, int y) const {
    const DcState& s = state;
    if (s.mapMode == MM_TEXT) return POINT{x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y};
    return POINT{
        ScaleRound(static_cast<long long>(x) - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x,
        ScaleRound(static_cast<long long>(y) - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y};
}

POINT Dc::ToLogical(int x, int y) const {
    const DcState& s = state;
    if (s.mapMode == MM_TEXT) return POINT{x - s.viewportOrg.x + s.windowOrg.x, y - s.viewportOrg.y + s.windowOrg.y};
    return POINT{
        ScaleRound(static_cast<long long>(x) - s.viewportOrg.x, s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x,
        ScaleRound(static_cast<long long>(y) - s.viewportOrg.y, s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y};
}

// The corners are sorted after mapping because extents of opposite sign swap left with right or
// top with bottom.
RECT Dc::ToDevice(const RECT& r) const {
    POINT a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Lengths ignore the origins and the signs of the extents, so a mirrored axis does not turn a
// positive width negative.
int Dc::WidthToDevice(int w) const {
    if (state.mapMode == MM_TEXT) return w;
    return ScaleRound(w, std::abs(state.viewportExt.cx), std::abs(state.windowExt.cx));
}
int Dc::HeightToDevice(int h) const {
    if (state.mapMode == MM_TEXT) return h;
    return ScaleRound(h, std::abs(state.viewportExt.cy), std::abs(state.windowExt.cy));
}
int Dc::WidthToLogical(int w) const {
    if (state.mapMode == MM_TEXT) return w;
    return ScaleRound(w, std::abs(state.windowExt.cx), std::abs(state.viewportExt.cx));
}
int Dc::HeightToLogical(int h) const {
    if (state.mapMode == MM_TEXT) return h;
    return ScaleRound(h, std::abs(state.windowExt.cy), std::abs(state.viewportExt.cy));
}

Region Dc::VisibleDevice() const {
    Region r = clip;
    if (bitmap) r.Intersect(bitmap->Bounds());
    // The window clip is in bitmap coordinates and the own clip in device pixels, so the shift
    // must come between the two intersections. MakeTarget moves the own clip the other way
    // instead.
    r.Offset(-origin.x, -origin.y);
    if (state.hasClip) r.Intersect(state.clipRegion);
    return r;
}

Target Dc::MakeTarget() const {
    Target t;
    if (!bitmap || recorder) return t;
    t.bitmap = bitmap.get();
    t.mono = mono;
    Region r = clip;
    r.Intersect(bitmap->Bounds());
    if (state.hasClip) {
        // A copy is shifted, since the state's region must stay in device pixels for the next
        // call.
        Region own = state.clipRegion;
        own.Offset(origin.x, origin.y);
        r.Intersect(own);
    }
    t.clip = r.Rects();
    return t;
}

COLORREF Dc::Resolve(COLORREF color) const {
    // A high byte of 1 marks a palette index in the low 16 bits: 0x01000003 picks entry 3. An
    // index past the end gives black.
    if ((color >> 24) == 0x01) {
        const auto& pal = state.palette.object;
        size_t i = color & 0xFFFF;
        if (pal && i < pal->entries.size()) {
            const PALETTEENTRY& e = pal->entries[i];
            return RGB(e.peRed, e.peGreen, e.peBlue);
        }
        return 0;
    }
    return color & 0x00FFFFFF;
}

uint32_t Dc::Ink(COLORREF color) const {
    uint32_t argb = ArgbOf(Resolve(color));
    return mono ? ToMono(argb) : argb;
}

int LogPixels() { return D().dpi; }
bool PaletteDisplay() { return D().palette; }

void SetPaletteDisplay(bool on) { D().palette = on; }

}  // namespace platform::gdi
