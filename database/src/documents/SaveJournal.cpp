// The journal of saves not yet committed, and the repair of what one left.
#include "documents/SaveJournal.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/FindFile.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordPlaces.h"
#include "maintenance/VolumeMaintenance.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kJournalEntry = 16;

struct JournalEntry {
    uint32_t number, block;
    uint16_t check;
};

// This process's journal of a volume: kept open, emptied at each commit.
struct OpenJournal {
    std::string path;
    int handle = -1;
    std::vector<JournalEntry> entries;  // written and not yet named by the main key
};
std::mutex journalsGuard;
std::map<DataBaseVolume*, OpenJournal> openJournals;

std::string JournalPrefix(DataBaseVolume* volume) { return std::string(volume->Name()) + ".wsv-"; }

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The journals beside the volume, as paths.
std::vector<std::string> Journals(DataBaseVolume* volume) {
    std::vector<std::string> out;
    const std::string prefix = JournalPrefix(volume);
    const std::string folder = FolderOf(prefix);
    for (FindFile found((prefix + "*").c_str()); found.Found(); found.Next())
        if (!found.IsDirectory()) out.push_back(folder + found.Name());
    return out;
}

// The whole entries of a journal; a torn last one is no entry (its save
// had not changed an index yet).
std::vector<JournalEntry> ReadJournal(const std::string& path) {
    std::vector<JournalEntry> out;
    const int handle = _sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (handle < 0) return out;
    uint8_t b[kJournalEntry];
    while (_read(handle, b, kJournalEntry) == int(kJournalEntry)) {
        // An emptied journal holds zeros (no document has number 0).
        if (byte_order::Get32(b) == 0 || byte_order::Get32(b + 12) != uint32_t(WordPlacesHash(b, 12))) break;
        out.push_back({byte_order::Get32(b), byte_order::Get32(b + 4), byte_order::Get16(b + 8)});
    }
    _close(handle);
    return out;
}

// The byte its owner locks while it holds the journal open, past any entry.
constexpr DWORD kOwnerByte = 0xFFFFFFF0;

bool LockOwnerByte(int handle) { return LockFile(_get_osfhandle(handle), kOwnerByte, 0, 1, 0) != 0; }

// Whether no process holds the journal at path open any longer: its lock
// goes when the owner ends, killed or not.
bool OwnerGone(const std::string& path) {
    const int handle = _sopen(path.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO);
    if (handle < 0) return false;
    const bool gone = LockOwnerByte(handle);
    if (gone) UnlockFile(_get_osfhandle(handle), kOwnerByte, 0, 1, 0);
    _close(handle);
    return gone;
}

bool Named(MainKeyIndex& key, const JournalEntry& e) {
    MainKeyIndex::Entry stored{};
    return key.FindEntry(e.number, stored) && stored.block == e.block && stored.check == e.check;
}

}  // namespace

void NoteUncommittedSave(DataBaseVolume* volume, uint32_t number, uint32_t block, uint16_t check) {
    std::lock_guard<std::mutex> lock(journalsGuard);
    OpenJournal& journal = openJournals[volume];
    // A repair by another process removed it (and covered its entries). It
    // removes only a journal with entries while its owner lives, so one that
    // every commit has emptied since is still there.
    if (journal.handle >= 0 && !journal.entries.empty() && _access(journal.path.c_str(), 0) != 0) {
        _close(journal.handle);
        journal = OpenJournal{};
    }
    if (journal.handle < 0) {
        std::random_device random;
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%lu-%08x%08x", static_cast<unsigned long>(GetCurrentProcessId()),
                      random(), random());
        journal.path = JournalPrefix(volume) + suffix;
        journal.handle = _sopen(journal.path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _SH_DENYNO);
        if (journal.handle < 0) ThrowError(kErrCreate, 0, journal.path.c_str());
        if (!LockOwnerByte(journal.handle)) {
            _close(journal.handle);
            DeleteFileA(journal.path.c_str());
            journal = OpenJournal{};
            ThrowError(kErrCreate, 0, JournalPrefix(volume).c_str());
        }
    }
    uint8_t b[kJournalEntry] = {};
    byte_order::Put32(b, number);
    byte_order::Put32(b + 4, block);
    byte_order::Put16(b + 8, check);
    byte_order::Put32(b + 12, uint32_t(WordPlacesHash(b, 12)));
    const int64_t at = int64_t(journal.entries.size()) * kJournalEntry;
    if (_writeat(journal.handle, b, kJournalEntry, at) != int(kJournalEntry))
        ThrowError(kErrWrite, 0, journal.path.c_str());
    journal.entries.push_back({number, block, check});
}

void CloseSaveJournal(DataBaseVolume* volume) {
    std::lock_guard<std::mutex> lock(journalsGuard);
    auto found = openJournals.find(volume);
    if (found == openJournals.end() || found->second.entries.empty()) return;
    OpenJournal& journal = found->second;
    try {
        MainKeyIndex* key = volume->GetMainKey();
        for (const JournalEntry& e : journal.entries)
            if (!key || !Named(*key, e)) return;  // a save that failed: left for the repair
    } catch (const Error&) {
        return;
    }
    // Zeros over the entries empty it: cheaper than cutting the file, and
    // the next entries go from its start again.
    const std::vector<uint8_t> zeros(journal.entries.size() * kJournalEntry);
    if (_writeat(journal.handle, zeros.data(), unsigned(zeros.size()), 0) == int(zeros.size()))
        journal.entries.clear();
}

void EndSaveJournal(DataBaseVolume* volume) {
    CloseSaveJournal(volume);
    std::lock_guard<std::mutex> lock(journalsGuard);
    auto found = openJournals.find(volume);
    if (found == openJournals.end()) return;
    _close(found->second.handle);
    if (found->second.entries.empty()) DeleteFileA(found->second.path.c_str());
    openJournals.erase(found);
}

void RecoverInterruptedSaves(DataBaseVolume* volume, DataBase* database) {
    MainKeyIndex* key = volume->GetMainKey();
    BTree* mainTree = volume->FindIndex(0xFFFF, 0);
    if (!key || !mainTree || volume->ReadOnly() || Journals(volume).empty()) return;
    std::vector<std::string> journals;
    bool repair = false;
    {
        // Under the write lock no live save has a journal.
        Locks locks;
        locks.Add(mainTree);
        locks.LockAll();
        // An empty one may be a live process's, kept open between saves;
        // one whose owner ended goes.
        for (const std::string& path : Journals(volume)) {
            const std::vector<JournalEntry> entries = ReadJournal(path);
            if (entries.empty()) {
                if (OwnerGone(path)) DeleteFileA(path.c_str());
                continue;
            }
            journals.push_back(path);
            for (const JournalEntry& e : entries) repair = repair || !Named(*key, e);
        }
        locks.UnlockAll();
    }
    if (repair) {
        volume->RebuildWordIndex(database, nullptr);
        if (const DefAreas* structure = volume->Structure())
            for (const IndexedAttribute& indexed : IndexedAttributes(*structure))
                volume->RebuildIndex(database, nullptr, indexed.area, indexed.attribute);
    }
    for (const std::string& path : journals) DeleteFileA(path.c_str());
}
