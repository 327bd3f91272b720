// Idle handlers: work the message loop does when its queue is empty.
//
// Every handler is in one process-wide list, newest first; the constructor
// links it at the head and the destructor unlinks it. The message loop walks
// the list and calls Step of each handler; the flags Step answers tell the
// loop what to do next (kStopAndPoll, kDelete, kPollAgain; 0: nothing more
// to do now). The walk itself belongs to the message loop; code without a
// loop (tests, batch tools) may walk the list by hand.
//
// One thread: the list is unguarded.
#pragma once

class IdleLoop {
public:
    // Flags of Step's answer.
    static constexpr int kStopAndPoll = 1;  // stop this round, poll again without waiting
    static constexpr int kDelete = 2;       // delete this handler now
    static constexpr int kPollAgain = 0x80; // poll again without waiting, go on with the next

    IdleLoop();
    IdleLoop(const IdleLoop&) = delete;
    IdleLoop& operator=(const IdleLoop&) = delete;

    // One idle step; answers the flags above.
    virtual int Step() = 0;
    // Unlinks the handler; one not in the list is left alone.
    virtual ~IdleLoop();

    // The newest handler, or null; Next follows the list towards the oldest.
    // Valid until the handler is destroyed.
    static IdleLoop* First();
    IdleLoop* Next() const { return next; }

private:
    IdleLoop* next = nullptr;  // the handler registered before this one
};
