// The message queue: posting, taking messages in Win32 order, sending,
// dispatching, translating keys, and timers.
#include <algorithm>

#include "os/SocketWatch.h"
#include "window/Manager.h"

namespace platform::win {

namespace {

// The signed difference survives the wrap of the 32-bit tick count. With due = 5 and now =
// 0xFFFFFFFE, it is -7, so the timer is still ahead. This holds while the two are less than 2^31
// apart, which the cap in SetTimer respects.
bool Due(const Timer& t, DWORD now) { return static_cast<int32_t>(now - t.due) >= 0; }

// A null filter lets everything through; otherwise the window and its descendants pass.
bool ForWindow(HWND filter, HWND hwnd) { return !filter || hwnd == filter || IsChild(filter, hwnd); }

// The earliest due timer that passes the filters (null when none is due).
Timer* DueTimer(HWND filter, DWORD now) {
    Timer* best = nullptr;
    for (Timer& t : M().timers) {
        // Timers without a window are skipped as soon as a filter is set.
        if (filter ? !t.hwnd || !ForWindow(filter, t.hwnd) : false) continue;
        if (!Due(t, now)) continue;
        if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
    }
    return best;
}

// Milliseconds until the next timer that passes the filters, or kForever.
DWORD NextTimer(HWND filter, UINT first, UINT last) {
    bool all = first == 0 && last == 0;
    // If the range excludes WM_TIMER, Retrieve could not deliver a timer, so waking for one would
    // be pointless.
    if (!all && (WM_TIMER < first || WM_TIMER > last)) return kForever;
    DWORD now = GetTickCount();
    DWORD wait = kForever;
    for (const Timer& t : M().timers) {
        if (filter && (!t.hwnd || !ForWindow(filter, t.hwnd))) continue;
        int32_t left = static_cast<int32_t>(t.due - now);
        // An overdue timer gives 0. Cast directly, its negative value would turn into a huge wait.
        wait = std::min<DWORD>(wait, left < 0 ? 0 : static_cast<DWORD>(left));
    }
    return wait;
}

}  // namespace

// One pass without waiting, in order of priority: posted messages, quit, input, paint, timers. A
// later source is reached only if the earlier ones hold nothing that fits the filters. Without
// remove, the message found stays available.
bool Retrieve(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    Manager& m = M();
    FlushGraveyard();
    bool all = first == 0 && last == 0;
    auto inRange = [&](UINT msg) { return all || (msg >= first && msg <= last); };
    DWORD now = GetTickCount();

    for (auto it = m.posted.begin(); it != m.posted.end();) {
        // Messages for windows that no longer exist are dropped on the way, even when just peeking
        // or when they are outside the range.
        if (it->hwnd && !Get(it->hwnd)) {
            it = m.posted.erase(it);
            continue;
        }
        if (inRange(it->message) && (!filter || (it->hwnd && ForWindow(filter, it->hwnd)))) {
            *out = *it;
            if (remove) m.posted.erase(it);
            goto taken;
        }
        ++it;
    }

    // Quit is a flag rather than a queue entry, so it yields to matching posted messages. The
    // window filter does not hold it back.
    if (m.quitPosted && inRange(WM_QUIT)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m.quitCode), 0, now, m.cursorPos};
        if (remove) m.quitPosted = false;
        goto taken;
    }

    for (size_t i = 0; i < m.input.size();) {
        InputEvent e = m.input[i];
        MSG msg;
        // With a filter or a peek, the event is first resolved on trial to learn its message and
        // window, and stays queued if it does not fit. An unfiltered removal takes any message, so
        // it skips the trial.
        if (!remove || filter || !all) {
            if (!ResolveInput(e, &msg, false)) {
                // Input that no window can take is dropped, as the display would.
                m.input.erase(m.input.begin() + static_cast<long>(i));
                continue;
            }
            if (!inRange(msg.message) || !ForWindow(filter, msg.hwnd)) {
                ++i;
                continue;
            }
            if (!remove) {
                *out = msg;
                goto taken;
            }
        }
        m.input.erase(m.input.begin() + static_cast<long>(i));
        // The event has left the queue by now. If it can't be resolved, it is gone, and index i
        // already points at the next one.
        if (!ResolveInput(e, &msg, true)) continue;
        *out = msg;
        goto taken;
    }

    if (inRange(WM_PAINT)) {
        // WM_PAINT is made from the window's state and remove has no effect on it: it comes back
        // until the window is validated.
        if (Window* w = FindPaintWindow(filter)) {
            *out = MSG{w->handle, WM_PAINT, 0, 0, now, m.cursorPos};
            goto taken;
        }
    }

    if (inRange(WM_TIMER)) {
        // The timer's procedure travels in lParam, where DispatchMessageA looks for it. On a peek,
        // due is unchanged, so the same timer is found again.
        if (Timer* t = DueTimer(filter, now)) {
            *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), now, m.cursorPos};
            // A timer that fell behind fires once and starts again from now.
            if (remove) t->due = now + t->elapse;
            goto taken;
        }
    }
    return false;

taken:
    return true;
}

void ForgetWindow(HWND hwnd) {
    Manager& m = M();
    m.timers.erase(std::remove_if(m.timers.begin(), m.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   m.timers.end());
    m.posted.erase(std::remove_if(m.posted.begin(), m.posted.end(), [&](const MSG& p) { return p.hwnd == hwnd; }),
                   m.posted.end());
}

}  // namespace platform::win

using namespace platform::win;

namespace {

// Waits for input with sockets registered: in poll on them beside the
// display's connection, or on them alone when there is no display and no
// timer (real time; the virtual clock does not move). False when the
// backend's own wait should run instead.
bool WaitWithSockets(DWORD timeout) {
    if (!platform::detail::SocketsWatched()) return false;
    const int fd = M().backend->WaitFd();
    if (fd < 0 && timeout != kForever) {
        // A timer is pending and there is no display, so the sockets are checked without waiting
        // and the backend does the wait.
        platform::detail::PostSocketEvents(-1, 0);
        return false;
    }
    // A display's caret and timers still need their turn now and then.
    const int ms = fd < 0 ? -1 : int(std::min<DWORD>(timeout, 100));
    // With a display, a timeout of 5000 is cut to 100, while 30 stays 30. Without one, -1 sets no
    // limit. True means that the caller should look again, not that a message has come.
    platform::detail::PostSocketEvents(fd, ms);
    M().backend->Poll();
    return true;
}

}  // namespace

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg || (hwnd && !GetOrFail(hwnd))) return -1;
    M().backend->Poll();
    for (;;) {
        // Socket events are posted before Retrieve looks, so they can be taken in this same round.
        platform::detail::PostSocketEvents(-1, 0);
        if (Retrieve(msg, hwnd, filterMin, filterMax, true)) return msg->message != WM_QUIT;
        const DWORD timeout = NextTimer(hwnd, filterMin, filterMax);
        if (WaitWithSockets(timeout)) continue;
        // When the backend can wait no longer, a quit message with code 0 is made up so that the
        // program's loop ends.
        if (!M().backend->Wait(timeout)) {
            *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), M().cursorPos};
            return FALSE;
        }
    }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg || (hwnd && !GetOrFail(hwnd))) return FALSE;
    M().backend->Poll();
    platform::detail::PostSocketEvents(-1, 0);
    return Retrieve(msg, hwnd, filterMin, filterMax, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    MSG msg;
    for (;;) {
        platform::detail::PostSocketEvents(-1, 0);
        // Peeks, so the message that ends the wait is still there for the caller to take.
        if (Retrieve(&msg, nullptr, 0, 0, false)) break;
        const DWORD timeout = NextTimer(nullptr, 0, 0);
        if (WaitWithSockets(timeout)) continue;
        if (!M().backend->Wait(timeout)) return FALSE;
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    Manager& m = M();
    switch (msg->message) {
    case WM_KEYUP:
    case WM_SYSKEYUP: return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: break;
    default: return FALSE;
    }
    // The character the key gave when it arrived; a key message made by the
    // program itself is read through the current layout and key state.
    int ch = -1;
    bool found = false;
    for (auto it = m.translated.rbegin(); it != m.translated.rend(); ++it) {
        const MSG& k = it->msg;
        // The search runs from the newest entry. The time is compared too, which keeps repeats of
        // one key apart.
        if (k.hwnd == msg->hwnd && k.message == msg->message && k.wParam == msg->wParam && k.lParam == msg->lParam &&
            k.time == msg->time) {
            ch = it->ch;
            found = true;
            break;
        }
    }
    // found is separate from ch: a recorded key that gave no character must stay without one, not
    // be looked up again in the current layout.
    if (!found) ch = CharForKey(static_cast<UINT>(msg->wParam & 0xFF), m.syncKeys, m.layout);
    if (ch >= 0) {
        MSG c{msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch), msg->lParam,
              msg->time, msg->pt};
        // Posted messages come before input in Retrieve, so the character of one key arrives ahead
        // of the next key still waiting as input.
        m.posted.push_back(c);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    Manager& m = M();
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only the procedure of a live timer is called.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        for (const Timer& t : m.timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
                // Returns at once, because the procedure may set or kill timers and so invalidate
                // the loop over the list.
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                return 0;
            }
        return 0;
    }
    if (!msg->hwnd) return 0;
    Window* w = GetOrFail(msg->hwnd);
    if (!w) return 0;
    if (msg->message == WM_PAINT) w->painted = false;
    LRESULT r = Call(w, msg->message, msg->wParam, msg->lParam);
    // If painted is still false after the handler, the window is validated here. Otherwise
    // FindPaintWindow would keep choosing it and WM_PAINT would never stop.
    if (msg->message == WM_PAINT && Get(msg->hwnd) && !w->painted) ValidateRect(msg->hwnd, nullptr);
    return r;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Manager& m = M();
    if (hwnd == HWND_BROADCAST) {
        // Posting runs no handlers, so the list of children can be walked directly, unlike in
        // SendMessageA.
        for (Window* t : m.desktop->children)
            m.posted.push_back(MSG{t->handle, msg, wParam, lParam, GetTickCount(), m.cursorPos});
        return TRUE;
    }
    if (hwnd && !GetOrFail(hwnd)) return FALSE;
    m.posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), m.cursorPos});
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Manager& m = M();
    if (hwnd == HWND_BROADCAST) {
        // Handlers may create, destroy or reorder windows during the broadcast, so the handles are
        // copied first and each is looked up again before its call.
        std::vector<HWND> tops;
        for (Window* t : m.desktop->children) tops.push_back(t->handle);
        for (HWND h : tops)
            if (Window* t = Get(h)) Call(t, msg, wParam, lParam);
        return 0;
    }
    Window* w = GetOrFail(hwnd);
    return w ? Call(w, msg, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
    Manager& m = M();
    // Sets a flag that Retrieve turns into WM_QUIT; a second call before then just replaces the
    // code.
    m.quitPosted = true;
    m.quitCode = exitCode;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    Manager& m = M();
    if (hwnd && !GetOrFail(hwnd)) return 0;
    // An elapse of 0 becomes 10. The upper limit keeps the signed comparison in Due valid.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    DWORD due = GetTickCount() + elapse;
    for (Timer& t : m.timers)
        if (t.hwnd == hwnd && t.id == id && (hwnd || id)) {
            t.elapse = elapse;
            t.due = due;
            t.proc = proc;
            // A window's timer 0 is reported as 1, since 0 means failure. The entry itself keeps
            // id 0, which is what KillTimer compares.
            return hwnd ? (id ? id : 1) : id;
        }
    if (!hwnd) {
        do {
            // The caller's id is replaced for a new timer without a window; the counter moves on
            // past ids still in use.
            id = m.nextThreadTimer++;
        } while (std::any_of(m.timers.begin(), m.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
    m.timers.push_back(Timer{hwnd, id, elapse, due, proc});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    Manager& m = M();
    for (auto it = m.timers.begin(); it != m.timers.end(); ++it)
        if (it->hwnd == hwnd && it->id == id) {
            // WM_TIMER is made from this list, so removing the entry also ends a tick that was due
            // but not yet taken.
            m.timers.erase(it);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
