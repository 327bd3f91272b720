// A second process for tests of sharing between processes.
//
// The test forks: the child runs a body (takes a lock, opens a file, saves a
// document...), may tell the parent it now holds what it took, and waits
// until the parent releases it; its answer (a short text) comes back to the
// parent. The child never returns into the test program: it ends with
// _exit, so no destructor or test of the parent runs twice.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

class TestFolder;

class ChildProcess {
public:
    // What the child's body may do with its parent.
    class Link {
    public:
        // Tells the parent the child holds what it took.
        void Ready();
        // Blocks until the parent releases the child (or ends).
        void WaitRelease();

    private:
        friend class ChildProcess;
        int toParent = -1, fromParent = -1;
    };
    using Body = std::function<std::string(Link&)>;

    // Forks a child running body; its return value is the child's answer.
    // An exception out of body answers "exception", a crash "crashed".
    explicit ChildProcess(Body body);

    enum Hold { kLockRange, kExclusive };
    // A child holding file (a system path) open: [offset, offset + length)
    // locked, or the whole file opened exclusively. Waits until it holds it;
    // Ready() tells whether it does.
    ChildProcess(const TestFolder& folder, Hold hold, const std::string& file, uint32_t offset = 0,
                 uint32_t length = 0);
    ChildProcess(const TestFolder& folder, const std::string& file, uint32_t offset, uint32_t length)
        : ChildProcess(folder, kLockRange, file, offset, length) {}

    // Releases the child and waits for it to end.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits (up to seconds) until the child called Ready(); false when it
    // ended or failed first.
    bool WaitReady(int seconds = 30);
    // Whether the child reported ready (waits for it as WaitReady does).
    bool Ready() { return WaitReady(); }
    // Lets a child blocked in WaitRelease() go on.
    void Release();
    // Waits for the child to end and answers what it answered; "lost" when
    // it did not end within seconds (it is killed then).
    std::string Result(int seconds = 60);

private:
    pid_t pid = -1;
    int fromChild = -1, toChild = -1;
    int readyState = 0;  // 0 not yet known, 1 ready, -1 ended or failed first
    bool released = false;
    bool ended = false;
    std::string answer;
};
