// A second process for tests of sharing between processes.
//
// The test program starts itself again in the background with TAVRIX_TEST_CHILD
// set; before any test runs, that copy opens the file, holds it (a byte range
// locked, or the whole file opened exclusively), reports "ready", waits until
// the parent releases it and exits.
#pragma once

#include <cstdint>
#include <string>

#include "TestFolder.h"

class ChildProcess {
public:
    enum Hold { kLockRange, kExclusive };
    // Starts the child holding file (a system path) and waits until it
    // holds it; Ready() tells whether it does.
    ChildProcess(const TestFolder& folder, Hold hold, const std::string& file, uint32_t offset = 0,
                 uint32_t length = 0);
    // A child holding [offset, offset + length) of file locked.
    ChildProcess(const TestFolder& folder, const std::string& file, uint32_t offset, uint32_t length)
        : ChildProcess(folder, kLockRange, file, offset, length) {}
    // Releases the child and waits until it has closed the file.
    ~ChildProcess();
    bool Ready() const { return ready; }

private:
    std::string marker;  // host path prefix of the child's marker files
    bool ready = false;
};
