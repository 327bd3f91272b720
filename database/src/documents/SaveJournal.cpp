// The journal of saves not yet committed, and the repair of what one left.
#include "database/documents/SaveJournal.h"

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

std::mutex journalsGuard;
std::map<DataBaseVolume*, std::pair<std::string, std::vector<JournalEntry>>> openJournals;  // this process's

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
        if (byte_order::Get32(b + 12) != uint32_t(WordPlacesHash(b, 12))) break;
        out.push_back({byte_order::Get32(b), byte_order::Get32(b + 4), byte_order::Get16(b + 8)});
    }
    _close(handle);
    return out;
}

bool Named(MainKeyIndex& key, const JournalEntry& e) {
    MainKeyIndex::Entry stored{};
    return key.FindEntry(e.number, stored) && stored.block == e.block && stored.check == e.check;
}

}  // namespace

void NoteUncommittedSave(DataBaseVolume* volume, uint32_t number, uint32_t block, uint16_t check) {
    std::lock_guard<std::mutex> lock(journalsGuard);
    auto& [path, entries] = openJournals[volume];
    if (path.empty()) {
        std::random_device random;
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%lu-%08x%08x", static_cast<unsigned long>(GetCurrentProcessId()),
                      random(), random());
        path = JournalPrefix(volume) + suffix;
    }
    uint8_t b[kJournalEntry] = {};
    byte_order::Put32(b, number);
    byte_order::Put32(b + 4, block);
    byte_order::Put16(b + 8, check);
    byte_order::Put32(b + 12, uint32_t(WordPlacesHash(b, 12)));
    const int handle = _sopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, _SH_DENYNO);
    if (handle < 0) ThrowError(kErrCreate, 0, path.c_str());
    const bool written = _write(handle, b, kJournalEntry) == int(kJournalEntry);
    _close(handle);
    if (!written) ThrowError(kErrWrite, 0, path.c_str());
    entries.push_back({number, block, check});
}

void CloseSaveJournal(DataBaseVolume* volume) {
    std::lock_guard<std::mutex> lock(journalsGuard);
    auto found = openJournals.find(volume);
    if (found == openJournals.end()) return;
    try {
        MainKeyIndex* key = volume->GetMainKey();
        for (const JournalEntry& e : found->second.second)
            if (!key || !Named(*key, e)) return;  // a save that failed: left for the repair
    } catch (const Error&) {
        return;
    }
    DeleteFileA(found->second.first.c_str());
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
        journals = Journals(volume);
        for (const std::string& path : journals)
            for (const JournalEntry& e : ReadJournal(path)) repair = repair || !Named(*key, e);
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
