// The program's command line, the Home and Base folders it names, the
// per-user configuration name and the window class names.
//
// Options, one a word (blank-separated, case ignored, a leading '-' and then
// a leading '/' skipped): "config", "fonts", "update:..." and "exec:..." (the
// rest of the line from that word on is kept verbatim), "g:profile[:...]"
// (the folders from the registry key SOFTWARE\Tavrix\profile). Without a
// profile, WIN.INI [Tavrix] Home, else Base.
#pragma once

#include <cstddef>

constexpr size_t kUpdateTextSize = 268;  // 267 characters and the NUL
constexpr size_t kProfileNameMax = 255;

struct ProgramOptions {
    int config = 0;
    int fonts = 0;
    int updateRequest = 0;  // 1 "update:", 0 "exec:" or none
    char updateText[kUpdateTextSize] = "";
    // An option that was too long to keep: refused rather than cut, since a
    // cut could point the update at another folder. Shown once the
    // resources are loaded; empty when nothing was refused.
    char refused[64] = "";
};

// The process-wide options of this run.
ProgramOptions& Options();

// Sets the options and the Home (core's HomeFolder) and Base (the database
// folder) folders from line.
void ParseCommandLine(const char* line);

// The logged-on user's name into buffer (at least 129 bytes), or null.
char* GetNetworkUserName(char* buffer);

const char* GetMainWindowClassName();
const char* GetPopupWindowClassName();
