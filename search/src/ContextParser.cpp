// The context query's tokenizer and parser, its samples and stored form.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/UserDictionaries.h"
#include "database/wordindex/WordSample.h"
#include "search/ContextCondition.h"

namespace {

// Longer words are cut to this many bytes in the tokenizer, in AddWord and in FindWord alike; the
// three must agree or a lookup would miss its sample.
constexpr uint32_t kMaxQueryWord = 31;

// Keywords in Windows-1251 capitals.
struct QueryKeyword {
    const char* text;
    uint32_t token;
};
// Compared byte for byte with a word that ReadWord has already capitalized, so an entry in small
// letters would not match.
constexpr QueryKeyword kQueryKeywords[] = {
    {"\xC8", StringParcer::kAnd},                       // И
    {"AND", StringParcer::kAnd},
    {"\xC8\xCB\xC8", StringParcer::kOr},                // ИЛИ
    {"OR", StringParcer::kOr},
    {"NOT", StringParcer::kAndNot},
    {"\xCD\xC5\xD2", StringParcer::kAndNot},            // НЕТ
    {"NEAR", StringParcer::kNear},
    {"\xC1\xCB\xC8\xC7\xCA\xCE", StringParcer::kNear},  // БЛИЗКО
};

bool IsQuerySeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ':' || c == ';'; }

// Each character listed here must be skipped as a separator or handled by the switch in NextToken;
// otherwise ReadWord would return 0 and the tokenizer would stand still. A hyphen is not listed,
// so A-B is one word, while a hyphen at the start of a token is a distance.
bool EndsQueryWord(char c) { return c == 0 || c == ' ' || strchr("%()\\&|,;:\"", c) != nullptr; }

// A higher number binds tighter, so OR binds tighter than AND: A & B | C is read as A & (B | C).
// Tokens without a rank get 0.
uint32_t Precedence(uint32_t token) {
    switch (token) {
        case StringParcer::kAnd:
        case StringParcer::kAndNot:
            return 100;
        case StringParcer::kOr:
            return 200;
        case StringParcer::kNear:
        case StringParcer::kDistance:
            return 400;
        case StringParcer::kQuote:
            return 500;
        case StringParcer::kWord:
            return 1000;
        default:
            return 0;
    }
}

// A near or a distance counts as an operand because, once emitted, it stands for a finished group
// that another near can take.
bool IsOperand(uint32_t token) {
    return token == StringParcer::kNear || token == StringParcer::kDistance || token == StringParcer::kWord ||
           token == StringParcer::kQuote;
}

[[noreturn]] void FailParse(uint32_t id, uint32_t position, uint32_t length, uint32_t pattern) {
    throw ParcerError{uint16_t(id), uint16_t(position), uint16_t(length), uint16_t(pattern)};
}

}  // namespace

// --- Tokens ---

StringParcer::StringParcer(const ContextCondition& owner) : condition(owner) {}

// Stores the capitalized word, cut to 31 bytes, but returns its full length. A word of 40 bytes is
// kept as 31 and skipped as 40, so its tail does not turn into a second word.
uint32_t StringParcer::ReadWord(uint32_t from) {
    uint32_t end = from;
    while (!EndsQueryWord(text[end])) ++end;
    const uint32_t kept = std::min(end - from, kMaxQueryWord);
    memcpy(word, text + from, kept);
    word[kept] = 0;
    condition.ToUpper(word);
    return end - from;
}

// Returns one token per call. Besides what is typed it gives implicit tokens of length 0: a pair
// of brackets round each pattern, an OR between patterns and an AND between neighbouring operands.
// The patterns "A B" and "C" come out as (A & B) | (C). State 0 opens a pattern, 1 reads it and 3
// follows its end.
uint32_t StringParcer::NextToken(uint32_t& position, uint32_t& length, int phraseMode) {
    length = 0;
    if (state == 0) {
        position = 0;
        text = condition.GetPattern(pattern);
        if (!text) return kEnd;
        at = 0;
        state = 1;
        operandEnded = false;
        return kOpen;
    }
    if (state == 3) {
        position = at;
        if (pattern + 1 >= condition.GetPatternCount()) {
            text = nullptr;
            return kEnd;
        }
        ++pattern;
        state = 0;
        return kOr;
    }
    while (IsQuerySeparator(text[at])) ++at;
    position = at;
    const char c = text[at];
    if (!c) {
        state = 3;
        return kClose;
    }
    auto single = [&](uint32_t token, bool ends) {
        ++at;
        length = 1;
        operandEnded = ends;
        return token;
    };
    switch (c) {
        case '&':
            return single(kAnd, false);
        case '|':
            return single(kOr, false);
        case '%':
            return single(kAndNot, false);
        case ')':
            return single(kClose, true);
        case '-':
        case '\\': {
            // Takes the digits along with the sign; EmitElement reads the number from the pattern
            // text later. A sign without digits is a token of length 1.
            uint32_t n = 1;
            while (text[at + n] >= '0' && text[at + n] <= '9') ++n;
            at += n;
            length = n;
            operandEnded = false;
            return c == '-' ? kDistance : kNear;
        }
        case '(':
        case '"':
            if (c == '"' && phraseMode) return single(kQuote, true);  // the closing quote
            // The bracket or quote is not consumed: this call gives the AND, and the next one
            // finds the same character with the flag down and returns it.
            if (!phraseMode && operandEnded) {
                operandEnded = false;
                return kAnd;
            }
            return single(c == '"' ? kQuote : kOpen, false);
        default:
            break;
    }
    const uint32_t span = ReadWord(at);
    if (!phraseMode) {
        // Inside quotes the keywords are ordinary words, so "NOT" in a phrase is searched for.
        for (const QueryKeyword& keyword : kQueryKeywords) {
            if (strcmp(word, keyword.text) == 0) {
                at += span;
                length = span;
                operandEnded = false;
                return keyword.token;
            }
        }
    }
    // A stop word keeps the operand flag: the AND comes before the next word.
    if (!strpbrk(word, "*?") && condition.IsStopWord(word)) {
        at += span;
        length = span;
        return kStopWord;
    }
    // As with brackets, the position stays put, and the next call reads this word again and
    // returns it.
    if (!phraseMode && operandEnded) {
        operandEnded = false;
        return kAnd;
    }
    at += span;
    length = span;
    operandEnded = true;
    return kWord;
}

// --- The condition ---

ContextCondition::ContextCondition() = default;
ContextCondition::~ContextCondition() = default;

// Read must take the fields in this same order, including the zero word after mode.
void ContextCondition::Write(Stream& stream, DataBaseVolume* target) {
    WriteU16(stream, mode);
    WriteU16(stream, 0);
    ConditionWithString::Write(stream, target);
}

void ContextCondition::Read(Stream& stream) {
    mode = ReadU16(stream);
    ReadU16(stream);
    ConditionWithString::Read(stream);  // marks the list changed
}

const LanguageSpecificInfo* ContextCondition::Language() const {
    return database ? database->GetLanguageInfo() : &DefaultLanguageInfo();
}

UserDictionaries* ContextCondition::Dictionaries() const { return database ? &database->Dictionaries() : nullptr; }

void ContextCondition::ToUpper(char* word) const { Language()->ToUpper(word, uint32_t(strlen(word))); }

// Without a database no word is a stop word.
bool ContextCondition::IsStopWord(const char* word) const {
    if (!database) return false;
    char copy[kMaxQueryWord + 1] = {};
    memcpy(copy, word, strnlen(word, kMaxQueryWord));
    return database->Dictionaries().IsStopWord(copy) != 0;
}

// Leaves a badly formed query unreported. The list stays marked as changed, so a later Compile
// parses it again and throws the error.
void ContextCondition::Prepare(DataBase* db) { ParseFor(db, true); }

void ContextCondition::Compile(DataBase* db) { ParseFor(db, false); }

void ContextCondition::ParseFor(DataBase* db, bool quiet) {
    // Another database may have other letters, stop words and forms.
    if (db != database) changed = 1;
    database = db;
    StringParcer parser(*this);
    try {
        Parse(parser);
    } catch (const ParcerError&) {
        if (!quiet) throw;
    }
}

// The chosen hits are left alone, so that Parse can apply them to the new samples and nears.
void ContextCondition::ClearParse() {
    samples.clear();
    commands.clear();
    nears.clear();
    cursor = 0;
    memset(firstLetters, 0, sizeof firstLetters);
}

// --- Samples ---

int32_t ContextCondition::FindSample(const WordSample& key) const {
    // The samples are sorted by text and then by kind. This order must match the one AddWord
    // inserts by, or the binary search would miss words that are there.
    auto less = [](const std::unique_ptr<WordSample>& a, const WordSample& b) {
        const int c = strcmp(a->Text(), b.Text());
        return c < 0 || (c == 0 && a->SampleKind() < b.SampleKind());
    };
    auto it = std::lower_bound(samples.begin(), samples.end(), key, less);
    if (it == samples.end() || strcmp((*it)->Text(), key.Text()) != 0 || (*it)->SampleKind() != key.SampleKind())
        return -1;
    return int32_t(it - samples.begin());
}

// Marks the bytes a matching word can start with. With forms, each form adds its own first byte,
// as it may differ from the typed word's. A mask that opens with a wildcard can start with
// anything, so the whole table is set. The casts keep letters above 127 from becoming negative
// indexes.
void ContextCondition::SetFirstLetters(const WordSample& sample) {
    if (sample.Forms() && sample.Forms()->Count()) {
        for (const WordFormEntry& form : *sample.Forms()) firstLetters[uint8_t(form.text[0])] = true;
    } else if (sample.SampleKind() == WordSample::kMask && sample.PrefixLength() == 0) {
        memset(firstLetters, 1, sizeof firstLetters);
    } else {
        firstLetters[uint8_t(sample.Text()[0])] = true;
    }
}

// Returns 1 when the word is added, already present or a stop word, which gets no sample, and 0
// when it cannot be searched for.
int ContextCondition::AddWord(const char* word) {
    char upper[kMaxQueryWord + 1] = {};
    memcpy(upper, word, strnlen(word, kMaxQueryWord));
    ToUpper(upper);
    const size_t length = strlen(upper);
    const bool wildcard = strpbrk(upper, "*?") != nullptr;
    if (!wildcard && IsStopWord(upper)) return 1;
    const char* dot = strchr(upper, '.');
    // A dot may only be the last character and not the only one: "AB." passes, "A.B" and "." do
    // not.
    if (length == 0 || (dot && (dot[1] != 0 || dot == upper))) return 0;
    auto sample = std::make_unique<WordSample>();
    static UserDictionaries none;  // a condition without a database asks no morphology
    sample->SetWithForms(upper, database ? database->Dictionaries() : none);
    if (FindSample(*sample) >= 0) return 1;
    SetFirstLetters(*sample);
    auto less = [](const std::unique_ptr<WordSample>& a, const std::unique_ptr<WordSample>& b) {
        const int c = strcmp(a->Text(), b->Text());
        return c < 0 || (c == 0 && a->SampleKind() < b->SampleKind());
    };
    // An insertion shifts the indexes of the samples after it, so no index may be stored until
    // every word of the query has been added.
    samples.insert(std::upper_bound(samples.begin(), samples.end(), sample, less), std::move(sample));
    return 1;
}

int32_t ContextCondition::FindWord(const char* word) const {
    char upper[kMaxQueryWord + 1] = {};
    memcpy(upper, word, strnlen(word, kMaxQueryWord));
    ToUpper(upper);
    WordSample key;
    // The key must get the same text and kind as SetWithForms gave the sample, since both are
    // compared.
    key.SetText(upper);
    return FindSample(key);
}

// --- Parsing ---

uint16_t ContextCondition::AddNear(const NearOperation& near) {
    // An equal near is reused, so a group typed twice is one term. Operands are compared up to the
    // first unused slot. The phrase "A B" and A -2 B share an entry: both are ordered, with
    // distance 2 and the same two words.
    for (size_t i = 0; i < nears.size(); ++i) {
        const NearOperation& other = nears[i];
        if (other.distance != near.distance || other.ordered != near.ordered) continue;
        bool same = true;
        for (uint32_t k = 0; k < kMaxPhraseWords && same; ++k) {
            const NearOperand &a = other.operands[k], &b = near.operands[k];
            same = a.index == b.index && (a.index == kUnused || a.isNear == b.isNear);
            if (a.index == kUnused) break;
        }
        if (same) return uint16_t(i);
    }
    nears.push_back(near);
    return uint16_t(nears.size() - 1);
}

// Appends one element to the postfix commands. Operands must have been emitted before their
// operator, which the parser's stack sees to.
void ContextCondition::EmitElement(const StringParcer::ParceElement& element, StringParcer& parser) {
    EvalCommand command{uint16_t(element.token), uint16_t(element.pattern), uint16_t(element.position),
                        uint16_t(element.length), uint16_t(element.operand)};
    switch (element.token) {
        case StringParcer::kWord:
            // The word is read again from the pattern by its position. The first pass made a
            // sample for each word, so a failed lookup is an internal error and not the user's. A
            // phrase of one word comes with its index set, because its span includes the quotes.
            if (element.operand == kUnused) {
                const char* text = GetPattern(element.pattern);
                char word[kMaxQueryWord + 1] = {};
                if (text) memcpy(word, text + element.position, std::min<uint32_t>(element.length, kMaxQueryWord));
                const int32_t index = FindWord(word);
                if (index < 0) ThrowError(kErrInternal, 0);
                command.operand = uint16_t(index);
            }
            break;
        case StringParcer::kNear:
        case StringParcer::kDistance: {
            const size_t n = commands.size();
            // A near needs two finished operands right before it. In A \2 (B | C) the last command
            // is the OR, so the query is refused.
            if (n < 2 || !IsOperand(commands[n - 2].token) || !IsOperand(commands[n - 1].token))
                FailParse(722, element.position, element.length, element.pattern);
            NearOperation near;
            for (NearOperand& slot : near.operands) slot = {0, kUnused};
            uint32_t distance = 0;
            const char* text = GetPattern(element.pattern);
            // Keywords carry no digits; "\" and "-" may.
            const bool digits = text && (text[element.position] == '\\' || text[element.position] == '-');
            // The value is capped at 65535 after each digit, so a long number cannot overflow.
            // "\5" gives 5, while "\", "\0" and NEAR give 1.
            for (uint32_t i = 1; digits && i < element.length; ++i)
                distance = std::min<uint32_t>(distance * 10 + uint32_t(text[element.position + i] - '0'), 0xFFFF);
            near.distance = uint16_t(distance ? distance : 1);
            near.ordered = element.token == StringParcer::kDistance;
            for (int k = 0; k < 2; ++k) {
                const EvalCommand& operand = commands[n - 2 + size_t(k)];
                // The operand is an index into samples for a word and into nears for anything
                // else; isNear tells which.
                near.operands[k] = {operand.token != StringParcer::kWord ? 1u : 0u, operand.operand};
            }
            command.operand = AddNear(near);
            // The two operands now live in the near, so one command replaces them and evaluation
            // sees a single operand.
            commands.resize(n - 2);
            break;
        }
        case StringParcer::kOpen:
            FailParse(721, element.position, element.length, element.pattern);
        default:
            break;
    }
    (void)parser;
    commands.push_back(command);
}

// Emits stacked elements that bind tighter than the one arriving, down to the open bracket. Equal
// ranks stay, so equal operators group from the right: A & B % C becomes A B C % &, that is A & (B
// % C).
void ContextCondition::PopTo(StringParcer& parser, uint32_t precedence) {
    while (!parser.stack.empty()) {
        const StringParcer::ParceElement top = parser.stack.back();
        if (top.token == StringParcer::kOpen || Precedence(top.token) <= precedence) break;
        parser.stack.pop_back();
        EmitElement(top, parser);
    }
}

// Called once the opening quote has been read; consumes the tokens up to the closing one. The end
// of the pattern gives a token that is not a word, so an unclosed phrase fails.
void ContextCondition::ParsePhrase(StringParcer& parser, uint32_t quotePosition) {
    const uint32_t pattern = parser.PatternNumber();
    uint16_t words[kMaxPhraseWords];
    uint32_t count = 0;
    uint32_t position = 0, length = 0;
    for (;;) {
        const uint32_t token = parser.NextToken(position, length, 1);
        // Stop words leave no gap: the words on both sides become neighbouring operands.
        if (token == StringParcer::kStopWord) continue;
        if (token == StringParcer::kQuote) break;
        if (token != StringParcer::kWord) FailParse(720, position, length, pattern);
        if (count == kMaxPhraseWords) FailParse(720, quotePosition, 1, pattern);
        const int32_t index = FindWord(parser.Word());
        if (index < 0) ThrowError(kErrInternal, 0);
        words[count++] = uint16_t(index);
    }
    // Reached for empty quotes and for quotes that hold nothing but stop words.
    if (count == 0) FailParse(724, position, length, pattern);
    // Covers both quotes: opened at 4 and closed at 15, the span is 15 + 1 - 4 = 12.
    const uint32_t span = position + length - quotePosition;
    if (count == 1) {
        PopTo(parser, Precedence(StringParcer::kWord));
        parser.stack.push_back({StringParcer::kWord, quotePosition, span, pattern, words[0]});
        return;
    }
    PopTo(parser, Precedence(StringParcer::kNear));
    NearOperation near;
    near.distance = 2;
    near.ordered = 1;
    for (uint32_t k = 0; k < kMaxPhraseWords; ++k) near.operands[k] = {0, k < count ? words[k] : uint16_t(kUnused)};
    parser.stack.push_back({StringParcer::kQuote, quotePosition, span, pattern, AddNear(near)});
}

// Counts operands as the evaluator's stack would: A B & goes 1, 2, 1. An operator with fewer than
// two, or more than one operand left over, is refused. No operands at all is accepted, because an
// empty query restricts nothing.
void ContextCondition::Validate() const {
    int32_t operands = 0;
    for (const EvalCommand& command : commands) {
        if (command.token == StringParcer::kEnd) break;
        // Relies on the two-sided operators having the lowest token values; a new token numbered
        // among them would be counted as one.
        if (command.token <= StringParcer::kAndNot) {
            if (operands < 2) FailParse(724, command.position, command.length, command.pattern);
            --operands;
        } else if (IsOperand(command.token)) {
            ++operands;
        }
    }
    if (operands > 1) FailParse(725, 0, 0, 0);
}

void ContextCondition::Parse(StringParcer& parser) {
    if (!changed) return;
    ClearParse();

    // First pass: a sample for every word, phrases read in phrase mode so
    // that keywords inside quotes are words.
    {
        StringParcer words(*this);
        int phrase = 0;
        bool typed = false;  // something besides the implicit tokens
        for (;;) {
            uint32_t position = 0, length = 0;
            const uint32_t token = words.NextToken(position, length, phrase);
            if (token == StringParcer::kEnd) break;
            typed |= length != 0;
            // The implicit bracket marks a new pattern, so a quote left open in the previous one
            // does not run on. A typed bracket has length 1 and changes nothing.
            if (token == StringParcer::kOpen && length == 0) phrase = 0;
            if (token == StringParcer::kQuote) phrase = !phrase;
            if (token == StringParcer::kWord && !AddWord(words.Word()))
                FailParse(727, position, length, words.PatternNumber());
        }
        // A query of stop words or operators alone is an error, while an empty one passes.
        if (typed && samples.empty()) FailParse(726, 0xFFFF, 0xFFFF, 0xFFFF);
    }

    // Second pass: operator precedence into postfix commands.
    for (;;) {
        uint32_t position = 0, length = 0;
        const uint32_t token = parser.NextToken(position, length, 0);
        const uint32_t pattern = parser.PatternNumber();
        switch (token) {
            case StringParcer::kStopWord:
                break;
            case StringParcer::kQuote:
                ParsePhrase(parser, position);
                break;
            // Also ends each pattern. With an extra typed bracket, as in A), the typed one takes
            // the implicit opening bracket, and the implicit one then finds the stack empty.
            case StringParcer::kClose:
                for (;;) {
                    if (parser.stack.empty()) FailParse(721, position, length, pattern);
                    const StringParcer::ParceElement top = parser.stack.back();
                    parser.stack.pop_back();
                    if (top.token == StringParcer::kOpen) break;
                    EmitElement(top, parser);
                }
                break;
            case StringParcer::kOpen:
                parser.stack.push_back({token, position, length, pattern, kUnused});
                break;
            case StringParcer::kEnd:
                while (!parser.stack.empty()) {
                    const StringParcer::ParceElement top = parser.stack.back();
                    parser.stack.pop_back();
                    // With a missing bracket, as in (A, the pattern's end closes the typed bracket
                    // and the implicit one is left here.
                    if (top.token == StringParcer::kOpen) FailParse(721, top.position, top.length, top.pattern);
                    EmitElement(top, parser);
                }
                // The end mark makes the list at least one long, so a size of 1 means a query
                // without conditions.
                commands.push_back({StringParcer::kEnd, 0, 0, 0, uint16_t(kUnused)});
                Validate();
                // Cleared only after every check has passed; a failed parse stays marked and is
                // done again on the next call.
                changed = 0;
                ApplyHits();
                return;
            default:  // operators and words
                // Words go through the stack too and are emitted when the next operator arrives: A
                // | B & C becomes A B | C &.
                PopTo(parser, Precedence(token));
                parser.stack.push_back({token, position, length, pattern, kUnused});
                break;
        }
    }
}

// Splits the query into typed pieces without building samples or commands, so a query that would
// not parse can be split as well.
void ContextCondition::ParseElements(DataBase* db, std::vector<StringToken>& out) {
    database = db;
    StringParcer parser(*this);
    int phrase = 0;
    for (;;) {
        uint32_t position = 0, length = 0;
        const uint32_t token = parser.NextToken(position, length, phrase);
        if (token == StringParcer::kEnd) break;
        if (token == StringParcer::kOpen && length == 0) phrase = 0;
        if (token == StringParcer::kQuote) phrase = !phrase;
        uint32_t kind = StringToken::kOperator;
        if (token == StringParcer::kWord)
            kind = strpbrk(parser.Word(), "*?.") ? StringToken::kMaskWord : StringToken::kWord;
        else if (token == StringParcer::kStopWord)
            kind = StringToken::kStopWord;
        // Implicit tokens come out too, as operators of length 0. Positions count from the start
        // of each token's own pattern, and the pattern number is not passed on.
        out.push_back({kind, uint16_t(position), uint16_t(length)});
    }
}

// --- Terms ---

void ContextCondition::TermText(uint32_t term, std::string& out) const {
    // Nested nears are written out in place, and each word is followed by a space, the last one
    // included.
    for (const NearOperand& operand : nears[term].operands) {
        if (operand.index == kUnused) break;
        if (operand.isNear) {
            TermText(operand.index, out);
        } else {
            out += samples[operand.index]->Text();
            out += ' ';
        }
    }
}

// Uses the numbering of CollectHighlightWords, nears first and then samples. An unknown term gives
// an empty string, and a size of 0 writes nothing.
void ContextCondition::GetTermText(uint32_t term, char* buffer, uint32_t size) const {
    if (!size) return;
    std::string text;
    if (term < nears.size()) {
        text = "\"";
        TermText(term, text);
        text += '"';
        // The dots and the quote take 4 bytes and the ending zero 1: with size 12, 7 characters
        // are kept, and 7 + 4 + 1 = 12. Below size 5 no text is kept, and the cut further down
        // shortens the dots.
        if (text.size() >= size) text = text.substr(0, size >= 5 ? size - 5 : 0) + "...\"";
    } else if (term - nears.size() < samples.size()) {
        text = samples[term - nears.size()]->Text();
    }
    text = text.substr(0, size - 1);
    memcpy(buffer, text.c_str(), text.size() + 1);
}

// --- Copies ---

void CopyContextConditions(TavrixFields& from, TavrixFields& to) {
    for (TavrixField* f = from.FirstField(); f; f = from.NextField(f)) {
        auto* condition = dynamic_cast<ContextCondition*>(f);
        // Only conditions numbered above 32766 are copied; those on ordinary fields stay behind.
        if (!condition || condition->FieldNumber() <= 32766) continue;
        VirtualText stored;
        // The copy is made through the stored form, so it carries only what Write saves. Its
        // samples and commands do not come along, and it has to be compiled before use.
        condition->Write(stored, nullptr);
        stored.Seek(0);
        auto copy = std::make_unique<ContextCondition>();
        copy->Read(stored);
        copy->SetFieldNumber(kAnyAttribute);
        // The pointer is given up only after AddField returns, so if that throws, the copy is
        // still freed here.
        to.AddField(copy.get());
        copy.release();
    }
}
