// The program placed in a folder of a test's own with its dictionary and an
// update folder, so that what the program looks for in its own folder (the
// help volume) can be put there too.
#pragma once

#include <filesystem>

#include "testsupport/PlaceProgram.h"

inline void PlaceDemoProgram(const std::filesystem::path& bin) {
    PlaceProgram(TAVRIX_PROGRAM, bin, {"tavrix.spl"});
    std::filesystem::create_directories(bin / "operup");
}
