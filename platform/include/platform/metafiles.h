// Windows metafiles: pictures as lists of drawing records, the form in which
// documents store their pictures.
//
// A recording context (CreateMetaFileA) takes the drawing calls below and
// the object selections and keeps them as records instead of drawing;
// CloseMetaFile turns it into a metafile. SetMetaFileBitsEx makes a
// metafile from stored bytes, GetMetaFileBitsEx gives them back, and
// PlayMetaFile draws one through the target context's current mapping (a
// caller scales a picture with MM_ANISOTROPIC and the viewport extent; the
// picture's own records set the window origin and extent).
//
// Layout (little-endian, sizes in 16-bit words):
//   header  0  u16 type (1 memory, 2 disk)
//           2  u16 header size = 9
//           4  u16 version (0x100 or 0x300)
//           6  u32 total size
//           10 u16 object count (most objects alive at once)
//           12 u32 largest record
//           16 u16 0
//   record  0  u32 size (at least 3)
//           4  u16 function (the low byte numbers it, the high byte is the
//              count of its parameter words for fixed records)
//           6  parameters, in reverse order of the call's arguments
//   the last record is {3, 0}.
// Recorded: the colour and mode setters, SetMapMode, window and viewport
// origin and extent, SetStretchBltMode, SetTextAlign, SelectObject of pens,
// brushes, fonts and palettes, MoveToEx, LineTo, Polyline, Polygon,
// Rectangle, RoundRect, Ellipse, Arc, Pie, Chord, PatBlt, SetPixel,
// TextOutA, ExtTextOutA, BitBlt and StretchBlt (as DIB records),
// StretchDIBits, SetDIBitsToDevice, IntersectClipRect, ExcludeClipRect,
// SaveDC and RestoreDC. Played: the same records, PolyPolygon, the DIB
// blits without a bitmap, pattern brushes, palette records and clip-region
// selection; any other record is skipped (regions take their object slot
// but are not made).
//
// Stored metafiles come from outside: every size in a header or a record is
// checked against the bytes that are there, and a short or damaged block is
// refused (error 13) rather than read past its end.
#pragma once

#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"

enum : DWORD { ERROR_INVALID_DATA = 13 };

// Only in memory: name must be null (error 50 otherwise).
HDC CreateMetaFileA(const char* name);
HMETAFILE CloseMetaFile(HDC dc);
BOOL DeleteMetaFile(HMETAFILE metafile);
// A new metafile from size bytes at data; null when they are not a sound
// metafile.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
// Copies the metafile's bytes; with null data answers their count. A buffer
// smaller than that answers 0 (error 122).
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data);
// Draws the records; the context's state is saved before and restored
// after, and the objects the records made are deleted.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);

// Clipboard description of a metafile picture.
struct METAFILEPICT {
    LONG mm;    // mapping mode
    LONG xExt;  // size in HIMETRIC units (MM_ANISOTROPIC, MM_ISOTROPIC)
    LONG yExt;
    HMETAFILE hMF;
};

// Record functions a reader of stored metafiles looks for.
enum : WORD {
    META_SETBKCOLOR = 0x0201,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_ROUNDRECT = 0x061C,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_PATBLT = 0x061D,
    META_SAVEDC = 0x001E,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_ESCAPE = 0x0626,
    META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_EXTTEXTOUT = 0x0A32,
    META_SETDIBTODEV = 0x0D33,
    META_SELECTPALETTE = 0x0234,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_POLYPOLYGON = 0x0538,
    META_RESIZEPALETTE = 0x0139,
    META_DIBBITBLT = 0x0940,
    META_DIBSTRETCHBLT = 0x0B41,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_STRETCHDIB = 0x0F43,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPALETTE = 0x00F7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEREGION = 0x06FF,
};
