// The demo's help volume joined to a database as the program joins the
// volumes of its own folder: read-only, in front of the others.
#pragma once

#include <filesystem>

#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "demo/DemoDatabase.h"
#include "platform/paths.h"

inline void JoinHelpVolume(DataBase& database, const std::filesystem::path& folder) {
    const std::string path = platform::ToSystemPath((folder / demo::kHelpVolumeName).string());
    database.AddVolume(path.c_str(), 0, kNextNumber, OpenAccess::kReadOnly, kVolumeReadOnly | kVolumeProgramFolder);
}
