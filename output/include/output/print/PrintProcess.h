// The print run: the progress box whose modal run cuts the printable parts
// of a window into pages (one page or continuation slice per PrintPages
// call), counts them, and prints the pages the job's page kind and list
// select. The preview keeps a list of page starts and prints from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/ProcessDlg.h"

class PrintJob;
class ScreenObj;
class Viewer;
class Window;
struct PartPrn;

// Where the pagination stands: state 0 the document has not begun, 1
// between objects or at the start of a slice, 2 the last page ended inside
// an object.
struct PrintPos {
    int32_t state = 0;
    Viewer* viewer = nullptr;
    int32_t rangeStartObject = 0, rangeEndObject = -1;
    int32_t rangeStartOffset = 0, rangeEndOffset = -1;
    int32_t part = 0, pagePart = 0;
    int32_t object = 0, offset = 0;
    int32_t xShift = 0;
    int32_t pageObject = 0, pageOffset = 0;
    Viewer* list = nullptr;
    ScreenObj* current = nullptr;
    int32_t endOffset = -1, lastEndOffset = -1;
    uint32_t lastObject = 0;
    uint32_t rangeIndex = 0;
};

// A stored page start with the page and continuation numbers it begins.
struct PagePos : PrintPos {
    uint32_t page = 1;
    int32_t continuation = 0;
};

struct PPos {
    std::vector<PagePos> pages;
    int complete = 0;  // the last page is known
};

// Page lists: "1,3,5-12", "n-" and "n-0" run to the end, "7-3" is 3 to 7.
uint32_t ParsePageNumber(const char** cursor);
// Page kinds 0 all, 1 odd, 2 even, 3 continuation slices only, else the
// page list (empty or missing: every page).
bool IsPageSelected(const PrintJob& job);
bool IsPastLastListedPage(const PrintJob& job);
bool IsPageSelected(int kind, const char* list, uint32_t page, int32_t continuation);
bool IsPastLastListedPage(int kind, const char* list, uint32_t page);
// "- name -" without the accelerator marks.
std::string MakePartTitle(const char* name);

class PrintProcess : public ProcessDlg {
public:
    static constexpr int kCaption = 6640;
    static constexpr int kAnimation = 107;

    // window answers the pane requests of the pagination.
    PrintProcess(PrintJob& job, void* document, Window* window);

    int RunModal() override;
    int OnCommand(int id) override;

    // 1: a page was produced and more follow; 0: the document ended.
    int PrintPages(PrintPos& position, int output);
    Viewer* ViewerOfPane(uint32_t pane);
    void ResetPrintStates(Viewer* list);

    void Run();
    void ShowFirstCounter(uint32_t n);
    void ShowSecondCounter(uint32_t n);
    void NextPageCounter() { ShowFirstCounter(first + 1); }
    void PrintOnePage(const PagePos& page);
    void RunWithPositions(PPos* list);

    int resetDone = 0;
    int onePage = 0;
    PrintPos position;
    PPos* pageList = nullptr;
    PrintJob& job;
    void* document;
    Window* window;
    uint32_t first = 1, second = 0;
    int titles = 0;

private:
    void RunPlain();
    void RunList();
    void Load(const PagePos& page);
    void Store(size_t index);
    void SetFormat(int formatId);
    int PreparePart(PrintPos& p);
    int NextPart(PrintPos& p, int from);
    int EndPageNormally(PrintPos& p, int output);
    int RepeatWide(PrintPos& p, int output, int atEnd);
    bool TitleMovesOn(PrintPos& p, int output);
};

// Prints the parts of a window with the progress box (the plain run).
void PrintWithProgress(PrintJob& job, void* document, Window* window);
// The print (2105) and preview (2109) commands of a window whose parts are
// filled: the print dialog, the run or the preview, the job closed.
void PrintWindowParts(Window* window, void* document, PartPrn& parts, const char* title, int preview);
