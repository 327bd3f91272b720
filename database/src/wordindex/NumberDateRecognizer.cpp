// NumberDateRecognizer: numbers, decimals and dates written over several words ("12 мая 1999 г.", "3,14") joined
// into one word of the index.
#include "wordindex/NumberDateRecognizer.h"

#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "core/Error.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/SplitWords.h"
#include "wordindex/WordText.h"

using namespace word_text;

namespace {

// A comma is not accepted here, so "3,14" is taken as a decimal at once; a zero separator is
// accepted.
bool IsDaySeparator(uint8_t s) {
    return s == '.' || s == '/' || s == '-' || s == ' ' || s == '\t' || s == '\r' || s == 0;
}

// Twelve May 1999 becomes "19990512". The remainders hold the fields to four, two and two digits,
// and out must have room for 32 bytes.
void FormatDate(char* out, PackedDate date) {
    int year, month, day;
    SplitPackedDate(date, &year, &month, &day);
    snprintf(out, 32, "%04u%02u%02u", unsigned(year) % 10000u, unsigned(month) % 100u, unsigned(day) % 100u);
}

}  // namespace

NumberDateRecognizer::NumberDateRecognizer(WordSink sink, void* user, const LanguageSpecificInfo* language,
                                           uint32_t* counter, uint32_t* wordEnd)
    : language(language), sink(sink), user(user), counter(counter), wordEnd(wordEnd) {}

void NumberDateRecognizer::Emit(const char* word, int32_t position, uint32_t end, int kind) {
    char copy[32];  // the sink may change its word; pending items keep theirs
    CopyWord(copy, word, strlen(word));
    // Set before the sink runs, so that the end is already in place while the sink handles the
    // word.
    if (wordEnd) *wordEnd = end;
    EmitWord(sink, user, counter, copy, position, kind);
}

// The value is padded with blanks to 13 places and given three zero decimals, so whole numbers and
// decimals share one 17-character form.
void NumberDateRecognizer::EmitNumber(const Item& item) {
    char word[32];
    snprintf(word, sizeof word, "%13ld.000", long(item.value));
    Emit(word, item.position, item.end, kWordNumber);
}

void NumberDateRecognizer::EmitDecimal(const Item& whole, const Item& fraction) {
    // The fraction is taken from its text, as its value would lose leading zeros: "3,05" gives
    // "050". Digits past the third are cut, so "14159" gives "141".
    char digits[4] = "000";
    for (int i = 0; i < 3 && fraction.text[i]; i++) digits[i] = fraction.text[i];
    char word[32];
    snprintf(word, sizeof word, "%13ld.%s", long(whole.value), digits);
    Emit(word, whole.position, fraction.end, kWordNumber);
}

void NumberDateRecognizer::Feed(const char* word, int32_t position, uint8_t separator, uint32_t end) {
    // A word that is a date by itself (12/05/1999) is reported at once.
    if (PackedDate date = WordAsDate(word)) {
        LastDateTextLength = uint32_t(strlen(word));
        if (count == 0) items[0].position = position;
        char text[32];
        FormatDate(text, date);
        Emit(text, items[0].position, end, kWordDate);
        return;
    }

    // The word is stored behind the pending ones without raising count; Dispatch decides whether
    // it stays.
    Item& item = items[count];
    CopyWord(item.text, word, strlen(word));
    item.separator = separator;
    item.position = position;
    item.end = end;
    item.value = 0;
    item.number = 0;
    if (IsAllDigits(item.text)) {
        item.number = 1;
        item.value = DecimalValue(item.text);
    } else if (count == 0) {
        EmitPlain(item);
        return;
    } else if (mode == 2 && count == 2) {
        // A year with the Russian year letter attached ("99<letter>",
        // "1999<letter>") still counts as the year.
        const int32_t v = DecimalValue(item.text);
        const size_t n = strlen(item.text);
        // The letter must stand right after two or four digits, and the length tests keep the
        // index inside the word. With four digits only 1901 to 2999 pass.
        if ((v < 100 && n > 2 && uint8_t(item.text[2]) == kYearLetter) ||
            (v > 1900 && v < 3000 && n > 4 && uint8_t(item.text[4]) == kYearLetter)) {
            item.number = 1;
            item.value = v;
        }
    }
    Dispatch();
}

// The new word is items[count]; every path either waits (count raised) or
// reports and resets, possibly handing a leftover word to mode 0 again.
void NumberDateRecognizer::Dispatch() {
    const uint8_t* upper = language->Table(kUpperTable);
    Item* I = items;
    for (;;) {
        if (mode == 0) {
            if (!I[0].number) {
                // The day test comes before the decimal one, so "3.14" starts as a possible date
                // and becomes a decimal only when 14 fails as a month. Mode 1 gets the rest, such
                // as "45.5" or "3,14".
                EmitPlain(I[0]);
            } else if (I[0].value >= 1 && I[0].value <= 31 && IsDaySeparator(I[0].separator)) {
                mode = 2;
                count = 1;
                return;
            } else if (I[0].separator == '.' || I[0].separator == ',') {
                mode = 1;
                count = 1;
                return;
            } else {
                EmitNumber(I[0]);
            }
            Reset();
            return;
        }
        if (mode == 1) {
            if (I[1].number) {
                EmitDecimal(I[0], I[1]);
            } else {
                EmitNumber(I[0]);
                EmitPlain(I[1]);
            }
            Reset();
            return;
        }
        // mode 2
        if (count == 1) {
            if (I[1].number) {
                // Both separators must agree: "12.05.1999" goes on as a date, while in "3.5 kg"
                // the blank after 5 differs from the point, and 3.500 is reported.
                if (I[1].value >= 1 && I[1].value <= 12 && I[1].separator == I[0].separator) {
                    count = 2;
                    return;
                }
                if (I[0].separator == '.') {
                    EmitDecimal(I[0], I[1]);
                    Reset();
                    return;
                }
                // In "12 45" the 12 is reported alone and 45 goes round again as a first word,
                // since it may open a date or decimal itself.
                EmitNumber(I[0]);
                Move(0, 1);
                Reset();
                continue;
            }
            const size_t n = strlen(I[1].text);
            const int entry = n >= 3 && n <= 9 ? MonthIndex(I[1].text, upper) : -1;
            if (entry >= 0) {
                // Entries repeat the months in twelves, so entry 16 gives month 5. The item's
                // number stays 0, which later tells a month name from a month in digits.
                I[1].value = entry % 12 + 1;  // the separator after a month name is not checked
                count = 2;
                return;
            }
            EmitNumber(I[0]);
            EmitPlain(I[1]);
            Reset();
            return;
        }
        if (count == 2) {
            if (I[2].number) {
                LastDateTextLength = uint32_t(I[2].position) + uint32_t(strlen(I[2].text)) - uint32_t(I[0].position);
                char text[48];
                snprintf(text, sizeof text, "%u/%u/%u", unsigned(I[0].value), unsigned(I[1].value),
                         unsigned(I[2].value));
                PackedDate date = 0;
                // An error and a zero result both mean that the three words make no date; they are
                // then split up below.
                try {
                    date = PackedDateFromMaskText(text);
                } catch (const Error&) {
                    date = 0;
                }
                if (date) {
                    char word[32];
                    FormatDate(word, date);
                    Emit(word, I[0].position, I[2].end, kWordDate);
                    // The date is already out; count 3 only waits to see whether a year word
                    // follows.
                    count = 3;
                    return;
                }
            }
            // Without a date, day and month joined by a point are read as a decimal, and the third
            // word starts afresh.
            if (I[0].separator == '.' && I[1].number) {
                EmitDecimal(I[0], I[1]);
                Move(0, 2);
                Reset();
            } else if (!I[1].number) {
                EmitNumber(I[0]);
                EmitPlain(I[1]);
                Move(0, 2);
                Reset();
            } else {
                // Day and month were day candidates too: try month and year
                // as day and month.
                EmitNumber(I[0]);
                // Mode stays 2: the old month is 1 to 12 and its separator equals the day's, so it
                // meets the day test. If "31 2 3" makes no date, 31 is reported and 2 and 3 are
                // tried as day and month.
                Move(0, 1);
                Move(1, 2);
                count = 1;
            }
            continue;
        }
        // count 3: after a reported date a year word is swallowed.
        if (!I[3].number) {
            char word[32];
            // A copy is raised to upper case, because the item itself must keep its spelling if it
            // turns out to be an ordinary word.
            CopyWord(word, I[3].text, strlen(I[3].text));
            ToUpper(word, upper);
            const size_t n = strlen(word);
            if (n <= 4 && (strcmp(word, kYearWord) == 0 ||
                           (n == 1 && uint8_t(word[0]) == kYearLetter && I[3].separator == '.'))) {
                Reset();
                return;
            }
        }
        Move(0, 3);
        Reset();
    }
}

// Must follow the last word, or words still waiting for a successor are lost. With count 3 nothing
// is reported, as the date went out earlier.
void NumberDateRecognizer::Flush() {
    if (count == 1) {
        if (items[0].number)
            EmitNumber(items[0]);
        else
            EmitPlain(items[0]);
    } else if (count == 2) {
        if (items[0].separator == '.' && items[1].number) {
            EmitDecimal(items[0], items[1]);
        } else {
            // A day and month with no year make no date, so each is reported by itself.
            EmitNumber(items[0]);
            if (items[1].number)
                EmitNumber(items[1]);
            else
                EmitPlain(items[1]);
        }
    }
    Reset();
}
