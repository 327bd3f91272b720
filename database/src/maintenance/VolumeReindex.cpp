// Rebuilding one index of a volume from its document records: the word
// index in bulk, the main key or one attribute index key by key. The walk
// notes the old index's pages as it meets them; the new pages are written
// after the walk, and the old ones are freed only once the root entry names
// the new tree, so that a process ended part-way leaves the old tree whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/BlockPack.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeFormat.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/TempIndexPool.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/keys/MainKey.h"
#include "database/keys/StringKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/wordindex/WordPlaces.h"
#include "database/wordindex/WordsPositions.h"
#include "keys/CompressLinks.h"
#include "maintenance/GatheredKeys.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/RecordKeys.h"
#include "maintenance/VolumeMaintenance.h"
#include "volume/RecordWalkScope.h"

using namespace volume_maintenance;
using volume_format::Get32;
using volume_format::Put32;

namespace {

constexpr uint16_t kReindexMainKeyAttribute = 0;

// The buffers of the packed-page check, reused over the whole walk: two
// pages and the block coder's work area.
struct PackedPageBuffers {
    PackedPageBuffers()
        : stored(new (std::nothrow) uint8_t[btree_format::kPageSize]),
          page(new (std::nothrow) uint8_t[btree_format::kPageSize]),
          work(new (std::nothrow) uint8_t[btree_format::kWorkAreaSize]) {
        if (!stored || !page || !work) ThrowError(kErrNoMemory);
    }
    std::unique_ptr<uint8_t[]> stored, page, work;
};

// Reads the packed page record at which the walk stands (the file after its
// frame) and answers whether it is a page of the word index. The lengths
// are checked as the tree's page reader does before a byte enters a buffer.
// Errors: 601/5 for impossible lengths or a wrong check value, 601/6 when
// the packed bytes are damaged, the file's.
bool IsWordIndexPage(DataBaseVolume& volume, uint32_t block, uint32_t length, uint16_t check,
                     PackedPageBuffers& buffers) {
    using namespace btree_format;
    DataBaseVolumeIOReindex record(&volume, block, length, check);
    uint8_t head[kPackedHead];
    record.Read(head, kPackedHead, MustFill::Yes);
    const uint32_t unpacked = Get16(head), stored = Get16(head + 2);
    if (unpacked != kStoredSize || stored > kStoredSize || stored + kPackedHead > length)
        ThrowError(kErrCorrupted, kDetailPackedRecord, volume.Name());
    record.Read(buffers.stored.get(), stored, MustFill::Yes);
    if (Crc16(buffers.stored.get(), stored, Crc16(head, kPackedHead, 0)) != check)
        ThrowError(kErrCorrupted, kDetailPackedRecord, volume.Name());
    const uint8_t* page = buffers.stored.get();
    if (stored < unpacked) {
        const int32_t r = UnpackBlock(buffers.page.get(), kStoredSize, buffers.stored.get(), stored, buffers.work.get(),
                                      kWorkAreaSize);
        if (uint16_t(r) >= 0xFFFC) ThrowError(kErrCorrupted, kDetailUnpack, volume.Name());
        page = buffers.page.get();
    }
    return Get16(page + kOffAttribute) == WordsPositions::kAttribute && Get16(page + kOffArea) == WordsPositions::kArea;
}

// The main key's read lock, taken once per group of documents and not per
// document: its lock and refresh cost more than the look-ups it guards. The
// look-ups go to a copy of the key's entries, taken again whenever the
// key's change count shows that it changed.
class MainKeyGroupLock {
public:
    explicit MainKeyGroupLock(MainKeyIndex* key) : key(key), tree(dynamic_cast<BTree*>(key)) {}

    // Counts one document; the first of each group takes the lock anew.
    // Called after the document's record is read: the lock's refresh reads
    // the volume.
    void Step() {
        if (!key || count++ % kDocuments != 0) return;
        lock.reset();
        lock = std::make_unique<MainKeyReadLock>(*key);
        if (tree && copied && tree->ChangeCount() != copyCount) copied = false;
    }
    void Release() { lock.reset(); }

    // Whether the main key names the record at block as number's.
    // Requires: Step was called since the document was read.
    bool Names(uint32_t number, uint32_t block) {
        if (!key) return true;
        if (!tree) {
            MainKeyIndex::Entry entry{};
            return key->FindEntry(number, entry) && entry.block == block;
        }
        if (!copied) Copy();
        // Documents saved in number order lie in the file in that order, so
        // the entries just after the last one found are tried before a
        // search: the entries of deleted documents, which have no record,
        // lie between those of the records walked.
        size_t next = hint + 1;
        const size_t near = std::min(entries.size(), hint + 1 + kNearEntries);
        while (next < near && entries[next].number < number) ++next;
        if (next < near && entries[next].number == number) {
            hint = next;
        } else {
            auto at = std::lower_bound(entries.begin(), entries.end(), number,
                                       [](const MainKeyIndex::Entry& e, uint32_t n) { return e.number < n; });
            if (at == entries.end() || at->number != number) return false;
            hint = size_t(at - entries.begin());
        }
        return entries[hint].block == block;
    }

    // The number whose entry names the record at block; 0 when none does.
    // Requires: as Names.
    uint32_t NumberAt(uint32_t block) {
        if (!key || !tree) return 0;
        if (!copied) Copy();
        if (byBlock.empty()) {
            byBlock = entries;
            std::sort(byBlock.begin(), byBlock.end(),
                      [](const MainKeyIndex::Entry& a, const MainKeyIndex::Entry& b) { return a.block < b.block; });
        }
        auto at = std::lower_bound(byBlock.begin(), byBlock.end(), block,
                                   [](const MainKeyIndex::Entry& e, uint32_t b) { return e.block < b; });
        return at != byBlock.end() && at->block == block ? at->number : 0;
    }

private:
    void Copy() {
        entries.clear();
        byBlock.clear();
        BTreeReadLock read(tree);
        uint8_t bytes[MainKey::kEntrySize] = {};
        if (tree->First(bytes)) {
            entries.push_back(MainKey::UnpackEntry(bytes));
            // A leaf's entries at a time rather than a step per entry.
            tree->NextKeys(bytes, nullptr, UINT32_MAX, [](const void* key, void* to) {
                static_cast<std::vector<MainKeyIndex::Entry>*>(to)->push_back(
                    MainKey::UnpackEntry(static_cast<const uint8_t*>(key)));
            }, &entries);
        }
        copyCount = tree->ChangeCount();
        copied = true;
        hint = 0;
    }

    static constexpr uint32_t kDocuments = 256;
    static constexpr size_t kNearEntries = 16;
    MainKeyIndex* key;
    BTree* tree;  // the key as a tree; null for another kind
    std::unique_ptr<MainKeyReadLock> lock;
    uint32_t count = 0;
    std::vector<MainKeyIndex::Entry> entries;  // by number
    std::vector<MainKeyIndex::Entry> byBlock;  // by block, made when first asked
    size_t hint = 0;                           // index of the entry last found
    uint16_t copyCount = 0;
    bool copied = false;
};

// Whether the plain page record at which the walk stands belongs to tree.
bool IsPageOf(DataBaseVolume& volume, uint32_t block, uint32_t length, uint16_t check, const BTree& tree) {
    DataBaseVolumeIOReindex record(&volume, block, length, check);
    uint8_t head[btree_format::kKeyArea];
    record.Read(head, sizeof head, MustFill::Yes);
    return btree_format::Get16(head + btree_format::kOffAttribute) == tree.Attribute() &&
           btree_format::Get16(head + btree_format::kOffArea) == tree.Area();
}

// Makes tree empty (root 0) in memory only: the root entry keeps naming
// the old tree until the new one is committed. Its old pages are the walk's.
// Requires: the tree's write lock.
void EmptyTree(BTree& tree) {
    // Changes not written belong to the old tree, whose pages all go.
    tree.DiscardChanges();
    // A builder finished without keys gives the tree the root 0.
    FixedKeyIndexBuilder empty(&tree);
    empty.Finish(BTree::RecordBuffer(), BTree::WorkArea());
}

// Hands the old tree's pages to the tree's next commit, which frees them
// after the root entry names the new tree.
void ReleaseOldPages(BTree& tree, const DocArray& pages) {
    for (int32_t i = 0; i < pages.Count(); ++i) tree.ReleaseAfterCommit(pages.GetAt(uint32_t(i)));
}


// Walks every record of the volume for a rebuild: each document record is
// handed to document (block, check) and each page record of pageType that
// isIndexPage accepts, or that cannot be read, is added to oldPages. Nothing
// is freed here: the old tree stays whole until the new one replaces it.
// Progress is reported record by record.
template <class DocumentStep, class PageTest>
void WalkForRebuild(DataBaseVolume& volume, DataBaseYield* progress, uint8_t pageType, DocumentStep document,
                    PageTest isIndexPage, DocArray& oldPages) {
    const uint32_t fileSize = volume.Size();
    uint8_t frame[volume_format::kFrameSize];
    uint16_t check = 0;
    uint32_t block = 0, length = 0;
    // Finding the next record and checking it against the maps would lock
    // and read the maps at every record, and reading records one by one
    // would cost a system call every few records.
    RecordWalkScope walk(volume);
    for (bool found = volume.FirstRecord(check, frame, block, length); found;
         walk.Step(), found = volume.NextRecord(check, frame, 0, block, length)) {
        const uint8_t type = frame[volume_format::kFrameType];
        if (type == volume_format::kRecordDocument) {
            document(block, length, check);
        } else if (type == pageType) {
            bool free;
            try {
                free = isIndexPage(block, length, check);
            } catch (const Error&) {
                free = true;
            }
            if (free) oldPages.Insert(block);
        }
        ReportRecord(progress, DataBaseVolume::kStringPackDatabase, volume, block, fileSize);
    }
}

}  // namespace

void MainKey::ResetPresentToDeleted() {
    RequireWriteLock();
    present.Assign(deleted);
    changed |= kPresentChanged;
}

void DataBaseVolume::RebuildWordIndex(DataBase* database, DataBaseYield* progress) {
    MakeWordIndex(database, progress, false);
}

void DataBaseVolume::MakeWordIndex(DataBase* database, DataBaseYield* progress, bool adoptNumbers) {
    WordsPositions* words = WordsPositionsOf(this);
    if (!words) return;
    PackedPageBuffers buffers;
    Locks locks;
    locks.Add(words);
    locks.LockAll();
    words->BeginBulk();
    // Each document's values are dropped with it after the walk's step.
    struct PostOnly {
        WordsPositions* words;
        ~PostOnly() { words->SetPostOnly(false); }
    } postOnly{words};
    words->SetPostOnly(true);

    Doc doc(database);
    MainKeyGroupLock mainKeyLock(GetMainKey());
    DocArray oldPages;
    WalkForRebuild(
        *this, progress, volume_format::kRecordPackedPage,
        [&](uint32_t block, uint32_t length, uint16_t check) {
            try {
                DataBaseVolumeIOReindex record(this, block, length, check);
                doc.ReadWordsFromRecord(record);
                mainKeyLock.Step();
                if (adoptNumbers && !doc.Number()) {
                    if (const uint32_t number = mainKeyLock.NumberAt(block)) doc.SetOwnNumberField(number);
                }
                // A record without its own number has no document to post
                // for, and one the main key does not name (left by a save
                // that did not commit) is no document's text.
                if (doc.Number() && mainKeyLock.Names(doc.Number(), block)) doc.IndexWords(this, 1, database);
            } catch (const Error& e) {
                if (!IsDocumentFault(e)) throw;
            }
            // Detaches the document's word values, which lets a full index
            // go to a run.
            doc.Clear();
            words->FlushIfFull();
        },
        [&](uint32_t block, uint32_t length, uint16_t check) {
            return IsWordIndexPage(*this, block, length, check, buffers);
        },
        oldPages);
    mainKeyLock.Release();
    words->MergeRuns(progress);
    ReleaseOldPages(*words, oldPages);
    ReleaseLocks(locks);
    database->FlushIndexes(progress);
    RebuildWordPlaces(this, database);
}

void DataBaseVolume::RebuildIndex(DataBase* database, DataBaseYield* progress, uint16_t area, uint16_t attribute) {
    const bool main = area == volume_format::kVolumeArea && attribute == kReindexMainKeyAttribute;
    auto* key = main ? dynamic_cast<MainKey*>(mainKey) : nullptr;
    BTree* tree = main ? key : FindIndex(area, attribute);
    if (!tree) return;
    uint16_t fieldType = 0;
    int shortRead = 1;
    bool scan = false;
    if (!main) {
        // Looked up before anything changes: an index the structure does not
        // describe is left as it is.
        const DefFields* fields = structure ? structure->FindByNumber(area) : nullptr;
        const DefNumField* definition = fields ? fields->FindByNumber(attribute) : nullptr;
        if (!definition) return;
        fieldType = definition->type;
        // A short read brings the short-data fields only; the fields of other
        // types (link lists) need the whole record.
        Doc probe(database);
        std::unique_ptr<TavrixField> field(probe.CreateField(fieldType));
        shortRead = field->IsInShortData();
        scan = shortRead && ScansShortKeys(*tree, fieldType, *field, attribute);
    }

    VolumeFlagScope rebuilding(*this, kVolumePacking);
    Locks locks;
    locks.Add(tree);
    locks.LockAll();
    EmptyTree(*tree);
    if (key) {
        key->ResetPresentToDeleted();
        // The numbers the volume marks deleted keep their entries; a record
        // of such a number met by the walk replaces its entry.
        // A copy: inserting into the key moves the read cursor of its sets.
        const DocArray deleted(key->DeletedSet());
        for (int32_t i = 0; i < deleted.Count(); ++i) {
            uint8_t entry[MainKey::kEntrySize];
            MainKey::PackEntry(MainKeyIndex::Entry{deleted.GetAt(uint32_t(i)), MainKeyIndex::kNoRecord, 0}, entry);
            key->Insert(entry);
        }
    }

    Doc doc(database);
    TempIndexPool pool;
    GatheredKeys gathered(*tree);
    MainKeyGroupLock mainKeyLock(key ? nullptr : GetMainKey());
    DocArray oldPages;
    ShortKeyScan scanner(*this, area, fieldType, attribute);
    uint8_t scanned[ShortKeyScan::kBytes];
    // Keys of the record at which the walk stands by a scan of its bytes;
    // false, the file back at the record's data, when it must be read as a
    // document.
    auto scanKeys = [&](uint32_t block, uint32_t length, uint16_t check) {
        const uint32_t start = Tell();
        DataBaseVolumeIOReindex record(this, block, length, check);
        const uint32_t want = std::min(length, ShortKeyScan::kBytes);
        if (record.Read(scanned, want, MustFill::No) != want || !scanner.Scan(scanned, want)) {
            Seek(start);
            return false;
        }
        if (!scanner.Number()) return true;
        mainKeyLock.Step();
        if (!mainKeyLock.Names(scanner.Number(), block)) return true;
        for (uint32_t i = 0; i < scanner.Count(); ++i) {
            if (gathered.TakesPairs()) {
                gathered.AddPair(scanner.Value(i), scanner.Number());
                continue;
            }
            uint8_t value[4], key[8];
            Put32(value, scanner.Value(i));
            tree->MakeKey(key, value, scanner.Number());
            gathered.Add(key);
        }
        return true;
    };
    // A walk that stops still leaves the tree of the documents it has met.
    auto finish = [&] {
        mainKeyLock.Release();
        if (!key) gathered.Build();
    };
    try {
        WalkForRebuild(
            *this, progress, volume_format::kRecordPage,
            [&](uint32_t block, uint32_t length, uint16_t check) {
                try {
                    if (scan && scanKeys(block, length, check)) return;
                    DataBaseVolumeIOReindex record(this, block, length, check);
                    // Only the fields that give keys are made; the others
                    // are stepped over as the read they stand for takes them.
                    if (shortRead) {
                        doc.ReadShortIndexFieldsFromRecord(record);
                    } else {
                        doc.ReadIndexFieldsFromRecord(record);
                    }
                    if (key) {
                        if (doc.Number()) {
                            uint8_t entry[MainKey::kEntrySize];
                            MainKey::PackEntry(MainKeyIndex::Entry{doc.Number(), block, check}, entry);
                            key->Insert(entry);
                        }
                    } else if (doc.Area() == area && doc.Number()) {
                        mainKeyLock.Step();
                        if (mainKeyLock.Names(doc.Number(), block)) {
                            for (TavrixField* f = doc.FindField(fieldType, attribute);
                                 f && f->TypeCode() == fieldType && f->FieldNumber() == attribute; f = doc.NextField(f))
                                f->AddIndexKey(doc, this, 1, &pool);
                            gathered.Take(pool);
                        }
                    }
                } catch (const Error& e) {
                    if (!IsDocumentFault(e)) throw;
                }
                pool.Clear();
                doc.Clear();
            },
            [&](uint32_t block, uint32_t length, uint16_t check) { return IsPageOf(*this, block, length, check, *tree); },
            oldPages);
    } catch (...) {
        // The old pages stay taken: the tree committed may be the partial one.
        try {
            finish();
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    finish();
    ReleaseOldPages(*tree, oldPages);
    ReleaseLocks(locks);
    database->FlushIndexes(progress);
}
