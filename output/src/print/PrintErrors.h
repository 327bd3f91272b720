// The error texts of printing, and small helpers its dialogs share.
#pragma once

#include "platform/dialogs.h"
#include "platform/window.h"

namespace print_errors {
constexpr int kPrintingError = 690;       // "Printing error"
constexpr int kNoPrinterAvailable = 771;  // "No printer is available..." with the CUPS server
constexpr int kServerNoAnswer = 772;      // "The CUPS server %s does not answer..."
constexpr int kWaitingForServer = 773;    // "Waiting for the CUPS server %s..."
constexpr int kPrintingErrorCode = 691;   // "Printing error %u"
constexpr int kNoSpoolDisk = 693;
constexpr int kNoSpoolMemory = 694;
constexpr int kPrinterAccessError = 770;
}  // namespace print_errors

inline void EnableItem(HWND dialog, int id, bool on) {
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, on ? TRUE : FALSE);
}
