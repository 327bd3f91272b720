// Fonts and text: logical fonts, their metrics, text output and measuring,
// tab expansion and formatted text (DrawTextA).
//
// Text is Windows-1251; each byte is one character. A logical font names a
// face as the system it was written for knows it; it is realized with an
// installed face found through fontconfig:
//   Arial, Helvetica, MS Sans Serif, Tahoma, ... -> Liberation Sans
//   Times New Roman, Times, MS Serif, ...        -> Liberation Serif
//   Courier New, Courier, Fixedsys, ...          -> Liberation Mono
// (metric-compatible faces), falling back to DejaVu Sans / Serif / Sans
// Mono; an installed face of the given name is used as it is; any other
// name goes by its pitch and family bits (fixed pitch or FF_MODERN: mono,
// FF_ROMAN: serif, else sans). Heights and widths are in logical units; a
// negative lfHeight is the character height (em), a positive one the cell
// height, 0 a default of 16 pixels.
//
// For tests, a fixed-metric font replaces every face (platform::gdi::
// SetTestFont): each character, blank included, is one cell of
// tmAveCharWidth = max(1, h / 2) by tmHeight = h pixels, h = |lfHeight| (16
// for 0), tmAscent = h - h / 4, no leading; glyphs other than blanks and
// control characters are solid boxes of the cell less its last column and
// first row.
#pragma once

#include "platform/gdi.h"

enum : int { LF_FACESIZE = 32 };
enum : LONG {
    FW_DONTCARE = 0,
    FW_THIN = 100,
    FW_LIGHT = 300,
    FW_NORMAL = 400,
    FW_MEDIUM = 500,
    FW_SEMIBOLD = 600,
    FW_BOLD = 700,
    FW_HEAVY = 900
};
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, RUSSIAN_CHARSET = 204, OEM_CHARSET = 255 };
// lfPitchAndFamily: a pitch ORed with a family.
enum : BYTE {
    DEFAULT_PITCH = 0,
    FIXED_PITCH = 1,
    VARIABLE_PITCH = 2,
    FF_DONTCARE = 0x00,
    FF_ROMAN = 0x10,
    FF_SWISS = 0x20,
    FF_MODERN = 0x30,
    FF_SCRIPT = 0x40,
    FF_DECORATIVE = 0x50,
};
enum : BYTE { OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0, PROOF_QUALITY = 2 };

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

// The font keeps the whole LOGFONTA, so GetObjectA answers it byte for
// byte. lfWidth, escapement and orientation are kept but not applied.
HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* face);

// tmPitchAndFamily: TMPF_FIXED_PITCH is set for VARIABLE pitch fonts.
enum : BYTE { TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04, TMPF_DEVICE = 0x08 };
struct TEXTMETRICA {
    LONG tmHeight;  // ascent + descent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;  // tmHeight less the em height
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// The face actually used (an installed face's name); answers the length
// copied without the NUL, or with a null buffer the size needed with it.
int GetTextFaceA(HDC dc, int size, char* face);
// Advance widths of the characters first..last.
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);

// Text alignment: the reference point of TextOutA is the left, right or
// centre of the text, and its top, baseline or bottom; TA_UPDATECP draws at
// the current position and moves it past the text.
enum : UINT {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
UINT SetTextAlign(HDC dc, UINT align);
// With OPAQUE background the text's cells are filled first.
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
// rect (may be null) is filled with the background colour (ETO_OPAQUE) and
// clips the text (ETO_CLIPPED); widths, when given, are the advances of
// the characters.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int* widths);
// Tabs advance to the next stop counted from tabOrigin: with no stops every
// 8 average character widths, with one every stops[0], else at the listed
// positions (a tab past the last one advances like a blank). Answer
// MAKELONG(width, height).
LONG TabbedTextOutA(HDC dc, int x, int y, const char* text, int count, int stopCount, const int* stops, int tabOrigin);
DWORD GetTabbedTextExtentA(HDC dc, const char* text, int count, int stopCount, const int* stops);

// DrawTextA formats text in rect. Lines end at "\r\n", "\n" or "\r" unless
// DT_SINGLELINE; DT_WORDBREAK also breaks where the next word would pass the
// right edge (blanks at the break are dropped; a word longer than the line
// stays whole and overhangs); '&' underlines the next character ("&&" is
// one '&') unless DT_NOPREFIX; DT_EXPANDTABS expands tabs every 8 average
// widths. DT_CALCRECT draws nothing and moves rect's right edge to the
// widest line and its bottom to the last line. Answers the text's height,
// or with DT_SINGLELINE and DT_VCENTER / DT_BOTTOM the offset from rect's
// top to the bottom of the text. On a recording context it draws nothing.
enum : UINT {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_EXTERNALLEADING = 0x0200,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
};
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);

// Face families. Without a family name the callback gets one call per
// installed family (its regular face when it has one); with a name, one call
// per face of that family, and for a bitmap face one per size. The face
// name is the family cut to 31 characters; lfCharSet is RUSSIAN_CHARSET when
// the face covers every Cyrillic letter of Windows-1251, else ANSI_CHARSET;
// the pitch comes from the face's spacing. fontType is TRUETYPE_FONTTYPE
// for a scalable face (tmPitchAndFamily TMPF_TRUETYPE | TMPF_VECTOR), else
// RASTER_FONTTYPE with lfHeight and tmHeight the size in pixels. The
// callback answers 0 to stop; the call answers the last callback's answer
// (1 when there was none).
enum : DWORD { RASTER_FONTTYPE = 0x0001, DEVICE_FONTTYPE = 0x0002, TRUETYPE_FONTTYPE = 0x0004 };
enum : DWORD { NTM_ITALIC = 0x00000001, NTM_BOLD = 0x00000020, NTM_REGULAR = 0x00000040 };
struct NEWTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
enum : int { LF_FULLFACESIZE = 64 };
struct ENUMLOGFONTA {
    LOGFONTA elfLogFont;
    char elfFullName[LF_FULLFACESIZE];
    char elfStyle[LF_FACESIZE];
};
using FONTENUMPROCA = int (*)(const ENUMLOGFONTA* font, const NEWTEXTMETRICA* metrics, DWORD fontType, LPARAM lParam);
int EnumFontFamiliesA(HDC dc, const char* family, FONTENUMPROCA proc, LPARAM lParam);

namespace platform::gdi {
// Replaces every face by the fixed-metric test font (above) while on.
void SetTestFont(bool on);
// A face of the fixed set that replaces the installed faces in
// EnumFontFamiliesA while one is set (tests).
struct TestFace {
    const char* family;
    int weight = FW_NORMAL;
    bool italic = false;
    bool fixedPitch = false;
    bool scalable = true;
    bool cyrillic = true;
    int pixelSize = 0;  // a bitmap face: its one size
};
// An empty set goes back to the installed faces.
void SetTestFaces(const TestFace* faces, int count);
// Asks fontconfig whether the installed faces changed; when they did, the
// face lookups are forgotten and every top-level window is sent
// WM_FONTCHANGE. Answers whether they changed.
bool CheckInstalledFaces();
// Unicode of a Windows-1251 byte (0 for the one unassigned byte, 0x98).
char16_t UnicodeOf1251(unsigned char c);
}  // namespace platform::gdi
