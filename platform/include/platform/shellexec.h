// Starting programs and opening documents. No shell ever runs: a program is
// started with an argument vector, so no character of a name or parameter
// has a meaning of its own beyond the one splitting rule below.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/wintypes.h"

enum : int {
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_OOM = 8,
    SE_ERR_NOASSOC = 31,
};

// An executable file (a bare name found through PATH, else file against
// directory) is started in directory with the parameters split by
// SplitParameters; anything else (a document, a URL) is handed to
// xdg-open as one argument. The verb and show are accepted and ignored.
// Answers a value above 32 when started, else an SE_ERR_ number.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int show);
// An existing executable answers itself; an existing document answers the
// desktop's default application for its type (xdg-mime); else
// SE_ERR_NOASSOC, or SE_ERR_FNF for a missing file.
HINSTANCE FindExecutableA(const char* file, const char* directory, char* result);

namespace platform {
// Blanks separate arguments; double quotes group blanks into one and are
// dropped.
std::vector<std::string> SplitParameters(const char* parameters);

// Tests put this in the place of the desktop's opener: ShellExecuteA hands
// it what xdg-open would get (an existing file's host path or a URL) and
// answers what it answers. Null puts xdg-open back.
using DesktopOpener = HINSTANCE (*)(const std::string& target);
void SetDesktopOpener(DesktopOpener opener);
}  // namespace platform
