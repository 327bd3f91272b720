// Numbers, decimal numbers and dates that span several words of a paged
// text ("12 <May> 1999 <year>", "12 05 1999", "3,14").
//
// The paged-text splitter feeds it every word with the byte that ended the
// word; it holds up to four words while a number or date may still be
// forming and reports the result in the normalised forms of SplitWords.h.
//
// States (mode m, pending count n):
//   m 0, n 0   nothing pending
//   m 1, n 1   a number followed by "." or ",": a decimal may follow
//   m 2, n 1   a day candidate (1-31)
//   m 2, n 2   day and month (number or month name): a year may follow
//   m 2, n 3   a date was reported: a following "year" word is swallowed
// Feed moves between them; Flush reports what is pending and returns to
// m 0, n 0.
#pragma once

#include <cstdint>

#include "core/VirtualText.h"

class LanguageSpecificInfo;

class NumberDateRecognizer {
public:
    // Requires: language and counter outlive the recogniser; counter numbers
    // the words as SplitWords does. When wordEnd is given, it holds the end
    // of each reported word while the sink runs: a held number reports its
    // own end, not that of the word that released it.
    NumberDateRecognizer(WordSink sink, void* user, const LanguageSpecificInfo* language, uint32_t* counter,
                         uint32_t* wordEnd = nullptr);
    NumberDateRecognizer(const NumberDateRecognizer&) = delete;
    NumberDateRecognizer& operator=(const NumberDateRecognizer&) = delete;

    // Takes one word (at most 31 characters are kept), its position, the
    // byte that ended it (0 at the end of the text) and the position just
    // past its last byte. Errors: the sink's.
    void Feed(const char* word, int32_t position, uint8_t separator, uint32_t end);
    // Reports what is still pending and resets. Errors: the sink's.
    void Flush();

private:
    struct Item {
        char text[32];       // the word; a number keeps its digits
        uint8_t separator;   // byte that followed it in the text
        int32_t value;       // decimal value, or month 1-12 of a month name
        int number;          // 1: a number (all digits, or a year with the year letter)
        int32_t position;
        uint32_t end;        // just past its last byte in the text
    };

    void Dispatch();
    void Reset() { count = mode = 0; }
    // Moves item `from` to item `to`.
    void Move(int to, int from) { items[to] = items[from]; }
    // end: where the reported text ends (the last part of a joined word).
    void Emit(const char* word, int32_t position, uint32_t end, int kind);
    void EmitNumber(const Item& item);
    void EmitDecimal(const Item& whole, const Item& fraction);
    void EmitPlain(const Item& item) { Emit(item.text, item.position, item.end, 0); }

    Item items[4];
    int count = 0;  // pending items 0-3
    int mode = 0;   // 0 none, 1 decimal pending, 2 date pending
    const LanguageSpecificInfo* language;
    WordSink sink;
    void* user;
    uint32_t* counter;
    uint32_t* wordEnd;
};
