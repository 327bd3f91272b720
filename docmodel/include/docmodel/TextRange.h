// Widening a range of a paragraph's text to whole words.
#pragma once

#include <cstdint>

class DataBase;
class MapStringsUser;

class TextRange {
public:
    // start and end count bytes of text from 1, both included, and come back
    // the same way: the start moved to the beginning of the range's first
    // word, the end to the end of its last. Word bytes are the letters of
    // the database's language; a quotation mark or parenthesis is one only
    // when its partner follows within the range; marker bytes are passed
    // over, and a hyphen before a line end joins the word's two parts. A
    // start at or past the text's end makes both length + 1.
    static void ExtendToWords(MapStringsUser& text, uint32_t& start, uint32_t& end, DataBase* database);
};
