// The user's locale and the local clock: the short-date pattern, month and
// day names (Windows-1251), date formatting by a pattern, the time-zone bias
// and Windows-1251 character classes.
//
// The locale lives in WIN.INI's "intl" section: "sShortDate" (default
// "dd.MM.yyyy"; an empty value means the system offers no pattern),
// "sMonthName1".."sMonthName12" and "sAbbrevMonthName1".."sAbbrevMonthName12"
// (defaults: the Russian names). Day names are the Russian ones.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1-12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The local date and time, with milliseconds.
void GetLocalTime(SYSTEMTIME* time);

// Windows-1251 letters (Latin and Cyrillic) and digits.
BOOL IsCharAlphaA(char c);
BOOL IsCharAlphaNumericA(char c);

// Windows-1251 upper case in place, Cyrillic with Ё/ё included; characters
// without an upper case stay. CharUpperA converts up to the NUL and answers
// text; CharUpperBuffA converts length bytes and answers length.
char* CharUpperA(char* text);
DWORD CharUpperBuffA(char* text, DWORD length);

// Conversions between Windows-1251 (the one ANSI code page) and UTF-16.
// A length of -1 takes the text up to its NUL, which is converted too.
// With a room of 0 the length needed is answered; otherwise what was
// written, 0 when it did not fit. A character the code page lacks becomes
// '?'.
enum : UINT { CP_ACP = 0 };
enum : DWORD { MB_PRECOMPOSED = 1 };
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* out, int room);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* text, int length, char* out, int room,
                        const char* defaultChar, BOOL* usedDefault);

namespace platform {

struct Locale {
    std::string shortDate;           // first short-date pattern; empty when none
    std::string monthNames[12];      // January first
    std::string monthAbbrevs[12];
    std::string dayNames[7];         // Sunday first
    std::string dayAbbrevs[7];

    // Formats a date by a pattern as the system's date formatting does:
    // d dd (day), ddd dddd (day name), M MM (month), MMM MMMM (month name),
    // y yy (year in the century), yyyy (year), g (era, nothing here),
    // 'quoted text' ('' is a quote); other characters as they are. month is
    // 1-12, weekday 0 = Sunday. Writes at most size bytes with the NUL and
    // answers the length written.
    size_t FormatDate(const char* pattern, int year, int month, int day, int weekday, char* out,
                      size_t size) const;
};

// The locale, read from the profile store on first use.
const Locale& UserLocale();
// Reads the locale again (after the settings changed; tests).
void ReloadUserLocale();

// Minutes to add to local time to get UTC, at the current moment (daylight
// saving included, unlike the standard-time bias of some systems).
LONG TimeZoneBias();

// Windows-1251 lower / upper case of a letter; other characters unchanged.
char ToLower1251(char c);
char ToUpper1251(char c);

// Tests: a fixed local clock and bias; null and nullopt restore the system's.
void SetFixedLocalTime(const SYSTEMTIME* time);
void SetFixedTimeZoneBias(std::optional<LONG> bias);

}  // namespace platform
