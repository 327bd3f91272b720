// The program's entry: the libraries register what they offer the lower ones,
// then WinMain runs with the arguments joined into one command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramParts.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "shell/Program.h"

namespace {

// Without a display nobody sees the windows, so a question would wait for
// an answer forever. Runs without windows ask for that (TAVRIX_HEADLESS=1).
bool DisplayMissing() {
    const char* asked = std::getenv("TAVRIX_HEADLESS");
    if (asked && std::strcmp(asked, "1") == 0) return false;
    return platform::headless::Active();
}

}  // namespace

int main(int argc, char** argv) {
    if (DisplayMissing()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tavrix32: cannot open the X display %s; start it on a display, or under xvfb-run\n",
                     display && *display ? display : "(DISPLAY is not set)");
        return 1;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    // Without a display nobody answers a box: each is told on standard
    // error and answered at once, and an error among them fails the run.
    const bool unattended = platform::headless::Active();
    if (unattended) platform::headless::SetUnattended(true);
    RegisterProgramParts();
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, line.c_str(), SW_SHOWNORMAL);
    ReleaseProgramParts();
    if (unattended && exitCode == 0 && platform::headless::UnattendedErrors() > 0) exitCode = 1;
    return exitCode;
}
