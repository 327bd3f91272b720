// LegalMethod: a document-type phrase followed by number, date or quoted title, resolved through the "L_TYP"
// rule tables to the cited act.
#include "LegalMethod.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "autolink/AutoLinker.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/wordindex/SplitWords.h"
#include "docmodel/DocObjText.h"
#include "search/ContextCondition.h"

namespace {

// Marks a word without a usable code. Zero cannot serve for this, because it fills the unused
// places behind a phrase's codes.
constexpr uint32_t kNoCode = 0xFFFFFFFF;
constexpr uint16_t kTypeLinkField = 4;   // acts: the type document
constexpr uint16_t kBodyLinkField = 5;   // acts: the issuing body
constexpr uint16_t kNumberField = 6;
constexpr uint16_t kDateField = 7;
constexpr uint16_t kTitleField = 1;
constexpr uint16_t kBodyAttribute = 5;
constexpr int32_t kTitleSpan = 300;

constexpr char kReading[] = "\xD7\xF2\xE5\xED\xE8\xE5 \xE8\xF1\xF5\xEE\xE4\xED\xFB\xF5 \xE4\xE0\xED\xED\xFB\xF5";
constexpr char kNotAdded[] =
    "  **MakeTypes()  \xCD\xC5 \xE4\xEE\xE1\xE0\xE2\xEB\xE5\xED\xFB \xE2 \xEC\xE0\xF1\xF1\xE8\xE2 cdb=%ld "
    "number=%ld(%ld) solv=%d (%ld,%ld,%ld,%ld,%ld,%ld) s=<%s>\n";
constexpr char kTableFull[] =
    "  ********* !!! MakeTypes()  \xE4\xEE\xF1\xF2\xE8\xE3\xED\xF3\xF2 \xEF\xF0\xE5\xE4\xE5\xEB "
    "\xEC\xE0\xF1\xF1\xE8\xE2\xE0 %d \n";

constexpr char kZa[] = "\xC7\xC0";                                          // ЗА
constexpr char kGd[] = "\xC3\xC4";                                          // ГД
constexpr char kOt[] = "\xCE\xD2";                                          // ОТ
constexpr char kApproved[] = "\xD3\xD2\xC2\xC5\xD0\xC6\xC4\xC5\xCD\xCD\xDB";  // УТВЕРЖДЕННЫ
const char* const kNumberParts[] = {"\xCD\xCE\xCC", "NO", "\xB9", "\xCD\xD0"};  // НОМ NO № НР

// The bytes 0x91 to 0x94 are the curly quotes of Windows-1251. The parameter is unsigned so that
// they do not compare as negative numbers.
bool IsQuote(uint8_t c) { return c == '"' || c == '\'' || (c >= 0x91 && c <= 0x94); }

// Orders code lists element by element. The table is sorted by this order and searched with it; a
// smaller n compares just the beginnings, which AnyBegins relies on.
int CompareCodes(const uint32_t* a, const uint32_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Keeps the progress display open for the lifetime of the object. Each hook may be unset, and the
// destructor closes the display also when reading the tables throws.
struct Status {
    Status(const char* text, uint32_t total) {
        if (auto begin = GetDataBaseHooks().beginStatusProgress) begin(text, "", total);
    }
    void Step(const char* text, uint32_t done) {
        if (auto step = GetDataBaseHooks().stepStatusProgress) step(text, done);
    }
    ~Status() {
        if (auto end = GetDataBaseHooks().endStatusProgress) end();
    }
};

}  // namespace

LegalMethod::LegalMethod(AutoLinker& engine, int32_t key) : Method(engine, 1, key) {
    try {
        // InitLegalDat answers 1 even when a table is absent, so notReady is set here only by an
        // Error.
        notReady = !LoadRules();
    } catch (const Error&) {
        notReady = 1;
    }
}

int LegalMethod::LoadRules() { return InitLegalDat(key); }

int LegalMethod::InitLegalDat(int32_t rulesKey) {
    AutoLinker::Log(" **** InitLegalDat:\n");
    types.clear();
    codes.clear();
    Status status(kReading, 4);
    status.Step(" 1 ", 1);
    // Table 0 goes first on purpose of precedence: MakeTypes keeps the entry already present, so a
    // phrase in both tables has the meaning given by table 0.
    MakeTypes(0);
    status.Step(" 2 ", 2);
    MakeTypes(rulesKey);
    status.Step(" 4 ", 4);
    return 1;
}

// Turns a word into the number by which phrases are compared. The rule phrases and the words of
// the text both pass through here, so a change affects both sides alike. The caller's word is
// replaced by its stem.
uint32_t LegalMethod::WordCode(std::string& word) const {
    Stem(word);
    std::string hashed = word;
    // Bytes 3 to 5 are overwritten by the three bytes behind them, as far as those exist:
    // "ABCDEFGH" is hashed as "ABCGHFGH". Words under 8 or over 45 bytes are hashed unchanged.
    if (hashed.size() >= 8 && hashed.size() <= 45)
        for (size_t i = 3; i < 6 && i + 3 < hashed.size(); i++) hashed[i] = hashed[i + 3];
    uint32_t code = HashWord(hashed.c_str());
    if (code == 0 || code == kNoCode) return kNoCode;
    const size_t hyphen = word.find('-');
    // The part from the hyphen on gets a share in the code. The low 16 bits come from the tail
    // alone: code 0x12345678 with tail hash 0x000ABCD0 gives 0x1234ABCD.
    if (hyphen != std::string::npos && word.size() >= 9) {
        const uint32_t tail = HashWord(word.c_str() + hyphen);
        if (tail != 0) code = (tail >> 4) | (code & 0xFFFF0000u);
    }
    return code;
}

// Reads one rule table into types, kept sorted, and codes. A line holds a quoted flag, three
// numbers and a quoted phrase, as in "D1", 3, 25, 0, "PHRASE". A malformed line is skipped and
// reading goes on.
int LegalMethod::MakeTypes(long table) {
    const uint32_t rules = FindServiceDocument(Database(), "L_TYP", table, true);
    if (!rules) return 0;
    ReadRuleLines(Database(), rules, 511, [&](std::string& line) {
        if (line.size() < 4) return true;
        const size_t flagOpen = line.find('"');
        const size_t flagClose = flagOpen == std::string::npos ? flagOpen : line.find('"', flagOpen + 1);
        if (flagClose == std::string::npos) return true;
        const std::string flag = line.substr(flagOpen + 1, flagClose - flagOpen - 1);
        const char* p = line.c_str() + flagClose + 1;
        while (*p == ' ' || *p == ',') p++;
        long values[3];
        for (int i = 0; i < 3; i++) {
            // The comma must follow the digits directly, while blanks after it are skipped by
            // strtol. So "3, 25" is read and "3 ,25" rejects the line.
            if (i > 0) {
                if (*p != ',') return true;
                p++;
            }
            char* end = nullptr;
            values[i] = strtol(p, &end, 10);
            if (end == p) return true;
            p = end;
        }
        // The phrase reaches to the last quote of the line, so quotes inside it belong to it.
        const size_t phraseOpen = line.find('"', size_t(p - line.c_str()));
        const size_t phraseClose = line.rfind('"');
        if (phraseOpen == std::string::npos || phraseClose <= phraseOpen) return true;
        const std::string phrase = line.substr(phraseOpen + 1, phraseClose - phraseOpen - 1);

        TypDoc entry;
        entry.cdb = int32_t(values[0]);
        entry.typeCode = int32_t(values[1]);
        entry.solv = int32_t(values[2]);
        // The kind chooses the path in LinkReference: 1 is an act named by the phrase itself, 2 an
        // issuing body, 3 a type that needs a body, 5 a phrase to pass over, 0 a plain type. Kind
        // 4, a bare date, comes from FindTypePhrase instead.
        switch (flag.empty() ? 0 : flag[0]) {
        case '*': entry.kind = 1; break;
        case 'D': case 'd': entry.kind = 2; break;
        case 'T': case 't': entry.kind = 3; break;
        case 'N': case 'n': entry.kind = 5; break;
        default: entry.kind = 0; break;
        }
        // A nonzero number behind the flag letter sets the mark: "D1" does, "D" and "D0" do not.
        if (flag.size() > 1 && strtol(flag.c_str() + 1, nullptr, 10) != 0) entry.numbered = -1;

        // The first phrase met for a type code becomes the title that ResolveTypeDocument searches
        // for. This happens before the checks below, so a phrase refused as a duplicate can still
        // supply it.
        if (entry.kind != 3 && entry.kind != 5 && entry.typeCode != 0 && entry.typeCode != -111 &&
            std::none_of(codes.begin(), codes.end(), [&](const DosCod& c) { return c.typeCode == entry.typeCode; }))
            codes.push_back(DosCod{0, entry.typeCode, entry.kind, phrase, false});

        // SplitWords takes a plain function with a user pointer, so the callback cannot capture
        // and gets its state through this struct.
        struct Collect {
            const LegalMethod* method;
            TypDoc* entry;
            uint32_t n;
        } collect{this, &entry, 0};
        SplitWords(
            phrase.c_str(),
            [](char* word, int32_t, int, uint32_t, void* user) {
                auto* c = static_cast<Collect*>(user);
                std::string w(word);
                const uint32_t code = c->method->WordCode(w);
                // Words without a code are skipped at the start of a phrase but keep their place
                // later on. Words beyond kCodes are dropped, so phrases that differ only there
                // count as duplicates.
                if (c->n >= TypDoc::kCodes || (c->n == 0 && code == kNoCode)) return;
                c->entry->codes[c->n++] = code;
            },
            Language(), 1, nullptr, 0, &collect);
        if (collect.n == 0) return true;

        // Inserting at the lower bound keeps the table sorted, which the binary searches in
        // AnyBegins and Exact require.
        auto at = std::lower_bound(types.begin(), types.end(), entry, [](const TypDoc& a, const TypDoc& b) {
            return CompareCodes(a.codes, b.codes, TypDoc::kCodes + 1) < 0;
        });
        if (at != types.end() && CompareCodes(at->codes, entry.codes, TypDoc::kCodes + 1) == 0) {
            AutoLinker::LogF(kNotAdded, long(entry.cdb), long(entry.typeCode), long(entry.typeDocument),
                             int(entry.solv), long(int32_t(entry.codes[0])), long(int32_t(entry.codes[1])),
                             long(int32_t(entry.codes[2])), long(int32_t(entry.codes[3])),
                             long(int32_t(entry.codes[4])), long(int32_t(entry.codes[5])), phrase.c_str());
            return true;
        }
        // A full table ends the reading of this rule document; what was loaded before stays in
        // use.
        if (types.size() >= kMaxTypes) {
            AutoLinker::LogF(kTableFull, int(types.size()));
            return false;
        }
        types.insert(at, entry);
        return true;
    });
    return 1;
}

// Tells whether some phrase starts with these n codes. In a sorted table the phrases with a common
// beginning stand together, so testing the first one not below the prefix is enough.
bool LegalMethod::AnyBegins(const uint32_t* prefix, uint32_t n) const {
    auto at = std::lower_bound(types.begin(), types.end(), prefix,
                               [n](const TypDoc& a, const uint32_t* p) { return CompareCodes(a.codes, p, n) < 0; });
    return at != types.end() && CompareCodes(at->codes, prefix, n) == 0;
}

// Index of the phrase with exactly these codes, or -1. The key is filled up with zeros, so 7, 9
// matches the phrase 7, 9 and not 7, 9, 4. The index holds only until the table changes.
int32_t LegalMethod::Exact(const uint32_t* prefix, uint32_t n) const {
    uint32_t key[TypDoc::kCodes + 1] = {};
    std::copy(prefix, prefix + std::min(n, TypDoc::kCodes), key);
    auto at = std::lower_bound(types.begin(), types.end(), key, [](const TypDoc& a, const uint32_t* p) {
        return CompareCodes(a.codes, p, TypDoc::kCodes + 1) < 0;
    });
    if (at == types.end() || CompareCodes(at->codes, key, TypDoc::kCodes + 1) != 0) return -1;
    return int32_t(at - types.begin());
}

// Copies the entry, so ref does not depend on the table afterwards. Number, date and title are
// left alone, which is why callers start with a fresh reference. n must be at least 1.
void LegalMethod::TakeEntry(const TypDoc& entry, LegalReference& ref, uint32_t n, const int32_t* positions,
                            int32_t end) {
    ref.cdb = entry.cdb;
    ref.typeCode = entry.typeCode;
    ref.kind = entry.kind;
    ref.numbered = entry.numbered;
    ref.solv = entry.solv;
    ref.wordCount = n;
    std::copy(entry.codes, entry.codes + TypDoc::kCodes + 1, ref.codes);
    std::copy(positions, positions + n, ref.positions);
    ref.phraseStart = positions[0];
    ref.phraseEnd = end;
}

// Grows a candidate word by word while some phrase begins with it, then takes the longest complete
// phrase inside. In the normal mode the search moves through the region and a date outside a
// phrase is a find too. In secondMode the phrase must start at the first word.
bool LegalMethod::FindTypePhrase(MapStringsUser& text, int32_t from, int32_t to, LegalReference& ref,
                                 bool secondMode) {
    // An empty table still leaves dates to be found in the normal mode.
    if (types.empty() && secondMode) return false;
    uint32_t cand[kMaxCandidateWords] = {};
    int32_t starts[kMaxCandidateWords] = {}, ends[kMaxCandidateWords] = {};
    uint32_t n = 0;
    bool done = false, success = false;

    // The longest complete phrase that the candidate begins with.
    auto takeLongest = [&]() {
        // With the candidate A B C and only A B in the table, k = 2 succeeds and the reference
        // ends with B.
        for (uint32_t k = n; k > 0; k--) {
            const int32_t e = Exact(cand, k);
            if (e >= 0) {
                TakeEntry(types[size_t(e)], ref, k, starts, ends[k - 1]);
                return true;
            }
        }
        return false;
    };
    auto dropFirst = [&]() {
        std::copy(cand + 1, cand + n, cand);
        std::copy(starts + 1, starts + n, starts);
        std::copy(ends + 1, ends + n, ends);
        n--;
    };

    WalkWords(text, from, to, [&](WalkedWord& w) {
        std::string word(w.word);
        // Numbers and dates get no code, so they close an open candidate instead of extending it.
        const uint32_t code = w.kind == kWordPlain ? WordCode(word) : kNoCode;
        // The same word is tried again after the candidate was shortened, until it extends one,
        // starts one, is passed over or ends the walk.
        for (;;) {
            if (n == 0) {
                if (secondMode && w.index > 0) {
                    done = true;
                    return false;
                }
                if (w.kind == kWordDate && !secondMode) {
                    ref = LegalReference{};
                    ref.kind = 4;
                    ref.phraseStart = w.position;
                    ref.phraseEnd = w.end;
                    success = done = true;
                    return false;
                }
                if (code == kNoCode || !AnyBegins(&code, 1)) {
                    if (secondMode) {
                        done = true;
                        return false;
                    }
                    return true;
                }
                cand[0] = code;
                starts[0] = w.position;
                ends[0] = w.end;
                n = 1;
                return true;
            }
            if (code != kNoCode && n < kMaxCandidateWords) {
                // Written on trial: n grows only if a phrase begins this way, otherwise the slot
                // is ignored.
                cand[n] = code;
                if (AnyBegins(cand, n + 1)) {
                    starts[n] = w.position;
                    ends[n] = w.end;
                    n++;
                    return true;
                }
            }
            if (takeLongest()) {
                success = done = true;
                return false;
            }
            // Drops words from the front until the rest can begin a phrase. With the phrases A B D
            // and B C and the text A B C, A is dropped, B stays, and C then completes B C.
            dropFirst();
            while (n > 0 && !AnyBegins(cand, n)) dropFirst();
            if (secondMode) {
                done = true;
                return false;
            }
        }
    });
    if (done) return success;
    if (n == 0) return false;
    // The walk ended with a candidate open: it must be a phrase exactly.
    const int32_t e = Exact(cand, n);
    if (e < 0) return false;
    types[size_t(e)].uses++;
    TakeEntry(types[size_t(e)], ref, n, starts, ends[n - 1]);
    return true;
}

// Finds the document of a type in area 3 or of a body in area 4 by its phrase as title. The other
// kinds give 0. The answer is kept in the entry, so each code is searched at most once.
uint32_t LegalMethod::ResolveTypeDocument(int32_t typeCode, int32_t kind) {
    if (kind != 0 && kind != 2) return 0;
    for (DosCod& entry : codes) {
        if (entry.typeCode != typeCode) continue;
        if (!entry.resolved) {
            // Set before the search, so that a miss or an Error is remembered as 0 and not tried
            // again.
            entry.resolved = true;
            std::string phrase = entry.phrase;
            Upper(phrase);
            Template card(entry.kind == 2 ? 4 : 3);
            AddStringCondition(card, kTitleField, phrase.c_str(), 3);
            DocArray found;
            entry.document = SearchCard(card, found, Database()) ? found.GetAt(0) : 0;
        }
        return entry.document;
    }
    return 0;
}

// Reads number, date and quoted title behind the phrase, in whatever order they come. After a part
// the state returns to kStart, and a word that fits no open part ends the walk. Within the switch,
// "continue" examines the same word in the new state, while "return true" moves to the next.
void LegalMethod::ReadReference(MapStringsUser& text, int32_t from, int32_t to, LegalReference& ref) {
    enum State { kStart, kTitle, kDateExpected, kNumberExpected, kSuffix, kAfterDate };
    State state = kStart;
    const int32_t length = int32_t(text.Length());
    int32_t previousEnd = from;
    // Gives 0 outside the text. That is neither a quote nor a blank, so the callers need no range
    // checks.
    auto charAt = [&](int32_t at) -> uint8_t {
        if (at < 0 || at >= length) return 0;
        const std::string one = ReadText(text, at, at + 1);
        return uint8_t(one[0]);
    };
    auto takeNumber = [&](WalkedWord& w) {
        std::string number = w.word;
        // A number word loses its leading blanks and its fraction: " 45.000" becomes "45".
        if (w.kind == kWordNumber) {
            number.erase(0, number.find_first_not_of(' '));
            const size_t point = number.find('.');
            if (point != std::string::npos) number.resize(point);
        }
        if (number.size() > LegalReference::kTextSize) number.resize(LegalReference::kTextSize);
        ref.number = number;
        // Tells LinkReference that ref.end is the end of the link. A date alone does not set it.
        ref.collected = 1;
        ref.end = w.end;
        // Looks ahead 20 positions from the start of the number, because the suffix is a word of
        // its own and arrives in the next step.
        const std::string ahead = ReadText(text, w.position, w.position + 20);
        if (ahead.find(std::string(" ") + kGd) != std::string::npos ||
            (key == kTildeKey && ahead.find(" ~") != std::string::npos))
            return kSuffix;
        return kStart;
    };

    WalkWords(text, from, to, [&](WalkedWord& w) {
        const std::string gap = ReadText(text, previousEnd, w.position);
        previousEnd = w.end;
        for (;;) {
            switch (state) {
            case kStart: {
                const std::string word = w.word;
                if (ref.number.empty()) {
                    bool marker = word == "N";
                    // The parts match anywhere in a word, so the full word НОМЕР is a marker
                    // through НОМ. Latin N must stand alone.
                    for (const char* part : kNumberParts) marker = marker || word.find(part) != std::string::npos;
                    if (marker) {
                        state = kNumberExpected;
                        return true;
                    }
                }
                if (ref.date.empty()) {
                    if (w.kind == kWordDate) {
                        ref.date = word.substr(0, LegalReference::kTextSize);
                        ref.end = w.end;
                        // A date without a number before it opens kAfterDate, where a number is
                        // accepted without a marker.
                        state = ref.number.empty() ? kAfterDate : kStart;
                        return true;
                    }
                    if (word == kOt || word == kApproved || word == "OF") {
                        state = kDateExpected;
                        return true;
                    }
                }
                if (ref.titleStart < 0) {
                    // The quote may touch the word or be one blank away from it.
                    int32_t before = w.position - 1;
                    if (charAt(before) == ' ') before--;
                    if (IsQuote(charAt(before))) {
                        ref.titleStart = w.position;
                        state = kTitle;
                        continue;  // the word is the title's first
                    }
                }
                if (word == kZa) return true;
                return false;
            }
            case kTitle: {
                // For the first word the gap lies in front of the title, so line ends are counted
                // only from the second word on.
                if (w.position > ref.titleStart) {
                    // Two line ends in a row close the title.
                    size_t ends = 0;
                    for (char c : gap) ends += c == '\n';
                    if (ends >= 2) {
                        state = kStart;
                        continue;
                    }
                }
                int32_t wordEnd = w.end;
                if (w.kind == kWordNumber) {
                    const std::string written = ReadText(text, w.position, w.end);
                    const size_t point = written.find('.');
                    if (point != std::string::npos) wordEnd = w.position + int32_t(point);
                }
                // A title that grows too long or comes within three characters of the text's end
                // stops here. It keeps the words accepted so far; if even the first does not fit,
                // there is no title.
                if (wordEnd - ref.titleStart >= int32_t(LegalReference::kTitleSize) || wordEnd >= length - 3 ||
                    wordEnd - ref.titleStart > kTitleSpan) {
                    if (ref.titleEnd < 0) ref.titleStart = -1;
                    return false;
                }
                // Set from the second word on, so a title of one word does not count as collected
                // by itself.
                if (ref.titleEnd >= 0) ref.collected = 1;
                ref.titleEnd = wordEnd;
                ref.end = wordEnd;
                if (IsQuote(charAt(w.end))) {
                    int32_t next = w.end + 1;
                    if (charAt(next) == ' ') next++;
                    const uint8_t o = charAt(next), after = charAt(next + 1);
                    // A closing quote does not end the title when "О ", "Об" or "On" follows: the
                    // name then goes on behind the inner quotes.
                    const bool continues = (o == 0xCE || o == 'O') && (after == ' ' || after == 'n' || after == 0xE1);
                    if (!continues) {
                        // The reference takes the quote; the title text stops before it.
                        ref.end = w.end + 1;
                        state = kStart;
                    }
                }
                return true;
            }
            case kDateExpected:
                if (w.kind != kWordDate) return false;
                ref.date = std::string(w.word).substr(0, LegalReference::kTextSize);
                ref.end = w.end;
                state = ref.number.empty() ? kAfterDate : kStart;
                return true;
            case kNumberExpected:
                if (w.kind == kWordDate) return false;
                state = State(takeNumber(w));
                return true;
            case kSuffix:
                // With this key the word behind the number is passed over and not added to the
                // number.
                if (key == kTildeKey) {
                    state = kStart;
                    return true;
                }
                if (strcmp(w.word, kGd) == 0) {
                    if (ref.number.size() + 3 <= LegalReference::kTextSize) ref.number += std::string(" ") + kGd;
                    ref.end = w.end;
                    return true;
                }
                state = kStart;
                continue;
            case kAfterDate:
                // A word beginning with a digit right after the date is taken as the number. Other
                // words are judged again in kStart.
                if (w.kind == kWordPlain && w.word[0] >= '0' && w.word[0] <= '9') {
                    state = State(takeNumber(w));
                    return true;
                }
                state = kStart;
                continue;
            }
        }
    });
}

// Looks for an act whose title is the phrase itself, first by a string condition and, when that
// finds nothing, by a word query. The first document found is taken.
uint32_t LegalMethod::FindNamedAct(MapStringsUser& text, LegalReference& ref) {
    std::string phrase = ReadText(text, ref.phraseStart, ref.phraseEnd);
    if (phrase.size() > LegalReference::kTitleSize) phrase.resize(LegalReference::kTitleSize);
    // A zero byte would end the string early when it is passed as c_str().
    for (char& c : phrase)
        if (c == '\0' || c == '\1') c = ' ';
    const uint32_t typeDocument = ref.typeDocument;
    DocArray found;
    {
        Template card(1);
        if (typeDocument) AddLinkCondition(card, kTypeLinkField, typeDocument);
        AddStringCondition(card, kTitleField, phrase.c_str(), 3);
        if (SearchCard(card, found, Database())) return found.GetAt(0);
    }
    try {
        Template card(1);
        if (typeDocument) AddLinkCondition(card, kTypeLinkField, typeDocument);
        auto words = std::make_unique<ContextCondition>();
        words->SetFieldNumber(kTitleField);
        words->AddPattern(phrase.c_str());
        // The pointer is released only after AddField has returned, so an Error from AddPattern or
        // AddField still frees the condition.
        card.AddField(words.get());
        words.release();
        if (SearchCard(card, found, Database())) return found.GetAt(0);
    } catch (const Error&) {
        // Text the query language cannot read names nothing.
    }
    return 0;
}

// Collects the known parts as conditions on one card and searches when there are enough of them.
// The title serves to narrow several hits, or as a condition of its own when too few others exist.
uint32_t LegalMethod::FindAct(MapStringsUser& text, LegalReference& ref) {
    Template card(1);
    uint32_t conditions = 0;
    if (ref.typeDocument) {
        AddLinkCondition(card, ref.kind == 2 ? kBodyLinkField : kTypeLinkField, ref.typeDocument);
        conditions++;
    }
    if (!ref.number.empty()) {
        AddStringCondition(card, kNumberField, ref.number.c_str(), 0);
        conditions++;
    }
    if (!ref.date.empty()) {
        AddDateCondition(card, kDateField, PackedDateFromText(ref.date.c_str()));
        conditions++;
    }
    const bool titled = ref.titleStart >= 0 && ref.titleEnd > ref.titleStart;
    // Number and date without a type document are enough only under kNumberAndDateKey, even when a
    // title was read.
    if (conditions == 2 && !ref.typeDocument && key != kNumberAndDateKey) return 0;
    DocArray candidates;
    // Three conditions are searched at once, two only when no title can be added. A single hit is
    // returned without comparing the title, and no hit ends the search.
    if (conditions > 2 || (conditions == 2 && !titled)) {
        const uint32_t n = SearchCard(card, candidates, Database());
        if (n == 1) return candidates.GetAt(0);
        if (n == 0) return 0;
    } else if (!titled) {
        return 0;
    }
    if (titled) {
        std::string title = ReadText(text, ref.titleStart, ref.titleEnd);
        if (title.size() > LegalReference::kTitleSize) title.resize(LegalReference::kTitleSize);
        std::string collapsed;
        for (char c : title) {
            if (c == '\t' || c == '\n' || c == '\r' || c == '\0' || c == '\1') c = ' ';
            // Runs of blanks and line ends become one blank, so a title broken over two lines
            // equals the same title on one line.
            if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
            collapsed += c;
        }
        if (collapsed.empty() || collapsed == " ") return 0;
        AddStringCondition(card, kTitleField, collapsed.c_str(), 3);
        conditions++;
        DocArray titledFound;
        // The card still holds the earlier conditions. If the first search left several
        // candidates, the title is looked for among those.
        const uint32_t n =
            SearchCard(card, titledFound, Database(), candidates.Count() > 0 ? &candidates : nullptr);
        if (n == 1) return titledFound.GetAt(0);
        if (n > 1) {
            candidates.Clear();
            for (int32_t i = 0; i < titledFound.Count(); i++) candidates.Insert(titledFound.GetAt(uint32_t(i)));
        }
    }
    // A title that matches none of the candidates does not discard them; the choice falls to
    // FirstByDateAndNote. A title as the sole condition is trusted only with exactly one hit, so
    // several give 0.
    if (candidates.Count() > 0 && conditions > 1) return FirstByDateAndNote(candidates, Database());
    return 0;
}

// Returns by how much the text grew, so that the caller can move its positions, and reports in
// placed whether a link was made. An act is not linked to itself.
int32_t LegalMethod::Link(DocObjText& paragraph, MapStringsUser& text, int32_t start, int32_t end, uint32_t target,
                          int& placed) {
    placed = 0;
    if (target == 0 || target == engine.CurrentNumber() || end <= start) return 0;
    // A second link to the same target right after the first one in the
    // same paragraph repeats it; links of other paragraphs never count.
    if (lastParagraph == &paragraph && lastDocument == engine.CurrentNumber() && target == lastTarget &&
        start >= lastEnd && start <= lastEnd + kLinkSpacing)
        return 0;
    const uint32_t before = text.Length();
    // The leading :: selects the free function, not the PlaceLink of the class. The growth is
    // returned on failure as well, since the caller's positions depend on the real length.
    if (!::PlaceLink(uint32_t(start), uint32_t(end), target, paragraph, engine.Cited(), engine.CurrentDocument(),
                     engine.Database()))
        return int32_t(text.Length()) - int32_t(before);
    placed = 1;
    const int32_t grown = int32_t(text.Length()) - int32_t(before);
    lastParagraph = &paragraph;
    lastDocument = engine.CurrentNumber();
    lastTarget = target;
    // Kept in the new coordinates: an end of 40 with a growth of 12 is remembered as 52,
    // comparable with starts read from the changed text.
    lastEnd = end + grown;
    return grown;
}

int LegalMethod::LinkSpan(MapStringsUser& text, int32_t start, int32_t end, DocObjText& paragraph, DataBase*) {
    // The document number is compared too, because a paragraph of another document can lie at the
    // same address.
    if (lastParagraph != &paragraph || lastDocument != engine.CurrentNumber()) {
        lastParagraph = &paragraph;
        lastDocument = engine.CurrentNumber();
        lastTarget = 0;
        lastEnd = 0;
    }
    return LinkReference(text, start, end, paragraph);
}

// Goes through the region phrase by phrase: find a phrase, read what follows, find the act, link
// it. Placing a link lengthens the text, so a and b are moved by the growth each time. a advances
// by at least one position per round.
int LegalMethod::LinkReference(MapStringsUser& text, int32_t a, int32_t b, DocObjText& paragraph) {
    int result = 0;
    while (a < b) {
        LegalReference ref;
        if (!FindTypePhrase(text, a, b, ref, false)) break;
        const int32_t next = std::max(ref.phraseEnd, a + 1);
        // The phrase is recognized just to step over it, so that its words do not start another
        // match.
        if (ref.kind == 5) {
            a = next;
            continue;
        }
        if (ref.kind == 1) {
            // Takes the document as stored, without a search. While it is 0, FindNamedAct searches
            // without the type condition.
            for (const DosCod& c : codes)
                if (c.typeCode == ref.typeCode) ref.typeDocument = c.document;
            int placed = 0;
            const int32_t grown = Link(paragraph, text, ref.phraseStart, ref.phraseEnd, FindNamedAct(text, ref), placed);
            result |= placed;
            a = next + grown;
            b += grown;
            continue;
        }
        if (ref.kind == 2 || ref.kind == 3) {
            ref.typeDocument = ResolveTypeDocument(ref.typeCode, ref.kind);
            LegalReference second;
            bool joined = false;
            // A type and a body directly behind one another, in either order, form one phrase. The
            // reference then covers both and is searched by the body.
            if (FindTypePhrase(text, ref.phraseEnd, b, second, true) &&
                ((ref.kind == 3 && second.kind == 2) || (ref.kind == 2 && second.kind == 3))) {
                const uint32_t body =
                    second.kind == 2 ? ResolveTypeDocument(second.typeCode, 2) : ref.typeDocument;
                if (body) {
                    ref.phraseEnd = second.phraseEnd;
                    ref.kind = 2;
                    ref.typeDocument = body;
                    joined = true;
                }
            }
            if (!joined && ref.kind == 3) {
                Doc* current = engine.CurrentDocument();
                // A type without a body goes on only if the current document has text in this
                // attribute; otherwise the phrase is passed over.
                TavrixField* body = current ? current->FieldOfAttribute(kBodyAttribute) : nullptr;
                char value[256] = "";
                if (body) body->GetText(value, sizeof value);
                if (!body || !value[0]) {
                    a = next;
                    continue;
                }
                ref.kind = 2;
            }
        }
        if (ref.kind == 0) ref.typeDocument = ResolveTypeDocument(ref.typeCode, ref.kind);
        const int32_t afterPhrase = std::max(ref.phraseEnd, a + 1);
        if (b - ref.phraseEnd < 3) break;
        // A bare date is read again from its own start so that it lands in ref.date; otherwise
        // reading starts behind the phrase.
        ReadReference(text, ref.kind == 4 ? ref.phraseStart : ref.phraseEnd, b, ref);
        // A date alone does not identify an act, so at least a number or the start of a title is
        // required.
        if (ref.number.empty() && ref.titleStart < 0) {
            a = afterPhrase;
            continue;
        }
        int placed = 0;
        // Without collected parts the link is drawn to the end of the region, limited by the text
        // length, and the loop ends below.
        const int32_t linkEnd = ref.collected ? ref.end : std::min<int32_t>(int32_t(text.Length()), b + 1);
        const int32_t grown = Link(paragraph, text, ref.phraseStart, linkEnd, FindAct(text, ref), placed);
        result |= placed;
        b += grown;
        // After a link the search resumes behind it. Without one it resumes right behind the
        // phrase, because the words just read may contain the next phrase.
        a = (placed ? std::max(linkEnd, a + 1) : afterPhrase) + grown;
        if (!ref.collected) break;
    }
    return result;
}
