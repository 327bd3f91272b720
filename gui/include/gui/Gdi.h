// Owning wrappers of the drawing layer: device contexts that put back what
// they changed, brushes and pens of system colours that rebuild themselves
// when the colour scheme changes, the observer list of system changes, the
// cached system metrics and screen capabilities.
//
// Every window, control and screen object draws through these. Deleting a
// drawing object or context never throws: a failure is shown as error 760
// ("Error deleting GDI object") or 761 ("Error deleting display context").
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/sysmetrics.h"
#include "platform/wintypes.h"

// ---- Device contexts ----

// Deletes a drawing object / a created context; null does nothing. A failure
// is shown (760 / 761) and swallowed.
void DeleteGdiObject(HGDIOBJ object);
void DeleteGdiDC(HDC dc);

// A context and the values it had before this holder changed them. Each old
// value is remembered only the first time it is replaced; Restore puts them
// back and forgets them. The destructor restores.
class DCHolder {
public:
    explicit DCHolder(HDC dc_ = nullptr) : dc(dc_) {}
    DCHolder(const DCHolder&) = delete;
    DCHolder& operator=(const DCHolder&) = delete;
    virtual ~DCHolder() { Restore(); }

    // The white stock brush, the white stock pen and SYSTEM_FIXED_FONT.
    void SelectDefaults();
    HGDIOBJ Select(HGDIOBJ object) { return SelectObject(dc, object); }
    // Remembers the first object this replaces (a bitmap, usually).
    HGDIOBJ SelectSaved(HGDIOBJ object);
    void SelectBrush(HBRUSH brush) { Remember(oldBrush, SelectObject(dc, brush)); }
    void SelectPen(HPEN pen) { Remember(oldPen, SelectObject(dc, pen)); }
    void SelectFont(HFONT font) { Remember(oldFont, SelectObject(dc, font)); }
    void SetBkColor(COLORREF c);
    void SetTextColor(COLORREF c);
    void SetBkMode(int mode);
    void Restore();

    HDC dc;

private:
    static void Remember(HGDIOBJ& slot, HGDIOBJ old) {
        if (!slot) slot = old;
    }
    HGDIOBJ oldBrush = nullptr;
    HGDIOBJ oldPen = nullptr;
    HGDIOBJ oldFont = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    COLORREF oldBk = CLR_INVALID;  // CLR_INVALID: nothing to restore
    COLORREF oldText = CLR_INVALID;
    int oldBkMode = 0;
};

enum class WholeWindow { No, Yes };

// GetDC of the client area (or GetWindowDC) with the defaults selected and
// an optional font; the destructor restores and releases it.
class WindowDC : public DCHolder {
public:
    explicit WindowDC(HWND hwnd, HFONT font = nullptr, WholeWindow whole = WholeWindow::No);
    ~WindowDC() override;
    HWND hwnd;
};

// CreateDCA("DISPLAY") with the defaults; restored and deleted at the end.
class DisplayDC : public DCHolder {
public:
    DisplayDC();
    ~DisplayDC() override;
};

// CreateCompatibleDC(null) with the defaults; restored and deleted at the end.
class MemoryDC : public DCHolder {
public:
    MemoryDC();
    ~MemoryDC() override;
};

// ---- System objects ----

constexpr int kSysColorsChanged = 21;     // WM_SYSCOLORCHANGE
constexpr int kSettingsChanged = 26;      // WM_WININICHANGE
constexpr int kFontsChanged = 29;         // WM_FONTCHANGE
constexpr int kDateFormatChanged = 20480;
constexpr int kMetricsChanged = 20482;    // SysMetrics saw a metric change

// Told of changes of the system. The constructor links the object at the
// head of one global list, the destructor unlinks it.
class SysObject {
public:
    SysObject();
    SysObject(const SysObject&) = delete;
    SysObject& operator=(const SysObject&) = delete;
    virtual void OnSysChange(int code) = 0;
    virtual ~SysObject();

    SysObject* next = nullptr;  // the object linked before this one
};
// Calls OnSysChange of every listed object, newest first. An object may
// delete itself from its OnSysChange.
void NotifySysObjects(int code);

// An owned brush / pen; the destructor deletes it (DeleteGdiObject).
class Brush {
public:
    explicit Brush(HBRUSH brush = nullptr) : handle(brush) {}
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    virtual ~Brush() { DeleteGdiObject(handle); }
    void Replace(HBRUSH brush);

    HBRUSH handle;  // owned
};

class Pen {
public:
    explicit Pen(HPEN pen = nullptr) : handle(pen) {}
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
    virtual ~Pen() { DeleteGdiObject(handle); }
    void Replace(HPEN pen);

    HPEN handle;  // owned
};

// A solid brush of a system colour, rebuilt on a colour change.
class SysColor : public Brush, public SysObject {
public:
    explicit SysColor(int index);
    void OnSysChange(int code) override;

    COLORREF colour;  // the colour of the brush
    int index;        // COLOR_ index
};

// A one-pixel pen of a system colour in a style of its own, rebuilt in the
// new colour (same style) on a colour change.
class SysPen : public Pen, public SysObject {
public:
    SysPen(int index, int style = PS_SOLID);
    void OnSysChange(int code) override;

    int index;  // COLOR_ index
    int style;  // PS_ style
};

// The background of disabled fields: COLOR_WINDOW, or COLOR_BTNSHADOW when
// the window colour is the button face (so the field stays visible on a
// grey window).
class DisColors : public Brush, public SysObject {
public:
    DisColors();
    void OnSysChange(int code) override;
    COLORREF colour;
};

// The global objects, made on first use and kept to the end.
SysColor& SysColorBrush(int index);  // one of the twelve brushes of system colours
SysPen& SysColorPen(int index);      // solid pens of the seven pen colours
SysPen& DottedPen();                 // COLOR_WINDOWTEXT, PS_DOT
DisColors& DisabledBrush();
Brush& CheckerBrush();               // 8 x 8 monochrome, rows 0x55 / 0xAA
// The brush windows without a background of their own erase with.
inline SysColor& WindowColor() { return SysColorBrush(COLOR_WINDOW); }

// Cached metrics. On a fonts change the first seven are read again, and a
// change of any is told to every SysObject as 20482.
struct SysMetrics : SysObject {
    SysMetrics() { Read(); }
    void OnSysChange(int code) override;
    void Read();

    int cyHScroll, cxHScroll, cyVScroll, cxVScroll, cyFrame, cxFrame, cyCaption;
    int cxBorder, cyBorder;
};
SysMetrics& Metrics();

// The screen's capabilities, read once from a DisplayDC. The second pair of
// logical pixels is a working copy that other code may change.
struct ScreenCaps {
    int logPixelsX, logPixelsY, vertSize, horzSize, vertRes, horzRes, bitsPixel;
    int sizePalette;  // 0 unless the screen has a palette
    int workPixelsX, workPixelsY;
};
const ScreenCaps& ScreenCapabilities();
// Reads them again (tests change the screen).
void RereadScreenCapabilities();
