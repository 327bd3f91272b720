// The embedded list printed line by line: each line is drawn as on screen
// and scaled to the printer; a page ends between two lines.
#include <algorithm>

#include "core/Error.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "viewer/PrintContext.h"
#include "viewer/ScrObjList.h"

int ScrObjList::PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) {
    if (!context || !start || *start < 0) {
        if (start) *start = -1;
        return 0;
    }
    const int count = Lines();
    // end: the last line asked for (from 1); 0 or less, the list's end.
    const int n = end > 0 ? std::min(count, end) : count;
    HDC screen = GetDC(nullptr);
    const int screenX = GetDeviceCaps(screen, LOGPIXELSX), screenY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int printWidth = std::max(1, context->right - context->left);
    const int width = std::max(1, MulDiv(printWidth, screenX, context->logPixelsX));
    // Positions are lines counted from 1.
    for (int line = std::max(0, *start - 1); line < n; line++) {
        // A long printout lets messages through now and then.
        static DWORD lastPump = 0;
        if (const DWORD now = GetTickCount(); now - lastPump >= 100) {
            lastPump = now;
            PumpMessage(0, nullptr);
        }
        // A line whose text cannot be fetched gets one more try; then the
        // error passes on.
        try {
            GetLineText(line);
        } catch (const Error&) {
            GetLineText(line);
        }
        const int h = OneLineHeight(line);
        const int ph = std::max(1, MulDiv(h, context->logPixelsY, screenY));
        const bool emptyPage = context->y <= context->top;
        if (context->y + ph > context->bottom && !emptyPage) {
            *start = line + 1;
            return 1;
        }
        // A line taller than a page prints what fits on its own page.
        const int shown = std::min(ph, std::max(0, context->bottom - context->y));
        if (draw && context->dc && shown > 0) {
            MemoryDC work;
            HBITMAP bitmap = CreateCompatibleBitmap(context->dc, width, h);
            HGDIOBJ old = SelectObject(work.dc, bitmap);
            const RECT all{0, 0, width, h};
            HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            FillRect(work.dc, &all, white);
            const int keptCurrent = currentLine, keptActive = active;
            currentLine = 0;  // the printout shows no current line
            active = 0;
            Paint(work.dc, line, 0, all, white);
            currentLine = keptCurrent;
            active = keptActive;
            const int sourceHeight = std::max(1, MulDiv(shown, h, ph));
            StretchBlt(context->dc, context->left - xOffset, context->y, printWidth, shown, work.dc, 0, 0, width,
                       sourceHeight, SRCCOPY);
            SelectObject(work.dc, old);
            DeleteObject(bitmap);
        }
        if (overflow && widest > width) *overflow = 1;
        context->y += shown;
    }
    *start = n >= count ? -1 : n + 1;
    return 0;
}
