// Putting a document's record into one chosen volume or taking it out (CopyVolDoc), and the copy by razdels:
// CopyVolumeDocsByKey, DeleteVolumeDocsByKey and CreateRazdelDocument.
#include "admin/VolumeDocs.h"

#include <memory>
#include <vector>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

// Loads a document from the source volume, so that a following save stores it in the target.
// Throws kErrRecordNotFound when there is no source, no main key index or no such document.
void CopyVolDoc::ReadFromSource(uint32_t wanted) {
    MainKeyIndex* key = source ? source->GetMainKey() : nullptr;
    if (!key) ThrowError(kErrRecordNotFound, int32_t(wanted));
    // The record is read under the read lock: another process may free and
    // reuse its blocks as soon as the lock is gone.
    MainKeyReadLock lock(*key);
    uint32_t block = 0;
    if (!source->LocateDocument(wanted, block)) ThrowError(kErrRecordNotFound, int32_t(wanted));
    DataBaseVolumeIODoc record(source, block);
    ReadFromRecord(record);
    // The copy keeps the number it has in the source.
    SetNumber(wanted);
}

// Answers how many targets were new to links; those already in the set are not counted, so 0 can
// also mean that nothing was added to a filled set.
int CollectRazdelLinks(Doc& document, DocArray& links) {
    int added = 0;
    const TavrixField* field = document.FindField(kLinkFieldType, razdels::kLink);
    // Relies on fields of the same type and number standing next to each other: the walk ends at
    // the first field that differs.
    for (; field && field->FieldNumber() == razdels::kLink && field->TypeCode() == kLinkFieldType;
         field = document.NextField(field))
        added |= links.AddNumber(const_cast<TavrixField*>(field)->GetValue()) ? 1 : 0;
    return added;
}

namespace {

// The documents keyed in volume's index of attribute 1 of area, with the
// link targets their fields numbered linkAttribute name (0 left out).
DocArray KeyedDocuments(DataBaseVolume* volume, uint16_t area, uint16_t linkAttribute, DataBase& database) {
    DocArray keyed;
    // A missing volume or index gives an empty set, so callers then copy or delete nothing.
    BTree* index = volume ? volume->FindIndex(area, razdels::kTitle) : nullptr;
    if (!index) return keyed;
    {
        // The lock covers the walk over the index only and is released before the documents
        // themselves are read.
        BTreeReadLock lock(index);
        std::vector<uint8_t> key(index->KeySize() + 8), value(index->KeySize() + 8);
        for (int more = index->First(key.data()); more; more = index->Next(key.data(), nullptr, 0))
            keyed.Insert(index->SplitKey(key.data(), value.data()));
    }
    if (!linkAttribute) return keyed;
    // Targets are gathered apart and joined afterwards, so that the set being walked does not
    // change under ForEach.
    DocArray targets;
    keyed.ForEach([&](uint32_t number) {
        VolDoc doc(&database, volume);
        try {
            doc.Read(number);
        } catch (const Error&) {
            // A document that cannot be read adds no targets but stays in the result itself.
            return;
        }
        for (const TavrixField* f = doc.FindField(kLinkFieldType, linkAttribute);
             f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == linkAttribute; f = doc.NextField(f))
            if (const uint32_t target = const_cast<TavrixField*>(f)->GetValue()) targets.Insert(target);
    });
    keyed.Union(targets);
    return keyed;
}

uint32_t Smallest(const DocArray& set) { return set.Count() ? set.GetAt(0) : 0; }

bool HasArea(const DataBaseVolume* volume, uint16_t area) {
    return volume && volume->Structure() && volume->Structure()->FindByNumber(area);
}

}  // namespace

// The answer is taken from the set found in the source, so it may name a document whose copying
// failed; 0 means nothing was found.
uint32_t CopyVolumeDocsByKey(DataBaseVolume* target, DataBaseVolume* source, uint16_t area, uint16_t linkAttribute,
                             DataBase& database) {
    const DocArray keyed = KeyedDocuments(source, area, linkAttribute, database);
    keyed.ForEach([&](uint32_t number) {
        try {
            // A fresh object for each document, so nothing of one that failed half-way carries
            // over to the next.
            CopyVolDoc doc(&database, target, source);
            doc.ReadFromSource(number);
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
        } catch (...) {
            // One document that cannot be copied does not stop the others.
        }
    });
    return Smallest(keyed);
}

void DeleteVolumeDocsByKey(DataBaseVolume* volume, uint16_t area, uint16_t linkAttribute, DataBase& database) {
    // The set is complete before the first deletion, so the index is not walked while it changes.
    // Unlike in the copy, an exception here ends the loop and reaches the caller.
    const DocArray keyed = KeyedDocuments(volume, area, linkAttribute, database);
    for (uint32_t i = 0; i < uint32_t(keyed.Count()); ++i) {
        VolDoc doc(&database, volume);
        doc.SetOwnNumberField(keyed.GetAt(i));  // the number to lock, not a new one
        DeleteDocument(keyed.GetAt(i), &database, &doc, nullptr, 0);
    }
}

uint32_t CreateRazdelDocument(DataBaseVolume* target, DataBaseVolume* source, uint32_t linkedDocument,
                              const char* title, uint32_t& sourceRazdel, DataBase& database) {
    // Set before the checks on title and area, so the caller learns the source's razdel even when
    // no document is created and the answer is 0.
    sourceRazdel = 0;
    if (BTree* index = source ? source->FindIndex(razdels::kArea, razdels::kTitle) : nullptr) {
        BTreeReadLock lock(index);
        std::vector<uint8_t> key(index->KeySize() + 8), value(index->KeySize() + 8);
        // The first key of the title index decides: with several razdels in the source, the one
        // whose title sorts first is taken.
        if (index->First(key.data())) sourceRazdel = index->SplitKey(key.data(), value.data());
    }
    if (!title || !*title || !HasArea(target, razdels::kArea)) return 0;
    VolDoc doc(&database, target);
    if (sourceRazdel) {
        doc.Read(sourceRazdel);
        // Number 0 makes the save assign a new one; otherwise the document would be stored under
        // the number of the razdel it was read from.
        doc.SetOwnNumberField(0);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        // The old title goes first, so that the razdel ends up with the new one alone.
        if (TavrixField* name = doc.FindField(kStringFieldType, razdels::kTitle)) doc.RemoveField(name);
    } else {
        doc.SetArea(razdels::kArea);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    }
    doc.SetStringField(razdels::kTitle, title);
    const DefFields* area = target->Structure()->FindByNumber(razdels::kArea);
    // The link is added only if the target's area defines the attribute.
    if (linkedDocument && area->FindByNumber(razdels::kFirstCopied)) {
        for (TavrixField* f = doc.FindField(kLinkFieldType, razdels::kFirstCopied);
             f && f->FieldNumber() == razdels::kFirstCopied && f->TypeCode() == kLinkFieldType; f = doc.NextField(f))
            if (f->GetValue() == linkedDocument) {
                // An equal link is removed so that the one added below is not a duplicate. The
                // loop must stop here, as the removed field can no longer lead to the next.
                doc.RemoveField(f);
                break;
            }
        // The pointer owns the field until AddField has returned, so an exception there does not
        // leak it; after that the document owns it.
        auto link = std::make_unique<LinkField>(razdels::kFirstCopied, linkedDocument);
        doc.AddField(link.get());
        link.release();
    }
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}
