// Opening the application's database from its volume list, and the
// bookkeeping between listed entries and the volumes of the set.
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FindFile.h"
#include "core/Paths.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kAttachPathSize = 260;
constexpr char kVolumeMask[] = "*.DB4";
constexpr char kHelpMask[] = "*.h__";
constexpr uint32_t kScannedFlags = kVolumeReadOnly | kVolumeWritable;
constexpr uint32_t kHelpFlags = kVolumeReadOnly | kVolumeProgramFolder;
// An interrupted copy leaves this in place of the volume signature.
constexpr char kIncompleteSignature[5] = {'I', 'N', 'S', '_', 0};

constexpr int32_t kAskContinueCopying = 4022;  // "There are some incomplete copied volumes found..."
constexpr int32_t kVolumesNotOpened = 1617;    // "Database contains volumes that cannot be opened"

// Splash progress while the database opens.
constexpr int kProgressListed = 45;  // the listed volumes share 0 to 45
constexpr int kProgressUpdate = 46;
constexpr int kProgressQuick = 47;
constexpr int kProgressUser = 48;
constexpr int kProgressDone = 49;

bool Listed(const DataBaseVolume* volume) { return (volume->Flags() & kVolumeNotListed) == 0; }

// A file beginning with the marker of an interrupted copy.
bool IsIncompleteCopy(const char* path) {
    try {
        File file;
        file.Open(path, 1);
        uint8_t header[volume_format::kHeaderSize];
        file.Read(header, sizeof header, MustFill::Yes);
        return strcmp(reinterpret_cast<const char*>(header), kIncompleteSignature) == 0;
    } catch (const Error&) {
        return false;
    }
}

// Runs the volume's "startup" script. When it fails, "shutdown" runs (its own
// failure dropped), so the volume's scripts leave nothing half started, and
// the startup's error goes on.
void StartVolume(DataBase& database, DataBaseVolume& volume) {
    try {
        RunVolumeScript(database, volume, "startup");
    } catch (const Error&) {
        try {
            RunVolumeScript(database, volume, "shutdown");
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
}

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return FileNameLess(a.c_str(), b.c_str()); }
};

}  // namespace

// --- Opening ---

void DBaseStyles::AttachAll() {
    if (!AppDataBase()) {
        DataBaseHooks& hooks = GetDataBaseHooks();
        if (hooks.createGlobalScope) hooks.createGlobalScope();
        auto database = std::make_unique<myDataBase>();
        SetAppDataBase(database.release());
        if (hooks.createDataBaseObject) hooks.createDataBaseObject(*AppDataBase());
    }
    AttachWaiting(true);
    if (!scanned) ScanDataBaseFolder();
    AttachHelperVolumes();

    DataBaseHooks& hooks = GetDataBaseHooks();
    SetSplashProgress(kProgressUpdate);
    if (hooks.attachUpdateVolumes) hooks.attachUpdateVolumes();
    SetSplashProgress(kProgressQuick);
    if (hooks.quickUpdateFromCommandLine) hooks.quickUpdateFromCommandLine();
    SetSplashProgress(kProgressUser);
    if (hooks.openUserVolume) hooks.openUserVolume(0);
    SetSplashProgress(kProgressDone);
}

void DBaseStyles::AttachWaiting(bool progress) {
    for (int attached = 0;;) {
        uint32_t i = 0;
        while (i < entries.Count() && (entries[i].state != DBvolRec::kNotAttached || entries[i].errorText)) ++i;
        if (i == entries.Count()) return;
        AttachVolume(i, kAppend, kNextNumber);
        ++attached;
        if (progress && entries.Count()) SetSplashProgress(kProgressListed * attached / int(entries.Count()));
    }
}

int DBaseStyles::AttachVolume(uint32_t index, uint16_t position, uint16_t volumeNumber) {
    myDataBase* database = AppDataBase();
    if (!database || index >= entries.Count()) return 0;
    DBvolRecs::SetErrorText(entries[index], nullptr);
    entries[index].state = DBvolRec::kAttached;
    const std::string name = entries[index].name;
    try {
        database->AddVolume(name.c_str(), position, volumeNumber, OpenAccess::kReadWrite, 0);
        const uint16_t at = position == kAppend ? uint16_t(database->VolumeCount() - 1) : position;
        DataBaseVolume* volume = database->GetVolume(at);
        try {
            const uint32_t saved = entries[index].flags;
            uint32_t flags = (volume->Flags() & ~(kVolumeReadOnly | kVolumeWritable)) |
                             (saved & (kVolumeReadOnly | kVolumeWritable));
            if (volume->ReadOnly()) flags = (flags & ~kVolumeWritable) | kVolumeReadOnly;
            volume->SetFlags(flags);
            entries[index].flags = volume->Flags() | (saved & kVolumeNoStartup);
            if (!(saved & kVolumeNoStartup)) StartVolume(*database, *volume);
        } catch (const Error&) {
            try {
                database->RemoveVolume(at);
            } catch (const Error&) {
                // Cleanup on a path already failing: the first error goes on.
            }
            throw;
        }
        return 1;
    } catch (const Error& e) {
        if (e.Code() == kErrCorrupted && IsIncompleteCopy(name.c_str())) {
            entries[index].state = DBvolRec::kIncomplete;
            return 0;
        }
        char text[1024];
        Error::GetText(e, text, sizeof text);
        entries[index].state = DBvolRec::kNotAttached;
        try {
            DBvolRecs::SetErrorText(entries[index], text);
        } catch (const Error&) {
            // Without memory for the text the entry still counts as not attached.
        }
        return 0;
    }
}

void DBaseStyles::ScanDataBaseFolder() {
    if (!AppDataBase()) return;
    if (entries.Count()) {
        scanned = 1;
        return;
    }
    char mask[kAttachPathSize];
    HomeOrProgramPath(kVolumeMask, &DataBaseFolder(), mask, sizeof mask);
    std::string search = mask;
    if (search.size() >= 2 && search[1] == ':') {
        // A mapped drive is searched through its network path.
        char drive[3] = {search[0], ':', 0};
        char remote[256];
        DWORD length = sizeof remote;
        if (WNetGetConnectionA(drive, remote, &length) == 0 && remote[0]) {
            std::string network = remote;
            if (network.back() == '\\') network.pop_back();
            search = network + search.substr(2);
        }
    }
    for (FindFile find(search.c_str()); find.Found(); find.Next()) {
        if (find.IsDirectory()) continue;
        char path[kAttachPathSize];
        HomeOrProgramPath(find.Name(), &DataBaseFolder(), path, sizeof path);
        // A path the list cannot store is left out.
        if (strlen(path) > kMaxListedName) continue;
        entries.Insert(entries.Count(), path, kScannedFlags);
    }
    AttachWaiting(false);
    scanned = 1;
}

void DBaseStyles::AttachHelperVolumes() {
    myDataBase* database = AppDataBase();
    helpAttached = 0;
    helpFlagged = 1;
    if (!database) return;
    char mask[kAttachPathSize];
    MakeProgramPath(kHelpMask, mask, sizeof mask);
    std::set<std::string, NameLess> names;
    for (FindFile find(mask); find.Found(); find.Next()) {
        if (find.IsDirectory()) continue;
        char path[kAttachPathSize];
        MakeProgramPath(find.Name(), path, sizeof path);
        const DataBaseVolume* present = nullptr;
        for (uint32_t i = 0; i < database->VolumeCount() && !present; ++i)
            if (SameVolumePath(database->GetVolume(i)->Name(), path)) present = database->GetVolume(i);
        if (present) {
            helpAttached = 1;
            helpFlagged = (present->Flags() & kVolumeProgramFolder) ? 1 : 0;
        } else {
            names.insert(find.Name());
        }
    }
    for (const std::string& name : names) {
        try {
            char path[kAttachPathSize];
            MakeProgramPath(name.c_str(), path, sizeof path);
            database->AddVolume(path, 0, kNextNumber, OpenAccess::kReadOnly, kHelpFlags);
            helpAttached = 1;
            try {
                StartVolume(*database, *database->GetVolume(0));
            } catch (const Error&) {
                // A help volume whose startup failed stays attached.
            }
        } catch (const Error&) {
            // The help documents are optional.
        }
    }
    if (!helpAttached) helpFlagged = 0;
}

// --- Entries and volumes ---

uint16_t DBaseStyles::EntryToVolumeIndex(uint32_t index) const {
    myDataBase* database = AppDataBase();
    if (!database) return kNoVolume;
    uint32_t before = 0;  // attached entries before index
    for (uint32_t i = 0; i < index && i < entries.Count(); ++i)
        if (entries[i].state == DBvolRec::kAttached) ++before;
    uint32_t afterLast = 0;  // position after the last listed volume
    for (uint32_t p = 0; p < database->VolumeCount(); ++p) {
        if (!Listed(database->GetVolume(p))) continue;
        if (before-- == 0) return uint16_t(p);
        afterLast = p + 1;
    }
    return uint16_t(afterLast);
}

uint16_t DBaseStyles::VolumeIndexOfEntry(uint32_t index) const {
    if (index >= entries.Count() || entries[index].state != DBvolRec::kAttached) return kNoVolume;
    myDataBase* database = AppDataBase();
    uint16_t position = EntryToVolumeIndex(index);
    if (!database || position >= database->VolumeCount() || !Listed(database->GetVolume(position))) return kNoVolume;
    return position;
}

DataBaseVolume* DBaseStyles::VolumeOfEntry(uint32_t index) const {
    uint16_t position = VolumeIndexOfEntry(index);
    return position == kNoVolume ? nullptr : AppDataBase()->GetVolume(position);
}

uint16_t DBaseStyles::FindEntry(const char* path) const {
    for (uint32_t i = 0; i < entries.Count(); ++i)
        if (SameVolumePath(entries[i].name, path)) return uint16_t(i);
    return kNoEntry;
}

int DBaseStyles::DetachVolume(uint32_t index) {
    if (index >= entries.Count()) return 0;
    const uint16_t position = VolumeIndexOfEntry(index);
    if (position != kNoVolume) {
        DataBaseBusyCursor busy;
        myDataBase* database = AppDataBase();
        database->ReleaseSortKeys();
        try {
            RunVolumeScript(*database, *database->GetVolume(position), "shutdown");
        } catch (const Error&) {
            // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
        }
        try {
            database->RemoveVolume(position);
        } catch (const Error&) {
            return 0;
        }
    }
    entries.RemoveEntry(index);
    return 1;
}

int DBaseStyles::DetachVolumeByPath(const char* path) {
    const uint16_t index = FindEntry(path);
    return index == kNoEntry ? 0 : DetachVolume(index);
}

int DBaseStyles::RemoveEntry(const char* path) {
    const uint16_t index = FindEntry(path);
    if (index != kNoEntry) return DetachVolume(index);
    myDataBase* database = AppDataBase();
    for (uint32_t p = 0; database && p < database->VolumeCount(); ++p) {
        DataBaseVolume* volume = database->GetVolume(p);
        if (!SameVolumePath(volume->Name(), path)) continue;
        if (volume->Flags() & kVolumePermanent) ThrowError(kErrPermanentVolume);
        database->RemoveVolume(uint16_t(p));
        return 1;
    }
    return 0;
}

int DBaseStyles::MoveEntry(const char* path, uint16_t position, uint32_t flags) {
    myDataBase* database = AppDataBase();
    try {
        const uint16_t index = FindEntry(path);
        // A place past the end is refused before anything changes (a listed
        // entry leaves its own place, so the list is one shorter for it).
        if (position != kAppend && position > entries.Count() - (index != kNoEntry ? 1u : 0u))
            ThrowError(kErrInternal, position);
        if (index != kNoEntry && entries.Count()) {
            const uint32_t target = position == kAppend ? entries.Count() - 1 : position;
            const uint16_t from = VolumeIndexOfEntry(index), to = VolumeIndexOfEntry(target);
            if (database && from != kNoVolume && to != kNoVolume) {
                try {
                    database->MoveVolume(from, to);
                } catch (const Error&) {
                    return 0;
                }
                // The copy goes in first, so a failure to grow loses no entry.
                const DBvolRec moved = entries[index];
                const uint32_t insertAt = target > index ? target + 1 : target;
                entries.InsertAt(insertAt, 1);
                entries[insertAt] = moved;
                entries.Remove(target > index ? index : index + 1u, 1);
                return 1;
            }
        }
        RemoveEntry(path);
        if (database) database->ReleaseSortKeys();
        const uint32_t at = position == kAppend ? entries.Count() : position;
        entries.Insert(at, path, flags);
        // Attached where its place in the list maps to (after the last listed
        // volume when it is appended), so that entries and volumes keep
        // corresponding one by one.
        if (scanned && database) AttachVolume(at, EntryToVolumeIndex(at), kNextNumber);
        return 1;
    } catch (const ErrCancel&) {
        return 0;
    }
}

// --- Start-up check and exclusive use ---

void CheckIncompleteVolumeCopies() {
    DBaseStyles& list = dbaseStyles;
    DataBaseHooks& hooks = GetDataBaseHooks();
    auto setup = [&] {
        if (hooks.runSetupBaseDlg) hooks.runSetupBaseDlg();
    };
    for (const DBvolRec& e : list.entries) {
        if (e.state == DBvolRec::kIncomplete) {
            if (AskQuestion(kAskContinueCopying, 0)) {
                setup();
                return;
            }
            break;  // not now: the other checks still hold
        }
    }
    std::string names;  // the volumes, so that the user knows which
    for (const DBvolRec& e : list.entries)
        if (e.state == DBvolRec::kNotAttached) names += std::string(names.empty() ? "" : "\n") + e.name;
    if (!names.empty()) {
        ShowErrorBox(Error(kVolumesNotOpened, 0, names.c_str()));
        setup();
        return;
    }
    for (uint32_t i = 0; i < list.entries.Count(); ++i)
        if (list.VolumeOfEntry(i)) return;
    setup();
}

uint16_t DetachVolumeForExclusiveUse(uint16_t volumeNumber, DataBaseVolume& volume) {
    DBaseStyles& list = dbaseStyles;
    myDataBase* database = AppDataBase();
    if (!database) return kNoEntry;
    const uint16_t position = database->VolumeIndexByNumber(volumeNumber);
    if (position == kNoVolume) return kNoEntry;
    uint32_t index = 0;
    while (index < list.entries.Count() && list.VolumeIndexOfEntry(index) != position) ++index;
    if (index == list.entries.Count()) return kNoEntry;

    const std::string name = list.entries[index].name;
    try {
        RunVolumeScript(*database, *database->GetVolume(position), "shutdown");
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
    database->RemoveVolume(position);
    list.entries[index].state = DBvolRec::kNotAttached;
    try {
        volume.Open(name.c_str(), OpenSharing::kExclusive, OpenAccess::kReadWrite, OpenTolerance::kStrict);
    } catch (const Error& e) {
        ShowErrorBox(e);
        list.AttachVolume(index, position, volumeNumber);
        return kNoEntry;
    }
    return uint16_t(index);
}

bool ReattachVolume(File& file, uint32_t index, uint16_t volumeNumber) {
    DBaseStyles& list = dbaseStyles;
    if (file.IsOpen()) file.Close();
    if (index >= list.entries.Count()) return false;
    list.AttachVolume(index, list.EntryToVolumeIndex(index), volumeNumber);
    return list.entries[index].state == DBvolRec::kAttached;
}
