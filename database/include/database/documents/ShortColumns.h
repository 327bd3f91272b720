// A few attributes of short rows read straight from the rows' kept bytes,
// without a document or field objects: a select that wants one or two
// columns of many rows pays only for those columns. Only the plain value
// types (strings, numbers, dates, links) are read here; a row holding
// anything else is left to be read as a document, which finds what this
// finds (a short read and FieldOfAttribute).
//
// One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "database/documents/Doc.h"

class DataBase;
class DefFields;

class ShortColumns {
public:
    struct Value {
        uint16_t type = 0;    // the field type; 0: the row has no such field
        uint32_t number = 0;  // dates (packed) and links
        uint32_t at = 0;      // strings and numbers: where Text finds the text
        uint32_t length = 0;  // the stored length, zeros within included
    };

    // The attributes read, in this order (ValueAt(k) is attributes[k]).
    void Want(std::vector<uint16_t> attributes);
    // Reads row i of batch in place of the row before and takes it. False,
    // with nothing taken and Active() false, when the row was taken or holds
    // a document of its own, when the row's area gives a wanted attribute
    // another than a plain type, or when its bytes hold another type of
    // field or end early: the caller then reads the row as a document.
    bool Read(DataBase* database, Doc::ShortBatch& batch, uint32_t i);
    // The row read is let go (Active() false).
    void Clear() { active = false; }
    bool Active() const { return active; }
    uint32_t Number() const { return number; }
    // Index of attribute among those wanted; -1 when not wanted.
    int32_t IndexOf(uint16_t attribute) const;
    const Value& ValueAt(uint32_t k) const { return values[k]; }
    // The stored bytes of a string or number value (value.length of them,
    // not ended by a zero): they lie in the batch read from, so they are
    // valid until the next Read or until that batch changes.
    const char* Text(const Value& value) const { return rowBytes + value.at; }

private:
    // Keeps the value of an entry (its type, field number, and bytes: the
    // text's, of length, or the 4 of a date or link) for the attributes it
    // gives that have none yet.
    void Take(uint16_t type, uint16_t field, const uint8_t* at, uint32_t length);

    std::vector<uint16_t> attributes;
    std::vector<uint64_t> wantedBits;  // bit a % 64 of word a / 64: attribute a wanted
    std::vector<uint16_t> types;  // per wanted attribute, of typesArea
    // The area the types were found for (its attribute count then), and
    // whether they are all plain or none.
    bool typesKnown = false;
    bool typesPlain = false;
    const DefFields* typesArea = nullptr;
    uint32_t typesDefined = 0;
    std::vector<Value> values;
    // The row's bytes in its batch: texts are read where they lie there
    // rather than copied out.
    const char* rowBytes = nullptr;
    uint32_t number = 0;
    size_t found = 0;   // values the row read has given
    bool plain = false;  // the types' objects are the plain classes
    bool active = false;
};
