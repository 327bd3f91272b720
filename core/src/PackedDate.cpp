// PackedDate: dates as fields store and index them, parsed from and written to text in the locale's short date
// pattern, with the calendar helpers DateTime shares.
#include "core/PackedDate.h"

#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "platform/locale.h"

// Packs a date into 32 bits, with the year in the low 16, the month in the next 8 and the day in
// the top 8, so 15 March 2024 is 0x0F0307E8. Text parsing, today's date and the index key all go
// through this layout, and SplitPackedDate undoes it.
PackedDate MakePackedDate(int year, int month, int day) {
    return uint32_t(uint16_t(year)) | uint32_t(uint8_t(month)) << 16 | uint32_t(uint8_t(day)) << 24;
}

void SplitPackedDate(PackedDate date, int* year, int* month, int* day) {
    if (year) *year = int16_t(uint16_t(date));
    if (month) *month = int8_t(uint8_t(date >> 16));
    if (day) *day = int8_t(uint8_t(date >> 24));
}

// Comparing the raw integers would order by day first, because the day sits in the top byte, so
// the parts are compared from year down to day.
int ComparePackedDates(PackedDate a, PackedDate b) {
    int ya, ma, da, yb, mb, db;
    SplitPackedDate(a, &ya, &ma, &da);
    SplitPackedDate(b, &yb, &mb, &db);
    if (ya != yb) return ya < yb ? -1 : 1;
    if (ma != mb) return ma < mb ? -1 : 1;
    if (da != db) return da < db ? -1 : 1;
    return 0;
}

// The year goes high byte first, then month and day, so a bytewise comparison of keys follows date
// order for years from 0 up: 15 March 2024 gives 07 E8 03 0F.
void PackedDateKey(PackedDate date, uint8_t out[4]) {
    out[0] = uint8_t(date >> 8);
    out[1] = uint8_t(date);
    out[2] = uint8_t(date >> 16);
    out[3] = uint8_t(date >> 24);
}

PackedDate TodayPacked() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return MakePackedDate(t.wYear, t.wMonth, t.wDay);
}

int ParseCountedInt(const char* text, int n) {
    char buffer[128];
    if (n > 127) n = 127;
    int len = 0;
    while (len < n && text[len]) {
        buffer[len] = text[len];
        len++;
    }
    buffer[len] = 0;
    const char* p = buffer;
    while (*p == ' ' || *p == '\t') p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Further digits are skipped once v reaches 10^12, so v can't overflow, yet it is already
        // large enough for the clamp below to apply.
        if (v < 1000000000000LL) v = v * 10 + (*p - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int(v);
}

// "20240315" gives 2024, 3 and 15; "202403" gives day 0, as missing parts become zero.
PackedDate PackedDateFromText(const char* text) {
    // Fields start only inside the text, so a short text is never read past
    // its end.
    size_t len = strnlen(text, 8);
    int year = ParseCountedInt(text, 4);
    int month = len > 4 ? ParseCountedInt(text + 4, 2) : 0;
    int day = len > 6 ? ParseCountedInt(text + 6, 2) : 0;
    return MakePackedDate(year, month, day);
}

char* PackedDateToText(PackedDate date, char* buffer, size_t size) {
    DateTime value(date);
    return value.ToLocaleText(buffer, size);
}

char* ShortDatePattern(char* buffer, size_t size) {
    const std::string& pattern = platform::UserLocale().shortDate;
    snprintf(buffer, size, "%s", pattern.empty() ? "d.M.yy" : pattern.c_str());
    return buffer;
}

char* DateMaskText(char* buffer, size_t size) {
    ShortDatePattern(buffer, size);
    for (char* p = buffer; *p; p++) {
        // Only dots survive, so "d.M.yy" becomes "_._.__".
        if (*p != '.') *p = '_';
    }
    return buffer;
}

int CurrentCentury() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wYear / 100 * 100;
}

int ExpandYear(int year) {
    if (year > 100) return year;
    SYSTEMTIME t;
    GetLocalTime(&t);
    int century = t.wYear / 100 * 100;
    int expanded = year + century;
    // A two-digit year past the current one falls in the previous century: in 2025, 24 becomes
    // 2024 and 30 becomes 1930.
    if (year > t.wYear % 100) expanded -= 100;
    return expanded;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}
