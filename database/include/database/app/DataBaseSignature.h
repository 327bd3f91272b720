// A small record that notices changes of a database: a CRC-16 over the file
// names of its volumes and the change counts of their main keys, which
// every save and deletion advances.
//
// Volumes counted: those with a main key and, for one area, those whose
// structure has the area. The change counts are those in the files' key
// root entries, so changes made by other processes count too: a count the
// file still holds is taken without a lock, another one under the main
// key's read lock. A database without such volumes has the checksum 0.
//
// One thread.
#pragma once

#include <cstdint>

class DataBase;

class DataBaseSignature {
public:
    static constexpr int16_t kAllAreas = -1;

    // No checksum taken yet.
    explicit DataBaseSignature(int16_t area = kAllAreas) : area(area) {}

    // Takes and keeps the database's current checksum. Errors: the files'.
    void Store(DataBase& database);
    // 1 when the kept checksum equals the current one; 0 otherwise, also
    // when computing it fails.
    int IsCurrent(DataBase& database) const;

    // The current checksum of the database for an area. Errors: the files',
    // those of the read locks.
    static uint16_t Compute(DataBase& database, int16_t area);

    int16_t Area() const { return area; }
    uint16_t Checksum() const { return checksum; }

private:
    int16_t area;           // kAllAreas, or one area number
    uint16_t checksum = 0;  // as taken by Store
};
static_assert(sizeof(DataBaseSignature) == 4, "the record is {i16 area, u16 checksum}");
