// The month calendar: where days stand, month lengths across the century
// years, moves over the month's edges, the marked range clipped to the
// shown month, the year list refilled, and the date panel's picks.
#include "CondDlgFixture.h"

#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/input.h"

namespace searchcards_test {
namespace {

// Lets the month tests work without a dialog: they build it on a null pointer and drive its grid
// directly through SetMonth, Arrow and SetSelection, while Pick merely notes its arguments.
struct Picked : Calendar {
    Picked() : Calendar(nullptr, 1, 2, 3) {}
    void Pick(PackedDate date, bool shift) override { picks.push_back({date, shift}); }
    std::vector<std::pair<PackedDate, bool>> picks;
};

// The cell (column, row) holding the day.
std::pair<int, int> CellOf(const Calendar::DateGrid& grid, int day) {
    // Columns are weeks and rows are weekdays with Monday as 0. The search begins at column 1, so
    // the pair 0,0 for a missing day cannot be taken for a real cell.
    for (int c = 1; c <= 6; ++c)
        for (int r = 0; r < 7; ++r)
            if (grid.DayAt(c, r) == day) return {c, r};
    return {0, 0};
}

// The table pins the century rule: February has 29 days in 2000 but 28 in 2100, so March 2100
// starts on a Monday like the February before it. March 1900 and January 2101 lie outside the
// range of the loop below.
TEST(CalendarMonths, DaysStandOnTheirWeekdays) {
    struct Case {
        int year, month, length, weekdayOfFirst;  // 0 Monday
    } cases[] = {
        {2001, 1, 31, 0}, {2100, 2, 28, 0}, {2100, 3, 31, 0}, {2000, 2, 29, 1}, {2004, 2, 29, 6},
        {1901, 1, 31, 1}, {2099, 12, 31, 1}, {2026, 12, 31, 1}, {1900, 3, 31, 3}, {2101, 1, 31, 5},
    };
    Picked calendar;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        calendar.grid.SetMonth(c.month, c.year, 1);
        EXPECT_EQ(calendar.grid.length, c.length);
        EXPECT_EQ(CellOf(calendar.grid, 1), std::make_pair(1, c.weekdayOfFirst));
        // The cell before the first must be empty. For a month that starts on Monday this asks for
        // row -1, which must give 0 as well.
        EXPECT_EQ(calendar.grid.DayAt(1, c.weekdayOfFirst - 1), 0);
        // The last of the 42 cells must not run on past the month's end.
        EXPECT_EQ(calendar.grid.DayAt(6, 6) > c.length, false);
    }
    // Every month from 1901 to 2099 starts on the weekday the plain
    // every-fourth-year count gives.
    for (int year = 1901; year <= 2099; ++year)
        for (int month = 1; month <= 12; ++month) {
            // Days of the earlier years with a leap day every fourth year. For January 1901 this
            // is 475 + 693865 = 694340, and (694340 + 5) % 7 is 1, a Tuesday as in the table. The
            // rule holds from 1901 to 2099 because neither 1900 nor 2100 is a leap year.
            long d = (year - 1) / 4 + long(year) * 365;
            static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            for (int m = 1; m < month; ++m) d += kDays[m - 1];
            // The year's own leap day counts from March on; the division above covers only the
            // years before it.
            if (month > 2 && year % 4 == 0) ++d;
            ASSERT_EQ(Calendar::FirstWeekday(year, month), int((d + 5) % 7)) << year << "-" << month;
        }
}

// Left and right move by a week, since weeks are columns; up and down move by a day.
TEST(CalendarMonths, ArrowsCrossTheMonthsEdges) {
    struct Case {
        int year, month, day;
        unsigned key;
        int toYear, toMonth, toDay;
    } cases[] = {
        {2001, 1, 31, VK_RIGHT, 2001, 2, 7},    // 31 + 7 - 31
        {2001, 12, 30, VK_RIGHT, 2002, 1, 6},   // December to January
        {2001, 1, 3, VK_LEFT, 2000, 12, 27},    // 3 - 7 + 31
        {2001, 1, 1, VK_UP, 2000, 12, 31},      // Monday row, no week before
        {2001, 1, 8, VK_UP, 2001, 1, 7},        // Monday: the Sunday before
        {2001, 1, 7, VK_DOWN, 2001, 1, 8},      // Sunday: the next Monday
        {2001, 2, 28, VK_DOWN, 2001, 3, 1},     // 28 + 1 - 28
        {2001, 1, 10, VK_RIGHT, 2001, 1, 17},   // inside the month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        Picked calendar;
        calendar.grid.SetMonth(c.month, c.year, c.day);
        calendar.grid.Arrow(c.key);
        EXPECT_EQ(calendar.grid.year, c.toYear);
        EXPECT_EQ(calendar.grid.month, c.toMonth);
        EXPECT_EQ(calendar.grid.day, c.toDay);
        // The current cell has to move along with the date, otherwise the grid would mark another
        // day than it reports.
        EXPECT_EQ(calendar.grid.DayAt(calendar.grid.currentColumn, calendar.grid.currentRow), c.toDay);
    }
}

// The marks are days of the shown month, and 0,0 means no overlap. A first date alone marks one
// day, a second date alone marks nothing, and a reversed range marks the same days as an ordered
// one.
TEST(CalendarMonths, TheRangeIsClippedToTheShownMonth) {
    struct Case {
        int month;
        PackedDate first, second;
        int markFirst, markLast;
    } cases[] = {
        {4, MakePackedDate(2001, 3, 20), MakePackedDate(2001, 5, 10), 1, 30},
        {6, MakePackedDate(2001, 3, 20), MakePackedDate(2001, 5, 10), 0, 0},
        {3, MakePackedDate(2001, 3, 20), MakePackedDate(2001, 5, 10), 20, 31},
        {5, MakePackedDate(2001, 3, 20), MakePackedDate(2001, 5, 10), 1, 10},
        {3, MakePackedDate(2001, 3, 20), 0, 20, 20},
        {3, 0, MakePackedDate(2001, 3, 25), 0, 0},
        // A range over years marks the whole month inside it.
        {4, MakePackedDate(1995, 1, 1), MakePackedDate(2002, 1, 1), 1, 30},
        {4, MakePackedDate(2002, 1, 1), MakePackedDate(1995, 1, 1), 1, 30},
    };
    for (const Case& c : cases) {
        Picked calendar;
        calendar.grid.SetMonth(c.month, 2001, 1);
        calendar.grid.SetSelection(c.first, c.second);
        EXPECT_EQ(calendar.grid.markFirst, c.markFirst) << c.month;
        EXPECT_EQ(calendar.grid.markLast, c.markLast) << c.month;
    }
}

// The calendar in the date panel of a real card.
TEST_F(CondDlgTest, TheDatePanelsCalendarPicksAndRefillsItsYears) {
    Card();
    Script({[&] {
                Select(RowOf(kAdopted));
                auto* date = dynamic_cast<InputDate*>(card->CurrentPanel());
                ASSERT_NE(date, nullptr);
                Calendar& calendar = date->calendar;
                ASSERT_NE(calendar.grid.handle, nullptr);
                EXPECT_EQ(calendar.years.topYear, CurrentCentury() + 100);
                EXPECT_EQ(SendMessageA(calendar.years.handle, CB_GETCOUNT, 0, 0), 200);
                // 1850 lies outside a list of 200 years that ends at 2100, so the list must be
                // refilled; ending at 1999, it reaches down to 1800.
                calendar.years.SelectYear(1850);
                EXPECT_EQ(calendar.years.topYear, 1999);
                EXPECT_EQ(calendar.years.Year(), 1850);

                calendar.SetDate(MakePackedDate(2001, 4, 1));
                EXPECT_EQ(calendar.grid.month, 4);
                date->Pick(MakePackedDate(2001, 4, 20), false);
                // A click on the 10th with Shift held: the second date, in order.
                auto cell = CellOf(calendar.grid, 10);
                // Aims at the middle of the cell. Column 0 has its own width and the day columns
                // share one. 10 April 2001 is a Tuesday in column 3, row 1, so x is column 0 plus
                // two and a half day columns.
                const int x = calendar.grid.ColumnWidth(0) + (cell.first - 1) * calendar.grid.ColumnWidth(1) +
                              calendar.grid.ColumnWidth(1) / 2;
                const int y = cell.second * calendar.grid.RowHeight(0) + calendar.grid.RowHeight(0) / 2;
                const POINT at = platform::headless::ScreenPoint(calendar.grid.handle, x, y);
                // Shift stays down until Pump has handled the click; released earlier, it could be
                // up by the time the click is looked at.
                platform::headless::KeyDown(VK_SHIFT);
                platform::headless::Click(platform::headless::Button::Left, at.x, at.y);
                platform::headless::Pump();
                platform::headless::KeyUp(VK_SHIFT);
                platform::headless::Pump();
                // The 20th was picked first and the 10th second, yet the panel must hold them in
                // calendar order.
                EXPECT_EQ(date->mode, 3);
                EXPECT_EQ(date->firstDate, MakePackedDate(2001, 4, 10));
                EXPECT_EQ(date->secondDate, MakePackedDate(2001, 4, 20));
                EXPECT_EQ(calendar.grid.markFirst, 10);
                EXPECT_EQ(calendar.grid.markLast, 20);
                // A first date after the second swaps them by the calendar.
                date->Pick(MakePackedDate(2001, 6, 5), false);
                EXPECT_EQ(date->firstDate, MakePackedDate(2001, 4, 20));
                EXPECT_EQ(date->secondDate, MakePackedDate(2001, 6, 5));
                // The calendar still shows April, so a range up to 5 June is marked to the 30th
                // only.
                EXPECT_EQ(calendar.grid.markFirst, 20);
                EXPECT_EQ(calendar.grid.markLast, 30);
                // Posted so that this step can finish before the card closes and Execute returns.
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
}

}  // namespace
}  // namespace searchcards_test
