// Finding documents across the volumes of a database, document locks and
// new document numbers.
#include <algorithm>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/system.h"

using volume_format::kOffDocumentBase;

namespace {

constexpr uint32_t kDocumentLockBase = 0x80000000;  // document locks: this OR the number
constexpr uint32_t kLastDocumentNumber = 0x7FFFFFFF;
// How long an editor's document lock waits out a holder: far past a
// number probe's hold, far below any edit.
constexpr DWORD kProbeHoldMs = 50;

}  // namespace

DataBaseVolume* DataBase::VolumeOfDocument(uint32_t number, uint32_t& block, uint16_t& volumeNumber, int accept,
                                           uint32_t start) {
    if (start >= volumes.Count()) start = volumes.Count() - 1;  // wraps to "none" on an empty set
    for (uint32_t i = start + 1; i-- > 0;) {
        if (volumes[i].volume->LocateDocument(number, block)) {
            volumeNumber = uint16_t(volumes[i].number);
            return volumes[i].volume;
        }
    }
    if (accept) return FindDocumentEntry(number, block, volumeNumber, accept);
    volumeNumber = kNoVolume;
    return nullptr;
}

DataBaseVolume* DataBase::FindDocumentEntry(uint32_t number, uint32_t& block, uint16_t& volumeNumber, int accept) {
    for (uint32_t i = volumes.Count(); i-- > 0;) {
        MainKeyIndex* key = volumes[i].volume->GetMainKey();
        MainKeyIndex::Entry entry{};
        if (!key || !key->FindEntry(number, entry)) continue;
        if (entry.block == MainKeyIndex::kNoRecord && !accept) continue;
        block = entry.block;
        volumeNumber = uint16_t(volumes[i].number);
        return volumes[i].volume;
    }
    volumeNumber = kNoVolume;
    return nullptr;
}

bool DataBase::IsDocumentInVolume(uint32_t number, uint32_t volumeNumber) {
    DataBaseVolume* volume = FindVolumeByNumber(volumeNumber);
    MainKeyIndex* key = volume ? volume->GetMainKey() : nullptr;
    if (!key) return false;
    MainKeyReadLock lock(*key);
    return key->PresentSet().Contains(number) && !key->DeletedSet().Contains(number);
}

bool DataBase::IsDocumentUnchanged(uint32_t number, uint16_t check) {
    for (uint32_t i = volumes.Count(); i-- > 0;) {
        MainKeyIndex* key = volumes[i].volume->GetMainKey();
        if (!key) continue;
        MainKeyIndex::Entry entry{};
        try {
            MainKeyReadLock lock(*key);
            if (!key->PresentSet().Contains(number) || !key->FindEntry(number, entry)) continue;
        } catch (const Error&) {
            continue;  // a lookup that fails counts as no entry
        }
        return entry.block != MainKeyIndex::kNoRecord && entry.check == check;
    }
    return false;
}

void DataBase::AllDocuments(DocArray& result) {
    DataBaseReadLock lock(*this);
    for (const VolumeDescr& d : volumes)
        if (MainKeyIndex* key = d.volume->GetMainKey()) result.Union(key->PresentSet());
}

void DataBase::SelectExistingDocuments(DocArray& result, const DocArray& candidates) {
    // The pages found move into result rather than being copied: with one
    // volume a long list costs one copy of itself.
    DocArray remaining(candidates);
    try {
        for (uint32_t i = volumes.Count(); i-- > 0 && remaining.Count();) {
            MainKeyIndex* key = volumes[i].volume->GetMainKey();
            if (!key) continue;
            MainKeyReadLock lock(*key);
            if (i == 0) {
                // The last step page by page: result's Recount below is
                // the one count it needs.
                if (key->DeletedSet().Count()) remaining.SubtractPages(key->DeletedSet());
                remaining.AndPages(key->PresentSet());
                result.TakeUnion(remaining);
                break;
            }
            if (key->DeletedSet().Count()) remaining.Subtract(key->DeletedSet());
            DocArray here(remaining);
            here.Intersect(key->PresentSet());
            // What this volume holds is its own: earlier volumes need not
            // be asked about it.
            remaining.Subtract(here);
            result.TakeUnion(here);
        }
    } catch (...) {
        result.Recount();
        throw;
    }
    result.Recount();
}

bool DataBase::HasAnyDocumentOf(const DocArray& set) {
    for (uint32_t i = volumes.Count(); i-- > 0;) {
        MainKeyIndex* key = volumes[i].volume->GetMainKey();
        if (!key) continue;
        MainKeyReadLock lock(*key);
        if (set.Intersects(key->PresentSet())) return true;
    }
    for (int32_t n = 0; n < set.Count(); ++n) {
        const uint32_t number = set.GetAt(uint32_t(n));
        for (uint32_t i = volumes.Count(); i-- > 0;) {
            MainKeyIndex* key = volumes[i].volume->GetMainKey();
            if (!key) continue;
            try {
                MainKeyReadLock lock(*key);
                MainKeyIndex::Entry entry{};
                if (key->FindEntry(number, entry) && entry.block != MainKeyIndex::kNoRecord) return true;
            } catch (const Error&) {
                // A main key that cannot be read has no entry: the next volume is asked.
            }
        }
    }
    return false;
}

namespace {

// How many runs of taken numbers are remembered, and how many steps a
// search from a run's end takes through the sets one by one before it
// builds their union instead.
constexpr size_t kTakenRuns = 8;
constexpr int kStepsFromRun = 64;

}  // namespace

// The first number past after that no present set in memory holds.
uint32_t DataBase::FirstUntakenNumber(uint32_t after) {
    std::vector<std::pair<const MainKeyIndex*, uint64_t>> stamps;
    std::vector<MainKeyIndex*> keys;
    for (uint32_t i = 0; i < volumes.Count(); ++i)
        if (MainKeyIndex* key = volumes[i].volume->GetMainKey()) {
            keys.push_back(key);
            stamps.emplace_back(key, key->PresentStamp());
        }
    if (stamps != takenStamps) {
        // A set may have lost a number: what the runs say no longer holds.
        takenRuns.clear();
        takenStamps = std::move(stamps);
    }
    TakenRun* from = nullptr;
    for (TakenRun& run : takenRuns)
        if (run.after <= after && after < run.first && (!from || run.first > from->first)) from = &run;
    uint32_t number = 0;
    if (from) {
        // Every number up to the run's end is taken: from there, each set
        // in turn moves the number past its own, until none holds it.
        number = from->first;
        bool moved = true;
        for (int steps = 0; moved && steps < kStepsFromRun && number != 0xFFFFFFFF; ++steps) {
            moved = false;
            for (MainKeyIndex* key : keys) {
                const uint32_t next = key->PresentSet().NextAbsent(number);
                if (next != number) {
                    number = next;
                    moved = true;
                }
            }
        }
        if (moved) number = 0;  // too many steps: the union below
    }
    if (!number) {
        // Past runs of taken numbers a bitmap word at a time.
        DocArray taken;
        for (MainKeyIndex* key : keys) taken.Union(key->PresentSet());
        number = taken.NextAbsent(after + 1);
    }
    if (from) {
        from->first = number;
    } else {
        if (takenRuns.size() >= kTakenRuns) takenRuns.erase(takenRuns.begin());
        takenRuns.push_back({after, number});
    }
    return number;
}

// The first number past after that no present set holds, as the sets were
// last read, locked, when every main key's count shows no commit since:
// with the number locked no other save can commit it, so a set read before
// still lacks it, and no read lock is needed. 0, nothing locked, when that
// is not shown.
uint32_t DataBase::TakeSurelyFreeNumber(uint32_t after) {
    auto surelyFree = [&](uint32_t n) {
        for (uint32_t i = 0; i < volumes.Count(); ++i) {
            MainKeyIndex* key = volumes[i].volume->GetMainKey();
            if (key && !key->SurelyAbsent(n)) return false;
        }
        return true;
    };
    uint32_t number = after;
    for (int tries = 0; tries < 16; ++tries) {
        if (number >= kLastDocumentNumber) return 0;
        number = FirstUntakenNumber(number);
        if (number > kLastDocumentNumber) return 0;
        // A commit can land between this check and the lock: the number
        // is then a document, locked until the check below fails. Its
        // editor's lock (kTake) waits that out, so it is not refused.
        if (!surelyFree(number)) return 0;
        try {
            LockDocument(number, DocumentLock::kTry);
        } catch (const Error& e) {
            if (e.Code() != kErrSharing) throw;
            continue;  // another process is saving a document of this number
        }
        bool free = false;
        try {
            free = surelyFree(number);
        } catch (const Error&) {
            // A key that cannot be read proves nothing: the number is given back and the slower path decides.
        }
        if (free) return number;
        try {
            LockDocument(number, DocumentLock::kRelease);
        } catch (const Error&) {
            // Releasing is best-effort: the slower path takes its own locks whatever this one's state.
        }
        return 0;
    }
    return 0;
}

uint32_t DataBase::NewDocumentNumber(DocNumberRange* range, DataBaseVolume* volume) {
    uint32_t number;
    if (range && range->current != 0) {
        number = range->current;
    } else if (volume) {
        number = volume->ReadHeaderLong(kOffDocumentBase);
    } else {
        ThrowError(kErrInternal);
    }
    if (const uint32_t taken = TakeSurelyFreeNumber(number)) {
        if (range) range->current = taken;
        return taken;
    }

    // Under the read locks no save commits: a number absent from the sets
    // read under them is no document while it is locked.
    DataBaseReadLock lock(*this);
    DocArray taken;
    AllDocuments(taken);
    for (;;) {
        if (number >= kLastDocumentNumber) ThrowError(kErrInternal, int32_t(number));
        ++number;
        if (taken.Contains(number)) {
            // Past the numbers in use in one step, a bitmap word at a time.
            number = std::min(taken.NextAbsent(number) - 1, kLastDocumentNumber);
            continue;
        }
        try {
            LockDocument(number, DocumentLock::kTry);
        } catch (const Error& e) {
            if (e.Code() != kErrSharing) throw;
            continue;  // another process is saving a document of this number
        }
        break;
    }
    if (range) range->current = number;
    return number;
}

void DataBase::LockDocument(uint32_t number, DocumentLock lock) {
    if (lock != DocumentLock::kTake) {
        LockDocumentOnce(number, lock);
        return;
    }
    // A new-number probe may hold an existing document's number for the
    // few microseconds between its lock and its check; an editor holds it
    // for the whole edit. Waiting a little past the first holder refuses
    // only the second.
    const DWORD start = GetTickCount();
    for (;;) {
        try {
            LockDocumentOnce(number, lock);
            return;
        } catch (const Error& e) {
            if (e.Code() != kErrSharing || GetTickCount() - start >= kProbeHoldMs) throw;
        }
        Sleep(1);
    }
}

void DataBase::LockDocumentOnce(uint32_t number, DocumentLock lock) {
    const uint32_t offset = number | kDocumentLockBase;
    for (uint32_t i = 0; i < volumes.Count(); ++i) {
        DataBaseVolume* volume = volumes[i].volume;
        if (lock == DocumentLock::kRelease) {
            volume->UnlockRange(offset, 1);
            continue;
        }
        try {
            volume->LockRange(offset, 1);
        } catch (const Error&) {
            for (uint32_t j = 0; j < i; ++j) {
                try {
                    volumes[j].volume->UnlockRange(offset, 1);
                } catch (const Error&) {
                    break;
                }
            }
            throw;
        }
    }
    documentLocks += lock == DocumentLock::kRelease ? -1 : 1;
}

void DataBase::LockMainKeys() {
    if (mainKeyLocks > 0) {
        ++mainKeyLocks;
        return;
    }
    lockedKeys.Free();
    try {
        for (uint32_t i = volumes.Count(); i-- > 0;) {
            MainKeyIndex* key = volumes[i].volume->GetMainKey();
            if (!key) continue;
            // The new slot stays null (skipped below) unless the lock is taken.
            lockedKeys.Grow(1);
            key->LockRead();
            lockedKeys[lockedKeys.Count() - 1] = key;
        }
    } catch (const Error&) {
        for (MainKeyIndex* key : lockedKeys) {
            if (!key) continue;
            try {
                key->UnlockRead();
            } catch (const Error&) {
                // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
            }
        }
        lockedKeys.Free();
        throw;
    }
    mainKeyLocks = 1;
}

void DataBase::UnlockMainKeys() {
    if (mainKeyLocks <= 0 || --mainKeyLocks > 0) return;
    for (MainKeyIndex* key : lockedKeys) {
        try {
            key->UnlockRead();
        } catch (const Error&) {
            // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
        }
    }
    lockedKeys.Free();
}
