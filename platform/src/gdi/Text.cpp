// Logical fonts, metrics, and text output with tabs.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gdi/Metafile.h"
#include "gdi/Paint.h"
#include "gdi/Text.h"

namespace platform::gdi {

// Measures and draws text for a device context, or writes it as metafile records when a recorder
// is attached. The public calls check their arguments, realize the context's font, add up widths
// in device pixels and convert answers to logical units. Drawing goes down through DrawRun, which
// paints the background, then the glyphs, then underline and strike-out. Tabbed text is cut into
// pieces that take the same route. Alignment, background mode and current position are shared
// state in the context; calls made under TA_UPDATECP start from that position and move it.
std::shared_ptr<RealFont> FontOf(const Dc& dc) {
    static const LOGFONTA kNone{};
    const FontObject* f = dc.state.font.object.get();
    const LOGFONTA& lf = f ? f->font : kNone;
    int h = lf.lfHeight, device = 0;
    if (h != 0) {
        // The sign is kept apart from the scaling because it tells cell height (positive) from
        // character height (negative). A height that scales to 0 becomes 1, since 0 means that no
        // height was asked for. At two device pixels per unit, -12 becomes -24.
        device = std::max(1, dc.HeightToDevice(std::abs(h)));
        if (h < 0) device = -device;
    }
    return RealFont::Get(lf, device);
}

// Sums the advances of single bytes, with no kerning between them. The cast keeps bytes from 0x80
// up from turning into negative glyph indexes. A count of 0 gives 0.
int MeasureDevice(RealFont& font, const char* text, int count) {
    int w = 0;
    for (int i = 0; i < count; ++i) w += font.Advance(static_cast<unsigned char>(text[i]));
    return w;
}

void FillBackground(Dc& dc, const RECT& device) {
    ThroughScreen(dc, [&] {
        Painter painter(dc);
        uint32_t back = dc.Ink(dc.state.bkColor);
        // The rectangle is relative to the context, while the target counts from its own corner,
        // so the context's origin is added here. Callers must not add it themselves.
        painter.target().Fill(gdi::Offset(device, dc.origin.x, dc.origin.y),
                              [&](uint32_t& px, int, int) { px = back; });
        return 0;
    });
}

namespace {

// Fills rows pixel rows from x0 to x1, given relative to the context. The painter comes from the
// caller, so a clip already set on it also cuts the band.
void Band(Dc& dc, const Painter& painter, int x0, int x1, int y0, int rows, uint32_t color) {
    RECT r{x0 + dc.origin.x, y0 + dc.origin.y, x1 + dc.origin.x, y0 + rows + dc.origin.y};
    painter.target().Fill(r, [&](uint32_t& px, int, int) { px = color; });
}

uint32_t Blend(uint32_t dest, uint32_t color, unsigned a) {
    if (a >= 255) return color;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned d = (dest >> shift) & 0xFF, c = (color >> shift) & 0xFF;
        // Adding 127 before dividing by 255 rounds to the nearest value. With d = 200, c = 100 and
        // a = 128 the sum is 38200, which gives 150, where plain division would give 149.
        unsigned v = (d * (255 - a) + c * a + 127) / 255;
        out |= v << shift;
    }
    return out;
}

}  // namespace

namespace {

// Paints in a fixed order: background band, glyphs, then the lines. The advances come from the
// style or, without one, from the font, and both the pen and the returned width use the same list.
// The count must not be negative, because it sizes a vector.
int DrawRunOn(Dc& dc, RealFont& font, int x, int top, const char* text, int count, const RunStyle& style) {
    std::vector<int> own;
    const std::vector<int>* adv = style.advances;
    if (!adv) {
        own.resize(count);
        for (int i = 0; i < count; ++i) own[i] = font.Advance(static_cast<unsigned char>(text[i]));
        adv = &own;
    }
    int width = 0;
    for (int i = 0; i < count; ++i) width += (*adv)[i];
    Painter painter(dc);
    if (style.clip) painter.Clip(*style.clip);
    const Target& t = painter.target();
    // The width is summed before this test, so a caller still gets the right answer when nothing
    // is visible.
    if (t.Empty()) return width;
    const TEXTMETRICA& m = font.metrics;
    // The whole band is laid down before the first glyph. Filling cell by cell would wipe out
    // parts of a glyph that reach into the next cell.
    if (style.opaque) Band(dc, painter, x, x + width, top, m.tmHeight, dc.Ink(dc.state.bkColor));
    uint32_t color = dc.Ink(dc.state.textColor);
    int baseline = top + m.tmAscent;
    int pen = x;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = font.GlyphOf(static_cast<unsigned char>(text[i]));
        // A glyph's top counts upwards from the baseline, so it is subtracted: with the baseline
        // at 20 and top 12, the first row lands on 8 before the origin is added.
        int gx = pen + g.left + dc.origin.x, gy = baseline - g.top + dc.origin.y;
        for (int row = 0; row < g.height; ++row) {
            const uint8_t* cov = &g.coverage[static_cast<size_t>(row) * g.width];
            t.Span(gy + row, gx, gx + g.width, [&](uint32_t& px, int bx, int) {
                // The coverage index comes from the pixel's own column, so it stays right even if
                // the span starts further right than gx.
                unsigned a = cov[bx - gx];
                if (!a) return;
                // A mono target can't hold mixed colours, so coverage of 128 or more sets the text
                // colour and anything less leaves the pixel alone.
                if (t.mono)
                    px = a >= 128 ? color : px;
                else
                    px = Blend(px, color, a);
            });
        }
        pen += (*adv)[i];
    }
    const FontObject* f = dc.state.font.object.get();
    if (f && f->font.lfUnderline)
        Band(dc, painter, x, x + width, baseline + font.underlineOffset, font.underlineSize, color);
    if (f && f->font.lfStrikeOut) Band(dc, painter, x, x + width, baseline - font.strikeOffset, font.strikeSize, color);
    return width;
}

}  // namespace

int DrawRun(Dc& dc, RealFont& font, int x, int top, const char* text, int count, const RunStyle& style) {
    return ThroughScreen(dc, [&] { return DrawRunOn(dc, font, x, top, text, count, style); });
}

void Underline(Dc& dc, RealFont& font, int x0, int x1, int top, const RECT* clip) {
    ThroughScreen(dc, [&] {
        Painter painter(dc);
        if (clip) painter.Clip(*clip);
        // The line is 1 pixel high here, whatever the font's underlineSize, which DrawRunOn uses
        // for underlined fonts.
        Band(dc, painter, x0, x1, top + font.metrics.tmAscent + font.underlineOffset, 1, dc.Ink(dc.state.textColor));
        return 0;
    });
}

namespace {

// The cell's top-left in device pixels for a reference point and the
// context's alignment; width is the run's device width.
POINT CellOrigin(const Dc& dc, POINT p, int width, const RealFont& font) {
    UINT a = dc.state.textAlign;
    int x = p.x, y = p.y;
    // TA_CENTER contains the TA_RIGHT bit, so all its bits are compared and it is tested first; a
    // plain bit test would take centred text for right-aligned. TA_BASELINE and TA_BOTTOM overlap
    // in the same way below.
    if ((a & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (a & TA_RIGHT)
        x -= width;
    if ((a & TA_BASELINE) == TA_BASELINE)
        y -= font.metrics.tmAscent;
    else if (a & TA_BOTTOM)
        y -= font.metrics.tmHeight;
    return POINT{x, y};
}

// Moves the current position past a run drawn from it.
void Advance(Dc& dc, int logicalWidth) {
    UINT a = dc.state.textAlign;
    // Centred text leaves the current position where it was. Right-aligned text moves it left by
    // the width, other text moves it right.
    if ((a & TA_CENTER) == TA_CENTER) return;
    dc.state.position.x += (a & TA_RIGHT) ? -logicalWidth : logicalWidth;
}

Params TextParams(const char* text, int count) {
    Params p;
    // Count and bytes come first; callers append y and then x, the order a META_TEXTOUT record
    // holds them in.
    p.Short(count).Bytes(text, static_cast<size_t>(count));
    return p;
}

// Finds the stop that follows at, both measured from the tab origin. No stops means multiples of
// defaultStep, one stop means multiples of that stop, and several are taken as a list of
// positions.
int TabStop(int at, int stopCount, const int* stops, int defaultStep, int blank) {
    if (stopCount <= 0 || !stops) {
        int step = std::max(1, defaultStep);
        // Division truncates towards zero, so negative positions need their own form. With step
        // 16, 20 goes to 32, 32 goes to 48, and -20 goes to -16. The step is at least 1, which
        // keeps the division valid.
        return (at >= 0 ? at / step + 1 : -((-at) / step)) * step;
    }
    if (stopCount == 1) {
        int step = std::max(1, std::abs(stops[0]));
        return (at >= 0 ? at / step + 1 : -((-at) / step)) * step;
    }
    // The list has to be in ascending order, as the first stop beyond at wins. Past the last one a
    // tab is as wide as a blank: with stops 50 and 100, at = 100 gives 100 + blank.
    for (int i = 0; i < stopCount; ++i)
        if (std::abs(stops[i]) > at) return std::abs(stops[i]);
    return at + blank;
}

// Lays out text with tabs from logical x; draws when dc is given a
// position. Answers MAKELONG(width, height) in logical units.
LONG Tabbed(Dc& dc, bool draw, int x, int y, const char* text, int count, int stopCount, const int* stops,
            int tabOrigin, bool record = false) {
    std::shared_ptr<RealFont> font = FontOf(dc);
    int avg = dc.WidthToLogical(font->metrics.tmAveCharWidth);
    int blank = dc.WidthToLogical(font->Advance(' '));
    int height = dc.HeightToLogical(font->metrics.tmHeight);
    int at = x;  // logical x of the next piece
    POINT ref = dc.ToDevice(x, y);
    // Vertical alignment from the context; pieces are left-aligned.
    int topDevice = ref.y;
    UINT align = dc.state.textAlign;
    if ((align & TA_BASELINE) == TA_BASELINE)
        topDevice -= font->metrics.tmAscent;
    else if (align & TA_BOTTOM)
        topDevice -= font->metrics.tmHeight;
    bool opaque = dc.state.bkMode == OPAQUE;
    int start = 0;
    // The loop runs one step past the text so that its end closes the last piece as a tab would.
    // The i < count test comes first and keeps text[count] from being read.
    for (int i = 0; i <= count; ++i) {
        if (i < count && text[i] != '\t') continue;
        int pieceDevice = MeasureDevice(*font, text + start, i - start);
        // A printer's page keeps the pieces (a metafile has no tabbed text).
        if (record && dc.recorder && i > start)
            dc.recorder->Add(META_TEXTOUT, TextParams(text + start, i - start).Short(y).Short(at));
        if (draw && i > start) {
            RunStyle style;
            style.opaque = opaque;
            DrawRun(dc, *font, dc.ToDevice(at, y).x, topDevice, text + start, i - start, style);
        }
        at += dc.WidthToLogical(pieceDevice);
        if (i < count) {
            // Stops are counted from tabOrigin. With origin 10, at 30 and an average width of 5,
            // the default step is 40, so position 20 goes to 40 and next is 50.
            int next = tabOrigin + TabStop(at - tabOrigin, stopCount, stops, 8 * avg, blank);
            // DrawRun colours just the cells of its own piece, so in opaque mode the gap left by
            // the tab is filled separately.
            if (draw && opaque && next > at) {
                POINT a = dc.ToDevice(at, y), b = dc.ToDevice(next, y);
                FillBackground(dc, RECT{a.x, topDevice, b.x, topDevice + font->metrics.tmHeight});
            }
            at = next;
        }
        start = i + 1;
    }
    int width = at - x;
    // MAKELONG keeps the low 16 bits of each value, so larger extents are cut off.
    return MAKELONG(width, height);
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return Fail<HFONT>(nullptr, ERROR_INVALID_PARAMETER);
    auto f = std::make_shared<FontObject>();
    // The description is copied, so the caller's structure need not outlive the call. No real font
    // is looked up until FontOf needs one for a context.
    std::memcpy(&f->font, font, sizeof(LOGFONTA));
    return static_cast<HFONT>(AddObject(std::move(f)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copying one byte less than the zeroed array holds leaves the terminator in place for long
    // names.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (!metrics) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    // Works on a copy, so that the scaling below does not alter the metrics kept in the realized
    // font.
    TEXTMETRICA m = FontOf(*dc)->metrics;
    if (dc->state.mapMode != MM_TEXT) {
        for (LONG* v : {&m.tmHeight, &m.tmAscent, &m.tmDescent, &m.tmInternalLeading, &m.tmExternalLeading})
            *v = dc->HeightToLogical(*v);
        for (LONG* v : {&m.tmAveCharWidth, &m.tmMaxCharWidth, &m.tmOverhang}) *v = dc->WidthToLogical(*v);
    }
    *metrics = m;
    return TRUE;
}

int GetTextFaceA(HDC handle, int size, char* face) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    std::string name = FontOf(*dc)->face;
    // A null buffer asks for the size needed, terminator included. The count returned after
    // copying leaves the terminator out: "Arial" with size 5 is stored as "Aria" and answers 4.
    if (!face) return static_cast<int>(name.size()) + 1;
    if (size <= 0) return Fail(0, ERROR_INVALID_PARAMETER);
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(face, name.data(), n);
    face[n] = '\0';
    return static_cast<int>(n);
}

BOOL GetCharWidthA(HDC handle, UINT first, UINT last, int* widths) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    // The caller's array must hold last - first + 1 entries.
    if (!widths || first > last || last > 255) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    std::shared_ptr<RealFont> font = FontOf(*dc);
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = dc->WidthToLogical(font->Advance(static_cast<unsigned char>(c)));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC handle, const char* text, int count, SIZE* size) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (!size || count < 0 || (!text && count > 0)) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    std::shared_ptr<RealFont> font = FontOf(*dc);
    size->cx = dc->WidthToLogical(MeasureDevice(*font, text, count));
    size->cy = dc->HeightToLogical(font->metrics.tmHeight);
    return TRUE;
}

UINT SetTextAlign(HDC handle, UINT align) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0xFFFFFFFF;
    // The state below changes even while recording, because later calls read the alignment from
    // it.
    if (dc->recorder) dc->recorder->Add(META_SETTEXTALIGN, {static_cast<int>(align)});
    return std::exchange(dc->state.textAlign, align);
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* widths) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (!text && count > 0) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    // The count is capped at the largest positive 16-bit value, as records store it in a short.
    int n = static_cast<int>(std::min<UINT>(count, 0x7FFF));
    if (dc->recorder) {
        Params p;
        p.Short(y).Short(x).Short(n).Short(static_cast<int>(options));
        // The rectangle is written just when one of these options is set, so the options decide
        // whether four more shorts stand before the text.
        if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
            p.Short(rect->left).Short(rect->top).Short(rect->right).Short(rect->bottom);
        p.Bytes(text, static_cast<size_t>(n));
        if (widths)
            for (int i = 0; i < n; ++i) p.Short(widths[i]);
        dc->recorder->Add(META_EXTTEXTOUT, p);
        return TRUE;
    }
    bool update = dc->state.textAlign & TA_UPDATECP;
    if (update) x = dc->state.position.x, y = dc->state.position.y;
    std::shared_ptr<RealFont> font = FontOf(*dc);
    // Advances in device pixels, from running logical sums so that no
    // rounding accumulates.
    std::vector<int> advances;
    int logicalWidth;
    if (widths) {
        advances.resize(n);
        int sum = 0, last = 0;
        // If a running sum of 10 converts to 13 and one of 20 to 25, two widths of 10 become
        // advances of 13 and 12, which still add up to 25.
        for (int i = 0; i < n; ++i) {
            sum += widths[i];
            int d = dc->WidthToDevice(sum);
            advances[i] = d - last;
            last = d;
        }
        logicalWidth = sum;
    } else {
        logicalWidth = dc->WidthToLogical(MeasureDevice(*font, text, n));
    }
    int deviceWidth = widths ? dc->WidthToDevice(logicalWidth) : MeasureDevice(*font, text, n);
    RECT clipRect{};
    if (rect) clipRect = dc->ToDevice(*rect);
    // The fill comes before the text and does not depend on the background mode, which governs
    // just the cells behind the glyphs.
    if (rect && (options & ETO_OPAQUE)) FillBackground(*dc, clipRect);
    POINT cell = CellOrigin(*dc, dc->ToDevice(x, y), deviceWidth, *font);
    RunStyle style;
    style.opaque = dc->state.bkMode == OPAQUE;
    style.clip = rect && (options & ETO_CLIPPED) ? &clipRect : nullptr;
    style.advances = widths ? &advances : nullptr;
    DrawRun(*dc, *font, cell.x, cell.y, text, n, style);
    if (update) Advance(*dc, logicalWidth);
    return TRUE;
}

BOOL TextOutA(HDC handle, int x, int y, const char* text, int count) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (count < 0 || (!text && count > 0)) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) {
        // Recorded here as a plain TextOut; passing it on would store an ExtTextOut record
        // instead.
        dc->recorder->Add(META_TEXTOUT, TextParams(text, count).Short(y).Short(x));
        return TRUE;
    }
    return ExtTextOutA(handle, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

LONG TabbedTextOutA(HDC handle, int x, int y, const char* text, int count, int stopCount, const int* stops,
                    int tabOrigin) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (count < 0 || (!text && count > 0)) return Fail(0, ERROR_INVALID_PARAMETER);
    bool update = dc->state.textAlign & TA_UPDATECP;
    if (update) x = dc->state.position.x, y = dc->state.position.y;
    // With a recorder nothing is drawn, and the pieces are recorded just for a printer context.
    // The layout runs in either case, so the answer is the same.
    LONG answer = Tabbed(*dc, !dc->recorder, x, y, text, count, stopCount, stops, tabOrigin, dc->printer != nullptr);
    // The cast restores the sign of the packed width: a low word of 0xFFF6 moves the position by
    // -10.
    if (update) dc->state.position.x += static_cast<SHORT>(LOWORD(answer));
    return answer;
}

DWORD GetTabbedTextExtentA(HDC handle, const char* text, int count, int stopCount, const int* stops) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (count < 0 || (!text && count > 0)) return Fail(0u, ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(Tabbed(*dc, false, 0, 0, text, count, stopCount, stops, 0));
}
