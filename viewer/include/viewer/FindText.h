// Finding a string in a paged text, the one routine behind the viewer's
// find dialog, find as you type and the search of text objects.
//
// Flags (one byte):
//   0x01 ignore case (both sides through the language's upper-case table)
//   0x02 a hit begins at the start of a word
//   0x04 the character after a hit is not a word character (with 0x02)
//   0x40 find as you type is searching (carried, not examined here)
//   0x80 backwards
// Bytes below 32 compare as a blank; the markup bytes 0, 1, 4 and 5 are
// passed over (they neither match nor break a match), except while a
// start-of-word attempt compares byte by byte.
#pragma once

#include <cstdint>

class LanguageSpecificInfo;
class VMapText;

enum : int {
    kFindIgnoreCase = 0x01,
    kFindWordStart = 0x02,
    kFindWholeWord = 0x04,
    kFindTypeAhead = 0x40,
    kFindBackward = 0x80,
};

constexpr int kFindPatternLimit = 256;

// Searches text for pattern (NUL-terminated, 1 to 256 bytes, else never
// found) over count bytes: forward the bytes from the position on, backward
// the bytes before it. language null: the Windows-1251 letters and digits
// and their upper case. Found: 1, the text positioned at the hit's first
// byte and *length the pattern's length; forward, a hit with markup inside
// starts at its end less the pattern's length. Not found: 0 and *length 0.
int FindTextInStream(VMapText& text, const char* pattern, uint32_t count, int flags,
                     const LanguageSpecificInfo* language, int* length);

// The language data the viewer searches with: the open database's, else
// the default block once it is filled, else null.
const LanguageSpecificInfo* FindLanguage();
