// Printing document windows: the page lists, the pagination of the panes on
// a 300-dpi test device, the run with its page kinds, and the commands 2105
// through a queue of a cupsd of the test's own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "PrintRunFixture.h"
#include "PipeText.h"
#include "docwindows/DocWindow.h"
#include "docmodel/DocTextField.h"
#include "database/app/SearchHooks.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "print/PrintDialogs.h"
#include "output/print/PrintJob.h"
#include "output/print/PrintProcess.h"
#include "output/print/PrintSettings.h"
#include "screentables/ScrObjTable.h"
#include "shell/MainWindow.h"
#include "platform/combobox.h"
#include "platform/print.h"
#include "viewer/PrintParts.h"

namespace print_run_test {
namespace {

TEST(PageSelectionTest, KindsAndLists) {
    struct Case {
        int kind;
        const char* list;
        uint32_t page;
        int32_t continuation;
        bool selected, past;
    } cases[] = {
        {0, nullptr, 7, 2, true, false},
        {1, nullptr, 3, 0, true, false},   {1, nullptr, 3, 1, false, false}, {1, nullptr, 4, 0, false, false},
        {2, nullptr, 4, 0, true, false},   {2, nullptr, 5, 0, false, false},
        {3, nullptr, 2, 0, false, false},  {3, nullptr, 2, 1, true, false},
        {4, nullptr, 9, 0, true, false},   {4, "", 9, 0, true, false},
        {4, "2,5-", 2, 1, true, false},    {4, "2,5-", 3, 0, false, false}, {4, "2,5-", 900, 0, true, false},
        {4, "7-3", 3, 0, true, false},     {4, "7-3", 8, 0, false, true},   {4, "7-3", 2, 0, false, false},
        {4, "4-0", 4, 0, true, false},     {4, "4-0", 3, 0, false, false},  {4, "4-0", 1000, 0, true, false},
        {4, "1,3,5-12", 12, 0, true, false}, {4, "1,3,5-12", 13, 0, false, true},
        {4, "2", 2, 3, true, false},       {4, "2", 3, 0, false, true},
        {4, ",,2x,", 2, 0, true, false},   {7, "2", 2, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.list ? c.list : "null") + " " + std::to_string(c.page));
        EXPECT_EQ(IsPageSelected(c.kind, c.list, c.page, c.continuation), c.selected);
        EXPECT_EQ(IsPastLastListedPage(c.kind, c.list, c.page), c.past);
    }
    const char* text = "123-4";
    EXPECT_EQ(ParsePageNumber(&text), 123u);
    EXPECT_STREQ(text, "-4");
    EXPECT_EQ(ParsePageNumber(&text), 0u);
    EXPECT_EQ(MakePartTitle("&Text && more"), "- Text  more -");
}

TEST_F(PrintRunTest, TheCommandsFollowThePrinter) {
    DocWindow* w = Long(3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(State(w, kDocCmdPrint) & 1, 1);
    EXPECT_EQ(State(w, kDocCmdPreview) & 1, 1);
    pp::RemoveTestDevices();
    ThePrinter().Free();
    ThePrinter().ReadDefaultDevice(0);
    // Without a printer the command says so, once, and prints nothing.
    ASSERT_TRUE(ThePrinter().NoPrinter());
    EXPECT_EQ(State(w, kDocCmdPrint) & 1, 1);
    shell.errors.clear();
    pp::TestDeviceCalls().clear();
    SendMessageA(w->handle, WM_COMMAND, kDocCmdPrint, 0);
    ASSERT_EQ(shell.errors.size(), 1u);
    EXPECT_EQ(shell.errors[0], 771);
    EXPECT_TRUE(pp::TestDeviceCalls().empty());
}

TEST_F(PrintRunTest, PanesAndTheirTitles) {
    DocWindow* w = Long(4);
    ASSERT_NE(w, nullptr);
    // The current text: the current pane alone, no title.
    Print(w, PrintDialog::kCurrent);
    Pages pages = PrintedPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Has(pages[0], "Paragraph 3 of the text."));
    EXPECT_FALSE(Has(pages[0], "Annex text."));
    EXPECT_FALSE(Has(pages[0], "- Text -"));
    // Everything: each pane under its centred title.
    Print(w, PrintDialog::kAll);
    pages = PrintedPages();
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> expected = {"- Text -", "Long act", "Paragraph 1 of the text.", "- Annex -", "Annex text.",
                                         "Page 1"};
    std::vector<std::string> got;
    for (const std::string& l : pages[0])
        for (const std::string& e : expected)
            if (l.find(e) != std::string::npos && (got.empty() || got.back() != e)) got.push_back(e);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(PrintRunTest, PageKindsAndLists) {
    DocWindow* w = Long(400);
    ASSERT_NE(w, nullptr);
    Print(w);
    const Pages all = PrintedPages();
    ASSERT_GE(all.size(), 4u);
    const size_t n = all.size();
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(FooterNumber(all[i]), int(i + 1));
    EXPECT_TRUE(Has(all[n - 1], "Paragraph 399 of the text."));

    struct Case {
        int kind;
        const char* list;
        std::function<bool(int)> wanted;
    } cases[] = {
        {1, "", [](int p) { return p % 2 == 1; }},
        {2, "", [](int p) { return p % 2 == 0; }},
        {3, "", [](int) { return false; }},
        {4, "2-3", [](int p) { return p == 2 || p == 3; }},
        {4, "3-2", [](int p) { return p == 2 || p == 3; }},
        {4, "4-0", [](int p) { return p >= 4; }},
        {4, "2,4-", [](int p) { return p == 2 || p >= 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.list);
        Print(w, 0, c.kind, c.list);
        const Pages printed = PrintedPages();
        std::vector<int> numbers, expected;
        for (const auto& page : printed) numbers.push_back(FooterNumber(page));
        for (int p = 1; p <= int(n); ++p)
            if (c.wanted(p)) expected.push_back(p);
        EXPECT_EQ(numbers, expected);
        // A page keeps the breaks it has in the whole document.
        for (size_t i = 0; i < printed.size() && i < expected.size(); ++i)
            EXPECT_EQ(printed[i], all[size_t(expected[i] - 1)]);
    }
    EXPECT_TRUE(shell.errors.empty());
}

// The lines of the run, all pages together.
std::vector<std::string> AllLines() {
    std::vector<std::string> lines;
    for (const auto& page : PrintedPages())
        for (const std::string& l : page)
            if (l.rfind("Page ", 0) != 0) lines.push_back(l);
    return lines;
}

TEST_F(PrintRunTest, SelectedRanges) {
    DocWindow* w = Long(10);
    ASSERT_NE(w, nullptr);
    Viewer* v = w->PaneViewer(0);
    ASSERT_NE(v, nullptr);
    w->ShowPane(0, 1);
    const SelectionEl ranges[] = {{5, 2, 6, 4}, {1, 0, 1, 5}, {3, 0, 3, 0x7FFFFFFF}};
    v->selection.InsertAt(0, 3);
    for (uint32_t i = 0; i < 3; ++i) v->selection[i] = ranges[i];
    // "Selection only": the ranges in order, each last object up to its end
    // (a paragraph's first character is at position 1).
    Print(w, PrintDialog::kSelection);
    EXPECT_EQ(AllLines(), (std::vector<std::string>{"Para", "Paragraph 3 of the text.", "aragraph 5 of the text.", "Par"}));
    // A part asking for its ranges when the pane has none prints whole.
    v->selection.Remove(0, v->selection.Count());
    PartPrn parts;
    parts.what = 3;
    parts.parts = {PartPrint{1, 2, 1, 0, "Text"}, PartPrint{0, 0, 0, 1, "Annex"}};
    steps.push_back([](Window* modal) {
        SendMessageA(GetDlgItem(modal->handle, PrintDialog::kAttributes), BM_CLICK, 0, 0);
        PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
    });
    pp::TestDeviceCalls().clear();
    PrintWindowParts(w, nullptr, parts, "Long act", 0);
    const std::vector<std::string> whole = AllLines();
    ASSERT_EQ(whole.size(), 11u);
    EXPECT_EQ(whole[0], "- Text -");
    EXPECT_EQ(whole[10], "Paragraph 9 of the text.");
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(PrintRunTest, AFailingPageIsShownOnceAndTheDocumentAborted) {
    DocWindow* w = Long(200);
    ASSERT_NE(w, nullptr);
    pp::TestDevice failing;
    failing.name = "Broken";
    failing.papers = {DMPAPER_A4};
    failing.paperSizes = {{2100, 2970}};
    failing.resolutions = {{300, 300}};
    failing.devMode.dmSize = sizeof(DEVMODEA);
    failing.devMode.dmPaperSize = DMPAPER_A4;
    failing.devMode.dmPrintQuality = failing.devMode.dmYResolution = 300;
    failing.isDefault = true;
    failing.failEndPage = ERROR_OUT_OF_PAPER;
    pp::RemoveTestDevices();
    pp::UseOnlyTestDevices(true);
    pp::AddTestDevice(failing);
    ThePrinter().Free();
    ThePrinter().ReadDefaultDevice(0);
    Print(w);
    EXPECT_EQ(shell.errors, std::vector<int>{690});
    const auto& calls = pp::TestDeviceCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartPage"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortDoc"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndDoc"), 0);
}

// The text lines of the device calls with their y, page by page.
struct Line {
    int x, y;
    std::string text;
};
std::vector<std::vector<Line>> PrintedLines() {
    std::vector<std::vector<Line>> pages;
    bool in = false;
    for (const std::string& c : pp::TestDeviceCalls()) {
        if (c == "StartPage") pages.emplace_back(), in = true;
        else if (c == "EndPage") in = false;
        else if (in && c.rfind("TextOut ", 0) == 0) {
            const size_t a = c.find(' ', 8), b = c.find(' ', a + 1);
            pages.back().push_back(Line{std::atoi(c.c_str() + 8), std::atoi(c.c_str() + a + 1), c.substr(b + 1)});
        }
    }
    return pages;
}

TEST_F(PrintRunTest, AWideTableRepeatsItsPageInSlices) {
    RegisterScrObjTable();
    Doc doc(database.get());
    doc.SetArea(docwindows_test::kArea);
    doc.SetStringField(1, "Wide act");
    auto* text = new DocTextField(docwindows_test::kMainText);
    doc.AddField(text);
    docwindows_test::AddTextParagraph(*text, "Wide act");
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 3; ++r) {
        rows.emplace_back();
        for (int c = 0; c < 4; ++c) rows.back().push_back("R" + std::to_string(r) + "C" + std::to_string(c));
    }
    docwindows_test::AddTable(*text, rows, {500});
    doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    DocWindow* w = Open(doc.Number());
    ASSERT_NE(w, nullptr);
    Print(w, PrintDialog::kCurrent);
    const auto slices = PrintedLines();
    ASSERT_GE(slices.size(), 2u);
    ASSERT_LE(slices.size(), 6u);
    // Every slice lays out the same lines (the same vertical cut), shifted
    // left by one text width a slice.
    ASSERT_EQ(slices[0][0].text.rfind("Wide act", 0), 0u);
    const int left = slices[0][0].x;
    const int step = slices[0][0].x - slices[1][0].x;
    ASSERT_GT(step, 0);
    std::map<std::string, int> shownIn;  // cell: the slice its text starts in
    for (size_t i = 0; i < slices.size(); ++i) {
        SCOPED_TRACE(i);
        // n, n (1), n (2), ...: one page in slices.
        EXPECT_EQ(slices[i].back().text, i ? "Page 1 (" + std::to_string(i) + ")" : "Page 1");
        ASSERT_EQ(slices[i].size(), slices[0].size());
        for (size_t k = 0; k + 1 < slices[i].size(); ++k) {
            const Line& l = slices[i][k];
            EXPECT_EQ(l.text, slices[0][k].text);
            EXPECT_EQ(l.y, slices[0][k].y);
            EXPECT_EQ(l.x, slices[0][k].x - int(i) * step);
            if (l.text[0] == 'R' && l.x >= left && l.x < left + step) shownIn[l.text] = int(i);
        }
    }
    // Every cell shows; the slices end with the one that holds the table's
    // right edge (the last cell as wide as the others).
    EXPECT_EQ(shownIn.size(), 12u);
    const int cell = slices[0][2].x - slices[0][1].x;
    const int rightEdge = slices[0][4].x + cell;
    const int n = int(slices.size());
    EXPECT_GE(rightEdge, left + (n - 1) * step);
    EXPECT_LT(rightEdge, left + n * step);
    // Kind 3: the continuation slices alone.
    Print(w, PrintDialog::kCurrent, 3);
    const auto continued = PrintedLines();
    ASSERT_EQ(continued.size(), slices.size() - 1);
    for (size_t i = 0; i < continued.size(); ++i) EXPECT_EQ(continued[i].back().text, slices[i + 1].back().text);
    EXPECT_TRUE(shell.errors.empty());
}

// An idle step of the print code's own message pump while the run's box is
// up: moves the virtual clock on, so that the pump keeps letting messages
// through, and once the run prints its third page clicks Stop for real.
class StopClicker : public IdleLoop {
public:
    int Step() override {
        auto* box = dynamic_cast<PrintProcess*>(ModalDialog());
        if (!box) return 0;
        platform::headless::AdvanceClock(200);
        if (box->captionId == 6641 && box->first >= 3 && !clicked) {
            clicked = true;
            RECT r;
            GetWindowRect(box->stop.handle, &r);
            platform::headless::Click(platform::headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        return 0;
    }
    bool clicked = false;
};

TEST_F(PrintRunTest, StopEndsTheRunAndAbortsTheDocument) {
    DocWindow* w = Long(800);
    ASSERT_NE(w, nullptr);
    StopClicker clicker;
    platform::headless::AdvanceClock(1000);
    Print(w);
    EXPECT_TRUE(clicker.clicked);
    const auto& calls = pp::TestDeviceCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AbortDoc"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndDoc"), 0);
    const auto pages = std::count(calls.begin(), calls.end(), "StartPage");
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 4);
    // Stopping is no error.
    EXPECT_TRUE(shell.errors.empty());
}

// A stored page start of selected ranges resumes inside its range: each
// page printed alone from its start is that page of the whole run.
TEST_F(PrintRunTest, PagesResumeFromTheirStoredStarts) {
    DocWindow* w = Long(400);
    ASSERT_NE(w, nullptr);
    Viewer* v = w->PaneViewer(0);
    ASSERT_NE(v, nullptr);
    w->ShowPane(0, 1);
    const SelectionEl ranges[] = {{200, 3, 330, 6}, {20, 0, 150, 0x7FFFFFFF}};
    v->selection.InsertAt(0, 2);
    for (uint32_t i = 0; i < 2; ++i) v->selection[i] = ranges[i];
    PartPrn parts;
    w->FillPrintParts(parts);
    PrintJob job;
    steps.push_back([](Window* modal) {
        SendMessageA(GetDlgItem(modal->handle, PrintDialog::kSelection), BM_CLICK, 0, 0);
        PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
    });
    int preview = 0;
    job.Open("Long act", &parts, &preview);
    ASSERT_NE(job.printerDc, nullptr);
    PrintProcess box(job, nullptr, w);
    PPos starts;
    pp::TestDeviceCalls().clear();
    job.StartDoc();
    box.RunWithPositions(&starts);
    job.EndDoc();
    const Pages whole = PrintedPages();
    ASSERT_GE(whole.size(), 3u);
    EXPECT_EQ(starts.complete, 1);
    ASSERT_EQ(starts.pages.size(), whole.size());
    // The ranges in document order, the second from inside its object.
    EXPECT_EQ(whole.front().front(), "Paragraph 20 of the text.");
    bool second = false;
    for (const auto& page : whole) second |= Has(page, "ragraph 200 of the text.") && !Has(page, "Paragraph 200 ");
    EXPECT_TRUE(second);
    size_t inSecond = 0;
    while (inSecond + 1 < starts.pages.size() && starts.pages[inSecond].rangeIndex == 0) ++inSecond;
    EXPECT_EQ(starts.pages[inSecond].rangeIndex, 1u);
    for (size_t k : {size_t(1), inSecond, whole.size() - 1}) {
        SCOPED_TRACE(k);
        pp::TestDeviceCalls().clear();
        job.StartDoc();
        job.pageNumber = starts.pages[k].page;
        job.continuation = starts.pages[k].continuation;
        box.PrintOnePage(starts.pages[k]);
        job.EndDoc();
        const Pages one = PrintedPages();
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0], whole[k]);
    }
    job.Close();
    EXPECT_TRUE(shell.errors.empty());
}

// The document through a real queue: the PDF's pages and text.
TEST_F(PrintRunTest, ThroughTheQueueToPdf) {
    pp::TestCupsServer server;
    std::string why;
    if (!UseTestQueue(server, &why)) GTEST_SKIP() << why;
    DocWindow* w = Long(150);
    ASSERT_NE(w, nullptr);
    struct Case {
        int kind;
        const char* list;
        std::vector<int> footers;
    } cases[] = {{0, "", {}}, {4, "2-3", {2, 3}}};
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Print(w, PrintDialog::kAll, c.kind, c.list);
        ASSERT_TRUE(server.WaitIdle(20000));
        const std::string out = server.OutputOf("Office");
        const std::string info = Pipe("pdfinfo " + out);
        const int pages = std::atoi(info.c_str() + info.find("Pages:") + 6);
        const std::string text = Pipe("pdftotext -layout " + out + " -");
        std::vector<int> footers, want = c.footers;
        for (size_t at = text.find("Page "); at != std::string::npos; at = text.find("Page ", at + 1))
            footers.push_back(std::atoi(text.c_str() + at + 5));
        if (c.kind == 0) {
            total = pages;
            ASSERT_GE(pages, 3);
            for (int p = 1; p <= pages; ++p) want.push_back(p);
            EXPECT_NE(text.find("- Text -"), std::string::npos);
            EXPECT_NE(text.find("Long act"), std::string::npos);
            EXPECT_NE(text.find("Paragraph 149 of the text."), std::string::npos);
            EXPECT_NE(text.find("- Annex -"), std::string::npos);
            EXPECT_NE(text.find("Annex text."), std::string::npos);
        }
        EXPECT_EQ(pages, int(want.size()));
        EXPECT_EQ(footers, want) << text;
    }
    EXPECT_GE(total, 3);
    EXPECT_TRUE(shell.errors.empty());
    server.Stop();
}

DocArray listed;
int FillList(ScreenDoc* doc, int, int*) {
    auto* body = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, 4));
    auto* list = body && body->Count() == 1 ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
    if (!list) return 1;
    Template query(docwindows_test::kArea);
    list->SetQueryConditions(&query, nullptr, &listed);
    return 0;
}

// A printed result list is text: each line's name comes back from the PDF,
// and no line is a picture.
TEST_F(PrintRunTest, APrintedListIsText) {
    pp::TestCupsServer server;
    std::string why;
    if (!UseTestQueue(server, &why)) GTEST_SKIP() << why;
    listed = DocArray();
    for (int i = 1; i <= 40; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "\xC0\xEA\xF2 %02d", i);  // "Акт NN"
        listed.Insert(Store(name));
    }
    SetSearchCardHook(FillList);
    ASSERT_EQ(OpenSearchWindow(0, 0, nullptr), 1);
    Loop();
    SetSearchCardHook(nullptr);
    DocWindow* w = nullptr;
    for (DocWindow* each : AllDocWindows())
        if (each->Kind() == 1) w = each;
    ASSERT_NE(w, nullptr);
    Print(w, PrintDialog::kAll);
    ASSERT_TRUE(server.WaitIdle(20000));
    const std::string out = server.OutputOf("Office");
    const std::string text = Pipe("pdftotext " + out + " -");
    for (int i = 1; i <= 40; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "Акт %02d", i);
        EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    }
    // pdfimages -list: two heading lines and no image after them.
    const std::string images = Pipe("pdfimages -list " + out);
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
    EXPECT_TRUE(shell.errors.empty());
    server.Stop();
}

}  // namespace
}  // namespace print_run_test

// cairo keeps the toy faces of the fonts it painted (the bold title font
// among them) in a cache it never frees; their fontconfig patterns show
// with fontconfig's frames alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
