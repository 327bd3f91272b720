// Device contexts: creation, saved states, object selection, colours and
// modes, mapping, device capabilities.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "gdi/Dc.h"
#include "gdi/Metafile.h"
#include "print/Print.h"

namespace platform::gdi {

namespace {

// Contexts the drawing layer made and DeleteDC frees.
std::unordered_map<const Dc*, std::unique_ptr<Dc>>& Owned() {
    // The map owns the contexts, and erasing an entry destroys the context, whose destructor then
    // takes it off the live list.
    static auto* owned = new std::unordered_map<const Dc*, std::unique_ptr<Dc>>();
    return *owned;
}

// The cast is unchecked, so the caller must have matched the object's kind to the slot. The
// returned handle is what callers select again to undo the change.
template <class T>
HGDIOBJ Swap(Selected<T>& slot, HGDIOBJ handle, std::shared_ptr<Object> object) {
    HGDIOBJ previous = slot.handle;
    slot.handle = handle;
    slot.object = std::static_pointer_cast<T>(std::move(object));
    return previous;
}

// The extents of the fixed mapping modes: logical units per screen.
void FixedExtents(DcState& s, int mode) {
    // For a screen 1920 pixels wide at 96 dpi, wmm10 is 1920*254/96 = 5080, that is 508 mm.
    // MM_LOMETRIC then maps 5080 units onto 1920 pixels, and MM_HIENGLISH maps 5080*1000/254 =
    // 20000 units onto them.
    SIZE px = ScreenSize();
    int dpi = LogPixels();
    // Millimetres of the screen in tenths, from its pixels and resolution.
    long long wmm10 = static_cast<long long>(px.cx) * 254 / dpi, hmm10 = static_cast<long long>(px.cy) * 254 / dpi;
    long long wx = 0, wy = 0;
    switch (mode) {
        case MM_LOMETRIC: wx = wmm10, wy = hmm10; break;                             // 0.1 mm
        case MM_HIMETRIC: wx = wmm10 * 10, wy = hmm10 * 10; break;                   // 0.01 mm
        case MM_LOENGLISH: wx = wmm10 * 100 / 254, wy = hmm10 * 100 / 254; break;    // 0.01 inch
        case MM_HIENGLISH: wx = wmm10 * 1000 / 254, wy = hmm10 * 1000 / 254; break;  // 0.001 inch
        case MM_TWIPS: wx = wmm10 * 1440 / 254, wy = hmm10 * 1440 / 254; break;      // 1/1440 inch
        default: return;
    }
    s.windowExt = SIZE{static_cast<LONG>(wx), static_cast<LONG>(wy)};
    // The negative height makes logical y grow upwards in the fixed modes, while device y grows
    // downwards.
    s.viewportExt = SIZE{px.cx, -px.cy};
}

// Makes the two extents give equal units in both directions, shrinking
// the viewport extent of the larger scale.
void Isotropic(DcState& s) {
    // With a zero extent there is no scale to compare, and the divisions below would fail.
    if (!s.windowExt.cx || !s.windowExt.cy || !s.viewportExt.cx || !s.viewportExt.cy) return;
    long long vx = std::llabs(s.viewportExt.cx), vy = std::llabs(s.viewportExt.cy);
    long long wx = std::llabs(s.windowExt.cx), wy = std::llabs(s.windowExt.cy);
    // Compares vx/wx with vy/wy by cross multiplication, without losing fractions. A window of 100
    // by 100 and a viewport of 300 by 200 give 30000 against 20000, so the width shrinks to
    // 100*200/100 = 200. The signs are kept, so a mirrored axis stays mirrored.
    if (vx * wy < vy * wx) {
        long long ny = wy * vx / wx;
        s.viewportExt.cy = static_cast<LONG>(s.viewportExt.cy < 0 ? -ny : ny);
    } else {
        long long nx = wx * vy / wy;
        s.viewportExt.cx = static_cast<LONG>(s.viewportExt.cx < 0 ? -nx : nx);
    }
}

}  // namespace

HDC NewDc(Dc::Role role) {
    auto dc = std::make_unique<Dc>(role);
    HDC h = dc->Handle();
    // The handle was read beforehand because this line empties dc. The context itself does not
    // move, so its address stays valid as both key and handle.
    Owned()[dc.get()] = std::move(dc);
    return h;
}

bool DeleteOwnedDc(HDC handle) { return Owned().erase(reinterpret_cast<const Dc*>(handle)) > 0; }

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateDCA(const char* driver, const char* device, const char* output, const void* devMode) {
    // The driver name takes precedence, and the device name is looked at only when no driver is
    // given. Any other request needs a device name, which is taken as a printer's.
    const char* name = driver ? driver : device;
    if (name && strcasecmp(name, "DISPLAY") == 0) return CreateScreenDc();
    if (!device) return Fail<HDC>(nullptr, ERROR_NOT_SUPPORTED);
    return platform::print::CreatePrinterDc(device, output, devMode);
}

HDC CreateCompatibleDC(HDC dc) {
    // A null handle is accepted, but any other must be live. Nothing is taken from the given
    // context: the new one starts with the default state and the default bitmap.
    if (dc && !Dc::From(dc)) return nullptr;
    return NewDc(Dc::Role::Memory);
}

BOOL DeleteDC(HDC handle) {
    // The live check comes first, so a context deleted twice fails here with error 6 and does not
    // reach the owners' lookups.
    if (!Dc::From(handle)) return FALSE;
    if (DeleteOwnedDc(handle)) return TRUE;
    if (DeleteScreenDc(handle)) return TRUE;
    // A window's context goes back with ReleaseDC.
    return Fail(FALSE, ERROR_INVALID_HANDLE);
}

int SaveDC(HDC handle) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (dc->recorder) dc->recorder->Add(META_SAVEDC, {});
    dc->saved.push_back(dc->state);
    // The answer is the new depth, counted from 1, which RestoreDC accepts as a positive level.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    int depth = static_cast<int>(dc->saved.size());
    // A negative level counts back from the newest save, a positive one names a save. With three
    // saves, -1 gives index 2, the newest, and 2 gives index 1, which also discards the third.
    // Level 0 and levels beyond the stack are refused before anything is recorded or changed.
    int target = level < 0 ? depth + level : level - 1;  // entries to keep
    if (level == 0 || target < 0 || target >= depth) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) dc->recorder->Add(META_RESTOREDC, {level});
    // Copied out first, because the resize below destroys this entry along with the newer ones.
    DcState s = dc->saved[target];
    dc->saved.resize(target);
    bool bitmapChanged = s.bitmap.object != dc->state.bitmap.object;
    dc->state = s;
    if (bitmapChanged && s.bitmap.object) {
        Selected<BitmapObject> b = s.bitmap;
        dc->TargetBitmap(b);
    }
    return TRUE;
}

HGDIOBJ GetStockObject(int which) { return Stock(which); }

DWORD GetObjectType(HGDIOBJ object) {
    if (std::shared_ptr<Object> o = FindObject(object)) return o->kind == kIconKind ? 0 : o->kind;
    // Dc::From sets error 6 when the value is no context either. Putting the earlier error back
    // keeps this probe from showing in the caller's last error.
    DWORD error = GetLastError();
    Dc* dc = Dc::From(reinterpret_cast<HDC>(object));
    SetLastError(error);
    if (!dc) return 0;
    switch (dc->role) {
        case Dc::Role::Memory: return OBJ_MEMDC;
        case Dc::Role::Metafile: return OBJ_METADC;
        default: return OBJ_DC;
    }
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    Dc* dc = Dc::From(handle);
    if (!dc) return nullptr;
    std::shared_ptr<Object> o = FindObject(object);
    if (!o) return Fail<HGDIOBJ>(nullptr);
    // A region is not kept in a slot: it becomes the clip region, and the answer is the region
    // kind cast to a handle, not a previous object.
    if (o->kind == OBJ_REGION) {
        int kind = SelectClipRgn(handle, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    // A negative slot means there is nothing to record, but the selection still takes effect in
    // the state below.
    if (dc->recorder && o->kind != OBJ_BITMAP) {
        int slot = dc->recorder->Slot(object);
        if (slot >= 0) dc->recorder->Add(META_SELECTOBJECT, {slot});
    }
    DcState& s = dc->state;
    switch (o->kind) {
        case OBJ_PEN: return Swap(s.pen, object, o);
        case OBJ_BRUSH: return Swap(s.brush, object, o);
        case OBJ_FONT: return Swap(s.font, object, o);
        case OBJ_BITMAP: {
            if (dc->role != Dc::Role::Memory) return Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
            auto b = std::static_pointer_cast<BitmapObject>(o);
            // A bitmap can be the target of one memory context at a time. Selecting it again into
            // the same context is allowed, and stock bitmaps pass because TargetBitmap never marks
            // them.
            if (b->selectedIn && b->selectedIn != dc) return Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
            // Must be read before TargetBitmap, which overwrites the slot.
            HGDIOBJ previous = s.bitmap.handle;
            dc->TargetBitmap(Selected<BitmapObject>{object, b});
            // A new surface drops the clip region made for the old one.
            s.hasClip = false;
            s.clipRegion.Clear();
            return previous;
        }
        // Palettes also end here: they have a slot in the state, but this call does not fill it.
        default: return Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
    }
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    Dc* dc = Dc::From(handle);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN: return dc->state.pen.handle;
        case OBJ_BRUSH: return dc->state.brush.handle;
        case OBJ_FONT: return dc->state.font.handle;
        case OBJ_PAL: return dc->state.palette.handle;
        case OBJ_BITMAP: return dc->state.bitmap.handle;
        default: return Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
    }
}

// The colour is stored as given, palette references included, and Dc::Resolve looks them up later.
// Failure answers CLR_INVALID because 0 is a valid colour, black.
COLORREF SetBkColor(HDC handle, COLORREF color) {
    Dc* dc = Dc::From(handle);
    if (!dc) return CLR_INVALID;
    if (dc->recorder) dc->recorder->Add(META_SETBKCOLOR, Params().Long(color));
    return std::exchange(dc->state.bkColor, color);
}
COLORREF GetBkColor(HDC handle) {
    Dc* dc = Dc::From(handle);
    return dc ? dc->state.bkColor : CLR_INVALID;
}
COLORREF SetTextColor(HDC handle, COLORREF color) {
    Dc* dc = Dc::From(handle);
    if (!dc) return CLR_INVALID;
    if (dc->recorder) dc->recorder->Add(META_SETTEXTCOLOR, Params().Long(color));
    return std::exchange(dc->state.textColor, color);
}
COLORREF GetTextColor(HDC handle) {
    Dc* dc = Dc::From(handle);
    return dc ? dc->state.textColor : CLR_INVALID;
}

namespace {
// A setter of one small mode value: 0 and error 87 for a value outside [lo, hi].
int SetMode(HDC handle, int value, int lo, int hi, int DcState::*field, uint16_t function) {
    // The field pointer lets one body serve all the modes. The range is checked before recording,
    // so a refused value never reaches the metafile. The callers' ranges all start at 1, which
    // leaves 0 free to mean failure.
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (value < lo || value > hi) return Fail(0, ERROR_INVALID_PARAMETER);
    if (dc->recorder) dc->recorder->Add(function, {value});
    return std::exchange(dc->state.*field, value);
}
int GetMode(HDC handle, int DcState::*field) {
    Dc* dc = Dc::From(handle);
    return dc ? dc->state.*field : 0;
}
}  // namespace

int SetBkMode(HDC dc, int mode) { return SetMode(dc, mode, TRANSPARENT, OPAQUE, &DcState::bkMode, META_SETBKMODE); }
int GetBkMode(HDC dc) { return GetMode(dc, &DcState::bkMode); }
int SetROP2(HDC dc, int mode) { return SetMode(dc, mode, R2_BLACK, R2_WHITE, &DcState::rop2, META_SETROP2); }
int SetPolyFillMode(HDC dc, int mode) {
    return SetMode(dc, mode, ALTERNATE, WINDING, &DcState::polyFillMode, META_SETPOLYFILLMODE);
}
int SetStretchBltMode(HDC dc, int mode) {
    return SetMode(dc, mode, BLACKONWHITE, HALFTONE, &DcState::stretchMode, META_SETSTRETCHBLTMODE);
}

// ---- Mapping ----

int SetMapMode(HDC handle, int mode) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return Fail(0, ERROR_INVALID_PARAMETER);
    if (dc->recorder) dc->recorder->Add(META_SETMAPMODE, {mode});
    DcState& s = dc->state;
    int previous = s.mapMode;
    // Setting the current mode again is recorded but leaves the extents alone, so extents the
    // caller chose for MM_ISOTROPIC or MM_ANISOTROPIC survive.
    if (mode == previous) return previous;
    s.mapMode = mode;
    if (mode == MM_TEXT) {
        s.windowExt = s.viewportExt = SIZE{1, 1};
    } else if (mode == MM_ISOTROPIC) {
        // Starts from the metric extents, as the fixed modes do.
        FixedExtents(s, MM_LOMETRIC);
    } else if (mode != MM_ANISOTROPIC) {
        FixedExtents(s, mode);
    }
    return previous;
}

int GetMapMode(HDC handle) {
    Dc* dc = Dc::From(handle);
    return dc ? dc->state.mapMode : 0;
}

namespace {
BOOL SetOrg(HDC handle, int x, int y, POINT* previous, POINT DcState::*field, uint16_t function, bool offset) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    // p refers to the live field, so the previous value has to be copied out before the assignment
    // at the end.
    POINT& p = dc->state.*field;
    if (previous) *previous = p;
    // An offset is turned into an absolute position before recording, which is why the offset
    // calls pass the same record type as the set calls. Origin (10, 20) moved by (5, 3) records
    // {23, 15}, y first as metafile records hold it, and stores (15, 23).
    if (offset) {
        x += p.x;
        y += p.y;
    }
    if (dc->recorder) dc->recorder->Add(function, {y, x});
    p = POINT{x, y};
    return TRUE;
}
BOOL SetExt(HDC handle, int x, int y, SIZE* previous, SIZE DcState::*field, uint16_t function) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    DcState& s = dc->state;
    if (previous) *previous = s.*field;
    // While recording, the extent is stored as given in any mapping mode, without the zero check
    // or the isotropic adjustment below.
    if (dc->recorder) {
        dc->recorder->Add(function, {y, x});
        s.*field = SIZE{x, y};
        return TRUE;
    }
    // In MM_TEXT and the fixed modes the extents belong to the mode, so the call succeeds without
    // changing them. The previous extent has already been answered.
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;
    // Either extent serves as a divisor, the window's in ToDevice and the viewport's in ToLogical.
    if (x == 0 || y == 0) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    s.*field = SIZE{x, y};
    // The adjustment overwrites the stored viewport extent and only ever shrinks it. A later
    // change of the window extent starts from the shrunken value, so the order of the two calls
    // affects the result.
    if (s.mapMode == MM_ISOTROPIC) Isotropic(s);
    return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
    return SetOrg(dc, x, y, previous, &DcState::windowOrg, META_SETWINDOWORG, false);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    return SetOrg(dc, x, y, previous, &DcState::viewportOrg, META_SETVIEWPORTORG, false);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous) {
    return SetOrg(dc, dx, dy, previous, &DcState::windowOrg, META_SETWINDOWORG, true);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
    return SetOrg(dc, dx, dy, previous, &DcState::viewportOrg, META_SETVIEWPORTORG, true);
}
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
    return SetExt(dc, x, y, previous, &DcState::windowExt, META_SETWINDOWEXT);
}
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
    return SetExt(dc, x, y, previous, &DcState::viewportExt, META_SETVIEWPORTEXT);
}

namespace {
template <class T>
BOOL GetField(HDC handle, T* out, T DcState::*field) {
    Dc* dc = Dc::From(handle);
    if (!dc || !out) return FALSE;
    *out = dc->state.*field;
    return TRUE;
}
}  // namespace

BOOL GetWindowExtEx(HDC dc, SIZE* s) { return GetField(dc, s, &DcState::windowExt); }
BOOL GetViewportExtEx(HDC dc, SIZE* s) { return GetField(dc, s, &DcState::viewportExt); }

BOOL LPtoDP(HDC handle, POINT* points, int count) {
    Dc* dc = Dc::From(handle);
    // A null array is accepted when count is zero or negative, and the call then succeeds without
    // doing anything. Otherwise the points are converted in place.
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = dc->ToDevice(points[i]);
    return TRUE;
}

BOOL DPtoLP(HDC handle, POINT* points, int count) {
    Dc* dc = Dc::From(handle);
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = dc->ToLogical(points[i].x, points[i].y);
    return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long p = static_cast<long long>(number) * numerator;
    long long d = denominator;
    // Rounding is done on magnitudes and the sign is put back at the end, so halves go away from
    // zero: 7*3/2 gives (21+1)/2 = 11, and -7*3/2 gives -11.
    bool negative = (p < 0) != (d < 0);
    unsigned long long ap = static_cast<unsigned long long>(p < 0 ? -p : p);
    unsigned long long ad = static_cast<unsigned long long>(d < 0 ? -d : d);
    unsigned long long q = (ap + ad / 2) / ad;
    // A negative result may be one larger in magnitude, since INT_MIN is -2147483648. Anything
    // beyond answers -1, as a zero denominator does, so callers cannot tell these from a true
    // result of -1.
    if (q > static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0)) return -1;
    return negative ? static_cast<int>(-static_cast<long long>(q)) : static_cast<int>(q);
}

// ---- Device capabilities ----

int GetDeviceCaps(HDC handle, int index) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    // A printer's context answers from its own device, so none of the screen values below apply to
    // it.
    if (dc->printer) return platform::print::PrinterCaps(*dc->printer, index);
    SIZE s = ScreenSize();
    int dpi = dc->logPixels > 0 ? dc->logPixels : LogPixels();
    bool palette = PaletteDisplay();
    switch (index) {
        case DRIVERVERSION: return 0x400;
        case TECHNOLOGY: return DT_RASDISPLAY;
        // An inch is 25.4 mm, and scaling both sides by ten keeps this in integers: 1920 pixels at
        // 96 dpi give 1920*254/960 = 508 mm. A context with its own logPixels changes this size as
        // well as LOGPIXELSX.
        case HORZSIZE: return MulDiv(s.cx, 254, dpi * 10);
        case VERTSIZE: return MulDiv(s.cy, 254, dpi * 10);
        case HORZRES: return s.cx;
        case VERTRES: return s.cy;
        case BITSPIXEL: return palette ? 8 : 32;
        case PLANES: return 1;
        case NUMBRUSHES:
        case NUMPENS:
        case NUMCOLORS: return palette ? 20 : -1;
        case NUMFONTS: return 0;
        case CURVECAPS:
        case LINECAPS:
        case POLYGONALCAPS:
        case TEXTCAPS: return 0xFF;
        case CLIPCAPS: return 1;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                   RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
        case ASPECTX:
        case ASPECTY: return 36;
        case ASPECTXY: return 51;
        case LOGPIXELSX:
        case LOGPIXELSY: return dpi;
        case SIZEPALETTE: return palette ? 256 : 0;
        case NUMRESERVED: return palette ? 20 : 0;
        case COLORRES: return palette ? 18 : 24;
        default: return 0;
    }
}

namespace platform::gdi {

void SetDeviceLogPixels(HDC handle, int dpi) {
    // Zero or a negative value removes the override, and GetDeviceCaps then reports the screen's
    // resolution again. An unknown handle changes nothing but the last error.
    if (Dc* dc = Dc::From(handle)) dc->logPixels = dpi > 0 ? dpi : 0;
}

}  // namespace platform::gdi
