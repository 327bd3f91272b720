// The program's entry: the libraries register what they offer the lower ones,
// then WinMain runs with the arguments joined into one command line.
#include <string>

#include "ProgramParts.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    RegisterProgramParts();
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, line.c_str(), SW_SHOWNORMAL);
    ReleaseProgramParts();
    return exitCode;
}
