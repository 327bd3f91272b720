// RunSlices: a few threads kept for the search's checks that split into slices, so a query does not pay for
// starting threads.
#include "SliceWorkers.h"

#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Workers {
public:
    static constexpr size_t kMost = 8;

    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(guard);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
    }

    // cores: the threads that may work, the caller's included.
    void Run(size_t slices, size_t cores, const std::function<void(size_t)>& work) {
        std::unique_lock<std::mutex> busy(running, std::try_to_lock);
        const size_t working = std::min({slices, cores, kMost});
        if (!busy.owns_lock() || working < 2) {
            // As with threads: every slice runs, the first failure comes
            // back once all ended.
            std::exception_ptr first;
            for (size_t k = 0; k < slices; ++k) {
                try {
                    work(k);
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
            if (first) std::rethrow_exception(first);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(guard);
            while (threads.size() + 1 < working) {
                const size_t index = threads.size();
                threads.emplace_back([this, index] { Serve(index); });
            }
            // Threads kept from a job that had more cores stay idle.
            helpers = working - 1;
            job = &work;
            count = slices;
            next = 0;
            left = slices;
            failure = nullptr;
            ++generation;
        }
        wake.notify_all();
        Take();
        std::unique_lock<std::mutex> lock(guard);
        done.wait(lock, [&] { return left == 0; });
        job = nullptr;
        if (failure) std::rethrow_exception(failure);
    }

private:
    // Takes slices of the current job until none is left.
    void Take() {
        for (;;) {
            const std::function<void(size_t)>* work;
            size_t k;
            {
                std::lock_guard<std::mutex> lock(guard);
                if (!job || next >= count) return;
                work = job;
                k = next++;
            }
            std::exception_ptr thrown;
            try {
                (*work)(k);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(guard);
            if (thrown && !failure) failure = thrown;
            if (--left == 0) done.notify_all();
        }
    }

    void Serve(size_t index) {
        size_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(guard);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping) return;
                seen = generation;
                if (index >= helpers) continue;
            }
            Take();
        }
    }

    std::mutex running;  // one job at a time
    std::mutex guard;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    const std::function<void(size_t)>* job = nullptr;
    size_t count = 0, next = 0, left = 0, generation = 0, helpers = 0;
    std::exception_ptr failure;
    bool stopping = false;
};

Workers& TheWorkers() {
    static Workers workers;
    return workers;
}

}  // namespace

// Threads beyond the cores the process may use (taskset, a container's
// CPU set) only contend, so the mask counts, not the machine.
size_t SliceThreads() { return std::clamp<size_t>(platform::ProcessorsAvailable(), 1, Workers::kMost); }

// One thread per allowed core works on a job, however many slices it has.
void RunSlices(size_t slices, const std::function<void(size_t)>& work) {
    TheWorkers().Run(slices, SliceThreads(), work);
}
