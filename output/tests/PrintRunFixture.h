// The printing of document windows in tests: a 300-dpi A4 test device with
// a "Page %p" footer, long documents in their windows, the print command
// answered with what to print and the pages, and the lines of the pages the
// device was sent.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DocWindowFixture.h"
#include "print/PrintDialogs.h"
#include "output/print/PrintJob.h"
#include "output/print/PrintProcess.h"
#include "output/print/Printing.h"
#include "output/print/PrintSettings.h"
#include "shell/MainWindow.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/print.h"
#include "testsupport/TestPrinter.h"
#include "viewer/PrintParts.h"

namespace print_run_test {

namespace pp = platform::print;
using docwindows_test::DocWindowTest;

// The test printer of the printing tests: A4 at 300 dpi.
inline pp::TestDevice Laser() { return TestLaser300(); }

// One printed page: its lines of text from the device's calls.
using Pages = std::vector<std::vector<std::string>>;

inline Pages PrintedPages() {
    Pages pages;
    bool in = false;
    for (const std::string& c : pp::TestDeviceCalls()) {
        if (c == "StartPage") pages.emplace_back(), in = true;
        else if (c == "EndPage") in = false;
        else if (in && c.rfind("TextOut ", 0) == 0) {
            // "TextOut x y text"
            const size_t a = c.find(' ', 8), b = c.find(' ', a + 1);
            pages.back().push_back(c.substr(b + 1));
        }
    }
    return pages;
}

// The number in a page's footer "Page n"; 0 without one.
inline int FooterNumber(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.rfind("Page ", 0) == 0) return std::atoi(l.c_str() + 5);
    return 0;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

class PrintRunTest : public DocWindowTest {
protected:
    static void SetUpTestSuite() {
        DocWindowTest::SetUpTestSuite();
        LoadMainResourceLibrary();
    }
    static void TearDownTestSuite() {
        FreeResourceLibraries();
        DocWindowTest::TearDownTestSuite();
    }
    void SetUp() override {
        DocWindowTest::SetUp();
        pp::UseOnlyTestDevices(true);
        pp::AddTestDevice(Laser());
        ThePrintCfg().Clear();
        ThePrintCfg().footer = std::make_unique<std::string>("Page %p");
        ThePrinter().Free();
        ThePrinter().ReadDefaultDevice(0);
        // The program's start, without the printer watch's timer.
        ThePrintHooks().printParts = PrintWindowParts;
        ThePrintHooks().tellNoPrinter = TellNoPrinter;
        GetShellCommands().noPrinter = [] { return ThePrinter().NoPrinter() ? 1 : 0; };
        pp::TestDeviceCalls().clear();
    }
    void TearDown() override {
        pp::RemoveTestDevices();
        ThePrintCfg().Clear();
        ThePrinter().Free();
        DocWindowTest::TearDown();
    }
    // Command 2105 answered with what to print (radio 1401...), the page
    // kind and list.
    void Print(DocWindow* w, int what = 0, int kind = 0, const char* list = "") {
        steps.push_back([=](Window* modal) {
            HWND d = modal->handle;
            if (what) SendMessageA(GetDlgItem(d, what), BM_CLICK, 0, 0);
            SendMessageA(GetDlgItem(d, PrintDialog::kPagesType), CB_SETCURSEL, WPARAM(kind), 0);
            SetWindowTextA(GetDlgItem(d, PrintDialog::kPages), list);
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
        pp::TestDeviceCalls().clear();
        SendMessageA(w->handle, WM_COMMAND, kDocCmdPrint, 0);
        EXPECT_TRUE(steps.empty());
    }
    // The printers reduced to a default queue "Office" of a cupsd of the
    // test's own; false, with the reason, without cupsd (a queue that
    // cannot be added fails the test).
    static bool UseTestQueue(pp::TestCupsServer& server, std::string* why) {
        if (!server.Start(why)) return false;
        pp::RemoveTestDevices();
        pp::UseOnlyTestDevices(false);
        if (!server.AddQueue("Office", true)) {
            ADD_FAILURE() << "the queue could not be added";
            *why = "no queue";
            return false;
        }
        ThePrinter().Free();
        ThePrinter().ReadDefaultDevice(0);
        return true;
    }
    // A document whose text runs over several pages, and its window.
    DocWindow* Long(int paragraphs) {
        DocWindow* w = Open(Store("Long act", docwindows_test::kArea, paragraphs));
        if (w) SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);  // every pane shown
        return w;
    }
};

}  // namespace print_run_test
