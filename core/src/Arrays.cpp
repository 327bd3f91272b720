// The growable array and string helpers: CheckArraySize, KString's assign and append, NameList and the type-ahead
// text TypeAheadText.
#include "core/Arrays.h"

#include <cstdio>

#include "core/Stream.h"

int CheckArraySize(uint32_t count, uint32_t itemSize) {
    if (uint64_t(count) * itemSize > kMaxArrayBytes) ThrowError(kErrArray64K);
    return 0;
}

char* StrDup(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (!copy) ThrowError(kErrNoMemory);
    memcpy(copy, text, n);
    return copy;
}

const char* FileNamePart(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void KString::Assign(const char* text) {
    if (!text) {
        Free();
        return;
    }
    Assign(text, uint32_t(strlen(text)));
}

void KString::Assign(const char* text, uint32_t length) {
    const uint32_t n = length + 1;
    // A shorter text keeps the block (the bytes past it zeroed), and a longer
    // one grows it where it lies: a string assigned row after row stops
    // allocating once it has held the longest.
    // A text inside the block itself is shorter than it, so only the kept
    // block can overlap: moved before the tail is cleared.
    if (n > count) {
        Reserve(n);
        memcpy(data, text, length);
    } else {
        memmove(data, text, length);
        memset(data + n, 0, count - n);
    }
    data[length] = 0;
    count = n;
}

void KString::Append(const char* text) {
    if (!text) return;
    if (!count) {
        Assign(text);
        return;
    }
    // A text inside our own block would move with the reallocation.
    bool own = text >= data && text < data + count;
    size_t ownOffset = own ? size_t(text - data) : 0;
    uint32_t n = uint32_t(strlen(text));
    Reserve(count + n);
    if (own) text = data + ownOffset;
    memmove(data + count - 1, text, n);
    count += n;
    data[count - 1] = 0;
}

void KString::SetUnsigned(uint32_t value) {
    char buf[256];
    snprintf(buf, sizeof buf, "%u", value);
    Assign(buf);
}

void KString::SetDouble(double value) {
    char buf[256];
    snprintf(buf, sizeof buf, "%f", value);
    Assign(buf);
}

void KString::Grow(uint32_t n) {
    // An empty string has no NUL yet; it gets one behind the new characters.
    uint32_t total = count ? count + n : n + 1;
    Reserve(total);
    count = total;
}

namespace {

// The name as stored in a list: at most 255 characters.
void StoredName(const char* name, char (&out)[256]) {
    strncpy(out, name, 255);
    out[255] = 0;
}

}  // namespace

int NameList::AddUnique(const char* name) {
    if (Contains(name)) return 0;
    Grow(1);
    StoredName(name, data[count - 1].name);
    return 1;
}

int NameList::Contains(const char* name) const {
    char stored[256];
    StoredName(name, stored);
    for (const NameEntry& e : *this)
        if (strcmp(e.name, stored) == 0) return 1;
    return 0;
}

void TypeAheadText::Set(const char* t) {
    char* copy = StrDup(t);
    free(text);
    text = copy;
    if (!text) mark = 0;
}

uint32_t TypeAheadText::UpdateLength() {
    mark = text ? uint32_t(strlen(text)) : 0;
    return mark;
}

void TypeAheadText::AppendChar(char ch) {
    size_t len = text ? strlen(text) : 0;
    char* p = static_cast<char*>(malloc(len + 2));
    if (!p) ThrowError(kErrNoMemory);
    if (len) memcpy(p, text, len);
    p[len] = ch;
    p[len + 1] = 0;
    free(text);
    text = p;
}

int TypeAheadText::RemoveLastChar() {
    if (!text) return 0;
    size_t len = strlen(text);
    if (len <= 1) {
        free(text);
        text = nullptr;
        len = 0;
    } else {
        text[--len] = 0;
    }
    if (mark > len) mark = uint32_t(len);
    return 1;
}

int TypeAheadText::RemoveLastCharAfterMark() {
    if (!text || strlen(text) <= mark) return 0;
    RemoveLastChar();
    return text ? 1 : 0;
}

_NullStream& NullStream() {
    static _NullStream stream;
    return stream;
}
