// A month calendar: a month combo, a year combo and a grid of days. Picked
// days go to the owner through Pick, with the Shift state.
#pragma once

#include "core/PackedDate.h"
#include "gui/Grid.h"
#include "gui/Lists.h"

class Calendar {
public:
    static constexpr int kMonthNames = 6555, kDayNames = 6570;

    // The weekday (0 Monday) of the month's first day and the month's
    // length, by the Gregorian calendar.
    static int FirstWeekday(int year, int month);

    class MonthCombo : public ComboBox {
    public:
        MonthCombo(Window* owner, Calendar* calendar, int id);
        void OnCreate() override;
        void OnSelChange() override;
        Calendar* calendar;
    };

    class YearCombo : public ComboBox {
    public:
        static constexpr int kYears = 200;
        YearCombo(Window* owner, Calendar* calendar, int id);
        void OnCreate() override;
        void OnSelChange() override;
        // Fills the list down from top.
        void Fill(int top);
        // Selects the year, refilling the list when it is not there.
        void SelectYear(int year);
        int Year();
        Calendar* calendar;
        int topYear = 0;
    };

    class DateGrid : public Grid {
    public:
        DateGrid(Window* owner, Calendar* calendar, int id);
        void OnCreate() override;
        int DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
        int RowHeight(int row) override;
        int ColumnWidth(int column) override;
        void OnKeyDown(unsigned* key) override;
        void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
        void OnCurrentChanged() override;

        // Marks the shown month's days from first to second (second 0: the
        // first alone; first 0: none).
        void SetSelection(PackedDate first, PackedDate second);
        void SetMonth(int month, int year, int day);
        // The day of a cell; 0 for a blank or the weekday column.
        int DayAt(int column, int row) const;
        // Moves the current cell to the day; false when no cell shows it.
        bool MoveToDay(int day);
        // The arrow's move, across months at the edges.
        void Arrow(unsigned key);
        void PickCurrent(bool shift);

        Calendar* calendar;
        int month = 0, year = 0, firstWeekday = 0, length = 0, day = 1;
        PackedDate rangeFirst = 0, rangeSecond = 0;
        int markFirst = 0, markLast = 0;

    private:
        void ComputeMarks();
    };

    Calendar(Window* owner, int gridId, int monthId, int yearId);
    virtual ~Calendar() = default;
    // A picked day; the owner decides what it means.
    virtual void Pick(PackedDate date, bool shift);

    void SetDate(PackedDate date);
    void OnMonthOrYearChanged();

    MonthCombo months;
    YearCombo years;
    DateGrid grid;
};
