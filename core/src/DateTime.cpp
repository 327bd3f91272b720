// DateTime: points in time as OLE Automation day counts, split into parts, parsed from and formatted to text,
// with the local time zone and the date-in-text finder hook.
#include "core/DateTime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "platform/locale.h"

namespace {

// String ids of the part names and the texts used while no string table is
// bound.
enum : int32_t {
    // The ids run without gaps in the order of kPartNames, which Fail indexes with id - kNameYear;
    // a new part must be added at the same place in both.
    kNameYear = 1768,
    kNameMonth,
    kNameDay,
    kNameHours,
    kNameMinutes,
    kNameSeconds,
    kNameMilliseconds,
    kNameInternal,
};
const char* const kPartNames[] = {"year",    "month",   "day",          "hours",
                                  "minutes", "seconds", "milliseconds", "internal date variable"};

// The bound string table goes first; a null or empty answer from it falls back to the English
// name.
[[noreturn]] void Fail(int32_t code, int32_t nameId) {
    const char* name = nullptr;
    if (auto load = GetErrorHooks().loadString) name = load(nameId);
    if (!name || !*name) name = kPartNames[nameId - kNameYear];
    ThrowError(code, 0, name);
}

// Days before each month in a common year; MakeDateTime corrects for leap years.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int64_t kDayNumberOffset = 693959;  // day numbers of the formula at 1899-12-30
constexpr double kMsPerDay = 86400000.0;
constexpr double kUnixEpoch = 25569;

// Rounds toward minus infinity, so the remainder left by a carry is never negative: -1 by 12 gives
// -1 with 11 left, where plain division would give 0 and -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

const char* const kDayAbbrevs[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthAbbrevs[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

DateInTextFinder g_finder = nullptr;

bool EqualNoCaseAscii(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? char(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
        if (x != y) return false;
    }
    // Equal only when both texts end together, so a mere prefix does not match.
    return *a == *b;
}

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Text without leading digits gives 0, which ParsePattern takes as a hint that a month may be a
// word. Growth stops at 1000000000000 so that a long run of digits cannot overflow, and the result
// is capped at INT32_MAX.
int DecimalValue(const char* s) {
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        if (v < 1000000000000LL) v = v * 10 + (*s - '0');
    }
    return v > INT32_MAX ? INT32_MAX : int(v);
}

// Agreement of a typed month word with a locale name over the shorter of
// the two lengths, case-insensitively.
bool AgreesWith(const char* typed, size_t typedLen, const std::string& name) {
    // If either text is empty, nothing is compared and the answer is true; ParsePattern therefore
    // tests the length of the word first.
    size_t n = std::min(typedLen, name.size());
    for (size_t i = 0; i < n; i++) {
        if (platform::ToLower1251(typed[i]) != platform::ToLower1251(name[i])) return false;
    }
    return true;
}

// The names are the fixed English ones, whatever the user's locale, giving text such as "Thu, 01
// Jan 1970 00:00:00 GMT", which ParseText can read back.
char* FormatUniversal(const DateTime& value, const char* zone, char* buffer, size_t size) {
    DateParts p = SplitDateTime(value.ToUtcDays());
    snprintf(buffer, size, "%s, %02u %s %u %02u:%02u:%02u %s", kDayAbbrevs[p.weekDay], unsigned(p.day),
             kMonthAbbrevs[p.month], unsigned(p.year), unsigned(p.hours), unsigned(p.minutes),
             unsigned(p.seconds), zone);
    return buffer;
}

}  // namespace

// Months count from 0, days from 1. Parts from freeFrom up to but not including freeTo skip the
// range check and carry into the larger parts instead. The checks come before the only writes to
// out, so a range error leaves it unchanged.
void MakeDateTime(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds,
                  DateTime& out, int freeFrom, int freeTo) {
    auto checked = [&](int part) { return part < freeFrom || part >= freeTo; };
    if (year >= 10000) Fail(kErrDateRange, kNameYear);
    if (checked(kPartMonth) && (month < 0 || month > 11)) Fail(kErrDateRange, kNameMonth);
    if (checked(kPartDay)) {
        // A free month may lie outside 0-11; its length is that of the month
        // it carries into.
        int64_t y = year + FloorDiv(month, 12);
        // Month 13 becomes month 1, February, of the next year; month -1 becomes December of the
        // year before.
        int m = int(month - FloorDiv(month, 12) * 12);
        if (day < 1 || day > DaysInMonth(int(y), m + 1)) Fail(kErrDateRange, kNameDay);
    }
    if (checked(kPartHours) && (hours < 0 || hours > 23)) Fail(kErrDateRange, kNameHours);
    if (checked(kPartMinutes) && (minutes < 0 || minutes > 59)) Fail(kErrDateRange, kNameMinutes);
    if (checked(kPartSeconds) && (seconds < 0 || seconds > 59)) Fail(kErrDateRange, kNameSeconds);
    if (checked(kPartMilliseconds) && (milliseconds < 0 || milliseconds > 999))
        Fail(kErrDateRange, kNameMilliseconds);

    // Carry every part into the next larger one. Days past the month's end
    // need no loop: the day number below is linear in the day.
    int64_t ms = milliseconds, s = seconds, mi = minutes, h = hours, d = day, mo = month, y = year;
    // The carries go from the smallest part up, because each one may push the next out of its
    // range: second -1 becomes 59 and takes a minute, which may in turn take an hour.
    s += FloorDiv(ms, 1000);
    ms -= FloorDiv(ms, 1000) * 1000;
    mi += FloorDiv(s, 60);
    s -= FloorDiv(s, 60) * 60;
    h += FloorDiv(mi, 60);
    mi -= FloorDiv(mi, 60) * 60;
    d += FloorDiv(h, 24);
    h -= FloorDiv(h, 24) * 24;
    y += FloorDiv(mo, 12);
    mo -= FloorDiv(mo, 12) * 12;

    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The year terms already count the leap day of year y itself, so January and February of a
    // leap year give one back. For 1970-01-01 the sum is 719528, and less the offset 25569.
    int64_t dayNumber = d + kDaysBefore[mo] + 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) -
                        (leap && mo < 2 ? 1 : 0) - kDayNumberOffset;
    double fraction = double(h * 3600 + mi * 60 + s) / 86400.0 + double(ms) / kMsPerDay;
    // In this day count the fraction is the time of day regardless of sign, so before day 0 it is
    // subtracted: -1.25 is 06:00 on 1899-12-29, not 18:00 on the day before.
    out.days = dayNumber < 0 ? double(dayNumber) - fraction : double(dayNumber) + fraction;
    out.invalid = 0;
}

// Undoes MakeDateTime, with month, weekDay and yearDay counted from 0 and day from 1.
DateParts SplitDateTime(double days) {
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(days >= kMinDateDays && days <= kMaxDateDays)) Fail(kErrDateRange, kNameInternal);
    // Half a millisecond, added away from zero, lets the floors below round to the nearest
    // millisecond; otherwise a time stored slightly short would show the second before.
    const double halfMs = 1.0 / 172800000.0;
    double v = days < 0 ? days - halfMs : days + halfMs;
    int64_t dayNumber = int64_t(v);  // toward zero
    double whole = std::fabs(v);
    double fraction = whole - std::floor(whole);

    DateParts p;
    int64_t secondsOfDay = int64_t(std::floor(fraction * 86400.0));
    if (secondsOfDay > 86399) secondsOfDay = 86399;
    p.milliseconds = int(int64_t(std::floor(fraction * kMsPerDay)) % 1000);
    p.hours = int(secondsOfDay / 3600);
    p.minutes = int(secondsOfDay / 60 % 60);
    p.seconds = int(secondsOfDay % 60);
    // Sunday is 0. Day 0 leaves 6, a Saturday.
    p.weekDay = int((dayNumber + 693958) % 7);

    // Days since 0001-01-01, split into 400-, 100-, 4- and 1-year cycles.
    int64_t n = dayNumber + kDayNumberOffset - 366;
    // For 1970-01-01 n is 719162: 4 cycles of 400 years leave 134774, 3 of 100 leave 25202, 17 of
    // 4 leave 365, and 1 year leaves 0. That makes 1600 + 300 + 68 + 1 + 1 = 1970, with yearDay 0.
    int64_t n400 = n / 146097;
    n %= 146097;
    int64_t n100 = n / 36524;
    if (n100 == 4) n100 = 3;  // the last day of a 400-year cycle
    n -= n100 * 36524;
    int64_t n4 = n / 1461;
    n %= 1461;
    int64_t n1 = n / 365;
    if (n1 == 4) n1 = 3;  // the last day of a leap year
    n -= n1 * 365;
    p.year = int(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    p.yearDay = int(n);
    int m = 0;
    int left = int(n);
    while (m < 11 && left >= DaysInMonth(p.year, m + 1)) {
        left -= DaysInMonth(p.year, m + 1);
        m++;
    }
    p.month = m;
    p.day = left + 1;
    return p;
}

double NowDateTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    DateTime value;
    // SYSTEMTIME counts months from 1, MakeDateTime from 0.
    MakeDateTime(t.wYear, t.wMonth - 1, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, value);
    return value.days;
}

// Minutes to add to local time to get UTC; a zone five hours behind UTC has 300.
int32_t TimeZoneBias() { return platform::TimeZoneBias(); }

// Computed on the first call and kept; the value equals kUnixEpoch.
double UnixEpochDays() {
    static const double epoch = [] {
        DateTime value;
        MakeDateTime(1970, 0, 1, 0, 0, 0, 0, value);
        return value.days;
    }();
    return epoch;
}

// The parts are measured against 1970-01-01 on the same clock; no time zone is applied.
double MillisecondsSinceEpoch(int year, int month, int day, int hours, int minutes, int seconds,
                              int milliseconds) {
    DateTime value;
    MakeDateTime(year, month, day, hours, minutes, seconds, milliseconds, value);
    return (value.days - UnixEpochDays()) * kMsPerDay;
}

// With a null finder, ParseText simply passes its error on.
void SetDateInTextFinder(DateInTextFinder finder) { g_finder = finder; }

// ---- DateTime ----

void DateTime::SetNow() {
    days = NowDateTime();
    invalid = 0;
}

// No zone shift takes place: 43200000 gives 25569.5, noon of 1970-01-01.
void DateTime::SetUnixMs(double ms) {
    days = kUnixEpoch + ms / kMsPerDay;
    invalid = 0;
}

// The month is passed on as it is, counted from 0, unlike in SetPacked and SetDosTime, whose
// sources count from 1.
void DateTime::SetParts(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds) {
    MakeDateTime(ExpandYear(year), month, day, hours, minutes, seconds, milliseconds, *this);
}

void DateTime::SetFromText(const char* text, int usePattern) {
    if (usePattern) {
        ParsePattern(text);
    } else {
        ParseText(text);
    }
}

// Zero and dates out of range both end as the invalid state with days 0; errors of other kinds go
// on to the caller.
void DateTime::SetPacked(PackedDate date) {
    days = 0;
    invalid = 1;
    if (date == 0) return;
    int year, month, day;
    SplitPackedDate(date, &year, &month, &day);
    try {
        MakeDateTime(year, month - 1, day, 0, 0, 0, 0, *this);
    } catch (const Error& e) {
        if (e.Code() != kErrDateRange) throw;
        days = 0;
        invalid = 1;
    }
}

// From the top bit down: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hours, 6 of
// minutes and 5 of seconds in steps of two. 0x00210000 is midnight of 1980-01-01.
void DateTime::SetDosTime(uint32_t v) {
    MakeDateTime(int(1980 + (v >> 25)), int((v >> 21) & 15) - 1, int((v >> 16) & 31), int((v >> 11) & 31),
                 int((v >> 5) & 63), int(v & 31) * 2, 0, *this);
}

// Each run of M, d or y in the user's short date pattern, however long, takes one word of the
// text. With dd.MM.yyyy, "05.03.2024" gives day 5, month 3, year 2024. The pattern's separators
// are not compared with those typed.
void DateTime::ParsePattern(const char* text) {
    char pattern[128];
    ShortDatePattern(pattern, sizeof pattern);
    const platform::Locale& locale = platform::UserLocale();
    int day = 0, month = 0, year = 0;
    const char* t = text;
    for (const char* p = pattern; *p;) {
        char kind = *p;
        if (kind != 'M' && kind != 'd' && kind != 'y') {
            p++;
            continue;
        }
        while (*p == kind) p++;

        // Up to 10 characters: the mask's '_' are passed over, letters and
        // digits kept.
        char word[11];
        size_t len = 0;
        // Counts the passed '_' as well, unlike len. A blank mask field thus has taken > 0 and
        // value 0, while a field missing from the text has taken 0 and is an error.
        int taken = 0;
        while (taken < 10) {
            if (*t == '_') {
                t++;
                taken++;
                continue;
            }
            if (!IsCharAlphaNumericA(*t)) break;
            word[len++] = *t++;
            taken++;
        }
        if (taken == 0) ThrowError(kErrInvalidDate);
        word[len] = 0;
        while (*t && !IsCharAlphaNumericA(*t) && *t != '_') t++;

        int value = DecimalValue(word);
        if (kind == 'M') {
            month = value;
            // A word that is no number may be a month name; the first abbreviation that agrees
            // wins, so "Ma" finds March before May where the names are English.
            if (value == 0 && len > 0) {
                for (int m = 0; m < 12; m++) {
                    if (AgreesWith(word, len, locale.monthAbbrevs[m])) {
                        month = m + 1;
                        break;
                    }
                }
            }
        } else if (kind == 'd') {
            day = value;
        } else {
            year = value;
        }
    }
    // Text left over after the last field of the pattern is refused.
    if (*t) ThrowError(kErrInvalidDate);
    // An untouched mask means "no date", not an error; a partly filled one goes on to the checks
    // of MakeDateTime.
    if (day == 0 && month == 0 && year == 0) {
        days = 0;
        invalid = 1;
        return;
    }
    MakeDateTime(ExpandYear(year), month - 1, day, 0, 0, 0, 0, *this);
}

// Reads words in the order day, year, hours, minutes, seconds, with the month as an English name
// at any place. "01 Jan 1970 12:30" fills day 1, year 1970, hours 12 and minutes 30; seconds stay
// 0. On an Error the finder, if set, gets the whole text.
void DateTime::ParseText(const char* text) {
    try {
        enum { kDay, kYear, kHours, kMinutes, kSeconds, kSlots };
        int slot[kSlots] = {};
        bool filled[kSlots] = {};
        int month = 0;
        bool universal = false;
        const char* t = text;
        for (;;) {
            while (*t && !IsAsciiAlnum(*t)) t++;
            if (!*t) break;
            char token[32];
            size_t len = 0;
            bool digits = true;
            for (; IsAsciiAlnum(*t); t++) {
                // Characters past the 31st are dropped but still consumed, so a long word stays
                // one token.
                if (len + 1 < sizeof token) token[len++] = *t;
                if (*t < '0' || *t > '9') digits = false;
            }
            token[len] = 0;

            bool known = false;
            for (const char* name : kDayAbbrevs) known = known || EqualNoCaseAscii(token, name);
            if (known) continue;
            // Only the first month name counts; a later one is treated like any other word.
            if (month == 0) {
                for (int m = 0; m < 12 && month == 0; m++) {
                    if (EqualNoCaseAscii(token, kMonthAbbrevs[m]) || EqualNoCaseAscii(token, kMonthNames[m]))
                        month = m + 1;
                }
                if (month != 0) continue;
            }
            if (EqualNoCaseAscii(token, "UTC") || EqualNoCaseAscii(token, "GMT")) {
                universal = true;
                continue;
            }
            // A word not recognised above takes the next free slot with the value 0. Once all the
            // slots are filled, further words are ignored.
            for (int i = 0; i < kSlots; i++) {
                if (!filled[i]) {
                    filled[i] = true;
                    slot[i] = digits ? DecimalValue(token) : 0;
                    break;
                }
            }
        }
        if (!filled[kYear]) Fail(kErrDateParse, kNameYear);
        if (month == 0) Fail(kErrDateParse, kNameMonth);
        if (!filled[kDay]) Fail(kErrDateParse, kNameDay);
        if (slot[kHours] > 23) Fail(kErrDateRange, kNameHours);
        if (slot[kMinutes] > 59) Fail(kErrDateRange, kNameMinutes);
        if (slot[kSeconds] > 59) Fail(kErrDateRange, kNameSeconds);
        MakeDateTime(ExpandYear(slot[kYear]), month - 1, slot[kDay], slot[kHours], slot[kMinutes], slot[kSeconds],
                     0, *this);
        // The text was in universal time, while days holds local time.
        if (universal) days -= TimeZoneBias() / 1440.0;
    } catch (const Error& e) {
        // kErrDateNoSearch is passed on without a search. If the finder has no answer either, the
        // original error is rethrown; a date it does find is set without a time of day.
        if (e.Code() == kErrDateNoSearch || !g_finder) throw;
        PackedDate found = 0;
        if (!g_finder(text, &found)) throw;
        int year, month, day;
        SplitPackedDate(found, &year, &month, &day);
        MakeDateTime(year, month - 1, day, 0, 0, 0, 0, *this);
    }
}

// Reverses ToUtcDays. The bias is asked for without a date, so both directions use the one in
// force at the call, not that of the date itself.
void DateTime::FromUtcDays(double utcDays) {
    days = utcDays - TimeZoneBias() / 1440.0;
    invalid = 0;
}

// The time of day is dropped, and 0 stands for an invalid date, as SetPacked expects.
PackedDate DateTime::ToPacked() const {
    if (invalid) return 0;
    DateParts p = SplitDateTime(days);
    return MakePackedDate(p.year, p.month + 1, p.day);
}

char* DateTime::ToLocaleText(char* buffer, size_t size) const {
    // An invalid date shows as the empty mask, to which ToDateTimeText adds no time.
    if (invalid) return DateMaskText(buffer, size);
    DateParts p = SplitDateTime(days);
    char pattern[128];
    ShortDatePattern(pattern, sizeof pattern);
    platform::UserLocale().FormatDate(pattern, p.year, p.month + 1, p.day, p.weekDay, buffer, size);
    return buffer;
}

char* DateTime::ToDateTimeText(char* buffer, size_t size) const {
    ToLocaleText(buffer, size);
    if (invalid) return buffer;
    DateParts p = SplitDateTime(days);
    size_t used = strlen(buffer);
    // Keeps size - used from wrapping when there is no room left.
    if (used < size) {
        snprintf(buffer + used, size - used, " %02u:%02u:%02u", unsigned(p.hours), unsigned(p.minutes),
                 unsigned(p.seconds));
    }
    return buffer;
}

char* DateTime::ToGmtText(char* buffer, size_t size) const { return FormatUniversal(*this, "GMT", buffer, size); }

char* DateTime::ToUtcText(char* buffer, size_t size) const { return FormatUniversal(*this, "UTC", buffer, size); }

double DateTime::ToUtcDays() const { return days + TimeZoneBias() / 1440.0; }

// Seconds are halved, so 59 comes back from SetDosTime as 58. The year has seven bits, enough for
// 1980 to 2107.
uint32_t DateTime::ToDosTime() const {
    if (invalid) return 0;
    DateParts p = SplitDateTime(days);
    return uint32_t((p.year - 1980) & 0x7F) << 25 | uint32_t(p.month + 1) << 21 | uint32_t(p.day) << 16 |
           uint32_t(p.hours) << 11 | uint32_t(p.minutes) << 5 | uint32_t(p.seconds / 2);
}

// Looks only at days, not at invalid.
double DateTime::UnixMs() const { return (days - kUnixEpoch) * kMsPerDay; }

int DateTime::Year() const {
    if (invalid) return 0;
    return SplitDateTime(days).year;
}
