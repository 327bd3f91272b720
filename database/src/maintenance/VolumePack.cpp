// Packing a volume: index records are dropped, damage cleared, the records
// left moved towards the start of the file and every document entered anew
// into fresh indexes, the word index built in bulk. The pack works in place
// on a file whose whole former state waits in a copy beside it, so that a
// failure or a killed process never leaves a half-packed volume for good.
//
// The allocation map stays locked and the volume keeps every cached page
// (flag 0x40) while the records move: a page written meanwhile would take a
// free place that the walk may still reach and free as an old index page.
//
// INVARIANTS
//
// 1. The whole former file stands beside the volume (name + ".unpacked")
//    before the pack writes a byte, and goes only after the packed file,
//    maps included, is on disk. The copy is written under a "~" name and
//    renamed when complete, so a copy under the real name is always whole.
//    At every step the volume or the copy is a whole volume: a pack that
//    fails puts the copy back itself, and after a kill the next process
//    that opens the volume alone puts it back (PutBackUnpacked).
// 2. Documents: every document the main key names that reads whole comes
//    out with its number and its bytes (those in drop excepted); deleted
//    numbers stay deleted and taken. A record moves only towards the start
//    and only over blocks the walk has read, so nothing is written over
//    before it is read; the records the header names keep their blocks.
// 3. Keys: every tree is made anew from the documents entered, and the new
//    key roots carry the highest change count any old tree had, so every
//    process drops what it cached of the old trees. The word index comes
//    from the saved old keys only when they cover the documents entered as
//    they named them, else from the texts.
// 4. The map: locked for the whole pack; written back when the pack is
//    whole, dropped with the file put back when it fails. Blocks of a
//    record a damaged map called free are marked used before the walk.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/Crc16.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/wordindex/WordPlaces.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKey.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/wordindex/WordsPositions.h"
#include "database/fields/TempIndexPool.h"
#include "maintenance/GatheredKeys.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/PackTable.h"
#include "maintenance/PackWordKeys.h"
#include "maintenance/RecordKeys.h"
#include "maintenance/VolumeMaintenance.h"
#include "volume/RecordWalkScope.h"
#include "platform/files.h"

using namespace volume_format;
using namespace volume_maintenance;

namespace {

constexpr uint16_t kMainKeyAttribute = 0;
constexpr uint32_t kCopyPiece = 4096;  // a record moves in pieces of this size

bool IsIndexRecord(uint8_t type) {
    return type == kRecordPage || type == kRecordPackedPage || type == kRecordDocSet || type == kRecordKeyRoots;
}

// Whether the record at block is one the header names: the structure, the
// language data or the reserved record. Other records of these types are
// left over.
bool IsNamedRecord(const uint8_t* header, uint8_t type, uint32_t block) {
    switch (type) {
        case kRecordStructure:
            return Get32(header + kOffStructure) == block;
        case kRecordLanguage:
            return Get32(header + kOffLanguage) == block;
        case kRecordReserved:
            return Get32(header + kOffReserved) == block;
        default:
            return false;
    }
}

// The allocation-map lock held for a whole pack: released with the maps
// written back when the pack is whole, dropped with them when it fails (the
// file is put back then).
class PackMapLock {
public:
    explicit PackMapLock(AllocationMapHash& maps) : maps(maps) { maps.Lock(); }
    ~PackMapLock() {
        if (!held) return;
        try {
            maps.Unlock();
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    PackMapLock(const PackMapLock&) = delete;
    PackMapLock& operator=(const PackMapLock&) = delete;

    void Unlock() {
        held = false;
        maps.Unlock();
    }
    // Drops the changes: for a failure before anything but the maps changed.
    void Abandon() {
        held = false;
        maps.Abandon();
    }

private:
    AllocationMapHash& maps;
    bool held = true;
};

// Every entry of the main key: deleted numbers into deleted, the others into
// the table. What cannot be read is left out.
void ReadMainKey(BTree* tree, PackTable& table, DocArray& deleted) {
    if (!tree) return;
    try {
        BTreeReadLock lock(tree);
        uint8_t key[MainKey::kEntrySize] = {};
        auto take = [&](const uint8_t* k) {
            const MainKeyIndex::Entry e = MainKey::UnpackEntry(k);
            if (e.block == MainKeyIndex::kNoRecord) {
                deleted.Insert(e.number);
            } else {
                table.Add(e.number, e.block);
            }
        };
        if (!tree->First(key)) return;
        take(key);
        // A leaf's entries at a time under one pin of its page, not a step
        // of Next per entry.
        constexpr uint32_t kBatchKeys = 256;
        using Take = decltype(take);
        auto each = [](const void* k, void* to) { (*static_cast<Take*>(to))(static_cast<const uint8_t*>(k)); };
        while (tree->NextKeys(key, nullptr, kBatchKeys, each, &take, 0) == kBatchKeys) {
        }
    } catch (const Error&) {
        // A damaged tree ends the walk: what was found so far is kept.
    }
}

// Moves a record as far towards the start as first fit allows (never past
// where it is: its own blocks are free again) and answers its new block,
// piece by piece through the file: for records the walk does not hold in
// memory. The file then stands after the frame at the new block.
uint32_t MoveRecord(DataBaseVolume& volume, uint32_t block, uint32_t length, uint8_t type, uint16_t check,
                    uint8_t* piece) {
    volume.FreeBlocks(block, volume.BlocksForLength(length));
    const uint32_t to = volume.AllocateRecord(length, type, check);
    if (to == block) return to;
    // From the front: the new place lies before the old one, so each piece
    // is read before anything is written over it.
    DataBaseVolumeIO from(&volume, block, type, DataBaseVolumeIO::Frame::kRead);
    DataBaseVolumeIO into(&volume, to, type, DataBaseVolumeIO::Frame::kRead);
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(kCopyPiece, length - done);
        from.ReadAt(piece, n, MustFill::Yes);
        into.WriteAt(piece, n);
        done += n;
    }
    uint16_t stored = 0;
    volume.ReadRecordHeader(to, type, stored);
    return to;
}

// The records the compacting walk moves, written in file order: a record
// whose new place follows the one before is added to the same write, so
// that a stretch of moved records goes to the file in one system call. The
// blocks between them get zeros. Every write goes before the walk's read
// position, and the file is read from anywhere else only after Flush.
class MovedRecords {
public:
    static constexpr uint32_t kWriteSize = 1 << 20;

    explicit MovedRecords(DataBaseVolume& volume) : volume(volume) {}

    // Writes frame and data at the first byte of the block at offset.
    void Add(uint32_t offset, const uint8_t* frame, const uint8_t* data, uint32_t length) {
        const uint32_t size = uint32_t(volume.BlocksForLength(length) * volume.BlockSize());
        if (!bytes.empty() && (offset != start + bytes.size() || bytes.size() + size > kWriteSize)) Flush();
        if (bytes.empty()) start = offset;
        const size_t at = bytes.size();
        try {
            bytes.resize(at + size);
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
        memcpy(&bytes[at], frame, kFrameSize);
        memcpy(&bytes[at + kFrameSize], data, length);
        // A record of a spanning volume may end in the last block of the
        // file, whose padding the file need not hold.
        last = uint32_t(at) + kFrameSize + length;
    }

    void Flush() {
        if (bytes.empty()) return;
        volume.SetBuffered(0);
        volume.Seek(start);
        volume.Write(bytes.data(), last);
        bytes.clear();
    }

private:
    DataBaseVolume& volume;
    std::vector<uint8_t> bytes;
    uint32_t start = 0;  // file offset of bytes[0]
    uint32_t last = 0;   // bytes up to the end of the last record's data
};

// The file as it was before a pack waits beside the volume until the pack is
// whole on disk: a pack that fails puts it back itself, one whose process
// was killed leaves it for the next process that opens the volume alone.
// It is written under another name and renamed when complete, so that a
// copy under this name is always a whole one.
std::string UnpackedName(const char* volumeName) { return std::string(volumeName ? volumeName : "") + ".unpacked"; }

constexpr uint32_t kCopyChunk = 1u << 20;  // the copy goes in few large reads and writes

// Copies size bytes from the start of from over the start of to and cuts to
// at size.
void CopyWhole(File& from, File& to, uint32_t size) {
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kCopyChunk]);
    if (!chunk) ThrowError(kErrNoMemory);
    from.Seek(0);
    to.Seek(0);
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(kCopyChunk, size - done);
        from.Read(chunk.get(), n, MustFill::Yes);
        if (to.Write(chunk.get(), n) != n) ThrowError(kErrDiskFull, 0, to.Name());
        done += n;
    }
    to.SetSize(size);
}

// Writes the whole copy of the volume beside it. A copy left under that name
// by a pack nobody put back yet is not overwritten: the volume may be the
// half-packed one, and the copy the last whole state.
void SaveUnpacked(DataBaseVolume& volume, const std::string& name) {
    if (_access(name.c_str(), 0) == 0) ThrowError(kErrSharing, 0, name.c_str());
    const std::string partial = name + "~";
    File copy;
    copy.Create(partial.c_str(), 1);
    try {
        CopyWhole(volume, copy, volume.Size());
        if (_commit(copy.Handle()) != 0) copy.ThrowIoError(kErrWrite);
        copy.Close();
    } catch (...) {
        try {
            copy.Close(OnClose::Delete);
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    if (!MoveFileExA(partial.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING))
        ThrowError(kErrCreate, int32_t(GetLastError()), name.c_str());
}

// Whether the copy reads as a volume: a header with the volume signature.
bool ReadsAsVolume(File& copy) {
    const uint32_t size = copy.Size();
    if (size < kHeaderSize) return false;
    uint8_t header[sizeof kSignature] = {};
    copy.Seek(0);
    copy.Read(header, sizeof header, MustFill::Yes);
    return memcmp(header, kSignature, sizeof kSignature) == 0;
}

// Writes the copy at name back over the volume and removes it. A copy that
// is no volume is not ours to trust: it stays, the volume untouched.
void PutBack(DataBaseVolume& volume, const std::string& name) {
    File copy;
    copy.Open(name.c_str(), 1);
    if (!ReadsAsVolume(copy)) return;
    CopyWhole(copy, volume, copy.Size());
    copy.Close(OnClose::Delete);
}

// After a pack stopped at the record of block reached: the documents the
// walk has not reached keep their records where they were, so their main-key
// entries come back, and their numbers stay taken. Failures are dropped:
// the next pack finds the records anyway.
void RestoreUnreached(DataBaseVolume& volume, const PackTable& table, const DocArray& met, const DocArray* drop,
                      uint32_t reached) {
    BTree* tree = volume.FindIndex(kVolumeArea, kMainKeyAttribute);
    MainKeyIndex* key = volume.GetMainKey();
    if (!tree || !key) return;
    for (uint32_t i = 0; i < table.Count(); ++i) {
        const PackTable::Entry& e = table.At(i);
        if (e.block <= reached || met.Contains(e.number) || (drop && drop->Contains(e.number)) ||
            key->DeletedSet().Contains(e.number))
            continue;
        try {
            uint16_t check = 0;
            volume.ReadRecordHeader(e.block, kRecordDocument, check);
            uint8_t entry[MainKey::kEntrySize];
            MainKey::PackEntry(MainKeyIndex::Entry{e.number, e.block, check}, entry);
            tree->Insert(entry);
        } catch (const Error&) {
            // A damaged record is left out of the new main key; the pack goes on.
        }
    }
}

// The keys of the documents the compacting walk enters, gathered and written
// as new trees bottom-up once the walk is over instead of inserted one by
// one: the main key's entries (those of deleted numbers among them) and the
// keys of every other tree a document names. A main key of another class
// takes its entries by insert.
class PackKeys {
public:
    // The deleted numbers keep their entries; the main key's sets know them
    // from here on, so that records of them give way. Requires: the main
    // tree, when there is one, is write-locked and empty.
    PackKeys(MainKeyIndex* key, BTree* mainTree, const DocArray& deleted, Locks& locks)
        : main(dynamic_cast<MainKey*>(key)), mainTree(mainTree), locks(locks) {
        if (!mainTree) return;
        for (int32_t i = 0; i < deleted.Count(); ++i) Enter({deleted.GetAt(uint32_t(i)), MainKeyIndex::kNoRecord, 0});
        if (main && static_cast<BTree*>(main) == mainTree) {
            main->NoteBuiltEntries(entries);
        } else {
            main = nullptr;
            InsertEntries();
        }
    }

    // The keys pool holds to be inserted and the main-key entry.
    void Enter(TempIndexPool& pool, const MainKeyIndex::Entry& entry) {
        uint32_t block = 0, offset = 0;
        GatheredKeys* last = nullptr;
        for (TempIndexPool::Record* r = pool.NextRecord(nullptr, block, offset); r;
             r = pool.NextRecord(r, block, offset)) {
            if (!(r->kind & TempIndexPool::kHoldsNow)) continue;
            if (!last || &last->Tree() != r->tree) last = Of(*r->tree);
            last->Add(r->Key());
        }
        if (mainTree) Enter(entry);
        if (mainTree && !main) InsertEntries();
    }

    // The same for the keys of a scanned record, which need no pool.
    void Enter(RecordKeyScan& scan, const MainKeyIndex::Entry& entry) {
        struct To {
            PackKeys* keys;
            GatheredKeys* last;
        } to{this, nullptr};
        scan.EnterKeys(
            [](BTree& tree, const uint8_t* key, void* into) {
                To& t = *static_cast<To*>(into);
                if (!t.last || &t.last->Tree() != &tree) t.last = t.keys->Of(tree);
                t.last->Add(key);
            },
            &to);
        if (mainTree) Enter(entry);
        if (mainTree && !main) InsertEntries();
    }

    // Writes every tree. Requires: the walk is over.
    void Build() {
        for (auto& tree : trees) tree->Build();
        if (!main || entries.empty()) return;
        main->NoteBuiltEntries(std::vector<MainKeyIndex::Entry>(entries.begin() + deletedCount, entries.end()));
        // Numbers in order, each once: the walk enters a number once and
        // never one that is deleted.
        std::sort(entries.begin(), entries.end(),
                  [](const MainKeyIndex::Entry& a, const MainKeyIndex::Entry& b) { return a.number < b.number; });
        AllocationMapLock maps(main->Volume()->AllocationMap());
        FixedKeyIndexBuilder builder(main, IndexBuilder::Pages::kQueued);
        uint8_t key[MainKey::kEntrySize];
        for (const MainKeyIndex::Entry& e : entries) {
            MainKey::PackEntry(e, key);
            builder.AddKey(key, BTree::RecordBuffer(), BTree::WorkArea());
        }
        builder.Finish(BTree::RecordBuffer(), BTree::WorkArea());
        maps.Unlock();
        main->SaveRoot();
        entries.clear();
    }

    // After a walk that stopped: the main key gets the entries gathered so
    // far, as inserting them one by one would have left it. Failures are
    // dropped.
    void Abandon() {
        try {
            InsertEntries();
        } catch (const Error&) {
            // The walk stopped on an error already on its way; what could be kept was kept.
        }
    }

private:
    void Enter(const MainKeyIndex::Entry& entry) {
        try {
            entries.push_back(entry);
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
        if (entry.block == MainKeyIndex::kNoRecord) ++deletedCount;
    }

    void InsertEntries() {
        uint8_t key[MainKey::kEntrySize];
        for (; inserted < entries.size(); ++inserted) {
            MainKey::PackEntry(entries[inserted], key);
            mainTree->Insert(key);
        }
    }

    // The gathered keys of tree, write-locked with the first of them.
    GatheredKeys* Of(BTree& tree) {
        for (auto& t : trees)
            if (&t->Tree() == &tree) return t.get();
        locks.Add(&tree);
        locks.LockAll();
        trees.push_back(std::make_unique<GatheredKeys>(tree));
        return trees.back().get();
    }

    MainKey* main;  // null: entries go in by insert
    BTree* mainTree;
    Locks& locks;
    std::vector<MainKeyIndex::Entry> entries;  // deleted ones first, then in walk order
    size_t deletedCount = 0;
    size_t inserted = 0;  // entries inserted so far
    std::vector<std::unique_ptr<GatheredKeys>> trees;
};

}  // namespace

// The attributes of the structure that have an index.
std::vector<IndexedAttribute> IndexedAttributes(const DefAreas& structure) {
    std::vector<IndexedAttribute> indexed;
    for (uint32_t a = 0; a < structure.Count(); ++a) {
        const DefFields* fields = structure.AreaAt(a);
        for (uint32_t i = 0; i < fields->Count(); ++i)
            if (fields->AttributeAt(i)->flags & DefNumField::kIndexed)
                indexed.push_back({structure.NumberAt(a), fields->NumberAt(i)});
    }
    return indexed;
}

// Whether the document record at block reads whole as the document number
// (a record without an own number counts as that number's).
static bool RecordReadsAs(DataBaseVolume& volume, DataBase* database, uint32_t block, uint32_t number) {
    try {
        DataBaseVolumeIODoc record(&volume, block);
        Doc doc(database);
        doc.ReadFromRecord(record);
        return doc.Number() == number || doc.Number() == 0;
    } catch (const Error&) {
        return false;
    }
}

// Data bytes from the start of the body to a file offset, the maps of the
// groups before it not counted: what a record stream has read between two
// offsets, where a record runs over the maps of the next groups. An offset
// inside a map counts as the map's start.
static uint64_t DataPosition(const DataBaseVolume& volume, uint64_t offset) {
    const uint64_t body = offset - kHeaderSize;
    const uint64_t group = body / volume.GroupSize(), inGroup = body % volume.GroupSize();
    return group * volume.DataBytesPerGroup() + (inGroup > volume.MapSize() ? inGroup - volume.MapSize() : 0);
}

// A document the main key names that reads whole as its number, but not as
// long as its frame says (a damaged length: zero, short, past the file or
// over the next document) gets the length it read, when its blocks reach no
// other named document: the walks would else take it for damage or cut it.
// Only the length is written; the check value covers the data alone. Its
// blocks are marked used whatever the map said: the walks visit used blocks
// only, and a damaged map must not lose a document that reads.
void DataBaseVolume::KeepNamedDocuments(DataBase* database, PackTable& table) {
    // In file order, so that the file is read ahead once from front to back.
    std::vector<PackTable::Entry> entries(table.Count());
    for (uint32_t i = 0; i < table.Count(); ++i) entries[i] = table.At(i);
    // Numbers saved one after another mostly lie in file order already.
    auto byBlock = [](const PackTable::Entry& a, const PackTable::Entry& b) { return a.block < b.block; };
    if (!std::is_sorted(entries.begin(), entries.end(), byBlock))
        std::stable_sort(entries.begin(), entries.end(), byBlock);
    std::vector<uint32_t> starts;
    for (const PackTable::Entry& e : entries) starts.push_back(e.block);
    table.soundStarts.clear();
    table.otherStarts.clear();
    auto note = [&](std::vector<uint32_t>& to, uint32_t block) {
        try {
            to.push_back(block);
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
    };
    RecordWalkScope walk(*this);
    Doc doc(database);
    const uint32_t perGroup = BlocksPerGroup();
    auto allUsed = [&](uint32_t first, uint32_t count) {
        for (uint64_t block = first, end = uint64_t(first) + count; block < end;) {
            MapBlockRef ref(allocationMap, uint32_t(block / perGroup));
            for (uint32_t k = uint32_t(block % perGroup); k < perGroup && block < end; ++k, ++block)
                if (!ref.Used(k)) return false;
        }
        return true;
    };
    // Data that give the check value of their frame, on blocks the maps hold
    // and up to no other named document, are as long as the frame says: such
    // a record has nothing to mend, and is read as a document only once, by
    // the pack's walk.
    auto sound = [&](uint32_t block, uint32_t length, uint16_t check, bool clear) {
        const uint32_t blocks = BlocksForLength(length);
        const uint64_t first = BlockOffset(block) + kFrameSize;
        if (!length || !clear || blocks >= perGroup || first > UINT32_MAX || !RecordFits(block, length, false))
            return false;
        const uint8_t* bytes = WalkBytes(uint32_t(first), length);
        if (bytes && Crc16(bytes, length, 0) == check && allUsed(block, blocks)) return true;
        // Read as a document after all, from its first data byte.
        SetBuffered(0);
        Seek(uint32_t(first));
        return false;
    };
    // Whether the entry's record ends up a sound document frame on used
    // blocks, as the first walk asks of the starts it must not run over.
    auto keep = [&](const PackTable::Entry& e) {
        uint16_t check = 0;
        const uint32_t length = WalkRecordHeader(e.block, kRecordDocument, check);
        auto next = std::upper_bound(starts.begin(), starts.end(), e.block);
        const bool clear = next == starts.end() || *next >= uint64_t(e.block) + BlocksForLength(length);
        if (sound(e.block, length, check, clear)) return true;
        const uint64_t first = BlockOffset(e.block) + kFrameSize;
        DataBaseVolumeIOReindex record(this, e.block, length, check);
        doc.ReadFromRecord(record);
        if (doc.Number() != e.number && doc.Number() != 0) return false;
        const uint64_t read = DataPosition(*this, Tell()) - DataPosition(*this, first);
        if (read == 0 || read > UINT32_MAX) return false;
        const uint64_t readEnd = uint64_t(e.block) + BlocksForLength(uint32_t(read));
        if (!RecordFits(e.block, uint32_t(read), false) || (next != starts.end() && *next < readEnd)) return false;
        if (read != length) {
            uint8_t bytes[4];
            Put32(bytes, uint32_t(read));
            SetBuffered(0);
            Seek(uint32_t(BlockOffset(e.block)) + kFrameLength);
            Write(bytes, 4);
            walk.Forget();
        }
        MarkUsed(e.block, BlocksForLength(uint32_t(read)));
        return true;
    };
    for (const PackTable::Entry& e : entries) {
        bool proven = false;
        try {
            proven = keep(e);
        } catch (const Error&) {
            // A record that cannot be read is not proven and is not kept.
        }
        note(proven ? table.soundStarts : table.otherStarts, e.block);
    }
}

// --- The document table ---

void PackTable::Add(uint32_t number, uint32_t block) {
    try {
        entries.push_back({number, block});
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    byBlock = false;
}

uint32_t PackTable::NumberAtBlock(uint32_t block) {
    if (!byBlock) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.block < b.block; });
        byBlock = true;
    }
    auto at =
        std::lower_bound(entries.begin(), entries.end(), block, [](const Entry& e, uint32_t b) { return e.block < b; });
    return at != entries.end() && at->block == block ? at->number : 0;
}

uint32_t PackTable::BlockOf(uint32_t number) {
    auto byNumberOrder = [](const Entry& a, const Entry& b) { return a.number < b.number; };
    if (byNumber.size() != entries.size()) {
        byNumber = entries;
        if (!std::is_sorted(byNumber.begin(), byNumber.end(), byNumberOrder))
            std::stable_sort(byNumber.begin(), byNumber.end(), byNumberOrder);
        lastFound = 0;
    }
    // The walk meets the numbers mostly in order: the entry after the last
    // one found is tried before a search.
    const size_t next = lastFound + 1;
    if (next < byNumber.size() && byNumber[next].number == number && byNumber[lastFound].number != number) {
        lastFound = next;
        return byNumber[next].block;
    }
    auto at = std::lower_bound(byNumber.begin(), byNumber.end(), number,
                               [](const Entry& e, uint32_t n) { return e.number < n; });
    if (at == byNumber.end() || at->number != number) return kNoRecord;
    lastFound = size_t(at - byNumber.begin());
    return at->block;
}

void PackTable::Clear() {
    std::vector<Entry>().swap(byNumber);
    std::vector<Entry>().swap(entries);
    std::vector<uint32_t>().swap(soundStarts);
    std::vector<uint32_t>().swap(otherStarts);
    byBlock = false;
}

// --- Packing ---

void DataBaseVolume::PutBackUnpacked() {
    const std::string unpacked = UnpackedName(Name());
    const std::string partial = unpacked + "~";
    const bool whole = _access(unpacked.c_str(), 0) == 0;
    if (!whole && _access(partial.c_str(), 0) != 0) return;
    // Every user-slot byte held: no other process has the file open, so the
    // pack that left the copy is not running any more.
    try {
        LockRange(kUserSlotBase, kUserSlots);
    } catch (const Error&) {
        return;
    }
    try {
        // A copy the pack did not finish is no state of the volume: the pack
        // had not touched the volume yet.
        if (_access(partial.c_str(), 0) == 0) DeleteFileA(partial.c_str());
        if (whole) PutBack(*this, unpacked);
    } catch (...) {
        try {
            UnlockRange(kUserSlotBase, kUserSlots);
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    UnlockRange(kUserSlotBase, kUserSlots);
}

void DataBaseVolume::Pack(DataBase* database, DataBaseYield* progress, const DocArray* drop) {
    // Documents go back into a main key: without one nothing could hold them.
    if (!structure || !GetMainKeyFactory()) ThrowError(kErrInternal, 0, Name());
    PackMapLock maps(allocationMap);
    const std::string unpacked = UnpackedName(Name());
    SaveUnpacked(*this, unpacked);
    try {
        bool wordsLeft;
        {
            VolumeFlagScope packing(*this, kVolumePacking);
            wordsLeft = PackInPlace(database, progress, drop);
        }
        if (wordsLeft) MakeWordIndex(database, progress, true);
        // The maps go to the file and the file to the disk before the copy
        // goes: without the copy the packed file must be whole.
        allocationMap.Flush();
        if (_commit(Handle()) != 0) ThrowIoError(kErrWrite);
        if (!DeleteFileA(unpacked.c_str())) ThrowError(kErrDelete, int32_t(GetLastError()), unpacked.c_str());
    } catch (...) {
        // Whatever the pack wrote goes: the file is put back as it was, and
        // the volume reads its header, key roots and trees again. When that
        // fails the copy stays for the next open.
        Close();
        try {
            PutBack(*this, unpacked);
            allocationMap.Clear();
            ReadHeaderInfo();
            LoadKeyRoots(kDetailKeyRootsCheck);
            CreateIndexes();
        } catch (const Error&) {
            // The volume as it was is put back as far as it goes; the pack's own error goes on.
        }
        maps.Abandon();
        throw;
    }
    maps.Unlock();
    RebuildWordPlaces(this, database);
}

// The documents with a delta field, once the main key holds every other
// document: their entries first (a base may be one of them), then each read
// and entered as a rebuild would; one that does not read even now is
// dropped as the walk drops such a document. Requires: the walk is over
// (nothing read ahead).
static void EnterDeltas(DataBaseVolume& volume, DataBase* database, Locks& locks, PackTable& table) {
    const std::vector<PackTable::Delta>& deltas = table.deltas;
    DocArray& entered = table.entered;
    const Doc::Words words = table.enterWords ? Doc::Words::kEnter : Doc::Words::kLeave;
    using Delta = PackTable::Delta;
    BTree* mainTree = volume.FindIndex(kVolumeArea, kMainKeyAttribute);
    if (deltas.empty() || !mainTree) return;
    uint8_t key[MainKey::kEntrySize];
    for (const Delta& d : deltas) {
        MainKey::PackEntry({d.number, d.block, d.check}, key);
        mainTree->Insert(key);
    }
    Doc doc(database);
    for (const Delta& d : deltas) {
        bool read = true;
        try {
            volume.SetBuffered(0);
            volume.Seek(uint32_t(volume.BlockOffset(d.block)) + kFrameSize);
            DataBaseVolumeIOReindex record(&volume, d.block, d.length, d.check);
            if (words == Doc::Words::kEnter) {
                doc.ReadFromRecord(record);
            } else {
                doc.ReadIndexFieldsFromRecord(record);
            }
            if (doc.Number() == 0) doc.SetOwnNumberField(d.number);
        } catch (const Error& e) {
            if (!IsDocumentFault(e)) throw;
            read = false;
        }
        if (read && doc.Number() == d.number) {
            doc.ReindexInVolume(&locks, &volume, d.block, words);
        } else {
            MainKey::PackEntry({d.number, d.block, d.check}, key);
            mainTree->Delete(key);
            AllocationMapLock maps(volume.AllocationMap());
            volume.FreeBlocks(d.block, volume.BlocksForLength(d.length));
            maps.Unlock();
            entered.Remove(d.number);
        }
        doc.Clear();
    }
}

bool DataBaseVolume::PackInPlace(DataBase* database, DataBaseYield* progress, const DocArray* drop) {
    PackTable table;
    BTree* mainTree = FindIndex(kVolumeArea, kMainKeyAttribute);
    ReadMainKey(mainTree, table, table.deleted);
    // The old word index is read before its pages can be moved over.
    SavedWordKeys savedWords;
    WordsPositions* oldWords = WordsPositionsOf(this);
    table.enterWords = !oldWords || !savedWords.Save(*oldWords, database->Dictionaries());

    // The new key roots carry the highest change count any tree has had, so
    // that every process drops what it cached of the old trees.
    uint16_t counter = mainTree && mainTree->ChangeCount() != BTree::kUnknownCount ? mainTree->ChangeCount() : 0;
    auto raise = [&](BTree* tree) {
        try {
            tree->RefreshFromVolume();
        } catch (const Error&) {
            // A tree that cannot be read again keeps its count; the new roots still raise every other.
        }
        const uint16_t count = tree->ChangeCount();
        if (count != BTree::kUnknownCount && count > counter) counter = count;
    };
    if (wordIndex) raise(wordIndex);
    for (uint32_t i = 0; i < indexes.Count(); ++i)
        if (indexes[i].tree) raise(indexes[i].tree);
    Close();

    uint8_t header[kHeaderSize];
    const uint32_t fileSize = Size();
    ReadHeader(header);
    KeepNamedDocuments(database, table);
    PackFirstWalk(header, table, progress);

    Put16(header + kOffVersion, kVersionCurrent);
    Put32(header + kOffKeyRoots, kNoRecord);
    Put32(header + kOffPresentSet, 0);
    Put32(header + kOffDeletedSet, 0);
    // Before the trees are made: the link indexes' class follows the version.
    version = kVersionCurrent;
    spanning = 1;
    {
        VirtualText text;
        structure->Write(text);
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        WriteStructure(header, counter, text, indexed.data(), uint32_t(indexed.size()));
        CreateIndexes();
        ReadHeader(header);
    }

    Locks locks;
    mainTree = FindIndex(kVolumeArea, kMainKeyAttribute);
    if (mainTree) {
        locks.Add(mainTree);
        locks.LockAll();
    }
    if (wordIndex) {
        // Released with the set, so that a pack that stops still merges the
        // runs written so far into a consistent word index.
        locks.Add(wordIndex);
        locks.LockAll();
    }
    PackRecords(database, header, progress, drop, table, fileSize, locks);
    EnterDeltas(*this, database, locks, table);
    // Without the old keys, with a document the walk kept otherwise than its
    // entry named, or with one the old index lacks, the words are made from
    // the texts.
    bool wordsLeft = false;
    if (WordsPositions* words = WordsPositionsOf(this)) {
        if (table.enterWords) {
            words->MergeRuns(progress);
        } else if (table.allAsNamed && savedWords.Covers(table.entered)) {
            savedWords.Build(*words, table.entered, progress);
        } else {
            wordsLeft = true;
        }
    }
    table.Clear();

    ReleaseLocks(locks);
    database->FlushIndexes(progress);
    return wordsLeft;
}

void DataBaseVolume::PackFirstWalk(const uint8_t* header, const PackTable& table, DataBaseYield* progress) {
    const uint32_t fileSize = Size();
    // The records the header names keep their blocks whatever the map says:
    // the walk visits used blocks only, and a record it never met would be
    // written over by the first record the pack places.
    for (const auto& [offset, type] : {std::pair{kOffStructure, kRecordStructure}, std::pair{kOffLanguage, kRecordLanguage},
                                      std::pair{kOffReserved, kRecordReserved}}) {
        const uint32_t at = Get32(header + offset);
        try {
            uint8_t frame[kFrameSize];
            uint16_t check = 0;
            uint32_t length = 0;
            if (at != kNoRecord && ReadFrameAt(at, check, frame, length) && frame[kFrameType] == type &&
                length != 0 && RecordFits(at, length, false))
                MarkUsed(at, BlocksForLength(length));
        } catch (const Error&) {
            // A damaged record frame is not marked used: the pack treats its blocks as free.
        }
    }
    // Where the documents the main key names and the records the header
    // names start, when a sound frame of their type stands there: a length
    // that runs over one of them can't be right, and freeing or moving by it
    // would take that record along.
    RecordWalkScope walk(*this);
    std::vector<uint32_t> starts;
    auto addStart = [&](uint32_t at, uint8_t type) {
        try {
            uint8_t frame[kFrameSize];
            uint16_t check = 0;
            uint32_t length = 0;
            ReadFrameAt(at, check, frame, length);
            if (frame[kFrameType] == type && RecordFits(at, length, true)) starts.push_back(at);
        } catch (const Error&) {
            // A damaged record frame is no record start.
        }
    };
    {
        // The documents the first step vouched for are starts as they are;
        // the others are looked at in file order, as the file is read ahead.
        std::vector<std::pair<uint32_t, uint8_t>> candidates;
        for (uint32_t at : table.otherStarts) candidates.emplace_back(at, kRecordDocument);
        candidates.emplace_back(Get32(header + kOffStructure), kRecordStructure);
        candidates.emplace_back(Get32(header + kOffLanguage), kRecordLanguage);
        candidates.emplace_back(Get32(header + kOffReserved), kRecordReserved);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        try {
            starts.reserve(table.soundStarts.size() + candidates.size());
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
        starts.assign(table.soundStarts.begin(), table.soundStarts.end());
        for (const auto& [at, type] : candidates) addStart(at, type);
    }
    std::inplace_merge(starts.begin(), starts.begin() + ptrdiff_t(table.soundStarts.size()), starts.end());
    auto runsOverDocument = [&](uint32_t first, uint64_t end) {
        auto next = std::upper_bound(starts.begin(), starts.end(), first);
        return next != starts.end() && *next < end;
    };
    uint32_t block = 0;
    for (bool found = FindUsed(0, block); found;) {
        uint8_t frame[kFrameSize] = {};
        uint16_t check = 0;
        uint32_t length = 0;
        bool readable = true;
        try {
            ReadFrameAt(block, check, frame, length);
        } catch (const Error&) {
            readable = false;  // a map that claims blocks past the file's end
        }
        const uint8_t type = frame[kFrameType];
        const uint32_t blocks = readable ? BlocksForLength(length) : 1;
        // The record's last byte, found through the block it lies in, so
        // that the maps inside a record that spans groups count.
        const uint64_t last = uint64_t(kFrameSize) + length - 1;
        const uint64_t lastBlock = uint64_t(block) + last / uint32_t(blockSize);
        const bool inFile = readable && lastBlock <= UINT32_MAX &&
                            BlockOffset(uint32_t(lastBlock)) + last % uint32_t(blockSize) < fileSize;
        const bool fitsGroup = spanning || length <= dataBytesPerGroup;
        const bool ownBlocks = readable && !runsOverDocument(block, uint64_t(block) + blocks);
        uint64_t next;
        if (ownBlocks && length != 0 && (type == kRecordDocument || IsNamedRecord(header, type, block)) && inFile &&
            fitsGroup) {
            next = uint64_t(block) + blocks;
        } else if (ownBlocks && length != 0 && IsIndexRecord(type) && length < dataBytesPerGroup) {
            FreeBlocks(block, blocks);
            next = uint64_t(block) + blocks;
        } else {
            // Damage: its first block goes, and the next used block is read
            // as a frame in turn.
            FreeBlocks(block, 1);
            next = uint64_t(block) + 1;
        }
        ReportRecord(progress, kStringPackDatabase, *this, block, fileSize);
        found = next <= UINT32_MAX && WithWalkSize([&](uint32_t size) { return FindUsed(uint32_t(next), block, size); });
    }
}

void DataBaseVolume::PackRecords(DataBase* database, const uint8_t* header, DataBaseYield* progress,
                                 const DocArray* drop, PackTable& table, uint32_t fileSize, Locks& locks) {
    AllocationMapLock mapLock(allocationMap);
    WordsPositions* words = WordsPositionsOf(this);
    if (words && table.enterWords) words->BeginBulk();
    const Doc::Words enterWords = table.enterWords ? Doc::Words::kEnter : Doc::Words::kLeave;
    MainKeyIndex* key = mainKey;
    const uint32_t keyRootsBlock = Get32(header + kOffKeyRoots);

    DocArray& met = table.entered;  // numbers entered by this walk
    PackKeys keys(key, FindIndex(kVolumeArea, kMainKeyAttribute), table.deleted, locks);
    TempIndexPool pool;
    Doc doc(database);
    // Without its words a document gives only its keys and number, which
    // its bytes tell without making its fields.
    RecordKeyScan scan(*this, doc);
    bool scanned = false;  // whether the document record just moved was scanned
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kCopyPiece]);
    if (!piece) ThrowError(kErrNoMemory);
    // The walk reads the file ahead; the moved records go behind it.
    RecordWalkScope walk(*this);
    MovedRecords moved(*this);

    // The walk goes on behind the highest record kept so far: a record moved
    // into a gap before it must not be met again.
    uint32_t keptBlock = kNoRecord, keptLength = 0;
    uint8_t frame[kFrameSize];
    uint16_t check = 0;
    uint32_t block = 0, length = 0;
    auto keep = [&](uint32_t at, uint32_t len) {
        if (keptBlock == kNoRecord || at > keptBlock) {
            keptBlock = at;
            keptLength = len;
        }
    };
    // Moves the record at block; the file then stands at the first byte of
    // its data, where it was read from or, moved through the file, where it
    // went.
    auto move = [&](uint8_t type) {
        const uint32_t blocks = BlocksForLength(length);
        const uint32_t data = uint32_t(BlockOffset(block)) + kFrameSize;
        const uint8_t* bytes = blocks < BlocksPerGroup() ? WalkBytes(data, length) : nullptr;
        // The records the first step vouched for (their bytes give their
        // check value, or read whole) reach the walk unchanged.
        scanned = bytes && type == kRecordDocument && enterWords == Doc::Words::kLeave &&
                  scan.Scan(bytes, length, check,
                            std::binary_search(table.soundStarts.begin(), table.soundStarts.end(), block));
        if (!bytes) {
            moved.Flush();
            const uint32_t to = MoveRecord(*this, block, length, type, check, piece.get());
            // Written through the file: what was read ahead may be stale.
            walk.Forget();
            return to;
        }
        FreeBlocks(block, blocks);
        const uint32_t to = ReserveRecord(length, type);
        SetBuffered(0);
        if (to != block) moved.Add(SeekBlock(to), frame, bytes, length);
        Seek(data);
        return to;
    };
    uint32_t reached = 0;  // block of the record being handled
    try {
        for (bool found = FirstRecord(check, frame, block, length); found;) {
            reached = block;
            const uint8_t type = frame[kFrameType];
            const uint32_t blocks = BlocksForLength(length);
            if (type == kRecordKeyRoots && block == keyRootsBlock) {
                keep(block, length);  // written for this pack: it stays where it is
            } else if (IsIndexRecord(type) ||
                       ((type == kRecordStructure || type == kRecordLanguage || type == kRecordReserved) &&
                        !IsNamedRecord(header, type, block))) {
                FreeBlocks(block, blocks);
            } else {
                const uint32_t to = move(type);
                switch (type) {
                    case kRecordStructure:
                        WriteHeaderLong(kOffStructure, to);
                        keep(to, length);
                        break;
                    case kRecordLanguage:
                        WriteHeaderLong(kOffLanguage, to);
                        keep(to, length);
                        break;
                    case kRecordReserved:
                        WriteHeaderLong(kOffReserved, to);
                        keep(to, length);
                        break;
                    case kRecordDocument: {
                        bool entered = scanned, delta = false;
                        if (!scanned) {
                            try {
                                // The file stands at the record's data (read ahead or moved).
                                DataBaseVolumeIOReindex record(this, to, length, check);
                                // Without its words, a document gives only its
                                // index keys and its entry.
                                if (enterWords == Doc::Words::kEnter) {
                                    doc.ReadFromRecord(record);
                                } else {
                                    doc.ReadIndexFieldsFromRecord(record);
                                }
                                entered = true;
                            } catch (const Error& e) {
                                // Memory running out is no damage of the record.
                                if (!IsDocumentFault(e)) throw;
                                // A base not entered yet: read again later.
                                delta = e.Code() == kErrNoDeltaBase;
                            }
                            delta = delta || (entered && doc.FindFieldOfType(kDeltaFieldType));
                        }
                        uint32_t number = scanned ? scan.Number() : entered ? doc.Number() : 0;
                        if ((entered || delta) && number == 0) {
                            number = table.NumberAtBlock(block);
                            if (number && entered) doc.SetOwnNumberField(number);
                            table.allAsNamed = false;
                        }
                        // Of several records of a number the one the main key
                        // names stays when it reads; else the first that reads.
                        // Dropped numbers and numbers this volume marks deleted
                        // lose theirs.
                        const uint32_t named = number ? table.BlockOf(number) : kNoRecord;
                        const bool stale = named != kNoRecord && named != block && named > block &&
                                           RecordReadsAs(*this, database, named, number);
                        if (!number || stale || met.Contains(number) || (drop && drop->Contains(number)) ||
                            (key && key->DeletedSet().Contains(number))) {
                            FreeBlocks(to, blocks);
                        } else {
                            if (delta) {
                                try {
                                    table.deltas.push_back({number, to, length, check});
                                } catch (const std::bad_alloc&) {
                                    ThrowError(kErrNoMemory);
                                }
                            } else if (scanned) {
                                keys.Enter(scan, {number, to, check});
                            } else {
                                pool.Clear();
                                doc.CollectIndexKeys(this, 1, &pool);
                                if (enterWords == Doc::Words::kEnter) doc.IndexWords(this, 1, database);
                                keys.Enter(pool, {number, to, doc.RecordCrc()});
                            }
                            if (named != block) table.allAsNamed = false;
                            met.Insert(number);
                            keep(to, length);
                        }
                        doc.Clear();
                        break;
                    }
                    default:
                        keep(to, length);
                        break;
                }
            }
            if (keptBlock == kNoRecord) {
                if (progress) progress->Progress(kStringRebuildingIndex, 0, fileSize);
                found = FirstRecord(check, frame, block, length);
            } else {
                ReportRecord(progress, kStringRebuildingIndex, *this, keptBlock, fileSize);
                // Every block between the highest record kept and the end of
                // the one just handled is free now (a moved record lands at or
                // before its old place, and a kept one raises keptBlock), so
                // the walk goes on behind the later of the two: from the kept
                // one it would pass the whole freed stretch again per record.
                if (uint64_t(keptBlock) + BlocksForLength(keptLength) >= uint64_t(block) + BlocksForLength(length)) {
                    block = keptBlock;
                    length = keptLength;
                }
                found = NextRecord(check, frame, 1, block, length);
            }
        }
        moved.Flush();
    } catch (...) {
        keys.Abandon();
        RestoreUnreached(*this, table, met, drop, reached);
        throw;
    }
    mapLock.Unlock();
    keys.Build();
}
