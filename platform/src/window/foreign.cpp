// Windows of other processes: the handles FindWindowA gives them, the
// calls that reach them through the backend, and the answers this process
// gives to another's requests.
#include <set>

#include "window/Manager.h"

using namespace platform::win;

namespace {

// How long a query of another process's window (IsIconic) may wait.
constexpr DWORD kQueryLimit = 5000;

// A local static is built on first use, so messages can be registered even while other globals are
// still being constructed.
std::set<UINT>& Accepted() {
    static std::set<UINT> accepted;
    return accepted;
}

// Reuses the handle already given to this id, so finding the same window twice yields equal
// handles. New ones come from the Manager's own counter, which is advanced so the number is not
// handed out again.
HWND ForeignHandle(uint64_t id) {
    Manager& m = M();
    for (auto& [handle, known] : m.foreign)
        if (known == id) return reinterpret_cast<HWND>(handle);
    uintptr_t handle = m.nextHandle;
    m.nextHandle += 4;
    m.foreign[handle] = id;
    return reinterpret_cast<HWND>(handle);
}

bool Tell(uint64_t id, ForeignRequest::Op op, WPARAM wParam = 0) {
    ForeignRequest r;
    r.op = op;
    r.wParam = wParam;
    return M().backend->TellForeign(id, r);
}

}  // namespace

namespace platform {
void AcceptForeignMessage(UINT msg) { Accepted().insert(msg); }
}  // namespace platform

namespace platform::win {

// 0 means the handle is not foreign, which lets callers test and fetch the id in one condition.
uint64_t ForeignId(HWND hwnd) {
    Manager& m = M();
    auto it = m.foreign.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == m.foreign.end() ? 0 : it->second;
}

LRESULT AnswerForeign(HWND hwnd, const ForeignRequest& r) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    switch (r.op) {
    case ForeignRequest::kSend:
        // Only messages registered through AcceptForeignMessage are delivered. A refusal returns
        // 0, which the asker cannot tell from a real answer of 0.
        if (!Accepted().count(r.msg)) return 0;
        return SendMessageA(hwnd, r.msg, r.wParam, r.lParam);
    case ForeignRequest::kIsIconic: return IsIconic(hwnd);
    case ForeignRequest::kShow:
        // Only what brings a window forward: another process never hides
        // or shrinks one of ours.
        if (r.wParam != SW_RESTORE && r.wParam != SW_SHOW && r.wParam != SW_SHOWNORMAL) return 0;
        return ShowWindow(hwnd, static_cast<int>(r.wParam));
    // The two flags make the zero position and size ignored, so just the stacking order changes.
    case ForeignRequest::kToTop: return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    case ForeignRequest::kFocus:
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        return 1;
    default: return 0;
    }
}

HWND FindForeignWindow(const char* className) {
    uint64_t id = M().backend->FindForeign(NameKey(className));
    return id ? ForeignHandle(id) : nullptr;
}

BOOL ForeignIsIconic(uint64_t id) {
    ForeignRequest r;
    r.op = ForeignRequest::kIsIconic;
    LRESULT answer = 0;
    // No answer within the limit counts as not minimized, the same as an answer of 0.
    return M().backend->AskForeign(id, r, kQueryLimit, &answer) && answer ? TRUE : FALSE;
}

BOOL ForeignShowWindow(uint64_t id, int cmdShow) {
    // The same three commands AnswerForeign accepts, so others fail here without a request being
    // sent.
    if (cmdShow != SW_RESTORE && cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL) return FALSE;
    return Tell(id, ForeignRequest::kShow, static_cast<WPARAM>(cmdShow)) ? TRUE : FALSE;
}

BOOL ForeignSetWindowPos(uint64_t id, HWND insertAfter, UINT flags) {
    // Both flags must be present, as the request carries no position or size: SWP_NOMOVE alone is
    // refused.
    if (insertAfter != HWND_TOP || (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) return FALSE;
    return Tell(id, ForeignRequest::kToTop) ? TRUE : FALSE;
}

BOOL ForeignSetFocus(uint64_t id) { return Tell(id, ForeignRequest::kFocus) ? TRUE : FALSE; }

}  // namespace platform::win

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            DWORD_PTR* result) {
    LRESULT answer = 0;
    // The timeout applies to windows of other processes; one of our own is called directly. The
    // return value tells whether the message was delivered, and the window's answer goes to
    // result.
    if (uint64_t id = ForeignId(hwnd)) {
        ForeignRequest r;
        r.op = ForeignRequest::kSend;
        r.msg = msg;
        r.wParam = wParam;
        r.lParam = lParam;
        if (!M().backend->AskForeign(id, r, timeout, &answer)) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
    } else {
        if (!GetOrFail(hwnd)) return 0;
        answer = SendMessageA(hwnd, msg, wParam, lParam);
    }
    if (result) *result = static_cast<DWORD_PTR>(answer);
    return 1;
}
