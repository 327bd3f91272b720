// StreamObj, the base of every byte stream a script sees: printing with escapes and code-page conversion, reading
// lines and bytes, and the shared member set.
#include "script/StreamObj.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "NativeText.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "platform/resources.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
#include "script/Vars.h"

namespace {

// What FindMemberName returns is used directly as the member id, so the order must match the kId
// constants. A name starting with an octal digit needs its own string literal, because "\0"
// followed by such a digit reads as one longer escape.
const char kStreamNames[] =
    "Print\0PrintS\0Escape\0escapeStr\0CharSet\0read\0readByte\0skip\0copyTo\0readLine\0reset\0write\0"
    "writeByte\0readBytes\0remove\0crc\0";

// Names of the code pages by number, from 1; case matters.
const char* const kCharSetNames[] = {"koi8-r", "windows-1251", "x-cp866", "mac", "iso"};

constexpr uint16_t kCharSetResourceType = 51;
constexpr uint32_t kConvertPiece = 256;  // bytes mapped per write
constexpr uint32_t kCopyPiece = 256;     // bytes per "copyTo" step
constexpr uint32_t kCrcPiece = 1024;     // bytes per "crc" step

// Calls a script function with one argument from native code, the code
// position of the run kept; the result is dropped.
void CallWithOne(Executor& ex, const CodePos& function, ValObj* thisObj, const Val& value) {
    Args* args = new Args(0);
    Val list;
    // The list value takes its own reference, so the Release below leaves args alive until the
    // list goes out of scope.
    list.SetObject(args);
    args->Release();
    args->Set(0, value);
    Val result;
    CodePos saved = ex.GetPosition();
    ex.CallFunction(list, function, thisObj, result, NewLocals::kYes);
    ex.RestorePosition(saved);
}

void PushUndefinedAndReturn(Executor& ex) {
    ex.Push(Val::Undefined());
    ex.ReturnFromCall();
}

// The StreamObj behind a value, or null.
StreamObj* StreamOf(const Val& v) { return v.Tag() == kTagObject ? dynamic_cast<StreamObj*>(v.Object()) : nullptr; }

// Pushes a String of n bytes (cut at the first zero byte) and returns.
void ReturnBytes(Executor& ex, const std::string& bytes) {
    auto* s = new StringObj(uint32_t(bytes.size() + 1));
    Val result;
    result.SetObject(s);
    s->Release();
    memcpy(const_cast<char*>(s->Text()), bytes.data(), bytes.size());
    ex.Push(result);
    ex.ReturnFromCall();
}

// "read" and "readBytes": up to n bytes, the result growing with what
// arrives rather than with what the script asked for.
std::string ReadUpTo(StreamObj& stream, int32_t n) {
    // A negative count must fail here, since the cast below would make it a request for gigabytes.
    // A count of 3000 is read as 1024, 1024 and 952 bytes; if the second read brings only 500, the
    // result is 1524 bytes long.
    if (n < 0) ThrowError(kErrInvalidArgument);
    std::string bytes;
    char piece[1024];
    auto left = uint32_t(n);
    while (left) {
        uint32_t want = left < sizeof piece ? left : uint32_t(sizeof piece);
        uint32_t got = stream.ReadRaw(piece, want);
        if (!got) break;
        bytes.append(piece, got);
        left -= got;
        // A short read counts as the end of the stream, so no further read is tried.
        if (got < want) break;
    }
    return bytes;
}

}  // namespace

[[noreturn]] void RaiseInternalError() { ThrowError(kErrInternal, 0); }

// Returns the number of the code page, from 1, or 0 for an unknown name or a value without text:
// "windows-1251" gives 2. The number also names the table resource in SetCharSet.
int CharSetIndex(const Val& value) {
    OwnedText text(value.ToString(nullptr));
    if (!text) return 0;
    for (int i = 0; i < 5; ++i) {
        if (strcmp(text.get(), kCharSetNames[i]) == 0) return i + 1;
    }
    return 0;
}

// ---- StreamObj

StreamObj::StreamObj(ValObj* classObj) : ValObj(classObj) {}

StreamObj::~StreamObj() { handler.Clear(); }

int32_t StreamObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kStreamNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void StreamObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdEscape:
        out.Assign(handler);
        return;
    case kIdEscapeStr:
        out.Clear();
        if (escapes) out.SetString(escapes.get());
        return;
    case kIdCharSet:
        // The name is looked up from the loaded table's number, so after a failed load the script
        // reads back an empty string and not the name it assigned.
        out.SetString(charSet ? kCharSetNames[charSet - 1] : "");
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void StreamObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    switch (id) {
    case kIdEscape:
        handler.Assign(value);
        return;
    case kIdEscapeStr: {
        // Converted before the old set is replaced, so a value without text throws and leaves the
        // escapes as they were.
        OwnedText text(value.ToString(&ex));
        if (!text) ThrowError(kErrCannotCast);
        escapes = std::move(text);
        return;
    }
    case kIdCharSet:
        SetCharSet(CharSetIndex(value));
        return;
    default:
        return;  // assigning to a method changes nothing
    }
}

void StreamObj::SetCharSet(int number) {
    if (number == charSet) return;
    // The old table goes first and charSet is set again only after a full copy. Any failure in
    // between thus leaves the stream unconverted, and assigning the same name again makes another
    // attempt.
    table.reset();
    charSet = 0;
    if (number <= 0) return;
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(uint16_t(number), MAKEINTRESOURCEA(kCharSetResourceType), &size);
        const void* bytes = LockResource(data);
        // A resource shorter than a full table is ignored, as the copy below would read past its
        // end.
        if (!bytes || size < kTableSize) return;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[kTableSize]);
        memcpy(copy.get(), bytes, kTableSize);
        table = std::move(copy);
        charSet = number;
    } catch (const Error&) {
        // A missing table leaves the stream unconverted.
    }
}

void StreamObj::WriteConverted(const void* bytes, uint32_t n) {
    if (!table) {
        WriteRaw(bytes, n);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Bytes are mapped into a local buffer because the caller's are const. 600 bytes go out as
    // 256, 256 and 88.
    uint8_t piece[kConvertPiece];
    while (n) {
        uint32_t k = n < kConvertPiece ? n : kConvertPiece;
        for (uint32_t i = 0; i < k; ++i) piece[i] = table[p[i]];
        WriteRaw(piece, k);
        p += k;
        n -= k;
    }
}

// Writes the runs between escape characters through the code page and calls the handler for each
// escape character. That character itself is never written: the handler has to print its
// replacement, and without a handler it is dropped. With escapes "<&", the text "a<b" writes "a",
// calls the handler with "<", then writes "b".
void StreamObj::Write(const void* bytes, uint32_t n, Executor& ex) {
    if (!escapes || !*escapes) {
        WriteConverted(bytes, n);
        return;
    }
    // The handler may change the escape set or drop the last reference.
    Val self;
    self.SetObject(this);
    const auto* p = static_cast<const char*>(bytes);
    while (n) {
        // Zero bytes are passed over explicitly, because strchr would match them against the
        // terminator of the escape set. The set is tested again for each byte since a handler may
        // have removed it.
        uint32_t i = 0;
        while (i < n && (p[i] == 0 || !escapes || !strchr(escapes.get(), p[i]))) ++i;
        if (i) WriteConverted(p, i);
        // Must stay ahead of p[i], which is past the end when the run reached n.
        if (i == n) return;
        char found[2] = {p[i], 0};
        p += i + 1;
        n -= i + 1;
        CodePos function;
        if (handler.GetCode(function)) {
            Val arg;
            arg.SetString(found);
            CallWithOne(ex, function, this, arg);
        }
    }
}

// Returns a malloc'd text that the caller must free, or null when the stream is already at its
// end; an empty line gives an empty text instead. The limit max counts raw bytes, '\r' and '\n'
// included, and 0 means no limit. Reading "ab\r\n" with max 3 returns "ab" and leaves "\n", which
// the next call returns as an empty line.
char* StreamObj::ReadLine(uint32_t max) {
    uint8_t b;
    if (ReadRaw(&b, 1) == 0) return nullptr;
    const uint8_t* in = ReadTable();
    std::string line;
    uint32_t consumed = 0;
    for (;;) {
        ++consumed;
        // Line ends are recognised on the raw byte, before the code-page mapping.
        if (b == '\n') break;
        if (b != '\r') line.push_back(char(in ? in[b] : b));
        // Checked before reading on, so a line cut by max loses no byte.
        if (max && consumed >= max) break;
        if (ReadRaw(&b, 1) == 0) break;
    }
    // The text ends at the first zero byte, though the bytes after it have been consumed from the
    // stream.
    size_t end = strnlen(line.c_str(), line.size());
    char* text = static_cast<char*>(malloc(end + 1));
    if (!text) ThrowError(kErrNoMemory);
    memcpy(text, line.data(), end);
    text[end] = 0;
    return text;
}

void StreamObj::Print(Executor& ex, bool escape) {
    Val self;  // a value's toString may drop the last reference
    self.SetObject(this);
    NativeArgs args(ex);
    for (uint32_t i = 0; i < args.Count(); ++i) {
        const Val& v = args.Get(i);
        if (auto* printer = dynamic_cast<SSobj*>(v.Object()); printer && v.Tag() == kTagObject) {
            // An object may print itself; when PrintSelf returns false, its text is printed as for
            // any other value.
            if (printer->PrintSelf(*this, ex)) continue;
        }
        OwnedText text(v.ToString(&ex));
        if (!text) continue;
        if (escape) {
            Write(text.get(), uint32_t(strlen(text.get())), ex);
        } else {
            // PrintS and write skip only the escape handling; the code page still applies.
            WriteConverted(text.get(), uint32_t(strlen(text.get())));
        }
    }
    PushUndefinedAndReturn(ex);
}

void StreamObj::CopyTo(Executor& ex) {
    NativeArgs args(ex);
    StreamObj* target = StreamOf(args.Get(0));
    if (!target) ThrowError(kErrCannotCast);
    bool counted = args.Count() >= 2;
    // Without a count the largest value stands for "until the end", and the loop stops when a read
    // brings nothing.
    uint32_t n = counted ? uint32_t(args.GetInt(1)) : 0xFFFFFFFFu;
    CodePos progress;
    bool withProgress = args.Count() >= 3;
    if (withProgress && !args.Get(2).GetCode(progress)) ThrowError(kErrCannotCast);
    // The progress function is script code and could drop the last reference to the target while
    // the copy runs.
    Val hold;
    hold.SetObject(target);
    uint8_t buffer[kCopyPiece + 4];
    int32_t total = 0;
    while (n > 0) {
        uint32_t got = ReadRaw(buffer, n < kCopyPiece ? n : kCopyPiece);
        if (!got) break;
        // Raw on both sides: neither stream's code page nor its escapes touch the copied bytes.
        target->WriteRaw(buffer, got);
        n -= got;
        total += int32_t(got);
        if (withProgress) {
            Val arg;
            arg.SetInt(total);
            CallWithOne(ex, progress, nullptr, arg);
        }
    }
    // A counted copy succeeds only if every byte arrived. Asking for 1000 from a stream with 600
    // left copies 256, 256 and 88, reports 256, 512 and 600 as progress, and returns false.
    ex.PushBool(!counted || n == 0);
    ex.ReturnFromCall();
}

void StreamObj::CallMethod(int32_t id, Executor& ex) {
    // The three properties lie inside the id range of the methods, so they are excluded by name
    // and go to the base class.
    if (id < kIdPrint || id > kLastStreamId || id == kIdEscape || id == kIdEscapeStr || id == kIdCharSet) {
        ValObj::CallMethod(id, ex);
        return;
    }
    Val self;  // the stream stays while its member runs
    self.SetObject(this);
    // Print and CopyTo set up their own NativeArgs, so they are dispatched before the one below is
    // made for the remaining methods.
    switch (id) {
    case kIdPrint:
        Print(ex, true);
        return;
    case kIdPrintS:
    case kIdWrite:
        Print(ex, false);
        return;
    case kIdCopyTo:
        CopyTo(ex);
        return;
    default:
        break;
    }
    NativeArgs args(ex);
    switch (id) {
    case kIdRead:
        // "read" returns the bytes as stored, while "readBytes" below maps them through the read
        // table when there is one.
        ReturnBytes(ex, ReadUpTo(*this, args.GetInt(0)));
        return;
    case kIdReadBytes: {
        std::string bytes = ReadUpTo(*this, args.GetInt(0));
        if (const uint8_t* in = ReadTable()) {
            // The cast to uint8_t is needed because a plain char can be negative and would index
            // before the table.
            for (char& c : bytes) c = char(in[uint8_t(c)]);
        }
        ReturnBytes(ex, bytes);
        return;
    }
    case kIdReadByte: {
        uint8_t b;
        if (ReadRaw(&b, 1) == 0) {
            PushUndefinedAndReturn(ex);
            return;
        }
        // The byte is returned signed, so 200 reads as -56. The end of the stream is undefined,
        // which keeps it distinct from byte 0xFF, read as -1.
        ex.PushInt(int8_t(b));
        ex.ReturnFromCall();
        return;
    }
    case kIdSkip: {
        int32_t n = args.GetInt(0);
        // A null buffer asks ReadRaw to pass over the bytes. The script gets the number actually
        // skipped, and 0 for a count that is zero or negative.
        ex.PushInt(n > 0 ? int32_t(ReadRaw(nullptr, uint32_t(n))) : 0);
        ex.ReturnFromCall();
        return;
    }
    case kIdReadLine: {
        // A missing or undefined argument becomes 0, which ReadLine takes as no limit.
        int32_t max = args.Count() > 0 && !args.Get(0).IsUndefined() ? args.GetInt(0) : 0;
        OwnedText line(ReadLine(uint32_t(max)));
        if (!line) {
            PushUndefinedAndReturn(ex);
            return;
        }
        ReturnText(ex, line.get());
        return;
    }
    case kIdReset:
        ex.PushBool(Reset());
        ex.ReturnFromCall();
        return;
    case kIdWriteByte: {
        // Only the low 8 bits count, so 300 writes byte 44. The byte goes out raw, with no mapping
        // or escapes.
        uint8_t b = uint8_t(args.GetInt(0));
        WriteRaw(&b, 1);
        ex.PushBool(1);
        ex.ReturnFromCall();
        return;
    }
    case kIdRemove: {
        int32_t n = args.GetInt(0);
        if (n > 0) Remove(uint32_t(n));
        PushUndefinedAndReturn(ex);
        return;
    }
    case kIdCrc: {
        int32_t n = args.GetInt(0);
        auto left = uint32_t(n > 0 ? n : 0);
        uint16_t crc = 0;
        uint8_t piece[kCrcPiece];
        // Reads from the current position and consumes what it sums, stopping early at the end of
        // the stream. Each piece continues from the previous crc, so the split into pieces does
        // not change the result.
        while (left) {
            uint32_t got = ReadRaw(piece, left < kCrcPiece ? left : kCrcPiece);
            if (!got) break;
            crc = Crc16(piece, got, crc);
            left -= got;
        }
        ex.PushInt(crc);
        ex.ReturnFromCall();
        return;
    }
    default:
        ThrowError(kErrUnknownMethod);
    }
}

// ---- ObjStream

ObjStream::ObjStream(StreamObj* stream_, Executor& ex_) : stream(stream_), ex(ex_) { stream->AddRef(); }

ObjStream::~ObjStream() { stream->Release(); }

// Presents a script stream as a host Stream. Reading is raw, and a short read throws kErrEof only
// when the caller asked for a full buffer.
uint32_t ObjStream::Read(void* buffer, uint32_t n, MustFill mustFill) {
    uint32_t got = stream->ReadRaw(buffer, n);
    if (mustFill == MustFill::Yes && got < n) ThrowError(kErrEof);
    return got;
}

uint32_t ObjStream::Write(const void* buffer, uint32_t n) {
    // Writing goes through the stream's escapes and code page, so it may run the script's handler;
    // this is why the adapter keeps the Executor.
    stream->Write(buffer, n, ex);
    return n;
}

// A script stream offers no position or size, so these three calls are internal errors.
void ObjStream::Seek(uint32_t) { RaiseInternalError(); }

uint32_t ObjStream::Tell() { RaiseInternalError(); }

uint32_t ObjStream::Size() { RaiseInternalError(); }

// ---- OutputStream

namespace {

// new OutputStream(target): target must be a script object that is also a
// host stream; no class of this program is one.
void ConstructOutputStream(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    const Val& v = args.Get(0);
    auto* target = v.Tag() == kTagObject ? dynamic_cast<Stream*>(v.Object()) : nullptr;
    if (!target) ThrowError(kErrInvalidArgument);
    args.SetInstance(new OutputStreamRef(target));
}

void ConstructVirtualText(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new VirtualTextObj());
}

}  // namespace

ClassGlobal OutputStreamClass("OutputStream", MakeClassObj<ConstructOutputStream>);
ClassGlobal VirtualTextClass("VirtualText", MakeClassObj<ConstructVirtualText>);

OutputStreamRef::OutputStreamRef(Stream* target_) : StreamObj(OutputStreamClass.GetClass()), target(target_) {}

void OutputStreamRef::WriteRaw(const void* bytes, uint32_t n) { target->Write(bytes, n); }

// ---- MemStream and VirtualText

MemStream::MemStream(ValObj* classObj, VirtualText* text_) : StreamObj(classObj), text(text_) { text->Seek(0); }

void MemStream::WriteRaw(const void* bytes, uint32_t n) { text->Write(bytes, n); }

uint32_t MemStream::ReadRaw(void* buffer, uint32_t n) {
    uint32_t pos = text->Tell(), size = text->Size();
    // Clamps to what is left: with size 10 and position 8, a request for 5 gives 2, and a position
    // beyond the end gives 0.
    uint32_t left = pos < size ? size - pos : 0;
    if (n > left) n = left;
    // The skip request made by the "skip" method: only the position moves, and the count passed
    // over is returned.
    if (!buffer) {
        text->Seek(pos + n);
        return n;
    }
    return text->Read(buffer, n, MustFill::No);
}

int MemStream::Reset() {
    text->Seek(0);
    return 1;
}

// The base is built first and stores the new VirtualText in text, from which owned is then copied.
// Both point to one object, and only the destructor here deletes it.
VirtualTextObj::VirtualTextObj() : MemStream(VirtualTextClass.GetClass(), new VirtualText()), owned(text) {}

VirtualTextObj::~VirtualTextObj() { delete owned; }

int32_t VirtualTextObj::FindMember(const char* name, bool create) {
    // These names are tested before the shared stream members, so they win if a name appears in
    // both.
    if (strcmp(name, "Erase") == 0) return kIdErase;
    if (strcmp(name, "length") == 0) return kIdLength;
    return MemStream::FindMember(name, create);
}

void VirtualTextObj::CallMethod(int32_t id, Executor& ex) {
    // "length" is answered here as a method call, with the current size in bytes; all other ids go
    // on to the stream methods.
    if (id != kIdErase && id != kIdLength) {
        MemStream::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (id == kIdErase) {
        owned->Clear();
        PushUndefinedAndReturn(ex);
        return;
    }
    ex.PushInt(int32_t(owned->Size()));
    ex.ReturnFromCall();
}

// Reached through the "remove" method, which passes on only counts above 0.
void VirtualTextObj::Remove(uint32_t n) { owned->Erase(n); }
