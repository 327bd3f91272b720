// The print run of the progress box: counting, then printing the selected
// pages; the commands that start it.
#include "core/Error.h"
#include "core/Resources.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "output/print/PrintJob.h"
#include "print/PrintPreview.h"
#include "output/print/PrintProcess.h"
#include "platform/paint.h"

namespace {
// The label formats: counting, and printing (format id + 1).
constexpr int kCountingFormat = 6640, kPrintingFormat = 6641;
}  // namespace

// Changes no text on the screen: the label is redrawn at the next ShowFirstCounter, so a caller
// sets the format first.
void PrintProcess::SetFormat(int formatId) { captionId = formatId; }

// Redraws the label with both counters. The values are stored even when the label has no window
// yet. UpdateWindow paints at once instead of waiting for the paint message to be fetched.
void PrintProcess::ShowFirstCounter(uint32_t n) {
    first = n;
    arguments[0] = intptr_t(first);
    arguments[1] = intptr_t(second);
    if (!label.handle) return;
    char text[512];
    FormatResStringTo(captionId + 1, text, sizeof text, unsigned(first), unsigned(second));
    label.SetText(text);
    UpdateWindow(label.handle);
}

void PrintProcess::ShowSecondCounter(uint32_t n) {
    second = n;
    ShowFirstCounter(first);
}

int PrintProcess::OnCommand(int id) {
    // Stop ends the run from inside the screen objects' message pump.
    if (id == IDCANCEL) throw ErrCancel();
    return ProcessDlg::OnCommand(id);
}

// Returns 0 however the run ends, so a caller learns of a stop or an error from job.cancelled. The
// format goes back to counting on each of these paths, ready for another run.
int PrintProcess::RunModal() {
    BusyCursor busy;
    try {
        Run();
    } catch (const ErrCancel&) {
        job.cancelled = 1;
    } catch (const Error& e) {
        job.cancelled = 1;
        Shell().ShowError(e);
    }
    SetFormat(kCountingFormat);
    return 0;
}

void PrintProcess::Run() {
    if (onePage) {
        SetFormat(kPrintingFormat);
        // Redraws with the old first counter, which the next call then replaces; for page 7 both
        // end at 7.
        ShowSecondCounter(job.pageNumber);
        ShowFirstCounter(job.pageNumber);
        // The 1 takes the place of IsPageSelected: this page is printed whatever the job's
        // selection says.
        PrintPages(position, 1);
    } else if (pageList) {
        RunList();
    } else {
        RunPlain();
    }
}

// Goes through the document twice from the start, first with 0 to count and then to print the
// selected pages.
void PrintProcess::RunPlain() {
    position = PrintPos{};
    while (PrintPages(position, 0) && !IsPastLastListedPage(job)) NextPageCounter();
    // Must be read before ShowFirstCounter(1) overwrites first. StartDoc comes after the counting,
    // so a stop while counting leaves before it is called.
    const uint32_t count = first;
    job.StartDoc();
    SetFormat(kPrintingFormat);
    second = count;
    ShowFirstCounter(1);
    position = PrintPos{};
    while (PrintPages(position, IsPageSelected(job)) && !IsPastLastListedPage(job)) NextPageCounter();
}

void PrintProcess::Load(const PagePos& page) {
    position = page;
    job.pageNumber = page.page;
    job.continuation = page.continuation;
}

// Keeps the start of the page after index, and only when the list lacks it: with three entries
// Store(2) appends a fourth, while Store(1) changes nothing.
void PrintProcess::Store(size_t index) {
    PagePos next;
    static_cast<PrintPos&>(next) = position;
    next.page = job.pageNumber;
    next.continuation = job.continuation;
    if (index + 1 >= pageList->pages.size()) pageList->pages.push_back(next);
}

void PrintProcess::RunList() {
    std::vector<PagePos>& pages = pageList->pages;
    if (!pageList->complete) {
        if (pages.empty()) pages.push_back(PagePos{});
        // Counting resumes at the last known start, so with five entries it begins at pages[4].
        // Leaving through IsPastLastListedPage does not set complete, and a later run can count on
        // from there.
        for (size_t i = pages.size() - 1;; ++i) {
            Load(pages[i]);
            if (!PrintPages(position, 0)) {
                pageList->complete = 1;
                break;
            }
            Store(i);
            if (IsPastLastListedPage(job)) break;
            NextPageCounter();
        }
    }
    SetFormat(kPrintingFormat);
    second = uint32_t(pages.size());
    ShowFirstCounter(1);
    // The size is read anew on each turn because Store may append.
    for (size_t i = 0; i < pages.size(); ++i) {
        Load(pages[i]);
        if (!PrintPages(position, IsPageSelected(job))) {
            pageList->complete = 1;
            break;
        }
        Store(i);
        if (IsPastLastListedPage(job)) break;
        NextPageCounter();
    }
}

void PrintProcess::PrintOnePage(const PagePos& page) {
    onePage = 1;
    position = page;
    try {
        Execute();
    } catch (...) {
        onePage = 0;
        throw;
    }
    onePage = 0;
}

// The list stays the caller's. The pointer is cleared on a throw too, so the box does not keep it
// after the call and Run does not take the list branch by mistake.
void PrintProcess::RunWithPositions(PPos* list) {
    pageList = list;
    try {
        Execute();
    } catch (...) {
        pageList = nullptr;
        throw;
    }
    pageList = nullptr;
}

void PrintWithProgress(PrintJob& job, void* document, Window* window) {
    PrintProcess box(job, document, window);
    box.Execute();
}

void PrintWindowParts(Window* window, void* document, PartPrn& parts, const char* title, int preview) {
    PrintJob job;
    int wantPreview = preview;
    // Open gets the address of wantPreview and may change it, so the choice below is made from the
    // value after the call.
    job.Open(title, &parts, &wantPreview);
    if (job.printerDc) {
        if (wantPreview) RunPrintPreview(job, parts, document, window);
        else PrintWithProgress(job, document, window);
    }
    job.Close();
}
