// SplitTextWords: the word splitter of paged texts, walking a VMapText through TextWordWalk and the number and date
// recogniser; RegisterWordSplitter installs it.
#include <cstring>

#include "core/Error.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/SplitWords.h"
#include "wordindex/NumberDateRecognizer.h"
#include "wordindex/TextWordWalk.h"
#include "wordindex/WordText.h"

using namespace word_text;

void TextWordWalk::Run(VMapText& text, uint32_t count) {
    const uint8_t* letters = language->Table(kLetterTable);
    const uint8_t* upper = language->Table(kUpperTable);
    NumberDateRecognizer recognizer(sink, user, language, counter, &wordEnd);

    char word[32];
    uint32_t length = 0;     // bytes in word; a word is in progress while nonzero
    uint32_t lastByte = 0;   // position just past the word's last character
    int32_t position = 0;    // of the word's first character
    bool hyphen = false;     // a "-" came since the last word character
    bool joined = false;     // a hyphen met a line end: the word goes on

    auto endWord = [&](uint8_t separator) {
        if (length) {
            word[length] = 0;
            if (upcase) ToUpper(word, upper);
            if (wordsOnly) {
                wordEnd = lastByte;
                EmitWord(sink, user, counter, word, position, kWordPlain);
            } else {
                recognizer.Feed(word, position, separator, lastByte);
            }
        }
        length = 0;
        hyphen = false;
    };

    uint8_t buffer[4096];
    uint32_t at = text.Tell();
    while (count && !stop) {
        uint32_t got = text.Read(buffer, count < sizeof buffer ? count : uint32_t(sizeof buffer), MustFill::No);
        if (!got) break;
        count -= got;
        for (uint32_t i = 0; i < got && !stop; i++, at++) {
            const uint8_t b = buffer[i];
            if (b == 0 || b == 1) continue;  // run markers sit inside words
            if (b == '-') {
                hyphen = true;
            } else if (b == 10 || b == 13) {
                if (hyphen) {
                    hyphen = false;
                    joined = true;
                } else {
                    endWord(b);
                }
            } else if (IsWordChar(letters, b) || b == '/') {
                joined = false;
                if (!length) position = int32_t(at);
                if (hyphen) {
                    if (length < kMaxSplitWord) word[length++] = '-';
                    hyphen = false;
                }
                if (length < kMaxSplitWord) word[length++] = char(b);
                lastByte = at + 1;
            } else if (joined) {
                hyphen = false;  // indentation after a hyphenated line end
            } else {
                endWord(b);
            }
        }
    }
    if (stop) return;
    endWord(0);
    if (!wordsOnly && !stop) recognizer.Flush();
}

namespace {

// Carries a caller's walk control through to the walk.
struct ControlledSink {
    WordSink sink;
    void* user;
    WordWalkControl* control;
    TextWordWalk* walk;
};

void ForwardWord(char* word, int32_t position, int kind, uint32_t number, void* user) {
    ControlledSink& c = *static_cast<ControlledSink*>(user);
    // One word may release several held ones: none goes out after a stop.
    if (c.walk->stop) return;
    c.control->wordEnd = c.walk->wordEnd;
    c.sink(word, position, kind, number, c.user);
    if (c.control->stop) c.walk->stop = 1;
}

}  // namespace

void SplitTextWords(VMapText& text, uint32_t count, WordSink sink, LanguageSpecificInfo* language, int upcase,
                    uint32_t* counter, int wordsOnly, void* user, WordWalkControl* control) {
    if (!language) ThrowError(kErrInternal);
    uint32_t ownCounter = 0;
    if (!control) {
        TextWordWalk(sink, user, language, upcase, counter ? counter : &ownCounter, wordsOnly).Run(text, count);
        return;
    }
    ControlledSink forward{sink, user, control, nullptr};
    TextWordWalk walk(&ForwardWord, &forward, language, upcase, counter ? counter : &ownCounter, wordsOnly);
    forward.walk = &walk;
    walk.Run(text, count);
}

void RegisterWordSplitter() { VMapText::SetWordSplitter(&SplitTextWords); }
