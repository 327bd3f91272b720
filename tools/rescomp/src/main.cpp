// rescomp: the resource compiler. Compiles resource scripts into a C++ source
// holding a module's resource directory, or lists a built module's resources.

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Dump.h"
#include "Script.h"
#include "Writer.h"
#include "platform/modules.h"

namespace {

// Printed to stdout with status 0 when help is asked for, and to stderr with status 2 when the
// command line is wrong.
const char kUsage[] =
    "usage: rescomp [--symbol NAME] -o OUTPUT.cpp SCRIPT...\n"
    "       rescomp --dump MODULE\n"
    "\n"
    "Compiles resource scripts into a C++ source that defines the module's\n"
    "sorted resource directory under the C symbol NAME (default TavrixResources).\n"
    "Scripts are UTF-8 text. Their texts reach the program in Windows-1251\n"
    "(string tables, custom data) or as UTF-16 converted from Windows-1251\n"
    "(dialogs, menus); \"\\xHH\" in a text is one raw Windows-1251 byte.\n"
    "\n"
    "--dump lists the resources of MODULE, a module in rescomp's own folder.\n";

// Returns the process status: 0 when written, 1 for a script or output error, 2 for a bad command
// line. All scripts append to one list that is sorted as a whole, so a duplicate is also found
// across two scripts.
int Compile(int argc, char** argv) {
    std::string symbol = "TavrixResources";
    std::string output;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i) {
        // An option counts only with a value after it: a trailing "-o" falls through to the '-'
        // test and ends in the usage text. A repeated option keeps its last value.
        if (!strcmp(argv[i], "--symbol") && i + 1 < argc)
            symbol = argv[++i];
        else if (!strcmp(argv[i], "-o") && i + 1 < argc)
            output = argv[++i];
        else if (argv[i][0] == '-')
            return std::cerr << kUsage, 2;
        else
            scripts.push_back(argv[i]);
    }
    if (output.empty() || scripts.empty()) return std::cerr << kUsage, 2;
    try {
        std::vector<rescomp::Resource> resources;
        for (const std::string& s : scripts) rescomp::ParseScriptFile(s, resources);
        rescomp::SortResources(resources);
        std::string source = rescomp::WriteSource(resources, symbol);
        // Opened only once the whole source exists, so a script error leaves an earlier output
        // file as it was.
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << source;
        // Closing flushes the buffer, so the test below also catches a write that fails only at
        // the end.
        out.close();
        if (!out) {
            std::cerr << "rescomp: cannot write " << output << '\n';
            return 1;
        }
    } catch (const rescomp::ScriptError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}

int Dump(const char* name) {
    HMODULE module = LoadLibraryA(name);
    if (!module) {
        std::cerr << "rescomp: cannot load " << name << " (error " << GetLastError() << ")\n";
        return 1;
    }
    const TavrixResourceDirectory* directory = platform::ModuleResources(module);
    std::cout << name << ": " << (directory ? directory->count : 0) << " resources\n";
    // The directory belongs to the loaded module, so it must be listed before FreeLibrary.
    if (directory) rescomp::DumpDirectory(*directory, std::cout);
    FreeLibrary(module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Any other argument count with "--dump" goes on to Compile, which refuses it as an unknown
    // option.
    if (argc == 3 && !strcmp(argv[1], "--dump")) return Dump(argv[2]);
    if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) return std::cout << kUsage, 0;
    return Compile(argc, argv);
}
