// The base of every byte stream a script sees, with the member set all of
// them share: printing with escapes and code-page conversion, reading bytes,
// lines and blocks, copying and checksums.
//
// Concrete streams override the five primitive operations (Flush, WriteRaw,
// ReadRaw, Remove, Reset). `OutputStreamRef` writes into a host `Stream`;
// `MemStream` and `VirtualTextObj` ("VirtualText") hold an in-memory text;
// `ObjStream` lets host code read and write a script stream as a `Stream`.
//
// Code pages: a stream may carry a 512-byte table (resource type 51 of the
// language library, ids 1-3): bytes 0-255 map internal text to the outside
// code page when writing, bytes 256-511 map the outside back when reading.
#pragma once

#include <cstdint>
#include <memory>

#include "core/FreeDeleter.h"
#include "core/Stream.h"
#include "script/ClassObj.h"
#include "script/ValObj.h"

class Executor;
class StreamObj;
class VirtualText;

// An object that prints itself onto a stream instead of being printed as
// its text (the text-field objects).
class SSobj {
public:
    virtual ~SSobj() = default;
    // Prints the object; 0 asks the caller to print its text instead.
    virtual int PrintSelf(StreamObj& out, Executor& ex) = 0;
};

// Class records of the stream classes.
class ClassGlobal;
extern ClassGlobal OutputStreamClass;  // "OutputStream"
extern ClassGlobal VirtualTextClass;   // "VirtualText"

class StreamObj : public ValObj {
public:
    // Member ids of the stream member set.
    enum : int32_t {
        kIdPrint = 1,
        kIdPrintS,
        kIdEscape,
        kIdEscapeStr,
        kIdCharSet,
        kIdRead,
        kIdReadByte,
        kIdSkip,
        kIdCopyTo,
        kIdReadLine,
        kIdReset,
        kIdWrite,
        kIdWriteByte,
        kIdReadBytes,
        kIdRemove,
        kIdCrc,
        kLastStreamId = kIdCrc,
    };
    static constexpr uint32_t kTableSize = 512;

    // Takes a reference to classObj (may be null). No escapes, no handler,
    // no code page.
    explicit StreamObj(ValObj* classObj);
    ~StreamObj() override;

    // The stream member set, then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // "Escape", "escapeStr" and "CharSet"; other ids as the base.
    void GetMember(int32_t id, Val& out) override;
    // "Escape", "escapeStr" and "CharSet"; every other id is ignored.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // The stream methods; other ids as the base. Errors: 7001, 7002, 7020,
    // and whatever the stream, an escape handler or a progress function
    // raises.
    void CallMethod(int32_t id, Executor& ex) override;

    virtual void Flush() {}
    virtual void WriteRaw(const void* /*bytes*/, uint32_t /*n*/) {}
    // Reads up to n bytes (skips them with a null buffer); the count done.
    virtual uint32_t ReadRaw(void* /*buffer*/, uint32_t /*n*/) { return 0; }
    virtual void Remove(uint32_t /*n*/) {}
    // 1 when the stream went back to its start, 0 when it cannot.
    virtual int Reset() { return 0; }

    // Writes bytes as printed text: bytes of the escape set are not written
    // but handed one by one to the escape handler (a script function called
    // with this stream as this-object), the rest go through WriteConverted.
    void Write(const void* bytes, uint32_t n, Executor& ex);
    // Writes bytes through the writing half of the code page, if any.
    void WriteConverted(const void* bytes, uint32_t n);
    // One line without its CR bytes and LF, through the reading half; null
    // at the end of the data. max 0: no limit. Errors: 652, the stream's.
    char* ReadLine(uint32_t max);
    // Loads code page number (1-5, 0 none); a table that cannot be had
    // leaves the stream unconverted (never raises).
    void SetCharSet(int number);
    int CharSet() const { return charSet; }
    // The reading half of the table, or null.
    const uint8_t* ReadTable() const { return table ? table.get() + 256 : nullptr; }

private:
    void Print(Executor& ex, bool escape);
    void CopyTo(Executor& ex);

    std::unique_ptr<char, FreeDeleter> escapes;   // escape set (malloc), or null
    Val handler;                                  // "Escape"
    std::unique_ptr<uint8_t[]> table;             // code-page table, or null
    int charSet = 0;                              // 0 none, else 1-5
};

// The code-page number of a value's text: 1-5, 0 when not in the list.
int CharSetIndex(const Val& value);

// Throws Error 600 with argument 0: an operation the stream does not have.
[[noreturn]] void RaiseInternalError();

// A host stream over a script stream: what host code writes goes through
// the stream's escapes and code page. Seek, Tell and Size raise 600.
class ObjStream : public Stream {
public:
    // Takes a reference to stream; ex runs escape handlers (not owned).
    ObjStream(StreamObj* stream, Executor& ex);
    ~ObjStream() override;
    ObjStream(const ObjStream&) = delete;
    ObjStream& operator=(const ObjStream&) = delete;

    // Errors: 650 when mustFill and fewer bytes came.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    void Seek(uint32_t position) override;
    uint32_t Tell() override;
    uint32_t Size() override;

private:
    StreamObj* stream;  // counted
    Executor& ex;
};

// "OutputStream": writes into a host stream it does not own.
class OutputStreamRef : public StreamObj {
public:
    // target must outlive the object.
    explicit OutputStreamRef(Stream* target);
    void WriteRaw(const void* bytes, uint32_t n) override;

private:
    Stream* target;
};

// A stream over a paged text it does not own; starts at position 0.
class MemStream : public StreamObj {
public:
    MemStream(ValObj* classObj, VirtualText* text);

    void WriteRaw(const void* bytes, uint32_t n) override;
    uint32_t ReadRaw(void* buffer, uint32_t n) override;
    int Reset() override;

protected:
    VirtualText* text;  // not owned
};

// "VirtualText": a MemStream owning its text; "Erase" and "length" besides.
class VirtualTextObj : public MemStream {
public:
    static constexpr int32_t kIdErase = -0x8000;
    static constexpr int32_t kIdLength = -0x7FFF;

    VirtualTextObj();
    ~VirtualTextObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;
    void Remove(uint32_t n) override;

    VirtualText& Text() { return *owned; }

private:
    VirtualText* owned;  // the same text, owned
};
