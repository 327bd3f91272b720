// Pens, brushes, regions, palettes, object queries and deletion, clipping.
#include <algorithm>
#include <climits>
#include <cstring>

#include "gdi/Dc.h"
#include "gdi/Metafile.h"
#include "platform/sysmetrics.h"

using namespace platform::gdi;

namespace {

// The region codes the clipping calls return: no area, one rectangle, or more than one. An
// L-shaped area held as two rectangles gives COMPLEXREGION.
int Kind(const Region& r) {
    if (r.Empty()) return NULLREGION;
    return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Large enough for any surface: what "no clip region" means when a region
// must be made from it.
constexpr RECT kEverything{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27};

}  // namespace

// ---- Pens and brushes ----

HPEN CreatePenIndirect(const LOGPEN* pen) {
    // Fail sets the last error and passes its first argument through, so a refusal here is a null
    // pen with an error code.
    if (!pen) return Fail<HPEN>(nullptr, ERROR_INVALID_PARAMETER);
    int style = static_cast<int>(pen->lopnStyle & PS_STYLE_MASK);
    // Only the bits under PS_STYLE_MASK are compared, and PS_INSIDEFRAME is the highest style
    // accepted.
    if (style > PS_INSIDEFRAME) return Fail<HPEN>(nullptr, ERROR_INVALID_PARAMETER);
    auto p = std::make_shared<PenObject>();
    p->pen = *pen;
    // Only x carries the pen's width, so y is cleared. A negative width becomes 0, which PenInk
    // later draws one pixel wide.
    p->pen.lopnWidth.y = 0;
    if (p->pen.lopnWidth.x < 0) p->pen.lopnWidth.x = 0;
    return static_cast<HPEN>(AddObject(std::move(p)));
}

// Leaves all checking to CreatePenIndirect. A style of -1 becomes a UINT with every bit set, masks
// to 15 and is refused there.
HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN pen{static_cast<UINT>(style), POINT{width, 0}, color};
    return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return Fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER);
    // For this style lbHatch carries a bitmap handle rather than a hatch number. The branch must
    // come before the range check below, which would refuse BS_PATTERN as it lies above
    // BS_HATCHED.
    if (brush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    if (brush->lbStyle > BS_HATCHED || (brush->lbStyle == BS_HATCHED && brush->lbHatch > HS_DIAGCROSS))
        return Fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER);
    auto b = std::make_shared<BrushObject>();
    b->brush = *brush;
    // lbHatch has no meaning for solid and null brushes, so GetObjectA reports 0 for them whatever
    // the caller passed.
    if (b->brush.lbStyle != BS_HATCHED) b->brush.lbHatch = 0;
    return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH b{BS_SOLID, color, 0};
    return CreateBrushIndirect(&b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto bm = Find<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm) return Fail<HBRUSH>(nullptr);
    auto b = std::make_shared<BrushObject>();
    b->brush = LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
    // The brush gets its own pixels, so drawing on the bitmap or deleting it later does not alter
    // the pattern. The handle is kept only to be reported back by GetObjectA.
    b->pattern = std::make_shared<Bitmap>(*bm->pixels);
    b->monoPattern = bm->mono;
    b->patternHandle = bitmap;
    return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH GetSysColorBrush(int index) {
    // One slot for each system colour, filled when that colour is first asked for. Later calls
    // return the same handle, with the colour read at that time.
    static HBRUSH brushes[COLOR_GRADIENTINACTIVECAPTION + 1] = {};
    if (index < 0 || index > COLOR_GRADIENTINACTIVECAPTION) return Fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER);
    if (!brushes[index]) {
        auto b = std::make_shared<BrushObject>();
        b->brush = LOGBRUSH{BS_SOLID, GetSysColor(index), 0};
        // Marked stock so that DeleteObject leaves it in the table. Without this a caller's delete
        // would leave a dead handle in the array above.
        b->stock = true;
        brushes[index] = static_cast<HBRUSH>(AddObject(std::move(b)));
    }
    return brushes[index];
}

// ---- Queries and deletion ----

BOOL DeleteObject(HGDIOBJ object) {
    std::shared_ptr<Object> o = FindObject(object);
    // Icons share the handle table but are not deleted through this call, so their handles fail
    // like unknown ones. A stock object does answer TRUE, although RemoveObject keeps it.
    if (!o || o->kind == kIconKind) return Fail(FALSE);
    RemoveObject(object);
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    std::shared_ptr<Object> o = FindObject(object);
    if (!o) return Fail(0);
    // Shared ending for each kind of object: a null buffer asks for the full size, otherwise as
    // many bytes as fit are copied and counted. With 4 bytes of room for a LOGPEN, 4 are written
    // and 4 returned.
    auto give = [&](const void* data, int n) {
        if (!buffer) return n;
        if (size <= 0) return Fail(0, ERROR_INVALID_PARAMETER);
        int k = std::min(size, n);
        std::memcpy(buffer, data, static_cast<size_t>(k));
        return k;
    };
    switch (o->kind) {
        case OBJ_PEN: {
            const LOGPEN& p = static_cast<PenObject&>(*o).pen;
            return give(&p, sizeof p);
        }
        case OBJ_BRUSH: {
            const auto& b = static_cast<BrushObject&>(*o);
            LOGBRUSH lb = b.brush;
            if (lb.lbStyle == BS_PATTERN) lb.lbHatch = reinterpret_cast<ULONG_PTR>(b.patternHandle);
            return give(&lb, sizeof lb);
        }
        case OBJ_FONT: {
            const LOGFONTA& f = static_cast<FontObject&>(*o).font;
            return give(&f, sizeof f);
        }
        case OBJ_BITMAP: {
            const auto& b = static_cast<BitmapObject&>(*o);
            BITMAP bm{};
            bm.bmWidth = b.pixels->Width();
            bm.bmHeight = b.pixels->Height();
            bm.bmPlanes = 1;
            bm.bmBitsPixel = b.mono ? 1 : 32;
            // Monochrome rows are padded to whole 16-bit words: a width of 17 gives (17 + 15) / 16
            // = 2 words, or 4 bytes. Other bitmaps take 4 bytes a pixel.
            bm.bmWidthBytes = b.mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
            return give(&bm, sizeof bm);
        }
        case OBJ_PAL: {
            // A palette reports its number of entries as a WORD; the colours themselves come from
            // GetPaletteEntries.
            WORD n = static_cast<WORD>(static_cast<PaletteObject&>(*o).entries.size());
            return give(&n, sizeof n);
        }
        default: return Fail(0, ERROR_INVALID_PARAMETER);
    }
}

// ---- Regions ----

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto r = std::make_shared<RegionObject>();
    // The corners may come in any order: (10, 20, 0, 5) gives the rectangle from (0, 5) to (10,
    // 20).
    r->region.Add(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    return static_cast<HRGN>(AddObject(std::move(r)));
}

// ---- Clipping ----

int SelectClipRgn(HDC handle, HRGN region) {
    // Replaces the clip, or removes it when region is null. The result describes what remains
    // visible on the context, not the region passed in.
    Dc* dc = Dc::From(handle);
    if (!dc) return ERROR;
    if (!region) {
        // A printer's page keeps the removal as a region of no slot.
        if (dc->recorder && dc->printer) dc->recorder->Add(META_SELECTCLIPREGION, {-1});
        dc->state.hasClip = false;
        dc->state.clipRegion.Clear();
    } else {
        auto r = Find<RegionObject>(region, OBJ_REGION);
        // Checked before anything is recorded or changed, so a bad handle leaves both the
        // recording and the current clip as they were.
        if (!r) return Fail(ERROR);
        if (dc->recorder && dc->printer) {
            // A printer's page clips to the region's bounds (device = logical there).
            RECT b = r->region.Bounds();
            // The old clip has to be removed first; otherwise the intersection would only narrow
            // it, and the page could not move to a region outside the previous one.
            dc->recorder->Add(META_SELECTCLIPREGION, {-1});
            dc->recorder->Add(META_INTERSECTCLIPRECT, {b.bottom, b.right, b.top, b.left});
        } else if (dc->recorder) {
            int slot = dc->recorder->Slot(region);
            if (slot >= 0) dc->recorder->Add(META_SELECTCLIPREGION, {slot});
        }
        dc->state.hasClip = true;
        // The context takes the region's value and not its handle, so the caller may delete the
        // region afterwards.
        dc->state.clipRegion = r->region;
    }
    return Kind(dc->VisibleDevice());
}

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    Dc* dc = Dc::From(handle);
    if (!dc) return ERROR;
    // Recorded in logical units, before the conversion to device units below, with the parameters
    // in a metafile's reversed order. The context's own clip is updated as well, even while
    // recording.
    if (dc->recorder) dc->recorder->Add(META_INTERSECTCLIPRECT, {bottom, right, top, left});
    RECT r = dc->ToDevice(RECT{left, top, right, bottom});
    if (!dc->state.hasClip) {
        dc->state.hasClip = true;
        // With no clip set, the rectangle becomes the whole clip, as there is nothing yet to
        // intersect.
        dc->state.clipRegion = Region(r);
    } else {
        dc->state.clipRegion.Intersect(r);
    }
    return Kind(dc->VisibleDevice());
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom) {
    Dc* dc = Dc::From(handle);
    if (!dc) return ERROR;
    if (dc->recorder) dc->recorder->Add(META_EXCLUDECLIPRECT, {bottom, right, top, left});
    RECT r = dc->ToDevice(RECT{left, top, right, bottom});
    if (!dc->state.hasClip) {
        dc->state.hasClip = true;
        // Subtraction needs an area to start from, so an absent clip is first written out as a
        // rectangle covering every surface.
        dc->state.clipRegion = Region(kEverything);
    }
    dc->state.clipRegion.Subtract(r);
    return Kind(dc->VisibleDevice());
}

int GetClipBox(HDC handle, RECT* rect) {
    Dc* dc = Dc::From(handle);
    if (!dc || !rect) return ERROR;
    // A recording context reports an empty box, whatever clip has been set on it.
    if (dc->recorder) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    Region v = dc->VisibleDevice();
    RECT b = v.Bounds();
    // The mapping may flip an axis, so the corners are put in order again. If device rows 0 and
    // 100 map to 0 and -100, the box runs from -100 to 0.
    POINT a = dc->ToLogical(b.left, b.top), z = dc->ToLogical(b.right, b.bottom);
    *rect = RECT{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
    return Kind(v);
}

// ---- Palettes ----

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return Fail<HPALETTE>(nullptr, ERROR_INVALID_PARAMETER);
    auto p = std::make_shared<PaletteObject>();
    // palNumEntries must match the array behind palPalEntry, as that many entries are read from
    // it.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(AddObject(std::move(p)));
}

HPALETTE SelectPalette(HDC handle, HPALETTE palette, BOOL) {
    Dc* dc = Dc::From(handle);
    if (!dc) return nullptr;
    auto p = Find<PaletteObject>(palette, OBJ_PAL);
    if (!p) return Fail<HPALETTE>(nullptr);
    if (dc->recorder) {
        int slot = dc->recorder->Slot(palette);
        if (slot >= 0) dc->recorder->Add(META_SELECTPALETTE, {slot});
    }
    // Taken before the selection is overwritten, since the caller needs it to restore the old
    // palette.
    HGDIOBJ previous = dc->state.palette.handle;
    dc->state.palette = Selected<PaletteObject>{palette, p};
    return static_cast<HPALETTE>(previous);
}

UINT RealizePalette(HDC handle) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0xFFFFFFFF;
    if (dc->recorder) {
        dc->recorder->Add(META_REALIZEPALETTE, {});
        return 0;
    }
    // Colours count as realized only on a palette display and with a palette other than the
    // default; then the answer is the palette's full size.
    if (!PaletteDisplay() || dc->state.palette.handle == Stock(DEFAULT_PALETTE)) return 0;
    return static_cast<UINT>(dc->state.palette.object->entries.size());
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto p = Find<PaletteObject>(palette, OBJ_PAL);
    if (!p) return Fail(0u);
    UINT size = static_cast<UINT>(p->entries.size());
    if (!entries) return size;
    if (start >= size) return 0;
    // The check above keeps size - start from wrapping below zero. With 16 entries, start 10 and
    // count 20, 6 are copied.
    UINT n = std::min(count, size - start);
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto p = Find<PaletteObject>(palette, OBJ_PAL);
    if (!p || !entries) return Fail(0u);
    if (p->stock) return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (start >= size) return 0;
    UINT n = std::min(count, size - start);
    // Overwrites existing entries and never adds any; ResizePalette changes the length. Contexts
    // that have this palette selected share the object and see the new colours.
    std::copy_n(entries, n, p->entries.begin() + start);
    return n;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
    auto p = Find<PaletteObject>(palette, OBJ_PAL);
    if (!p || p->stock || count == 0 || count > 1024) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    // Growing appends black entries and shrinking drops those at the end; the entries that remain
    // keep their values.
    p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

BOOL UpdateColors(HDC handle) { return Dc::From(handle) ? TRUE : FALSE; }
