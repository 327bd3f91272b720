// Drawing: device contexts, drawing objects (pens, brushes, regions,
// palettes), colours and modes, mapping modes, clipping, lines and shapes,
// device capabilities and MulDiv. Bitmaps, blits and icons are in
// bitmaps.h, fonts and text in fonts.h, metafiles in metafiles.h.
//
// Everything draws into our own ARGB32 raster with the rules programs
// written for the Win32 GDI rely on: lines leave out their end pixel,
// rectangles leave out their right and bottom edges, pattern brushes are
// aligned to the device origin, a monochrome bitmap is black and white.
//
// Device contexts come from GetDC/GetWindowDC/BeginPaint (paint.h: a
// window's backing bitmap with its origin and clip), CreateCompatibleDC (a
// memory context holding a 1x1 monochrome bitmap until another is
// selected), CreateDCA("DISPLAY") (the screen) and CreateMetaFileA (a
// recording context, metafiles.h). A context starts with the white brush,
// the black pen, SYSTEM_FONT, black text on a white opaque background,
// MM_TEXT and no clip region of its own.
//
// Objects live until DeleteObject. One selected into a context stays usable
// by that context until replaced there, even when deleted meanwhile; stock
// objects are never deleted. Failures answer 0/null/FALSE and set the last
// error (6 a bad handle, 87 a bad argument).
#pragma once

#include "platform/types.h"
#include "platform/wintypes.h"

typedef HANDLE HGDIOBJ;
typedef struct HPEN__* HPEN;
typedef struct HFONT__* HFONT;
typedef struct HPALETTE__* HPALETTE;
typedef struct HMETAFILE__* HMETAFILE;

// Colour references: RGB(r, g, b) (wintypes.h), a palette index or a
// palette-relative colour.
#define PALETTEINDEX(i) (static_cast<COLORREF>(0x01000000u | static_cast<WORD>(i)))
#define PALETTERGB(r, g, b) (0x02000000u | RGB(r, g, b))
#define CLR_INVALID 0xFFFFFFFFu

// ---- Device contexts ----

// driver "DISPLAY" (any case) gives a context over the whole screen; other
// drivers are not supported (null, error 50).
HDC CreateDCA(const char* driver, const char* device, const char* output, const void* devMode);
// A memory context compatible with dc (null: the screen).
HDC CreateCompatibleDC(HDC dc);
// For contexts from CreateDCA and CreateCompatibleDC; window contexts go
// back with ReleaseDC / EndPaint.
BOOL DeleteDC(HDC dc);
// Pushes the context's state (objects, colours, modes, mapping, clip and
// current position); answers the new depth, 0 on failure.
int SaveDC(HDC dc);
// level > 0: back to the state saved at that depth; < 0: that many back.
BOOL RestoreDC(HDC dc, int level);

// ---- Objects ----

enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = NULL_BRUSH,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    OEM_FIXED_FONT = 10,
    ANSI_FIXED_FONT = 11,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13,
    DEVICE_DEFAULT_FONT = 14,
    DEFAULT_PALETTE = 15,
    SYSTEM_FIXED_FONT = 16,
    DEFAULT_GUI_FONT = 17,
};
HGDIOBJ GetStockObject(int which);

enum : DWORD {
    OBJ_PEN = 1,
    OBJ_BRUSH = 2,
    OBJ_DC = 3,
    OBJ_METADC = 4,
    OBJ_PAL = 5,
    OBJ_FONT = 6,
    OBJ_BITMAP = 7,
    OBJ_REGION = 8,
    OBJ_METAFILE = 9,
    OBJ_MEMDC = 10,
};
// 0 for a handle that is not a live object.
DWORD GetObjectType(HGDIOBJ object);
// Answers the previous object of the kind. A region is copied as the clip
// region and answers the region kind (NULLREGION...) instead; a bitmap goes
// into memory contexts only.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// Stock objects answer TRUE and stay.
BOOL DeleteObject(HGDIOBJ object);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONTA, BITMAP or
// the palette's entry count as a WORD) into buffer; with a null buffer
// answers the size needed. Answers the bytes written, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, void* buffer);

// ---- Pens and brushes ----

enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,        // 18 on, 6 off
    PS_DOT = 2,         // 3 on, 3 off
    PS_DASHDOT = 3,     // 9, 6, 3, 6
    PS_DASHDOTDOT = 4,  // 9, 3, 3, 3, 3, 3
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_STYLE_MASK = 0x0F,
};
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width; 0 means one pixel at any scale
    COLORREF lopnColor;
};
// Widths are in logical units; styled pens are drawn one pixel wide and
// their gaps are filled with the background colour when the mode is OPAQUE.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);

enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5 };
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;  // BS_HATCHED: HS_ value; BS_PATTERN: the HBITMAP
};
HBRUSH CreateSolidBrush(COLORREF color);
// The brush keeps a copy of the bitmap, repeated from the brush origin. A
// monochrome pattern paints its 0 bits in the text colour and its 1 bits
// in the background colour of the context it draws on.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// A solid brush of GetSysColor(index), shared and never deleted.
HBRUSH GetSysColorBrush(int index);

// ---- Colours and modes ----

enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};
enum : int { ALTERNATE = 1, WINDING = 2 };
// The setters answer the previous value (CLR_INVALID / 0 on failure).
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int SetPolyFillMode(HDC dc, int mode);

// ---- Mapping ----

enum : int {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};
// Device = (logical - window origin) * viewport extent / window extent +
// viewport origin, rounded to the nearest pixel. Extents can be set only
// under MM_ISOTROPIC and MM_ANISOTROPIC (FALSE otherwise); the fixed modes
// set them from the screen size and turn y upwards.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL GetWindowExtEx(HDC dc, SIZE* extent);
BOOL GetViewportExtEx(HDC dc, SIZE* extent);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// number * numerator / denominator with a 64-bit product, rounded to the
// nearest integer, halves away from zero; -1 when denominator is 0 or the
// result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

// ---- Regions and clipping ----

// Region kinds, also the answers of the clip calls (ERROR on failure).
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The context's own clip region, in device pixels; null removes it. What
// is drawn is always also clipped to the window (or bitmap) itself.
int SelectClipRgn(HDC dc, HRGN region);
// These take logical coordinates.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// The bounding rectangle of what can be drawn, in logical coordinates.
int GetClipBox(HDC dc, RECT* rect);

// ---- Lines and shapes ----

// Lines run from the current position to (x, y), leaving out (x, y)
// itself, which becomes the current position.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
// Filled with the brush by the poly-fill mode, outlined with the pen.
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons);
// Pen outline on the rectangle's inner edge, brush inside; right and bottom
// are outside the figure (with a null pen one more pixel is left out).
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Parts of the ellipse inside the rectangle, counterclockwise on the screen
// from the radial through (xStart, yStart) to the radial through (xEnd,
// yEnd); the whole ellipse when the two coincide. Arc draws the curve with
// the pen; Pie adds the radials and Chord the line between the curve's
// ends, and both fill with the brush. The current position stays.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// A rectangle whose corners are quarters of a width x height ellipse.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
// The brush may be a system colour, (HBRUSH)(COLOR_x + 1).
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts every other pixel of the rectangle's one-pixel border, so that
// drawing it twice takes it away.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the clip.
COLORREF GetPixel(HDC dc, int x, int y);

// ---- Device capabilities ----

enum : int {
    DRIVERVERSION = 0,
    TECHNOLOGY = 2,
    HORZSIZE = 4,  // millimetres
    VERTSIZE = 6,
    HORZRES = 8,  // pixels
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    NUMBRUSHES = 16,
    NUMPENS = 18,
    NUMFONTS = 22,
    NUMCOLORS = 24,
    CURVECAPS = 28,
    LINECAPS = 30,
    POLYGONALCAPS = 32,
    TEXTCAPS = 34,
    CLIPCAPS = 36,
    RASTERCAPS = 38,
    ASPECTX = 40,
    ASPECTY = 42,
    ASPECTXY = 44,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    SIZEPALETTE = 104,
    NUMRESERVED = 106,
    COLORRES = 108,
};
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum : int {
    RC_BITBLT = 0x0001,
    RC_BANDING = 0x0002,
    RC_SCALING = 0x0004,
    RC_BITMAP64 = 0x0008,
    RC_GDI20_OUTPUT = 0x0010,
    RC_DI_BITMAP = 0x0080,
    RC_PALETTE = 0x0100,
    RC_DIBTODEV = 0x0200,
    RC_STRETCHBLT = 0x0800,
    RC_STRETCHDIB = 0x2000,
};
// The screen's, for memory contexts too: 32 bits per pixel, LOGPIXELSX/Y
// 96 (both can be changed for tests below).
int GetDeviceCaps(HDC dc, int index);

// ---- Palettes ----

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];  // palNumEntries entries
};
enum : BYTE { PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04 };
// The screen is true-colour: palettes are kept and answer their entries,
// but realizing one changes nothing (RealizePalette answers 0) unless the
// palette display of the tests is on.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
BOOL ResizePalette(HPALETTE palette, UINT count);
BOOL UpdateColors(HDC dc);

namespace platform::gdi {
// Test settings; they hold for the whole process until changed back.
// Pixels per inch that one context reports (a printer's page); 0 goes back
// to the screen's.
void SetDeviceLogPixels(HDC dc, int dpi);
// A screen of 256 palette colours: RASTERCAPS has RC_PALETTE, SIZEPALETTE
// 256, BITSPIXEL 8, and RealizePalette answers the entries it maps.
// Drawing stays true-colour.
void SetPaletteDisplay(bool on);
}  // namespace platform::gdi
