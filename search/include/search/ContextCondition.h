// The context query: a full-text condition typed as a small formula over
// words, its tokenizer and parser, and its evaluation over the word index,
// over one document's texts and over a text being read (hits).
//
// Language (several patterns are alternatives: (P1) | (P2) | ...):
//   X Y, X & Y, X И Y, X AND Y         both                    precedence 100
//   X | Y, X ИЛИ Y, X OR Y             either                  200
//   X % Y, X НЕТ Y, X NOT Y            X without Y             100
//   X \n Y, X NEAR Y, X БЛИЗКО Y       within n words, any order (no digits
//                                      or 0: 1)               400
//   X -n Y                             Y at most n words after X            400
//   "A B C"                            a phrase of at most 10 words, each
//                                      following the one before within 2
//   ( )                                grouping
// OR binds tighter than AND: X Y | Z is X AND (Y OR Z); operators of equal
// precedence group to the right (X % Y Z is X AND NOT (Y AND Z)). A word
// ending in "." is that exact form, "*" and "?" make a mask, any other word
// stands for all its forms. Stop words are left out. Blanks, tabs, ",", ":"
// and ";" separate; words are cut to 31 bytes.
//
// The parse makes one sample per distinct word (sorted by text and kind), a
// postfix command list ended by token 6, and one near operation per phrase,
// NEAR and distance (equal ones shared). Commands {token, pattern, position,
// length, operand}: a word's operand is its sample, a phrase's, NEAR's or
// distance's its near operation. Term numbers (hit lists) count the near
// operations first, then the samples.
//
// Stored form (after the field set's type code): u16 mode, u16 0, then the
// ConditionWithString form (search/Conditions.h). Reading marks the
// condition changed, so it is parsed again before use. Mode bit 0: the
// words of phrases are marked one by one.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Arrays.h"
#include "core/DocArray.h"
#include "search/Conditions.h"

class DataBase;
class FindDocTextField;
class UserDictionaries;
class VMapText;
class WordSample;
class WordsPositions;
struct WordPlacesStamp;

// A parse error of a context query: {error id, byte position, length,
// pattern}; 0xFFFF where a value does not apply.
struct ParcerError {
    uint16_t id;       // 720-722, 724-727 (texts of the language library)
    uint16_t position;
    uint16_t length;
    uint16_t pattern;
};

// An element of ParseElements: what the user typed where.
struct StringToken {
    enum Kind : uint32_t { kWord = 0, kStopWord = 1, kOperator = 2, kMaskWord = 3 };
    uint32_t kind;
    uint16_t position;
    uint16_t length;
};

class ContextCondition;

// Splits the patterns of one condition into tokens.
class StringParcer {
public:
    enum Token : uint32_t {
        kAnd = 0,
        kOr = 1,
        kAndNot = 2,
        kNear = 3,
        kDistance = 4,
        kWord = 5,
        kEnd = 6,
        kOpen = 7,
        kClose = 8,
        kQuote = 9,
        kStopWord = 10,
    };
    struct ParceElement {
        uint32_t token;
        uint32_t position;
        uint32_t length;
        uint32_t pattern;
        uint32_t operand;  // 0xFFFF when none
    };

    // Requires: condition outlives the parser; the patterns do not change.
    explicit StringParcer(const ContextCondition& condition);

    // The next token; position and length say where it stands in the
    // current pattern (length 0 for an implicit token). In phrase mode no
    // keyword is recognised and no AND is implied.
    uint32_t NextToken(uint32_t& position, uint32_t& length, int phraseMode);
    uint32_t PatternNumber() const { return pattern; }
    // The last word read, upper case, at most 31 bytes.
    const char* Word() const { return word; }

    std::vector<ParceElement> stack;  // the operator stack of the parse

private:
    // The word from at, cut to 31 bytes and upper-cased into word; answers
    // its length in the pattern.
    uint32_t ReadWord(uint32_t at);

    const ContextCondition& condition;
    const char* text = nullptr;   // the current pattern
    uint32_t pattern = 0;         // its number
    uint32_t at = 0;              // where the next token is looked for
    int state = 0;                // 0 start of a pattern, 1 inside, 3 after its end
    bool operandEnded = false;    // the previous token ended an operand
    char word[32] = {};
};

class ContextCondition : public ConditionWithString {
public:
    static constexpr uint32_t kMaxPhraseWords = 10;
    static constexpr uint32_t kUnused = 0xFFFF;

    struct EvalCommand {
        uint16_t token;
        uint16_t pattern;
        uint16_t position;
        uint16_t length;
        uint16_t operand;
    };
    struct NearOperand {
        uint32_t isNear;  // 1: index names a near operation, 0: a sample
        uint16_t index;   // kUnused when the slot is free
    };
    struct NearOperation {
        uint16_t state = 2;     // text evaluation: 0 no, 1 satisfied (span), 2 undecided
        uint32_t spanStart = 0; // word numbers of the satisfied span
        uint32_t spanEnd = 0;
        uint16_t distance = 1;
        uint16_t ordered = 0;
        uint16_t selected = 0;  // hits are marked for the whole operation
        NearOperand operands[kMaxPhraseWords];
    };

    // The text evaluation's values: 0 no, 1 yes, 2 undecided.
    using OperResult = uint8_t;
    using EvualationStack = std::vector<OperResult>;
    // The index evaluation's values: a set and whether it may hold
    // documents that fail the query.
    struct IndexResult {
        uint16_t approximate;
        DocArray set;
    };
    using IndexStack = std::vector<IndexResult>;

    ContextCondition();
    ~ContextCondition() override;

    uint16_t TypeCode() const override { return kContextConditionType; }
    void SetMode(uint16_t value) override { mode = value; }
    uint16_t GetMode() const override { return mode; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;

    // --- Parsing ---

    // Remembers the database and parses; a ParcerError is dropped (the
    // condition keeps what the parse left).
    void Prepare(DataBase* database) override;
    // The same, but the ParcerError passes to the caller.
    void Compile(DataBase* database) override;
    // Builds samples, commands and near operations when the patterns
    // changed. Errors: ParcerError; 617, 652.
    void Parse(StringParcer& parser);
    // Every token of every pattern, building nothing.
    void ParseElements(DataBase* database, std::vector<StringToken>& out);

    // Adds the word (upper-cased, cut to 31 bytes) as a sample: 1 accepted
    // (a stop word is accepted and not added), 0 refused (a "." before the
    // end, or only "."). Errors: 617, 652.
    int AddWord(const char* word);
    // The index of the sample of the word; -1 when none.
    int32_t FindWord(const char* word) const;
    // Upper case through the database's table (the default without one).
    void ToUpper(char* word) const;
    // Whether the upper-case word is a stop word of the database.
    bool IsStopWord(const char* word) const;

    uint32_t SampleCount() const { return uint32_t(samples.size()); }
    WordSample& Sample(uint32_t i) { return *samples[i]; }
    const std::vector<EvalCommand>& Commands() const { return commands; }
    const std::vector<NearOperation>& NearOperations() const { return nears; }
    DataBase* Database() const { return database; }

    // Near operations plus samples.
    uint32_t GetTermCount() const { return uint32_t(nears.size() + samples.size()); }
    // The term's text into buffer (size bytes, at least 5): a near
    // operation as its words in double quotes (nested ones written the same
    // way), ended by ..." when the buffer is too short; a sample's word.
    void GetTermText(uint32_t term, char* buffer, uint32_t size) const;

    // --- Evaluation ---

    // Flags 6/14 (check each, with texts for the whole text), 0x10 (exact),
    // 2/10 (candidates to check) or 0x11 (a string index walked). Errors:
    // 604 for a malformed command list; those of the indexes.
    uint32_t EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield* progress) override;
    // Whole text: yes for a document read without texts, else whether some
    // text field satisfies the query. A string field: whether some value of
    // the number does.
    int MatchDocument(DataBaseVolume* volume, Doc& document) override;
    // Evaluates the commands over the volume's word index into result;
    // answers 1 when the set may hold documents that fail the query (a
    // phrase, NEAR or distance). fields: only words found in string field
    // 1. Errors: 604; those of the index.
    int EvaluateIndex(WordsPositions& words, DocArray& result, int fields);

    // The next hit within count bytes from the text's position: the text is
    // left at its start and its length answered; 0 without a hit or a
    // document. With reparse the patterns are parsed for the document's
    // database first (a parse error leaves the words alone to be marked).
    uint32_t SearchInText(VMapText& text, uint32_t count, Doc* document, int reparse);
    // The terms to mark: every sample, and unless mode bit 0 is set every
    // near operation in place of its operands. A parse error leaves the
    // words one by one.
    void CollectHighlightWords(DataBase* database, std::vector<uint32_t>& terms);
    // Only the listed terms are marked from now on.
    void SetContextHits(const std::vector<uint32_t>& terms);

    // Whether the upper-case text (a string value) satisfies the query.
    bool MatchString(const char* value, const LanguageSpecificInfo* language);

protected:
    // Parses, keeping or passing on the ParcerError.
    void ParseFor(DataBase* database, bool quiet);
    UserDictionaries* Dictionaries() const;
    const LanguageSpecificInfo* Language() const;

private:
    friend class TextScan;

    void ClearParse();
    void EmitElement(const StringParcer::ParceElement& element, StringParcer& parser);
    void PopTo(StringParcer& parser, uint32_t precedence);
    void ParsePhrase(StringParcer& parser, uint32_t quotePosition);
    uint16_t AddNear(const NearOperation& near);
    void Validate() const;
    void ApplyHits();
    void SetFirstLetters(const WordSample& sample);
    int32_t FindSample(const WordSample& key) const;
    void TermText(uint32_t term, std::string& out) const;
    // The documents of a near operation's operands, intersected.
    void NearDocuments(uint32_t index, DocArray& out);
    // Samples that hold a digit, "-", "/", "\", "*" or "?".
    bool HasSpecialSample() const;
    // Walks a string index from its first key, adding the document of each
    // key whose text satisfies the query.
    void ScanStringIndex(BTree* tree, const LanguageSpecificInfo* language, DocArray& result);
    // Decides the whole-text query for the volume's documents in found from
    // the volume's word places (database/wordindex/WordPlaces.h) instead of
    // their texts, with the text scan's answers: the documents that satisfy
    // it go to result. Answers false when some document could not be
    // decided so; those then go to result too, to be checked with their
    // texts. Errors: those of the main key's read lock.
    bool CheckByPlaces(DataBaseVolume* volume, const DocArray& found, DocArray& result);
    // The documents of wanted whose answer is still 2 (saved since the
    // places were made) decided from places made from their records and
    // kept in memory for later searches (KeptPlaces.h); requires the main
    // key's read lock. Those whose record cannot be read stay 2. underWay:
    // whether a change from now is under way, as the list of changes just
    // read told, or -1 to ask the list.
    void CheckLeftByKeptPlaces(DataBaseVolume* volume, const WordPlacesStamp& now, int underWay,
                               const std::vector<uint32_t>& wanted, std::vector<uint8_t>& answers);
    // The documents of wanted whose answer is still 2 (undecided) read and
    // scanned here: 0 or 1 then, up to the first that cannot be read.
    void CheckLeftWithTexts(DataBaseVolume* volume, const std::vector<uint32_t>& wanted,
                            std::vector<uint8_t>& answers);

    uint16_t mode = 0;
    DataBase* database = nullptr;                       // the one the condition was prepared for
    std::vector<std::unique_ptr<WordSample>> samples;   // by text, then kind
    std::vector<EvalCommand> commands;
    std::vector<NearOperation> nears;
    uint16_t cursor = 0;                                // command cursor
    bool firstLetters[256] = {};                        // bytes a query word can start with
    std::vector<uint32_t> hitTerms;                     // the selected terms
    bool hitsChosen = false;                            // SetContextHits was called
};

// Copies every whole-text context condition of from (field number above
// 32766 as unsigned) into a new condition of field number 0xFFFF, through
// its stored form, added to to. Errors: 617, 652.
void CopyContextConditions(TavrixFields& from, TavrixFields& to);
