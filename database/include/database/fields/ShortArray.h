// The sort fields of a document list: the area they belong to (0xFFFF any)
// and the field numbers in sort order, with one word carried for the
// sorting code. The field number kByWeight sorts by the documents' weights.
//
// Stored form (Write, Read), little-endian: u16 area, u16 field count N,
// u16 carried word, then N x u16 field numbers.
//
// One thread.
#pragma once

#include <cstdint>

class DataBase;
class Stream;

class ShortArray {
public:
    static constexpr uint16_t kAnyArea = 0xFFFF;
    static constexpr uint16_t kByWeight = 0x7FFF;

    ShortArray() = default;
    // A deep copy. Errors: 652.
    ShortArray(const ShortArray& other) { Assign(other); }
    ShortArray& operator=(const ShortArray&) = delete;
    ~ShortArray() { Free(); }

    // Appends one field number. Errors: 617 past 0xFFF7 bytes, 652.
    void Append(uint16_t field);
    // A copy of other's area, carried word and items. Errors: 652 (this
    // is then empty).
    void Assign(const ShortArray& other);
    // Replaces the fields by a copy of n numbers. Errors: 617, 652 (this is
    // then without fields).
    void Set(uint16_t n, const uint16_t* fields);
    // Drops the fields that the area no longer has in the database's
    // structure; an area the structure lacks becomes any area, without
    // fields. Nothing for any area or without a structure.
    void CheckFields(DataBase& database);
    // Drops the entries kByWeight.
    void Compact();
    // Releases the items.
    void Free();
    // This sort order without its first field: area and carried word
    // kept. Errors: 652.
    void TailOf(const ShortArray& other);

    // Errors: the stream's.
    void Write(Stream& stream) const;
    // Replaces the content by the stored form. Errors: the stream's end of
    // data, 617, 652.
    void Read(Stream& stream);

    // Same count, the same carried word when there are fields, the same
    // fields; the area is not compared.
    bool operator==(const ShortArray& other) const;

    uint16_t Count() const { return count; }
    uint16_t At(uint16_t i) const { return items[i]; }
    const uint16_t* Items() const { return items; }

    uint16_t area = kAnyArea;
    uint16_t carried = 0;  // kept for the sorting code

private:
    uint16_t count = 0;
    uint16_t* items = nullptr;  // malloc'ed
};
