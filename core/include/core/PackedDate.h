// Calendar dates as document fields store and index them, and the calendar
// helpers shared with `DateTime`. Dates follow the proleptic Gregorian
// calendar.
#pragma once

#include <cstddef>
#include <cstdint>

// A calendar date; 0 means no date. Stored as 4 bytes, this value written
// little-endian: year (signed 16-bit, 2 bytes), month 1-12, day 1-31.
typedef uint32_t PackedDate;

PackedDate MakePackedDate(int year, int month, int day);
// Month and day come back as signed bytes, the year as signed 16-bit.
void SplitPackedDate(PackedDate date, int* year, int* month, int* day);
// -1, 0 or 1 by year, then month, then day.
int ComparePackedDates(PackedDate a, PackedDate b);
// The key form: year high byte, year low byte, month, day, so that keys
// compare as byte strings in date order.
void PackedDateKey(PackedDate date, uint8_t out[4]);
// Today by the local clock.
PackedDate TodayPacked();

// The first n characters of text (at most 127; fewer when the text ends) as
// a decimal integer: optional blanks and sign, then digits up to the first
// other character.
int ParseCountedInt(const char* text, int n);
// The date of "YYYYMMDD" text; fields past the end of a shorter text are 0.
PackedDate PackedDateFromText(const char* text);

// The locale short-date text, or the input mask when the date is 0 or no
// valid date. Answers buffer.
char* PackedDateToText(PackedDate date, char* buffer, size_t size);
// The short-date pattern with '.' kept and every other character '_'
// (dd.MM.yyyy gives __.__.____). Answers buffer.
char* DateMaskText(char* buffer, size_t size);
// The user's short-date pattern; "d.M.yy" when the system offers none.
// Answers buffer.
char* ShortDatePattern(char* buffer, size_t size);

// The current year rounded down to a multiple of 100.
int CurrentCentury();
// Years above 100 stay; others are put in the century window ending with
// the current year (in 2026: 26 -> 2026, 27 -> 1927, 0 and 100 -> 2000).
int ExpandYear(int year);
bool IsLeapYear(int year);
// Days of a month 1-12 of the year.
int DaysInMonth(int year, int month);
