// The program's files in a folder of a test's own, linked (or copied) beside
// each other as the build leaves them, so that what the program looks for in
// its own folder (the help volume) can be put there too.
#pragma once

#include <filesystem>
#include <system_error>

inline void PlaceProgram(const std::filesystem::path& bin) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(TAVRIX_PROGRAM).parent_path();
    fs::create_directories(bin / "operup");
    for (const char* name : {"tavrix32", "taveng32.dll", "TAVI32.DLL", "QZM32.dll", "tavrix.spl"}) {
        if (!fs::exists(built / name)) continue;
        std::error_code failed;
        fs::create_hard_link(built / name, bin / name, failed);
        if (failed) fs::copy_file(built / name, bin / name);
    }
}
