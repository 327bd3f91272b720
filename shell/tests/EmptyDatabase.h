// A database folder holding one empty volume, for tests that start the
// program without a database to show: with none, start-up asks the user
// about the empty folder first.
#pragma once

#include <filesystem>
#include <string>

#include "DataBaseFixture.h"
#include "core/LangDll.h"
#include "platform/paths.h"

namespace shell_test {

// Makes folder/EMPTY.DB4 (the folder is created); answers the folder.
inline std::string MakeEmptyDatabase(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    BindLanguage(0);
    MakeVolumeFile(platform::ToSystemPath((folder / "EMPTY.DB4").string()));
    UnbindLanguage();
    return folder.string();
}

}  // namespace shell_test
