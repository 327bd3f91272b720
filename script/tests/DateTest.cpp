// The "Date" class over a fixed clock (2026-05-17 10:30:15.250), a bias of
// three hours east of UTC and the default short-date pattern dd.MM.yyyy.
#include <gtest/gtest.h>

#include <string>

#include "LibraryTestSupport.h"
#include "core/DateTime.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "script/DateObj.h"
#include "script/ScriptErrors.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

using namespace librarytest;

namespace {

// Clock, time zone and locale are process-wide, so SetUp fixes them and TearDown releases them.
// The settings folder is empty at the start, which gives the default date pattern.
class DateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetConfigFolder(folder.HostPath("").string());
        platform::ReloadUserLocale();
        // The fields run year, month, day of week, day. Months count from 1 here but from 0 in
        // scripts, so this May is month 4 in the expected texts.
        SYSTEMTIME now{2026, 5, 0, 17, 10, 30, 15, 250};
        platform::SetFixedLocalTime(&now);
        // The bias is in minutes and is what must be added to local time to get UTC: 12:00 local
        // is 09:00 UTC.
        platform::SetFixedTimeZoneBias(-180);
    }
    void TearDown() override {
        platform::SetFixedLocalTime(nullptr);
        platform::SetFixedTimeZoneBias(std::nullopt);
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
    }

    void ExpectTexts(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (const auto& [source, text] : cases) EXPECT_EQ(run.Text(source), text) << source;
    }
    // The error source raises, with its text.
    std::string Failure(const char* source) {
        // Fails gives 0 when the source runs without an error; otherwise the result is the code,
        // followed by the error's text if it has one, as in "786 day".
        int32_t code = run.Fails(source);
        return std::to_string(code) + (run.error.Text() ? std::string(" ") + run.error.Text() : "");
    }
    // The tag is checked too: these results must be doubles even when they are whole numbers such
    // as 0.
    double Number(const char* source) {
        Val v = run.Eval(source);
        EXPECT_EQ(v.Tag(), kTagDouble) << source;
        return v.Double();
    }

    TestFolder folder;  // the user's settings
    SourceRun run;
};

// Prints the parts of the script variable d without padding and with the month counted from 0, so
// 2003-2-3 is 3 March.
const char kParts[] = "return d.getFullYear() + '-' + d.getMonth() + '-' + d.getDate() + ' ' + d.getHours() + ':' + "
                      "d.getMinutes() + ':' + d.getSeconds() + '.' + d.getMilliseconds();";

std::string WithParts(const char* setup) { return std::string(setup) + kParts; }

// Setters accept parts out of range and carry them over: 31 January with month 1 is 31 February,
// which becomes 3 March. UTC setters work on the shifted time: 12:00 local on the 4th is 09:00
// UTC, and hour 23 there is 02:00 local on the 5th. Millisecond values get no time zone shift, so
// 0 is local midnight of 1 January 1970.
TEST_F(DateTest, SettersCarryTheFreeParts) {
    struct Case {
        const char* setup;
        const char* parts;
    } cases[] = {
        {"d = new Date(2003, 0, 31); d.setMonth(1);", "2003-2-3 0:0:0.0"},
        {"d = new Date(2003, 5, 15); d.setMonth(12);", "2004-0-15 0:0:0.0"},
        {"d = new Date(2003, 5, 15); d.setMonth(-1, 40);", "2003-0-9 0:0:0.0"},
        {"d = new Date(2003, 2, 15); d.setDate(0);", "2003-1-28 0:0:0.0"},
        {"d = new Date(2003, 0, 31); d.setHours(25, 61);", "2003-1-1 2:1:0.0"},
        {"d = new Date(2003, 0, 1); d.setMinutes(-1);", "2002-11-31 23:59:0.0"},
        {"d = new Date(2003, 0, 1); d.setSeconds(59, 1500);", "2003-0-1 0:1:0.500"},
        {"d = new Date(2003, 0, 1); d.setMilliseconds(1001);", "2003-0-1 0:0:1.1"},
        {"d = new Date(2003, 1, 1); d.setFullYear(4, 1, 29);", "2004-1-29 0:0:0.0"},
        {"d = new Date(2003, 1, 1); d.setFullYear(1999);", "1999-1-1 0:0:0.0"},
        {"d = new Date(2003, 2, 4, 12, 0, 0); d.setUTCHours(23);", "2003-2-5 2:0:0.0"},
        {"d = new Date(2003, 2, 4, 1, 0, 0); d.setUTCDate(1);", "2003-2-2 1:0:0.0"},
        {"d = new Date(2003, 0, 1); d.setTime(86400000.0);", "1970-0-2 0:0:0.0"},
        {"d = new Date(0);", "1970-0-1 0:0:0.0"},
        {"d = new Date();", "2026-4-17 10:30:15.250"},
        {"d = new Date(3, 0, 1);", "2003-0-1 0:0:0.0"},
        {"d = new Date(99, 0, 1, 23, 59, 58, 999);", "1999-0-1 23:59:58.999"},
        {"d = new Date(2003, 257, 1);", "2003-1-1 0:0:0.0"},  // month 257 is the byte 1
        {"d = new Date('Tue, 04 Mar 2003 09:05:07 GMT');", "2003-2-4 12:5:7.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(run.Text(WithParts(c.setup)), c.parts) << c.setup;
}

TEST_F(DateTest, GettersAndTextForms) {
    // Assigned without var, d stays in the run's scope, and the later scripts of this test read
    // it, down to the last line.
    run.Eval("d = new Date(2003, 2, 4, 12, 5, 7);");
    ExpectTexts({
        {"return d.toGMTString();", "Tue, 04 Mar 2003 09:05:07 GMT"},
        {"return d.toUTCString();", "Tue, 04 Mar 2003 09:05:07 UTC"},
        {"return d.toString();", "04.03.2003"},
        {"return d.toLocaleString();", "04.03.2003 12:05:07"},
        {"return d.getDay() + ' ' + d.getTimezoneOffset();", "2 -180"},
        {"e = new Date(2003, 2, 4, 1, 0, 0); return e.getUTCDate() + ' ' + e.getUTCHours() + ' ' + e.getUTCDay();",
         "3 22 1"},
    });
    EXPECT_EQ(run.Eval("return d.getHours();").Tag(), kTagInt);
    EXPECT_EQ(Number("return new Date(0).getTime();"), 0);

    // Dates convert to their milliseconds.
    Val d = run.Eval("return new Date(1500.0);");
    double ms = 0;
    EXPECT_TRUE(d.GetDouble(ms));
    EXPECT_EQ(ms, 1500);

    // An invalid value shows the input mask.
    auto* invalid = new DateObj(DateTime());
    Val v;
    v.SetObject(invalid);
    invalid->Release();
    run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember("inv", true)), v);
    EXPECT_EQ(run.Text("return inv.toString();"), "__.__.____");

    // The short-date pattern is the user's.
    WriteProfileStringA("intl", "sShortDate", "yyyy-MM-dd");
    // The setting goes into the test's own folder, and the reload makes the locale pick it up; the
    // same d then prints in the new pattern.
    platform::ReloadUserLocale();
    EXPECT_EQ(run.Text("return d.toString();"), "2003-03-04");
}

TEST_F(DateTest, ParseAndUTC) {
    EXPECT_EQ(Number("return Date.UTC(1970, 0, 1);"), 0);
    EXPECT_EQ(Number("return Date.UTC(2000, 0, 1, 0, 0, 0, 500);"), 946684800500.0);
    // One millisecond before 1970 is -1, so values below zero are valid times and no error mark.
    EXPECT_EQ(Number("return Date.UTC(1969, 11, 31, 23, 59, 59, 999);"), -1);
    // Midnight of the given day without a time zone shift. The GMT text below is first moved to
    // local time, 12:05:07, and then counted the same way.
    EXPECT_EQ(Number("return Date.parse('04.03.2003');"), 1046736000000.0);
    EXPECT_EQ(Number("return Date.parse('Tue, 04 Mar 2003 09:05:07 GMT');"), 1046779507000.0);
    EXPECT_EQ(Number("return new Date(2003, 2, 4, 12, 5, 7, 1).getTime();"), 1046779507001.0);
    // The empty input mask parses to day zero of the date values, 30 December 1899, which is 25569
    // days before 1970.
    EXPECT_EQ(Number("return Date.parse('__.__.____');"), -2209161600000.0);
    EXPECT_EQ(run.Fails("Date.UTC(2000, 0);"), kErrArgumentCount);
    EXPECT_EQ(Failure("Date.parse('31.02.2003');"), "786 day");  // the pattern's 786 is not retried
}

// Unlike the setters, the constructor refuses a part out of range and names it: month 12, 29
// February in a year without one, hour 24.
TEST_F(DateTest, FailuresNameThePartAndKeepTheValue) {
    EXPECT_EQ(Failure("d = new Date(2003, 12, 1);"), "786 month");
    EXPECT_EQ(Failure("d = new Date(2003, 1, 29);"), "786 day");
    EXPECT_EQ(Failure("d = new Date(2003, 1, 1, 24);"), "786 hours");
    EXPECT_EQ(Failure("d = new Date('no date here');").substr(0, 3), "787");
    run.Eval("d = new Date(2003, 0, 1, 5, 0, 0);");
    EXPECT_EQ(Failure("d.setHours('x');"), "7002");
    EXPECT_EQ(Failure("d.setDate();"), "7020");
    EXPECT_EQ(Failure("d.setFullYear(10000);"), "786 year");
    // This call succeeds and sets the hour to 1. Only the code is compared, whatever text the
    // error object holds.
    EXPECT_EQ(Failure("d.setHours(1, 2, 3, 4, 5);").substr(0, 1), "0");  // extra arguments are ignored
    EXPECT_EQ(Failure("d.getDate = 1;"), "7010");
    // The failed setters left the year at 2003; the hour 1 comes from the one call that ran.
    EXPECT_EQ(run.Text("return d.getFullYear() + ' ' + d.getHours();"), "2003 1");
    // Day 32 of December 9999 would carry into the year 10000, past the last valid date.
    EXPECT_EQ(Failure("e = new Date(9999, 11, 31); e.setDate(32); e.getDate();"), "786 internal date variable");
}

TEST_F(DateTest, FileTimes) {
    // A packed DOS time, date in the high half: years since 1980 (23 is 2003), month from 1, day,
    // hours, minutes and seconds in steps of two, so 3 means 6 seconds.
    uint32_t dos = 23u << 25 | 3u << 21 | 4u << 16 | 12u << 11 | 5u << 5 | 3u;
    auto* d = new DateObj(DosTime{dos});
    DateParts p = SplitDateTime(d->Value().Days());
    // SplitDateTime counts months from 0, hence the 1 added before the parts are packed into one
    // number.
    EXPECT_EQ(p.year * 10000 + (p.month + 1) * 100 + p.day, 20030304);
    EXPECT_EQ(p.hours * 10000 + p.minutes * 100 + p.seconds, 120506);
    d->Release();
    // The four bits of the month can hold 13, so the constructor has to check the range itself.
    EXPECT_EQ(CodeOf([] { DateObj bad(DosTime{23u << 25 | 13u << 21 | 1u << 16}); }), kErrDateRange);  // month 13
}

}  // namespace
