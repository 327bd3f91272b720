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
