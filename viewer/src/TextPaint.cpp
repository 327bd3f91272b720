// Painting of a screen text: every line goes through a one-line memory bitmap
// and one BitBlt, so a line never flickers; inline objects that reach above
// or below a line get bands of their own.
#include <algorithm>
#include <climits>

#include "TextWalk.h"
#include "core/Error.h"
#include "gui/Gdi.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"

using namespace viewer_detail;

// Returns the extent packed as TabbedTextOut does, height in the high word and width in the low
// one. With unformatted zero the whole text goes to that call. Otherwise ordinary bytes are drawn
// in runs, and box bytes become pen strokes whose low four bits say which arms of the cell to
// draw. An empty unformatted text gives width 0 and the height of an "A".
int DrawTextWithBoxChars(HDC dc, int x, int y, const uint8_t* bytes, int count, int tabStops, const int* stopList,
                         int tabOrigin, HDC measure, int unformatted) {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!unformatted) return int(TabbedTextOutA(dc, x, y, text, count, tabStops, stopList, tabOrigin));
    if (!measure) measure = dc;
    TEXTMETRICA tm{};
    GetTextMetricsA(measure, &tm);
    // Each box cell is one average character wide, whatever the widths of the letters around it.
    const int a = tm.tmAveCharWidth;
    int g = int(GetTabbedTextExtentA(measure, "A", 1, 0, nullptr) >> 16);
    int cx = x;
    HPEN pen = nullptr;
    HGDIOBJ keptPen = nullptr;
    bool open = false;  // a horizontal stroke waits to be drawn
    int from = 0;
    // Neighbouring horizontal arms are joined into one line, drawn only when an arm is missing,
    // ordinary text follows or the text ends. LineTo leaves out its end point, so the stroke
    // covers from up to but not including to.
    auto stroke = [&](int to) {
        if (!open) return;
        MoveToEx(dc, from, y + g / 2, nullptr);
        LineTo(dc, to, y + g / 2);
        open = false;
    };
    int i = 0;
    while (i < count) {
        int j = i;
        while (j < count && !IsBoxByte(bytes[j])) j++;
        if (j > i) {
            // The waiting stroke must go out before g takes the height of the new run, or its
            // middle would no longer match the cells it started in.
            stroke(cx);
            const LONG r = TabbedTextOutA(dc, cx, y, text + i, j - i, tabStops, stopList, tabOrigin);
            int w = int(r & 0xFFFF);
            // With a separate measuring context the pen advances by that context's widths, while
            // the height still comes from what was drawn on dc.
            if (measure != dc) w = int(GetTabbedTextExtentA(measure, text + i, j - i, tabStops, stopList) & 0xFFFF);
            g = int(uint32_t(r) >> 16);
            cx += w;
        }
        for (; j < count && IsBoxByte(bytes[j]); j++) {
            const uint8_t b = bytes[j];
            const int left = cx, right = cx + a, centre = cx + a / 2, middle = y + g / 2;
            // Lines have no background of their own, so in opaque mode the cell is filled by hand
            // as a letter's would be. A stroke still waiting is drawn later and so ends up on top
            // of this fill.
            if (GetBkMode(dc) == OPAQUE) {
                HBRUSH fill = CreateSolidBrush(GetBkColor(dc));
                const RECT cell{left, y, right, y + g};
                FillRect(dc, &cell, fill);
                DeleteGdiObject(fill);
            }
            // The pen is made at the first box byte only and stays selected until the end, so
            // plain text costs no pen.
            if (!pen) {
                pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
                keptPen = SelectObject(dc, pen);
            }
            // Bit 1 is the arm from the left edge to the centre, bit 2 the arm from the centre to
            // the right edge. With cells 8 wide from 0, a cell with bit 2 followed by one with bit
            // 1 opens at 4, carries on through 8 and is drawn once, from 4 to 12.
            if (b & 1) {
                if (!open) {
                    open = true;
                    from = left;
                }
            } else {
                stroke(left);
            }
            if (b & 2) {
                if (!open) {
                    open = true;
                    from = centre;
                }
            } else {
                stroke(centre);
            }
            // Bit 4 is the upper arm and bit 8 the lower one; with both set the line runs the full
            // height of the cell.
            const int vertical = b & 12;
            if (vertical) {
                const int top = vertical == 8 ? middle : y;
                const int bottom = vertical == 4 ? middle : y + g;
                MoveToEx(dc, centre, top, nullptr);
                LineTo(dc, centre, bottom);
            }
            cx = right;
        }
        i = j;
    }
    // The last stroke needs the pen still selected, and the old pen must be back in dc before this
    // one can be deleted.
    if (pen) {
        stroke(cx);
        SelectObject(dc, keptPen);
        DeleteGdiObject(pen);
    }
    return int(uint32_t(g & 0xFFFF) << 16 | uint32_t((cx - x) & 0xFFFF));
}

void PutOutLine::FillSelectionGap(int from, int to) {
    // Opaque text fills only its own cell; the strips above and below it
    // belong to the selection too.
    if (!(flags & kInSelection) || to <= from) return;
    HBRUSH brush = SysColorBrush(COLOR_HIGHLIGHT).handle;
    if (top > 0) {
        const RECT r{from, 0, to, top};
        FillRect(dc, &r, brush);
    }
    if (bottom > 0) {
        const RECT r{from, h - bottom, to, h};
        FillRect(dc, &r, brush);
    }
}

void PutOutLine::DrawRunLines(int from, int to) {
    if (!underlinePen || to <= from) return;
    bool underline = true, strike = false;
    if ((flags & kInFontRun) && fonts && fontRun >= 0 && uint32_t(fontRun) < fonts->Count()) {
        const uint8_t bits = (*fonts)[uint32_t(fontRun)].attributes;
        underline = bits & 4;
        strike = bits & 8;
    }
    HGDIOBJ kept = SelectObject(dc, underlinePen);
    if (underline) {
        MoveToEx(dc, from, h - 2, nullptr);
        LineTo(dc, to, h - 2);
    }
    if (strike) {
        MoveToEx(dc, from, h / 2, nullptr);
        LineTo(dc, to, h / 2);
    }
    SelectObject(dc, kept);
}

namespace {

// The painting callback of the walk.
class PaintRun : public LineSink {
public:
    PaintRun(PutOutLine& state, ScreenText* text_, HBRUSH background_)
        : LineSink(state), text(text_), background(background_) {}

    int Run(const uint8_t* p, uint32_t n, uint32_t) override {
        Segments(
            s, p, n, [&](const uint8_t* w, uint32_t k) { Draw(w, k); },
            [&](const uint8_t* g, uint32_t k, int width, bool stretched) {
                // An unstretched gap is drawn like ordinary text. A stretched one has no text
                // output to paint its background or move x, so the selection is filled first, the
                // run lines go over it, and x advances by the given width.
                if (!stretched) {
                    Draw(g, k);
                    return;
                }
                if (s.flags & kInSelection) Fill(s.x, 0, s.x + width, s.h);
                s.DrawRunLines(s.x, s.x + width);
                s.x += width;
            });
        return 0;
    }

    int Object(uint32_t markerIndex, uint32_t) override {
        // Objects are numbered by the object markers before them, so markers of other kinds are
        // skipped: the third object marker gives index 2.
        uint32_t index = 0;
        for (uint32_t i = 0; i < markerIndex; i++)
            if (((*s.markers)[i].kind & 0xFF) == kMarkObject) index++;
        ScreenObj* o = text->ScrObjOwner::ObjectAt(int(index));
        if (!o) return 0;
        const int height = o->LinesHeight(0, -1, -1, nullptr, 1), width = o->Width();
        // The low word is a signed vertical shift, positive being downwards. With h 20, height 30
        // and offset 5 the object's top is at -5 and its bottom at 25, so it sticks out on both
        // sides of the line.
        const int16_t offset = int16_t((*s.markers)[markerIndex].value & 0xFFFF);
        const int t = s.h - height + offset;
        if (t < s.h && t > -height) {
            const int saved = SaveDC(s.dc);
            // The clip is given in line coordinates and so must come before the origin moves to
            // the object's corner.
            IntersectClipRect(s.dc, s.x, std::max(0, t), s.x + width, std::min(s.h, t + height));
            SetViewportOrgEx(s.dc, s.x, t, nullptr);
            o->Paint(s.dc, 0, 0, RECT{0, 0, width, height}, background);
            RestoreDC(s.dc, saved);
            s.ApplyStyle();
        }
        // An object that fits wholly inside the line is finished here; others are noted so that
        // PaintLine can paint the rest of them in bands.
        if (!(t >= 0 && offset <= 0)) s.AddObject(PutOutObj{o, index, s.x, offset, height});
        s.x += width;
        s.flags |= kWordSeen;
        return 0;
    }

    // An end of -1 marks a stretch still open, which the bands take as running to their right
    // edge.
    void SelectionOpened() override { s.selections.push_back(PutOutSel{s.x, -1}); }
    void SelectionClosed() override {
        if (!s.selections.empty()) s.selections.back().end = s.x;
    }

    void Fill(int left, int top, int right, int bottom) {
        const RECT r{left, top, right, bottom};
        FillRect(s.dc, &r, SysColorBrush(COLOR_HIGHLIGHT).handle);
    }

private:
    void Draw(const uint8_t* p, uint32_t n) {
        const int start = s.x;
        const bool unformatted = (s.format & kUnformattedParagraph) != 0;
        const int r = DrawTextWithBoxChars(s.dc, s.x, s.top, p, int(n), 0, nullptr, s.tabOrigin, s.dc, unformatted);
        // The gap and the run lines need the new x, and the lines must follow the text, whose
        // opaque background would cover them.
        s.x += r & 0xFFFF;
        s.FillSelectionGap(start, s.x);
        s.DrawRunLines(start, s.x);
    }

    ScreenText* text;
    HBRUSH background;
};

// A memory context over a bitmap of its own, deleted with it: a paint makes
// one per paragraph, so a kept bitmap would pile up with every page.
class BitmapDC : public MemoryDC {
public:
    // The bitmap is made to match the target context rather than the new memory context, which
    // starts out monochrome.
    BitmapDC(HDC like, int width, int height) : bitmap(CreateCompatibleBitmap(like, width, height)) {
        if (!bitmap) ThrowError(kErrNoMemory);
        SelectSaved(bitmap);
    }
    ~BitmapDC() override {
        // A bitmap cannot be deleted while it is selected, so the context gets its old one back
        // first.
        Restore();
        DeleteGdiObject(bitmap);
    }

private:
    HBITMAP bitmap;
};

// A null brush, or one that cannot be queried, gives the system window colour.
COLORREF BrushColour(HBRUSH brush) {
    LOGBRUSH lb{};
    if (brush && GetObjectA(brush, sizeof lb, &lb)) return lb.lbColor;
    return GetSysColor(COLOR_WINDOW);
}

}  // namespace

void ScreenText::Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) {
    const int top = y;
    try {
        LayOut();
        const int n = LineCount();
        const int h = LineHeight();
        const std::vector<uint8_t> bytes = paragraph.Bytes();
        const std::vector<HitMark> hits = HitMarks();
        const int width = std::max<int>(1, update.right - update.left);
        // Right and centred lines are first drawn from x 0 before their place is known, so the
        // shared line bitmap must span the client width even when the update area is narrow.
        const int client = std::max(width, ClientWidth(this));
        BitmapDC lineDc(dc, client, std::max(1, h));
        PutOutLine s;
        PrepareState(s, lineDc.dc);
        s.background = background;
        s.backgroundColour = BrushColour(background);
        bool list = false;
        // A current link in an active text takes precedence over the owner's selection ranges,
        // which are then not asked for.
        if (active && currentLink >= 0) {
            // The current link shows as the selection.
            int start = 0, end = 0;
            if (LinkRange(currentLink, &start, &end)) {
                s.selStart = start - 2;
                s.selEnd = end - 1;
            }
        } else if (owner) {
            std::vector<SelectionEl> ranges;
            int mode = 0;
            if (owner->SelectionRanges(ranges, &mode, owner->IndexOf(this)) > 0 && !ranges.empty()) {
                list = true;
                s.flags |= kSelectionList;
                s.selectionList = ranges;
            }
        }
        // With no selection both ends go far beyond any text offset, so the walk does not reach
        // them.
        if (!list && s.selStart < 0 && s.selEnd < 0) s.selStart = s.selEnd = int64_t(INT_MAX) - 1;
        const uint32_t start = LineStart(firstLine);
        if (list) {
            // The first stretch that is not over yet.
            s.selectionIndex = 0;
            // The ranges are taken to be in ascending order. If they end at 10 and 40, a start of
            // 9 keeps the first, since 10 - 1 is not below 9, while a start of 10 moves on to the
            // second.
            while (s.selectionIndex < s.selectionList.size() &&
                   int64_t(s.selectionList[s.selectionIndex].endOffset) - 1 < int64_t(start))
                s.selectionIndex++;
            if (s.selectionIndex < s.selectionList.size()) {
                s.selStart = int64_t(s.selectionList[s.selectionIndex].startOffset) - 1;
                s.selEnd = int64_t(s.selectionList[s.selectionIndex].endOffset) - 1;
            } else {
                s.selStart = s.selEnd = int64_t(INT_MAX) - 1;
            }
        }
        TextWalk walk(bytes, hits, s);
        walk.SeekTo(start);
        InitLineState(s, start, bytes, hits);
        // The start > 0 test keeps the look at the preceding byte inside the text.
        bool afterHardEnd = firstLine <= 0 || (start > 0 && bytes[start - 1] == 10);
        for (int line = std::max(0, firstLine); line < n && y < update.bottom; line++) {
            const int end = PaintLine(dc, s, walk, line, width, client, &y, update, background, list, afterHardEnd);
            afterHardEnd = end == 10;
            // Results 0 and 1 end the painting even when the line count promises more lines.
            if (end == 0 || end == 1) break;
        }
    } catch (const Error&) {
        // The rest of the text's place is left clean; the error goes no further.
        const int bottom = std::min<int>(update.bottom, top + LinesHeight(0, -1, -1, nullptr, 1));
        // PaintLine moves y through its pointer, so what has already been copied to dc lies above
        // y and is not wiped.
        if (bottom > y) {
            const RECT r{update.left, y, update.right, bottom};
            FillRect(dc, &r, background);
        }
    }
}

// Draws one line into the shared bitmap, then copies the upper band, the line and the lower band
// to dc in that order, moving y down by each height. Returns the walk's result for the line.
int ScreenText::PaintLine(HDC dc, PutOutLine& s, TextWalk& walk, int line, int width, int client, int* y,
                          const RECT& update, HBRUSH background, bool list, bool afterHardEnd) {
    const int h = s.h;
    const int left = owner ? owner->LeftOf(this) : 0;
    const int align = s.format & kAlignMask;
    const bool shifted = align == kAlignRightText || align == kAlignCentreText;
    // Kept to draw an overlong right or centred line again, left-aligned.
    const PutOutLine kept = s;
    const uint32_t keptPos = walk.pos, keptMarkers = walk.markers;
    const size_t keptHit = walk.hit;
    const bool keptEnd = walk.endReported;
    PaintRun sink(s, this, background);
    auto drawLine = [&](int originX, int bitmapWidth) {
        s.objects.clear();
        s.selections.clear();
        s.maxAbove = s.maxBelow = 0;
        s.line = line;
        const RECT all{0, 0, bitmapWidth, h};
        FillRect(s.dc, &all, background);
        // The tab origin moves with the text, so tabs keep their distance from its start even when
        // originX is negative because the update area begins further right.
        s.x = s.tabOrigin = originX;
        s.ApplyStyle();
        // A selection carried over from the line before gets no opening call in this walk, so its
        // stretch is entered by hand.
        if (s.flags & kInSelection) {
            s.selections.push_back(PutOutSel{0, -1});
            if (list && s.x > 0) sink.Fill(0, 0, s.x, h);
        }
        Justify(s, walk, afterHardEnd);
        const int end = walk.Line(sink);
        // In list mode a selection that runs on past the line's end also covers the empty rest of
        // the bitmap.
        if (list && (s.flags & kInSelection) && s.x < bitmapWidth) sink.Fill(s.x, 0, bitmapWidth, h);
        return end;
    };
    int end = 0;
    int copyX = update.left, copyFrom = 0, copyWidth = width;
    bool leftFill = false, rightFill = false;
    if (shifted) {
        end = drawLine(0, client);
        const int w = s.x;
        const int avail = AvailableWidth(this);
        if (avail - 24 < w) {
            // The first pass has moved both the line state and the walk, so all of it goes back
            // before the second; otherwise the redraw would start from the next line's text and
            // selection.
            s = kept;
            walk.pos = keptPos;
            walk.markers = keptMarkers;
            walk.hit = keptHit;
            walk.endReported = keptEnd;
            end = drawLine(left - update.left, width);
        } else {
            const int shift = align == kAlignRightText ? avail - 24 - w : (avail - 24 - w) / 2;
            const int at = left + shift;
            // The left side follows the selection state before the line was walked, the right side
            // the state after it.
            leftFill = kept.flags & kInSelection;
            rightFill = s.flags & kInSelection;
            copyX = std::max<int>(at, update.left);
            // Only the part inside the update area is copied. For a line at 300, 100 wide, and an
            // update from 350 to 500, copying starts 50 into the bitmap and takes 50 pixels.
            copyFrom = copyX - at;
            copyWidth = std::min<int>(at + w, update.right) - copyX;
            // Around the line: background, or the selection where it runs on.
            const RECT before{update.left, *y + s.maxAbove, std::min<int>(at, update.right), *y + s.maxAbove + h};
            const RECT after{std::max<int>(at + w, update.left), *y + s.maxAbove, update.right,
                             *y + s.maxAbove + h};
            HBRUSH selection = SysColorBrush(COLOR_HIGHLIGHT).handle;
            if (before.right > before.left) FillRect(dc, &before, leftFill ? selection : background);
            if (after.right > after.left) FillRect(dc, &after, rightFill ? selection : background);
            // Positions were recorded from the line's own start; the bands count from the left of
            // the update area. An open end stays -1.
            for (PutOutObj& o : s.objects) o.x += at - update.left;
            for (PutOutSel& sel : s.selections) {
                sel.start += at - update.left;
                if (sel.end >= 0) sel.end += at - update.left;
            }
        }
    } else {
        end = drawLine(left - update.left, width);
    }
    const int above = std::max(0, s.maxAbove), below = std::max(0, s.maxBelow);
    auto band = [&](int bandHeight, bool isAbove) {
        if (bandHeight <= 0) return;
        BitmapDC bandDc(dc, width, bandHeight);
        const RECT all{0, 0, width, bandHeight};
        FillRect(bandDc.dc, &all, background);
        for (const PutOutSel& sel : s.selections) {
            const RECT r{sel.start, 0, sel.end < 0 ? width : sel.end, bandHeight};
            FillRect(bandDc.dc, &r, SysColorBrush(COLOR_HIGHLIGHT).handle);
        }
        for (const PutOutObj& o : s.objects) {
            const int t = h - o.height + o.offset;  // the object's top from the line's top
            const int inBand = isAbove ? t + bandHeight : t - h;
            if (inBand >= bandHeight || inBand + o.height <= 0) continue;
            const int saved = SaveDC(bandDc.dc);
            SetViewportOrgEx(bandDc.dc, o.x, inBand, nullptr);
            o.object->Paint(bandDc.dc, 0, 0, RECT{0, 0, o.object->Width(), o.height}, background);
            RestoreDC(bandDc.dc, saved);
        }
        BitBlt(dc, update.left, *y, width, bandHeight, bandDc.dc, 0, 0, SRCCOPY);
        *y += bandHeight;
    };
    band(above, true);
    // The width is zero or less when a shifted line lies wholly outside the update area; y still
    // moves on.
    if (copyWidth > 0) BitBlt(dc, copyX, *y, copyWidth, h, s.dc, copyFrom, 0, SRCCOPY);
    *y += h;
    band(below, false);
    return end;
}
