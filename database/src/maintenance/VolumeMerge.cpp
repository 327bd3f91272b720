// Merging an operative update volume into an update volume of the same
// structure.
#include <cstring>
#include <memory>
#include <new>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKey.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/MergeProbe.h"
#include "database/wordindex/WordsPositions.h"
#include "documents/RecordEntries.h"
#include "maintenance/VolumeMaintenance.h"

namespace {

using record_entries::FreeQuietly;
using record_entries::PutEntry;

constexpr uint8_t kDocumentRecord = 'C';
// A copy goes through one heap buffer of this size: a record of 70000 bytes moves in pieces of
// 32768, 32768 and 4464.
constexpr uint32_t kCopyStep = 32768;
constexpr uint32_t kBeginMerge = 3, kStep = 0, kEnd = 1;
// Share of the progress total set aside for the word index, next to one step per document and one
// per index.
constexpr uint32_t kWordIndexSteps = 10;

// Null until SetMergeProbe is called, and then shared by every merge in the process.
MergeProbe mergeProbe = nullptr;

// Stage 1 comes once the main tree is released, stage 2 once the other index trees are merged.
void Probe(int stage) {
    if (mergeProbe) mergeProbe(stage);
}

// Copies the record at block of from into a new record of to, the same
// length and check value; answers the new block.
uint32_t CopyRecord(DataBaseVolume& from, uint32_t block, DataBaseVolume& to, uint16_t& check) {
    DataBaseVolumeIO source(&from, block, kDocumentRecord, DataBaseVolumeIO::Frame::kRead);
    check = source.Check();
    const uint32_t length = source.Length();
    // Allocated before the target record exists, so running out of memory here leaves no record
    // behind to free.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyStep]);
    if (!buffer) ThrowError(kErrNoMemory);
    DataBaseVolumeIO target(&to, length, kDocumentRecord, check);
    const uint32_t made = target.Record();
    try {
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = std::min(kCopyStep, length - done);
            source.Read(buffer.get(), n);
            target.Write(buffer.get(), n);
            done += n;
        }
    } catch (const Error&) {
        // No entry names the new record yet, so it has to be given back here before the error goes
        // on.
        FreeQuietly(&to, made);
        throw;
    }
    return made;
}

// The document of update's record read for the database's references and
// written whole (its delta fields left out) as a new record of to.
uint32_t StoreWhole(DataBase* database, DataBaseVolume& update, uint32_t block, DataBaseVolume& to,
                    uint16_t& check) {
    Doc doc(database);
    {
        DataBaseVolumeIODoc record(&update, block);
        doc.ReadFromRecord(record);
    }
    for (TavrixField* f = doc.FirstField(); f;) {
        // Fetched before the field may be removed, since the walk can't step on from a removed
        // field.
        TavrixField* next = doc.NextField(f);
        if (f->TypeCode() == kDeltaFieldType) doc.RemoveField(f);
        f = next;
    }
    // Written to memory first: the target record needs its length and check value when it is made,
    // and both differ from the update's once fields are left out.
    VirtualText text;
    doc.Write(text, &to);
    check = text.Crc16(0);
    DataBaseVolumeIO target(&to, text.Size(), kDocumentRecord, check);
    const uint32_t made = target.Record();
    try {
        text.Seek(0);
        text.SaveTo(target);
    } catch (const Error&) {
        FreeQuietly(&to, made);
        throw;
    }
    return made;
}

}  // namespace

void SetMergeProbe(MergeProbe probe) { mergeProbe = probe; }

void DataBaseVolume::MergeFrom(DataBase* database, DataBaseVolume& update, DataBaseYield* progress) {
    // Turns true with the first change to the main tree and stays so if a later step throws; an
    // update with no numbers leaves it false.
    mergeChangedMainKey = false;
    MainKeyIndex* ownKey = GetMainKey();
    MainKeyIndex* theirKey = update.GetMainKey();
    BTree* mainTree = FindIndex(0xFFFF, 0);
    if (!ownKey || !theirKey || !mainTree) ThrowError(kErrInternal, 0, Name());
    AllocationMapHold maps(AllocationMap());

    DocArray numbers;
    {
        // The lock covers only the taking of the set; the entries themselves are looked up later,
        // one by one.
        MainKeyReadLock lock(*theirKey);
        numbers = theirKey->PresentSet();
    }
    const uint32_t count = numbers.Count();
    // With 200 documents and 5 indexes the total is 215: documents report 0 to 199, indexes 200 to
    // 204, and the word index starts at 205.
    const uint32_t total = count + IndexCount() + kWordIndexSteps;
    if (progress) progress->Progress(kBeginMerge, 0, total);

    DocArray released;
    {
        Locks locks;
        locks.Add(mainTree);
        locks.LockAll();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = numbers.GetAt(i);
            if (progress) progress->Progress(kStep, i, total);
            MainKeyIndex::Entry own{}, theirs{};
            bool held = false;
            // An entry without a record counts as not held, so such a number takes the plain copy
            // below.
            if (ownKey->FindEntry(n, own) && own.block != MainKeyIndex::kNoRecord) held = true;
            if (!theirKey->FindEntry(n, theirs)) continue;
            // The record this volume held goes once nothing names it.
            if (held) released.Insert(own.block);
            // The update has the number but no record for it: the entry here becomes the same, and
            // a record held before is already in released.
            if (theirs.block == MainKeyIndex::kNoRecord) {
                PutEntry(mainTree, n, MainKeyIndex::kNoRecord, theirs.check);
                mergeChangedMainKey = true;
                continue;
            }
            uint16_t check = 0;
            uint32_t block = 0;
            if (held) {
                // A number held here is read as a document and rewritten, so that its delta fields
                // are resolved and dropped; one not held is copied byte for byte.
                try {
                    block = StoreWhole(database, update, theirs.block, *this, check);
                } catch (const Error& e) {
                    // Without its base the update's document can't be made whole. The number then
                    // loses its entry here too, and its old block, already in released, is freed
                    // at the end.
                    if (e.Code() != volume_maintenance::kErrNoDeltaBase) throw;
                    uint8_t key[MainKey::kEntrySize];
                    MainKey::PackEntry(own, key);
                    mainTree->Delete(key);
                    mergeChangedMainKey = true;
                    continue;
                }
            } else {
                block = CopyRecord(update, theirs.block, *this, check);
            }
            try {
                PutEntry(mainTree, n, block, check);
            } catch (const Error&) {
                // Until the entry is in the tree nothing names the new record, so a failed insert
                // must free it.
                FreeQuietly(this, block);
                throw;
            }
            mergeChangedMainKey = true;
        }
        locks.Release(mainTree);
    }
    Probe(1);

    for (uint32_t i = 0; i < IndexCount(); ++i) {
        const IndexDescr& own = IndexAt(i);
        // Area 0xFFFF is left out because the main tree lives there and was brought up to date
        // above. An index the update lacks stays as it is but still counts as a progress step.
        if (own.tree && own.area != 0xFFFF) {
            BTree* theirs = update.FindIndex(own.area, own.attribute);
            if (theirs) own.tree->Merge(theirs, numbers, released);
        }
        if (progress) progress->Progress(kStep, count + i, total);
    }
    Probe(2);

    // The cast gives null when a volume has no word index or one of another class; postings are
    // merged only when both casts succeed.
    auto* ownWords = dynamic_cast<WordsPositions*>(WordIndex());
    auto* theirWords = dynamic_cast<WordsPositions*>(update.WordIndex());
    if (ownWords && theirWords)
        ownWords->MergePostings(theirWords, numbers, progress, count + IndexCount(), total, released);

    // Comes after the trees and the word index are merged, so no block is given up while their old
    // keys may still name it.
    FreeRecords(released);
    if (progress) {
        // Reported even when the word index was skipped, so the progress still reaches its total
        // before the end message.
        progress->Progress(kStep, total, total);
        progress->Progress(kEnd, total, total);
    }
}
