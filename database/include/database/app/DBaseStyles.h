// The settings record of the application database's volume list, and the
// opening of that database at start-up.
//
// The database is not opened by a command: loading this record (or taking
// its defaults) while the configuration loads opens it. The listed volumes
// are attached in list order; when the list is empty the database folder is
// scanned for "*.DB4" files, which become the list. Then the "*.h__"
// volumes of the program folder (the help documents) are attached at the
// front of the set, the update folder is attached, updates named on the
// command line are applied and the user's own volume is opened.
//
// Entries and volumes: the attached entries (state 0), in list order,
// correspond one by one to the volumes of the application's database that
// carry none of the flags 0x04, 0x08, 0x10, in set order.
//
// A volume that fails to attach never stops the opening: its entry keeps the
// error's text (state 1), or is marked as an interrupted copy (state 2), and
// CheckIncompleteVolumeCopies reports it once the main window exists.
//
// The stored form is in database/app/VolumeListFile.h.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Saved.h"
#include "database/DataBaseErrors.h"
#include "database/app/VolumeListFile.h"

class DataBaseVolume;
class File;
class FolderName;

constexpr uint16_t kDBaseStylesId = 33;
constexpr uint16_t kNoEntry = 0xFFFF;

class DBaseStyles : public Saved {
public:
    DBaseStyles();
    ~DBaseStyles() override;

    // --- The settings record ---

    int HasSetupPage() override { return 0; }
    // No record in the user's configuration: Load.
    int SetDefaults() override { return Load(); }
    // The user's record is present: Merge.
    int Load(const SavedHeader& header, Stream& stream) override { return Merge(header, stream); }
    // Write.
    int Save(SavedHeader& header, Stream& stream) override { return Write(header, stream); }
    int NeedsReload() override { return 0; }
    int LoadLate() override { return 0; }

    // Reads the shared list and opens the database. Answers 0 (ask again
    // later) until the language library is bound and the font and script
    // configuration records are loaded; 1 without work once the
    // application's database exists.
    int Load();
    // The same preconditions; reads the shared list when its counter differs
    // from the record's, else the record's own list, and opens the database.
    int Merge(const SavedHeader& header, Stream& stream);
    // Writes the list as generation 2 (record version 2); 0 writes nothing
    // without an application database or with the option "config".
    int Write(SavedHeader& header, Stream& stream);
    // Replaces the entries by those read from stream in a generation.
    void ReadList(Stream& stream, int generation);
    // Writes "tavrix.cfb" of the database folder for every user: "CB42"
    // with the change counter raised by one. The list goes into a new file
    // that then replaces the old one, so a failed write leaves the old list
    // whole; the failure passes on and the counter stays as it was.
    void WriteSharedList();

    // --- Opening ---

    // Creates the application's database (with its script scope and script
    // object) when there is none, then attaches the listed volumes, scans the
    // database folder when that was not done, attaches the volumes of the
    // program folder, the update volumes and the user's own volume.
    void AttachAll();
    // Attaches the volume of entry index at position (0xFFFF appends) under
    // volumeNumber (0xFFFF: the next) and runs its "startup" script unless
    // the entry has 0x80. A failure stays in the entry (state 1 with its
    // text, or 2 for an interrupted copy); answers 1 on success, else 0.
    int AttachVolume(uint32_t index, uint16_t position, uint16_t volumeNumber);
    // With an empty list: every "*.DB4" file of the database folder becomes
    // an entry (flags 0x03) and is attached. Marks the folder scanned.
    void ScanDataBaseFolder();
    // Attaches the "*.h__" files of the program folder read-only with flags
    // 0x09 at the front of the set, in ascending name order (so the last
    // name ends up first). Their failures are dropped.
    void AttachHelperVolumes();

    // --- Bookkeeping of listed volumes ---

    // Runs "shutdown" of an attached entry's volume and removes it from the
    // set, then drops the entry. 0 for an index past the list or when the
    // removal fails.
    int DetachVolume(uint32_t index);
    int DetachVolumeByPath(const char* path);
    // The entry of that path, or 0xFFFF.
    uint16_t FindEntry(const char* path) const;
    // Removes the entry of path (detaching its volume), or else a volume of
    // the set with that path. 1 when something was removed, 0 when nothing
    // matches. Errors: 656 for a volume with flag 0x400.
    int RemoveEntry(const char* path);
    // Moves the entry of path to position (0xFFFF: the last) and its volume
    // with it; else lists path anew there with flags, attaching it at once
    // when the start-up scan is done. 1 on success. Errors: 600 for a
    // position past the end (nothing changes), 656.
    int MoveEntry(const char* path, uint16_t position, uint32_t flags);
    // The volume of an attached entry, its position in the set (0xFFFF when
    // not attached), and the position its volume has or would have.
    DataBaseVolume* VolumeOfEntry(uint32_t index) const;
    uint16_t VolumeIndexOfEntry(uint32_t index) const;
    uint16_t EntryToVolumeIndex(uint32_t index) const;

    // Replaces the update folder's path. Errors: 600 for 0 or more than 256
    // bytes.
    void SetUpdateFolder(const char* path);

    int32_t scanned = 0;         // 1 once the database folder was scanned or need not be
    int32_t helpAttached = 0;    // 1 when a volume of the program folder is attached
    int32_t helpFlagged = 0;     // 1 when that volume carries 0x08
    uint16_t changeCounter = 0;  // generation of the shared list this copy corresponds to
    int32_t broadcastChange = 0; // set: a change of the volume set tells every window (record 33)
    DBvolRecs entries;           // the listed volumes in order
    std::unique_ptr<char, FreeDeleter> lastFolder;    // last folder of the setup dialog, not stored
    std::unique_ptr<char, FreeDeleter> updateFolder;  // path of the update folder

private:
    bool Ready() const;
    void AttachWaiting(bool progress);
    bool ReadSharedList(bool onlyWhenChanged, uint16_t recordCounter);
};

extern DBaseStyles dbaseStyles;

// The database folder (the "Base" setting read at start-up); unset, the
// program folder serves.
FolderName& DataBaseFolder();

// The update folder's path; "operup" until a list names another.
const char* GetUpdateFolder();
// Whether a volume of the program folder is attached (the help commands).
int IsHelpAvailable();
// Whether a missing help topic is worth reporting: help attached and not
// flagged 0x08.
int ShouldReportMissingTopic();
// After start-up: asks to go on copying when an interrupted copy is listed,
// reports volumes that could not be opened, and offers the setup dialog.
void CheckIncompleteVolumeCopies();
// Takes the listed volume of volumeNumber out of the application's database
// and opens its file exclusively in volume (a separate object). On failure
// the error is shown and the volume attached again where it was. The entry
// index, or 0xFFFF.
uint16_t DetachVolumeForExclusiveUse(uint16_t volumeNumber, DataBaseVolume& volume);
// Closes file when it is open and attaches the entry's volume again at the
// position its entry maps to; whether the entry is attached.
bool ReattachVolume(File& file, uint32_t index, uint16_t volumeNumber);
// Frees an entry's strings and removes it. Errors: 600 for a bad index.
void RemoveVolumeListEntry(uint32_t index);

// Case-insensitive comparisons of file names (the names of the program
// folder's volumes are attached in this order).
bool FileNameLess(const char* a, const char* b);
