/*
 * Passes a print process to the installed runner, or answers 0.
 */
#include "shell/PrintProcess.h"

namespace {
PrintRunner gRunner = nullptr;
}

void SetPrintRunner(PrintRunner runner) { gRunner = runner; }

int PrintProcess::RunModal() {
    if (!gRunner) return 0;
    return gRunner(*this);
}
