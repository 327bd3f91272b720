// The spelling checker: knows a word when the language library calls it a
// stop word or a user dictionary holds it, remembers the words the user
// skips or replaces for one check, and proposes corrections made by four
// fixed edit rules (a letter deleted, doubled, replaced by a neighbouring
// key of the Russian keyboard, or by a sound-alike letter).
//
// Words are Windows-1251. Words come from document text and scripts and may
// be of any length: every copy into the 256-byte buffers and name slots is
// cut to 255 bytes, and a word longer than 31 bytes (which no dictionary
// holds) is unknown.
//
// The walk over a viewer's text stays behind SpellCheckView, which the
// viewer implements, and the questions to the user behind SpellPrompt,
// which the spelling dialog implements. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Arrays.h"

class DataBase;
class Error;

constexpr uint32_t kSpellSlot = 256;       // bytes of a word buffer or name slot
constexpr uint32_t kMaxDictionaryWord = 31;  // longer words are never known

class SpellChecker {
public:
    enum Answer { kKnown = 1, kReplacement = 2, kUnknown = 3 };

    // database may be null: then only the default language block cases words
    // and nothing is known.
    explicit SpellChecker(DataBase* database);

    // 1 known, 2 a replacement is recorded (Result holds it), 3 unknown.
    int IsCorrect(const char* word);
    // 1 when a user dictionary holds the case-mapped word.
    int InUserDictionaries(const char* word);
    void IgnoreAll(const char* word);
    // Records replacement for word unless word has one already.
    void ReplaceAll(const char* word, const char* replacement);
    // Adding words is not possible: the dictionaries are read-only files.
    int CanAddWords() const { return 0; }
    void AddWord(const char* /*word*/) {}

    // The word of the last IsCorrect and the replacement it found.
    const char* Word() const { return word; }
    const char* Result() const { return result; }

    // The word test of the text walks: words of at most 3 bytes and words
    // with a digit, '/' or '\' are passed over (1), others go to IsCorrect.
    int TestWord(const char* text, uint32_t length);

    // Upper case through the database's language table; text is cut to
    // 255 bytes.
    std::string CaseMapped(const char* text) const;

private:
    int KnownPart(const std::string& upper);

    DataBase* database;
    NameList replacements;  // parallel to replaceFrom
    NameList replaceFrom;   // case-mapped
    NameList ignored;       // case-mapped
    char word[kSpellSlot] = {};
    char result[kSpellSlot] = {};
};

// True for a word the walks pass over: at most 3 bytes, or holding a digit,
// '/' or '\'.
bool SkippedBySpelling(const char* text, uint32_t length);

// Clears out, then adds the known candidates for word in production order.
void MakeSpellingCandidates(SpellChecker& checker, const char* word, NameList* out);
// The keys around an upper-case letter, at most 8; empty for other bytes.
std::string KeyboardNeighbours(char letter);

// What a viewer offers the check. Positions are offsets into an object's
// text.
class SpellCheckView {
public:
    virtual ~SpellCheckView() = default;
    // The document's title when the viewer belongs to a document window;
    // null otherwise.
    virtual const char* DocumentTitle() { return nullptr; }
    virtual uint32_t ObjectCount() = 0;
    // Walks the words of object from one character before position and
    // gives each to checker.TestWord; on an answer other than 1 stops with
    // the word's position and length set, answering it. 1: no report.
    virtual int CheckSpelling(uint32_t object, uint32_t& position, uint32_t& length, SpellChecker& checker) = 0;
    // Selects the word and scrolls it into view; answers the band of its
    // line (screen coordinates).
    virtual void SelectWord(uint32_t object, uint32_t position, uint32_t length, int& bandTop, int& bandBottom) = 0;
    // Deletes the selection and inserts text in its place.
    virtual void ReplaceSelection(const char* text) = 0;
};

// The user's side of a check.
class SpellPrompt {
public:
    enum class Reply { Replace, Skip, Cancel };
    virtual ~SpellPrompt() = default;
    // A yes/no question; true for yes.
    virtual bool AskYesNo(const char* caption, const char* text) = 0;
    // Asks about an unknown word; Replace fills replacement. Skip all and
    // Replace all tell checker themselves.
    virtual Reply Ask(SpellChecker& checker, const char* word, int bandTop, int bandBottom,
                      std::string& replacement) = 0;
    virtual void ShowBusy(bool busy) = 0;
    // The check ended.
    virtual void Finished() {}
    // An error ended the check (after Finished). The base shows the
    // database's error box.
    virtual void ShowError(const Error& error);
};

// Words of a plain text, as screen texts cut them: runs of letters, digits,
// '-', '/' and '\'. Starts at one byte before position (0 at 0) and answers
// like SpellCheckView::CheckSpelling.
int CheckSpellingOfText(const char* text, uint32_t size, uint32_t& position, uint32_t& length,
                        SpellChecker& checker);

// Checks the title (words between blanks), asking whether to go on after
// each unknown word; answers 0 when the user said No.
int SpellCheckHeader(SpellChecker& checker, const char* title, SpellPrompt& prompt);
// Checks the whole document; an error ends the check and is shown through
// prompt.
void SpellCheckDocument(DataBase* database, SpellCheckView& view, SpellPrompt& prompt);

extern const char kSpellTitleCaption[];
extern const char kNoSpellingCandidates[];
