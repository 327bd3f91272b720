// The print job: geometry, fonts, documents and pages, headers and footers.
#include "print/PrintErrors.h"
#include "platform/controls.h"
#include "output/print/PrintJob.h"

#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/SplitWindow.h"
#include "gui/SysFont.h"
#include "print/PrintDialogs.h"
#include "output/print/PrintSettings.h"
#include "platform/fonts.h"
#include "platform/paint.h"

using namespace print_errors;

namespace {

// The display styles (1-based) of the three paper fonts: normal text,
// titles, box drawing.
constexpr int kPaperStyles[3] = {6, 4, 8};

// Stays 0 if the measurement fails, as the size starts out zeroed.
int TextHeightOfA(HDC dc) {
    SIZE s{};
    GetTextExtentPoint32A(dc, "A", 1, &s);
    return s.cy;
}

}  // namespace

PrintJob::~PrintJob() {
    if (opened) Close();
}

void PrintJob::DeleteFonts() {
    // The handles are cleared as they are deleted, so the call can be repeated; Open and Close
    // both make it.
    for (HFONT& f : fonts) {
        if (f) DeleteObject(f);
        f = nullptr;
    }
    if (runFont) DeleteObject(runFont);
    runFont = nullptr;
    selected = nullptr;
}

// previewFlag works both ways. A nonzero value selects the preview template; a zero value receives
// whether the user asked for a preview in the ordinary dialog.
void PrintJob::Open(const char* name, PartPrn* partList, int* previewFlag) {
    pageNumber = 1;
    continuation = 0;
    pageKind = 0;
    pageList.reset();
    DeleteFonts();
    cancelled = started = 0;
    preview = 0;
    docInfo = DOCINFOA{};
    docInfo.cbSize = 20;
    documentName = name ? name : "";
    parts = partList;
    // Set before the dialog runs, so that Close also balances OpenJobs for a job that was
    // cancelled or failed.
    opened = 1;
    try {
        PrintDialogResult result = RunPrintDialog(*this, partList, previewFlag && *previewFlag ? 2008 : 2002);
        pageKind = result.pageKind;
        if (result.pageList) pageList = std::move(result.pageList);
        if (previewFlag && !*previewFlag) *previewFlag = result.previewRequested;
        // Repaints what the closed dialog uncovered before the preparation starts.
        if (MDIframe* frame = Shell().MainWindow(); frame && frame->handle) UpdateWindow(frame->handle);
        BusyCursor busy;
        if (printerDc) Prepare();
    } catch (const Error& e) {
        Shell().ShowError(e);
        // The job stays open, but a null printerDc marks it as having nothing to print on.
        if (printerDc) DeleteDC(printerDc);
        printerDc = nullptr;
        dc = measure = nullptr;
    }
    ++OpenJobs();
}

// Works in two units: device pixels for the areas used in drawing, and thousandths of an inch for
// paperRect and textRect, which the preview scales to the screen.
void PrintJob::Prepare() {
    dc = measure = printerDc;
    logPixelsX = GetDeviceCaps(printerDc, LOGPIXELSX);
    logPixelsY = GetDeviceCaps(printerDc, LOGPIXELSY);
    const int w = GetDeviceCaps(printerDc, HORZRES), h = GetDeviceCaps(printerDc, VERTRES);
    const int wmm = GetDeviceCaps(printerDc, HORZSIZE), hmm = GetDeviceCaps(printerDc, VERTSIZE);
    POINT phys{}, off{};
    // A device that does not know these escapes is treated as having a page equal to its printable
    // area, with no offset.
    if (Escape(printerDc, GETPHYSPAGESIZE, 0, nullptr, &phys) <= 0) phys = POINT{w, h};
    if (Escape(printerDc, GETPRINTINGOFFSET, 0, nullptr, &off) <= 0) off = POINT{0, 0};
    // Coordinates start at the printable corner, so the paper begins at a negative value. At 600
    // pixels per inch, an offset of 150 gives -250, and a sheet of 5100 pixels ends at -250 + 8500
    // = 8250.
    paperRect.left = MulDiv(-off.x, 1000, logPixelsX);
    paperRect.top = MulDiv(-off.y, 1000, logPixelsY);
    paperRect.right = paperRect.left + MulDiv(phys.x, 1000, logPixelsX);
    paperRect.bottom = paperRect.top + MulDiv(phys.y, 1000, logPixelsY);
    // A device without a size in millimetres gives no page to print on.
    if (wmm <= 0 || hmm <= 0) throw Error(kPrintingError);
    const PrintCfg& cfg = ThePrintCfg();
    // Margins are millimetres from the paper's edge, limited to the printable area. With 4800
    // pixels over 203 mm and an offset of 150, a margin of 20 gives 473 - 150 = 323, while one of
    // 5 gives 118 - 150, raised to 0.
    int l = std::max(0, MulDiv(cfg.leftMargin, w, wmm) - off.x);
    int r = std::min(w, phys.x - off.x - MulDiv(cfg.rightMargin, w, wmm));
    int t = std::max(0, MulDiv(cfg.topMargin, h, hmm) - off.y);
    int b = std::min(h, phys.y - off.y - MulDiv(cfg.bottomMargin, h, hmm));
    textRect = RECT{MulDiv(l, 1000, logPixelsX), MulDiv(t, 1000, logPixelsY), MulDiv(r, 1000, logPixelsX),
                    MulDiv(b, 1000, logPixelsY)};
    // The area values stay fixed for the job; left, top, bottom and y are working copies that
    // BeginPageArea resets for a new page.
    areaLeft = left = l;
    areaTop = top = y = t;
    areaBottom = bottom = b;
    for (int i = 0; i < 3; ++i)
        if (SysFont* style = DisplayStyles().Style(kPaperStyles[i])) fonts[i] = style->CreateDeviceFont(printerDc);
    picturesToScale = cfg.picturesToScale;
    // The box drawing font sets the cell, with the system font as a fallback.
    HGDIOBJ old = ::SelectObject(printerDc, fonts[2] ? fonts[2] : GetStockObject(SYSTEM_FONT));
    SIZE a{};
    GetTextExtentPoint32A(printerDc, "A", 1, &a);
    ::SelectObject(printerDc, old);
    cellWidth = a.cx;
    cellHeight = a.cy;
    // A text area narrower than one cell or without height would never
    // take a line: the pagination could not end.
    if (cellWidth <= 0 || r - l < cellWidth || b <= t) throw Error(kPrintingError);
    // Rounded down to whole cells: from 323 to 4477 with cells of 50 there is room for 83, so
    // right becomes 4473.
    areaRight = right = l + cellWidth * ((r - l) / cellWidth);
}

void PrintJob::Close() {
    if (!opened) return;
    // Ends the preview first, so that dc refers to the printer again.
    SetPreviewDC(nullptr);
    pageList.reset();
    outputName.clear();
    documentName.clear();
    // The error is held back until everything is released, so a failing EndDoc cannot leak the
    // context or upset the count of open jobs.
    std::unique_ptr<Error> failure;
    try {
        EndDoc();
    } catch (const Error& e) {
        failure = std::make_unique<Error>(e);
    }
    if (printerDc) DeleteDC(printerDc);
    printerDc = nullptr;
    dc = measure = nullptr;
    // Comes after the context is gone, since a font should not be deleted while selected into one.
    DeleteFonts();
    --OpenJobs();
    opened = 0;
    if (failure) Shell().ShowError(*failure);
}

void PrintJob::SetPreviewDC(HDC memoryDc) {
    if (memoryDc) {
        // Saved on the first call only; later calls replace the memory context and must not
        // disturb savedDc.
        if (!preview) savedDc = printerDc;
        dc = memoryDc;
        preview = 1;
    } else if (preview) {
        dc = savedDc;
        savedDc = nullptr;
        preview = 0;
    }
    measure = MeasureDC();
}

HGDIOBJ PrintJob::SelectObject(HGDIOBJ object) {
    HGDIOBJ old = ::SelectObject(dc, object);
    // Keeps the printer context on the same font as the preview's, so that text measured there
    // matches what is drawn. The returned object is the one that was selected in dc.
    if (preview && savedDc) ::SelectObject(savedDc, object);
    if (GetObjectType(object) == OBJ_FONT) selected = static_cast<HFONT>(object);
    return old;
}

void PrintJob::StartDoc() {
    ShortenText(documentName.c_str(), shortName, kMaxDocName);
    docInfo.cbSize = 20;
    docInfo.lpszDocName = shortName;
    // docInfo just points at these strings, so they must stay unchanged until StartDocA returns.
    // Null leaves the output to the device of the context.
    docInfo.lpszOutput = outputName.empty() ? nullptr : outputName.c_str();
    // A run cancelled before leaves no mark on this one.
    cancelled = 0;
    CheckGdiResult(StartDocA(dc, &docInfo));
    continuation = 0;
    // Set after the check, so that EndDoc does not try to end a document that failed to start.
    started = 1;
    pageNumber = 1;
}

void PrintJob::EndDoc() {
    if (!printerDc || !started) return;
    // Cleared first: if the check below throws, the later call from Close finds nothing left to
    // end.
    started = 0;
    if (cancelled) {
        AbortDoc(printerDc);
        return;
    }
    // Here the document reaches the queue: its failure is the run's.
    CheckGdiResult(::EndDoc(printerDc));
}

void PrintJob::StartPage(int output) {
    // With output 0 the page is laid out without drawing, and a preview draws into a bitmap;
    // neither may reach the spooler.
    if (output && !preview) CheckGdiResult(::StartPage(printerDc));
    BeginPageArea(output);
}

void PrintJob::EndPage(int continued, int output) {
    // The footer is drawn before the counters move, so it shows the number of the page being
    // ended.
    EndPageArea(output);
    if (output && !preview) CheckGdiResult(::EndPage(printerDc));
    if (continued) {
        // A continued page keeps its number: page 3 is followed by 3 (1) and 3 (2), and then by 4.
        ++continuation;
    } else {
        continuation = 0;
        ++pageNumber;
    }
}

// Must directly follow the call it checks, because another call could replace the last error. Zero
// and negative results count as failures.
void PrintJob::CheckGdiResult(int result) {
    if (result > 0) return;
    const DWORD code = GetLastError();
    switch (code) {
    case ERROR_OUTOFMEMORY: throw Error(kNoSpoolMemory);
    case ERROR_OUT_OF_PAPER:
    case ERROR_INVALID_PRINTER_STATE: throw Error(kPrintingError);
    case ERROR_NO_SPOOL_SPACE: throw Error(kNoSpoolDisk);
    default: throw Error(kPrintingErrorCode, static_cast<int32_t>(code), nullptr);
    }
}

// Shrinks the area from both ends: the header moves top down, the footer moves bottom up, and the
// body is clipped to what remains.
void PrintJob::BeginPageArea(int output) {
    const PrintCfg& cfg = ThePrintCfg();
    top = y = areaTop;
    bottom = areaBottom;
    // Starting at 0 means the edge of the printable area, which gives continuation pages more
    // width.
    left = continuation != 0 && cfg.noLeftMarginOnContinuation ? 0 : areaLeft;
    SelectObject(fonts[0]);
    const int h2 = TextHeightOfA(measure) >> 1;
    if (cfg.header) DrawTitle(cfg.header->c_str(), output);
    if (cfg.lineBelowHeader) {
        if (output) {
            MoveToEx(dc, left, y + 1, nullptr);
            LineTo(dc, right, y + 1);
        }
        y += 1;
        SelectObject(fonts[0]);
        y += h2;
    } else if (cfg.header) {
        SelectObject(fonts[0]);
        y += h2;
    }
    top = y;
    if (cfg.footer) {
        // A trial run without drawing: y advances by the footer's height, which is taken off
        // bottom, and then y goes back. Two lines of 40 raise bottom by 80.
        DrawTitle(cfg.footer->c_str(), 0);
        bottom -= y - top;
        y = top;
    }
    // Room for the gap and the rule. EndPageArea adds the same h2 and 2, so the footer then ends
    // exactly at areaBottom.
    if (cfg.lineAboveFooter) bottom -= h2 + 2;
    // Paired with the RestoreDC in EndPageArea, so the two calls must alternate, with output 0 as
    // well.
    SaveDC(dc);
    IntersectClipRect(dc, left, top, right, bottom);
}

void PrintJob::EndPageArea(int output) {
    const PrintCfg& cfg = ThePrintCfg();
    // Lifts the clipping, without which the footer would be cut off. It also brings back the font
    // of the time of SaveDC, so the font is selected anew.
    RestoreDC(dc, -1);
    SelectObject(fonts[0]);
    y = bottom + (TextHeightOfA(measure) >> 1);
    if (cfg.lineAboveFooter) {
        if (output) {
            MoveToEx(dc, left, y, nullptr);
            LineTo(dc, right, y);
        }
        y += 2;
    }
    if (cfg.footer) {
        SelectObject(fonts[0]);
        DrawTitle(cfg.footer->c_str(), output);
    }
}

// Splits a title at the first \r code into a left and a right part and fills in the codes. For
// document a.txt on page 3, first continuation, "%n\r%p" gives "a.txt" and "3 (1)". Unknown codes
// vanish, and so does a lone % or backslash at the end.
void PrintJob::ExpandTitle(const char* text, char* leftPart, char* rightPart) {
    char* out = leftPart;
    size_t n = 0;
    bool inRight = false;
    auto put = [&](const char* s, size_t count) {
        // Each part holds at most 511 characters; the rest is cut.
        for (size_t i = 0; i < count && n < kPartSize - 1; ++i) out[n++] = s[i];
    };
    for (const char* p = text; p && *p; ++p) {
        if (*p == '%' || *p == '\\') {
            const char c = p[1];
            if (!c) break;
            ++p;
            if (p[-1] == '%') {
                if (c == 'n') {
                    put(documentName.c_str(), documentName.size());
                } else if (c == 'p') {
                    char number[32];
                    int k = continuation ? std::snprintf(number, sizeof number, "%u (%u)", pageNumber, unsigned(continuation))
                                         : std::snprintf(number, sizeof number, "%u", pageNumber);
                    put(number, size_t(k));
                }
            } else if (c == 'n') {
                put("\n", 1);
            } else if (c == 't') {
                put("\t", 1);
            } else if (c == 'r' && !inRight) {
                out[n] = '\0';
                out = rightPart;
                n = 0;
                inRight = true;
            }
            continue;
        }
        put(p, 1);
    }
    out[n] = '\0';
    if (!inRight) rightPart[0] = '\0';
}

// Returns the width in pixels of the line without its trailing blanks, not a length; the low word
// of the extent is the width.
int PrintJob::TrimTrailingBlanks(const char* line, int length) {
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t')) --length;
    if (length == 0) return 0;
    return static_cast<int>(GetTabbedTextExtentA(measure, line, length, 0, nullptr) & 0xFFFF);
}

// Returns the length of one line and moves the cursor to the start of the next. If "alpha beta"
// fits but "gamma" does not, the length is 11 with the trailing space, and the cursor stands on
// "gamma".
int PrintJob::LayoutTitleLine(const char** cursor, int width, int* extent) {
    const char* start = *cursor;
    const char* p = start;
    const char* lineEnd = nullptr;
    bool firstWord = true;
    auto fits = [&](const char* end) {
        return int(GetTabbedTextExtentA(measure, start, int(end - start), 0, nullptr) & 0xFFFF) <= width;
    };
    while (*p) {
        // Skip separators before a word; a line feed ends the line.
        if (*p == '\n') {
            lineEnd = p;
            *cursor = p + 1;
            break;
        }
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        const char* word = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
        if (!fits(p)) {
            // A first word that is too wide gets a line to itself. Otherwise the cursor would not
            // move and the loops in DrawTitle would not end.
            if (firstWord) {
                lineEnd = p;
                *cursor = p;
            } else {
                lineEnd = word;
                *cursor = word;
            }
            break;
        }
        firstWord = false;
    }
    if (!lineEnd) {
        lineEnd = p;
        *cursor = p;
    }
    const int length = int(lineEnd - start);
    if (extent) *extent = TrimTrailingBlanks(start, length);
    return length;
}

// y advances whether or not output is set, which lets BeginPageArea measure a footer with it.
void PrintJob::DrawTitle(const char* text, int output) {
    const int a = TextHeightOfA(measure);
    std::unique_ptr<char[]> leftPart(new char[kPartSize]), rightPart(new char[kPartSize]);
    ExpandTitle(text, leftPart.get(), rightPart.get());
    const int width = right - left;
    int w = right;
    if (leftPart[0]) {
        const char* cursor = leftPart.get();
        while (*cursor) {
            const char* line = cursor;
            int extent = 0;
            const int length = LayoutTitleLine(&cursor, width, &extent);
            if (output) TabbedTextOutA(dc, left, y, line, length, 0, nullptr, 0);
            y += a;
            // Ends as the width of the last left line, which the right part may share.
            w = extent;
        }
    }
    if (!rightPart[0]) return;
    const char* cursor = rightPart.get();
    const char* line = cursor;
    int d = 0;
    int length = LayoutTitleLine(&cursor, width - w, &d);
    // With a width of 4150, a last left line of 900 and a right line of 300 share one line. It is
    // drawn at y - a, because y has already moved past it.
    if (w + d < width && leftPart[0]) {
        if (output) TabbedTextOutA(dc, right - d, y - a, line, length, 0, nullptr, 0);
    } else {
        // No room beside the left part, or no left part: the right part starts over on lines of
        // its own.
        cursor = rightPart.get();
    }
    while (*cursor) {
        line = cursor;
        length = LayoutTitleLine(&cursor, width, nullptr);
        if (output) TabbedTextOutA(dc, left, y, line, length, 0, nullptr, 0);
        y += a;
    }
}

void PrintJob::ReopenPrinter(const char* fileName) {
    Printer& printer = ThePrinter();
    printer.LoadPrinters();
    DevModeLock lock(printer);
    // The new context is made before the old one is given up, so a failure leaves the job as it
    // was.
    HDC made = CreateDCA(printer.driver.c_str(), printer.device.c_str(), nullptr, lock.mode);
    if (!made) throw Error(kPrintingError);
    if (fileName) outputName = fileName;
    const bool wasPreview = preview;
    if (printerDc) DeleteDC(printerDc);
    printerDc = made;
    // During a preview dc is the memory context and has to stay; the printer's place is savedDc.
    if (wasPreview)
        savedDc = made;
    else
        dc = made;
    // May still refer to the deleted context, so it is fetched again.
    measure = MeasureDC();
}
