// One code-page table of the language library (resource type 51), held
// while text from outside files or the clipboard is converted. Each such
// resource holds two 256-byte tables: the first one way, the second back.
// The instance that loaded a table last is the current table until it is
// freed. One thread.
#pragma once

#include <cstdint>

#include "platform/resources.h"

class CharTableResource {
public:
    CharTableResource() = default;
    // Frees the table.
    ~CharTableResource() { Free(); }
    CharTableResource(const CharTableResource&) = delete;
    CharTableResource& operator=(const CharTableResource&) = delete;

    enum class Half { First, Second };

    // Takes table n (its first or second half) from the product's resources
    // and makes this the current table. Errors: 682 with n when no resource
    // holds the table or it is shorter than two tables.
    void Load(uint16_t n, Half half);
    // Maps every byte of text through the table. Requires: a loaded table.
    void Translate(char* text, uint32_t length) const;
    // Lets the resource go; when this is the current table, none is.
    void Free();

    const uint8_t* Table() const { return table; }
    // The table loaded last and not freed, or null.
    static CharTableResource* Current() { return current; }

private:
    static inline CharTableResource* current = nullptr;

    const uint8_t* table = nullptr;  // 256 bytes inside the locked resource
    HGLOBAL resource = nullptr;      // the resource, while held
};
