// The program's files linked (or copied) into a folder of a test's own,
// beside each other as the build leaves them, so that a real start finds
// what it looks for in its own folder. Files the build did not make (a
// dictionary, say) are left out.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <system_error>

inline void PlaceProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                         std::initializer_list<const char*> extra = {}) {
    namespace fs = std::filesystem;
    const fs::path built = program.parent_path();
    fs::create_directories(folder);
    auto place = [&](const char* name) {
        if (!fs::exists(built / name)) return;
        std::error_code failed;
        fs::create_hard_link(built / name, folder / name, failed);
        if (failed) fs::copy_file(built / name, folder / name);
    };
    for (const char* name : {"tavrix32", "taveng32.dll", "TAVI32.DLL", "QZM32.dll"}) place(name);
    for (const char* name : extra) place(name);
}
