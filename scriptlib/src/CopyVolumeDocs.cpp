// Copying the documents of an area from one volume into another, as
// "Create" does for its template's own documents. The administration
// library registers its copy; until then this one does what "Create" needs.
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "scriptlib/DocumentLibrary.h"

namespace {

constexpr uint16_t kNameAttribute = 1;

// Every document of the area's name index in source.
void ListedDocuments(DataBaseVolume& source, uint16_t area, DocArray& result) {
    BTree* tree = source.FindIndex(area, kNameAttribute);
    if (!tree) return;
    BTreeReadLock lock(tree);
    std::vector<uint8_t> key(tree->KeySize());
    if (!tree->Last(key.data())) return;
    BTreeCursor cursor{};
    tree->Revalidate(&cursor, key.data());
    do {
        result.Insert(tree->SplitKey(key.data(), nullptr));
    } while (tree->Prev(key.data(), &cursor));
}

// Reads document number as source stores it; false when it has no record.
bool ReadFrom(DataBaseVolume& source, uint32_t number, Doc& document) {
    uint32_t block;
    if (!source.LocateDocument(number, block)) return false;
    DataBaseVolumeIODoc record(&source, block);
    document.ReadFromRecord(record);
    return true;
}

uint32_t CopyByKey(DataBaseVolume& target, DataBaseVolume& source, uint16_t area, uint16_t linkAttribute,
                   DataBase& database) {
    DocArray documents;
    ListedDocuments(source, area, documents);
    if (linkAttribute) {
        DocArray linked;
        for (uint32_t i = 0; i < uint32_t(documents.Count()); ++i) {
            Doc document(&database);
            try {
                if (!ReadFrom(source, documents.GetAt(i), document)) continue;
            } catch (const Error&) {
                continue;
            }
            for (TavrixField* f = document.FirstField(); f; f = document.NextField(f))
                if (f->TypeCode() == kLinkFieldType && f->FieldNumber() == linkAttribute && f->GetValue())
                    linked.Insert(f->GetValue());
        }
        documents.Union(linked);
    }
    uint32_t first = 0;
    for (uint32_t i = 0; i < uint32_t(documents.Count()); ++i) {
        try {
            Doc document(&database);
            if (!ReadFrom(source, documents.GetAt(i), document)) continue;
            document.BeginSave(nullptr, &target, Doc::LockNumber::kYes);
            document.Store(nullptr);
            document.EndSave();
            if (!first) first = document.Number();
        } catch (const Error&) {
            // A document that cannot be copied is left out.
        }
    }
    return first;
}

CopyVolumeDocsFunc registered = nullptr;

}  // namespace

CopyVolumeDocsFunc SetCopyVolumeDocsByKey(CopyVolumeDocsFunc copy) {
    const CopyVolumeDocsFunc old = registered;
    registered = copy;
    return old;
}

uint32_t CopyVolumeDocsByKey(DataBaseVolume& target, DataBaseVolume& source, uint16_t area, uint16_t linkAttribute,
                             DataBase& database) {
    return (registered ? registered : CopyByKey)(target, source, area, linkAttribute, database);
}
