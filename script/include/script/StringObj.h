// The script "String": an immutable NUL-terminated byte text on the heap.
//
// Every text a script sees is one. The text is Windows-1251 and every
// position and length counts bytes. The members that transform the text
// ("substring", "toLowerCase", "split", ...) answer new objects. A pattern
// of "indexOf", "lastIndexOf" and "split" that starts with "$" is a POSIX
// extended regular expression (the rest of the pattern); "match" always
// takes one.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"

class ClassGlobal;

// Class record of "String", usable with `new`.
extern ClassGlobal StringClass;

class StringObj : public ValObj {
public:
    enum class Adopt { kNo, kYes };

    // Member ids: positions in the member list.
    enum : int32_t {
        kIdLength = 1,
        kIdCharAt,
        kIdIndexOf,
        kIdLastIndexOf,
        kIdSubstring,
        kIdToLowerCase,
        kIdToUpperCase,
        kIdIsDigit,
        kIdIsChar,
        kIdSplit,
        kIdMatch,
        kIdTranslate,
    };

    // A copy of text (null gives ""); with Adopt::kYes the object takes over
    // text, a non-null malloc'd text. Errors: 652.
    explicit StringObj(const char* text, Adopt adopt = Adopt::kNo);
    // An empty text in a new buffer of size bytes (at least 1) that the
    // caller fills with at most size - 1 bytes and a NUL. Errors: 652.
    explicit StringObj(uint32_t size);
    ~StringObj() override;

    // The member list, then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // "length", else the base.
    void GetMember(int32_t id, Val& out) override;
    // The methods; every other id (toString included) raises 7010.
    void CallMethod(int32_t id, Executor& ex) override;

    const char* Text() const { return text; }
    // The buffer to fill after the size constructor.
    char* Buffer() { return text; }

private:
    char* text;  // owned, never null
};
