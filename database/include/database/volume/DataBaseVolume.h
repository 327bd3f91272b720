// One volume file: its header, the division into groups of map and data
// blocks, allocation of records, the record walk, the records the volume
// itself keeps (structure 'A', key roots 'K', language data 'X'), and the
// volume as a member of databases: its structure, main key, flags and the
// references that databases hold to it. The layout is in
// database/volume/VolumeFormat.h. Records are read and written through
// DataBaseVolumeIO (database/volume/DataBaseVolumeIO.h).
//
// Where the parts live (under database/src/):
//   volume/DataBaseVolume.cpp         making and destroying, files, header, geometry, user slot
//   volume/Allocation.cpp             allocating and freeing records (the maps' bits)
//   volume/RecordWalk.cpp             record frames and the walk in file order
//   volume/VolumeRecords.cpp          the structure and key-roots records
//   volume/VolumeOpen.cpp             opening as a database volume, index trees, flags,
//                                     the permanent read lock, document look-up
//   volume/DataBaseVolumeIndexes.cpp  the index list and the documents of an area
//   volume/AllOpenVolums.cpp          Release (leaving the registry of open volumes)
//   volume/LanguageBlock.cpp          the language block (LanguageSpecificInfo)
//   maintenance/VolumePack.cpp        Pack and its walks
//   maintenance/VolumeReindex.cpp     RebuildWordIndex and RebuildIndex
//   maintenance/VolumeCheck.cpp       CheckIndexes
//
// States and transitions:
//   new (no file)      -> CreateFile or OpenFile -> file open (header checked,
//                         geometry known, a user slot held)
//   new                -> Open -> open volume (file open, structure read, key
//                         roots known, index trees made)
//   open volume        -> Close -> file open without index trees
//   file open          -> CreateIndexes -> open volume again (after the key
//                         roots were rewritten)
//   any                -> destructor (from Release at count 0) -> closed; the
//                         last process to close a writable file cuts the free
//                         blocks off its end
// Maps are read only under the allocation-map lock (database/volume/AllocationMap.h).
//
// Several processes may have one volume file open; they meet only through
// byte-range locks in the file (see VolumeFormat.h). A file opened
// exclusively takes no range locks.
//
// Errors common to all operations: the file errors 650, 670-676 (with the
// file name); 601 "The database %s is corrupted" with the file name as text
// and a detail code (volume_format::CorruptDetail) as argument.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/Arrays.h"
#include "core/BufferedFile.h"
#include "core/DocArray.h"
#include "database/DataBaseErrors.h"
#include "database/btree/BTreeCache.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/LanguageBlock.h"
#include "database/volume/OpenModes.h"
#include "database/volume/ShortRecordCache.h"
#include "database/volume/VolumeFormat.h"

class BTree;
class DataBase;
class DataBaseYield;
class DefAreas;
class DefFields;
class DocArray;
class Locks;
class MainKeyIndex;
class PackTable;
class RecordWalkScope;  // volume/RecordWalkScope.h under src/
class VMapText;

// Volume flags.
enum VolumeFlag : uint32_t {
    kVolumeReadOnly = 0x01,        // documents are not saved into it
    kVolumeWritable = 0x02,        // on a listed entry: takes part in update packages
    kVolumeUser = 0x04,            // the user's own volume
    kVolumeProgramFolder = 0x08,   // of the program folder: left out of the merged structure
    kVolumeUpdate = 0x10,          // update volume
    kVolumePacking = 0x40,         // being packed: the page cache keeps every page
    kVolumeNoStartup = 0x80,       // listed entries only: "startup" is not run
    kVolumePermanent = 0x400,      // cannot be detached
    kVolumeNoSharedRead = 0x800,   // keeps no permanent main-key read lock
    kVolumeSharedReadHeld = 0x1000,  // the permanent main-key read lock is held
};
// Volumes with any of these are not entries of the saved volume list.
constexpr uint32_t kVolumeNotListed = kVolumeUser | kVolumeProgramFolder | kVolumeUpdate;

// The entry of one B-tree in the key roots (10 bytes on disk).
struct KeyRootEntry {
    uint16_t counter;    // change counter of the tree
    uint32_t root;       // first block of the root page; 0 empty tree
    uint16_t area;       // 0xFFFF for the trees of the volume as a whole
    uint16_t attribute;
};

// An indexed attribute of the structure: one key-roots entry is kept for it.
struct IndexedAttribute {
    uint16_t area;
    uint16_t attribute;
};
// The attributes of structure that have an index, in structure order.
std::vector<IndexedAttribute> IndexedAttributes(const DefAreas& structure);

// Makes the word index of an opened volume (which keeps and deletes it).
using WordIndexFactory = BTree* (*)(DataBaseVolume& volume);
// Registers the factory (null: volumes get no word index).
void SetWordIndexFactory(WordIndexFactory factory);

class DataBaseVolume : public BufferedFile, public LanguageSpecificInfo {
public:
    using AllocationMapHash = ::AllocationMapHash;

    // One attribute index: an empty descriptor (tree null) stands for an
    // indexed attribute whose type has no index class.
    struct IndexDescr {
        BTree* tree;  // owned; may be null
        uint16_t area;
        uint16_t attribute;
    };

    // Reference count 0 (AllOpenVolums gives its volumes 1), flags 0.
    DataBaseVolume();
    // Unlocks the user slot, releases the structure and closes the index
    // trees. The last process to close a writable file cuts the free blocks
    // off its end (CutFreeTail): it holds all user-slot bytes for that
    // moment, which only succeeds while no other process has the file open.
    // Failures are dropped.
    ~DataBaseVolume() override;

    // --- Opening as a volume of a database ---

    // OpenFile, then the structure from the 'A' record (601/10 when its
    // check value does not match), the key roots from the 'K' record (601/11
    // for a nonzero check value) and the index trees (CreateIndexes). An
    // exclusive open refused because another process has the file open is
    // 608. Tolerant, a failure on the key roots or the index trees leaves
    // the volume open without index trees (for repair).
    void Open(const char* fileName, OpenSharing sharing, OpenAccess access, OpenTolerance tolerance);
    using File::Open;
    // Makes the index trees: the main key and the word index (when their
    // factories are registered; the word index only when header word 37 is
    // 0), one tree for every indexed attribute (CreateAttributeIndexes);
    // hands every tree with an entry in the key roots its entry's offset and
    // ordinal, and takes the permanent read lock when the flags ask.
    // Requires: the key roots are loaded (LoadKeyRoots).
    void CreateIndexes();
    // For every attribute of the area with the indexed flag and without a
    // tree yet: the tree of its type from the field-type registry, added to
    // the index list (an empty descriptor when the type has none).
    // Errors: 617, 652, the tree's.
    void CreateAttributeIndexes(const DefFields& areaDefinition, uint16_t area);
    // Drops the permanent main-key read lock, deletes the main key, the word
    // index and every attribute tree and empties the index list; the file
    // stays open (File::Close closes it).
    void Close();

    // --- Index trees ---

    // Area 0xFFFF: attribute 0 the main key (when it is a tree), 2 the word
    // index, any other null. Else the attribute's tree, null when there is
    // none (or only an empty descriptor).
    BTree* FindIndex(uint16_t area, uint16_t attribute) const;
    // Puts tree (null: an empty descriptor) into the index list at its
    // sorted place; an empty descriptor already there takes the tree. When
    // a tree is already listed for (area, attribute) nothing changes and the
    // answer is false: the caller keeps tree. Errors: 617, 652.
    bool AddIndex(uint16_t area, uint16_t attribute, BTree* tree);
    // The index list, sorted by (area, attribute).
    uint32_t IndexCount() const { return indexes.Count(); }
    const IndexDescr& IndexAt(uint32_t i) const { return indexes[i]; }
    // The word index; null when the volume has none.
    BTree* WordIndex() const { return wordIndex; }

    // Empties result, then, when the structure has the area, puts into it
    // every document of the area that the volume holds; with filter, only
    // documents of the filter. The area's index on attribute 2 (on 1 when
    // the area has no attribute 2 or no index for it) gives those with a
    // value there; the others are found by the area their records start
    // with, read once and kept until the main key changes. A filter of a
    // few documents that all have records here is answered from those
    // records alone.
    // Errors: 600 when neither index exists; 732, the tree's, the file's.
    void CollectAreaDocuments(uint16_t area, DocArray& result, const DocArray* filter);
    // The index CollectAreaDocuments walks; null when the structure lacks
    // the area. Errors: 600 when neither index exists.
    BTree* AreaListIndex(uint16_t area) const;
    // The same, or null when neither index exists.
    BTree* FindAreaListIndex(uint16_t area) const;

    // --- References (held by databases and VolumeHandle) ---

    void AddRef() { ++references; }
    // Errors: 600 when the count is already 0. At 0 the volume leaves the
    // registry of open volumes (AllOpenVolums) and is deleted.
    // Requires: the volume was made with new.
    void Release();
    int32_t References() const { return references; }

    // --- Flags and the permanent main-key read lock ---

    uint32_t Flags() const { return flags; }
    // A volume with 0x01 or 0x04 and without 0x800 is shared-read: it keeps
    // a read lock on its main key while it is open (flag 0x1000), so no
    // other process changes the main key meanwhile. Moving into or out of
    // that state takes or releases the lock. Errors: those of the lock.
    void SetFlags(uint32_t newFlags);
    // For a shared-read volume with a main key: take (1) or release (0) the
    // permanent read lock.
    void UpdateSharedState(int take);
    static bool IsSharedRead(uint32_t flags) {
        return (flags & (kVolumeReadOnly | kVolumeUser)) != 0 && (flags & kVolumeNoSharedRead) == 0;
    }

    // --- Documents ---

    // The main key; null while none is made.
    MainKeyIndex* GetMainKey() const { return mainKey; }
    // The main key as a tree (null when it is none), found once: readers ask at every read.
    BTree* MainKeyTree() const { return mainTree; }
    // Under a read lock of the main key: true with the record's block when
    // the number is in the present set and its entry has a record.
    bool LocateDocument(uint32_t number, uint32_t& block);
    // What short reads of this volume's documents keep (ShortRecordCache.h).
    ShortRecordCache& ShortRecords() { return shortRecords; }

    // --- Structure ---

    // The volume's own structure (one reference held); null before Open.
    DefAreas* Structure() const { return structure; }
    // Takes a reference to structure (null allowed) and releases the old one.
    void SetStructure(DefAreas* newStructure);

    // The update number at header offset 33.
    uint16_t UpdateNumber();
    // Whether header word 37 says the volume has no word index.
    bool HasNoWordIndex();
    // The 289 header bytes into buffer, unchecked.
    void ReadHeader(uint8_t* buffer);

    // --- Files ---

    // Creates (truncating) a volume file with a new header and takes a user
    // slot. The volume's language block becomes language when given; it is
    // stored by WriteStructure. An all-zero language (never filled) is
    // replaced by the language library's tables, which also fill it when it
    // is DefaultLanguageInfo. The file has no records yet. Errors: 682 (no
    // language library's tables; no file is made), the file's.
    void CreateFile(const char* fileName, const LanguageSpecificInfo* language = nullptr);
    // The header part of CreateFile: create, write the 289 header bytes under
    // a lock of [0, 289), set the geometry of a version 1554 volume.
    void WriteNewHeader(const char* fileName);
    // Opens an existing file (exclusive, or shared with a fallback to
    // read-only), reads and checks its header and takes a user slot.
    // Errors: 601/17, 613, 655, 672.
    void OpenFile(const char* fileName, OpenSharing sharing, OpenAccess access);
    // Locks the first free byte of 0x70000000 + 0..999. Errors: 655.
    virtual void TakeUserSlot();
    // When a killed pack left the copy of the file as it was (see Pack) and
    // no other process has the file open: writes the copy back over the file
    // and removes it. Called by OpenFile on a writable file before the
    // header is read. A copy that is no volume is left where it is.
    void PutBackUnpacked();

    // Reads the 289 header bytes into buffer; checks the signature (601/17)
    // and the version (613, without file name), which is kept.
    void ReadHeaderCheck(uint8_t* buffer);
    // ReadHeaderCheck, then the geometry: a block size below 8, fewer than
    // one map block per group, or a group that does not fit 32 bits is
    // 601/17. Then reads the language block (LanguageSpecificInfo).
    void ReadHeaderInfo();
    // The title at header offset 161: the bytes before the first one below
    // 32, at most 128, and a zero. Requires: out holds 129 bytes.
    static void TitleFromHeader(const uint8_t* header, char* out);

    // A 32-bit header field, read or written in place (raw stream).
    uint32_t ReadHeaderLong(uint32_t offset);
    void WriteHeaderLong(uint32_t offset, uint32_t value);

    // --- Geometry ---

    // Puts the file at the first byte of a data block; answers the offset.
    // Errors: 601/24 for a block beyond 4 GB.
    uint32_t SeekBlock(uint32_t block);
    // File offsets of a data block and of a group's map (64-bit: a damaged
    // number may point past any file).
    uint64_t BlockOffset(uint32_t block) const;
    uint64_t MapOffset(uint32_t group) const;
    // Blocks a record of that data length occupies: (length + 6) / bs + 1.
    uint32_t BlocksForLength(uint32_t length) const;
    // Data bytes a record of n blocks can hold: n * bs - 7.
    uint64_t CapacityOfBlocks(uint32_t blocks) const;

    uint16_t Version() const { return version; }
    int SpansGroups() const { return spanning; }
    uint32_t BlockSize() const { return blockSize; }
    uint32_t MapSize() const { return mapBlocks * blockSize; }         // bytes of one group's map
    uint32_t BlocksPerGroup() const { return 8 * blockSize * mapBlocks; }
    uint32_t GroupSize() const { return MapSize() * (8 * blockSize + 1); }  // bytes of one group
    uint32_t DataBytesPerGroup() const { return dataBytesPerGroup; }
    int32_t UserSlot() const { return userSlot; }

    // --- Records ---

    // Allocates the blocks of a new record first-fit under the allocation-map
    // lock, writes its frame and leaves the file at its first data byte.
    // Records of the language data and of document sets ('X', 'D') never
    // start at block 0, as the header uses 0 for "none" where it names them.
    // Errors: 607 (map lock), 609 (a group's worth of blocks before version
    // 1554), 652.
    uint32_t AllocateRecord(uint32_t length, uint8_t type, uint16_t check);
    // AllocateRecord without the frame: the caller writes frame and data in
    // one write, so that a killed process never leaves a frame whose check
    // value belongs to other data.
    uint32_t ReserveRecord(uint32_t length, uint8_t type);
    // Whether a record of that length at block can be real: inside the file
    // and its group (unless it spans groups) and, with mapped, on blocks the
    // allocation map has in use.
    // Inside a RecordWalkScope the size the walk knows serves, and the file
    // is asked again only when that size says no.
    bool RecordFits(uint32_t block, uint32_t length, bool mapped);
    // The same, against a file size the caller read.
    bool RecordFits(uint32_t block, uint32_t length, bool mapped, uint32_t fileSize);
    // Just after the frame of a record of length at block was read: the
    // file offset past the record's last block's first byte when reading on
    // gets there, so that the file is known to reach it; else 0.
    uint32_t ReachedPast(uint32_t block, uint32_t length);
    // Frees the blocks of the record at block (its frame gives the length).
    // Errors: 601/22 when that length can't be right (RecordFits).
    void FreeRecord(uint32_t block);
    // FreeRecord of a record whose frame length the caller read or wrote
    // itself while it held the record (a tree's page under its write lock):
    // the frame is not read again; the map must still have its blocks used.
    // Errors: 601/22 when it does not fit (RecordFits).
    void FreeRecordOfLength(uint32_t block, uint32_t length);
    // FreeRecord for every block number of a set, under one map lock.
    void FreeRecords(const DocArray& blocks);
    // Clears count map bits from first on, running into following groups.
    // Requires: the allocation-map lock is held.
    void FreeBlocks(uint32_t first, uint32_t count);
    // Reads the frame at block; another type than expected is 601/21.
    // Without rewrite: check receives the stored check value, buffering is
    // on and the file is at the first data byte. With rewrite: check is
    // written over the stored one and the file is after the frame.
    // Answers the data length.
    uint32_t ReadRecordHeader(uint32_t block, uint8_t type, uint16_t& check, int rewrite = 0);

    // The record walk: every record in file order, freed blocks skipped.
    // header receives the 7-byte frame (type unchecked). At the end block is
    // 0xFFFFFFFF, length 0, and the answer false. Requires: header holds 7
    // bytes.
    bool FirstRecord(uint16_t& check, uint8_t* header, uint32_t& block, uint32_t& length);
    // From the block after the current record. With repair the found record's
    // blocks are marked used and the file is put back at its start.
    // Errors: 601/20 when block is 0xFFFFFFFF on entry.
    bool NextRecord(uint16_t& check, uint8_t* header, int repair, uint32_t& block, uint32_t& length);
    // ReadRecordHeader for a record a walk reaches: inside a RecordWalkScope
    // the frame comes from the bytes read ahead and the file is put at the
    // first data byte without reading.
    uint32_t WalkRecordHeader(uint32_t block, uint8_t type, uint16_t& check);
    // The n bytes at offset from the bytes a RecordWalkScope read ahead,
    // reading ahead from offset when they are not there; null outside a
    // walk or for more bytes than it reads ahead at once.
    const uint8_t* WalkBytes(uint32_t offset, uint32_t n);
    bool Walking() const { return walk != nullptr; }
    // Puts the file at offset without reading, buffering off: what a stream
    // serving a walk's bytes does after each read, so that the file tells
    // where the read ended.
    void PlaceUnbuffered(uint32_t offset) {
        if (Buffered()) SetBuffered(0);
        position = offset;
    }
    // File offset just after the last used data block; 289 when none.
    uint32_t UsedDataEnd();
    // Cuts the file at UsedDataEnd when that lies before its end and nothing
    // the volume names lies at or past it: the records the header names,
    // every page of its trees (their inner pages read) and the record of
    // every main-key entry. The file never grows. Where the map marks a
    // block used that starts behind the file's end, or a named record
    // reaches past the cut, or the records cannot be read, the file stays
    // as it is and the error log gets an entry naming the volume. Nothing
    // is cut while the volume has no main-key tree although one is
    // registered. Answers whether it cut. Requires: no other process has
    // the file open. Errors: the map's and the file's.
    bool CutFreeTail();

    // --- The volume's own records ---

    // The file side of writing a structure: header (289 bytes) at 0, the
    // language record, the key roots (entries of the old record kept; one
    // new entry with changeCounter for every indexed attribute missing and
    // for area 0xFFFF attributes 0-3), then structure as the 'A' record.
    // Requires: the caller closes the volume's index trees before and
    // creates them after. Errors: 601/15, 601/16, allocation's.
    void WriteStructure(const uint8_t* header, uint16_t changeCounter, VMapText& structure,
                        const IndexedAttribute* indexed, uint32_t count);
    // Replaces the 'A' record with structure.
    void RewriteStructure(VMapText& structure);
    // Rebuilds the key roots from an existing record: entries for missing
    // indexed attributes with counter 0; none added for area 0xFFFF.
    // Requires: as WriteStructure. Errors: 601/13, 601/14.
    void OpenIndexes(const IndexedAttribute* indexed, uint32_t count);
    // Reads the frame of the 'K' record named at offset 15 and remembers its
    // entries; a nonzero check value is 601 with detail.
    void LoadKeyRoots(int32_t detail);
    // The bytes of the key-roots entry at a file offset as the file holds
    // them now, read through a shared mapping of the entries' pages (no
    // system call); null when the entries are not mapped or the offset is
    // not one of them (the caller reads the file then).
    // The same for n bytes of the header and group 0's allocation map.
    const volatile uint8_t* MappedHead(uint32_t offset, uint32_t n) const {
        return headView && offset <= headViewSize && n <= headViewSize - offset
                   ? static_cast<const volatile uint8_t*>(headView) + offset
                   : nullptr;
    }
    const volatile uint8_t* MappedKeyRoot(uint32_t entryOffset) const {
        return rootsView && entryOffset >= rootsViewFrom && entryOffset - rootsViewFrom <= rootsViewSize - volume_format::kKeyRootSize
                   ? static_cast<const volatile uint8_t*>(rootsView) + (entryOffset - rootsViewFrom)
                   : nullptr;
    }
    // Copies out of those views: false when the bytes are not mapped, or
    // when the file was cut under the view (the views are dropped then, and
    // the caller reads the file, which tells how short it is).
    bool CopyMappedHead(uint32_t offset, void* to, uint32_t n);
    bool CopyMappedKeyRoot(uint32_t entryOffset, void* to);
    // Every key-roots entry through the view, after the file offset of the
    // first; false as above.
    bool CopyMappedKeyRoots(std::vector<uint8_t>& to);
    // The same for the allocation map of a group past 0: each is mapped once
    // a read found it whole in the file (MapGroupMap), so that the maps read
    // afresh under every allocation lock cost a copy, not a read.
    bool CopyMappedGroupMap(uint32_t group, void* to);
    void MapGroupMap(uint32_t group) noexcept;

    AllocationMapHash& AllocationMap() { return allocationMap; }

    // --- Maintenance (maintenance/PackTable.h has Pack's document table) ---
    //
    // Each walks the records in file order and reports progress to the
    // yield (may be null) after each: (string id, file offset of the record
    // reached, file size). An exception from the yield (a cancel) or an error
    // outside the handling of one record ends the operation at that record:
    // the locks taken are released; Pack puts the file back as it was, the
    // rebuilds keep what they wrote, their indexes consistent with the
    // records indexed so far.

    static constexpr uint32_t kStringPackDatabase = 6655;     // "Pack database"
    static constexpr uint32_t kStringRebuildingIndex = 6656;  // "Rebuilding index"

    // Frees every index record, clears damaged blocks, moves the records
    // left towards the start of the file, enters every document anew into
    // fresh indexes (the word index built in bulk) and keeps the main key's
    // deleted entries. Of two documents with one number the one the main
    // key names stays when it reads, else the first in file order; documents
    // of drop (may be null) go. The version becomes 1554. Holds the
    // allocation-map lock and flag 0x40 while it runs and clears the flag
    // when it ends, however it ends. The whole file is first copied to its
    // name + ".unpacked" and that copy removed once the packed file is
    // whole on disk: a pack that fails puts the copy back and raises its
    // error; a killed one leaves it to PutBackUnpacked. A copy already there
    // (one not yet put back) refuses the pack with 607. The file is not
    // shortened (the last close cuts the free tail). The index trees are
    // made anew. Requires: the volume is open for writing and belongs to
    // database; nothing holds a use or lock of its trees. Errors: 600 with
    // no main key registered or no structure; those of the header, the
    // locks and allocation; per-record damage is not an error.
    void Pack(DataBase* database, DataBaseYield* progress, const DocArray* drop);
    // Pack's compacting walk: moves every record it keeps (at most to where
    // it was) and re-enters the documents, their keys under the trees'
    // write locks, which stay in locks. header: the volume header as
    // written for the pack. fileSize: the total progress reports. Requires:
    // the allocation-map lock and flag 0x40 are held, the indexes are fresh.
    void PackRecords(DataBase* database, const uint8_t* header, DataBaseYield* progress, const DocArray* drop,
                     PackTable& table, uint32_t fileSize, Locks& locks);
    // Rebuilds the word index in bulk from the document records and frees
    // the old index's pages; nothing without a word index. Damaged packed
    // pages met on the way are freed; documents that cannot be read are
    // left out.
    void RebuildWordIndex(DataBase* database, DataBaseYield* progress);
    // Rebuilds one index from the document records: the main key for area
    // 0xFFFF with attribute 0, else the attribute's tree, whose old pages
    // are freed. Nothing happens for an index the volume does not have or
    // an area or attribute its structure does not know. Holds flag 0x40
    // while it runs.
    void RebuildIndex(DataBase* database, DataBaseYield* progress, uint16_t area, uint16_t attribute);
    // Walks the main key, the word index and every attribute index; findings
    // receives (attribute << 16) | area of each damaged one (the main key
    // 0xFFFF, the word index 0x2FFFF). Answers whether none is damaged.
    // Repairs nothing. Errors: 617, 652 from findings.
    bool CheckIndexes(UnsortCore<uint32_t>& findings);
    // Blocks the allocation map has in use that no record the volume names
    // covers (header records, index pages, the main key's documents): a
    // process that ended between allocating and naming a record leaves them,
    // and Pack frees them. They are no damage: the volume reads as it is.
    struct UnreachedBlocks {
        static constexpr uint32_t kListed = 8;
        bool known = false;       // the records could all be named
        uint32_t count = 0;       // blocks in use that none covers
        uint32_t listed = 0;      // of them, the first ones by block number
        uint32_t first[kListed] = {};
    };
    // CheckIndexes, and with unreached the blocks above. The answer does
    // not count them. Exact when no other process writes meanwhile.
    bool CheckIndexes(UnsortCore<uint32_t>& findings, UnreachedBlocks* unreached);

    // Merges the operative update volume update (open, in no database set)
    // into this volume, under the allocation-map lock for the whole merge:
    // its main key first (entries that delete, documents this volume held
    // rewritten whole without their delta fields, new ones copied record for
    // record), then every attribute tree, then the word index, then the
    // records the new versions replaced are freed. A document whose delta
    // field has no usable base (618) is deleted from this volume's main key.
    // Progress: kind 3 begins (total = documents + trees + 10), steps of
    // kind 0, kind 1 ends. update's trees are emptied by the merge.
    // Requires: this volume is open for writing; database holds the bases
    // of delta fields. Errors: those of reading, allocation, the locks and
    // the trees' merges; such an error leaves the merge half done (see
    // MainKeyChangedByMerge).
    void MergeFrom(DataBase* database, DataBaseVolume& update, DataBaseYield* progress);
    // Whether the last MergeFrom changed this volume's main key before it
    // ended; after a failed merge the volume then needs a rebuild (Pack).
    bool MainKeyChangedByMerge() const { return mergeChangedMainKey; }

protected:
    // Corruption of this volume: 601 with the file name and the detail.
    [[noreturn]] void Damaged(int32_t detail);

private:
    void SetGeometry(int32_t bs, int32_t mb);
    // Maps the pages of the key-roots entries (LoadKeyRoots), and lets them go.
    void MapKeyRoots() noexcept;
    void UnmapKeyRoots() noexcept;
    // The cut of the destructor, when every user slot can be locked.
    void CutIfLast() noexcept;
    // The area the record of a document starts with; -1 when the main key
    // has no record for it. Requires: a main key, read-locked.
    // Errors: 601, the file's.
    int32_t AreaOfRecord(uint32_t number);
    // Whether unlisted still describes the main key as it is now.
    bool UnlistedCurrent();
    // Fills unlisted: the documents with a record that no area's list index
    // holds, by the area of their records. walked: the listing of
    // walkedArea's index, already taken. Requires: as AreaOfRecord.
    void FindUnlisted(uint16_t walkedArea, const DocArray& walked);
    void RebuildKeyRoots(bool volumeTrees, uint16_t counter, const IndexedAttribute* indexed, uint32_t count,
                         int32_t detailOld, int32_t detailNew);
    uint32_t FindRun(uint32_t blocks, uint8_t type);
    uint32_t FindSpanningRun(uint32_t blocks);
    // Groups of a file of fileSize bytes.
    uint32_t GroupCount(uint32_t fileSize);
    uint32_t GroupCount() { return GroupCount(Size()); }
    bool FindUsed(uint32_t from, uint32_t& found, uint32_t fileSize);
    bool FindUsed(uint32_t from, uint32_t& found) { return FindUsed(from, found, Size()); }
    // The file's size as the walk knows it (asked now outside a walk), or
    // asked afresh; test(size) is tried with the known size, then, when it
    // says no inside a walk, with a fresh one: the file does not shrink while
    // it is open.
    uint32_t FileSizeForWalk(bool fresh);
    template <class Test>
    bool WithWalkSize(Test test) {
        const uint32_t known = FileSizeForWalk(false);
        if (test(known)) return true;
        return walk && test(FileSizeForWalk(true));
    }
    void MarkUsed(uint32_t first, uint32_t count);
    bool ReadFrameAt(uint32_t block, uint16_t& check, uint8_t* header, uint32_t& length);
    // The blocks of CheckIndexes's UnreachedBlocks, given the {block,
    // length} of the documents the main key names. Errors: the map's, 652.
    void CountUnreached(UnreachedBlocks& unreached, const std::vector<std::pair<uint32_t, uint32_t>>& documents);
    // Pack's first walk: frees the index records, clears damage block by
    // block; a record whose length runs over the start of a sound document
    // the main key names (table) is damage. Requires: the allocation-map
    // lock.
    void PackFirstWalk(const uint8_t* header, const PackTable& table, DataBaseYield* progress);
    // Pack's first step: every document the main key names (table) that
    // reads whole as its number keeps its record: a damaged frame length
    // is mended to the length read, and its blocks are marked used. The
    // table's starts tell which it vouched for. Requires: the allocation-map
    // lock.
    void KeepNamedDocuments(DataBase* database, PackTable& table);
    // RebuildWordIndex; with adoptNumbers a record without its own number
    // is posted for the number whose main-key entry names it, as the pack
    // that entered it did.
    void MakeWordIndex(DataBase* database, DataBaseYield* progress, bool adoptNumbers);
    // Pack without the copy: every step after the allocation-map lock.
    // Answers true when the word index is left empty, to be made from the
    // texts (RebuildWordIndex).
    bool PackInPlace(DataBase* database, DataBaseYield* progress, const DocArray* drop);

    AllocationMapHash allocationMap;  // maps cached under the lock
    uint16_t version = 0;             // header version
    int32_t spanning = 0;             // 1: records may span groups (1554)
    int32_t blockSize = 0;            // bs
    int32_t mapBlocks = 0;            // mb
    int32_t userSlot = -1;            // slot number taken
    int32_t slotLocked = 0;           // 1 while the slot byte is locked
    uint32_t dataBytesPerGroup = 0;   // mb * bs * bs * 8
    uint32_t keyRootsOffset = 0;      // file offset of the first key-roots entry
    uint32_t keyRootsCount = 0;       // entries in the key roots
    int32_t references = 0;           // held by databases and handles
    uint32_t flags = 0;               // VolumeFlag bits
    DefAreas* structure = nullptr;    // own structure, one reference held
    LinkHash pageCache{this};         // pages of this volume's trees

    class IndexList : public Core<IndexDescr> {
    public:
        // key: a uint32_t, area << 16 | attribute.
        int Compare(const void* key, const IndexDescr& element) const override;
    };
    IndexList indexes;                // attribute trees by (area, attribute)
    MainKeyIndex* mainKey = nullptr;  // owned; null without a registered factory
    BTree* mainTree = nullptr;        // mainKey as a tree, when it is one
    BTree* wordIndex = nullptr;       // owned; null without one
    bool mergeChangedMainKey = false; // see MainKeyChangedByMerge
    RecordWalkScope* walk = nullptr;  // the walk reading ahead, if any
    friend class RecordWalkScope;
    // What the engine's tests read of the fields above (volume/VolumeInternals.h under src/).
    friend struct VolumeInternals;

    // The documents no list index holds, by area, with the state of the
    // main key they were found in.
    struct Unlisted {
        std::map<uint16_t, DocArray> byArea;
        bool valid = false;
        uint16_t changeCount = 0;
        uint32_t root = 0;
        int32_t present = 0, deleted = 0;
    };
    Unlisted unlisted;
    ShortRecordCache shortRecords;
    const void* rootsView = nullptr;  // shared read-only view of the key-roots entries
    uint32_t rootsViewFrom = 0;       // file offset of its first byte
    uint32_t rootsViewSize = 0;       // its length in bytes
    const void* headView = nullptr;   // the same of the header and group 0's map, from offset 0
    uint32_t headViewSize = 0;        // its length in bytes
    std::vector<const void*> groupMapViews;  // by group, null where not mapped; group 0 is in headView
};
