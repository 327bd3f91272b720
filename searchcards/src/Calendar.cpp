// Calendar: a month calendar of a month combo, a year combo and a DateGrid of days whose picks go to the owner
// through Pick.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Resources.h"
#include "gui/Gdi.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "searchcards/Calendar.h"

// The weekday comes from the Gregorian day count: a plain "every fourth year"
// rule drifts a day at 2100 and offers 29 February there.
int Calendar::FirstWeekday(int year, int month) {
    const long y = year - 1;
    // The sum counts a 365-day year too many. Together with the 6 added below that is 371, a
    // multiple of 7, so the result equals the days since 1 January of year 1, a Monday. 0
    // therefore means Monday and 6 Sunday: 1 January 2024 gives 739250, plus 6 is 739256,
    // remainder 0.
    long d = y / 4 - y / 100 + y / 400 + long(year) * 365;
    for (int m = 1; m < month; ++m) d += DaysInMonth(year, m);
    return int((d + 6) % 7);
}

// ---- The combos ----

Calendar::MonthCombo::MonthCombo(Window* owner_, Calendar* calendar_, int id) : ComboBox(owner_, id), calendar(calendar_) {}

void Calendar::MonthCombo::OnCreate() {
    ComboBox::OnCreate();
    for (int i = 0; i < 12; ++i) AddString(LoadResString(kMonthNames + i));
}

void Calendar::MonthCombo::OnSelChange() { calendar->OnMonthOrYearChanged(); }

Calendar::YearCombo::YearCombo(Window* owner_, Calendar* calendar_, int id) : ComboBox(owner_, id), calendar(calendar_) {}

void Calendar::YearCombo::OnCreate() {
    ComboBox::OnCreate();
    Fill(CurrentCentury() + 100);
}

// The list runs downwards from top, so entry i is the year top - i, and both SelectYear and Year
// rely on that. topYear is stored even without a window, but the entries need one.
void Calendar::YearCombo::Fill(int top) {
    topYear = top;
    if (!handle) return;
    Clear();
    char text[16];
    for (int i = 0; i < kYears; ++i) {
        snprintf(text, sizeof text, "%d", top - i);
        AddString(text);
    }
}

void Calendar::YearCombo::SelectYear(int year) {
    // A year outside the list gets a new list that ends with the following century: 1985 gives
    // 1900 + 199 = 2099. The refill must come before the selection, because it clears the entries
    // and changes topYear.
    if (year > topYear || year <= topYear - kYears) Fill(year / 100 * 100 + 199);
    if (handle) SetCurSel(topYear - year);
}

// Answers 0 without a window or a selected entry; OnMonthOrYearChanged takes that as no year and
// leaves the grid alone.
int Calendar::YearCombo::Year() {
    const int index = handle ? int(SendMessageA(handle, CB_GETCURSEL, 0, 0)) : -1;
    return index < 0 ? 0 : topYear - index;
}

void Calendar::YearCombo::OnSelChange() { calendar->OnMonthOrYearChanged(); }

// ---- The grid of days ----

Calendar::DateGrid::DateGrid(Window* owner_, Calendar* calendar_, int id) : Grid(owner_, id), calendar(calendar_) {
    // Column 0 holds the weekday names and the other six hold weeks, Monday in row 0. Six weeks
    // are enough: a month of 31 days that starts on a Sunday ends at offset 6 + 30 = 36, which is
    // column 6.
    columnCount = 7;
    rowCount = 7;
    fixedColumns = 1;
}

void Calendar::DateGrid::OnCreate() {
    Grid::OnCreate();
    columnCount = 7;
    rowCount = 7;
    fixedColumns = 1;
}

// The day in a cell, or 0 for the name column, a cell outside the grid and a blank cell before or
// after the month. With firstWeekday 2 (Wednesday), column 1, row 2 gives 7 + 2 - 2 - 6 = 1.
int Calendar::DateGrid::DayAt(int column, int row) const {
    if (column < 1 || column > 6 || row < 0 || row > 6) return 0;
    const int d = column * 7 + row - firstWeekday - 6;
    return d >= 1 && d <= length ? d : 0;
}

bool Calendar::DateGrid::MoveToDay(int target) {
    if (target < 1 || target > length) return false;
    // The inverse of DayAt: k counts cells from the Monday of the first week. With firstWeekday 2,
    // day 31 gives k = 32, so column 5 and row 4, where DayAt finds 35 + 4 - 2 - 6 = 31 again.
    const int k = firstWeekday + target - 1;
    day = target;
    const int column = k / 7 + 1, row = k % 7;
    if (handle) {
        SetCurrentCell(column, row, 1);
    }
    // The cell is also stored directly, so the position is right before the window exists.
    currentColumn = column;
    currentRow = row;
    return true;
}

// A day_ of 0 keeps the current day; a month outside 1 to 12 is ignored. Length and first weekday
// are computed again when the month or year differs, and they must be up to date before MoveToDay
// and ComputeMarks use them.
void Calendar::DateGrid::SetMonth(int month_, int year_, int day_) {
    if (month_ < 1 || month_ > 12) return;
    if (month_ != month || year_ != year) {
        month = month_;
        year = year_;
        length = DaysInMonth(year, month);
        firstWeekday = FirstWeekday(year, month);
        if (handle) InvalidateRect(handle, nullptr, TRUE);
    }
    if (day_) day = day_;
    // A kept day may not exist in the new month: going from 31 January to February 2023 ends on
    // the 28th.
    day = std::clamp(day, 1, std::max(1, length));
    MoveToDay(day);
    ComputeMarks();
}

// Cuts the selected range down to the days of the shown month; 0 and 0 mean no marks. For 28
// January to 3 February, January marks 28 to 31 and February 1 to 3. The ends may come in either
// order, and a missing second end makes a range of one day.
void Calendar::DateGrid::ComputeMarks() {
    int first = 0, last = 0;
    if (rangeFirst && month) {
        const PackedDate second = rangeSecond ? rangeSecond : rangeFirst;
        // Packed dates do not compare as numbers.
        const bool inOrder = ComparePackedDates(rangeFirst, second) <= 0;
        const PackedDate from = inOrder ? rangeFirst : second, to = inOrder ? second : rangeFirst;
        const PackedDate monthStart = MakePackedDate(year, month, 1), monthEnd = MakePackedDate(year, month, length);
        if (ComparePackedDates(to, monthStart) >= 0 && ComparePackedDates(from, monthEnd) <= 0) {
            int y, m, d;
            SplitPackedDate(from, &y, &m, &d);
            first = ComparePackedDates(from, monthStart) < 0 ? 1 : d;
            SplitPackedDate(to, &y, &m, &d);
            last = ComparePackedDates(to, monthEnd) > 0 ? length : d;
        }
    }
    if (first != markFirst || last != markLast) {
        markFirst = first;
        markLast = last;
        if (handle) InvalidateRect(handle, nullptr, TRUE);
    }
}

void Calendar::DateGrid::SetSelection(PackedDate first, PackedDate second) {
    rangeFirst = first;
    // Without a first end the second is dropped too, so passing 0 clears the selection.
    rangeSecond = first ? second : 0;
    ComputeMarks();
}

void Calendar::DateGrid::OnCurrentChanged() {
    // On a blank cell or a weekday name the old day stays, so day can differ from the current
    // cell. PickCurrent checks the cell itself for that reason.
    if (const int d = DayAt(currentColumn, currentRow)) day = d;
}

// Left and right move a week, up and down a day. A move that finds no day in this month goes on
// into the month before or after, and takes both combos along.
void Calendar::DateGrid::Arrow(unsigned key) {
    int column = currentColumn, row = currentRow;
    switch (key) {
        case VK_LEFT: --column; break;
        case VK_RIGHT: ++column; break;
        case VK_UP: --row; break;
        case VK_DOWN: ++row; break;
        default: return;
    }
    if (DayAt(column, row)) {
        MoveToDay(DayAt(column, row));
        return;
    }
    // Up from Monday and Down from Sunday go through the neighbouring week
    // column first.
    if (key == VK_UP && currentRow == 0 && DayAt(currentColumn - 1, 6)) {
        MoveToDay(DayAt(currentColumn - 1, 6));
        return;
    }
    if (key == VK_DOWN && currentRow == 6 && DayAt(currentColumn + 1, 0)) {
        MoveToDay(DayAt(currentColumn + 1, 0));
        return;
    }
    const bool back = key == VK_LEFT || key == VK_UP;
    int m = month + (back ? -1 : 1), y = year;
    if (m < 1) m = 12, --y;
    if (m > 12) m = 1, ++y;
    const int step = key == VK_LEFT || key == VK_RIGHT ? 7 : 1;
    // Counts on across the month's end. Left from 3 March 2023 gives 3 - 7 + 28 = 24 February;
    // right from 30 January gives 30 + 7 - 31 = 6 February. The result is at least 1, so SetMonth
    // does not mistake it for the 0 that keeps the day.
    const int target = back ? day - step + DaysInMonth(y, m) : day + step - length;
    if (calendar->months.handle) calendar->months.SetCurSel(m - 1);
    calendar->years.SelectYear(y);
    SetMonth(m, y, target);
}

void Calendar::DateGrid::PickCurrent(bool shift) {
    if (month && DayAt(currentColumn, currentRow)) calendar->Pick(MakePackedDate(year, month, day), shift);
}

void Calendar::DateGrid::OnKeyDown(unsigned* key) {
    switch (*key) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            Arrow(*key);
            *key = 0;
            return;
        case VK_RETURN:
        case VK_SPACE:
            PickCurrent((GetKeyState(VK_SHIFT) & 0x8000) != 0);
            *key = 0;
            return;
        default:
            Grid::OnKeyDown(key);
    }
}

void Calendar::DateGrid::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    const bool left = msg == WM_LBUTTONDOWN || (msg == WM_MOUSEMOVE && (keys & MK_LBUTTON));
    const bool right = msg == WM_RBUTTONDOWN || (msg == WM_MOUSEMOVE && (keys & MK_RBUTTON));
    if (left || right) {
        if (handle && msg != WM_MOUSEMOVE) ::SetFocus(handle);
        int column = 0, row = 0;
        ColumnAt(x, &column);
        RowAt(y, &row);
        if (const int d = DayAt(column, row)) {
            // Must be read before MoveToDay, which sets day to d.
            const bool changed = d != day;
            MoveToDay(d);
            bool shift = (keys & MK_SHIFT) != 0;
            // The right button reverses Shift: a plain right click picks as Shift with the left
            // button does, and Shift with the right button picks as a plain left click.
            if (right) shift = !shift;
            // A drag picks each day it enters once.
            if (msg != WM_MOUSEMOVE || changed) PickCurrent(shift);
        }
        return;
    }
    // Button releases end here and do not reach the base grid, since the pick was already made on
    // the press or during the drag.
    if (msg == WM_RBUTTONUP || msg == WM_LBUTTONUP) return;
    Grid::OnMouse(msg, keys, x, y);
}

int Calendar::DateGrid::RowHeight(int) {
    RECT client{};
    if (handle) GetClientRect(handle, &client);
    // Seven rows share the client height, and pixels left over by the division stay unused. The
    // lower limit of 1 covers a missing window or a tiny one.
    return std::max(1, int(client.bottom) / 7);
}

int Calendar::DateGrid::ColumnWidth(int column) {
    RECT client{};
    if (handle) GetClientRect(handle, &client);
    // The weekday column is as wide as its widest name.
    int weekday = int(client.right) / 7;
    if (handle) {
        WindowDC dc(handle, Font());
        for (int i = 0; i < 7; ++i) {
            const std::string name = LoadResString(kDayNames + i);
            SIZE size{0, 0};
            GetTextExtentPoint32A(dc.dc, name.c_str(), int(name.size()), &size);
            weekday = std::max(weekday, int(size.cx) + 6);
        }
    }
    // The name column takes at most a third of the width, and the six weeks share the rest. In a
    // client 210 wide, names that need 56 leave (210 - 56) / 6 = 25 for each week.
    weekday = std::max(1, std::min(weekday, int(client.right) / 3));
    return column == 0 ? weekday : std::max(1, (int(client.right) - weekday) / 6);
}

int Calendar::DateGrid::DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT&, HBRUSH brush) {
    std::string text;
    const int d = DayAt(column, row);
    const bool marked = d && d >= markFirst && d <= markLast && markFirst;
    if (column == 0) {
        text = LoadResString(kDayNames + row);
        FillRect(dc, &cell, SysColorBrush(COLOR_BTNFACE).handle);
    } else {
        FillRect(dc, &cell, marked ? SysColorBrush(COLOR_HIGHLIGHT).handle : brush);
        if (d) text = std::to_string(d);
    }
    COLORREF color = GetSysColor(marked ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // Row 6 includes the weekday name in column 0. A marked Sunday keeps the highlight text
    // colour, to stay readable on the highlight.
    if (row == 6 && !marked) color = RGB(192, 0, 0);  // Sundays
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    RECT inner{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    if (!text.empty())
        DrawTextA(dc, text.c_str(), int(text.size()), &inner, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    return 1;
}

// ---- The calendar ----

Calendar::Calendar(Window* owner, int gridId, int monthId, int yearId)
    : months(owner, this, monthId), years(owner, this, yearId), grid(owner, this, gridId) {}

// Does nothing here. PickCurrent calls it with the packed date and the Shift state, which OnMouse
// may have reversed.
void Calendar::Pick(PackedDate, bool) {}

// A date of 0 stands for today.
void Calendar::SetDate(PackedDate date) {
    int y = 0, m = 0, d = 0;
    SplitPackedDate(date ? date : TodayPacked(), &y, &m, &d);
    if (months.handle) months.SetCurSel(m - 1);
    years.SelectYear(y);
    // The day is set directly because OnMonthOrYearChanged passes 0 for it; SetMonth then keeps
    // this value, within the length of the new month.
    grid.day = d;
    OnMonthOrYearChanged();
}

void Calendar::OnMonthOrYearChanged() {
    // CB_GETCURSEL answers -1 when nothing is selected, so m becomes 0 and the grid keeps its
    // month.
    const int m = months.handle ? int(SendMessageA(months.handle, CB_GETCURSEL, 0, 0)) + 1 : 0;
    const int y = years.Year();
    if (m >= 1 && y) grid.SetMonth(m, y, 0);
}
