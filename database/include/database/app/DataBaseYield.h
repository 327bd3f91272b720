// Progress and cancellation of long database operations (searching,
// indexing, packing, copying, saving many documents). An operation calls
// Progress as it advances and asks KeyPressed where it may stop; a caller
// that wants the user interface to stay alive passes a WndYield.
//
// One thread.
#pragma once

#include <cstdint>

// Thrown by an operation that stopped because KeyPressed answered true;
// caught by the operation's caller.
class UserInterrupted {};

class DataBaseYield {
public:
    virtual ~DataBaseYield() = default;
    // count: a kind or string id of what advances (each operation says);
    // done of total. The base does nothing.
    virtual void Progress(uint32_t count, uint32_t done, uint32_t total);
    // Nonzero asks the operation to stop. The base answers 0.
    virtual int KeyPressed();
};

// Keeps the user interface alive: Progress calls Yield at most every 500 ms,
// and KeyPressed answers whether a key-down message waits in the queue.
class WndYield : public DataBaseYield {
public:
    WndYield();
    // Calls Yield when it is due; the next one is due 500 ms later.
    void Progress(uint32_t count, uint32_t done, uint32_t total) override;
    // Looks at the queue without removing anything.
    int KeyPressed() override;
    // Pumps the waiting window messages; a subclass shows its progress
    // first. Whatever the pump raises (ErrCancel) passes out.
    virtual void Yield(uint32_t count, uint32_t done, uint32_t total);

private:
    uint32_t due;  // tick count at which Yield is next due
};
