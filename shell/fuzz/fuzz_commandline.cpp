// Arbitrary command lines: the parser must neither crash nor write past its
// buffers (the profile store is pointed at an empty temporary folder).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "shell/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        char folder[] = "/tmp/tavrix-fuzz-XXXXXX";
        if (mkdtemp(folder)) platform::SetConfigFolder(folder);
        return true;
    }();
    (void)ready;
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.c_str();  // the program's line ends at the first NUL
    Options() = ProgramOptions{};
    ParseCommandLine(line.c_str());
    return 0;
}
