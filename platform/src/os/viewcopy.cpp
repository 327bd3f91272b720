// Copies out of and into shared file views that survive the file being cut
// under them. A page of a view wholly past the file's end raises SIGBUS on
// touch, as does a page the disk has no room for; the copy catches that one
// signal and answers a failure, so the caller reads or writes the file
// instead. Any other SIGBUS goes to the handler that was there before.
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "os/OsHelpers.h"
#include "platform/files.h"

namespace {

// Volatile: the optimiser sees nothing read it between the copy's set and
// clear, and would drop the set; only the signal handler reads it.
thread_local sigjmp_buf* volatile tViewCopy = nullptr;
struct sigaction gPrevious;

void OnBus(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* copy = tViewCopy) {
        tViewCopy = nullptr;
        siglongjmp(*copy, 1);
    }
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(sig, info, context);
        return;
    }
    if (gPrevious.sa_handler == SIG_IGN || gPrevious.sa_handler == SIG_DFL) {
        // Returning retries the access, which now ends the process as it
        // would have without us.
        signal(sig, SIG_DFL);
        return;
    }
    gPrevious.sa_handler(sig);
}

void InstallOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPrevious);
    });
}

// Runs copy with this thread's SIGBUS caught: 0, or -1 when a page of a
// view raised it. The jump comes back here, and nothing the copy changed is
// read after it.
template <class Copy>
int GuardedCopy(Copy copy) {
    InstallOnce();
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0)) return -1;
    tViewCopy = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tViewCopy = nullptr;
    return 0;
}

}  // namespace

int _copyfromview(void* to, const volatile void* view, size_t n) {
    return GuardedCopy([&] {
        auto* out = static_cast<unsigned char*>(to);
        const auto* in = static_cast<const volatile unsigned char*>(view);
        for (size_t i = 0; i < n; ++i) out[i] = in[i];
    });
}

int platform::detail::CopyIntoView(char* view, const WriteSlice* slices, int count) {
    return GuardedCopy([&] {
        for (int i = 0; i < count; ++i) {
            std::memcpy(view, slices[i].data, slices[i].length);
            view += slices[i].length;
        }
    });
}
