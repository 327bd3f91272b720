// The user's locale and clock: the short-date pattern, month and day names in Windows-1251 read from [intl], date
// formatting, local time and Windows-1251 case mapping.
#include "platform/locale.h"

#include <time.h>

#include <cstdio>
#include <cstring>

#include "platform/fonts.h"
#include "platform/profile.h"

namespace {

// Russian names in Windows-1251.
const char* const kMonthNames[12] = {
    "\xDF\xED\xE2\xE0\xF0\xFC",          // January
    "\xD4\xE5\xE2\xF0\xE0\xEB\xFC",      // February
    "\xCC\xE0\xF0\xF2",                  // March
    "\xC0\xEF\xF0\xE5\xEB\xFC",          // April
    "\xCC\xE0\xE9",                      // May
    "\xC8\xFE\xED\xFC",                  // June
    "\xC8\xFE\xEB\xFC",                  // July
    "\xC0\xE2\xE3\xF3\xF1\xF2",          // August
    "\xD1\xE5\xED\xF2\xFF\xE1\xF0\xFC",  // September
    "\xCE\xEA\xF2\xFF\xE1\xF0\xFC",      // October
    "\xCD\xEE\xFF\xE1\xF0\xFC",          // November
    "\xC4\xE5\xEA\xE0\xE1\xF0\xFC",      // December
};
// Defaults for sAbbrevMonthName1 to sAbbrevMonthName12, in calendar order. These are all lower
// case, while the full names above begin with a capital.
const char* const kMonthAbbrevs[12] = {
    "\xFF\xED\xE2", "\xF4\xE5\xE2", "\xEC\xE0\xF0", "\xE0\xEF\xF0", "\xEC\xE0\xE9", "\xE8\xFE\xED",
    "\xE8\xFE\xEB", "\xE0\xE2\xE3", "\xF1\xE5\xED", "\xEE\xEA\xF2", "\xED\xEE\xFF", "\xE4\xE5\xEA",
};
// Indexed by weekday with 0 for Sunday, the numbering of tm_wday and wDayOfWeek, so the order must
// not change.
const char* const kDayNames[7] = {
    "\xE2\xEE\xF1\xEA\xF0\xE5\xF1\xE5\xED\xFC\xE5",  // Sunday
    "\xEF\xEE\xED\xE5\xE4\xE5\xEB\xFC\xED\xE8\xEA",
    "\xE2\xF2\xEE\xF0\xED\xE8\xEA",
    "\xF1\xF0\xE5\xE4\xE0",
    "\xF7\xE5\xF2\xE2\xE5\xF0\xE3",
    "\xEF\xFF\xF2\xED\xE8\xF6\xE0",
    "\xF1\xF3\xE1\xE1\xEE\xF2\xE0",
};
const char* const kDayAbbrevs[7] = {"\xC2\xF1", "\xCF\xED", "\xC2\xF2", "\xD1\xF0", "\xD7\xF2", "\xCF\xF2", "\xD1\xE1"};

// Stands in when [intl] has no sShortDate. The letters follow the syntax that Locale::FormatDate
// reads.
constexpr const char* kDefaultShortDate = "dd.MM.yyyy";

// The value passes through a 256-byte buffer that also holds the terminator, so at most 255
// characters of a setting get through.
std::string ReadIntl(const char* key, const char* defaultValue) {
    char buffer[256];
    GetProfileStringA("intl", key, defaultValue, buffer, sizeof buffer);
    return buffer;
}

// Builds a complete Locale without touching g_locale. The profile keys count months from 1 and the
// arrays from 0, so sMonthName1 fills monthNames[0]; each missing key falls back to its own table
// entry.
platform::Locale ReadLocale() {
    platform::Locale l;
    l.shortDate = ReadIntl("sShortDate", kDefaultShortDate);
    char key[32];
    for (int i = 0; i < 12; i++) {
        snprintf(key, sizeof key, "sMonthName%d", i + 1);
        l.monthNames[i] = ReadIntl(key, kMonthNames[i]);
        snprintf(key, sizeof key, "sAbbrevMonthName%d", i + 1);
        l.monthAbbrevs[i] = ReadIntl(key, kMonthAbbrevs[i]);
    }
    // Day names come straight from the tables; unlike the months, they are not looked up in
    // [intl].
    for (int i = 0; i < 7; i++) {
        l.dayNames[i] = kDayNames[i];
        l.dayAbbrevs[i] = kDayAbbrevs[i];
    }
    return l;
}

// False until the first ReloadUserLocale; UserLocale uses it to read the profile on first demand.
bool g_loaded = false;
platform::Locale g_locale;
// While set, GetLocalTime hands out g_time unchanged, so the clock stands still until
// SetFixedLocalTime is called again.
bool g_fixedTime = false;
SYSTEMTIME g_time;
// Empty means that TimeZoneBias asks the system. An optional is needed because 0 is a valid bias
// (UTC).
std::optional<LONG> g_fixedBias;

// Upper-case letters of Windows-1251 beyond A-Z and 0xC0-0xDF, each with its
// lower case.
constexpr unsigned char kCyrillicPairs[][2] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
    {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3},
    {0xBD, 0xBE},
};

// Bounded writer for FormatDate: text that doesn't fit is dropped silently, and End must be called
// last to terminate the buffer. With size 0 the buffer is never written.
class Out {
public:
    Out(char* out, size_t size) : out_(out), size_(size) {}
    void Put(char c) {
        // The last byte stays free for the terminator that End writes: a size of 4 takes 3
        // characters.
        if (size_ > 0 && len_ + 1 < size_) out_[len_++] = c;
    }
    void Put(const char* s) {
        while (*s) Put(*s++);
    }
    // Width is a minimum, padded with zeros: 5 with width 2 gives "05", while 12 with width 1
    // still gives "12".
    void Number(int v, int width) {
        char b[16];
        snprintf(b, sizeof b, "%0*d", width, v);
        Put(b);
    }
    // The result counts the characters actually stored, without the terminator, so after
    // truncation it is the shortened length.
    size_t End() {
        if (size_ > 0) out_[len_] = 0;
        return len_;
    }

private:
    char* out_;
    size_t size_;
    size_t len_ = 0;
};

}  // namespace

// A time fixed through SetFixedLocalTime wins over the system clock. Otherwise one clock reading
// supplies both the calendar fields and the milliseconds, so they belong to the same instant.
void GetLocalTime(SYSTEMTIME* t) {
    if (g_fixedTime) {
        *t = g_time;
        return;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t->wYear = WORD(local.tm_year + 1900);
    t->wMonth = WORD(local.tm_mon + 1);
    t->wDayOfWeek = WORD(local.tm_wday);
    t->wDay = WORD(local.tm_mday);
    t->wHour = WORD(local.tm_hour);
    t->wMinute = WORD(local.tm_min);
    t->wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second stays in its minute
    t->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

// The cast to unsigned comes first because a plain char may be signed, and Cyrillic codes would
// then compare as negative. From 0xC0 up the code page holds only letters; 0xB5 is accepted as a
// letter though it has no case partner in kCyrillicPairs.
BOOL IsCharAlphaA(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xB5) return TRUE;
    for (const auto& p : kCyrillicPairs) {
        if (c == p[0] || c == p[1]) return TRUE;
    }
    return FALSE;
}

BOOL IsCharAlphaNumericA(char c) { return (c >= '0' && c <= '9') || IsCharAlphaA(c); }

// Works in place and returns the same pointer. Each character stays one byte, so the length can't
// change.
char* CharUpperA(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p) *p = platform::ToUpper1251(*p);
    return text;
}

// Goes by the count alone: a zero byte inside the range doesn't stop it, and no terminator is
// needed.
DWORD CharUpperBuffA(char* text, DWORD length) {
    if (!text) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = platform::ToUpper1251(text[i]);
    return length;
}

// The code page and flags are ignored; the text is taken as Windows-1251, one byte to one UTF-16
// unit. A negative length means a terminated string, and the terminator is converted and counted:
// "abc" gives 4. Room 0 only asks for the size. If the room is too small the result is 0 and
// nothing is written.
int MultiByteToWideChar(UINT, DWORD, const char* text, int length, char16_t* out, int room) {
    if (!text) return 0;
    const size_t n = length < 0 ? strlen(text) + 1 : static_cast<size_t>(length);
    if (room == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(room)) return 0;
    for (size_t i = 0; i < n; ++i) out[i] = platform::gdi::UnicodeOf1251(static_cast<unsigned char>(text[i]));
    return static_cast<int>(n);
}

// The reverse of MultiByteToWideChar with the same rules for length and room. Each UTF-16 unit
// gives exactly one byte, so the size is known before anything is converted.
int WideCharToMultiByte(UINT, DWORD, const char16_t* text, int length, char* out, int room, const char* defaultChar,
                        BOOL* usedDefault) {
    if (usedDefault) *usedDefault = FALSE;
    if (!text) return 0;
    size_t n = 0;
    if (length < 0) {
        while (text[n]) ++n;
        ++n;
    } else {
        n = static_cast<size_t>(length);
    }
    if (room == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(room)) return 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        // ASCII keeps its value; anything else starts as -1 and is searched for among the upper
        // 128 codes. The search ends at the first match because found is then no longer negative.
        int found = u < 0x80 ? u : -1;
        for (int c = 0x80; found < 0 && c < 0x100; ++c)
            if (u != 0 && platform::gdi::UnicodeOf1251(static_cast<unsigned char>(c)) == u) found = c;
        if (found < 0) {
            // No Windows-1251 code matches: the first byte of defaultChar goes out, or '?' without
            // one. The flag is cleared on entry and stays set after one substitution.
            found = static_cast<unsigned char>(defaultChar ? *defaultChar : '?');
            if (usedDefault) *usedDefault = TRUE;
        }
        out[i] = static_cast<char>(found);
    }
    return static_cast<int>(n);
}

namespace platform {

// Latin capitals and 0xC0-0xDF lie 0x20 below their lower case (0x41 to 0x61, 0xC0 to 0xE0).
// Letters outside those runs go through the pair table, and everything else comes back unchanged.
char ToLower1251(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return char(c + 0x20);
    for (const auto& p : kCyrillicPairs) {
        if (c == p[0]) return char(p[1]);
    }
    return ch;
}

// Mirror of ToLower1251: 0xE0-0xFF drop by 0x20, so 0xFF becomes 0xDF, and the pair table is
// searched by its second column.
char ToUpper1251(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) return char(c - 0x20);
    for (const auto& p : kCyrillicPairs) {
        if (c == p[1]) return char(p[0]);
    }
    return ch;
}

// Walks the pattern once, copying literals and replacing each run of d, M, y or g. "dd.MM.yyyy"
// with 2024, 3, 5 gives "05.03.2024". Letters are case-sensitive, so 'm' is copied as it stands.
// The result is the length stored, which is shorter than the full text if size is too small.
size_t Locale::FormatDate(const char* pattern, int year, int month, int day, int weekday, char* out,
                          size_t size) const {
    Out o(out, size);
    const char* p = pattern;
    while (*p) {
        char c = *p;
        if (c == '\'') {
            // Quoted text is copied literally, and a doubled quote inside it yields one quote:
            // 'a''b' gives a'b. A quote that is never closed runs to the end of the pattern.
            p++;
            while (*p) {
                if (*p == '\'') {
                    if (p[1] != '\'') break;
                    p++;
                }
                o.Put(*p++);
            }
            // Steps over the closing quote; at the end of the pattern there is none, and moving on
            // would pass the terminator.
            if (*p) p++;
            continue;
        }
        if (c != 'd' && c != 'M' && c != 'y' && c != 'g') {
            o.Put(c);
            p++;
            continue;
        }
        int run = 0;
        while (p[run] == c) run++;
        p += run;
        bool nameOk = month >= 1 && month <= 12;
        switch (c) {
            case 'd':
                if (run <= 2) {
                    // The run length doubles as the minimum width: day 5 gives "5" for d and "05"
                    // for dd.
                    o.Number(day, run);
                } else if (weekday >= 0 && weekday <= 6) {
                    // Three letters pick the short name, four or more the full one. A weekday
                    // outside 0-6 adds nothing, which also keeps the array index in range.
                    o.Put(run == 3 ? dayAbbrevs[weekday].c_str() : dayNames[weekday].c_str());
                }
                break;
            case 'M':
                if (run <= 2) {
                    o.Number(month, run);
                } else if (nameOk) {
                    o.Put(run == 3 ? monthAbbrevs[month - 1].c_str() : monthNames[month - 1].c_str());
                }
                break;
            case 'y': {
                // The second modulo makes a negative remainder positive, so year -1 gives 99. For
                // 2005, y prints "5" and yy "05"; three or more letters print the year with at
                // least four digits.
                int inCentury = ((year % 100) + 100) % 100;
                if (run <= 2) {
                    o.Number(inCentury, run);
                } else {
                    o.Number(year, 4);
                }
                break;
            }
            default:  // the era: nothing for this calendar
                break;
        }
    }
    return o.End();
}

// The reference is to the one shared g_locale, so a later ReloadUserLocale changes what its holder
// sees.
const Locale& UserLocale() {
    if (!g_loaded) ReloadUserLocale();
    return g_locale;
}

// Assigns over g_locale in place. Pointers taken earlier from its strings with c_str() may dangle
// afterwards.
void ReloadUserLocale() {
    g_locale = ReadLocale();
    g_loaded = true;
}

// Minutes to add to local time to reach UTC, the opposite sign of tm_gmtoff: an offset of 10800
// seconds gives -180. The offset is the one in force now, daylight saving included.
LONG TimeZoneBias() {
    if (g_fixedBias) return *g_fixedBias;
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return LONG(-local.tm_gmtoff / 60);
}

// Null returns GetLocalTime to the system clock. The struct is copied, so the caller's may go
// away; its fields, weekday included, are later returned exactly as given.
void SetFixedLocalTime(const SYSTEMTIME* time) {
    g_fixedTime = time != nullptr;
    if (time) g_time = *time;
}

void SetFixedTimeZoneBias(std::optional<LONG> bias) { g_fixedBias = bias; }

}  // namespace platform
