// The main key: entries of document numbers and the sets of present and
// deleted documents beside them.
#include "database/keys/MainKey.h"

#include <new>

#include "core/Error.h"
#include "database/btree/BTreeCache.h"
#include "database/wordindex/WordPlacesChanges.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "documents/SaveJournal.h"

using namespace btree_format;

namespace {

constexpr uint16_t kMainKeyArea = volume_format::kVolumeArea;
constexpr uint16_t kMainKeyAttribute = 0;

MainKeyIndex* MakeMainKey(DataBaseVolume& volume) { return new (std::nothrow) MainKey(&volume); }

}  // namespace

void RegisterMainKey() {
    if (!GetMainKeyFactory()) SetMainKeyFactory(MakeMainKey);
}

MainKey::MainKey(DataBaseVolume* v)
    : FixedSizeKey(v, kMainKeyAttribute, kMainKeyArea, kEntrySize),
      present(volume_format::kOffPresentSet),
      deleted(volume_format::kOffDeletedSet) {}

MainKey::~MainKey() {
    // Here, while Flush is still this class's, so that the sets are written.
    try {
        UnlockWrite();
    } catch (const Error& e) {
        // A destructor must not throw; the sets it could not write are
        // told in the log (the journal repairs the key at the next open).
        char text[512];
        WriteLog(Error::GetText(e, text, sizeof text), 1);
    }
    EndSaveJournal(volume);
}

void MainKey::PackEntry(const MainKeyIndex::Entry& entry, uint8_t* key) {
    Put32(key, entry.number);
    Put32(key + 4, entry.block);
    Put16(key + 8, entry.check);
}

MainKeyIndex::Entry MainKey::UnpackEntry(const uint8_t* key) { return {Get32(key), Get32(key + 4), Get16(key + 8)}; }

// --- Operations of the tree ---

void MainKey::Flush(DataBaseYield* yield) {
    // The sets this commit writes: those that changed, both after a rebuild.
    const uint32_t write = setsMissing ? kBothSets : changed;
    if (write & ~pendingSets) {
        // Before any page of the tree changes on disk, the header stops
        // naming those sets (both offsets in one write when both go): should
        // the process end before Committed, the next reader rebuilds them
        // from the tree instead of trusting sets of another state. A set
        // that did not change holds for either state and stays named.
        static_assert(volume_format::kOffDeletedSet == volume_format::kOffPresentSet + 4);
        if (!pendingSets && OwnSetsStand()) {
            oldPresent = ownPresent;
            oldDeleted = ownDeleted;
        } else if (!pendingSets) {
            uint8_t named[8];
            {
                DataBaseVolumeIO io(volume, volume_format::kOffPresentSet, sizeof named);
                io.Read(named, sizeof named, MustFill::Yes);
            }
            oldPresent = Get32(named);
            oldDeleted = Get32(named + 4);
        }
        const uint32_t more = write & ~pendingSets;
        const uint8_t none[8] = {};
        const uint32_t at = more & kPresentChanged ? volume_format::kOffPresentSet : volume_format::kOffDeletedSet;
        const uint32_t size = more == kBothSets ? 8u : 4u;
        DataBaseVolumeIO io(volume, at, size);
        io.Write(none, size);
        pendingSets |= more;
    }
    if (notedAhead < noted.size()) {
        // The word places learn which documents change before any page does.
        try {
            if (NoteWordPlacesChangesAhead(volume, rootBefore, countBefore, noted.data() + notedAhead,
                                           noted.size() - notedAhead))
                placesNoted = true;
        } catch (...) {
            RemoveWordPlaces(volume);
        }
        notedAhead = noted.size();
    }
    FixedSizeKey::Flush(yield);
}

void MainKey::Committed() {
    // The records are this process's own when no other commit came between
    // its last one and this (this commit moved the count by one).
    const uint16_t before = ChangeCount() == 0 ? 0xFFFE : uint16_t(ChangeCount() - 1);
    const bool ownBefore = ownSets && ownSetsCount == before;
    if (!pendingSets && ownBefore) ownSetsCount = ChangeCount();
    if (pendingSets) {
        const PageSet::OldRecord old = ownBefore ? PageSet::OldRecord::kOwn : PageSet::OldRecord::kUnknown;
        ownSets = false;
        try {
            if (pendingSets & kPresentChanged) {
                present.Write(volume, oldPresent, old);
                oldPresent = present.WrittenBlock();
            }
            if (pendingSets & kDeletedChanged) {
                deleted.Write(volume, oldDeleted, old);
                oldDeleted = deleted.WrittenBlock();
            }
            pendingSets = 0;
            setsMissing = false;
            changed = 0;
            ownSets = true;
            ownSetsCount = ChangeCount();
            ownPresent = oldPresent;
            ownDeleted = oldDeleted;
        } catch (const Error&) {
            // The header names no sets: readers rebuild them.
        }
    }
    if (!noted.empty()) {
        // Records of numbers this commit left alone stay good in the cache.
        volume->ShortRecords().Committed(countBefore, rootBefore, ChangeCount(), Root(), noted.data(), noted.size());
        // A list this change did not go into stays as it is: what it says
        // of another state, a reader finds out by itself.
        try {
            if (placesNoted) NoteWordPlacesCommitted(volume, rootBefore, countBefore, Root(), ChangeCount());
        } catch (...) {
            // The word places list is only a speed-up: a stale one is found out by its reader.
        }
        noted.clear();
        notedAhead = 0;
        placesNoted = false;
    }
    CloseSaveJournal(volume);
    FixedSizeKey::Committed();
}

void MainKey::Note(uint32_t number) {
    if (noted.empty()) {
        rootBefore = Root();
        countBefore = ChangeCount();
    }
    noted.push_back(number);
    volume->ShortRecords().Forget(number);
}

void MainKey::DiscardChanges() {
    ownSets = false;
    // Bytes read while the change was under way may be of records it made.
    if (!noted.empty()) volume->ShortRecords().Clear();
    noted.clear();
    notedAhead = 0;
    placesNoted = false;
    changed = 0;
    FixedSizeKey::DiscardChanges();
}

void MainKey::Insert(const void* entry) {
    const MainKeyIndex::Entry e = UnpackEntry(static_cast<const uint8_t*>(entry));
    Note(e.number);
    FixedSizeKey::Insert(entry);
    if (present.Insert(e.number)) changed |= kPresentChanged;
    if (e.block == kNoRecord ? deleted.Insert(e.number) : deleted.Remove(e.number)) changed |= kDeletedChanged;
}

void MainKey::NoteBuiltEntries(const std::vector<MainKeyIndex::Entry>& entries) {
    RequireWriteLock();
    for (const MainKeyIndex::Entry& e : entries) {
        Note(e.number);
        if (present.Insert(e.number)) changed |= kPresentChanged;
        if (e.block == kNoRecord ? deleted.Insert(e.number) : deleted.Remove(e.number)) changed |= kDeletedChanged;
    }
}

void MainKey::Delete(const void* entry) {
    const uint32_t number = Get32(static_cast<const uint8_t*>(entry));
    Note(number);
    FixedSizeKey::Delete(entry);
    if (present.Remove(number)) changed |= kPresentChanged;
    if (deleted.Remove(number)) changed |= kDeletedChanged;
}

void MainKey::MakeKey(void* entry, const void*, uint32_t number) { Put32(static_cast<uint8_t*>(entry), number); }

uint32_t MainKey::SplitKey(const void* entry, void* out) {
    const uint32_t number = Get32(static_cast<const uint8_t*>(entry));
    if (out) Put32(static_cast<uint8_t*>(out), number);
    return number;
}

int MainKey::CompareKeys(const void* a, const void* b, int mode) {
    if (mode == 2) return 0;
    const uint32_t x = Get32(static_cast<const uint8_t*>(a)), y = Get32(static_cast<const uint8_t*>(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

int MainKey::RefreshFromVolume() {
    const uint16_t before = changeCount;
    const int result = FixedSizeKey::RefreshFromVolume();
    if (changeCount == before) return result;
    try {
        const bool havePresent = present.Read(volume) != 0;
        const bool haveDeleted = deleted.Read(volume) != 0;
        const bool rebuilt = !havePresent || !haveDeleted;
        if (rebuilt) RebuildSets(!havePresent, !haveDeleted);
        // Rebuilt sets are written by the next commit of this process, so
        // that not every reader rebuilds them again.
        setsMissing = rebuilt;
        changed = 0;
    } catch (const Error&) {
        // The sets are not known: the next refresh tries again.
        changeCount = kUnknownCount;
        ThrowError(kErrCorrupted, 0, volume->Name());
    }
    return result;
}

void MainKey::RebuildSets(bool rebuildPresent, bool rebuildDeleted) {
    // Emptied first: what a set held before may have left the tree since.
    if (rebuildPresent) present.Clear();
    if (rebuildDeleted) deleted.Clear();
    // A walk of the pages, without the refresh that each Find and Next would
    // repeat (this is that refresh).
    BTreeUse use(this);
    uint8_t key[kEntrySize] = {};
    if (!Search(key, 1)) return;
    do {
        {
            LinkRef pin(*cache, currentPage);
            CopyKey(key, pin.Page());
        }
        const MainKeyIndex::Entry e = UnpackEntry(key);
        if (rebuildPresent) present.Insert(e.number);
        if (rebuildDeleted && e.block == kNoRecord) deleted.Insert(e.number);
    } while (StepForward(0));
}

// --- What volumes and databases ask ---

void MainKey::SetRootEntry(uint32_t entryOffset, uint32_t ordinal) {
    // Key roots written again: the sets are asked of the file once more.
    ownSets = false;
    BTree::SetRootEntry(entryOffset, ordinal);
}

void MainKey::LockRead() { BTree::LockRead(); }

void MainKey::UnlockRead() { BTree::UnlockRead(); }

bool MainKey::SurelyAbsent(uint32_t number) {
    // The present set in memory is the one the last refresh or commit left;
    // asking it first spares the file's look when it holds the number.
    return !present.Contains(number) && UnchangedInFile();
}

bool MainKey::FindEntry(uint32_t number, MainKeyIndex::Entry& entry) {
    uint8_t key[kEntrySize] = {};
    Put32(key, number);
    if (!Find(key, 0)) return false;
    entry = UnpackEntry(key);
    return true;
}
