// Change notifications: news of saved documents and of a changed set of
// volumes, delivered when the user interface is idle.
//
// Senders queue (document number, area) pairs with QueueDocUpdate; the idle
// handler UpdateProc delivers the queue to every `Update` listener, never
// inside the save that queued the change, so a listener may read the
// database. The pair (0, kAllAreas) means the whole database changed
// (volumes attached, detached or updated); listeners drop all they cache.
//
// Delivery of one batch (UpdList::Flush):
//   1. nothing while suspended or with an empty queue;
//   2. every pair in queue order to every listener, newest listener first,
//      with one shared document pointer per pair: a listener that reads the
//      changed document may leave it there for the ones after it; it is
//      deleted after the last listener. Pairs queued meanwhile are appended
//      and delivered in the same batch;
//   3. the queue is emptied;
//   4. end of batch: every listener gets (0, kAllAreas, null) once more; one
//      that answers nonzero is deleted.
// A listener that throws stops the batch: the pairs delivered and the one
// that failed leave the queue, so the next idle step goes on with the rest
// and no pair is delivered twice. Listeners may unlink themselves or others
// (be destroyed) while a batch is delivered. A flush started from inside a
// listener does nothing: the running one delivers what is queued.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "core/IdleLoop.h"

class Fields;

constexpr uint16_t kAllAreas = 0xFFFF;  // with document 0: the whole database changed

class Update {
public:
    // Links the listener at the head of the process-wide list.
    Update();
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

    // One notification. shared points to the batch's shared document
    // pointer: null, or a document an earlier listener read (number and area
    // as given); a listener may leave a document it read there, which then
    // belongs to the batch. End of batch: (0, kAllAreas), and a nonzero
    // answer deletes this listener. Errors pass out of the flush.
    virtual int OnUpdate(uint32_t number, uint16_t area, Fields** shared) = 0;
    // Unlinks the listener; one not in the list is left alone.
    virtual ~Update();

private:
    friend class UpdList;
    Update* next = nullptr;  // the listener created before this one
};

// A queued change.
struct UpdDoc {
    uint32_t number;  // document number
    uint16_t area;    // its area
};

// The process-wide queue; no 64 KB limit.
class UpdList : public UnsortCore<UpdDoc, 10, 1> {
public:
    static UpdList& Instance();

    // Appends a pair; duplicates are kept. Errors: 652.
    void Add(uint32_t number, uint16_t area);
    // Delivers the queue (above); answers 0.
    int Flush();

    uint32_t suspend = 0;  // nonzero: flushing does nothing
    int flushing = 0;      // a flush is running
};

void QueueDocUpdate(uint32_t number, uint16_t area);
int FlushDocUpdates();
// Nest; while any suspension holds, idle steps deliver nothing.
void SuspendDocUpdates();
void ResumeDocUpdates();

// The idle handler that flushes the queue; one static instance lives for the
// whole program.
class UpdateProc : public IdleLoop {
public:
    // FlushDocUpdates; answers 0 (stay, go on with the next handler).
    int Step() override;
};
