// The scope of a search that survives restarts: the keys of the chosen
// search objects, so that the scope can be found again after the search
// engine rebuilt its table of search objects.
//
// Entry (10 bytes, stored as it lies in memory, little-endian):
//   offset  size  field
//   0       4     number  the object's number (the key's second part)
//   4       4     key     the object's key
//   8       2     part    the object's part (the area of an area object)
// An area object is {-1, -1, area}; "All objects" is {-1, -1, 0xFFFF}.
//
// The table of search objects belongs to the search engine: the constructor
// from chosen objects and Assign are built there (search/SearchObjects.h),
// and a program that calls them links the search library.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class DataBase;
class WhereObjs;

#pragma pack(push, 1)
struct condSel {
    uint32_t number;
    uint32_t key;
    uint16_t part;
};
#pragma pack(pop)
static_assert(sizeof(condSel) == 10, "scope entries are 10 bytes");

class WhereCond : public UnsortCore<condSel, 10> {
public:
    WhereCond() = default;
    // Errors: 617, 652.
    WhereCond(const WhereCond& other);
    WhereCond& operator=(const WhereCond&) = delete;
    // The keys of the chosen objects (positions in the database's table of
    // search objects; -a stands for area a). Errors: 600 for a position past
    // the table; 617, 652.
    WhereCond(const WhereObjs& objects, DataBase& database);

    // Appends a copy of an entry. Errors: 617, 652.
    void Append(const condSel& entry);
    // Replaces the entries by the keys of the chosen objects (as the
    // constructor). Errors: as the constructor; the entries are then gone.
    void Assign(const WhereObjs& objects, DataBase& database);
};
