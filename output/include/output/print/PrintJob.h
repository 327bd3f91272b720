// One print or preview run of a document: the printer context, the page
// geometry from the printer and the margins, the fonts on paper, the page
// counters and the header and footer of every page. The screen objects
// print onto the job through its PrintContext face (dc, measure, y, top,
// bottom, left, right, resolutions, fonts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/print.h"
#include "viewer/PrintContext.h"
#include "viewer/PrintParts.h"

class PrintJob : public PrintContext {
public:
    static constexpr int kMaxDocName = 30;
    static constexpr int kPartSize = 512;

    PrintJob() = default;
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The jobs opened and not closed (the screen pictures read it).
    static int& OpenJobs() { return PrintJobCount(); }

    // Runs the print dialog (2008 when *preview is set, else 2002) and
    // prepares the job; *preview is set when "Preview" was pressed. The job
    // has a printer context only when the dialog was confirmed and the
    // context could be made.
    void Open(const char* documentName, PartPrn* parts, int* preview);
    // The steps after the dialog (3 to 11), for a context already made.
    void Prepare();
    void Close();
    void SetPreviewDC(HDC memoryDc);
    HDC MeasureDC() const { return preview ? savedDc : printerDc; }
    HGDIOBJ SelectObject(HGDIOBJ object);
    void StartDoc();
    void EndDoc();
    void StartPage(int output);
    void EndPage(int continued, int output);
    void CheckGdiResult(int result);
    void BeginPageArea(int output);
    void EndPageArea(int output);
    // The left and right parts of a template for the current page.
    void ExpandTitle(const char* text, char* left, char* right);
    // One line from *cursor within width: its length; *cursor moves on.
    int LayoutTitleLine(const char** cursor, int width, int* extent);
    int TrimTrailingBlanks(const char* line, int length);
    void DrawTitle(const char* text, int output);
    void ReopenPrinter(const char* fileName);

    // Fields of the run.
    HDC printerDc = nullptr;
    HDC savedDc = nullptr;
    std::string documentName;
    DOCINFOA docInfo{};
    char shortName[kMaxDocName] = {};
    std::string outputName;
    uint32_t pageNumber = 1;
    int32_t continuation = 0;
    int areaLeft = 0, areaTop = 0, areaBottom = 0;
    int pageKind = 0;
    std::unique_ptr<std::string> pageList;
    PartPrn* parts = nullptr;
    HFONT runFont = nullptr;
    int areaRight = 0;
    int cancelled = 0;
    int started = 0;
    RECT textRect{}, paperRect{};  // thousandths of an inch
    int preview = 0;
    int cellWidth = 0, cellHeight = 0;

private:
    void DeleteFonts();
    int opened = 0;
};
