// Printing's part of the program's start.
#include "output/print/Printing.h"

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "print/PrintPreview.h"
#include "output/print/PrintProcess.h"
#include "output/print/PrintSettings.h"
#include "PrintErrors.h"
#include "platform/print.h"
#include "viewer/PrintParts.h"
#include "shell/MainWindow.h"

namespace {

// How often the printers are looked at while the program runs.
constexpr UINT kPrinterWatchMs = 30000;
// How long a print command waits for the server's answer.
constexpr UINT kServerWaitMs = 3000;

}  // namespace

void TellNoPrinter() { Shell().ShowError(Error(print_errors::kNoPrinterAvailable, 0, platform::print::ServerName().c_str())); }

int PrinterReady() {
    namespace pp = platform::print;
    const std::string server = pp::ServerName();
    pp::ServerState state;
    {
        // The status line says where the wait is.
        BusyCursor busy;
        Shell().SetStatusText(FormatResString(kWaitingForServer, server.c_str()), 0, 1);
        state = pp::AskServer(kServerWaitMs);
        Shell().SetStatusText("", 0, 1);
    }
    Printer& printer = ThePrinter();
    printer.ReadDefaultDevice(1);
    if (!printer.NoPrinter()) return 1;
    if (state == pp::ServerState::Answered)
        TellNoPrinter();
    else
        Shell().ShowError(Error(kServerNoAnswer, 0, server.c_str()));
    return 0;
}

void RegisterPrinting() {
    ShellCommands& commands = GetShellCommands();
    commands.noPrinter = [] { return ThePrinter().NoPrinter() ? 1 : 0; };
    commands.printerSetup = [] {
        try {
            ThePrinter().RunSetupDialog();
        } catch (const Error& e) {
            Shell().ShowError(e);
        }
    };
    ThePrintHooks().printParts = PrintWindowParts;
    ThePrintHooks().tellNoPrinter = TellNoPrinter;
    ThePrintHooks().printerReady = PrinterReady;
    // The settings objects take part in the configuration from the start.
    ThePrintCfg();
    ThePrinter();
    ThePreviewDlgState();
    platform::print::StartWatching(kPrinterWatchMs);
}
