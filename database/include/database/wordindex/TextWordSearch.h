// Searches over the words of a paged text: the first date written in it.
// Places remembered by the hashes of the words that follow them are found
// by VMapText::HashWords and VMapText::FindHashedWords (core/VirtualText.h)
// through the word walk registered here.
#pragma once

#include <cstdint>

#include "core/PackedDate.h"
#include "core/VirtualText.h"

class LanguageSpecificInfo;

// The first word of the text, from its position to its end, that the full
// word rules report as a number or date and that reads as a valid YYYYMMDD
// date ("19990512", also the number 19990512): answers 1 and sets *date; 0
// when there is none. Errors: those of reading the text.
int FindDateInText(VMapText& text, const LanguageSpecificInfo& language, PackedDate* date);
