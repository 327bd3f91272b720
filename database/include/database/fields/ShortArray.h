// The sort fields of a document list: the area they belong to (0xFFFF any)
// and the field numbers in sort order, with one word carried for the
// sorting code.
//
// One thread.
#pragma once

#include <cstdint>

class DataBase;

class ShortArray {
public:
    static constexpr uint16_t kAnyArea = 0xFFFF;

    ShortArray() = default;
    ShortArray(const ShortArray&) = delete;
    ShortArray& operator=(const ShortArray&) = delete;
    ~ShortArray() { Free(); }

    // Appends one field number. Errors: 617 past 0xFFF7 bytes, 652.
    void Append(uint16_t field);
    // A copy of other's area, carried word and items. Errors: 652 (this
    // is then empty).
    void Assign(const ShortArray& other);
    // Drops the fields that the area no longer has in the database's
    // structure; nothing for any area or without a structure.
    void CheckFields(DataBase& database);
    // Releases the items.
    void Free();

    uint16_t Count() const { return count; }
    uint16_t At(uint16_t i) const { return items[i]; }
    const uint16_t* Items() const { return items; }

    uint16_t area = kAnyArea;
    uint16_t carried = 0;  // kept for the sorting code

private:
    uint16_t count = 0;
    uint16_t* items = nullptr;  // malloc'ed
};
