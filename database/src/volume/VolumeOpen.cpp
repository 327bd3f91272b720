// A volume as a member of databases: opening with its structure and index
// trees, flags and the permanent main-key read lock, document lookup.
#include <cstring>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/btree/BTree.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace volume_format;

namespace {

constexpr int32_t kSharingViolation = 32;  // system error of a refused share mode
constexpr uint32_t kCopyChunk = 4096;

MainKeyFactory gMainKeyFactory = nullptr;
WordIndexFactory gWordIndexFactory = nullptr;

}  // namespace

void SetMainKeyFactory(MainKeyFactory factory) { gMainKeyFactory = factory; }

void SetWordIndexFactory(WordIndexFactory factory) { gWordIndexFactory = factory; }

MainKeyFactory GetMainKeyFactory() { return gMainKeyFactory; }

void DataBaseVolume::Open(const char* fileName, OpenSharing sharing, OpenAccess access, OpenTolerance tolerance) {
    try {
        OpenFile(fileName, sharing, access);
    } catch (const Error& e) {
        // Another process has the file open: say so in the database's terms.
        if (sharing == OpenSharing::kExclusive &&
            (e.Code() == kErrSharing || (e.Code() == kErrOpen && e.Argument() == kSharingViolation)))
            ThrowError(kErrExclusiveOpen, 0, fileName);
        throw;
    }

    {
        uint32_t block = ReadHeaderLong(kOffStructure);
        DataBaseVolumeIO io(this, block, kRecordStructure, DataBaseVolumeIO::Frame::kRead);
        VirtualText text;
        uint8_t chunk[kCopyChunk];
        for (uint32_t left = io.Length(); left > 0;) {
            uint32_t n = left < kCopyChunk ? left : kCopyChunk;
            io.Read(chunk, n, MustFill::Yes);
            text.Write(chunk, n);
            left -= n;
        }
        DefAreas* own = DefAreas::FromRecord(text, io.Check(), Name());
        SetStructure(own);
        own->Release();  // the volume's reference is the one left
    }

    try {
        LoadKeyRoots(kDetailKeyRootsCheck);
        CreateIndexes();
    } catch (const Error&) {
        if (tolerance == OpenTolerance::kStrict) throw;
        Close();
    }
}

void DataBaseVolume::CreateIndexes() {
    if (!mainKey && gMainKeyFactory) {
        mainKey = gMainKeyFactory(*this);
        if (!mainKey) ThrowError(kErrNoMemory);
        mainTree = dynamic_cast<BTree*>(mainKey);
    }
    if (!wordIndex && gWordIndexFactory && !HasNoWordIndex()) {
        wordIndex = gWordIndexFactory(*this);
        if (!wordIndex) ThrowError(kErrNoMemory);
    }
    if (structure) {
        for (uint32_t i = 0; i < structure->Count(); ++i)
            CreateAttributeIndexes(*structure->AreaAt(i), structure->NumberAt(i));
    }

    if (keyRootsCount) {
        DataBaseVolumeIO io(this, ReadHeaderLong(kOffKeyRoots), kRecordKeyRoots, DataBaseVolumeIO::Frame::kRead);
        for (uint32_t i = 0; i < keyRootsCount; ++i) {
            uint32_t offset = io.Tell();
            uint8_t e[kKeyRootSize];
            io.Read(e, kKeyRootSize, MustFill::Yes);
            const uint16_t area = Get16(e + kKeyRootArea), attribute = Get16(e + kKeyRootAttribute);
            // The entry's ordinal chooses the tree's lock region.
            if (area == kVolumeArea && attribute == 0) {
                if (mainKey) mainKey->SetRootEntry(offset, i);
            } else if (BTree* tree = FindIndex(area, attribute)) {
                tree->SetRootEntry(offset, i);
            }
        }
    }
    // A structure may call an attribute indexed that the key roots have no
    // entry for: such a tree would share another's lock region and has no
    // root to keep. Without it saves skip the index and searches read the
    // documents.
    for (IndexDescr& d : indexes) {
        if (d.tree && d.tree->EntryOffset() == BTree::kNoEntry) {
            delete d.tree;
            d.tree = nullptr;
        }
    }
    UpdateSharedState(1);
}

void DataBaseVolume::Close() {
    try {
        UpdateSharedState(0);
    } catch (const Error&) {
        // The lock goes with the file anyway.
    }
    delete mainKey;
    mainKey = nullptr;
    mainTree = nullptr;
    delete wordIndex;
    wordIndex = nullptr;
    for (IndexDescr& d : indexes) {
        delete d.tree;
        d.tree = nullptr;
    }
    indexes.Free();
    BTree::ForgetPackedLeaves(this);
    unlisted = Unlisted{};
    shortRecords.Clear();
    UnmapKeyRoots();
}

void DataBaseVolume::SetFlags(uint32_t newFlags) {
    const bool was = IsSharedRead(flags), will = IsSharedRead(newFlags);
    if (was == will || !mainKey) {
        flags = newFlags;
        return;
    }
    if (will) {
        mainKey->LockRead();
        flags = newFlags | kVolumeSharedReadHeld;
    } else {
        const uint32_t held = flags & kVolumeSharedReadHeld;
        flags &= ~kVolumeSharedReadHeld;
        if (held) mainKey->UnlockRead();
        flags = newFlags & ~kVolumeSharedReadHeld;
    }
}

void DataBaseVolume::UpdateSharedState(int take) {
    if (!mainKey || !IsSharedRead(flags)) return;
    if (take) {
        if (flags & kVolumeSharedReadHeld) return;
        mainKey->LockRead();
        flags |= kVolumeSharedReadHeld;
    } else if (flags & kVolumeSharedReadHeld) {
        flags &= ~kVolumeSharedReadHeld;
        mainKey->UnlockRead();
    }
}

bool MainKeyIndex::Lookup(uint32_t number, Entry& entry) {
    if (SurelyAbsent(number)) return false;
    MainKeyReadLock lock(*this);
    // The set answers for numbers this volume does not hold without a page read.
    if (!PresentSet().Contains(number)) return false;
    return FindEntry(number, entry) && entry.block != kNoRecord;
}

bool DataBaseVolume::LocateDocument(uint32_t number, uint32_t& block) {
    MainKeyIndex::Entry entry{};
    if (!mainKey || !mainKey->Lookup(number, entry)) return false;
    block = entry.block;
    return true;
}

void DataBaseVolume::SetStructure(DefAreas* newStructure) {
    if (newStructure) newStructure->AddRef();
    DefAreas* old = structure;
    structure = newStructure;
    if (old) old->Release();
}

bool DataBaseVolume::HasNoWordIndex() {
    DataBaseVolumeIO io(this, kOffNoWordIndex, 2u);
    uint8_t bytes[2];
    io.Read(bytes, 2, MustFill::Yes);
    return Get16(bytes) != 0;
}

uint16_t DataBaseVolume::UpdateNumber() {
    DataBaseVolumeIO io(this, kOffUpdateNumber, 2u);
    uint8_t bytes[2];
    io.Read(bytes, 2, MustFill::Yes);
    return Get16(bytes);
}

void DataBaseVolume::ReadHeader(uint8_t* buffer) {
    Seek(0);
    Read(buffer, kHeaderSize, MustFill::Yes);
}
