// Searches over the words of a paged text: FindDateInText, the first date written in it.
#include "database/wordindex/TextWordSearch.h"

#include <cstring>

#include "core/DateTime.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/SplitWords.h"
#include "wordindex/TextWordWalk.h"
#include "wordindex/WordText.h"

using namespace word_text;

namespace {

uint32_t RestOf(VMapText& text) {
    const uint32_t at = text.Tell(), size = text.Size();
    return size > at ? size - at : 0;
}

// The date of a normalised word: "YYYYMMDD" (a date word) or the number
// word of an integer of eight digits.
PackedDate DateOfWord(const char* word, int kind) {
    if (kind == kWordPlain) return 0;
    if (kind == kWordNumber) {
        while (*word == ' ') word++;
    }
    for (int i = 0; i < 8; i++) {
        if (!IsDigit(uint8_t(word[i]))) return 0;
    }
    if (kind == kWordNumber ? strcmp(word + 8, ".000") != 0 : word[8] != 0) return 0;
    const PackedDate date = PackedDateFromText(word);
    int year, month, day;
    SplitPackedDate(date, &year, &month, &day);
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return 0;
    return date;
}

struct DateSearch {
    TextWordWalk* walk;
    PackedDate found;
};

void DateSink(char* word, int32_t, int kind, uint32_t, void* user) {
    DateSearch& search = *static_cast<DateSearch*>(user);
    if (search.found) return;
    search.found = DateOfWord(word, kind);
    if (search.found) search.walk->stop = 1;
}

}  // namespace

int FindDateInText(VMapText& text, const LanguageSpecificInfo& language, PackedDate* date) {
    uint32_t counter = 0;
    DateSearch search{nullptr, 0};
    TextWordWalk walk(&DateSink, &search, &language, 0, &counter, 0);
    search.walk = &walk;
    walk.Run(text, RestOf(text));
    if (!search.found) return 0;
    *date = search.found;
    return 1;
}
