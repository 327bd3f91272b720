// Points in time as a count of days since 1899-12-30 00:00 local time, as
// OLE Automation dates count them: the integer part is the day (negative
// before that date), the fraction the time of day, subtracted for negative
// values (-1.25 is 1899-12-29 06:00). Valid values lie from -657434
// (0100-01-01) to 2958465 (9999-12-31).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/PackedDate.h"

enum : int32_t {
    kErrDateRange = 786,      // "Can't convert date: %s out of valid range"; text = part name
    kErrDateParse = 787,      // "Can't parse date: %s out of valid range"; text = part name
    kErrDateNoSearch = 788,   // a date reader's failure that searching the text must not mask
    kErrInvalidDate = 1601,   // "Invalid date"
};

// Parts of a date-time, numbered for the free range of MakeDateTime.
enum DatePart : int {
    kPartMonth = 1,
    kPartDay = 2,
    kPartHours = 3,
    kPartMinutes = 4,
    kPartSeconds = 5,
    kPartMilliseconds = 6,
};

constexpr double kMinDateDays = -657434;
constexpr double kMaxDateDays = 2958465;

struct DateParts {
    int milliseconds = 0;
    int seconds = 0;
    int minutes = 0;
    int hours = 0;
    int day = 0;       // 1-31
    int month = 0;     // 0-11
    int year = 0;
    int weekDay = 0;   // 0 = Sunday
    int yearDay = 0;   // 0-based
};

struct DateTime {
    double days = 0;     // see the top of this file
    int32_t invalid = 1; // 1 when the value holds no date

    DateTime() = default;
    // 0 and dates that are no valid calendar date give an invalid value.
    explicit DateTime(PackedDate date) { SetPacked(date); }

    void SetNow();
    // ms since 1970-01-01 local time.
    void SetUnixMs(double ms);
    // The year goes through ExpandYear; month 0-11; nothing may overflow.
    void SetParts(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds);
    // With usePattern, text typed over the input mask (ParsePattern), else
    // the free form (ParseText).
    void SetFromText(const char* text, int usePattern);
    // 0 and dates MakeDateTime refuses with 786 give an invalid value; other
    // errors pass.
    void SetPacked(PackedDate date);
    // Bits 25-31 year - 1980, 21-24 month 1-12, 16-20 day, 11-15 hours,
    // 5-10 minutes, 0-4 seconds / 2. Errors: 786 for fields out of range.
    void SetDosTime(uint32_t dosTime);
    // Reads day, month and year by the locale short-date pattern: a month is
    // a number or the start of a locale month abbreviation; '_' of the mask
    // are skipped. All three 0 (an empty mask) gives an invalid value.
    // Errors: 1601, 786.
    void ParsePattern(const char* text);
    // Reads the free form, e.g. "Tue, 15 Nov 1994 08:12:31 GMT". Errors: 787
    // (year, month or day missing), 786; unless a registered finder sees a
    // date in the text (SetDateInTextFinder).
    void ParseText(const char* text);
    // days = utcDays - bias / 1440; valid.
    void FromUtcDays(double utcDays);

    // 0 when invalid.
    PackedDate ToPacked() const;
    // The locale short date, or the input mask when invalid. Answers buffer.
    char* ToLocaleText(char* buffer, size_t size) const;
    // The short date and " hh:mm:ss"; the input mask alone when invalid.
    char* ToDateTimeText(char* buffer, size_t size) const;
    // "Tue, 15 Nov 1994 08:12:31 GMT" of the value in UTC; ToUtcText ends
    // in "UTC".
    char* ToGmtText(char* buffer, size_t size) const;
    char* ToUtcText(char* buffer, size_t size) const;
    // days + bias / 1440.
    double ToUtcDays() const;
    // 0 when invalid.
    uint32_t ToDosTime() const;
    // (days - 25569) * 86400000.
    double UnixMs() const;
    double Days() const { return days; }
    // 0 when invalid.
    int Year() const;
};

// Sets out.days from the parts (month 0-11) and makes it valid. Parts whose
// number lies in [freeFrom, freeTo) may lie outside their range and carry
// into larger parts; every other part is checked, year < 10000 first, and
// the first one out of range raises 786 with its name.
void MakeDateTime(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds,
                  DateTime& out, int freeFrom = 0, int freeTo = 0);
// Splits a day count. Errors: 786 ("internal date variable") outside the
// valid range.
DateParts SplitDateTime(double days);

// The local clock, with milliseconds.
double NowDateTime();
// Minutes to add to local time to get UTC.
int32_t TimeZoneBias();
// Day count of 1970-01-01: 25569.
double UnixEpochDays();
// (days of the parts - 25569) * 86400000. Errors: those of MakeDateTime.
double MillisecondsSinceEpoch(int year, int month, int day, int hours, int minutes, int seconds,
                              int milliseconds);

// The search for a YYYYMMDD date among the words of a text needs the word
// rules of the open database, which register it here; answers 1 and the
// date when the text holds one. Until one is registered, ParseText only
// raises its error.
using DateInTextFinder = int (*)(const char* text, PackedDate* date);
void SetDateInTextFinder(DateInTextFinder finder);
