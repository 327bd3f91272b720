// GetNameSuffix and GetNameSuffixNumber: the "_N" update number in update file names such as "u12_7.UP4".
#include "core/NameSuffix.h"

#include <cstring>

namespace {

// Cuts out the text between the last underscore of a file's base name and the next dot, at most 11
// characters, and reads its leading digits as a number.
constexpr size_t kMaxSuffix = 11;

const char* BaseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

}  // namespace

char* GetNameSuffix(const char* name, char* buffer, size_t size) {
    if (buffer && size) *buffer = 0;
    if (!name || !buffer || !size) return nullptr;
    const char* underscore = strrchr(BaseName(name), '_');
    if (!underscore) return nullptr;
    size_t n = 0;
    // The test n + 1 < size keeps one byte for the terminator; longer suffixes are cut.
    for (const char* p = underscore + 1; *p && *p != '.' && n < kMaxSuffix && n + 1 < size; ++p) buffer[n++] = *p;
    buffer[n] = 0;
    return buffer;
}

unsigned GetNameSuffixNumber(const char* name) {
    char suffix[kMaxSuffix + 1];
    // A leading zero counts as no number: "_07" gives 0, while "_12a" gives 12.
    if (!GetNameSuffix(name, suffix, sizeof suffix) || suffix[0] == '0') return 0;
    unsigned n = 0;
    for (const char* p = suffix; *p >= '0' && *p <= '9'; ++p) n = n * 10 + unsigned(*p - '0');
    return n;
}
