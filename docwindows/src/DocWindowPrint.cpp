// Printing a document window: its panes become the printable parts; the
// printing library, above this one, runs the dialog and the pages.
#include <cstdio>

#include "docwindows/DocWindow.h"
#include "shell/MainWindow.h"
#include "viewer/PrintParts.h"
#include "viewer/Viewer.h"

void DocWindow::FillPrintParts(PartPrn& list) {
    list.parts.clear();
    list.what = 1;
    for (int i = 0; i < count; i++) {
        if (PaneFlags(i) & kHiddenPane) continue;
        Viewer* v = PaneViewer(i);
        const uint32_t selected = v && !v->SelectionIsEmpty() ? 1 : 0;
        list.parts.push_back(::PartPrint{selected, selected ? 2u : 0u, selected, uint32_t(i), PaneTitle(i)});
        if (i == currentPane) {
            list.parts.back().print = 1;
            if (selected) list.what = 2;
        }
    }
}

void DocWindow::PrintTitle(char* buffer, size_t size) {
    if (size) std::snprintf(buffer, size, "%s", GetTitleText().c_str());
}

void DocWindow::PrintDocument(int preview) {
    PrintHooks& hooks = ThePrintHooks();
    if (!hooks.printParts) return;
    // Without a printer the command says why it cannot print; the server is
    // asked now, since what was kept may be old.
    const ShellCommands& commands = GetShellCommands();
    if (hooks.printerReady) {
        if (!hooks.printerReady()) return;
    } else if (commands.noPrinter && commands.noPrinter()) {
        if (hooks.tellNoPrinter) hooks.tellNoPrinter();
        return;
    }
    char title[257];
    PrintTitle(title, sizeof title);
    PartPrn parts;
    FillPrintParts(parts);
    hooks.printParts(this, screenDoc.get(), parts, title, preview);
}

// Enabled without a printer too: printing then tells that none is there.
int DocWindow::CanPrint() {
    const ShellCommands& commands = GetShellCommands();
    return ThePrintHooks().printParts && commands.noPrinter;
}
