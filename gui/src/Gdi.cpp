// Owning wrappers of the drawing layer: DCHolder and its WindowDC, DisplayDC and MemoryDC that put back what
// they selected, SysColor brushes and SysPen pens that follow the colour scheme, and the SysObject observers.
#include "gui/Gdi.h"

#include <map>
#include <memory>

#include "core/Error.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/paint.h"

namespace {

// Error codes that ShowQuietly raises when a GDI delete call returns zero: this one for objects,
// the next one for device contexts.
constexpr int32_t kErrDeleteObject = 760;
constexpr int32_t kErrDeleteDC = 761;

// Head of the intrusive list of live SysObject observers. It is constant-initialised, so an
// observer with static storage can link itself in during dynamic initialisation, whatever order
// the source files are initialised in.
constinit SysObject* sysHead = nullptr;

// A deletion failure is reported and forgotten: these run in destructors.
void ShowQuietly(int32_t code) noexcept {
    // The inner try turns the code into an Error and hands it to the shell. The outer one catches
    // whatever building or showing it throws, because an exception leaving this noexcept function
    // would end the program.
    try {
        try {
            throw Error(code);
        } catch (const Error& e) {
            Shell().ShowError(e);
        }
    } catch (...) {
        // A box that cannot be shown (this runs in destructors) is no new failure.
    }
}

}  // namespace

// A null handle is skipped silently, so callers may pass the result of a failed creation or an
// already cleared member. A refused deletion is shown, not thrown.
void DeleteGdiObject(HGDIOBJ object) {
    if (object && !DeleteObject(object)) ShowQuietly(kErrDeleteObject);
}

void DeleteGdiDC(HDC dc) {
    if (dc && !DeleteDC(dc)) ShowQuietly(kErrDeleteDC);
}

// ---- DCHolder ----

void DCHolder::SelectDefaults() {
    // These go through the same saving selectors as later choices, so Restore has an earlier
    // object to put back for each slot that was filled.
    SelectBrush(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectPen(static_cast<HPEN>(GetStockObject(WHITE_PEN)));
    SelectFont(static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)));
}

// Selects the object, keeps what it displaced in the oldBitmap slot for Restore, and also returns
// it to the caller.
HGDIOBJ DCHolder::SelectSaved(HGDIOBJ object) {
    HGDIOBJ old = SelectObject(dc, object);
    Remember(oldBitmap, old);
    return old;
}

// Only the first change stores the previous colour, so after several calls Restore still returns
// to the colour the context came with. CLR_INVALID marks that nothing has been stored yet and is
// not a colour a context can hold.
void DCHolder::SetBkColor(COLORREF c) {
    COLORREF old = ::SetBkColor(dc, c);
    if (oldBk == CLR_INVALID) oldBk = old;
}

void DCHolder::SetTextColor(COLORREF c) {
    COLORREF old = ::SetTextColor(dc, c);
    if (oldText == CLR_INVALID) oldText = old;
}

// Zero can mark an empty slot here because the real background modes are TRANSPARENT (1) and
// OPAQUE (2).
void DCHolder::SetBkMode(int mode) {
    int old = ::SetBkMode(dc, mode);
    if (!oldBkMode) oldBkMode = old;
}

// Puts back each saved object and setting, then empties the slots, so a second call changes
// nothing. It must run while dc is still valid, which is why the destructors below call it before
// they release or delete the context.
void DCHolder::Restore() {
    if (!dc) return;
    for (HGDIOBJ* slot : {&oldBrush, &oldPen, &oldFont, &oldBitmap}) {
        if (*slot) SelectObject(dc, *slot);
        *slot = nullptr;
    }
    if (oldBk != CLR_INVALID) ::SetBkColor(dc, oldBk);
    if (oldText != CLR_INVALID) ::SetTextColor(dc, oldText);
    if (oldBkMode) ::SetBkMode(dc, oldBkMode);
    oldBk = oldText = CLR_INVALID;
    oldBkMode = 0;
}

WindowDC::WindowDC(HWND hwnd_, HFONT font, WholeWindow whole)
    : DCHolder(whole == WholeWindow::Yes ? GetWindowDC(hwnd_) : GetDC(hwnd_)), hwnd(hwnd_) {
    SelectDefaults();
    if (font) SelectFont(font);
}

// A context from GetWindowDC or GetDC is borrowed and goes back through ReleaseDC with the same
// window. The display and memory contexts below are created, so they are deleted instead.
WindowDC::~WindowDC() {
    Restore();
    if (dc) ReleaseDC(hwnd, dc);
    dc = nullptr;
}

DisplayDC::DisplayDC() : DCHolder(CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) { SelectDefaults(); }

DisplayDC::~DisplayDC() {
    Restore();
    DeleteGdiDC(dc);
    dc = nullptr;
}

MemoryDC::MemoryDC() : DCHolder(CreateCompatibleDC(nullptr)) { SelectDefaults(); }

MemoryDC::~MemoryDC() {
    Restore();
    DeleteGdiDC(dc);
    dc = nullptr;
}

// ---- System objects ----

SysObject::SysObject() : next(sysHead) { sysHead = this; }

SysObject::~SysObject() {
    // Walks the links rather than the nodes, so removing the head and removing an inner observer
    // are the same assignment.
    for (SysObject** link = &sysHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

void NotifySysObjects(int code) {
    for (SysObject* o = sysHead; o;) {
        // The successor is read before the call, so an observer that unlinks and destroys itself
        // in OnSysChange does not break the walk.
        SysObject* following = o->next;
        o->OnSysChange(code);
        o = following;
    }
}

// Takes ownership of the new handle and deletes the old one. Copies of the old handle become
// invalid here, so code should keep the Brush and read its handle when drawing.
void Brush::Replace(HBRUSH brush) {
    DeleteGdiObject(handle);
    handle = brush;
}

void Pen::Replace(HPEN pen) {
    DeleteGdiObject(handle);
    handle = pen;
}

SysColor::SysColor(int index_) : Brush(CreateSolidBrush(GetSysColor(index_))), colour(GetSysColor(index_)), index(index_) {}

// The cached colour and the brush are renewed together, so they keep describing the same system
// colour index.
void SysColor::OnSysChange(int code) {
    if (code != kSysColorsChanged) return;
    colour = GetSysColor(index);
    Replace(CreateSolidBrush(colour));
}

SysPen::SysPen(int index_, int style_) : Pen(CreatePen(style_, 1, GetSysColor(index_))), index(index_), style(style_) {}

void SysPen::OnSysChange(int code) {
    if (code == kSysColorsChanged) Replace(CreatePen(style, 1, GetSysColor(index)));
}

namespace {
// Uses the window colour unless it equals the button face, where it would not stand out; the
// button shadow replaces it then.
COLORREF DisabledColour() {
    COLORREF window = GetSysColor(COLOR_WINDOW);
    return window == GetSysColor(COLOR_BTNFACE) ? GetSysColor(COLOR_BTNSHADOW) : window;
}
}  // namespace

DisColors::DisColors() : Brush(CreateSolidBrush(DisabledColour())), colour(DisabledColour()) {}

void DisColors::OnSysChange(int code) {
    if (code != kSysColorsChanged) return;
    colour = DisabledColour();
    Replace(CreateSolidBrush(colour));
}

// Creates one brush per colour index on first request and keeps it until static destruction. The
// returned reference stays valid as the map grows, but its handle changes when the system colours
// do.
SysColor& SysColorBrush(int index) {
    static std::map<int, std::unique_ptr<SysColor>> brushes;
    auto& b = brushes[index];
    if (!b) b = std::make_unique<SysColor>(index);
    return *b;
}

SysPen& SysColorPen(int index) {
    static std::map<int, std::unique_ptr<SysPen>> pens;
    auto& p = pens[index];
    if (!p) p = std::make_unique<SysPen>(index);
    return *p;
}

SysPen& DottedPen() {
    static SysPen dotted(COLOR_WINDOWTEXT, PS_DOT);
    return dotted;
}

DisColors& DisabledBrush() {
    static DisColors brush;
    return brush;
}

Brush& CheckerBrush() {
    static Brush checker([] {
        // Monochrome rows are padded to 2 bytes.
        static const uint8_t rows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
        // A pattern brush keeps its own copy of the bitmap, so the bitmap can be deleted straight
        // after this.
        HBRUSH brush = CreatePatternBrush(pattern);
        DeleteGdiObject(pattern);
        return brush;
    }());
    return checker;
}

// ---- Metrics and capabilities ----

void SysMetrics::Read() {
    cyHScroll = GetSystemMetrics(SM_CYHSCROLL);
    cxHScroll = GetSystemMetrics(SM_CXHSCROLL);
    cyVScroll = GetSystemMetrics(SM_CYVSCROLL);
    cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
    cyFrame = GetSystemMetrics(SM_CYFRAME);
    cxFrame = GetSystemMetrics(SM_CXFRAME);
    cyCaption = GetSystemMetrics(SM_CYCAPTION);
    cxBorder = GetSystemMetrics(SM_CXBORDER);
    cyBorder = GetSystemMetrics(SM_CYBORDER);
}

// Rereads the metrics after a font change and tells the observers once if one of the seven
// compared values differs. That nested notification reaches this object too, but its code is not
// kFontsChanged, so it returns at once.
void SysMetrics::OnSysChange(int code) {
    if (code != kFontsChanged) return;
    int before[] = {cyHScroll, cxHScroll, cyVScroll, cxVScroll, cyFrame, cxFrame, cyCaption};
    int border[] = {cxBorder, cyBorder};
    Read();
    // The border widths are put back to the values from before Read, so a font change never alters
    // them and they take no part in the comparison.
    cxBorder = border[0];
    cyBorder = border[1];
    int after[] = {cyHScroll, cxHScroll, cyVScroll, cxVScroll, cyFrame, cxFrame, cyCaption};
    for (int i = 0; i < 7; ++i) {
        if (before[i] != after[i]) {
            NotifySysObjects(kMetricsChanged);
            return;
        }
    }
}

SysMetrics& Metrics() {
    static SysMetrics metrics;
    return metrics;
}

namespace {
ScreenCaps& Caps() {
    static ScreenCaps caps{};
    return caps;
}
// Set after the first query. ScreenCapabilities fills the shared structure on demand, and
// RereadScreenCapabilities refreshes it in place, so references handed out earlier see the new
// values.
bool capsRead = false;
}  // namespace

void RereadScreenCapabilities() {
    DisplayDC display;
    HDC dc = display.dc;
    ScreenCaps& c = Caps();
    c.logPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
    c.logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    c.vertSize = GetDeviceCaps(dc, VERTSIZE);
    c.horzSize = GetDeviceCaps(dc, HORZSIZE);
    c.vertRes = GetDeviceCaps(dc, VERTRES);
    c.horzRes = GetDeviceCaps(dc, HORZRES);
    c.bitsPixel = GetDeviceCaps(dc, BITSPIXEL);
    // The palette size is meaningful just for devices that report RC_PALETTE; the others get 0.
    c.sizePalette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) ? GetDeviceCaps(dc, SIZEPALETTE) : 0;
    c.workPixelsX = c.logPixelsX;
    c.workPixelsY = c.logPixelsY;
    capsRead = true;
}

const ScreenCaps& ScreenCapabilities() {
    if (!capsRead) RereadScreenCapabilities();
    return Caps();
}
