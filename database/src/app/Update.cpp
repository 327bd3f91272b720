// Change notifications: UpdList queues news of saved documents and changed volume sets, and delivers them to
// every Update listener when the user interface is idle.
#include "database/app/Update.h"

#include "database/fields/Fields.h"

namespace {

// Constant-initialised so that listeners of any library may be created
// during start-up in any order.
constinit Update* listenerHead = nullptr;

// A walk over the listener list in progress. A listener may destroy itself
// or others while it is called; the destructor of Update moves every walk's
// next pointer past a listener that leaves, and clears current when the
// listener being called leaves.
struct ListenerWalk {
    Update* next = nullptr;     // the listener to call after the current one
    Update* current = nullptr;  // the listener being called; null once it is gone
    ListenerWalk* outer = nullptr;
};
constinit ListenerWalk* activeWalks = nullptr;

class WalkScope {
public:
    explicit WalkScope(ListenerWalk& w) : walk(w) {
        walk.outer = activeWalks;
        activeWalks = &walk;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    ~WalkScope() { activeWalks = walk.outer; }

private:
    ListenerWalk& walk;
};

// Registered for the whole program; its destructor unlinks it at exit.
UpdateProc updateProc;

}  // namespace

// --- Update ---

Update::Update() : next(listenerHead) { listenerHead = this; }

Update::~Update() {
    for (Update** link = &listenerHead; *link; link = &(*link)->next) {
        if (*link != this) continue;
        *link = next;
        for (ListenerWalk* w = activeWalks; w; w = w->outer) {
            if (w->next == this) w->next = next;
            if (w->current == this) w->current = nullptr;
        }
        return;
    }
}

// --- UpdList ---

UpdList& UpdList::Instance() {
    static UpdList list;
    return list;
}

void UpdList::Add(uint32_t number, uint16_t area) {
    Grow(1);
    data[count - 1] = UpdDoc{number, area};
}

int UpdList::Flush() {
    if (suspend || count == 0 || flushing) return 0;
    flushing = 1;
    struct Reset {
        int& flag;
        ~Reset() { flag = 0; }
    } reset{flushing};

    ListenerWalk walk;
    WalkScope scope(walk);

    // Listeners may queue more pairs: the count is read anew after each.
    for (uint32_t i = 0; i < count; ++i) {
        UpdDoc pair = data[i];
        Fields* shared = nullptr;
        try {
            for (Update* u = listenerHead; u; u = walk.next) {
                walk.next = u->next;
                walk.current = u;
                u->OnUpdate(pair.number, pair.area, &shared);
            }
        } catch (...) {
            delete shared;
            // The delivered pairs and the failing one leave the queue, so
            // the next idle step neither repeats them nor stalls on them.
            Remove(0, i + 1);
            throw;
        }
        delete shared;
    }
    Free();

    for (Update* u = listenerHead; u; u = walk.next) {
        walk.next = u->next;
        walk.current = u;
        Fields* none = nullptr;
        int answer;
        try {
            answer = u->OnUpdate(0, kAllAreas, &none);
        } catch (...) {
            delete none;
            throw;
        }
        delete none;
        // A listener that destroyed itself during the call is gone already.
        if (answer && walk.current) delete u;
    }
    return 0;
}

// --- Entry points ---

void QueueDocUpdate(uint32_t number, uint16_t area) { UpdList::Instance().Add(number, area); }

int FlushDocUpdates() { return UpdList::Instance().Flush(); }

void SuspendDocUpdates() { ++UpdList::Instance().suspend; }

void ResumeDocUpdates() {
    UpdList& list = UpdList::Instance();
    if (list.suspend) --list.suspend;
}

int UpdateProc::Step() {
    FlushDocUpdates();
    return 0;
}
