// The print dialogs and the print settings dialog, headless, with their
// answers given by the test.
#include <sys/socket.h>
#include <unistd.h>

#include "PrintFixture.h"
#include "print/PrintDialogs.h"
#include "print/PrintSetup.h"
#include "output/print/Printing.h"
#include "platform/combobox.h"
#include "platform/input.h"
#include "shell/MainWindow.h"
#include "testsupport/LoopbackPort.h"
#include "viewer/PrintParts.h"

namespace print_test {

namespace {


// A null handle counts as disabled, and as hidden below, so a negated check also holds when the
// dialog has no such control.
bool Enabled(HWND h) { return h && IsWindowEnabled(h); }
bool Visible(HWND h) { return h && IsWindowVisible(h); }

// Null when the running modal dialog is of another type. The steps use the result unchecked, so
// each must run while its own dialog is the modal one.
template <class T>
T* Modal() {
    return dynamic_cast<T*>(ModalDialog());
}

// CB_GETLBTEXT is given no buffer size, so an item has to fit in 255 characters and the closing
// zero.
std::string ComboItem(HWND combo, int i) {
    char text[256] = "";
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    return text;
}

}  // namespace

// Every test here starts with one A4 device. The dialogs run modally, so a test hands its steps to
// Script first, lets them act on the open dialog, and checks the outcome after the run has
// returned.
class PrintDialogTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        AddDevice(A4Device());
    }
    // Runs the print dialog of templateId over parts with the steps, then
    // answers what the job got.
    PrintDialogResult RunDialog(PrintJob& job, PartPrn* parts, int templateId, std::vector<std::function<void()>> steps) {
        // The steps have to be in place before RunPrintDialog, which comes back only when a step
        // has closed the dialog. Afterwards the idle hook is EndStalledModalRun, whatever the
        // script left there.
        Script(std::move(steps));
        PrintDialogResult r = RunPrintDialog(job, parts, templateId);
        headless::SetIdleHook(EndStalledModalRun);
        return r;
    }
};

TEST_F(PrintDialogTest, WhatToPrintAndWhichPages) {
    PartPrn one;
    one.parts.push_back(PartPrint{1, 0, 0, 0, "Text"});
    one.what = 1;
    PrintJob job;
    // The steps only record what they see, since the controls can be read only while the dialog
    // runs; the expectations follow after it.
    bool allDisabled = false, attributesDisabled = false, selectionDisabled = false, currentChecked = false;
    std::string typed, hintShown, emptied, fileName;
    bool editFocused = false, hintHidden = false;
    PrintDialogResult r = RunDialog(
        job, &one, 2002,
        {[&] {
             allDisabled = !Enabled(Item(1401));
             attributesDisabled = !Enabled(Item(1404));
             selectionDisabled = !Enabled(Item(1403));
             currentChecked = IsDlgButtonChecked(ModalDialog()->handle, 1402) == BST_CHECKED;
             // "Selected pages" shows the edit and the hint, with the focus.
             Modal<PrintDialog>()->pagesType.SetCurSel(4);
         },
         [&] {
             editFocused = GetFocus() == Item(1502);
             hintShown = Visible(Item(1601)) ? "shown" : "hidden";
             // The edit drops the letters as they are typed: "1a,3-5b" is read back as "1,3-5" in
             // the next step.
             headless::TypeText("1a,3-5b");
         },
         [&] {
             typed = TextOf(Item(1502));
             // Leaving "Selected pages" both empties the edit and hides the hint, which the next
             // step checks once the dialog has dealt with the change.
             Modal<PrintDialog>()->pagesType.SetCurSel(0);
         },
         [&] {
             emptied = TextOf(Item(1502));
             hintHidden = !Visible(Item(1601));
             // This click brings up the file name's edit, whose text ends up as the job's
             // outputName.
             Click(1201);
         },
         [&] {
             fileName = Visible(Item(1501)) ? TextOf(Item(1501)) : "hidden";
             Command(1702);
         }});
    EXPECT_TRUE(allDisabled);
    EXPECT_TRUE(attributesDisabled);
    EXPECT_TRUE(selectionDisabled);
    EXPECT_TRUE(currentChecked);
    EXPECT_TRUE(editFocused);
    EXPECT_EQ(hintShown, "shown");
    EXPECT_EQ(typed, "1,3-5");
    EXPECT_EQ(emptied, "");
    EXPECT_TRUE(hintHidden);
    EXPECT_EQ(fileName, "tavrix.prn");
    // "Preview" closes the dialog as confirmed, with the flag.
    EXPECT_EQ(r.previewRequested, 1);
    EXPECT_NE(job.printerDc, nullptr);
    EXPECT_EQ(job.outputName, "tavrix.prn");
    // The dialog leaves the device context in the job, and the test deletes it.
    DeleteDC(job.printerDc);
}

// Enter prints whichever control holds the focus: the one the dialog starts
// with, the printers' combo, the kind of pages.
TEST_F(PrintDialogTest, EnterPrintsFromAnyControl) {
    for (int focus : {0, 1301, 1202}) {
        PartPrn one;
        one.parts.push_back(PartPrint{1, 0, 0, 0, "Text"});
        one.what = 1;
        PrintJob job;
        PrintDialogResult r = RunDialog(job, &one, 2002,
                                        {[&] {
                                             // 0 leaves the focus where the dialog put it. Enter
                                             // comes in a step of its own, after the focus has
                                             // moved.
                                             if (focus) ::SetFocus(Item(focus));
                                         },
                                         [&] { headless::PressKey(VK_RETURN); }});
        // A device context shows that the dialog was confirmed, and previewRequested at 0 that it
        // was by printing and not by "Preview".
        EXPECT_NE(job.printerDc, nullptr) << focus;
        EXPECT_EQ(r.previewRequested, 0) << focus;
        if (job.printerDc) DeleteDC(job.printerDc);
    }
}

TEST_F(PrintDialogTest, ThePreviewsDialogAndTheAttributes) {
    PrintJob job;
    // The preview's dialog runs over a job that is already open, so a context must be there first.
    // The dialog then has its printers disabled and leaves that context in the job.
    OpenConfirmed(job, "Doc", nullptr);
    ASSERT_NE(job.printerDc, nullptr);
    PartPrn parts;
    bool printersDisabled = false;
    std::string kind;
    Script({[&] {
                printersDisabled = !Enabled(Item(1301));
                kind = TextOf(Item(1202));
                Command(IDOK);
            }});
    PrintPreviewDlg preview(job, &parts);
    preview.Execute();
    EXPECT_TRUE(printersDisabled);
    EXPECT_EQ(kind, "Current page");
    EXPECT_EQ(preview.confirmed, 1);
    EXPECT_EQ(preview.currentPageOnly, 1);
    EXPECT_NE(job.printerDc, nullptr);

    // The attributes grid: moving the current row follows "Selection only";
    // Space in the name column and a click on the flag column toggle parts;
    // only a confirmed dialog changes the print dialog's list.
    const PartPrn two = [] {
        PartPrn p;
        p.parts = {PartPrint{1, 2, 1, 0, "&Text"}, PartPrint{0, 0, 0, 1, "Notes"}};
        return p;
    }();
    // Cancel first, then OK, each on a fresh copy of the two parts, so that the second round does
    // not start from the toggles of the first.
    for (int confirm : {0, 1}) {
        PartPrn parts2 = two;
        PrintJob spare;  // the dialog clears its job's context
        PrintDialog print(spare, &parts2, 2002);
        // What one moment of the dialog looks like: the state of "Selection only" and, for row 1
        // ("Notes"), the frames of the current-row mark and of the print flag, where -1 means that
        // nothing is shown.
        struct Seen {
            bool selEnabled, selChecked;
            int mark, shown;
        };
        std::vector<Seen> seen;
        std::string name;
        // Looked up anew at each use, because the grid belongs to the dialog and exists only while
        // that runs.
        auto grid = [] { return &Modal<SelectPartDialog>()->grid; };
        auto note = [&] {
            SelectPartDialog::LabelsGrid* g = grid();
            seen.push_back({Enabled(Item(1201)), IsDlgButtonChecked(Modal<SelectPartDialog>()->handle, 1201) == BST_CHECKED,
                            g->cur.FrameOf(1), g->show.FrameOf(1)});
        };
        Script({[&] {
                    note();
                    grid()->SetCurrentCell(2, 1, 0);  // "Notes", in the name column
                    note();
                    ::SetFocus(grid()->handle);
                    // Space toggles the current row, "Notes", so its flag's frame goes from -1 to
                    // 0 in the next snapshot.
                    headless::TypeChar(' ');
                },
                [&] {
                    note();
                    name = grid()->name.Text(0);
                    RECT cell{};
                    SelectPartDialog::LabelsGrid* g = grid();
                    // GetCellRect takes the row first, SetCurrentCell above takes it second: this
                    // is row 0, "&Text", in the flag column. A failed ASSERT leaves only this
                    // step, not the test.
                    ASSERT_TRUE(g->GetCellRect(&cell, 0, 1));
                    const POINT p = headless::ScreenPoint(g->handle, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
                    headless::Click(headless::Button::Left, p.x, p.y);  // "&Text" no longer prints
                },
                [&] {
                    note();
                    Command(confirm ? IDOK : IDCANCEL);
                }});
        print.SelectAttributes();
        // Guards the indexing below: a run that ended early would have left fewer than four
        // snapshots.
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_TRUE(seen[0].selEnabled && seen[0].selChecked);    // the first part: printed, mode 2
        EXPECT_EQ(seen[0].mark, -1);
        EXPECT_FALSE(seen[1].selEnabled || seen[1].selChecked);  // "Notes" has no selection
        EXPECT_EQ(seen[1].mark, 5);
        EXPECT_EQ(seen[1].shown, -1);
        EXPECT_EQ(seen[2].shown, 0);
        // The ampersand stays in the text of the grid's cell.
        EXPECT_EQ(name, "&Text");
        EXPECT_EQ(seen[3].mark, -1);  // the click moved the current row back
        // "&Text" is current again as in the first snapshot, but it no longer prints, and that
        // alone now disables "Selection only".
        EXPECT_FALSE(seen[3].selEnabled);
        // The two toggles swap the flags from 1 and 0 to 0 and 1, but only OK carries them over to
        // parts2.
        EXPECT_EQ(parts2.parts[0].print, confirm ? 0u : 1u);
        EXPECT_EQ(parts2.parts[1].print, confirm ? 1u : 0u);
    }
    job.Close();
}

TEST_F(PrintDialogTest, TheSettingsDialog) {
    // The second device has a single resolution, so a refreshed list can be told from that of
    // "Laser".
    pp::TestDevice second = A4Device("Second", false);
    second.resolutions = {{1200, 1200}};
    AddDevice(second);
    Printer& printer = ThePrinter();
    printer.LoadPrinters();
    ASSERT_EQ(printer.device, "Laser");
    // A copy of the mode, to be compared after Cancel.
    const DevModeBlock before = printer.devMode;
    ThePrintCfg().header = std::make_unique<std::string>("H");

    std::vector<std::string> resolutions;
    bool spinsEnabled = false, spinsDisabledAfter = false;
    unsigned maxWidth = 0, minHeight = 0;
    std::string portrait[2], landscape[2];
    int frameAfter = -1;
    std::string refreshed, margin;
    auto page = [](int i) { return Modal<PrintSetup>()->Page(i, 0); };
    auto show = [](int i) { Modal<PrintSetup>()->tabs.Select(i); };
    // Builds the same script for both runs, differing only in the closing button. The last step
    // takes confirm by value because it is a parameter of this lambda and is gone by the time the
    // script runs.
    auto steps = [&](bool confirm) -> std::vector<std::function<void()>> {
        return {[&] {
                    // Each tab is selected before its page is first looked up.
                    show(0);
                    HWND res = GetDlgItem(page(0)->handle, 1302);
                    for (int i = 0; i < SendMessageA(res, CB_GETCOUNT, 0, 0); ++i) resolutions.push_back(ComboItem(res, i));
                    show(1);
                    auto* format = dynamic_cast<PageDlg*>(page(1));
                    format->sizes.SetCurSel(2);  // the size of one's own
                },
                [&] {
                    auto* format = dynamic_cast<PageDlg*>(page(1));
                    spinsEnabled = Enabled(format->width.handle) && Enabled(format->height.handle);
                    // The limits are read while the size of one's own is chosen, the one choice
                    // here that enables the two spins.
                    maxWidth = format->width.maximum;
                    minHeight = format->height.minimum;
                    format->sizes.SetCurSel(0);
                },
                [&] {
                    auto* format = dynamic_cast<PageDlg*>(page(1));
                    spinsDisabledAfter = !Enabled(format->width.handle);
                    portrait[0] = TextOf(format->width.handle);
                    portrait[1] = TextOf(format->height.handle);
                    CheckRadioButton(format->handle, 1401, 1402, 1401);
                    // CheckRadioButton only sets the marks and sends no command, so the page's
                    // handler is called directly to turn the sheet: 210 by 297 becomes 297 by 210.
                    format->OnCommand(1401);
                    landscape[0] = TextOf(format->width.handle);
                    landscape[1] = TextOf(format->height.handle);
                    frameAfter = format->frame.frame;
                    show(2);
                    auto* margins = dynamic_cast<MarginDlg*>(page(2));
                    // The 60 does not stay: after the change of printer the edit reads 50, and 50
                    // is what OK stores as leftMargin.
                    margins->margins[0].SetText("60");
                    show(3);
                    // An emptied header is stored on OK as a null pointer, not as an empty string.
                    SetWindowTextA(GetDlgItem(page(3)->handle, 1501), "");
                    // Another printer refreshes the created pages.
                    Modal<PrintSetup>()->printers.SetCurSel(1);
                },
                [&, confirm] {
                    HWND res = GetDlgItem(page(0)->handle, 1302);
                    refreshed = ComboItem(res, 0);
                    margin = TextOf(dynamic_cast<MarginDlg*>(page(2))->margins[0].handle);
                    Command(confirm ? IDOK : IDCANCEL);
                }};
    };
    Script(steps(false));
    printer.RunSetupDialog();
    headless::SetIdleHook(EndStalledModalRun);
    // Equal resolutions both ways are listed with one number, unequal ones with two.
    EXPECT_EQ(resolutions, (std::vector<std::string>{"300 dpi", "600 x 300 dpi"}));
    EXPECT_TRUE(spinsEnabled);
    EXPECT_EQ(maxWidth, 300u);
    EXPECT_EQ(minHeight, 80u);
    EXPECT_TRUE(spinsDisabledAfter);
    EXPECT_EQ(portrait[0], "210");
    EXPECT_EQ(portrait[1], "297");
    EXPECT_EQ(landscape[0], "297");
    EXPECT_EQ(landscape[1], "210");
    EXPECT_EQ(frameAfter, 1);
    EXPECT_EQ(refreshed, "1200 dpi");
    EXPECT_EQ(margin, "50");
    // Cancel: the printer and its mode come back; the page settings stay.
    EXPECT_EQ(printer.device, "Laser");
    EXPECT_EQ(printer.devMode, before);
    ASSERT_NE(ThePrintCfg().header, nullptr);

    // The steps append to this list, so it is emptied before they run again.
    resolutions.clear();
    Script(steps(true));
    printer.RunSetupDialog();
    headless::SetIdleHook(EndStalledModalRun);
    // The second run started from "Laser" again, so the same steps now show what OK keeps: the
    // printer, the margin and the removed header.
    EXPECT_EQ(printer.device, "Second");
    EXPECT_EQ(ThePrintCfg().leftMargin, 50);
    EXPECT_EQ(ThePrintCfg().header, nullptr);
}

TEST_F(PrintDialogTest, ThePrinterSetupCommandFollowsThePrinters) {
    // Drops the device that SetUp added, so that with test devices only there is no printer at
    // all.
    pp::RemoveTestDevices();
    pp::UseOnlyTestDevices(true);
    ThePrinter().OnSysChange(26);
    RegisterPrinting();
    ShellCommands& commands = GetShellCommands();
    ASSERT_NE(commands.noPrinter, nullptr);
    EXPECT_EQ(commands.noPrinter(), 1);
    AddDevice(A4Device());
    // The printers changed after the first call, so the printer is told again before noPrinter is
    // asked.
    ThePrinter().OnSysChange(26);
    EXPECT_EQ(commands.noPrinter(), 0);
    // Both tests that call RegisterPrinting end with this call.
    platform::print::StartWatching(0);
}

// Printing asks where the printers come from when it starts: a server that
// takes the connection and never answers is named at once, with no dialog.
TEST_F(PrintDialogTest, APrintCommandSaysTheServerDoesNotAnswer) {
    std::string server;
    const int listener = testsupport::BindLoopback(server);
    ASSERT_GE(listener, 0);
    // Nothing ever calls accept: the system completes the connection from the listen queue, so the
    // client is connected and waits for an answer that does not come.
    ASSERT_EQ(listen(listener, 8), 0);
    pp::RemoveTestDevices();
    // Test devices alone would answer without the server, so they are not used exclusively here.
    pp::UseOnlyTestDevices(false);
    pp::SetServer(server.c_str());
    RegisterPrinting();
    ASSERT_NE(ThePrintHooks().printerReady, nullptr);
    EXPECT_EQ(ThePrintHooks().printerReady(), 0);
    EXPECT_EQ(shell.errors, (std::vector<std::string>{"772"}));

    // A server that answers with no printers says that.
    pp::SetServer(nullptr);
    pp::UseOnlyTestDevices(true);
    // The errors add up over the calls, so they are cleared before each further check.
    shell.errors.clear();
    EXPECT_EQ(ThePrintHooks().printerReady(), 0);
    EXPECT_EQ(shell.errors, (std::vector<std::string>{"771"}));
    AddDevice(A4Device());
    shell.errors.clear();
    // With a device present the hook answers 1 and reports nothing. Unlike in the test before, no
    // OnSysChange is needed in between.
    EXPECT_EQ(ThePrintHooks().printerReady(), 1);
    EXPECT_TRUE(shell.errors.empty());
    platform::print::StartWatching(0);
    close(listener);
}

}  // namespace print_test
