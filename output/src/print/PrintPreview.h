// The print preview: the pages of a document as they will be printed, one at
// a time, in a resizable modal window with a toolbar (print, previous page,
// next page) and a status line. A page is rendered by the pagination with
// the job's drawing sent into a memory bitmap while text is still measured
// on the printer; the rest of the document is paginated in the background,
// one page per turn of the window's loop, and every page start is kept, so
// that printing from the preview starts each page where it begins.
#pragma once

#include <memory>

#include "core/Saved.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "output/print/PrintProcess.h"
#include "shell/ToolBars.h"

class PrintJob;
struct PartPrn;

// The preview window's rectangle (record 79: four i16, left, top, right,
// bottom). Defaults and loading wait for the system settings record.
class PreviewDlgState : public Saved {
public:
    static constexpr uint16_t kId = 79;
    PreviewDlgState() : Saved(kId) {}
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;
    RECT rect{0, 0, 0, 0};
};
PreviewDlgState& ThePreviewDlgState();

// Set while a preview window exists.
int& PreviewOpen();

// The preview of a job that has a printer context, run modally.
void RunPrintPreview(PrintJob& job, PartPrn& parts, void* document, Window* window);

class PreviewDlg : public Dialog, public ToolBarOwner {
public:
    static constexpr int kCaption = 6636, kStatusDone = 6638, kStatusPreparing = 6639;
    static constexpr int kIcon = 7;
    static constexpr int kPrint = 2105, kClose = 2109, kNext = 2962, kPrevious = 2963;
    static constexpr int kStatusId = 100, kViewId = 101;

    class PreviewStatus : public Label {
    public:
        explicit PreviewStatus(PreviewDlg* owner) : Label(owner, kStatusId) {}
    };

    class PreviewWnd : public ChildWindow {
    public:
        static constexpr int kBorder = 6, kShadow = 3;
        static constexpr int kFitCursor = 15, kZoomCursor = 16;

        PreviewWnd(PreviewDlg* dialog, PrintJob& job);

        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
        void Paint(HDC dc, const RECT& update) override;
        using ChildObject::Paint;
        void OnResize() override;
        void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
        void OnKeyDown(unsigned* key) override;
        int OnWheel(int lines) override;

        void FitPage();
        void ZoomAt(int x, int y);
        void LayoutZoomed();
        void ClampScroll();
        // The new leading edge of the paper on that axis.
        void ScrollHorz(int left);
        void ScrollVert(int top);
        // The text rectangle from the job's, in the paper's pixels.
        void MapTextRect();
        void DropBitmap() { bitmap.reset(); }
        void SetCursorNow();
        int Width() const { return clientWidth; }
        int Height() const { return clientHeight; }

        PreviewDlg* dialog;
        int clientWidth = 0, clientHeight = 0;
        RECT paper{0, 0, 0, 0};
        PrintJob& job;
        int zoomed = 0;
        int overflowX = 0, overflowY = 0;
        int stepY = 1, stepX = 1;
        RECT text{0, 0, 0, 0};
        std::unique_ptr<MemBitmap> bitmap;

    private:
        int ScrollKey(unsigned key);
        void ScrollBarMessage(bool vertical, int code, int thumb);
    };

    PreviewDlg(PrintJob& job, void* document, Window* window);
    ~PreviewDlg() override;

    Window* OwnerWindow() override { return this; }
    int RunModal() override;
    // Made at the stored rectangle.
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnResize() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& update) override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override;

    void Layout();
    void UpdateStatus();
    // One turn's work: renders the current page or paginates one more in
    // the background; false when there is nothing left to do.
    bool Turn();
    void RenderPage();
    void PaginateOne();
    void PrintFromPreview();

    PrintProcess process;
    PreviewStatus status;
    PPos pages;
    size_t current = 0;
    PreviewWnd view;

private:
    void ResetToolStates();
    void StoreRect();
    std::string caption;
    int rendering = 0;
};
