// Copying and deleting lists of documents: the runs.
#include <algorithm>
#include <cstdio>

#include "StatusProgress.h"
#include "admin/ListCommands.h"
#include "core/Error.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/DocKinds.h"

// Saves the documents of set one after another with the given volume as their target. With
// replaceOnly, a document that is not yet in that volume is passed over, but step is still called
// for it, so for 10 documents the progress runs from 0 to 9 however many were copied.
void CopyDocsToVolume(DataBase& database, DataBaseVolume* volume, const DocArray& set, bool replaceOnly,
                      Locks& locks, const ListStep& step) {
    const uint16_t target = database.VolumeNumber(volume);
    const uint32_t n = uint32_t(set.Count());
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t number = set.GetAt(j);
        if (!replaceOnly || database.IsDocumentInVolume(number, target)) {
            CopyVolumeDoc doc(&database);
            doc.SetTargetVolumeNumber(target);
            doc.Read(number);
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(&locks);
            doc.EndSave();
        }
        // Called after EndSave, so an exception thrown by step stops the run between two
        // documents.
        if (step) step(j, n);
    }
}

void DeleteDocList(DataBase& database, const DocArray& set, bool everyVolume, bool leaveMarks, Locks& locks,
                   const ListStep& step) {
    const uint32_t n = uint32_t(set.Count());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t number = set.GetAt(i);
        // The volume count bounds the attempts. With three volumes and everyVolume set,
        // DeleteDocument is called three times, and the two errors tolerated below just use up an
        // attempt. Without everyVolume the first call that succeeds ends the loop.
        for (uint32_t tries = database.VolumeCount(); tries > 0; --tries) {
            try {
                DeleteDocument(number, &database, nullptr, &locks, leaveMarks ? 0 : 1);
            } catch (const Error& error) {
                if (error.Code() != kErrNoVolumeToSave && error.Code() != kErrVolumeReadOnly) throw;
                continue;  // no volume holds it any more
            }
            if (!everyVolume) break;
        }
        if (step) step(i, n);
    }
}

CopyVolumeYield::~CopyVolumeYield() {
    // A running value of -1 means that no progress is open; otherwise the last one begun by
    // Progress is closed here.
    if (running != -1) EndStatusProgress();
}

void CopyVolumeYield::Progress(uint32_t messageId, uint32_t done, uint32_t total) {
    // A new message id closes the previous progress and begins another; the same id only moves the
    // open one.
    if (int32_t(messageId) != running) {
        if (running != -1) EndStatusProgress();
        BeginStatusProgress(LoadResString(int32_t(messageId)), "999%", 100);
        running = int32_t(messageId);
    }
    // Taking the larger value keeps done within the whole: done 120 of total 100 is measured
    // against 120. If both are 0 the percentage is 0 and Percent is not called.
    const uint32_t whole = std::max(total, done);
    const uint32_t percent = whole ? Percent(done, whole) : 0;
    char text[16];
    snprintf(text, sizeof text, "%u%%", percent);
    StepStatusProgress(text, percent);
}
