// ScrObjLines, the screen side every list of text lines in a document shares: line heights, hit tests, current
// link, keys, mouse and painting.
#include "viewer/ScrObjList.h"

#include <algorithm>
#include <cstring>

#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/sysmetrics.h"
#include "viewer/ViewerFontMetrics.h"

// Places, hit-tests and paints text lines that share one height, so a y offset is a line count
// times LineHeight(). Lines count from 0, while links, positions and currentLine count from 1,
// with 0 for no current line; the methods convert between the two. Keys and mouse move currentLine
// through SetCurrentLink, which has the owner redraw. BringLine holds one text at a time: it
// empties lineText, writes at offset 0 and records offset and length, so records from earlier
// calls no longer match the buffer.
uint32_t ScrObjLines::BringLine(int line) {
    BuildLines();
    uint8_t* entry = lines.Record(uint32_t(line));
    const std::string text = ListLineText(line);
    lineText.Clear();
    if (!text.empty()) lineText.WriteBytes(text.data(), uint32_t(text.size()));
    const uint32_t at = 0;
    const auto length = uint16_t(text.size());
    memcpy(entry, &at, 4);
    memcpy(entry + 4, &length, 2);
    return length;
}

// At least 1, because LineAtY divides by it and Paint advances by it.
int ScrObjLines::LineHeight() { return std::max(1, FontMetrics().listLineHeight); }

int ScrObjLines::LinesHeight(int first, int maxHeight, int last, int* next, int direction) {
    const int n = LineCount(), h = LineHeight();
    int total = 0;
    int i = direction == 1 ? std::max(0, first) : std::min(first, n - 1);
    while (i >= 0 && i < n && (last < 0 || (direction == 1 ? i <= last : i >= last))) {
        if (maxHeight >= 0 && total + h > maxHeight) break;
        total += h;
        i += direction == 1 ? 1 : -1;
    }
    if (next) *next = i;
    return total;
}

int ScrObjLines::LineAtY(int y) {
    const int n = LineCount();
    // A y above the list gives the last line, not the first.
    if (y < 0) return std::max(0, n - 1);
    return std::clamp(y / LineHeight(), 0, std::max(0, n - 1));
}

int ScrObjLines::LineOfPosition(int position, int) {
    return std::clamp(position - 1, 0, std::max(0, LineCount() - 1));
}

int ScrObjLines::YOfPosition(int position, int bottom, int fromLine) {
    return (LineOfPosition(position, 0) - std::max(0, fromLine) + (bottom ? 1 : 0)) * LineHeight();
}

void ScrObjLines::SetCurrentLink(int link) {
    const int n = ListLineCount();
    currentLine = std::clamp(link, 0, n);
    if (owner) owner->RedrawObject(this);
}

// Returns 0 past either end instead of wrapping; forward from 0 gives link 1 if there are lines.
int ScrObjLines::NextLink(int forward) {
    const int n = ListLineCount();
    if (forward) return currentLine < n ? currentLine + 1 : 0;
    return currentLine > 1 ? currentLine - 1 : 0;
}

void ScrObjLines::LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) {
    int line = link && *link > 0 ? *link : currentLine;
    if (link && *link < 0) *link = line;
    if (end) *end = line;
    line = std::max(1, line);
    if (y) *y = (line - 1 - std::max(0, firstLine)) * LineHeight();
    if (bottom) *bottom = (line - std::max(0, firstLine)) * LineHeight();
}

int ScrObjLines::LinkInBand(int firstLine, int top, int bottom, int backwards) {
    const int h = LineHeight(), n = ListLineCount();
    const int first = std::max(0, firstLine);
    for (int k = 0; k < n - first; k++) {
        const int i = backwards ? n - 1 - k : first + k;
        const int y = (i - first) * h;
        // Only lines wholly inside the band qualify: with height 16, band 10 to 50 and firstLine
        // 0, forwards gives link 2, backwards link 3.
        if (y >= top && y + h <= bottom) return i + 1;
    }
    return 0;
}

// *key is zeroed only when the key was used, so Up on the first line and Down on the last keep
// their value.
void ScrObjLines::KeyDown(int* key) {
    const int n = ListLineCount();
    switch (*key) {
    case VK_UP:
        if (currentLine > 1) {
            SetCurrentLink(currentLine - 1);
            *key = 0;
        }
        break;
    case VK_DOWN:
        if (currentLine < n) {
            SetCurrentLink(currentLine + 1);
            *key = 0;
        }
        break;
    case VK_RETURN:
        if (currentLine > 0) {
            Command(kCmdOpen);
            *key = 0;
        }
        break;
    default: break;
    }
}

int ScrObjLines::Mouse(int message, int, int y) {
    if (message != 513 && message != 515) return 0;
    const int line = LineAtY(y) + 1;
    // LineAtY clamps, so a click below the text takes the last line; this test rejects the empty
    // list.
    if (line < 1 || line > ListLineCount()) return 0;
    SetCurrentLink(line);
    if (message == 515) Command(kCmdOpen);
    return 1;
}

int ScrObjLines::Invalidate(int kind, intptr_t, intptr_t) {
    return kind == kInvalidateWidth || kind == kInvalidateLayout;
}

void ScrObjLines::Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) {
    const int n = ListLineCount(), h = LineHeight();
    const int left = owner ? owner->LeftOf(this) : 0;
    SysFont* font = DisplayStyles().Style(kStyleList);
    HGDIOBJ old = font && font->handle ? SelectObject(dc, font->handle) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    for (int i = std::max(0, firstLine); i < n && y < update.bottom; i++, y += h) {
        const RECT band{update.left, y, update.right, y + h};
        const bool current = i + 1 == currentLine && active;
        HBRUSH fill = current ? CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)) : nullptr;
        FillRect(dc, &band, fill ? fill : background);
        // Only the highlight brush made here is deleted; background belongs to the caller.
        if (fill) DeleteObject(fill);
        SetTextColor(dc, current ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (font ? font->TextColour() : 0));
        const std::string text = ListLineText(i);
        if (!text.empty()) TextOutA(dc, left, y, text.data(), int(text.size()));
    }
    if (old) SelectObject(dc, old);
}
