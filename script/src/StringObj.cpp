// StringObj, the script "String": an immutable byte text with indexOf, split, match and the other string methods.
#include "script/StringObj.h"

#include <regex.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "NativeText.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "script/ArrObj.h"
#include "CaseTables.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

const char kStringNames[] =
    "length\0charAt\0indexOf\0lastIndexOf\0substring\0toLowerCase\0toUpperCase\0isDigit\0isChar\0split\0match\0"
    "translate\0";

// A compiled POSIX extended regular expression, released when it goes.
class Regex {
public:
    // Errors: 781 with the library's message when pattern does not compile.
    explicit Regex(const char* pattern) {
        int rc = regcomp(&re, pattern, REG_EXTENDED);
        if (rc != 0) {
            char message[256];
            regerror(rc, &re, message, sizeof message);
            regfree(&re);
            ThrowError(kErrRegex, 0, message);
        }
    }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex() { regfree(&re); }

    // The first match in text, which is searched as a text of its own.
    bool Search(const char* text, regmatch_t& match) { return regexec(&re, text, 1, &match, 0) == 0; }
    size_t Groups() const { return re.re_nsub; }
    bool Search(const char* text, size_t n, regmatch_t* matches) { return regexec(&re, text, n, matches, 0) == 0; }

private:
    regex_t re;
};

bool IsRegex(const char* pattern) { return pattern[0] == '$'; }

// Whether the plain pattern of length k matches text at p.
bool MatchesAt(const char* text, uint32_t p, const char* pattern, uint32_t k) {
    // The first byte decides alone for the empty pattern: its NUL meets
    // only the text's own end.
    return text[p] == pattern[0] && memcmp(text + p, pattern, k) == 0;
}

// An integer argument, or fallback when it is missing. Errors: 7002.
int32_t IntArg(const NativeArgs& args, uint32_t i, int32_t fallback) {
    return i < args.Count() ? args.GetInt(i) : fallback;
}

// A new "String" of n bytes of text into out.
void SetBytes(Val& out, const char* bytes, size_t n) {
    auto* s = new StringObj(uint32_t(n + 1));
    memcpy(s->Buffer(), bytes, n);
    s->Buffer()[n] = 0;
    out.SetObject(s);
    s->Release();
}

// Appends n bytes of text as a new "String" to array.
void AppendPiece(ArrObj& array, const char* bytes, size_t n) {
    Val piece;
    SetBytes(piece, bytes, n);
    array.Append(piece);
}

// A new empty "Array" held by out.
ArrObj* NewArray(Val& out) {
    auto* array = new ArrObj();
    out.SetObject(array);
    array->Release();
    return array;
}

int32_t IndexOf(const char* text, uint32_t length, const char* pattern, uint32_t start) {
    if (start > length) start = length;
    if (IsRegex(pattern)) {
        Regex re(pattern + 1);
        regmatch_t m;
        if (!re.Search(text + start, m)) return -1;
        return int32_t(start + uint32_t(m.rm_so));
    }
    auto k = uint32_t(strlen(pattern));
    for (int64_t p = start; p <= int64_t(length) - int64_t(k); ++p) {
        if (MatchesAt(text, uint32_t(p), pattern, k)) return int32_t(p);
    }
    return -1;
}

int32_t LastIndexOf(const char* text, uint32_t length, const char* pattern, uint32_t end) {
    if (end > length) end = length;
    if (IsRegex(pattern)) {
        Regex re(pattern + 1);
        int32_t found = -1;
        uint32_t from = 0;
        regmatch_t m;
        while (from <= length && re.Search(text + from, m)) {
            uint32_t at = from + uint32_t(m.rm_so);
            if (at >= end) break;
            found = int32_t(at);
            from = at + 1;
        }
        return found;
    }
    auto k = uint32_t(strlen(pattern));
    for (int64_t p = int64_t(end) - int64_t(k); p >= 0; --p) {
        if (MatchesAt(text, uint32_t(p), pattern, k)) return int32_t(p);
    }
    return -1;
}

void Split(const char* text, uint32_t length, const char* separator, ArrObj& array) {
    if (IsRegex(separator)) {
        Regex re(separator + 1);
        // piece: start of the text not yet handed out; from: where the next
        // search begins. After an empty match the search moves on one byte,
        // or it would find the same empty match for ever.
        uint32_t piece = 0, from = 0;
        regmatch_t m;
        while (from <= length && re.Search(text + from, m)) {
            uint32_t start = from + uint32_t(m.rm_so), end = from + uint32_t(m.rm_eo);
            if (start > piece) AppendPiece(array, text + piece, start - piece);
            piece = end;
            from = end > start ? end : end + 1;
        }
        if (piece < length) AppendPiece(array, text + piece, length - piece);
        return;
    }
    auto k = uint32_t(strlen(separator));
    uint32_t piece = 0;
    for (int64_t p = 0; p <= int64_t(length) - int64_t(k);) {
        if (MatchesAt(text, uint32_t(p), separator, k)) {
            if (piece < p) AppendPiece(array, text + piece, size_t(p - piece));
            piece = uint32_t(p + k);
            p += k ? k : 1;
        } else {
            ++p;
        }
    }
    if (piece < length) AppendPiece(array, text + piece, length - piece);
}

// A new "Array" of the captured groups of pattern's first match into out;
// out stays undefined when it does not match.
void Match(const char* text, const char* pattern, Val& out) {
    Regex re(pattern);
    size_t n = re.Groups();
    std::unique_ptr<regmatch_t, FreeDeleter> held(static_cast<regmatch_t*>(calloc(n + 1, sizeof(regmatch_t))));
    if (!held) ThrowError(kErrNoMemory);
    regmatch_t* matches = held.get();
    if (!re.Search(text, n + 1, matches)) return;
    ArrObj* array = NewArray(out);
    for (size_t i = 1; i <= n; ++i) {
        const regmatch_t& g = matches[i];
        if (g.rm_so < 0) {
            AppendPiece(*array, "", 0);  // a group that took no part
        } else {
            AppendPiece(*array, text + g.rm_so, size_t(g.rm_eo - g.rm_so));
        }
    }
}

// new String(value): the value's text; none gives "".
void ConstructString(Executor& ex) {
    NativeArgs args(ex);
    OwnedText text(args.GetString(0));
    auto* s = new StringObj(text.get(), StringObj::Adopt::kYes);
    text.release();
    args.SetInstance(s);
}

}  // namespace

ClassGlobal StringClass("String", MakeClassObj<ConstructString>);

StringObj::StringObj(const char* text_, Adopt adopt)
    : ValObj(StringClass.GetClass()),
      text(adopt == Adopt::kYes ? const_cast<char*>(text_) : StrDup(text_ ? text_ : "")) {}

StringObj::StringObj(uint32_t size) : ValObj(StringClass.GetClass()), text(nullptr) {
    text = static_cast<char*>(calloc(size ? size : 1, 1));
    if (!text) ThrowError(kErrNoMemory);
}

StringObj::~StringObj() { free(text); }

int32_t StringObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kStringNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void StringObj::GetMember(int32_t id, Val& out) {
    if (id == kIdLength) {
        out.SetInt(int32_t(strlen(text)));
        return;
    }
    ValObj::GetMember(id, out);
}

void StringObj::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdCharAt || id > kIdTranslate) ThrowError(kErrUnknownMethod);
    // The text stays alive while a member runs, whatever an argument's
    // toString does with the variable that held it.
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    auto length = uint32_t(strlen(text));
    Val result;
    switch (id) {
    case kIdCharAt: {
        auto p = uint32_t(IntArg(args, 0, 0));
        SetBytes(result, text + (p < length ? p : length), p < length ? 1 : 0);
        break;
    }
    case kIdIndexOf: {
        OwnedText pattern(args.GetString(0));
        auto start = uint32_t(IntArg(args, 1, 0));
        result.SetInt(IndexOf(text, length, pattern.get(), start));
        break;
    }
    case kIdLastIndexOf: {
        OwnedText pattern(args.GetString(0));
        auto end = uint32_t(IntArg(args, 1, int32_t(length)));
        result.SetInt(LastIndexOf(text, length, pattern.get(), end));
        break;
    }
    case kIdSubstring: {
        auto start = uint32_t(IntArg(args, 0, 0));
        auto end = uint32_t(IntArg(args, 1, int32_t(length)));
        if (start > length) start = length;
        if (end > length) end = length;
        SetBytes(result, text + start, start < end ? end - start : 0);
        break;
    }
    case kIdToLowerCase:
    case kIdToUpperCase: {
        CaseTables tables;
        const CaseTables* found = FindCaseTables(ex.Context().database, tables) ? &tables : nullptr;
        SetBytes(result, text, length);
        char* copy = static_cast<StringObj*>(result.Object())->Buffer();
        if (id == kIdToUpperCase) {
            ToUpperCase(copy, length, found);
        } else {
            ToLowerCase(copy, length, found);
        }
        break;
    }
    case kIdIsDigit:
        result.SetBool(text[0] >= '0' && text[0] <= '9');
        break;
    case kIdIsChar: {
        CaseTables tables;
        const CaseTables* found = FindCaseTables(ex.Context().database, tables) ? &tables : nullptr;
        result.SetBool(IsLetter(uint8_t(text[0]), found));
        break;
    }
    case kIdSplit: {
        OwnedText separator(args.GetString(0));
        Split(text, length, separator.get(), *NewArray(result));
        break;
    }
    case kIdMatch: {
        OwnedText pattern(args.GetString(0));
        Match(text, pattern.get(), result);
        break;
    }
    case kIdTranslate: {
        OwnedText from(args.GetString(0));
        OwnedText to(args.GetString(1));
        size_t toLength = strlen(to.get());
        auto* s = new StringObj(length + 1);
        result.SetObject(s);
        s->Release();
        char* out = s->Buffer();
        for (const char* p = text; *p; ++p) {
            const char* at = strchr(from.get(), *p);
            if (!at) {
                *out++ = *p;
            } else if (size_t(at - from.get()) < toLength) {
                *out++ = to.get()[at - from.get()];
            }
        }
        *out = 0;
        break;
    }
    }
    ex.Push(result);
    ex.ReturnFromCall();
}
