// Searches over the words of a paged text: the first date written in it, and
// places remembered by the hashes of the eight words that follow them.
//
// A remembered place survives edits elsewhere in the text: it is found again
// by its words, not by its offset. Words are cut as the index cuts them
// (words-only, not upper-cased) and hashed with WordHash (core/VirtualText.h),
// which is never 0.
#pragma once

#include <cstdint>

#include "core/PackedDate.h"
#include "core/VirtualText.h"

class LanguageSpecificInfo;

constexpr int kAnchorWords = 8;  // words hashed for one place

// The first word of the text, from its position to its end, that the full
// word rules report as a number or date and that reads as a valid YYYYMMDD
// date ("19990512", also the number 19990512): answers 1 and sets *date; 0
// when there is none. Errors: those of reading the text.
int FindDateInText(VMapText& text, const LanguageSpecificInfo& language, PackedDate* date);

// Gives DateTime::ParseText the date search above, with the word rules of
// the open database (language). Null withdraws it. Requires: language
// outlives its registration.
void SetDateTextLanguage(const LanguageSpecificInfo* language);

// Hashes of the first eight words from the text's position into hashes (0
// for words that are missing); answers the number of words hashed and, when
// end is given, the text position just past the last of them (the start
// position when there is none). The text's position is left undefined.
int HashWords(VMapText& text, uint32_t hashes[kAnchorWords], const LanguageSpecificInfo& language,
              uint32_t* end = nullptr);

// Searches from the text's position up to the absolute position limit (cut
// to the text's size) for the words whose hashes are given. Eight matching
// words anywhere, or the record's leading nonzero hashes (the rest being 0)
// matched by the last words before the limit, are a find: the text is then
// positioned on the first of them and the answer is 1; else 0.
int FindHashedWords(VMapText& text, const uint32_t hashes[kAnchorWords], uint32_t limit,
                    const LanguageSpecificInfo& language);
