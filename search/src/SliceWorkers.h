// A few threads kept for the search's checks that split into slices, so
// that a query does not pay for starting threads.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) ... work(slices - 1), on the calling thread and on the kept
// threads, one thread per core the process may use (SliceThreads); returns when all have ended. The first exception a slice throws
// is thrown here once all have ended. A second caller while the threads are
// busy runs its slices itself.
void RunSlices(size_t slices, const std::function<void(size_t)>& work);

// How many slices are worth making: one per core, at most eight.
size_t SliceThreads();
