// Cutting texts into the words that the full-text index stores and that
// queries look up.
//
// Two splitters report words to a `WordSink` (core/VirtualText.h):
// `SplitWords` cuts a NUL-terminated string, `SplitTextWords` a range of a
// paged text (it is the walk behind `VMapText::ForEachWord` once
// `RegisterWordSplitter` has run). In words-only mode both report every word
// as a plain word; the indexer uses that mode. In full mode numbers, decimal
// numbers and dates also come out in normalised forms, which the search
// engine, find in text and the link recogniser compare:
//
//   number  17 characters: the integer right-aligned in 13 characters, ".",
//           three fraction digits ("           12.500")
//   date    8 characters YYYYMMDD ("19990512")
//
// A byte is a word character when the letter-class table of the language
// block classes it so (nonzero entry); upper-casing uses its upper-case
// table. Words reach the sink from a 32-byte buffer, cut to 31 characters.
#pragma once

#include <cstdint>

#include "core/PackedDate.h"
#include "core/VirtualText.h"

class LanguageSpecificInfo;

enum WordKind : int {
    kWordPlain = 0,
    kWordNumber = 1,
    kWordDate = 2,
};

constexpr uint32_t kMaxSplitWord = 31;  // longest word a sink receives

// Length in the source of the date the number-and-date recogniser reported
// last. One value for the process: the link recogniser reads it inside its
// sink, right after a date word arrives.
extern uint32_t LastDateTextLength;

// Cuts the whole string. Positions count from the start of the string; the
// word number is *counter before each call, which then grows by one (counter
// may be null). With upcase, plain words are upper-cased; with wordsOnly,
// every token is a plain word.
// Errors: 600 when language is null; whatever the sink raises.
void SplitWords(const char* text, WordSink sink, const LanguageSpecificInfo* language, int upcase,
                uint32_t* counter, int wordsOnly, void* user);

// The word walk over count bytes from the text's position (fewer when the
// text ends first); positions are absolute. Words hyphenated over a line end
// are joined. With upcase every word is upper-cased; in full mode the words
// go through a `NumberDateRecognizer`. The text is left after the range.
// control (may be null) lets the sink stop the walk after its word.
// Errors: 600 when language is null; those of reading the text and the sink.
void SplitTextWords(VMapText& text, uint32_t count, WordSink sink, LanguageSpecificInfo* language, int upcase,
                    uint32_t* counter, int wordsOnly, void* user, WordWalkControl* control = nullptr);

// Makes SplitTextWords the walk of VMapText::ForEachWord.
void RegisterWordSplitter();

// True when every byte is a digit; an empty string is all digits.
bool IsAllDigits(const char* word);

// A loose hash of the first six letters: A-Z and a-z count 1-26, the
// Cyrillic letters 0xC0-0xFF 1-32 in either case, every other byte 0;
// h = letter + 35 * h. Case does not change it.
uint32_t HashWord(const char* word);

// Entry 0-23 of the month table for a word, by its first three characters
// upper-cased through the table, or -1 (also for words shorter than three).
// The table is JAN-DEC, then the Russian abbreviations with the genitive
// form for May (so the nominative is no month); entry i is month i % 12 + 1.
int MonthIndex(const char* word, const uint8_t* upperTable);

// The date of text typed over the input mask: DateTime::ParsePattern with
// the user's short-date pattern, as a PackedDate (0 for an empty date).
// Errors: 1601, 786.
PackedDate PackedDateFromMaskText(const char* text);

// A word that starts with a digit read as a date by PackedDateFromMaskText;
// 0 for any other word or when the parser refuses it.
PackedDate WordAsDate(const char* word);
