// A paragraph printed line by line: each line is drawn as on screen and
// scaled to the printer, so a page can end between any two lines.

#include <algorithm>

#include "gui/Gdi.h"
#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "viewer/PrintContext.h"
#include "viewer/ScreenText.h"

int ScreenText::PrintPart(PrintContext* context, int* start, int, int xOffset, int* overflow, int draw) {
    // A start past the text: nothing of it is left to print.
    if (!context || *start < 0 || *start > ScreenObj::PositionCount()) {
        *start = -1;
        return 0;
    }
    LayOut();
    const int n = LineCount();
    // Positions are 1-based; a page that ended before a line answers its
    // first position.
    int line = 0;
    while (line + 1 < n && int(LineStart(line + 1)) + 1 <= *start) line++;
    HDC screen = GetDC(nullptr);
    const int screenX = GetDeviceCaps(screen, LOGPIXELSX), screenY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int printWidth = std::max(1, context->right - context->left);
    const int width = std::max(1, MulDiv(printWidth, screenX, context->logPixelsX));
    for (const int first = line; line < n; line++) {
        const int h = LinesHeight(line, -1, line, nullptr, 1);
        if (h <= 0) continue;
        const int ph = std::max(1, MulDiv(h, context->logPixelsY, screenY));
        // A line taller than a whole page prints clipped rather than never.
        const bool fits = context->y + ph <= context->bottom || (line == first && ph > context->bottom - context->top);
        if (!fits) {
            *start = int(LineStart(line)) + 1;
            return 1;
        }
        if (draw && context->dc) {
            MemoryDC work;
            HBITMAP bitmap = CreateCompatibleBitmap(context->dc, width, h);
            HGDIOBJ old = SelectObject(work.dc, bitmap);
            const RECT all{0, 0, width, h};
            HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            FillRect(work.dc, &all, white);
            Paint(work.dc, line, 0, all, white);
            StretchBlt(context->dc, context->left - xOffset, context->y, printWidth, ph, work.dc, 0, 0, width, h,
                       SRCCOPY);
            SelectObject(work.dc, old);
            DeleteObject(bitmap);
        }
        if (overflow && Width() > width) *overflow = 1;
        context->y += ph;
    }
    *start = -1;
    return 0;
}
