// The script "String": an immutable NUL-terminated byte text on the heap.
//
// Every text a script sees is one. The value model makes them for
// conversions; the class's members are added with the rest of the string
// library.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"

// Class record of "String".
extern ClassPtr StringClass;

class StringObj : public ValObj {
public:
    enum class Adopt { kNo, kYes };

    // A copy of text (null gives ""); with Adopt::kYes the object takes over
    // text, a non-null malloc'd text. Errors: 652.
    explicit StringObj(const char* text, Adopt adopt = Adopt::kNo);
    // An empty text in a new buffer of size bytes (at least 1) that the
    // caller fills with at most size - 1 bytes and a NUL. Errors: 652.
    explicit StringObj(uint32_t size);
    ~StringObj() override;

    const char* Text() const { return text; }
    // The buffer to fill after the size constructor.
    char* Buffer() { return text; }

private:
    char* text;  // owned, never null
};
