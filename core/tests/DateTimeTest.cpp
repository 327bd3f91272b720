// DateTime and PackedDate: serial values, parts out of range, universal and locale texts, parsing free-form and
// over the mask, DOS times and two-digit years.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"
#include "core/DateTime.h"
#include "platform/locale.h"
#include "platform/profile.h"

namespace {

// Dates with the default (Russian) locale, a clock fixed in 2026 and a
// chosen time-zone bias.
class DateTimeTest : public ::testing::Test {
protected:
    // The folder is set before the locale is reloaded, so the reload runs with the test's own
    // folder in place. A bias of 0 makes local time equal UTC until a test changes it.
    void SetUp() override {
        platform::SetConfigFolder(folder.HostPath("").string());
        platform::ReloadUserLocale();
        SetYear(2026);
        platform::SetFixedTimeZoneBias(0);
    }
    // All of these settings outlive the fixture object, so each is put back here. A date finder
    // left registered by one test would go on answering in the next.
    void TearDown() override {
        platform::SetFixedLocalTime(nullptr);
        platform::SetFixedTimeZoneBias(std::nullopt);
        SetDateInTextFinder(nullptr);
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
    }
    static void SetYear(int year) {
        // SYSTEMTIME counts months from 1, so 5 is May, while MakeDateTime counts them from 0 and
        // calls the same month 4.
        SYSTEMTIME t{WORD(year), 5, 0, 17, 10, 30, 15, 250};
        platform::SetFixedLocalTime(&t);
    }
    // Months run from 0 to 11: Days(1970, 0, 1) is 1 January 1970.
    static double Days(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        DateTime v;
        MakeDateTime(y, mo, d, h, mi, s, ms, v);
        return v.days;
    }
    static std::string Text(char* (DateTime::*f)(char*, size_t) const, const DateTime& v) {
        char buffer[64];
        // The result is copied into a std::string before the local buffer goes out of scope.
        return (v.*f)(buffer, sizeof buffer);
    }

    TestFolder folder;
};

TEST_F(DateTimeTest, MakeDateTimeSerialValues) {
    EXPECT_EQ(Days(1899, 11, 30), 0);
    EXPECT_EQ(Days(1970, 0, 1), 25569);
    EXPECT_EQ(UnixEpochDays(), 25569);
    EXPECT_EQ(Days(2000, 1, 29, 12), 36585.5);
    // Below zero the time still adds to the size of the fraction: 29 December is day -1 and 06:00
    // is a quarter day, giving -1.25 and not -0.75.
    EXPECT_EQ(Days(1899, 11, 29, 6), -1.25);
    EXPECT_EQ(Days(100, 0, 1), kMinDateDays);
    EXPECT_EQ(Days(9999, 11, 31), kMaxDateDays);
    // One day, one second and 5 ms: 86400000 + 1000 + 5. The tolerance allows for rounding in a
    // double.
    EXPECT_NEAR(MillisecondsSinceEpoch(1970, 0, 2, 0, 0, 1, 5), 86401005, 1e-3);

    // A free day carries into the next month, free hours into days.
    DateTime v;
    // The last two arguments are the first free part and the one past the last, so here the day
    // alone may leave its range.
    MakeDateTime(2024, 0, 32, 0, 0, 0, 0, v, kPartDay, kPartDay + 1);
    EXPECT_EQ(v.ToPacked(), MakePackedDate(2024, 2, 1));
    // Day 0 of March steps back to the last day of February, the 29th in 2024.
    MakeDateTime(2024, 2, 0, 0, 0, 0, 0, v, kPartDay, kPartDay + 1);
    EXPECT_EQ(v.ToPacked(), MakePackedDate(2024, 2, 29));
    // Month 13 counted from 0 is February of the next year, and hour -1 then falls on 31 January
    // at 23:00.
    MakeDateTime(2023, 13, 1, -1, 0, 0, 0, v, kPartMonth, kPartMilliseconds + 1);
    EXPECT_EQ(v.days, Days(2024, 1, 1) - 1.0 / 24);
}

TEST_F(DateTimeTest, MakeDateTimeRefusesPartsOutOfRange) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
        const char* part;
    } cases[] = {
        {10000, 0, 1, 0, 0, 0, 0, "year"},   {2000, 12, 1, 0, 0, 0, 0, "month"},
        {1900, 1, 29, 0, 0, 0, 0, "day"},    {2001, 3, 31, 0, 0, 0, 0, "day"},
        {2001, 3, 0, 0, 0, 0, 0, "day"},     {2001, 3, 1, 24, 0, 0, 0, "hours"},
        {2001, 3, 1, 0, 60, 0, 0, "minutes"}, {2001, 3, 1, 0, 0, -1, 0, "seconds"},
        {2001, 3, 1, 0, 0, 0, 1000, "milliseconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        DateTime v;
        // Each row has a single bad part, so the error text must name exactly that one.
        Raised r = RaisedBy([&] { MakeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, v); });
        EXPECT_EQ(r.code, kErrDateRange);
        EXPECT_EQ(r.text, c.part);
    }
    EXPECT_EQ(Days(2000, 1, 29), 36585);  // 2000 is a leap year, 1900 is not
}

TEST_F(DateTimeTest, SplitDateTime) {
    DateParts p = SplitDateTime(-1.25);
    EXPECT_EQ(p.year, 1899);
    EXPECT_EQ(p.month, 11);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hours, 6);
    EXPECT_EQ(p.minutes, 0);
    EXPECT_EQ(p.weekDay, 5);  // Friday

    // The last millisecond of a leap day: rounding the fraction up would spill into 1 March.
    // yearDay counts from 0, so 31 days of January plus 28 give 59.
    p = SplitDateTime(Days(2000, 1, 29, 23, 59, 59, 999));
    EXPECT_EQ(p.year, 2000);
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.yearDay, 59);
    EXPECT_EQ(p.seconds, 59);
    EXPECT_EQ(p.milliseconds, 999);
    EXPECT_EQ(p.weekDay, 2);  // Tuesday

    // Every day number comes back to the date that made it.
    for (double d = kMinDateDays; d <= kMaxDateDays; d += 997) {
        DateParts q = SplitDateTime(d);
        ASSERT_EQ(Days(q.year, q.month, q.day), d);
    }
    EXPECT_EQ(RaisedBy([] { SplitDateTime(kMaxDateDays + 1); }).text, "internal date variable");
    // NaN compares false with both limits, so a plain "below minimum or above maximum" test would
    // let it through.
    EXPECT_EQ(RaisedBy([] { SplitDateTime(NAN); }).code, kErrDateRange);
}

TEST_F(DateTimeTest, UniversalTimeTexts) {
    DateTime v;
    MakeDateTime(1994, 10, 15, 8, 12, 31, 0, v);
    EXPECT_EQ(Text(&DateTime::ToGmtText, v), "Tue, 15 Nov 1994 08:12:31 GMT");
    EXPECT_EQ(Text(&DateTime::ToUtcText, v), "Tue, 15 Nov 1994 08:12:31 UTC");

    platform::SetFixedTimeZoneBias(-180);  // three hours east of UTC
    // The value holds local time; the bias of -180 minutes is added to reach GMT, so 08:12:31
    // becomes 05:12:31. Parsing the GMT text has to undo that shift.
    EXPECT_EQ(Text(&DateTime::ToGmtText, v), "Tue, 15 Nov 1994 05:12:31 GMT");
    DateTime parsed;
    parsed.ParseText("Tue, 15 Nov 1994 05:12:31 GMT");
    EXPECT_NEAR(parsed.days, v.days, 1e-9);
    parsed.FromUtcDays(v.ToUtcDays());
    EXPECT_NEAR(parsed.days, v.days, 1e-9);
}

TEST_F(DateTimeTest, ParseTextFreeForm) {
    struct Case {
        const char* text;
        double days;
    } cases[] = {
        {"Tue, 15 Nov 1994 08:12:31 GMT", Days(1994, 10, 15, 8, 12, 31)},
        {"15 november 94", Days(1994, 10, 15)},
        {"sun 1 jan 27 7:05", Days(1927, 0, 1, 7, 5)},
        {"3 Feb 2026 Mar", Days(2026, 1, 3)},  // a second month word fills the hours with 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime v;
        // The second argument 0 selects the free form; 1, used in the next test, reads by the
        // locale's date pattern.
        v.SetFromText(c.text, 0);
        EXPECT_EQ(v.invalid, 0);
        EXPECT_NEAR(v.days, c.days, 1e-9);
    }
    struct Bad {
        const char* text;
        int32_t code;
        const char* part;
    } bad[] = {
        {"Nov 15", kErrDateParse, "year"}, {"15 1994", kErrDateParse, "month"},
        {"Nov", kErrDateParse, "year"},    {"15 Nov 1994 24:00", kErrDateRange, "hours"},
        {"31 Apr 2001", kErrDateRange, "day"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        DateTime v;
        // A missing part raises a parse error and a part beyond its range a range error, each
        // naming the part. In "Nov 15" the 15 is taken as the day, so the year is what is missing.
        Raised r = RaisedBy([&] { v.ParseText(b.text); });
        EXPECT_EQ(r.code, b.code);
        EXPECT_EQ(r.text, b.part);
    }

    // A registered finder answers for text the free form cannot read.
    SetDateInTextFinder([](const char*, PackedDate* d) {
        *d = MakePackedDate(1999, 12, 31);
        return 1;
    });
    DateTime v;
    // The finder ignores its text and gives a fixed date, so getting 31 December 1999 shows that
    // the answer came through it.
    v.ParseText("Order 19991231 of the ministry");
    EXPECT_EQ(v.days, Days(1999, 11, 31));
}

TEST_F(DateTimeTest, ParsePatternOverTheMask) {
    struct Case {
        const char* text;
        PackedDate date;  // 0: invalid
    } cases[] = {
        {"15.11.1994", MakePackedDate(1994, 11, 15)},
        {"5.1.26", MakePackedDate(2026, 1, 5)},
        {"15.11.27__", MakePackedDate(1927, 11, 15)},
        {"01.\xED\xEE\xFF.2001", MakePackedDate(2001, 11, 1)},  // ноя
        {"01.\xCD\xCE\xDF\xC1\xD0\xDF.2001", MakePackedDate(2001, 11, 1)},  // НОЯБРЯ
        {"__.__.____", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime v;
        v.SetFromText(c.text, 1);
        EXPECT_EQ(v.ToPacked(), c.date);
        // Unreadable text sets the invalid flag here and leaves a packed date of 0, whereas
        // ParsePattern, called directly below, raises.
        EXPECT_EQ(v.invalid, c.date == 0 ? 1 : 0);
    }
    for (const char* bad : {"15.11.1994 x", "..1994", ""}) {
        DateTime v;
        EXPECT_EQ(RaisedBy([&] { v.ParsePattern(bad); }).code, kErrInvalidDate) << bad;
    }
    DateTime v;
    // The text fits the pattern but the date does not exist, so the error names the day instead of
    // being kErrInvalidDate.
    EXPECT_EQ(RaisedBy([&] { v.ParsePattern("30.02.2001"); }).text, "day");
}

TEST_F(DateTimeTest, LocaleTextsAndMask) {
    char buffer[32];
    EXPECT_STREQ(ShortDatePattern(buffer, sizeof buffer), "dd.MM.yyyy");
    // Each pattern letter becomes an underscore and the separators stay, so the mask is as long as
    // the pattern.
    EXPECT_STREQ(DateMaskText(buffer, sizeof buffer), "__.__.____");
    EXPECT_STREQ(PackedDateToText(MakePackedDate(2001, 2, 3), buffer, sizeof buffer), "03.02.2001");
    EXPECT_STREQ(PackedDateToText(0, buffer, sizeof buffer), "__.__.____");
    // 1900 had no 29 February, and an impossible date prints as the blank mask, just as 0 does.
    EXPECT_STREQ(PackedDateToText(MakePackedDate(1900, 2, 29), buffer, sizeof buffer), "__.__.____");
    DateTime v;
    MakeDateTime(2001, 1, 3, 4, 5, 6, 0, v);
    EXPECT_EQ(Text(&DateTime::ToDateTimeText, v), "03.02.2001 04:05:06");

    // No pattern from the system: the fallback.
    WriteProfileStringA("intl", "sShortDate", "");
    platform::ReloadUserLocale();
    EXPECT_STREQ(ShortDatePattern(buffer, sizeof buffer), "d.M.yy");
    EXPECT_STREQ(DateMaskText(buffer, sizeof buffer), "_._.__");
    EXPECT_EQ(Text(&DateTime::ToLocaleText, v), "3.2.01");
}

TEST_F(DateTimeTest, DosTimeKeepsEvenSeconds) {
    DateTime v;
    MakeDateTime(2021, 6, 4, 13, 45, 37, 500, v);
    uint32_t dos = v.ToDosTime();
    // The top seven bits hold the years since 1980: 2021 - 1980 = 41.
    EXPECT_EQ(dos >> 25, 41u);
    DateTime back;
    back.SetDosTime(dos);
    // Seconds are stored in units of two, so 37.5 s is kept as 18 and comes back as 36.
    EXPECT_EQ(back.days, Days(2021, 6, 4, 13, 45, 36));
    EXPECT_EQ(back.ToDosTime(), dos);
    // Clearing the four bits from bit 21 leaves month 0, which is refused.
    EXPECT_EQ(RaisedBy([&] { back.SetDosTime(dos & ~(15u << 21)); }).text, "month");
}

TEST_F(DateTimeTest, ExpandYearAroundTheCurrentYear) {
    struct Case {
        int now, year, expanded;
    } cases[] = {
        {2026, 26, 2026}, {2026, 27, 1927}, {2026, 0, 2000}, {2026, 100, 2000},
        {2026, 101, 101}, {2026, 1999, 1999}, {2101, 1, 2101}, {2101, 2, 2002},
    };
    for (const auto& c : cases) {
        SetYear(c.now);
        // Years 0 to 100 become the latest matching year not after the current one: in 2026, 26
        // gives 2026 but 27 gives 1927, and 100 gives 2000 since 2100 is still ahead. From 101 on
        // the year is taken as written.
        EXPECT_EQ(ExpandYear(c.year), c.expanded) << c.now << " " << c.year;
    }
    // The last case left the clock in 2101.
    SetYear(2026);
    EXPECT_EQ(CurrentCentury(), 2000);
    EXPECT_EQ(TodayPacked(), MakePackedDate(2026, 5, 17));
    DateTime now;
    now.SetNow();
    EXPECT_NEAR(now.days, Days(2026, 4, 17, 10, 30, 15, 250), 1e-9);
    DateTime parts;
    // SetParts expands a short year, unlike MakeDateTime, which takes year 100 literally.
    parts.SetParts(26, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(parts.Year(), 2026);
    parts.SetUnixMs(86400000.0 * 2);
    EXPECT_EQ(parts.days, 25571);
    EXPECT_EQ(parts.UnixMs(), 86400000.0 * 2);
}

TEST_F(DateTimeTest, PackedDates) {
    int y, m, d;
    // A negative year must keep its sign through packing and must not disturb the month and day.
    SplitPackedDate(MakePackedDate(-5, 12, 31), &y, &m, &d);
    EXPECT_EQ(y, -5);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(ComparePackedDates(MakePackedDate(2000, 1, 2), MakePackedDate(1999, 12, 31)), 1);
    EXPECT_EQ(ComparePackedDates(MakePackedDate(2000, 1, 2), MakePackedDate(2000, 2, 1)), -1);
    EXPECT_EQ(ComparePackedDates(MakePackedDate(2000, 1, 2), MakePackedDate(2000, 1, 2)), 0);
    uint8_t key[4];
    // The key puts the year's high byte first, then its low byte, month and day, so comparing keys
    // bytewise orders non-negative years by date.
    PackedDateKey(MakePackedDate(0x0102, 3, 4), key);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 4), "\x01\x02\x03\x04");

    EXPECT_EQ(PackedDateFromText("19991231"), MakePackedDate(1999, 12, 31));
    // Parts the text does not reach are left 0.
    EXPECT_EQ(PackedDateFromText("1999"), MakePackedDate(1999, 0, 0));
    // The count limits how many characters are read; a non-digit, as in the next case, ends the
    // number sooner.
    EXPECT_EQ(ParseCountedInt("12345", 3), 123);
    EXPECT_EQ(ParseCountedInt("-42x", 4), -42);

    EXPECT_EQ(DateTime(MakePackedDate(1999, 2, 31)).invalid, 1);
    EXPECT_EQ(DateTime(0u).invalid, 1);
    EXPECT_EQ(DateTime(MakePackedDate(1999, 12, 31)).ToPacked(), MakePackedDate(1999, 12, 31));
}

}  // namespace
