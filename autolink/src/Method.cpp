// Method, the base of the recognition methods: the registry of method kinds, rule loading, the tokenizer walk
// of a region and the steps each kind overrides.
#include "Method.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "DatNumMethod.h"
#include "LegalMethod.h"
#include "MethodKinds.h"
#include "PhraseMethods.h"
#include "References.h"
#include "autolink/AutoLinker.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/ShortArray.h"
#include "database/wordindex/SplitWords.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "search/Conditions.h"
#include "search/SortDocs.h"

namespace {

// Holds only factories added through RegisterMethodKind; the built-in ones stay in BuiltInKind.
// Being a local static, the map exists from its first use, whatever the order in which other
// globals are built.
std::map<int32_t, MethodFactory>& Kinds() {
    static std::map<int32_t, MethodFactory> kinds;
    return kinds;
}

template <class M>
Method* Make(AutoLinker& engine, int32_t key) {
    return new M(engine, key);
}

// Null for an unknown kind, which MethodKindFactory passes on, so its callers have to test the
// answer.
MethodFactory BuiltInKind(int32_t kind) {
    switch (kind) {
    case 1: return Make<LegalMethod>;
    case 2: return Make<GostMethod>;
    case 3: return Make<DatNumMethod>;
    case 4: return Make<TavrixMethod>;
    case 10: return Make<InMethod>;
    default: return nullptr;
    }
}

// The tokenizer's delimiters.
bool IsTokenDelimiter(uint8_t c) {
    // The full stop and the hyphen are absent, so "12.03.2004" or "15-A" stays one token.
    switch (c) {
    case ' ': case '\n': case '\r': case '\t': case ',': case ';': case '\\': case '(': case ')':
    case '{': case '}': case '|': case 0xA6: case 0x01:
        return true;
    default:
        return false;
    }
}

// Characters that do not end a link.
bool IsTrimmed(uint8_t c) {
    // Wider than the tokenizer's set: full stop, hyphen, quote, colon, slash and others may stand
    // inside a link but not at its end.
    switch (c) {
    case ' ': case '-': case 0xA6: case '|': case '!': case '+': case '\n': case '\r': case '\t': case ',':
    case ';': case ':': case '/': case '\\': case '(': case ')': case '{': case '}': case '.': case '"': case 0x01:
        return true;
    default:
        return false;
    }
}

// Ends a word walk from inside the sink when the text gives no control.
struct StopWalk {};

// Lives on the stack of WalkWords for one walk. 'control' is the same object the walker gets, so
// WalkSink can read the word's end from it and set its stop flag; 'base' is the paragraph's start
// in the paged text.
struct WalkState {
    const std::function<bool(WalkedWord&)>* visit;
    WordWalkControl* control;
    int32_t base;
    uint32_t index;
};

void WalkSink(char* word, int32_t position, int kind, uint32_t, void* user) {
    auto* state = static_cast<WalkState*>(user);
    // Subtracting the base turns paged positions into paragraph ones: with base 500, a word at 512
    // is reported at 12.
    WalkedWord w{word, position - state->base, int32_t(state->control->wordEnd) - state->base, kind, state->index++};
    // When the walker gives no end past the word's start, the end is taken from the word's own
    // length, so visitors see no empty word.
    if (w.end <= w.position) w.end = w.position + int32_t(strlen(word));
    if (!(*state->visit)(w)) state->control->stop = 1;
}

}  // namespace

Method::Method(AutoLinker& engine, int32_t kind, int32_t key) : engine(engine), kind(kind), key(key) {}

// The token texts come from strdup and have to be released by hand.
Method::~Method() { FreeTokens(); }

int Method::IsReady() { return !notReady; }

int Method::LoadRules() { return 1; }

int Method::Reserved() { return 1; }

DataBase* Method::Database() const { return engine.Database(); }

LanguageSpecificInfo* Method::Language() const {
    return engine.Database() ? engine.Database()->GetLanguageInfo() : nullptr;
}

// Without a database the word is only cut to kMaxSplitWord bytes. Rule words and text words are
// compared for exact equality, so both must pass through here to meet.
void Method::Stem(std::string& word) const {
    char buffer[kMaxSplitWord + 1];
    const size_t n = std::min<size_t>(word.size(), kMaxSplitWord);
    memcpy(buffer, word.data(), n);
    buffer[n] = 0;
    // Works in place on the local buffer, which is why the word is copied out, terminated, and
    // assigned back afterwards.
    if (engine.Database() && n > 0) engine.Database()->Dictionaries().ShortWordPrefix(buffer);
    word.assign(buffer);
}

void Method::Upper(std::string& text) const {
    if (!text.empty()) UpperBytes(text.data(), uint32_t(text.size()), Language());
}

// Relies on 'keys' being sorted by key. The index it returns holds only until AddKey inserts
// another entry.
int32_t Method::FindKey(const std::string& stem) const {
    auto it = std::lower_bound(keys.begin(), keys.end(), stem,
                               [](const StopWord& k, const std::string& s) { return k.key < s; });
    return it != keys.end() && it->key == stem ? int32_t(it - keys.begin()) : -1;
}

// Inserts at the sorted place, which FindKey's binary search depends on. A known stem gives back
// its existing entry, so phrases from several rules gather under one key. An insertion can move
// the entries, so do not keep the reference across another call.
StopWord& Method::AddKey(const std::string& stem) {
    auto it = std::lower_bound(keys.begin(), keys.end(), stem,
                               [](const StopWord& k, const std::string& s) { return k.key < s; });
    if (it != keys.end() && it->key == stem) return *it;
    return *keys.insert(it, StopWord{stem, {}});
}

// Both bounds are inclusive and are clamped to the text; an empty text gives to = -1 and no visit.
// The visitor answers false to stop the walk. The text's cursor is left at 'from', so a caller
// that needs its old position must save it.
void Method::WalkWords(MapStringsUser& text, int32_t from, int32_t to,
                       const std::function<bool(WalkedWord&)>& visit) {
    const int32_t length = int32_t(text.Length());
    if (from < 0) from = 0;
    if (to >= length) to = length - 1;
    if (to < from || !text.Text()) return;
    // The walk runs over the paged text under the paragraph's string; its
    // positions are the text's, so they are made the paragraph's again.
    text.Seek(uint32_t(from));
    VMapText& whole = *text.Text();
    whole.SeekAt(text.Start() + uint32_t(from), uint32_t(to - from + 1));
    WordWalkControl control;
    WalkState state{&visit, &control, int32_t(text.Start()), 0};
    uint32_t counter = 0;
    whole.ForEachWord(uint32_t(to - from + 1), WalkSink, Language(), splitterOption, &counter, 0, &state, &control);
    text.Seek(uint32_t(from));
}

// Fills the token slots with upper-cased pieces of [from, to], replacing the previous ones. At
// most kSlots tokens and kTokenWindow bytes are taken, so a token crossing the window's edge is
// cut. firstEnd is set even when nothing is found.
uint32_t Method::Tokenize(MapStringsUser& text, int32_t from, int32_t to, uint32_t max, int32_t& firstEnd) {
    FreeTokens();
    max = std::min<uint32_t>(max, kSlots);
    firstEnd = from;
    if (to < from) return 0;
    const int32_t end = std::min<int32_t>(to + 1, from + int32_t(kTokenWindow));
    std::string bytes = ReadText(text, from, end);
    Upper(bytes);
    uint32_t count = 0;
    size_t i = 0;
    while (i < bytes.size() && count < max) {
        while (i < bytes.size() && IsTokenDelimiter(uint8_t(bytes[i]))) i++;
        if (i >= bytes.size()) break;
        size_t j = i;
        while (j < bytes.size() && !IsTokenDelimiter(uint8_t(bytes[j]))) j++;
        std::string token = bytes.substr(i, j - i);
        if (count == 0) {
            // Only the text of the first token loses a closing full stop; its length and firstEnd
            // still count it. "ST. 5" read from 100 gives "ST" at 100 with length 3 and firstEnd
            // 103, then "5" at 104.
            if (!token.empty() && token.back() == '.') token.pop_back();
            firstEnd = from + int32_t(j);
        }
        MethodToken& slot = tokens[count++];
        slot.text = strdup(token.c_str());
        if (!slot.text) ThrowError(kErrNoMemory);
        slot.position = from + int32_t(i);
        slot.length = int32_t(j - i);
        i = j;
    }
    tokenCount = count;
    return count;
}

// 'end' is exclusive. For "N 5), " at 10 to 16 the last three bytes are dropped and the answer is
// 13. If every byte is trimmed the answer is 'start', an empty link.
int32_t Method::TrimLinkEnd(MapStringsUser& text, int32_t start, int32_t end) {
    if (end <= start) return end;
    const std::string bytes = ReadText(text, start, end);
    int32_t n = int32_t(bytes.size());
    while (n > 0 && IsTrimmed(uint8_t(bytes[size_t(n - 1)]))) n--;
    return start + n;
}

// Reads the half-open range [from, to). Clamping both ends to the text means the read, which must
// fill the buffer, never asks for more than there is; a reversed range gives an empty string. A
// non-empty read moves the text's cursor.
std::string Method::ReadText(MapStringsUser& text, int32_t from, int32_t to) {
    const int32_t length = int32_t(text.Length());
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    std::string bytes(size_t(to - from), '\0');
    if (!bytes.empty()) {
        text.Seek(uint32_t(from));
        text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    }
    return bytes;
}

void Method::FreeTokens() {
    // Goes over every slot, not just tokenCount of them, so tokens left by a Tokenize that threw
    // before setting the count are released too. Resetting each slot makes a second call harmless.
    for (MethodToken& token : tokens) {
        free(token.text);
        token = MethodToken{};
    }
    tokenCount = 0;
}

// ---- the generic walk

int Method::LinkSpan(MapStringsUser& text, int32_t start, int32_t end, DocObjText& paragraph, DataBase*) {
    // Repeats three steps over the region: FindCandidate finds a key word, MatchRules picks the
    // phrase after it, PlaceLink resolves and links it. They pass results through members such as
    // keyIndex, phraseIndex and phraseEnd, so their order is fixed.
    int result = 0;
    int32_t b = start;
    while (b < end) {
        if (!FindCandidate(text, b, end) || keyPosition >= end - 1) break;
        // At least one byte past b, so the loop moves on even if the candidate ends where the
        // search began.
        const int32_t afterKey = std::max(candidateEnd, b + 1);
        if (!MatchRules(text, afterKey, end, keyIndex)) {
            b = afterKey;
            continue;
        }
        if (phraseEnd > end) break;
        // Taken before PlaceLink, since the growth of the text is the only sign here of how many
        // bytes the link added.
        const uint32_t before = text.Length();
        int32_t linkEnd = phraseEnd;
        const int placed = PlaceLink(paragraph, text, end, keyIndex, phraseIndex, keyPosition, phraseEnd, linkEnd);
        FreeTokens();
        // A written link adds its marker bytes: the rest of the region moves.
        const int32_t grown = int32_t(text.Length()) - int32_t(before);
        end += grown;
        if (placed) {
            result = 1;
            // linkEnd is a position from before the insertion. If it was 40 and the text grew by
            // 2, the search resumes at 42, and a region end of 100 has become 102.
            b = std::max(linkEnd + grown, b + 1);
        } else {
            b = afterKey;
        }
    }
    return result;
}

// Finds the next word whose stem is a key and leaves its index and position in the members. The
// walk goes one word further, because candidateEnd is the start of the following word; it stays at
// 'to' when the key is the last word.
int Method::FindCandidate(MapStringsUser& text, int32_t from, int32_t to) {
    found = 0;
    candidateEnd = to;
    bool previousWasKey = false;
    WalkWords(text, from, to, [&](WalkedWord& w) {
        if (previousWasKey) {
            candidateEnd = w.position;
            return false;
        }
        lastWord = w.position;
        std::string word(w.word);
        // Only the part before the first hyphen is looked up. For "abc-12" at 30 with key "abc",
        // candidateEnd becomes 34, just past the hyphen, so matching goes on inside the same word.
        const size_t hyphen = word.find('-');
        if (hyphen != std::string::npos) word.resize(hyphen);
        Stem(word);
        const int32_t k = FindKey(word);
        if (k < 0) return true;
        keyIndex = k;
        keyPosition = w.position;
        found = 1;
        if (hyphen != std::string::npos) {
            candidateEnd = w.position + int32_t(hyphen) + 1;
            return false;
        }
        previousWasKey = true;
        return true;
    });
    return found;
}

// Tests all phrases of the key in a single walk over the words after it and keeps the longest that
// fits. The result is in phraseIndex and phraseEnd.
int Method::MatchRules(MapStringsUser& text, int32_t from, int32_t to, int32_t index) {
    if (index < 0 || size_t(index) >= keys.size()) return 0;
    const std::vector<Frase>& list = keys[size_t(index)].phrases;
    if (list.empty()) return 0;
    // A key whose only phrase is empty matches by itself, so no walk is needed and the phrase ends
    // where it began.
    if (list.size() == 1 && list[0].words.empty()) {
        phraseIndex = 0;
        phraseEnd = from;
        return 1;
    }
    size_t count = list.size();
    if (count > kMaxPhrases) count--;
    enum : uint8_t { kPending, kMatched, kFailed };
    std::vector<uint8_t> state(count);
    size_t pending = 0;
    for (size_t i = 0; i < count; i++) {
        // A phrase without words counts as matched from the start and wins only if no longer one
        // fits.
        state[i] = list[i].words.empty() ? kMatched : kPending;
        pending += state[i] == kPending;
    }
    // wordPositions[k]: where word k after the key starts.
    uint32_t seen = 0, recorded = 0;
    if (pending > 0) {
        WalkWords(text, from, to, [&](WalkedWord& w) {
            if (seen >= kSlots) return false;
            // The position is recorded before the test for pending phrases, so the word after the
            // last matched one is still noted. phraseEnd needs it; swapping the two steps would
            // send phraseEnd to the region's end.
            wordPositions[seen] = w.position;
            recorded = seen + 1;
            if (pending == 0) return false;
            std::string word(w.word);
            Stem(word);
            for (size_t i = 0; i < count; i++) {
                if (state[i] != kPending) continue;
                const std::vector<std::string>& words = list[i].words;
                // Each pending phrase has matched all words before 'seen', so one comparison per
                // word decides whether it fails, completes or stays pending.
                if (seen >= words.size() || words[seen] != word) {
                    state[i] = kFailed;
                    pending--;
                } else if (seen + 1 == words.size()) {
                    state[i] = kMatched;
                    pending--;
                }
            }
            seen++;
            return true;
        });
    }
    int32_t best = -1;
    // Only a strictly longer phrase replaces the best, so among equals the earlier one stays.
    for (size_t i = 0; i < count; i++)
        if (state[i] == kMatched && (best < 0 || list[i].words.size() > list[size_t(best)].words.size()))
            best = int32_t(i);
    if (best < 0) return 0;
    const size_t words = list[size_t(best)].words.size();
    phraseIndex = best;
    if (words == 0)
        phraseEnd = from;
    else
        phraseEnd = words < recorded ? wordPositions[words] : to;
    return 1;
}

// FindTarget gets the start and linkEnd by reference and may move both. The answer 1 means the
// phrase was resolved, not that a link was written: the result of the global PlaceLink is not
// looked at, and LinkSpan then skips the phrase.
int Method::PlaceLink(DocObjText& paragraph, MapStringsUser& text, int32_t regionEnd, int32_t index,
                      int32_t phrase, int32_t linkStart, int32_t end, int32_t& linkEnd) {
    int32_t start = linkStart;
    linkEnd = end;
    const uint32_t target = FindTarget(text, start, regionEnd, index, phrase, end, linkEnd);
    if (target == 0 || target == uint32_t(-1)) return 0;
    // A reference to the document being processed gets no link but still counts as handled.
    if (target != engine.CurrentNumber() && start < linkEnd)
        ::PlaceLink(uint32_t(start), uint32_t(linkEnd), target, paragraph, engine.Cited(), engine.CurrentDocument(),
                    engine.Database());
    return 1;
}

// The base finds nothing, so a kind that uses the generic walk has to override this to place
// links.
uint32_t Method::FindTarget(MapStringsUser&, int32_t&, int32_t, int32_t, int32_t, int32_t end, int32_t& linkEnd) {
    linkEnd = end;
    return 0;
}

// ---- the table of kinds

void RegisterMethodKind(int32_t kind, MethodFactory factory) {
    // A null factory removes the registration, after which a built-in kind of the same number
    // applies again.
    if (factory)
        Kinds()[kind] = factory;
    else
        Kinds().erase(kind);
}

// A registered factory takes precedence over the built-in one.
MethodFactory MethodKindFactory(int32_t kind) {
    auto it = Kinds().find(kind);
    return it == Kinds().end() ? BuiltInKind(kind) : it->second;
}

// ---- rule documents and searches

void AddStringCondition(Template& card, uint16_t field, const char* pattern, uint16_t mode) {
    auto condition = std::make_unique<StringCondition>(field);
    condition->SetPattern(pattern);
    condition->SetMode(mode);
    // The condition is released only after AddField returned, so it is still freed if that call
    // throws; afterwards the card is responsible for it. The two helpers below follow the same
    // order.
    card.AddField(condition.get());
    condition.release();
}

void AddLinkCondition(Template& card, uint16_t field, uint32_t target) {
    auto condition = std::make_unique<LinkCondition>(field);
    condition->Targets().Insert(target);
    card.AddField(condition.get());
    condition.release();
}

void AddDateCondition(Template& card, uint16_t field, uint32_t date) {
    auto condition = std::make_unique<DateCondition>();
    condition->SetFieldNumber(field);
    condition->SetFirstDate(date);
    condition->SetMode(0);
    card.AddField(condition.get());
    condition.release();
}

uint32_t SearchCard(Template& card, DocArray& found, DataBase* database, const DocArray* restriction) {
    // Cleared first, so even without a database the caller never sees results of an earlier
    // search.
    found.Clear();
    if (!database) return 0;
    const int n = card.SearchByTemplate(found, database, restriction, nullptr, nullptr);
    return n > 0 ? uint32_t(found.Count()) : 0;
}

// Picks the first document after sorting by field 7, then field 12. An empty list gives 0.
uint32_t FirstByDateAndNote(DocArray& documents, DataBase* database) {
    if (documents.Count() == 0) return 0;
    try {
        ShortArray fields;
        fields.Append(7);
        fields.Append(12);
        SortDocs sort(&fields, &documents, nullptr, database, nullptr, 0);
        // The sort advances one step per Refresh; the limit on steps keeps a sort that never turns
        // idle from hanging the caller.
        for (int steps = 0; sort.Refresh() != SortDocs::kIdle && steps < 1000000; steps++) {
        }
        if (const uint32_t first = sort.GetDocument(0)) return first;
    } catch (const Error&) {
        // An unsortable list keeps number order.
    }
    return documents.GetAt(0);
}

// Looks up a document by the name made of prefix and number: "L_TYP" and 0 give "L_TYP0". Several
// matches give 0 unless firstOfSeveral is set, in which case the first found is taken.
uint32_t FindServiceDocument(DataBase* database, const char* prefix, long number, bool firstOfSeveral) {
    char name[64];
    snprintf(name, sizeof name, "%s%ld", prefix, number);
    Template card(1);
    AddStringCondition(card, 6, name, 0);
    DocArray found;
    const uint32_t n = SearchCard(card, found, database);
    if (n == 1 || (firstOfSeveral && n > 1)) return found.GetAt(0);
    return 0;
}

// Feeds the document's first text field to the callback line by line, without line ends and cut to
// maxLine bytes. Lines starting with '/' are skipped, while empty lines are passed on. An error
// from reading the document is not caught here and reaches the caller.
void ReadRuleLines(DataBase* database, uint32_t document, uint32_t maxLine,
                   const std::function<bool(std::string& line)>& line) {
    Doc doc(database);
    doc.Read(document);
    auto* field = dynamic_cast<DocTextField*>(doc.FindFieldOfType(kTextFieldType));
    if (!field) return;
    for (uint32_t i = 0; i < field->Count(); i++) {
        auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(i));
        if (!paragraph) continue;
        MapStringsUser& text = paragraph->Text();
        std::string bytes(text.Length(), '\0');
        text.Seek(0);
        if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
        size_t at = 0;
        while (at < bytes.size()) {
            size_t stop = bytes.find('\n', at);
            // The last line may lack a line feed; it then runs to the end of the bytes, and 'at'
            // moves past the end to finish the loop.
            if (stop == std::string::npos) stop = bytes.size();
            std::string one = bytes.substr(at, stop - at);
            at = stop + 1;
            if (!one.empty() && one.back() == '\r') one.pop_back();
            if (one.size() > maxLine) one.resize(maxLine);
            if (!one.empty() && one[0] == '/') continue;
            // A false answer ends the lines of this paragraph only; the next paragraph is still
            // read.
            if (!line(one)) break;
        }
    }
}
