// Real output: jobs opened through the print dialog on the queues of a cupsd
// of the test's own, their PDF read back with qpdf and poppler.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "PrintFixture.h"
#include "PipeText.h"
#include "gui/MDIframe.h"
#include "print/PrintDialogs.h"
#include "output/print/Printing.h"
#include "platform/combobox.h"
#include "shell/MainWindow.h"
#include "platform/fonts.h"

namespace print_test {

namespace {

// Prints through a private cupsd and checks the resulting files with external PDF tools, then
// checks that a new queue is noticed by the running program. PrintOutputTest starts the server and
// one default queue before each test, and its tests open jobs with OpenConfirmed and mostly fill
// them with PrintThreePages. Printing goes on in the server after a job is closed, so a test waits
// for it to become idle before reading output. Texts are handed over in the Windows Cyrillic code
// page and come back from the PDF as UTF-8, which is why the same words appear in two spellings.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three pages of Russian lines.
void PrintThreePages(PrintJob& job) {
    job.StartDoc();
    // The loop never sets pageNumber. The page numbers expected in the header come from the job's
    // own counting.
    for (int page = 1; page <= 3; ++page) {
        job.StartPage(1);
        for (int line = 1; line <= 3; ++line) {
            char text[64];
            std::snprintf(text, sizeof text, "\xD1\xF2\xF0\xEE\xEA\xE0 %d \xED\xE0 \xEB\xE8\xF1\xF2\xE5 %d", line, page);
            TabbedTextOutA(job.dc, job.left, job.y, text, int(std::strlen(text)), 0, nullptr, 0);
            // Text is drawn on dc but measured on measure. StartPage has already set y, so the
            // lines follow on from there, each one line height lower.
            job.y += HIWORD(GetTabbedTextExtentA(job.measure, "A", 1, 0, nullptr));
        }
        job.EndPage(0, 1);
    }
}

}  // namespace

class PrintOutputTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        std::string why;
        // A skip here leaves out the test body but not TearDown, so Stop is also called on a
        // server that failed to start.
        if (!server.Start(&why)) GTEST_SKIP() << why;
        pp::UseOnlyTestDevices(false);
        ASSERT_TRUE(server.AddQueue("Office", true));
        // The printer has to be read again once the queue exists, because the base SetUp read it
        // while only test devices were allowed.
        ThePrinter().ReadDefaultDevice(0);
        PrintCfg& cfg = ThePrintCfg();
        // "%n — стр. %p" and a footer of its own.
        cfg.header = std::make_unique<std::string>("%n \x97 \xF1\xF2\xF0. %p");
        cfg.footer = std::make_unique<std::string>("\xCF\xEE\xE4\xE2\xE0\xEB\\r%p");
    }
    void TearDown() override {
        server.Stop();
        PrintTest::TearDown();
    }
    pp::TestCupsServer server;
};

TEST_F(PrintOutputTest, ThreePagesReachTheQueue) {
    PrintJob job;
    OpenConfirmed(job, "\xC7\xE0\xEA\xEE\xED", nullptr);
    ASSERT_NE(job.printerDc, nullptr);
    PrintThreePages(job);
    job.Close();
    EXPECT_TRUE(shell.errors.empty());
    ASSERT_TRUE(server.WaitIdle(20000));
    const std::string out = server.OutputOf("Office");
    EXPECT_EQ(FileText(out).substr(0, 4), "%PDF");
    EXPECT_NE(Pipe("qpdf --check " + out + " 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
    const std::string info = Pipe("pdfinfo " + out);
    // Steps over the six characters of "Pages:"; atoi then skips the blanks before the number.
    EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 3);
    EXPECT_NE(info.find(" pts (A4)"), std::string::npos) << info;
    const std::string text = Pipe("pdftotext -layout " + out + " -");
    for (const char* expected : {"Закон — стр. 1", "Закон — стр. 3", "Строка 1 на листе 1", "Строка 3 на листе 3"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The footer: its left part and the page number at the right.
    size_t footers = 0;
    // Counts every occurrence: three pages must give exactly three footers, so a missing or
    // doubled one is noticed.
    for (size_t at = text.find("Подвал"); at != std::string::npos; at = text.find("Подвал", at + 1)) ++footers;
    EXPECT_EQ(footers, 3u);
}

TEST_F(PrintOutputTest, PrintToFileLeavesTheQueueAlone) {
    const std::string file = server.folder + "/out/typed.prn";
    PrintJob job;
    // Runs inside the modal dialog, before OK is posted. The box is checked first and the name
    // typed afterwards, since checking it brings up a default file name.
    OpenConfirmed(job, "\xC7\xE0\xEA\xEE\xED", nullptr, [&] {
        Click(PrintDialog::kToFile);
        SetWindowTextA(Item(PrintDialog::kFileName), file.c_str());
    });
    ASSERT_NE(job.printerDc, nullptr);
    PrintThreePages(job);
    job.Close();
    ASSERT_TRUE(server.WaitIdle(20000));
    EXPECT_EQ(FileText(file).substr(0, 4), "%PDF");
    EXPECT_NE(Pipe("pdftotext -layout " + file + " -").find("Строка 2 на листе 2"), std::string::npos);
    // FileText returns an empty string for a file it cannot open, so this holds whether the
    // queue's output is empty or was never created.
    EXPECT_EQ(FileText(server.OutputOf("Office")), "");
}

TEST_F(PrintOutputTest, RefusedAndVanishedQueuesAreErrors) {
    {
        ASSERT_TRUE(server.Reject("Office"));
        PrintJob job;
        OpenConfirmed(job, "Doc", nullptr);
        ASSERT_NE(job.printerDc, nullptr);
        try {
            // A queue that rejects jobs still yields a context; the refusal only appears here, as
            // a thrown error.
            job.StartDoc();
            ADD_FAILURE() << "the queue took the job";
        } catch (const Error& e) {
            EXPECT_EQ(e.Code(), 690);
        }
        job.Close();
    }
    // The stored printer is no longer listed: the new default takes its place.
    ASSERT_TRUE(server.RemoveQueue("Office"));
    ASSERT_TRUE(server.AddQueue("Second", true));
    PrintJob job;
    OpenConfirmed(job, "Doc", nullptr);
    ASSERT_NE(job.printerDc, nullptr);
    PrintThreePages(job);
    // The server is gone before the document is sent.
    server.Stop();
    // The pages were accepted while the server was up, so the failure surfaces at Close, which
    // reports it through the shell. The single 690 also shows that closing the refused job above
    // reported nothing.
    job.Close();
    EXPECT_EQ(shell.errors, std::vector<std::string>{"690"});
}

}  // namespace print_test

namespace print_test {

// The printers of a cupsd that starts without queues, while the program runs.
class PrintWatchTest : public PrintTest {};

// Nothing reads the default device again after AddQueue: the printer, the shell's noPrinter
// command and the open combo box must all be brought up to date by CheckPrinters.
TEST_F(PrintWatchTest, AQueueAddedWhileRunningReachesTheWindows) {
    pp::TestCupsServer server;
    std::string why;
    if (!server.Start(&why)) GTEST_SKIP() << why;
    pp::UseOnlyTestDevices(false);
    RegisterPrinting();
    ShellCommands& commands = GetShellCommands();
    Printer& printer = ThePrinter();
    printer.ReadDefaultDevice(0);
    EXPECT_TRUE(printer.NoPrinter());
    EXPECT_EQ(commands.noPrinter(), 1);

    MDIframe frame(nullptr, "Tavrix", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    frame.Create(RECT{0, 0, 400, 300}, nullptr);
    PrintersCombo combo(&frame, 1301);
    combo.Create(RECT{0, 0, 200, 200}, frame.handle);
    EXPECT_EQ(SendMessageA(combo.handle, CB_GETCOUNT, 0, 0), 0);
    // A check with nothing changed comes first, so the later one has to notice the difference
    // between no queue and one.
    pp::CheckPrinters();
    ASSERT_TRUE(server.AddQueue("Office", true));
    pp::CheckPrinters();
    EXPECT_FALSE(printer.NoPrinter());
    EXPECT_EQ(commands.noPrinter(), 0);
    EXPECT_EQ(SendMessageA(combo.handle, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(TextOf(combo.handle), "Office to CUPS:");
    // The combo box is a child window of the frame and would be destroyed along with it, so it
    // goes first.
    combo.DestroyWindow();
    frame.DestroyWindow();
    pp::StartWatching(0);
    server.Stop();
}

}  // namespace print_test
