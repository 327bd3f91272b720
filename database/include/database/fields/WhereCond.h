// The scope of a search: 10-byte entries whose meaning the search engine
// gives; here they are stored and copied as opaque records.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

struct WhereCondEntry {
    uint8_t bytes[10];
};
static_assert(sizeof(WhereCondEntry) == 10, "scope entries are 10 bytes");

class WhereCond : public UnsortCore<WhereCondEntry, 10> {
public:
    WhereCond() = default;
    // Errors: 617, 652.
    WhereCond(const WhereCond& other);
    WhereCond& operator=(const WhereCond&) = delete;

    // Appends a copy of an entry. Errors: 617, 652.
    void Append(const WhereCondEntry& entry);
};
