// The print job on test devices: geometry, headers and footers, the
// printer's failures and the run's ends.
#include <algorithm>

#include "PrintFixture.h"
#include "platform/fonts.h"

namespace print_test {

namespace {

// Opens print jobs on test devices through the print dialog and checks what a job computes and
// what it sends to the device. The tests choose a device, drive the dialog with OpenConfirmed or
// Script, and then step the job through its document and page calls. Results are read from three
// places: the job's own fields, the device's call log and the errors recorded by the shell. The
// log and the error list outlive a single job, so they are cleared wherever entries of an earlier
// step would spoil a later check.
bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// rfind with position 0 can match only at the start, so an entry that merely contains the word is
// left out. The order of the log is kept, and the drawing checks rely on it.
std::vector<std::string> TextCalls() {
    std::vector<std::string> out;
    for (const std::string& c : pp::TestDeviceCalls())
        if (c.rfind("TextOut", 0) == 0) out.push_back(c);
    return out;
}

}  // namespace

class PrintJobTest : public PrintTest {};

TEST_F(PrintJobTest, GeometryToTheThousandthOfAnInch) {
    struct Case {
        bool physPageSize;
        LONG paperRight, paperBottom;
    };
    // Switching physPageSize off takes 100 pixels from the width: at 600 dpi that is 100 * 1000 /
    // 600, about 167 thousandths, the step from 8184 to 8017. The same 100 pixels separate 4438
    // and 4338 below.
    for (const Case& c : {Case{true, 8184, 11610}, Case{false, 8017, 11444}}) {
        pp::TestDevice d = A4Device();
        d.physPageSize = c.physPageSize;
        ReplaceDevices(d);
        PrintJob job;
        OpenConfirmed(job, "Doc", nullptr);
        ASSERT_NE(job.printerDc, nullptr);
        // The origin is the printable corner, so the paper's own corner is negative: the offset of
        // 50 pixels gives 50 * 1000 / 600 = 83.
        EXPECT_EQ(job.paperRect.left, -83);
        EXPECT_EQ(job.paperRect.top, -83);
        EXPECT_EQ(job.paperRect.right, c.paperRight);
        EXPECT_EQ(job.paperRect.bottom, c.paperBottom);
        // 422 pixels from the printable edge, 422 * 1000 / 600 = 703. The title test sees the same
        // 422 as the x of its left parts.
        EXPECT_EQ(job.textRect.left, 703);
        EXPECT_EQ(job.textRect.top, 0);
        const int right = c.physPageSize ? 4438 : 4338;
        EXPECT_EQ(job.textRect.right, MulDiv(right, 1000, 600));
        EXPECT_EQ(job.textRect.bottom, c.physPageSize ? 10823 : 10657);
        ASSERT_GT(job.cellWidth, 0);
        // The area is cut to whole character cells, counted from the left margin. With a cell of
        // 50 pixels, (4438 - 422) / 50 gives 80 cells and a right edge of 4422 instead of 4438.
        EXPECT_EQ(job.areaRight, 422 + job.cellWidth * ((right - 422) / job.cellWidth));
        EXPECT_EQ(job.logPixelsY, 600);
        // Without a header the text starts at the printable top.
        job.StartPage(0);
        EXPECT_EQ(job.top, 0);
        EXPECT_EQ(job.y, 0);
        job.EndPage(0, 0);
        EXPECT_EQ(PrintJob::OpenJobs(), 1);
        job.Close();
        EXPECT_EQ(PrintJob::OpenJobs(), 0);
    }
}

TEST_F(PrintJobTest, HeadersAndFooters) {
    AddDevice(A4Device());
    PrintJob job;
    OpenConfirmed(job, "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2", nullptr);
    ASSERT_NE(job.printerDc, nullptr);
    char left[PrintJob::kPartSize], right[PrintJob::kPartSize];
    struct Case {
        const char* text;
        int continuation;
        const char* left;
        const char* right;
    };
    // An unknown code disappears together with its letter, as do a lone % or backslash at the end.
    // Only the first \r splits the title; a second one is dropped, so "3" and "x" join in the
    // right part. A continuation above zero follows the page number in brackets.
    for (const Case& c : {Case{"Page %p", 0, "Page 3", ""}, Case{"Page %p", 1, "Page 3 (1)", ""},
                          Case{"a%xb%", 0, "ab", ""}, Case{"%n\\r%p\\rx\\q", 0, "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2", "3x"},
                          Case{"1\\n2\\t3\\", 0, "1\n2\t3", ""}}) {
        job.pageNumber = 3;
        job.continuation = c.continuation;
        job.ExpandTitle(c.text, left, right);
        EXPECT_STREQ(left, c.left) << c.text;
        EXPECT_STREQ(right, c.right) << c.text;
    }
    // A name through "%n" longer than a part is cut at 511 characters.
    job.documentName.assign(700, 'n');
    // The left part would need 1400 characters. Its overflow must neither run into the right
    // buffer nor hide the \r, after which the right part is filled from its own start.
    job.ExpandTitle("%n%n\\r%n", left, right);
    EXPECT_EQ(std::string(left), std::string(511, 'n'));
    EXPECT_EQ(std::string(right), std::string(511, 'n'));

    // Drawn: both parts on one line when they fit, the right one below
    // otherwise, a right part alone from the left edge.
    job.documentName = "Doc";
    job.StartDoc();
    job.pageNumber = 1;
    struct Draw {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::string wide(60, 'W');
    ASSERT_GT(ThePrintCfg().leftMargin, 0);
    job.StartPage(1);
    pp::TestDeviceCalls().clear();
    // Height of one line and width of the right part, taken on the measuring context so that the
    // expected positions follow the font in use.
    const int a = HIWORD(GetTabbedTextExtentA(job.MeasureDC(), "A", 1, 0, nullptr));
    const int w = int(LOWORD(GetTabbedTextExtentA(job.MeasureDC(), "R", 1, 0, nullptr)));
    for (const Draw& d : {Draw{"L\\rR", {"TextOut 422 0 L", "TextOut " + std::to_string(job.right - w) + " 0 R"}},
                          Draw{"\\rR", {"TextOut 422 0 R"}},
                          Draw{wide + " " + wide + "\\rR", {}}}) {
        job.y = 0;
        pp::TestDeviceCalls().clear();
        job.DrawTitle(d.text.c_str(), 1);
        // y is read before EndPage and the calls after it, so a text drawn while the page ends
        // would also show up in the comparison.
        const int y = job.y;
        job.EndPage(0, 1);
        std::vector<std::string> calls = TextCalls();
        if (!d.expected.empty()) {
            EXPECT_EQ(calls, d.expected) << d.text;
            EXPECT_EQ(y, a) << d.text;
        } else {
            // Each wide word on its line, then the right part below at the left edge.
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[2], "TextOut 422 " + std::to_string(2 * a) + " R");
        }
        job.StartPage(1);
    }
    job.EndPage(0, 1);
    job.Close();
}

TEST_F(PrintJobTest, PrinterFailuresBecomeTheirErrors) {
    struct Case {
        DWORD code;
        std::string error;
    };
    // 28 and 1906 share error 690, while 14 and 62 have errors of their own. A code without one,
    // such as 1234, becomes 691 with the code as its argument, which ErrorShell records as "691
    // 1234".
    for (const Case& c : {Case{28, "690"}, Case{1906, "690"}, Case{14, "694"}, Case{62, "693"}, Case{1234, "691 1234"}}) {
        pp::TestDevice d = A4Device();
        d.failStartPage = c.code;
        ReplaceDevices(d);
        PrintJob job;
        OpenConfirmed(job, "Doc", nullptr);
        job.StartDoc();
        try {
            job.StartPage(1);
            ADD_FAILURE() << c.code;
        } catch (const Error& e) {
            shell.ShowError(e);
        }
        // Marks the run as cancelled so that Close aborts the document instead of ending it. Close
        // must add no second error, hence the count of one below.
        job.cancelled = 1;
        job.Close();
        ASSERT_EQ(shell.errors.size(), 1u);
        EXPECT_EQ(shell.errors[0], c.error);
        EXPECT_TRUE(Has(pp::TestDeviceCalls(), "AbortDoc"));
        shell.errors.clear();
    }
}

TEST_F(PrintJobTest, TheRunsEnds) {
    AddDevice(A4Device());
    // A cancelled dialog: no context, and closing ends nothing.
    {
        PrintJob job;
        Script({[] { Command(IDCANCEL); }});
        int preview = 0;
        job.Open("Doc", nullptr, &preview);
        EXPECT_EQ(job.printerDc, nullptr);
        job.Close();
        EXPECT_FALSE(Has(pp::TestDeviceCalls(), "EndDoc"));
        EXPECT_FALSE(Has(pp::TestDeviceCalls(), "AbortDoc"));
    }
    // A run cancelled before does not abort the next one.
    {
        PrintJob job;
        OpenConfirmed(job, "Doc", nullptr);
        job.StartDoc();
        job.cancelled = 1;
        job.EndDoc();
        EXPECT_TRUE(Has(pp::TestDeviceCalls(), "AbortDoc"));
        pp::TestDeviceCalls().clear();
        // The same job is used again without resetting cancelled by hand, so StartDoc has to clear
        // the flag. The document is then left open on purpose: Close has to end it.
        job.StartDoc();
        job.StartPage(1);
        job.EndPage(0, 1);
        job.Close();
        EXPECT_TRUE(Has(pp::TestDeviceCalls(), "EndDoc"));
        EXPECT_FALSE(Has(pp::TestDeviceCalls(), "AbortDoc"));
        EXPECT_TRUE(shell.errors.empty());
    }
    // A document the printer does not take at its end is an error of the close.
    pp::TestDevice failing = A4Device();
    failing.failEndDoc = ERROR_INVALID_PRINTER_STATE;
    ReplaceDevices(failing);
    {
        PrintJob job;
        OpenConfirmed(job, "Doc", nullptr);
        job.StartDoc();
        job.Close();
        // Close reports the failure through the shell and does not throw, unlike StartPage in the
        // test above.
        EXPECT_EQ(shell.errors, std::vector<std::string>{"690"});
        shell.errors.clear();
    }
    // Margins wider than the paper leave no text area: an error, no context.
    ThePrintCfg().leftMargin = 50;
    ThePrintCfg().rightMargin = 50;
    pp::TestDevice narrow = A4Device();
    // The printable width is 85 mm, less than the two margins of 50 together. Open reports this
    // through the shell and leaves printerDc null, and Close must still accept such a job.
    narrow.printable = SIZE{2000, 6916};
    narrow.paperPixels = SIZE{2100, 7016};
    narrow.printableMm = SIZE{85, 293};
    ReplaceDevices(narrow);
    {
        PrintJob job;
        OpenConfirmed(job, "Doc", nullptr);
        EXPECT_EQ(job.printerDc, nullptr);
        EXPECT_EQ(shell.errors, std::vector<std::string>{"690"});
        job.Close();
    }
}

}  // namespace print_test
