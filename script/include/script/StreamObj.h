// The base of every byte stream a script sees, as far as the interpreter
// writes through it: the output stream of a run receives template text and
// printed values.
//
// Concrete streams override the five primitive operations. The script
// member set (printing with escapes, code pages, reading) is added with the
// stream classes; until then Write and WriteConverted pass the bytes
// straight to WriteRaw.
#pragma once

#include <cstdint>

#include "script/ValObj.h"

class Executor;
class StreamObj;

// An object that prints itself onto a stream instead of being printed as
// its text (the text-field objects).
class SSobj {
public:
    virtual ~SSobj() = default;
    // Prints the object; 0 asks the caller to print its text instead.
    virtual int PrintSelf(StreamObj& out, Executor& ex) = 0;
};

class StreamObj : public ValObj {
public:
    // Takes a reference to classObj (may be null).
    explicit StreamObj(ValObj* classObj) : ValObj(classObj) {}

    virtual void Flush() {}
    virtual void WriteRaw(const void* /*bytes*/, uint32_t /*n*/) {}
    // Reads up to n bytes (skips them with a null buffer); the count done.
    virtual uint32_t ReadRaw(void* /*buffer*/, uint32_t /*n*/) { return 0; }
    virtual void Remove(uint32_t /*n*/) {}
    // 1 when the stream went back to its start, 0 when it cannot.
    virtual int Reset() { return 0; }

    // Writes bytes as printed text (escaping and code-page conversion).
    void Write(const void* bytes, uint32_t n, Executor& ex);
    // Writes bytes with code-page conversion only (template text).
    void WriteConverted(const void* bytes, uint32_t n);
};
