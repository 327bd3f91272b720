// The program's start and end: WinMain's order of steps, ShowError (the
// one way an error reaches the user) and the shell's registrations with the
// window library and the database engine.
//
// Start: error mode, command line, resources (exit 1 on failure), a running
// copy brought forward instead (exit 0), the splash (unless minimised), the
// configuration with the database (exit 1 on failure), the main window, its
// menus, the auto-save counter, the message loop. End: counter, main
// window, then the splash, the database and the menus.
#pragma once

#include "platform/wintypes.h"

class Error;

// Exit code: 0 when another copy was brought forward or after the message
// loop, 1 when start-up failed.
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int cmdShow);

// The error's text (1024 bytes at most) in the message box captioned by
// string 9001, with a copy in the log for codes below 1000 when the system
// settings ask for it.
void ShowError(const Error& error);

// Registers the shell's services with the window library and its hooks with
// the database engine (WinMain calls it first; tests may too).
void InitShell();
// Takes them back.
void DoneShell();

// A message the program shows in the status bar once it has started (for
// instance that the database holds no volumes); empty: none.
const char* StartMessage();
