// The preview window: its loop of background pagination and rendering, its
// commands, and printing from it over the page starts it keeps.
#include "print/PrintPreview.h"

#include <algorithm>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Draw.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "print/PrintDialogs.h"
#include "output/print/PrintJob.h"
#include "output/print/PrintSettings.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "shell/StatusBar.h"

namespace {

// Toolbar re-evaluation after a page move or a new page start.
constexpr int kToolStates = 4;
constexpr int kMaxCaption = 255;

// The page number and continuation are read from the job at the moment of the call, so call this
// while the job still describes the page that starts at the position.
PagePos MakeRecord(const PrintPos& position, const PrintJob& job) {
    PagePos record;
    static_cast<PrintPos&>(record) = position;
    record.page = job.pageNumber;
    record.continuation = job.continuation;
    return record;
}

}  // namespace

void RunPrintPreview(PrintJob& job, PartPrn&, void* document, Window* window) {
    PreviewDlg dialog(job, document, window);
    dialog.Execute();
}

PreviewDlg::PreviewDlg(PrintJob& job, void* document, Window* window)
    : Dialog(0), process(job, document, window), status(this), view(this, job) {
    style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    static ResourceCell iconCell{nullptr, kIcon};
    icon = LoadIconCached(iconCell);
    auto* bar = new ToolBarDef(this);
    for (uint16_t item : {uint16_t(kPrint), kToolSeparator, uint16_t(kPrevious), uint16_t(kNext)})
        bar->Insert(bar->items.size(), item);
    // Set last: if an earlier step throws, the destructor does not run and nothing would clear the
    // flag.
    PreviewOpen() = 1;
}

PreviewDlg::~PreviewDlg() {
    ClearToolbars();
    // Destroyed here, while the members and this class's overrides still exist, because messages
    // sent during the destruction can still reach them.
    DestroyWindow();
    PreviewOpen() = 0;
}

void PreviewDlg::ResetToolStates() { Shell().ResetToolBarsOnIdle(kToolStates); }

void PreviewDlg::Create(const RECT&, HWND parent) {
    RECT& r = ThePreviewDlgState().rect;
    if (r.right <= r.left || r.bottom <= r.top) {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        // An empty stored rectangle gives the right half of the screen less a margin of 10: on
        // 1920 by 1080 it becomes left 960, top 10, right 1910, bottom 1070.
        r = RECT{w / 2, 10, w - 10, h - 10};
    }
    const RECT at = r;
    Dialog::Create(RECT{at.left, at.top, at.right - at.left, at.bottom - at.top}, parent);
}

void PreviewDlg::OnCreate() {
    char title[kMaxCaption + 1] = "";
    if (Window* w = process.window; w && w->handle) GetWindowTextA(w->handle, title, sizeof title);
    char text[512];
    FormatResStringTo(kCaption, text, sizeof text, title);
    caption = text;
    SetWindowTextA(handle, caption.c_str());
    Dialog::OnCreate();
    status.ShowChild(SW_SHOW);
    view.ShowChild(SW_SHOW);
    UpdateStatus();
    Layout();
}

// Space is dealt out in order: the status line at the bottom, then the toolbars, then the view
// with what is left in rest. Calls before the window exists do nothing.
void PreviewDlg::Layout() {
    if (!handle) return;
    RECT client;
    GetClientRect(handle, &client);
    StatusBar* bar = MainStatusBar();
    const int statusHeight = bar && bar->handle ? bar->GetHeight() : status.TextHeight() + 2;
    if (status.handle)
        MoveWindow(status.handle, 0, client.bottom - statusHeight, client.right, statusHeight, TRUE);
    RECT rest{0, 0, client.right, client.bottom - statusHeight};
    ToolBarOwner::Layout(rest);
    if (view.handle) {
        MoveWindow(view.handle, rest.left, rest.top, std::max(0, int(rest.right - rest.left)),
                   std::max(0, int(rest.bottom - rest.top)), TRUE);
        if (GetFocus() != view.handle) ::SetFocus(view.handle);
    }
    Invalidate(nullptr, 1);
}

void PreviewDlg::OnResize() { Layout(); }

void PreviewDlg::StoreRect() {
    // A minimised or maximised window keeps the last normal rectangle, which is what the next
    // preview opens at.
    if (!handle || IsIconic(handle) || IsZoomed(handle)) return;
    GetWindowRect(handle, &ThePreviewDlgState().rect);
}

LRESULT PreviewDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOVE:
    case WM_SIZE: {
        const LRESULT r = Dialog::HandleMessage(msg, wParam, lParam);
        StoreRect();
        return r;
    }
    default: break;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

void PreviewDlg::Paint(HDC dc, const RECT&) {
    RECT client;
    GetClientRect(handle, &client);
    PaintDock(dc, client, 1);
}

void PreviewDlg::GetMinMaxInfo(int* minW, int* minH, int*, int*) {
    int width = 3 * GetSystemMetrics(SM_CXHSCROLL);
    for (ToolBarDef* t = toolbars; t; t = t->next) width = std::max(width, t->Width() + 4);
    *minW = std::max(*minW, width);
    *minH = std::max(*minH, 3 * GetSystemMetrics(SM_CYVSCROLL));
}

void PreviewDlg::UpdateStatus() {
    char text[256];
    FormatResStringTo(pages.complete ? kStatusDone : kStatusPreparing, text, sizeof text, unsigned(current + 1),
                      unsigned(pages.pages.size()));
    status.SetText(text);
}

int PreviewDlg::CommandState(int id, int* state) {
    switch (id) {
    case kPrint: *state = view.bitmap && !rendering ? 1 : 0; return 1;
    case kClose: *state = 3; return 1;
    // Next reaches just as far as the known page starts: with three starts and current at 2 it is
    // off until PaginateOne adds a fourth.
    case kNext: *state = current + 1 < pages.pages.size() ? 1 : 0; return 1;
    case kPrevious: *state = current > 0 ? 1 : 0; return 1;
    default: break;
    }
    return Dialog::CommandState(id, state);
}

int PreviewDlg::OnCommand(int id) {
    switch (id) {
    case kPrint:
        if (view.bitmap && !rendering) PrintFromPreview();
        return 1;
    case kClose: DestroyWindow(); return 1;
    case kNext:
    case kPrevious:
        if (id == kNext ? current + 1 < pages.pages.size() : current > 0) {
            current = id == kNext ? current + 1 : current - 1;
            // Without a bitmap the next Turn renders the page that is now current. If the move
            // comes while a page is being drawn, RenderPage finds current changed and discards its
            // result.
            view.DropBitmap();
            view.Invalidate(nullptr, 0);
            UpdateStatus();
        }
        ResetToolStates();
        return 1;
    default: break;
    }
    return Dialog::OnCommand(id);
}

bool PreviewDlg::Turn() {
    // A view without room for the page (minimised) waits for its size.
    if (!view.bitmap && view.text.right > view.text.left && view.text.bottom > view.text.top) {
        RenderPage();
        return true;
    }
    // The visible page goes first. Its rendering also records the first page start, which
    // PaginateOne needs because it continues from the last record.
    if (view.bitmap && !pages.complete && !pages.pages.empty()) {
        PaginateOne();
        return true;
    }
    return false;
}

int PreviewDlg::RunModal() {
    if (handle) UpdateWindow(handle);
    while (running) {
        // With work left the pump only looks; idle, it waits for input.
        const bool busy = Turn();
        PumpMessage(busy ? 0 : 1, &running);
    }
    return 0;
}

// Finds one more page start by laying out the last known page without output. With starts for
// pages 1 to 3 it runs through page 3, and the position PrintPages leaves is the start of page 4.
// A zero result means that no page follows.
void PreviewDlg::PaginateOne() {
    PrintJob& job = process.job;
    PrintPos position = pages.pages.back();
    // Rendering or printing another page can leave its number and continuation in the job, so both
    // are set back to those of the page laid out here.
    job.pageNumber = pages.pages.back().page;
    job.continuation = pages.pages.back().continuation;
    try {
        if (process.PrintPages(position, 0)) {
            pages.pages.push_back(MakeRecord(position, job));
            ResetToolStates();
        } else {
            pages.complete = 1;
        }
    } catch (const Error&) {
        // A document that cannot be laid out ends where it stopped.
        pages.complete = 1;
    }
    UpdateStatus();
}

void PreviewDlg::RenderPage() {
    PrintJob& job = process.job;
    const int w = view.text.right - view.text.left, h = view.text.bottom - view.text.top;
    if (w <= 0 || h <= 0 || !view.handle) return;
    // The footer goes half a line below the text area when no line stands
    // above it: the bitmap runs on to the paper's bottom at the same scale,
    // so the preview shows what the printer draws there.
    const int below = std::max(0, int(view.paper.bottom - view.paper.top) - int(view.text.bottom));
    const int areaHeight = std::max(1, job.areaBottom - job.areaTop);
    // Remembered because the print code can pump messages: a command or a resize may change
    // current and the view's text area before PrintPages returns.
    const size_t page = current;
    auto bitmap = std::make_unique<MemBitmap>(w, h + below);
    bitmap->Load();
    HDC screen = GetDC(view.handle);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(view.handle, screen);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap->handle);
    RECT all{0, 0, w, h + below};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PrintPos position;
    if (page < pages.pages.size()) {
        position = pages.pages[page];
        job.pageNumber = pages.pages[page].page;
        job.continuation = pages.pages[page].continuation;
    } else {
        // Recorded before PrintPages moves position on, so the stored start is that of the page
        // being drawn. PaginateOne adds the later ones.
        pages.pages.push_back(MakeRecord(position, job));
    }
    // A continuation page may begin at logical 0 instead of the area's left edge; the window
    // extent below then widens by the same amount, so the right edge still fits.
    const int pageLeft = job.continuation != 0 && ThePrintCfg().noLeftMarginOnContinuation ? 0 : job.areaLeft;
    // Must come before the extents, which the fixed mapping modes ignore.
    SetMapMode(memory, MM_ANISOTROPIC);
    SetViewportExtEx(memory, w, h + below, nullptr);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    // The logical height grows with the strip below the text to keep the scale: with h 800, below
    // 40 and an area height of 1600 it is 1680, still 2 units per pixel.
    SetWindowExtEx(memory, std::max(1, job.areaRight - pageLeft), MulDiv(areaHeight, h + below, h), nullptr);
    SetWindowOrgEx(memory, pageLeft, job.areaTop, nullptr);
    job.SetPreviewDC(memory);
    SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(memory, GetSysColor(COLOR_WINDOW));
    SetBkMode(memory, TRANSPARENT);
    bool done = false;
    rendering = 1;
    try {
        process.PrintPages(position, 1);
        done = true;
    } catch (const Error&) {
        // Rendered again in a later turn.
    } catch (...) {
        // Closing the preview from inside the print code's pump.
        rendering = 0;
        // The same clean-up as on the normal path, needed before the exception leaves: the job
        // must not keep a DC that is about to be deleted.
        job.SetPreviewDC(nullptr);
        SelectObject(memory, oldBitmap);
        DeleteDC(memory);
        throw;
    }
    rendering = 0;
    ResetToolStates();
    job.SetPreviewDC(nullptr);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    UpdateStatus();
    // A size or page that changed while the page was drawn needs another.
    if (!done || current != page || view.text.right - view.text.left != w || view.text.bottom - view.text.top != h)
        return;
    // Handed over last, once the bitmap is out of the memory DC; until then the view has none and
    // Turn tries again.
    view.bitmap = std::move(bitmap);
    view.Invalidate(nullptr, 0);
    POINT at;
    GetCursorPos(&at);
    RECT frame;
    GetWindowRect(handle, &frame);
    if (PtInRect(&frame, at)) UpdateCursorAtPoint();
}

void PreviewDlg::PrintFromPreview() {
    PrintJob& job = process.job;
    PartPrn* own = job.parts;
    PartPrn none;
    none.what = own ? own->what : 1;
    // The print dialog runs with an empty part list of the same kind. The job's own list has to be
    // back before printing starts, because PrintPages takes the parts from it.
    job.parts = &none;
    int confirmed = 0, currentOnly = 0;
    try {
        PrintPreviewDlg dialog(job, &none);
        dialog.Execute();
        confirmed = dialog.confirmed;
        currentOnly = dialog.currentPageOnly;
    } catch (const Error&) {
        // The preview dialog has shown its errors; nothing more is printed.
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    job.parts = own;
    if (!confirmed) return;
    try {
        job.StartDoc();
        if (currentOnly) {
            // The list is not empty here: printing needs a bitmap, and RenderPage records a start
            // before it hands one to the view.
            const PagePos& record = pages.pages[std::min(current, pages.pages.size() - 1)];
            job.pageNumber = record.page;
            job.continuation = record.continuation;
            process.PrintOnePage(record);
        } else {
            process.RunWithPositions(&pages);
        }
        job.EndDoc();
    } catch (const Error&) {
        // The run has shown its own errors; the document goes no further.
        job.cancelled = 1;
        try {
            job.EndDoc();
        } catch (const Error&) {
            // The run has shown its own errors; the document is cancelled.
        }
    }
    UpdateStatus();
    ResetToolStates();
}
