// Arbitrary contents of the field map "tavtotav.ini": the map loads them
// from the file, saves itself and loads the saved file again; the second
// map writes exactly what the first one wrote.
//
// Input: the bytes of the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AreaFieldMap.h"
#include "core/Error.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("fuzz_field_map_" + std::to_string(std::rand()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const fs::path file = Folder() / "tavtotav.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::string name = platform::ToSystemPath(file.string());
    std::string first;
    try {
        {
            AreaFieldMap map(name.c_str(), 5);
            first = map.Text();
            map.Save();
        }
        AreaFieldMap again(name.c_str(), 5);
        if (again.Text() != first) {
            std::fprintf(stderr, "the saved map reads back otherwise\n");
            std::abort();
        }
    } catch (const Error&) {
        // More than 64 KB of attribute numbers in one section.
    }
    return 0;
}
