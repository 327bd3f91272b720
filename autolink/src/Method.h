// The base of the recognition methods of automatic linking. A method finds
// references of one kind in a region of a paragraph, resolves each to a
// cited document and has the link written. The engine makes methods by
// kind through its table of kinds; the built-in kinds are 1 legal
// acts, 2 designations after a phrase, 3 dates with numbers, 4 fixed
// phrases and 10 references inside the document.
//
// The base holds a key table (stems of key words, sorted by their bytes),
// each key with its phrases, and the generic walk: find a key word, match
// the longest phrase that continues it, find the target, place the link.
//
// The nine virtual operations keep this order in every kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AutoLinker;
class DataBase;
class DocArray;
class DocObjText;
class DocTextField;
class LanguageSpecificInfo;
class MapStringsUser;
class Template;

// One token of the reference being matched.
struct MethodToken {
    char* text = nullptr;   // owned
    int32_t position = 0;
    int32_t length = 0;
};

// One phrase rule of a key word.
struct Frase {
    std::vector<std::string> words;  // continuation words, upper case
    int32_t target = 0;              // 0 not resolved yet, -1 not found
    int32_t area = 0;                // where the target or designation lives
    int32_t linkField = 0;           // designations: the field linking to the phrase document
    int32_t a4 = 0, a5 = 0;          // kept from the rule line, not used
    int32_t code = 0;                // fixed phrases: the code of the "<DOC>" line
    int32_t shared = -1;             // fixed phrases: index of the shared phrase text, -1 none
};

// A key word (a stem, upper case) with its phrases in rule order.
struct StopWord {
    std::string key;
    std::vector<Frase> phrases;
};

// One word of a word walk.
struct WalkedWord {
    char* word;         // upper-cased when asked; the sink may change it in place
    int32_t position;   // in the paragraph
    int32_t end;        // just past the word as it stands in the text
    int kind;           // 0 plain, 1 number, 2 date (the splitter's forms)
    uint32_t index;     // from 0 within the walk
};

class Method {
public:
    static constexpr uint32_t kSlots = 24;
    static constexpr uint32_t kMaxPhrases = 300;  // more: only count - 1 are tried
    static constexpr uint32_t kTokenWindow = 256;

    Method(AutoLinker& engine, int32_t kind, int32_t key);
    Method(const Method&) = delete;
    Method& operator=(const Method&) = delete;
    virtual ~Method();

    // 1 when the rules were loaded.
    virtual int IsReady();
    // Links the references in [start, end] of the paragraph's text; 1 when
    // a target was found for at least one reference.
    virtual int LinkSpan(MapStringsUser& text, int32_t start, int32_t end, DocObjText& paragraph, DataBase* database);
    // 1 on success; the base loads nothing.
    virtual int LoadRules();
    // Answers 1; not used.
    virtual int Reserved();
    // Finds the next key word in [from, to]; 1 when found (keyIndex,
    // keyPosition, candidateEnd: the word after the key).
    virtual int FindCandidate(MapStringsUser& text, int32_t from, int32_t to);
    // The longest phrase of the key that continues at from; 1 when found
    // (phraseIndex, phraseEnd).
    virtual int MatchRules(MapStringsUser& text, int32_t from, int32_t to, int32_t keyIndex);
    // Resolves the target and has the link written; 1 when a target was
    // found; linkEnd is where the walk goes on.
    virtual int PlaceLink(DocObjText& paragraph, MapStringsUser& text, int32_t regionEnd, int32_t keyIndex,
                          int32_t phraseIndex, int32_t linkStart, int32_t phraseEnd, int32_t& linkEnd);
    // The target document of the reference (0 none); sets the link end
    // (exclusive) and may move the link start. The base finds none.
    virtual uint32_t FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t keyIndex,
                                int32_t phraseIndex, int32_t phraseEnd, int32_t& linkEnd);

    int32_t Kind() const { return kind; }
    int32_t Key() const { return key; }
    const std::vector<StopWord>& Keys() const { return keys; }
    // Frees the token strings of the current reference.
    void FreeTokens();

    int32_t refine = 1;         // the engine refines this method's links
    int32_t splitterOption = 1; // passed to the word walk (upper-casing)
    int32_t notReady = 0;       // LoadRules failed

    // Candidate state.
    int32_t keyIndex = 0;
    int32_t keyPosition = 0;
    int32_t found = 0;
    int32_t candidateEnd = 0;
    int32_t lastWord = 0;
    int32_t phraseIndex = 0;
    int32_t phraseEnd = 0;
    int32_t wordPositions[kSlots] = {};
    MethodToken tokens[kSlots];
    uint32_t tokenCount = 0;

protected:
    DataBase* Database() const;
    LanguageSpecificInfo* Language() const;
    // Cuts word (at most 31 characters kept) to its stem in place.
    void Stem(std::string& word) const;
    void Upper(std::string& text) const;
    // The index of a key, -1 when absent.
    int32_t FindKey(const std::string& stem) const;
    // The key's entry, inserted in sorted place when new.
    StopWord& AddKey(const std::string& stem);
    // Walks the words of [from, to]; visit answers false to stop.
    void WalkWords(MapStringsUser& text, int32_t from, int32_t to, const std::function<bool(WalkedWord&)>& visit);
    // Splits at most 256 characters of [from, to] into at most max tokens
    // (max <= kSlots); answers the count and the first token's end.
    uint32_t Tokenize(MapStringsUser& text, int32_t from, int32_t to, uint32_t max, int32_t& firstEnd);
    // end moved back over trailing trim-set characters, not before start.
    static int32_t TrimLinkEnd(MapStringsUser& text, int32_t start, int32_t end);
    // Bytes [from, to) of the text (cut to its length).
    static std::string ReadText(MapStringsUser& text, int32_t from, int32_t to);

    AutoLinker& engine;  // not owned
    int32_t kind;
    int32_t key;         // the rules key
    std::vector<StopWord> keys;
};

// ---- rule documents and searches shared by the kinds

// The single document of area 1 whose field 6 equals the name made of
// prefix and number ("L_SNIP" and 3 give "L_SNIP3"); 0 when there is none
// or more than one. firstOfSeveral: the first of several instead.
uint32_t FindServiceDocument(DataBase* database, const char* prefix, long number, bool firstOfSeveral = false);
// Reads the lines of the document's first text field, paragraph by
// paragraph: a line ends at a line feed (a carriage return before it goes)
// and is cut to maxLine characters; lines starting with "/" are comments.
// line answers false to skip the rest of its paragraph. Errors: those of
// reading the document.
void ReadRuleLines(DataBase* database, uint32_t document, uint32_t maxLine,
                   const std::function<bool(std::string& line)>& line);
// Evaluates the card into found; answers the count.
uint32_t SearchCard(Template& card, DocArray& found, DataBase* database, const DocArray* restriction = nullptr);
// The first of the documents sorted by fields 7 and 12; 0 for none.
uint32_t FirstByDateAndNote(DocArray& documents, DataBase* database);
// Adds conditions to a card.
void AddStringCondition(Template& card, uint16_t field, const char* pattern, uint16_t mode);
void AddLinkCondition(Template& card, uint16_t field, uint32_t target);
void AddDateCondition(Template& card, uint16_t field, uint32_t date);
