// DateObj, the script "Date": a local point in time with local and UTC getters and setters, text forms and parsing.
#include "script/DateObj.h"

#include <cmath>
#include <cstdlib>

#include "NativeText.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

// Implements script dates on top of one stored DateTime in local time. Member names become ids by
// their position in the tables, and CallMethod sends each id to a text form, to Get or to Set. The
// UTC variants share the local code: their ids are shifted down, and the time is converted before
// it is split and after it is rebuilt. The class object builds instances through ConstructDate and
// offers parse and UTC, which return milliseconds as a double.
const char kDateNames[] =
    "getDate\0getDay\0getFullYear\0getHours\0getMilliseconds\0getMinutes\0getMonth\0getSeconds\0getTime\0"
    "setDate\0setFullYear\0setHours\0setMilliseconds\0setMinutes\0setMonth\0setSeconds\0setTime\0"
    "getUTCDate\0getUTCDay\0getUTCFullYear\0getUTCHours\0getUTCMilliseconds\0getUTCMinutes\0getUTCMonth\0"
    "getUTCSeconds\0"
    "setUTCDate\0setUTCFullYear\0setUTCHours\0setUTCMilliseconds\0setUTCMinutes\0setUTCMonth\0setUTCSeconds\0"
    "getTimezoneOffset\0toGMTString\0toLocaleString\0toUTCString\0";

const char kDateClassNames[] = "parse\0UTC\0";

// UTC getters and setters are the local ones moved by these distances.
constexpr int32_t kUtcGetterShift = DateObj::kIdGetUTCDate - DateObj::kIdGetDate;
// This works because both groups list their names in the same order, and setTime, which has no UTC
// twin, comes last in the local one. The getters are laid out the same way around getTime.
constexpr int32_t kUtcSetterShift = DateObj::kIdSetUTCDate - DateObj::kIdSetDate;

// new Date(), new Date(year, month, day [, hours, minutes, seconds, ms]),
// new Date(ms since 1970), new Date(text).
void ConstructDate(Executor& ex) {
    NativeArgs args(ex);
    DateObj* date;
    int32_t first;
    double ms;
    if (args.Count() == 0) {
        date = new DateObj();
    } else if (args.Get(0).GetInt(first) && args.Count() > 2) {
        // The year is a 16-bit word and month to seconds are signed bytes.
        int parts[7] = {uint16_t(first), 0, 0, 0, 0, 0, 0};
        // Parts that are not given stay 0. Of those given, 200 minutes becomes -56 as a signed
        // byte, while milliseconds keep their full value.
        for (uint32_t i = 1; i < 7 && i < args.Count(); ++i) {
            int32_t v = args.GetInt(i);
            parts[i] = i < 6 ? int8_t(v) : v;
        }
        date = new DateObj(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
    } else if (args.Get(0).GetDouble(ms)) {
        // The form with a year needs at least three arguments. A number with fewer is taken as
        // milliseconds, and a second argument is not read.
        date = new DateObj(ms);
    } else {
        OwnedText text(args.GetString(0));
        date = new DateObj(text.get());
    }
    args.SetInstance(date);
}

// Milliseconds since 1970 of a value, whole: the day value's fraction
// cannot hold every millisecond exactly.
double Milliseconds(const DateTime& value) { return std::round(value.UnixMs()); }

ValObj* MakeDateClass(const char* name) { return new DateClassObj(name); }

}  // namespace

ClassGlobal DateClass("Date", MakeDateClass);

DateObj::DateObj() : ValObj(DateClass.GetClass()) { value.SetNow(); }

DateObj::DateObj(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds)
    : ValObj(DateClass.GetClass()) {
    value.SetParts(year, month, day, hours, minutes, seconds, milliseconds);
}

DateObj::DateObj(double ms) : ValObj(DateClass.GetClass()) { value.SetUnixMs(ms); }

// Reads with mode 0 only, whereas Parse tries mode 1 first, so the two can treat the same text
// differently.
DateObj::DateObj(const char* text) : ValObj(DateClass.GetClass()) { value.SetFromText(text, 0); }

DateObj::DateObj(DosTime dos) : ValObj(DateClass.GetClass()) { value.SetDosTime(dos.value); }

DateObj::DateObj(const DateTime& v) : ValObj(DateClass.GetClass()), value(v) {}

bool DateObj::GetAs(uint16_t wanted, ValPayload& out) {
    // A double is the only conversion on offer, and it equals the result of getTime.
    if (wanted != kTagDouble) return false;
    out.w.d = Milliseconds(value);
    return true;
}

int32_t DateObj::FindMember(const char* name, bool create) {
    // The position, counted from 1, is the id itself, so the table and the kId constants must
    // change together.
    if (int32_t pos = FindMemberName(kDateNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void DateObj::Get(int32_t id, Val& out) const {
    if (id == kIdGetTime) {
        out.SetDouble(Milliseconds(value));
        return;
    }
    // The UTC getters come after all local getters and setters in the table, so one comparison
    // separates them.
    bool utc = id >= kIdGetUTCDate;
    DateParts p = SplitDateTime(utc ? value.ToUtcDays() : value.Days());
    // By table position getUTCHours is 21 and the shift is 17, which gives 4, the place of
    // getHours.
    switch (utc ? id - kUtcGetterShift : id) {
    case kIdGetDate:
        out.SetInt(p.day);
        break;
    case kIdGetDay:
        out.SetInt(p.weekDay);
        break;
    case kIdGetFullYear:
        out.SetInt(p.year);
        break;
    case kIdGetHours:
        out.SetInt(p.hours);
        break;
    case kIdGetMilliseconds:
        out.SetInt(p.milliseconds);
        break;
    case kIdGetMinutes:
        out.SetInt(p.minutes);
        break;
    case kIdGetMonth:
        out.SetInt(p.month);
        break;
    case kIdGetSeconds:
        out.SetInt(p.seconds);
        break;
    }
}

// Splits the current time, replaces the parts given and builds a new value from them. The member
// is assigned only at the end, so an error on the way leaves the date as it was.
void DateObj::Set(int32_t id, const NativeArgs& args) {
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    if (id == kIdSetTime) {
        DateTime v;
        v.SetUnixMs(args.GetDouble(0));
        value = v;
        return;
    }
    bool utc = id >= kIdSetUTCDate;
    DateParts p = SplitDateTime(utc ? value.ToUtcDays() : value.Days());
    int year = p.year, month = p.month, day = p.day, hours = p.hours, minutes = p.minutes, seconds = p.seconds,
        ms = p.milliseconds;
    // The arguments fill these parts in order, from the first one.
    int* parts[7] = {&year, &month, &day, &hours, &minutes, &seconds, &ms};
    int first = 0, last = 0;  // the settable parts [first, last]
    int freeFrom = 0;         // the parts from freeFrom to last may overflow
    switch (utc ? id - kUtcSetterShift : id) {
    case kIdSetDate:
        first = last = freeFrom = kPartDay;
        break;
    case kIdSetFullYear:
        // The year lies outside the overflow range, which covers only month and day here.
        first = 0, last = kPartDay, freeFrom = kPartMonth;
        break;
    case kIdSetHours:
        first = freeFrom = kPartHours, last = kPartMilliseconds;
        break;
    case kIdSetMilliseconds:
        first = last = freeFrom = kPartMilliseconds;
        break;
    case kIdSetMinutes:
        first = freeFrom = kPartMinutes, last = kPartMilliseconds;
        break;
    case kIdSetMonth:
        first = freeFrom = kPartMonth, last = kPartDay;
        break;
    case kIdSetSeconds:
        first = freeFrom = kPartSeconds, last = kPartMilliseconds;
        break;
    }
    // Parts without an argument keep their current value, and surplus arguments are ignored. For
    // setHours(8, 30) the hours and minutes change while seconds and milliseconds stay.
    for (int part = first; part <= last && uint32_t(part - first) < args.Count(); ++part) {
        *parts[part] = args.GetInt(uint32_t(part - first));
    }
    // Only the year setters start at part 0. For the others the year comes from the date itself
    // and must not be expanded again.
    if (first == 0) year = ExpandYear(year);
    DateTime v;
    // The end of the range is exclusive, hence the 1 added: setMonth leaves month and day free,
    // but not the hours.
    MakeDateTime(year, month, day, hours, minutes, seconds, ms, v, freeFrom, last + 1);
    // The parts were UTC, so the result is turned back into the local time that the member holds.
    if (utc) v.FromUtcDays(v.days);
    value = v;
}

void DateObj::CallMethod(int32_t id, Executor& ex) {
    // The id of toString lies outside the table's range and needs its own test.
    if (id != kIdToString && (id < kIdGetDate || id > kIdToUTCString)) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    char text[128];
    switch (id) {
    case kIdToString:
        // The text forms finish the script call here, so they must not reach the push at the end.
        ReturnText(ex, value.ToLocaleText(text, sizeof text));
        return;
    case kIdToGMTString:
        ReturnText(ex, value.ToGmtText(text, sizeof text));
        return;
    case kIdToUTCString:
        ReturnText(ex, value.ToUtcText(text, sizeof text));
        return;
    case kIdToLocaleString:
        ReturnText(ex, value.ToDateTimeText(text, sizeof text));
        return;
    default:
        break;
    }
    Val result;
    if (id == kIdGetTimezoneOffset) {
        // The bias is asked for without this object's date, so every Date gives the same answer at
        // a given moment.
        result.SetInt(TimeZoneBias());
    } else if ((id >= kIdGetDate && id <= kIdGetTime) || (id >= kIdGetUTCDate && id <= kIdGetUTCSeconds)) {
        Get(id, result);
    } else {
        // The range test at the top and the cases above leave only setters here. They return the
        // empty result.
        Set(id, args);
    }
    ex.Push(result);
    ex.ReturnFromCall();
}

// ---- DateClassObj

DateClassObj::DateClassObj(const char* name) : ClassObj(ConstructDate, name) {}

int32_t DateClassObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kDateClassNames, name)) return pos;
    return ClassObj::FindMember(name, create);
}

// Tries mode 1 and then, unless the error was a range error, mode 0. An error from the second
// attempt reaches the caller.
double DateClassObj::Parse(const char* text) {
    DateTime v;
    try {
        v.SetFromText(text, 1);
    } catch (const Error& e) {
        if (e.Code() == kErrDateRange) throw;
        // Starts afresh, so nothing the failed attempt may have set is carried over.
        v = DateTime();
        v.SetFromText(text, 0);
    }
    // An invalid value counts from its day value 0.
    return Milliseconds(v);
}

void DateClassObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdParse && id != kIdUTC) {
        ClassObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val result;
    if (id == kIdParse) {
        OwnedText text(args.GetString(0));
        result.SetDouble(Parse(text.get()));
    } else {
        if (args.Count() < 3) ThrowError(kErrArgumentCount);
        int parts[7] = {};
        for (uint32_t i = 0; i < 7 && i < args.Count(); ++i) parts[i] = args.GetInt(i);
        int year = ExpandYear(parts[0]);
        // Every part is checked; the whole days and the time of day are then
        // counted apart, so that the result is exact. No time zone applies.
        DateTime checked, day;
        // Called for its errors alone; the value is not used afterwards.
        MakeDateTime(year, parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], checked);
        MakeDateTime(year, parts[1], parts[2], 0, 0, 0, 0, day);
        // One day after the epoch at 01:02:03.004 gives 86400000 + 3600000 + 120000 + 3000 + 4 =
        // 90123004.
        result.SetDouble((day.Days() - UnixEpochDays()) * 86400000.0 + parts[3] * 3600000.0 + parts[4] * 60000.0 +
                         parts[5] * 1000.0 + parts[6]);
    }
    ex.Push(result);
    ex.ReturnFromCall();
}
