// A small record that notices changes of a database: a checksum over the
// names of its volumes and the key-roots entries of the index trees
// concerned, which every writer of a tree rewrites with a new change count.
//
// Trees concerned: every tree for field number -1 (all attributes); else the
// trees of that attribute number in any area, and always the main key (so
// that saved and deleted documents count). Entries are read from the files,
// so changes made by other processes count too.
//
// One thread.
#pragma once

#include <cstdint>

class DataBase;

class DataBaseSignature {
public:
    static constexpr int16_t kAllFields = -1;

    // No checksum taken yet.
    explicit DataBaseSignature(int16_t field = kAllFields) : field(field) {}

    // Takes and keeps the database's current checksum. Errors: the files'.
    void Store(DataBase& database);
    // 1 when the kept checksum equals the current one; 0 otherwise, also
    // when computing it fails.
    int IsCurrent(DataBase& database) const;

    // The current checksum of the database for a field number.
    // Errors: the files'.
    static uint16_t Compute(DataBase& database, int16_t field);

    int16_t FieldNumber() const { return field; }
    uint16_t Checksum() const { return checksum; }

private:
    int16_t field;          // kAllFields, or one attribute number
    uint16_t checksum = 0;  // as taken by Store
};
static_assert(sizeof(DataBaseSignature) == 4, "the record is {i16 field, u16 checksum}");
