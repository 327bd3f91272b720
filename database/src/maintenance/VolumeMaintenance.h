// What packing, reindexing and checking a volume share.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "core/Error.h"
#include "database/DataBaseErrors.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"

namespace volume_maintenance {

// Sets a volume flag for a scope and clears it when the scope ends, however
// it ends: flag 0x40 keeps every cached page of the volume's trees in
// memory, which must stop when the operation does.
class VolumeFlagScope {
public:
    VolumeFlagScope(DataBaseVolume& volume, uint32_t flag) : volume(volume), flag(flag) {
        volume.SetFlags(volume.Flags() | flag);
    }
    ~VolumeFlagScope() {
        try {
            volume.SetFlags(volume.Flags() & ~flag);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    VolumeFlagScope(const VolumeFlagScope&) = delete;
    VolumeFlagScope& operator=(const VolumeFlagScope&) = delete;

private:
    DataBaseVolume& volume;
    uint32_t flag;
};

// Releases every write lock of the set (each flushes its tree), all of them
// even when one fails; the first failure is raised afterwards.
inline void ReleaseLocks(Locks& locks) {
    std::exception_ptr first;
    for (uint32_t i = 0; i < locks.Count(); ++i) {
        try {
            locks.ReleaseAt(i);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    locks.UnlockAll();
    if (first) std::rethrow_exception(first);
}

// A delta field found no base document (the document model's error).
constexpr int32_t kErrNoDeltaBase = 618;

// Whether an error met while one document record is read and indexed is
// the document's own (the walk passes over it, as over a damaged record)
// rather than the volume's or the machine's: a lock that another process
// held past its retries, memory. Those end the walk, since passing over
// them would leave a sound document out of the index.
inline bool IsDocumentFault(const Error& e) {
    switch (e.Code()) {
        case kErrReadLockRetry:
        case kErrWriteLockRetry:
        case kErrSharing:
        case kErrNoMemory:
            return false;
        default:
            return true;
    }
}

// Reports the file offset of a record of the walk; a cancel is what the
// yield throws.
inline void ReportRecord(DataBaseYield* progress, uint32_t message, DataBaseVolume& volume, uint32_t block,
                         uint32_t fileSize) {
    if (!progress) return;
    const uint64_t offset = volume.BlockOffset(block);
    progress->Progress(message, offset > UINT32_MAX ? UINT32_MAX : uint32_t(offset), fileSize);
}

}  // namespace volume_maintenance

