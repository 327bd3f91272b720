// Printing's part of the program's start.
#include "output/print/Printing.h"

#include "core/Error.h"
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

}  // namespace

void TellNoPrinter() { Shell().ShowError(Error(kNoPrinterAvailable, 0, platform::print::ServerName().c_str(), 1)); }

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
    // The settings objects take part in the configuration from the start.
    ThePrintCfg();
    ThePrinter();
    ThePreviewDlgState();
    platform::print::StartWatching(kPrinterWatchMs);
}
