// Printing: the printers of a cupsd of the test's own, their capabilities
// and device mode, printer contexts whose pages reach the queue (or a file)
// as PDF, and the test devices.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <cups/cups.h>

#include "WindowFixture.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/print.h"
#include "platform/profile.h"

namespace pp = platform::print;

namespace {

// With a null key the call returns the section's key names, each ended by a NUL, and they are
// joined as "Alpha;Beta;". With a key it returns the value, or an empty string if there is none.
std::string Profile(const char* section, const char* key) {
    char buffer[4096];
    DWORD n = GetProfileStringA(section, key, "", buffer, sizeof buffer);
    if (key) return buffer;
    std::string names;
    // Each step jumps over a name and its NUL: for Alpha and Beta, i goes 0, 6, 11 and stops
    // there.
    for (DWORD i = 0; i < n && buffer[i]; i += DWORD(std::strlen(buffer + i)) + 1) names += std::string(buffer + i) + ";";
    return names;
}

// Collects standard output only, so a caller who needs error text adds 2>&1. The exit status is
// dropped; a tool that cannot run shows up as missing text.
std::string Command(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        pclose(p);
    }
    return out;
}

// Returns fewer than n bytes when the file is shorter, and an empty string when it cannot be
// opened.
std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), std::streamsize(n));
    s.resize(size_t(in.gcount()));
    return s;
}

// Gives -1 when pdfinfo prints no "Pages:" line, so an unreadable file cannot pass for one with no
// pages. The 6 skips the label, and atoi skips the blanks after it.
int PageCount(const std::string& pdf) {
    const std::string info = Command("pdfinfo " + pdf);
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// One page of Russian lines, in the fonts of the layer.
void DrawPage(HDC dc, const char* line) {
    // A failed ASSERT returns from DrawPage only; the calling test goes on.
    ASSERT_GT(StartPage(dc), 0);
    LOGFONTA lf{};
    // 12 points in device units: at 600 dpi 12 * 600 / 72 = 100. The minus sign asks for character
    // height instead of cell height.
    lf.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TextOutA(dc, 100, 100, line, int(std::strlen(line)));
    // The 12 counts bytes: five, the tab, then six. Without tab stops of its own the call uses the
    // default ones.
    TabbedTextOutA(dc, 100, 300, "\xCF\xF0\xE0\xE2\xEE\t\xF1\xF2\xF0\xEE\xEA\xE0", 12, 0, nullptr, 0);
    MoveToEx(dc, 100, 500, nullptr);
    LineTo(dc, 2000, 500);
    // The font must be out of the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ASSERT_GT(EndPage(dc), 0);
}

}  // namespace

// One server serves the whole suite, so queues and jobs outlast a single test. A test that adds a
// queue has to remove it again, or the printer lists expected elsewhere no longer match.
class PrintCupsTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        server = new pp::TestCupsServer;
        // A server that cannot start leaves the pointer null and the reason in why, and SetUp then
        // skips each test. A queue that cannot be added clears ok instead, which fails them.
        if (!server->Start(&why)) {
            delete server;
            server = nullptr;
            return;
        }
        ok = server->AddQueue("Alpha") && server->AddQueue("Beta", true);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // The base set-up comes before the skip because TearDown runs for skipped tests too.
        WindowTest::SetUp();
        if (!server) GTEST_SKIP() << why;
        ASSERT_TRUE(ok);
    }
    static inline pp::TestCupsServer* server = nullptr;
    static inline std::string why;
    static inline bool ok = false;
};

TEST_F(PrintCupsTest, TheProfileListsTheQueuesAndNamesTheDefault) {
    // The value is printer, driver, port. Beta is the default although Alpha was added first.
    EXPECT_EQ(Profile("windows", "device"), "Beta,CUPS,CUPS:");
    EXPECT_EQ(Profile("devices", nullptr), "Alpha;Beta;");
    EXPECT_EQ(Profile("devices", "alpha"), "CUPS,CUPS:");

    // A queue added while the program runs reaches the windows once.
    int changes = 0;
    onMessage = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_WININICHANGE) ++changes;
        return std::nullopt;
    };
    HWND top = Top(10, 10, 200, 100);
    pp::CheckPrinters();
    // No queue has changed yet, so this check must announce nothing. Of the two checks after Gamma
    // is added, only one may send the message.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(server->AddQueue("Gamma"));
    pp::CheckPrinters();
    pp::CheckPrinters();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Profile("devices", nullptr), "Alpha;Beta;Gamma;");
    ASSERT_TRUE(server->RemoveQueue("Gamma"));
    // The handler counts into a local variable, so the window goes while that variable still
    // exists.
    DestroyWindow(top);
}

TEST_F(PrintCupsTest, CapabilitiesAndTheDeviceModeComeFromThePpd) {
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterA("Nobody", &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    ASSERT_TRUE(OpenPrinterA("Alpha", &h, nullptr));
    DWORD needed = 0;
    // The first call only asks for the size. The strings and the device mode that p2 points to lie
    // in the same buffer, so info must outlive p2.
    EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterA(h, 2, info.data(), needed, &needed));
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
    ASSERT_NE(p2->pDevMode, nullptr);
    EXPECT_EQ(p2->pDevMode->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(p2->pDevMode->dmPrintQuality, 600);
    EXPECT_STREQ(p2->pPrinterName, "Alpha");
    EXPECT_TRUE(ClosePrinter(h));

    // Without an output buffer the call returns the count. Papers and sizes come in the same
    // order, so index i in both arrays means the same paper.
    const int papers = DeviceCapabilitiesA("Alpha", "CUPS:", DC_PAPERS, nullptr, nullptr);
    ASSERT_GE(papers, 2);
    std::vector<WORD> numbers(static_cast<size_t>(papers));
    DeviceCapabilitiesA("Alpha", "CUPS:", DC_PAPERS, reinterpret_cast<char*>(numbers.data()), nullptr);
    std::vector<POINT> sizes(static_cast<size_t>(papers));
    DeviceCapabilitiesA("Alpha", "CUPS:", DC_PAPERSIZE, reinterpret_cast<char*>(sizes.data()), nullptr);
    std::vector<std::pair<WORD, POINT>> got;
    for (int i = 0; i < papers; ++i) got.emplace_back(numbers[size_t(i)], sizes[size_t(i)]);
    // Sizes are in tenths of a millimetre, and one unit of slack covers rounding from whole
    // points: 595 points are 2099 units, where A4 is 2100.
    auto has = [&](WORD paper, LONG w, LONG l) {
        for (auto& g : got)
            if (g.first == paper && std::abs(g.second.x - w) <= 1 && std::abs(g.second.y - l) <= 1) return true;
        return false;
    };
    EXPECT_TRUE(has(DMPAPER_A4, 2100, 2970));
    EXPECT_TRUE(has(DMPAPER_LETTER, 2159, 2794));
    EXPECT_EQ(numbers.back(), DMPAPER_USER);
    const int maxExtent = DeviceCapabilitiesA("Alpha", "CUPS:", DC_MAXEXTENT, nullptr, nullptr);
    // 864 * 254 / 72 = 3048. The low word holds the width, the high word the length.
    EXPECT_EQ(LOWORD(maxExtent), 3048);  // 864 points
    EXPECT_EQ(DeviceCapabilitiesA("Alpha", "CUPS:", DC_BINS, nullptr, nullptr), 2);
    // Each bin name takes a fixed 24 characters, and the count above is two.
    char names[2 * 24] = {};
    DeviceCapabilitiesA("Alpha", "CUPS:", DC_BINNAMES, names, nullptr);
    EXPECT_STRNE(names, "");
    LONG res[4] = {};
    ASSERT_EQ(DeviceCapabilitiesA("Alpha", "CUPS:", DC_ENUMRESOLUTIONS, reinterpret_cast<char*>(res), nullptr), 2);
    // Resolutions come as x, y pairs, so 0 and 2 are the two x values. Their sum holds in either
    // order, as with 300 and 600.
    EXPECT_EQ(res[0] + res[2], 900);
    EXPECT_EQ(DeviceCapabilitiesA("Nobody", "CUPS:", DC_PAPERS, nullptr, nullptr), -1);
}

TEST_F(PrintCupsTest, PagesReachTheQueueAsOnePdfOrAFile) {
    HDC dc = CreateDCA("CUPS", "Alpha", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    POINT paper{}, offset{};
    ASSERT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &paper), 0);
    ASSERT_GT(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 0);
    EXPECT_EQ(paper.x, 4961);  // 210 mm at 600 dpi
    EXPECT_EQ(offset.x, 100);  // 12 points
    // The margin is taken off both sides: 4961 - 2 * 100 = 4761.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), paper.x - 200);
    DOCINFOA info{20, "\xD2\xE5\xF1\xF2", "CUPS:", nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    DrawPage(dc, "\xCF\xE5\xF0\xE2\xE0\xFF \xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0");
    DrawPage(dc, "\xC2\xF2\xEE\xF0\xE0\xFF \xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0");
    ASSERT_GT(EndDoc(dc), 0);
    // The queue works on its own after EndDoc, so the output is complete only once the server is
    // idle.
    ASSERT_TRUE(server->WaitIdle(20000));
    const std::string out = server->OutputOf("Alpha");
    EXPECT_EQ(Head(out, 4), "%PDF");
    EXPECT_NE(Command("qpdf --check " + out + " 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_EQ(PageCount(out), 2);
    const std::string text = Command("pdftotext -layout " + out + " -");
    // The text went in as single-byte characters and is looked for in UTF-8, so this covers both
    // the conversion and whether text can be extracted from the PDF.
    EXPECT_NE(text.find("Первая страница"), std::string::npos) << text;
    EXPECT_NE(text.find("Вторая страница"), std::string::npos) << text;
    EXPECT_NE(text.find("Право"), std::string::npos) << text;
    // The job goes under the document's title, in the request's UTF-8.
    {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Alpha", 0, CUPS_WHICHJOBS_COMPLETED);
        ASSERT_GT(n, 0);
        int newest = 0;
        // Job ids grow, so the highest belongs to the document just printed. Starting at 1 relies
        // on the check that there is at least one job.
        for (int i = 1; i < n; i++)
            if (jobs[i].id > jobs[newest].id) newest = i;
        EXPECT_STREQ(jobs[newest].title, "Тест");
        cupsFreeJobs(n, jobs);
    }

    // An output name of its own: the file gets the PDF, the queue nothing.
    const int before = server->CompletedJobs();
    const std::string file = server->folder + "/out/to-file.prn";
    DOCINFOA toFile{20, "file", file.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &toFile), 0);
    DrawPage(dc, "\xD4\xE0\xE9\xEB");
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(Head(file, 4), "%PDF");
    EXPECT_NE(Command("pdftotext " + file + " -").find("Файл"), std::string::npos);
    EXPECT_EQ(server->CompletedJobs(), before);

    // AbortDoc sends nothing: the queue's file stays as it was.
    const std::string sent = Head(out, 1 << 20);
    ASSERT_GT(StartDocA(dc, &info), 0);
    DrawPage(dc, "x");
    EXPECT_GT(AbortDoc(dc), 0);
    // Waiting first gives a job sent by mistake time to change the file. The comparison covers the
    // first 1 MiB.
    ASSERT_TRUE(server->WaitIdle(20000));
    EXPECT_EQ(Head(out, 1 << 20), sent);
    DeleteDC(dc);

    // A queue that takes no jobs fails at the start of the document.
    ASSERT_TRUE(server->Reject("Beta"));
    HDC beta = CreateDCA("CUPS", "Beta", nullptr, nullptr);
    ASSERT_NE(beta, nullptr);
    // The context for a rejecting queue is still created, and the refusal comes only here; an
    // unknown printer already fails in CreateDCA.
    EXPECT_LE(StartDocA(beta, &info), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
    DeleteDC(beta);
    EXPECT_EQ(CreateDCA("CUPS", "Nobody", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

// Test devices are registered outside the fixture, so they are removed after each test.
class PrintTestDeviceTest : public WindowTest {
protected:
    void TearDown() override {
        pp::RemoveTestDevices();
        WindowTest::TearDown();
    }
};

TEST_F(PrintTestDeviceTest, RecordsItsCallsAndFailsAsAsked) {
    pp::TestDevice device;
    device.name = "Test";
    device.isDefault = true;
    device.ports = {"LPT1:", "LPT2:"};
    // StartPage is to fail with this number, which the caller then reads from GetLastError.
    device.failStartPage = 28;
    pp::AddTestDevice(device);
    // Keeps the machine's real queues out, so the default printer below does not depend on them.
    pp::UseOnlyTestDevices(true);
    EXPECT_EQ(Profile("windows", "device"), "Test,test,LPT1:");
    EXPECT_EQ(Profile("devices", "Test"), "test,LPT1:,LPT2:");
    HDC dc = CreateDCA("test", "Test", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4860);
    DOCINFOA info{20, "Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    EXPECT_LE(StartPage(dc), 0);
    EXPECT_EQ(GetLastError(), 28u);
    EXPECT_GT(AbortDoc(dc), 0);
    DeleteDC(dc);
    // The failed StartPage is recorded as well, while DeleteDC leaves no entry.
    const std::vector<std::string> expected{"CreateDC Test", "StartDoc Doc", "StartPage", "AbortDoc"};
    EXPECT_EQ(pp::TestDeviceCalls(), expected);
}

namespace {

// A server that takes the connection and never answers (an office server
// seen from away, a hung cupsd): nothing waits on it, and it counts as not
// answering once the asking gives up.
class SilentServerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        listener = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        // The port stays zero, so the system picks a free one and getsockname reads it back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Nothing calls accept: the system completes the connection from the backlog, and the
        // client then waits for a reply that never comes.
        ASSERT_EQ(listen(listener, 8), 0);
        socklen_t n = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        pp::SetServer(("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str());
    }
    void TearDown() override {
        pp::SetServer(nullptr);
        // Still -1 if the socket could not be made, as TearDown runs after a failed SetUp too.
        if (listener >= 0) close(listener);
        WindowTest::TearDown();
    }
    int listener = -1;
};

TEST_F(SilentServerTest, NothingWaitsOnAServerThatNeverAnswers) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Profile("windows", "device"), "");
    EXPECT_EQ(Profile("devices", nullptr), "");
    pp::CheckPrinters();
    EXPECT_EQ(Profile("windows", "device"), "");
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterA("Office", &h, nullptr));
    // Far below what the server is given before it counts as silent.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Unknown means there is no verdict yet, which differs from NoAnswer below; in both states the
    // printer list is empty.
    EXPECT_EQ(pp::LastServerState(), pp::ServerState::Unknown);
    // Asked and waited for long enough, it is a server that does not answer.
    EXPECT_EQ(pp::AskServer(20000), pp::ServerState::NoAnswer);
    EXPECT_EQ(Profile("devices", nullptr), "");
}

}  // namespace
