// Bitmaps, device-independent bitmaps (DIBs), blits with raster operations,
// and icons.
//
// A bitmap is either monochrome (1 bit per pixel: black 0, white 1) or
// colour (32 bits per pixel, the screen's format). Blits between the two
// follow these rules:
//   colour to monochrome: a pixel equal to the source context's background
//     colour becomes 1 (white), every other pixel 0 (black);
//   monochrome to colour: 1 becomes the destination context's background
//     colour, 0 its text colour.
// A raster operation combines the pattern (the destination's brush), the
// source and the destination bit by bit; its code's bits 16-23 are the
// result for each of the eight combinations (pattern 4, source 2,
// destination 1), so every one of the 256 operations works.
//
// DIB layout (stored in files, resources, metafiles and clipboard blocks):
//   offset size  BITMAPINFOHEADER             BITMAPCOREHEADER
//   0      4     biSize = 40                  bcSize = 12
//   4      4/2   biWidth                      bcWidth (u16)
//   8/6    4/2   biHeight (< 0: top row first) bcHeight (u16, bottom row first)
//   12/8   2     biPlanes = 1                 bcPlanes = 1
//   14/10  2     biBitCount 1, 4, 8, 16, 24, 32  bcBitCount 1, 4, 8, 24
//   16     4     biCompression BI_RGB (BI_BITFIELDS for 16 and 32)
//   20     4     biSizeImage (0 allowed for BI_RGB)
//   24, 28 4     pixels per metre
//   32     4     biClrUsed (0: 2, 16 or 256 for 1, 4 or 8 bits)
//   36     4     biClrImportant
// then the colour table (RGBQUAD, or RGBTRIPLE after a core header; three
// DWORD masks for BI_BITFIELDS), then rows padded to 4 bytes, bottom row
// first unless the height is negative. Compressed DIBs (RLE) are refused.
#pragma once

#include <string>

#include "platform/gdi.h"

// ---- Raster operations ----

enum : DWORD {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};

// ---- Bitmaps ----

struct BITMAP {
    LONG bmType;  // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;  // bytes per row of GetBitmapBits (rows padded to 2 bytes)
    WORD bmPlanes;      // 1
    WORD bmBitsPixel;   // 1 or 32
    void* bmBits;       // null
};

// bitsPerPixel 1 gives a monochrome bitmap, anything else a colour one;
// bits (may be null: black) are rows padded to 2 bytes, top row first, of
// 1-bit pixels (the high bit leftmost) or of 32-bit blue, green, red, 0.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// The format of the bitmap selected in dc (so monochrome for a fresh
// memory context).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Copies between a bitmap and its GetBitmapBits layout; answer the bytes.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);

// Copies (x, y, width, height) of source to dest through the raster
// operation; both rectangles are in their context's logical coordinates, a
// different size in device pixels stretches. Operations without a source
// take a null source.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop);
// A negative width or height mirrors. Pixels are picked, never blended.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource, int widthSource,
                int heightSource, DWORD rop);
// The context's brush through a raster operation without source.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
// Kept and answered; every mode picks pixels.
int SetStretchBltMode(HDC dc, int mode);

// ---- Device-independent bitmaps ----

enum : DWORD { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum : UINT { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
struct BITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
};
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;  // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPCOREHEADER) == 12 && sizeof(RGBQUAD) == 4 &&
              sizeof(RGBTRIPLE) == 3 && sizeof(BITMAPFILEHEADER) == 14);

// The source rectangle of these calls counts rows from the bottom of the
// DIB (from its top for a top-down DIB); the DIB is trusted to hold the
// bits its header describes. DIB_PAL_COLORS tables index the context's
// palette. Answer the rows drawn, 0 on failure.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int widthSource,
                  int heightSource, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Unscaled; bits hold rows firstRow .. firstRow + rows - 1 (from the bottom).
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT firstRow,
                      UINT rows, const void* bits, const BITMAPINFO* info, UINT usage);
// With null bits: fills in the header (biBitCount 0 asks for the bitmap's
// own width, height and depth) and biSizeImage. Otherwise converts rows
// firstRow .. firstRow + rows - 1 (from the bottom) to the header's format
// (1, 4, 8, 16, 24 or 32 bits; 1 to 8 bits also write the colour table:
// black and white, or the context's palette, or a fixed 16/256 colour
// table on a screen without one). The bitmap must not be selected in a
// context. Answers the rows copied.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT firstRow, UINT rows, void* bits, BITMAPINFO* info, UINT usage);

namespace platform::gdi {
// Bytes a DIB block at data (header, colour table and bits) must have, or
// 0 when the header is damaged, compressed or does not fit in size bytes.
size_t DibSize(const void* data, size_t size);
// A bitmap compatible with the screen from a DIB block of size bytes (a
// bitmap resource), checked against size; null when damaged.
HBITMAP BitmapFromDib(const void* data, size_t size);
// Writes the bitmap as an RGBA PNG file (a Linux path); false on failure.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);
}  // namespace platform::gdi

// ---- Icons ----

// System icons for LoadIconA(nullptr, ...) (resources.h); program icons
// come from RT_GROUP_ICON resources holding an .ico file.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// Draws the icon (or cursor) at its own size, transparent where its mask
// says so.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// The same at cx x cy pixels (0: the icon's own size); only DI_NORMAL.
enum : UINT { DI_NORMAL = 0x0003 };
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
// System icons and icons from resources answer TRUE and stay.
BOOL DestroyIcon(HICON icon);
