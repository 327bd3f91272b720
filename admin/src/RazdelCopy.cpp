// The copy by razdels and the repair of razdel links.
#include <exception>
#include <memory>

#include "admin/VolumeDocs.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/DocKinds.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

// Makes one entry for each razdel of the database and splits the set's documents for it: linked
// holds those that link to the razdel, present those that have a record in its volume without
// linking to it. CopyOrDelete stores the first group there and deletes the second.
void RazdelCopyTable::Build(DataBase& database, const DocArray& set) {
    entries.clear();
    DocArray found;
    Template all(razdels::kArea);
    all.SearchByTemplate(found, &database, nullptr, nullptr, nullptr);
    // Sized once before the loop, so the references to entries taken below stay valid.
    entries.resize(found.Count());
    for (uint32_t i = 0; i < uint32_t(found.Count()); ++i) {
        RazdelCopyEntry& entry = entries[i];
        entry.razdel = found.GetAt(i);
        Doc razdel(&database);
        razdel.ReadShortData(entry.razdel, 1);
        entry.volume = razdel.VolumeNumber();
        // Starts as the whole set and is narrowed: with set {1,2,3}, main key {2,3,4} and deletion
        // marks {3}, present is {2}. If document 2 links to this razdel, the second pass moves it
        // to linked and present ends up empty.
        entry.present = set;
        // Only documents with a record there: a deletion mark holds nothing.
        DataBaseVolume* volume = database.FindVolumeByNumber(entry.volume);
        MainKeyIndex* key = volume ? volume->GetMainKey() : nullptr;
        if (!key) {
            // Without a volume or a main key nothing can be present, so nothing will be deleted
            // there; linked is still filled below.
            entry.present.Clear();
            continue;
        }
        MainKeyReadLock lock(*key);
        entry.present.Intersect(key->PresentSet());
        entry.present.Subtract(key->DeletedSet());
    }
    set.ForEach([&](uint32_t number) {
        Doc document(&database);
        document.Read(number);
        DocArray links;
        CollectRazdelLinks(document, links);
        links.ForEach([&](uint32_t razdel) {
            for (RazdelCopyEntry& entry : entries)
                if (entry.razdel == razdel) {
                    entry.linked.Insert(number);
                    // A linked document must leave present, which then holds just the candidates
                    // for deletion.
                    entry.present.Remove(number);
                    break;
                }
        });
    });
}

namespace {

// Holds the notifications back and the B-trees of the run locked; on every
// exit flushes the indexes (errors of a failing run dropped), resumes the
// notifications and releases the locks.
class RazdelRun {
public:
    RazdelRun(DataBase& database, DataBaseYield* yield) : database(database), yield(yield) { SuspendDocUpdates(); }
    ~RazdelRun() {
        // Compares with the count taken at construction, so only an exception that began during
        // this run counts, even if the object was made while another was unwinding. On a normal
        // exit nothing is flushed here, as CopyDocsToRazdelVolumes does so after each razdel. The
        // locks member is destroyed after this body, so the flush still runs under the locks.
        if (std::uncaught_exceptions() > entered) {
            try {
                database.FlushIndexes(yield);
            } catch (...) {
                // A destructor must not throw: what it releases goes as far as it can.
            }
        }
        ResumeDocUpdates();
    }
    RazdelRun(const RazdelRun&) = delete;
    RazdelRun& operator=(const RazdelRun&) = delete;

    Locks locks;

private:
    DataBase& database;
    DataBaseYield* yield;
    int entered = std::uncaught_exceptions();
};

// Brings one document into line with one razdel's volume: a linked one is stored there, a present
// but unlinked one is deleted there, and one in neither group is left alone.
void CopyOrDelete(DataBase& database, const RazdelCopyEntry& entry, uint32_t number, Locks& locks) {
    CopyVolumeDoc doc(&database);
    doc.SetTargetVolumeNumber(uint16_t(entry.volume));
    if (entry.linked.Contains(number)) {
        doc.Read(number);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        if (doc.Area() == razdels::kDatedArea) SetFieldValue(doc, razdels::kCopyDay, TodayPacked());
        doc.Store(&locks);
        doc.EndSave();
    } else if (entry.present.Contains(number)) {
        doc.SetOwnNumberField(number);  // the number to lock, not a new one
        DeleteDocument(number, &database, &doc, &locks, 1);
    }
}

}  // namespace

void CopyDocsToRazdelVolumes(DataBase& database, DataBaseYield* yield, const DocArray& set,
                             const RazdelErrorHandler& onError) {
    RazdelRun run(database, yield);
    RazdelCopyTable table;
    // Built once before the first change, so the copies and deletions follow the links and records
    // as they stood at the start.
    table.Build(database, set);
    const uint32_t n = uint32_t(set.Count());
    for (const RazdelCopyEntry& entry : table.entries) {
        for (uint32_t a = 0; a < n; ++a) {
            const uint32_t number = set.GetAt(a);
            try {
                CopyOrDelete(database, entry, number, run.locks);
            } catch (const Error& error) {
                // Without a handler the first Error ends the run, and RazdelRun flushes while
                // unwinding. With one the loop goes on to the next document, unless the handler
                // itself throws.
                if (!onError) throw;
                onError(number, error);
            }
            if (yield) yield->Progress(0, a + 1, n);
        }
        database.FlushIndexes(yield);
    }
}

// Gathers the razdel links found in a document's records across the volumes and writes the union
// back. If the document links to 10 and a record elsewhere to 10 and 20, it is stored with both
// and its number goes into changed. A document whose records add nothing is not stored.
void FindRazdels(DataBase& database, DataBaseYield* yield, const DocArray& set, DocArray& changed) {
    Locks locks;
    const uint32_t n = uint32_t(set.Count());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t number = set.GetAt(i);
        Doc document(&database);
        document.Read(number);
        document.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        DocArray links;
        CollectRazdelLinks(document, links);
        int grew = 0;
        for (uint32_t v = 0; v < database.VolumeCount(); ++v) {
            DataBaseVolume* volume = database.GetVolume(v);
            MainKeyIndex* key = volume ? volume->GetMainKey() : nullptr;
            if (!key) continue;
            MainKeyReadLock lock(*key);
            uint32_t block = 0;
            if (!volume->LocateDocument(number, block)) continue;  // absent, or a deletion mark
            DataBaseVolumeIODoc record(volume, block);
            Doc copy(&database);
            copy.ReadFromRecord(record);
            // The bitwise |= still calls CollectRazdelLinks after grew is set; a short-circuit
            // would lose the links of later volumes.
            grew |= CollectRazdelLinks(copy, links);
        }
        if (grew) {
            changed.Insert(number);
            // Searches from the start each time, because the removed field can no longer serve as
            // a position. No link is lost: links already holds the document's own.
            for (TavrixField* f = document.FindField(kLinkFieldType, razdels::kLink); f;
                 f = document.FindField(kLinkFieldType, razdels::kLink))
                document.RemoveField(f);
            links.ForEach([&](uint32_t razdel) {
                auto link = std::make_unique<LinkField>(razdels::kLink, razdel);
                document.AddField(link.get());
                link.release();
            });
            document.Store(&locks);
        }
        // Runs for unchanged documents too, since BeginSave was called for each one.
        document.EndSave();
        if (yield) yield->Progress(0, i + 1, n);
    }
}
