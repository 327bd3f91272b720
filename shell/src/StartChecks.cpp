// ReportDatabaseAtStart: what start-up tells of a database folder that is missing, empty or holds volumes cut
// short.
#include "StartChecks.h"

#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/ShellServices.h"
#include "platform/files.h"
#include "platform/modules.h"

namespace {

constexpr int32_t kFolderMissing = 1640;   // "The database folder\n%s\ndoes not exist"
constexpr int32_t kFolderEmpty = 1641;     // "... holds no database volume"
constexpr int32_t kFolderShort = 1642;     // "No database volumes in %s"
constexpr int32_t kVolumeCutShort = 1643;  // "The database volume\n%s\nis cut short: ..."

std::vector<Error> gPending;

std::string DatabaseFolderName() {
    if (DataBaseFolder().IsSet()) return DataBaseFolder().Folder();
    std::string folder = platform::ProgramFolder();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// A file that ends before its allocation map's last used block starts lost
// its end; the last record's padding need not be in the file.
bool CutShort(DataBaseVolume& volume) {
    try {
        return volume.UsedDataEnd() >= volume.Size() + volume.BlockSize();
    } catch (const Error&) {
        return true;
    }
}

}  // namespace

std::string NoteDatabaseAtStart() {
    gPending.clear();
    DBaseStyles& list = dbaseStyles;
    std::string line;
    if (list.entries.Count() == 0) {
        const std::string folder = DatabaseFolderName();
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        gPending.emplace_back(exists ? kFolderEmpty : kFolderMissing, 0, folder.c_str());
        line = FormatResString(kFolderShort, folder.c_str());
    }
    if (myDataBase* database = AppDataBase())
        for (uint32_t i = 0; i < database->VolumeCount(); ++i)
            if (DataBaseVolume* volume = database->GetVolume(i); volume && CutShort(*volume))
                gPending.emplace_back(kVolumeCutShort, 0, volume->Name());
    return line;
}

void ReportDatabaseAtStart() {
    const std::vector<Error> pending = std::move(gPending);
    gPending.clear();
    for (const Error& error : pending) Shell().ShowError(error);
}
