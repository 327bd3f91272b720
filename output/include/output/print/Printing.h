// Printing's part of the program's start: the printer setup command and the
// watch for printers added or removed.
#pragma once

void RegisterPrinting();
// Shows that no printer is available, naming the CUPS server.
void TellNoPrinter();
