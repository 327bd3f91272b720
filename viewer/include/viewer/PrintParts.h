// The printable parts of a window (its panes) and what of them to print,
// filled by the document windows and the help viewer for the print work.
#pragma once

#include <cstdint>
#include <vector>

struct PartPrint {
    uint32_t print = 0;         // 1: print this part
    uint32_t mode = 0;          // 2: only the pane's selected ranges
    uint32_t hasSelection = 0;  // the pane had a selection when filled
    uint32_t pane = 0;          // low 16 bits: the pane's index
    const char* name = nullptr; // the pane's caption (not owned)
};

struct PartPrn {
    std::vector<PartPrint> parts;
    // 0 everything with all attributes, 1 the current text, 2 the
    // selection only, 3 the selected attributes.
    uint32_t what = 1;
};

class Window;

// What the windows below the printing library call for their print (2105)
// and preview (2109) commands; the printing library fills it at start-up.
struct PrintHooks {
    // The print dialog, then the run or the preview, over the filled parts.
    void (*printParts)(Window* window, void* document, PartPrn& parts, const char* title, int preview) = nullptr;
    // Says that no printer is available and where printers come from.
    void (*tellNoPrinter)() = nullptr;
    // Asks where the printers come from, a bounded time; 0 after saying why
    // none can be used.
    int (*printerReady)() = nullptr;
};
inline PrintHooks& ThePrintHooks() {
    static PrintHooks hooks;
    return hooks;
}
