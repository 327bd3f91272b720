// Everything the program registers before WinMain, in one place, so that a
// test can start the whole program in its own process.
#pragma once

// The libraries' hooks and registrations, in the order the program needs.
void RegisterProgramParts();
// What the registrations leave that must end before the process does.
void ReleaseProgramParts();
