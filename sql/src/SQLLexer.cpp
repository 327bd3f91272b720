// SQLLexer: cuts a statement into tokens, with keywords and function names from a FixedVocabulary and the date
// escapes.
#include "sql/SQLLexer.h"

#include <cstring>

#include "SQLErrors.h"

namespace {

// Matching is exact, so only upper-case spellings are keywords; "select" comes out as an
// identifier. Each code is returned unchanged as the token code, and 0 must stay unused because
// Lookup returns it for a miss.
const FixedVocabulary::Word kKeywords[] = {
    {"SELECT", 1},  {"ALL", 2},      {"DISTINCT", 3}, {"FROM", 4},    {"WHERE", 5},   {"ORDER", 6},
    {"BY", 7},      {"AS", 58},      {"OR", 8},       {"AND", 9},     {"IS", 10},     {"NOT", 11},
    {"FALSE", 12},  {"TRUE", 13},    {"ASC", 55},     {"DESC", 56},   {"BETWEEN", 14}, {"LIKE", 15},
    {"UPDATE", 41}, {"DELETE", 42},  {"NULL", 43},    {"JOIN", 46},   {"CROSS", 47},  {"INNER", 48},
    {"OUTER", 49},  {"UNION", 50},   {"LEFT", 51},    {"RIGHT", 52},  {"FULL", 53},   {"NATURAL", 57},
    {"USING", 54},  {"OID", 59},
};
const FixedVocabulary::Word kFunctions[] = {{"ASCII", 1}, {"RTF", 2}};

bool IsBlank(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The underscore ends a word, so A_B is read as three tokens: A, the underscore and B. strchr also
// finds the terminator when asked for 0, so the c != 0 test keeps a NUL byte from ending a word.
bool EndsWord(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c != 0 && strchr("\"'%&()*+,-./:;<=>?_|", c));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Entries point into the caller's word table instead of copying it, so the table must outlive the
// vocabulary. Words beyond the capacity of entries are left out.
FixedVocabulary::FixedVocabulary(const Word* words, uint32_t count) {
    if (count > sizeof entries / sizeof entries[0]) count = sizeof entries / sizeof entries[0];
    for (uint32_t i = 0; i < count; i++) {
        uint32_t chain = Chain(words[i].word);
        // The new entry goes in front of its chain, so of two equal words the later one would be
        // found.
        entries[i] = {&words[i], chains[chain]};
        chains[chain] = &entries[i];
    }
}

uint32_t FixedVocabulary::Chain(const char* word) {
    // XOR ignores order, so anagrams share a chain and Lookup must still compare the text. For
    // "OR", 13 ^ 180 ^ 183 gives 14, hence chain 14. The bytes are read unsigned so that
    // characters above 127 count the same on every platform.
    uint8_t hash = 13;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p; p++) {
        hash ^= uint8_t((*p + 613) % 256);
    }
    return hash & 31;
}

int32_t FixedVocabulary::Lookup(const char* word) const {
    for (const Entry* e = chains[Chain(word)]; e; e = e->next) {
        if (strcmp(e->word->word, word) == 0) return e->word->code;
    }
    return 0;
}

const FixedVocabulary& KeywordVocabulary() {
    // Built at the first call and then shared; the language guarantees that concurrent first calls
    // build it once.
    static const FixedVocabulary vocabulary(kKeywords, sizeof kKeywords / sizeof kKeywords[0]);
    return vocabulary;
}

const FixedVocabulary& FunctionVocabulary() {
    static const FixedVocabulary vocabulary(kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
    return vocabulary;
}

int32_t SQLLexer::LookupKeyword(const char* word) {
    int32_t code = KeywordVocabulary().Lookup(word);
    return code ? code : kTokIdentifier;
}

// Copies a quoted text up to its closing mark (or the end of the text).
int32_t SQLLexer::ScanQuoted(char close, char* buffer, int32_t start) {
    const char* s = text.CStr();
    uint32_t end = text.Length();
    uint32_t n = 0;
    // The opening mark has already been read. A doubled mark is no escape: 'it''s' gives two
    // literals, it and s.
    while (position < end && s[position] != close) {
        // Tested before the write so that the terminator still fits. Quoted text that is too long
        // is an error, while a long plain word is cut.
        if (n == kMaxTokenText) throw SQLSyntaxError(4, start);
        buffer[n++] = s[position++];
    }
    buffer[n] = 0;
    if (position < end) position++;
    // Double quotes bypass the keyword table, so "ORDER" in double quotes can name a column.
    return close == '"' ? kTokIdentifier : kTokLiteral;
}

// After "{": keyword, blanks, 'text', anything up to "}".
int32_t SQLLexer::ScanEscape(char* buffer, int32_t start) {
    const char* s = text.CStr();
    uint32_t end = text.Length();
    char keyword[kMaxTokenText + 1];
    uint32_t n = 0;
    // The quote is among the stop characters, so no blank is needed between the keyword and the
    // text.
    while (position < end && !strchr(" '\t\r\n", s[position])) {
        if (n == kMaxTokenText) throw SQLSyntaxError(4, start);
        keyword[n++] = s[position++];
    }
    keyword[n] = 0;
    while (position < end && strchr(" \t\r\n", s[position])) position++;
    if (position >= end || s[position] != '\'') throw SQLEscapeError(1, keyword);
    position++;
    n = 0;
    while (position < end && s[position] != '\'') {
        if (n == kMaxTokenText) throw SQLSyntaxError(4, start);
        buffer[n++] = s[position++];
    }
    buffer[n] = 0;
    // Unlike ScanQuoted, a missing closing quote is an error here.
    if (position >= end) throw SQLEscapeError(1, keyword);
    position++;
    while (position < end && s[position] != '}') position++;
    if (position >= end) throw SQLEscapeError(1, keyword);
    position++;
    // The keyword is judged last, so a malformed escape reports code 1 whatever its keyword. Only
    // the shape is checked here; ParseDate checks the text.
    if (strcmp(keyword, "d") != 0) throw SQLEscapeError(2, keyword);
    return kTokDate;
}

int32_t SQLLexer::ScanToken(char* buffer) {
    const char* s = text.CStr();
    uint32_t end = text.Length();
    buffer[0] = 0;
    // Taken before blanks are skipped, so errors raised with start may point at the blanks in
    // front of the token.
    int32_t start = int32_t(position);
    while (position < end && IsBlank(s[position])) position++;
    if (position >= end) return kTokEnd;
    char c = s[position++];
    // Operators of two characters keep only this first one in buffer; callers must tell them apart
    // by the code.
    buffer[0] = c;
    buffer[1] = 0;
    switch (c) {
        case '"':
        case '\'':
            return ScanQuoted(c, buffer, start);
        case '%': return kTokPercent;
        case '&': return kTokAmpersand;
        case '(': return kTokOpen;
        case ')': return kTokClose;
        case '+': return kTokPlus;
        case ',': return kTokComma;
        case '-': return kTokMinus;
        case '.': return kTokPoint;
        case '/': return kTokSlash;
        case ':': return kTokColon;
        case ';': return kTokSemicolon;
        case '>': return kTokGreater;
        case '?': return kTokQuestion;
        case '_': return kTokUnderscore;
        case '|': return kTokBar;
        case '*':
            if (position < end && s[position] == '=') {
                position++;
                return kTokStarEqual;
            }
            return kTokStar;
        case '<':
            if (position < end && s[position] == '>') {
                position++;
                return kTokNotEqual;
            }
            return kTokLess;
        case '=':
            if (position < end) {
                char next = s[position];
                // The second character picks the operator: =* , =< or =>. Anything else stays
                // unread and the plain equal sign is returned.
                int32_t code = next == '*' ? kTokEqualStar : next == '<' ? kTokLessEqual : next == '>' ? kTokGreaterEqual : 0;
                if (code) {
                    position++;
                    return code;
                }
            }
            return kTokEqual;
        case '{':
            return ScanEscape(buffer, start);
        default:
            break;
    }
    // A word: the first 255 characters are kept, the rest read and dropped.
    uint32_t n = 1;
    while (position < end && !EndsWord(s[position])) {
        if (n < kMaxTokenText) buffer[n++] = s[position];
        position++;
    }
    buffer[n] = 0;
    // A word that starts with a digit must be digits throughout: 12 is a number, 12A raises error
    // 9. A point ends the word, so 1.5 becomes 1, a point and 5.
    if (IsDigit(buffer[0])) {
        for (uint32_t i = 0; i < n; i++) {
            if (!IsDigit(buffer[i])) throw SQLSyntaxError(9, int32_t(position));
        }
        return kTokNumber;
    }
    return LookupKeyword(buffer);
}

int32_t SQLLexer::NextToken(char* buffer, int32_t* offset) {
    if (pushed.Count()) {
        // The last token pushed comes out first. It is copied into current as well, so PushBack
        // works on a replayed token just as on a scanned one.
        current = pushed[pushed.Count() - 1];
        pushed.Remove(pushed.Count() - 1, 1);
    } else {
        current.offset = int32_t(position);
        current.code = ScanToken(current.text);
    }
    // The caller's buffer needs room for kMaxTokenText characters and the terminator.
    if (buffer) memcpy(buffer, current.text, strlen(current.text) + 1);
    if (offset) *offset = current.offset;
    return current.code;
}

int32_t SQLLexer::NextToken(KString& buffer, int32_t* offset) {
    int32_t code = NextToken(nullptr, offset);
    buffer.Assign(current.text);
    return code;
}

// current is left as it is, so two calls without a read between them would deliver the same token
// twice.
void SQLLexer::PushBack() { PushToken(current); }

// To replay a sequence in its order, push its last token first, as ParseSelect does.
void SQLLexer::PushToken(const Token& token) {
    pushed.Grow(1);
    pushed[pushed.Count() - 1] = token;
}
