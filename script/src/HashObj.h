// The script "Hash": a table of integer pairs {key, value} searched in order,
// with a counter that hands out the next value for a new key.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "script/ValObj.h"

class ClassGlobal;

// Class record of "Hash", usable with `new`.
extern ClassGlobal HashClass;

class HashObj : public ValObj {
public:
    static constexpr uint32_t kMemberBase = 0xF0000000u;
    static constexpr uint32_t kPageEntries = 512;  // entries of one 4 KB page

    struct Entry {
        int32_t key;
        int32_t value;
    };

    // An empty table, counter 0.
    HashObj();
    ~HashObj() override;

    // "Index", "GetIndex", "Add", "Size", then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // Position i gives the value of entry i; else the base.
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;
    // The positions 0 to count-1 as integers.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    uint32_t Count() const { return count; }
    // Requires: i < Count().
    const Entry& At(uint32_t i) const { return pages[i / kPageEntries][i % kPageEntries]; }
    // The value of the first entry with key; a missing key gets the entry
    // {key, counter + 1} when create is set. False when none is found or
    // made. Errors: 617, 652.
    bool Index(int32_t key, bool create, int32_t& value);
    // Appends {key, value}; the counter rises to value. Errors: 617, 652.
    void Add(int32_t key, int32_t value);

private:
    // Appends an entry. Errors: 617 when the page table passes 64 KB, 652.
    void Append(int32_t key, int32_t value);

    UnsortCore<Entry*, 10, 0> pages;  // owned pages of kPageEntries entries
    uint32_t count = 0;               // entries in use
    int32_t counter = 0;              // the last value handed out
};
