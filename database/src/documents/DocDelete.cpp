// Deleting documents with the documents they contain.
#include <memory>
#include <string>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKey.h"
#include "database/volume/DataBaseVolume.h"

namespace {

constexpr uint16_t kVolumeTrees = 0xFFFF;
constexpr uint16_t kMainKeyAttribute = 0;

// Calls visit(area, attribute) for every containment link attribute of the
// merged structure.
template <class Visit>
void ForEachContainmentLink(DataBase* database, Visit visit) {
    const DefAreas* structure = database->Structure();
    for (uint32_t a = 0; a < structure->Count(); ++a) {
        const DefFields* fields = structure->AreaAt(a);
        for (uint32_t i = 0; i < fields->Count(); ++i) {
            if (fields->AttributeAt(i)->flags & DefNumField::kContainment)
                visit(structure->NumberAt(a), fields->NumberAt(i));
        }
    }
}

// The documents of area whose attribute links to target.
void FindLinking(DataBase* database, uint16_t area, uint16_t attribute, uint32_t target, DocArray& found) {
    Template card(area);
    auto condition = std::make_unique<LinkCondition>(attribute);
    condition->Targets().Insert(target);
    card.AddField(condition.get());
    condition.release();
    card.SearchByTemplate(found, database, nullptr, nullptr, nullptr);
}

void LogContainedKept(uint32_t contained, uint32_t container, const Error& error) {
    char text[1024];
    Error::GetText(error, text, sizeof text);
    const std::string line = "Document " + std::to_string(contained) + ", contained in document " +
                             std::to_string(container) + ", was not deleted with it:\n" + text;
    WriteLog(line.c_str(), 1);
}

void DeleteOne(uint32_t number, DataBase* database, Doc* document, Locks* given, int removeEntry, DocArray& deleting) {
    std::unique_ptr<Locks> own;
    Locks* locks = given;
    if (!locks) {
        own = std::make_unique<Locks>();
        locks = own.get();
    }
    deleting.Insert(number);
    DeletedDoc deleted(database);
    Doc* doc = document;
    if (!doc) {
        deleted.SetOwnNumberField(number);
        doc = &deleted;
    }
    doc->BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    const uint32_t storedArea = doc->StoredArea();

    // Contained documents go first, each once: the numbers of this whole
    // deletion are skipped, so containment cycles end.
    ForEachContainmentLink(database, [&](uint16_t area, uint16_t attribute) {
        DocArray found;
        FindLinking(database, area, attribute, number, found);
        for (int32_t i = 0; i < found.Count(); ++i) {
            const uint32_t contained = found.GetAt(uint32_t(i));
            if (contained == number || deleting.Contains(contained)) continue;
            try {
                DeleteOne(contained, database, nullptr, locks, 0, deleting);
            } catch (const Error& e) {
                // The one asked for still goes, as its callers expect; the
                // one left behind is told in the log.
                LogContainedKept(contained, number, e);
            }
        }
    });

    DataBaseVolume* volume = doc->TargetVolume();
    BTree* mainTree = volume->FindIndex(kVolumeTrees, kMainKeyAttribute);
    MainKeyIndex* key = volume->GetMainKey();
    if (!mainTree || !key) ThrowError(kErrInternal, 0, volume->Name());
    locks->Add(mainTree);
    doc->RemoveFromIndexes(locks, volume);

    MainKeyIndex::Entry entry{};
    if (key->FindEntry(number, entry)) {
        uint8_t packed[MainKey::kEntrySize];
        if (removeEntry) {
            MainKey::PackEntry(entry, packed);
            mainTree->Delete(packed);
        } else if (entry.block != MainKeyIndex::kNoRecord) {
            // The number stays, marked deleted, so copies in earlier
            // volumes stay hidden.
            MainKey::PackEntry(MainKeyIndex::Entry{number, MainKeyIndex::kNoRecord, 0}, packed);
            mainTree->Insert(packed);
        }
        // The record goes once no key names it: after the main key's commit.
        if (entry.block != MainKeyIndex::kNoRecord) mainTree->ReleaseAfterCommit(entry.block);
        if (own) {
            database->FlushIndexes(nullptr);
            own.reset();
        }
    }
    doc->EndSave();
    doc->Clear();
    // Listeners hear of the deletion: the area word with bit 15 set.
    if (storedArea < 0x8000) QueueDocUpdate(number, uint16_t(storedArea | 0x8000));
}

}  // namespace

void DeleteDocument(uint32_t number, DataBase* database, Doc* document, Locks* lockSet, int removeEntry) {
    DocArray deleting;
    DeleteOne(number, database, document, lockSet, removeEntry, deleting);
}

int Doc::HasContainedDocuments() {
    int answer = 0;
    ForEachContainmentLink(database, [&](uint16_t area, uint16_t attribute) {
        if (answer) return;
        DocArray found;
        FindLinking(database, area, attribute, number, found);
        for (int32_t i = 0; i < found.Count() && !answer; ++i) {
            const uint32_t contained = found.GetAt(uint32_t(i));
            if (contained == number) continue;
            Doc probe(database);
            try {
                probe.ReadShortData(contained, 1);
                answer = 1;
            } catch (const Error&) {
                // A document that cannot be read does not count as contained.
            }
        }
    });
    return answer;
}
