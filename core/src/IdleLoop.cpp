// IdleLoop: the process-wide list of idle handlers that the message loop walks when its queue is empty.
#include "core/IdleLoop.h"

namespace {

// Constant-initialised so that static handlers of any library may register
// during start-up in any order.
constinit IdleLoop* idleHead = nullptr;

}  // namespace

IdleLoop::IdleLoop() : next(idleHead) { idleHead = this; }

IdleLoop::~IdleLoop() {
    for (IdleLoop** link = &idleHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

IdleLoop* IdleLoop::First() { return idleHead; }
