// The tree's entry in the key-roots record: {u16 change count, u32 root
// block, u16 area, u16 attribute}. A writer advances the change count when it
// releases its write lock; a tree that finds another count than it knows
// drops the pages it cached.
#include <atomic>

#include "core/BufferedFile.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace btree_format;

void BTree::SetRootEntry(uint32_t offset, uint32_t index) {
    entryOffset = offset;
    ordinal = index;
}

void BTree::ReadRootEntry(uint8_t* entry) {
    // The entry must come from the file, not from the volume's read buffer,
    // which is emptied as a read of the file would empty it.
    ReadBufferScope fresh(*volume, 0);
    // The bytes of the file as they are now; read after whatever the caller
    // read before (a record whose blocks the count vouches for).
    if (volume->CopyMappedKeyRoot(entryOffset, entry)) {
        volume->Seek(entryOffset + volume_format::kKeyRootSize);
        return;
    }
    DataBaseVolumeIO io(volume, entryOffset, volume_format::kKeyRootSize);
    io.Read(entry, volume_format::kKeyRootSize, MustFill::Yes);
}

int BTree::RefreshFromVolume() {
    if ((flags & kWriteLocked) || readDepth > 0 || entryOffset == kNoEntry) return 0;
    // Under the volume's permanent main-key read lock no other process saves
    // a document, so a count once known stays current.
    if ((volume->Flags() & kVolumeSharedReadHeld) && changeCount != kUnknownCount) return 0;
    uint8_t entry[volume_format::kKeyRootSize];
    ReadRootEntry(entry);
    const uint16_t count = Get16(entry + volume_format::kKeyRootCounter);
    if (changeCount != kUnknownCount && count == changeCount) return 0;
    Clear();
    root = Get32(entry + volume_format::kKeyRootBlock);
    changeCount = count;
    return 1;
}

bool BTree::UnchangedInFile() {
    if ((flags & kWriteLocked) || readDepth > 0 || entryOffset == kNoEntry) return true;
    if (changeCount == kUnknownCount) return false;
    if (volume->Flags() & kVolumeSharedReadHeld) return true;
    uint8_t entry[volume_format::kKeyRootSize];
    ReadRootEntry(entry);
    return Get16(entry + volume_format::kKeyRootCounter) == changeCount;
}

bool BTree::BeginUnlockedRead() {
    if (unlockedRead || (flags & kWriteLocked) || readDepth > 0 || entryOffset == kNoEntry ||
        changeCount == kUnknownCount || !UnchangedInFile())
        return false;
    // A read depth without the read byte: nothing refreshes the tree.
    unlockedRead = true;
    readByte = 0;
    readDepth = 1;
    return true;
}

bool BTree::EndUnlockedRead() {
    if (!unlockedRead) return false;
    unlockedRead = false;
    readDepth = 0;
    return UnchangedInFile();
}

void BTree::SaveRoot() {
    ++generation;
    // 0xFFFF means "not known" in memory, so it is never written.
    if (entryOffset == kNoEntry) ThrowError(kErrInternal, attribute, volume->Name());
    // The count moves only once the entry is written, so that a failed write
    // doesn't make the next refresh take the old entry for another's change.
    const uint16_t next = changeCount >= 0xFFFE ? 0 : uint16_t(changeCount + 1);
    uint8_t entry[volume_format::kKeyRootSize];
    Put16(entry + volume_format::kKeyRootCounter, next);
    Put32(entry + volume_format::kKeyRootBlock, root);
    Put16(entry + volume_format::kKeyRootArea, area);
    Put16(entry + volume_format::kKeyRootAttribute, attribute);
    DataBaseVolumeIO io(volume, entryOffset, volume_format::kKeyRootSize);
    io.Write(entry, sizeof entry);
    changeCount = next;
}
