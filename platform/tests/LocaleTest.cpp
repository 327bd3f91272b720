// The locale: Russian defaults, date patterns, values from the profile, Windows-1251 character classes and case,
// wide text round trips, and the clock's bias.
#include <string>

#include "FolderFixture.h"
#include "platform/locale.h"

namespace {

// Tests of the locale that the whole process shares. It is reloaded before and after each test, so
// values that one test puts in the profile do not reach the next.
class LocaleTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        platform::ReloadUserLocale();
    }
    // The base class cleans up first. Reloading before that could pick up the test's own profile
    // values again.
    void TearDown() override {
        TempFolderTest::TearDown();
        platform::ReloadUserLocale();
    }
    // Formats through the current locale. The weekday is taken as given and not worked out from
    // the date; 1 is Monday. The result must fit in 64 bytes with its NUL.
    static std::string Format(const char* pattern, int y, int m, int d, int wd) {
        char out[64];
        platform::UserLocale().FormatDate(pattern, y, m, d, wd, out, sizeof out);
        return out;
    }
};

TEST_F(LocaleTest, RussianDefaults) {
    const platform::Locale& l = platform::UserLocale();
    EXPECT_EQ(l.shortDate, "dd.MM.yyyy");
    // The tables count months from 0, so January is 0 and December 11.
    EXPECT_EQ(l.monthAbbrevs[0], "\xFF\xED\xE2");            // янв
    EXPECT_EQ(l.monthNames[11], "\xC4\xE5\xEA\xE0\xE1\xF0\xFC");  // Декабрь
}

TEST_F(LocaleTest, FormatDatePatterns) {
    // All rows format Monday, 5 March 2001. A single y drops the leading zero of the year, giving
    // 1. Quoted text is copied, and a doubled quote inside it gives one apostrophe, so the last
    // pattern starts with d'M. Its gg yields nothing, which leaves the blank before it at the end.
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"dd.MM.yyyy", "05.03.2001"},
        {"d.M.yy", "5.3.01"},
        {"d MMM y", "5 \xEC\xE0\xF0 1"},            // мар
        {"dddd, d MMMM", "\xEF\xEE\xED\xE5\xE4\xE5\xEB\xFC\xED\xE8\xEA, 5 \xCC\xE0\xF0\xF2"},
        {"yyyy'-'MM'-'dd", "2001-03-05"},
        {"'d''M' d gg", "d'M 5 "},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.pattern, 2001, 3, 5, 1), c.text) << c.pattern;

    // Room for five characters and the NUL: the date is cut to "05.03", and the answer 5 does not
    // count the NUL.
    char small[6];
    EXPECT_EQ(platform::UserLocale().FormatDate("dd.MM.yyyy", 2001, 3, 5, 1, small, sizeof small), 5u);
    EXPECT_STREQ(small, "05.03");
}

TEST_F(LocaleTest, ValuesFromTheProfile) {
    WriteProfileStringA("intl", "sShortDate", "yyyy/MM/dd");
    // The profile key counts months from 1, so 3 is March, unlike the tables in the locale.
    WriteProfileStringA("intl", "sAbbrevMonthName3", "Mar");
    platform::ReloadUserLocale();
    EXPECT_EQ(platform::UserLocale().shortDate, "yyyy/MM/dd");
    EXPECT_EQ(Format("MMM", 2001, 3, 5, 1), "Mar");
    EXPECT_EQ(Format("MMM", 2001, 4, 5, 1), "\xE0\xEF\xF0");  // апр: the default stays
}

TEST_F(LocaleTest, CharacterClassesAndCase) {
    // \xA8, \xB8 and \xB2 are letters outside the main Cyrillic run of \xC0 to \xFF, so a plain
    // range test would miss them.
    for (char c : std::string("AzZ\xC0\xFF\xA8\xB8\xB2")) EXPECT_TRUE(IsCharAlphaA(c)) << int(uint8_t(c));
    for (char c : std::string("0 ._\xA0\xAB\xB9")) EXPECT_FALSE(IsCharAlphaA(c)) << int(uint8_t(c));
    EXPECT_TRUE(IsCharAlphaNumericA('7'));
    EXPECT_FALSE(IsCharAlphaNumericA('_'));
    EXPECT_EQ(platform::ToLower1251('Q'), 'q');
    EXPECT_EQ(platform::ToLower1251('\xC0'), '\xE0');  // А
    EXPECT_EQ(platform::ToLower1251('\xA8'), '\xB8');  // Ё
    EXPECT_EQ(platform::ToLower1251('\xE0'), '\xE0');
    EXPECT_EQ(platform::ToLower1251('1'), '1');
}

TEST_F(LocaleTest, UpperCaseOfWindows1251) {
    // "ёлка Ёж яЯ abc µ Я 1": ё and Ё, я, Latin, µ without an upper case,
    // and upper-case letters that stay.
    char text[] = "\xB8\xEB\xEA\xE0 \xA8\xE6 \xFF\xDF abc \xB5 \xDF 1";
    // The conversion is done in place and returns the same pointer.
    EXPECT_EQ(CharUpperA(text), text);
    EXPECT_STREQ(text, "\xA8\xCB\xCA\xC0 \xA8\xC6 \xDF\xDF ABC \xB5 \xDF 1");
    // Every letter with a lower case comes back from it.
    for (int c = 0; c < 256; ++c) {
        // For example \xC0 goes to \xE0 and back. Characters that have no lower case are skipped.
        const char ch = static_cast<char>(c), lower = platform::ToLower1251(ch);
        if (lower != ch) {
            EXPECT_EQ(platform::ToUpper1251(lower), ch) << c;
        }
    }
    // The buffer form stops at its length, NULs included.
    char buffer[] = {'\xE0', 0, 'b', 'c'};
    // The NUL at 1 does not end the work: b at 2 is raised, and c at 3 lies past the length and
    // stays.
    EXPECT_EQ(CharUpperBuffA(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 4), std::string("\xC0\0Bc", 4));
}

TEST_F(LocaleTest, WideTextRoundTrip) {
    const char* text = "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8";  // "Привет Ё"
    char16_t wide[16];
    // A length of -1 takes the text up to and including its NUL: eight characters and the NUL make
    // 9.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, wide, 16), 9);
    EXPECT_EQ(wide[0], u'\u041F');
    EXPECT_EQ(wide[7], u'\u0401');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 0);  // no room
    char back[16];
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 16, nullptr, nullptr), 9);
    EXPECT_STREQ(back, text);
    BOOL lost = FALSE;
    const char16_t han[] = u"\u4E2D";
    // The character has no place in the code page, so it becomes a question mark. With the NUL
    // that is 2 bytes, and the flag reports the loss.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, han, -1, back, 16, nullptr, &lost), 2);
    EXPECT_TRUE(lost);
    EXPECT_STREQ(back, "?");
}

TEST_F(LocaleTest, ClockAndBias) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2020);
    EXPECT_TRUE(t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 && t.wDayOfWeek <= 6);
    EXPECT_LT(t.wMilliseconds, 1000);
    LONG bias = platform::TimeZoneBias();
    // The bias is in minutes and is added to local time to get UTC, so it is negative east of
    // Greenwich: UTC+14 gives -840 and UTC-12 gives 720.
    EXPECT_TRUE(bias >= -14 * 60 && bias <= 12 * 60);

    // The weekday stands between month and day in SYSTEMTIME: 5 is Friday, 31 the day.
    SYSTEMTIME fixed{1999, 12, 5, 31, 23, 59, 59, 999};
    platform::SetFixedLocalTime(&fixed);
    platform::SetFixedTimeZoneBias(-180);
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 1999);
    EXPECT_EQ(t.wMilliseconds, 999);
    EXPECT_EQ(platform::TimeZoneBias(), -180);
    // The fixed time and bias outlive the calls that set them, so both are taken back here or
    // later tests would read them.
    platform::SetFixedLocalTime(nullptr);
    platform::SetFixedTimeZoneBias(std::nullopt);
    GetLocalTime(&t);
    EXPECT_NE(t.wYear, 1999);
}

}  // namespace
