// The progress box of printing: the progress dialog captioned "Print"
// (string 6640), whose modal run is the paginating printer.
#pragma once

#include "gui/ProcessDlg.h"

class PrintProcess;

// The paginating printer runs the box; registered by the printing library.
// Null: the run ends at once (there is no printing yet).
using PrintRunner = int (*)(PrintProcess& box);
void SetPrintRunner(PrintRunner runner);

class PrintProcess : public ProcessDlg {
public:
    static constexpr int kCaption = 6640;

    PrintProcess(void* document, Window* asker) : ProcessDlg(kCaption), document(document), asker(asker) {}
    int RunModal() override;

    int pages = 0, copies = 0, printed = 0;  // the three counters
    void* document;
    Window* asker;
};
