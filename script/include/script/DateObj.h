// The script "Date": a point in local time with getters and setters in local
// time and in UTC, text forms and parsing.
//
// The value is a `DateTime` day count in local time. UTC values are that
// count plus the time-zone bias (UTC = local + bias minutes). The clock, the
// bias and the short-date pattern are the platform's; tests fix them with
// platform::SetFixedLocalTime, platform::SetFixedTimeZoneBias and the
// "intl" "sShortDate" profile key.
#pragma once

#include <cstdint>

#include "core/DateTime.h"
#include "script/ClassObj.h"
#include "script/ValObj.h"

class ClassGlobal;
class NativeArgs;

// Class record of "Date", usable with `new`.
extern ClassGlobal DateClass;

// A DOS date and time: the date in the high 16 bits.
struct DosTime {
    uint32_t value;
};

class DateObj : public ValObj {
public:
    // Member ids 1-36 in the order of the member list.
    enum : int32_t {
        kIdGetDate = 1,
        kIdGetDay,
        kIdGetFullYear,
        kIdGetHours,
        kIdGetMilliseconds,
        kIdGetMinutes,
        kIdGetMonth,
        kIdGetSeconds,
        kIdGetTime,
        kIdSetDate,
        kIdSetFullYear,
        kIdSetHours,
        kIdSetMilliseconds,
        kIdSetMinutes,
        kIdSetMonth,
        kIdSetSeconds,
        kIdSetTime,
        kIdGetUTCDate,
        kIdGetUTCDay,
        kIdGetUTCFullYear,
        kIdGetUTCHours,
        kIdGetUTCMilliseconds,
        kIdGetUTCMinutes,
        kIdGetUTCMonth,
        kIdGetUTCSeconds,
        kIdSetUTCDate,
        kIdSetUTCFullYear,
        kIdSetUTCHours,
        kIdSetUTCMilliseconds,
        kIdSetUTCMinutes,
        kIdSetUTCMonth,
        kIdSetUTCSeconds,
        kIdGetTimezoneOffset,
        kIdToGMTString,
        kIdToLocaleString,
        kIdToUTCString,
    };

    // The current local time.
    DateObj();
    // Year (two-digit years expanded), month 0-11, day and time; every part
    // within its range. Errors: 786 naming the part.
    DateObj(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds);
    // Local milliseconds since 1970.
    explicit DateObj(double ms);
    // The free date parser. Errors: 786, 787.
    explicit DateObj(const char* text);
    // A file time. Errors: 786 for an impossible value.
    explicit DateObj(DosTime dos);
    explicit DateObj(const DateTime& value);

    // Converts to a double: milliseconds since 1970.
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    int32_t FindMember(const char* name, bool create) override;
    // The members above; "toString" gives the short date alone (the input
    // mask when the value is invalid). Errors: 7020, 7002, 786, 7010.
    void CallMethod(int32_t id, Executor& ex) override;

    const DateTime& Value() const { return value; }

private:
    // A getter's result.
    void Get(int32_t id, Val& out) const;
    // A setter; the value is unchanged when it fails.
    void Set(int32_t id, const NativeArgs& args);

    DateTime value;
};

// The class object of "Date": its constructor, "parse" (id 1) and "UTC"
// (id 2).
class DateClassObj : public ClassObj {
public:
    enum : int32_t { kIdParse = 1, kIdUTC = 2 };

    explicit DateClassObj(const char* name);

    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // What "parse" gives for text: the short-date pattern first, the free
    // parser when the pattern fails for any reason but 786.
    static double Parse(const char* text);
};
