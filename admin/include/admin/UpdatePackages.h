// Update packages: files "u<volume>_<n>.UP4" of the update folder, block
// archives whose first member is a volume patch that brings one volume from
// one update number ("from", u16 at part-header offset 50) to the next
// ("to", offset 52). A header of 0/0 takes "to" from the name's "_N" suffix
// and "from" as to - 1.
//
// A package goes: found (the mask "u*.UP4" in the folder, its number after
// the leading letter equal to the number that begins the volume file's name)
// -> chained (from the volume's update number on) -> tested (the whole patch
// read through) -> applied (the volume's u16 at header offset 33 becomes
// "to") -> its parts deleted when asked.
//
// The update list (NUpdArray) also holds the quick-update files of
// admin/OperUpdates.h. One thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "admin/Archive.h"
#include "core/Arrays.h"
#include "core/Saved.h"
#include "database/app/DataBaseYield.h"

class DataBase;
class DataBaseVolume;

// --- The update-folder setting (configuration record 201, version 2) ---
//
// Record: u16 delete flag, u16 folder length (below 256), the folder's
// bytes, u16 second flag (read from version 1 on).
class UpdPath : public Saved {
public:
    static constexpr uint16_t kId = 201;
    static constexpr uint16_t kVersion = 2;
    static constexpr uint32_t kFolderSize = 256;

    UpdPath();
    int SetDefaults() override;
    // Errors: 600 for a folder length of 256 or more (nothing taken then).
    int Load(const SavedHeader& header, Stream& stream) override;
    // Writes nothing while the program runs with the option "config".
    int Save(SavedHeader& header, Stream& stream) override;

    char folder[kFolderSize] = "UPDATE";
    uint16_t deleteFlag = 1;  // delete a package's files once applied
    uint16_t secondFlag = 1;  // kept for the update-folder dialog
    uint16_t unused = 0;
};
extern UpdPath updPath;
// Handed to the update-folder dialog beside the setting; never stored.
extern uint16_t updPathDialogWord;

// The update folder of the setting.
const char* GetUpdatePath();

// --- Package headers ---

constexpr uint32_t kUpdateHeaderSize = 66;
// Reads the first 66 bytes of the package at path into header. Errors: 600
// when the file is no block archive; 650 when the header is short; the
// file's.
void ReadUpdateHeader(uint8_t* header, const char* path);
// The n-th u16 of a header counted from offset 50: 0 "from", 1 "to".
uint16_t UpdateHeaderWord(const uint8_t* header, int n);
// Makes the update-folder dialog read headers with ReadUpdateHeader.
void RegisterUpdateHeaderReader();

// --- The update list ---

// One candidate file while a chain is built.
struct UpdInfo {
    uint32_t used;
    char name[13];  // at most 12 characters
};

// One entry of the update list.
struct NUpdInfo {
    static constexpr uint32_t kNameSize = 15;
    static constexpr uint32_t kErrorSize = 256;
    enum Kind : uint32_t { kPackage = 0, kQuickUpdate = 1 };

    char name[kNameSize];  // without folder, at most 14 characters
    uint32_t volumeNumber; // the database's number of the target; 0 for quick updates
    uint32_t to;           // update number after the package; 0 for quick updates
    char* error;           // null, or an owned text of kErrorSize bytes
    uint32_t kind;

    // Keeps a copy of text (cut to 255 characters) as the entry's error.
    void SetError(const char* text);
};

class NUpdArray : public UnsortCore<NUpdInfo> {
public:
    NUpdArray() = default;
    ~NUpdArray() override;
    NUpdArray(const NUpdArray&) = delete;
    NUpdArray& operator=(const NUpdArray&) = delete;
    // Appends an entry without error; the name is cut to 14 characters.
    void Append(const char* name, uint32_t volumeNumber, uint32_t to, uint32_t kind);
};

// Receives each package of a chain: (path, volume file number, from, to, list).
using UpdateChainCallback = void (*)(const char* path, uint32_t volumeFileNumber, uint32_t from, uint32_t to,
                                     NUpdArray& list);

// The chain of one volume: from the current update number, the first file
// in directory order whose "from" matches is taken, its "to" becomes the
// current number, and the scan starts again from the first file; a file is
// taken once. Files that can't be read are left out silently. A 0/0 header
// whose name gives no number reaches the callback with 0/0 and is used up.
void ChainUpdatePackages(const char* folder, uint32_t volumeFileNumber, uint32_t current, const char* mask,
                         UpdateChainCallback callback, NUpdArray& list);
// The chain's callback of FindUpdatePackages: appends entries whose "to" is
// not 0.
void AddUpdateListEntry(const char* path, uint32_t volumeFileNumber, uint32_t from, uint32_t to, NUpdArray& list);
// For every volume of the application's database, in set order, with flag
// 0x02: its chain with the mask "u*.UP4", the entries given its volume number.
// database: the application's when null. A package of the volume whose
// header cannot be read follows its chain as an entry with "to" 0 and its
// error, so that the run names it.
void FindUpdatePackages(const char* folder, NUpdArray& list, DataBase* database = nullptr);
// Whether the list holds something to apply (not only unreadable packages):
// without, the folder's quick-update files are looked for.
bool HasApplicablePackage(const NUpdArray& list);
// The number that begins a file name without its folder (0 without digits).
uint32_t VolumeFileNumber(const char* path);

// --- Applying ---

// A cancelled next-part prompt confirmed with Yes: the volume is half changed.
class FatalUpdateError {};
// An error after the volume file began to change: the volume is half
// patched and must not be used as it is.
class PackageWriteError : public Error {
public:
    explicit PackageWriteError(const Error& error) : Error(error) {}
};

// The package reader while it is applied: the next-part prompts 6516-6518
// and the progress text 9094.
class UpdateArchive : public TavrixArchive {
public:
    static constexpr int32_t kPromptId = 6516;
    static constexpr int32_t kProgressId = 9094;
    static constexpr int32_t kStopQuestionId = 4028;

    UpdateArchive(const char* name, uint32_t type);
    // While the prompt is cancelled, asks 4028: Yes throws FatalUpdateError,
    // No asks for the part again.
    int AskNextPart(char* name) override;
};

// The status-bar progress of a package: kind 2 begins "Testing database
// volume" (6536), 3 "Updating database volume" (6537), 0 steps ("%d %%"
// and done) and pumps once, 1 ends.
class UpdYield : public DataBaseYield {
public:
    static constexpr int32_t kTestingId = 6536;
    static constexpr int32_t kUpdatingId = 6537;
    void Progress(uint32_t kind, uint32_t done, uint32_t total) override;
    int KeyPressed() override { return 0; }
    bool writing = false;  // the update (kind 3) has begun
};

// A button of the update dialog enabled and disabled around the patch.
class UpdateButton {
public:
    virtual ~UpdateButton() = default;
    virtual void Enable(bool on) = 0;
};

// Applies the package at path to volume, whose file the caller holds open
// for its exclusive use: the whole package is tested first (nothing is
// written when that fails), then the patch with the old-volume check; the
// part files are deleted when deleteParts is set. Errors: those of the
// archive and the patch, as PackageWriteError once the volume began to
// change; ErrCancel; FatalUpdateError.
void ApplyUpdatePackage(UpdateButton* button, const char* path, DataBaseVolume* volume, int deleteParts);
