// A second process for tests of sharing between processes.
//
// The test program starts itself again in the background with TAVRIX_DB_CHILD
// set; before any test runs, that copy opens the file, locks a byte range,
// reports "ready", waits until the parent releases it and exits.
#pragma once

#include <cstdint>
#include <string>

#include "TestFolder.h"

class ChildProcess {
public:
    // Starts the child holding [offset, offset + length) of file (a system
    // path) and waits until it holds it; Ready() tells whether it does.
    ChildProcess(const TestFolder& folder, const std::string& file, uint32_t offset, uint32_t length);
    // Releases the child and waits until it has closed the file.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool Ready() const { return ready; }

private:
    std::string marker;  // host path prefix of the child's marker files
    bool ready = false;
};
