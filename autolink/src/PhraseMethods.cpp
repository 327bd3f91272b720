// The phrase methods of automatic linking: GostMethod (a standards body and designation, "ГОСТ 12.1.004") and
// TavrixMethod (fixed phrases that name one act each).
#include "PhraseMethods.h"

#include <cstdlib>
#include <cstring>

#include "autolink/AutoLinker.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"

namespace {

// The quoted phrase of a rule line; false when the line has none.
bool QuotedPhrase(const std::string& line, std::string& phrase, size_t& after) {
    const size_t open = line.find('"');
    if (open == std::string::npos) return false;
    // On false, phrase and after keep their old values, so callers must not use them. An empty
    // pair of quotes still answers true with an empty phrase. For the line "AB";1 the quotes stand
    // at 0 and 3, and after becomes 4, the place of the semicolon.
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return false;
    phrase = line.substr(open + 1, close - open - 1);
    after = close + 1;
    return true;
}

// The words of text split at blanks.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') at++;
        size_t end = at;
        while (end < text.size() && text[end] != ' ') end++;
        // Runs of blanks and blanks at either end yield no empty words, so text of blanks alone
        // gives an empty list.
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Words naming articles (kind 1) and chapters (kind 2), tried in this order.
struct PartWord {
    const char* word;
    int kind;
};
// Order matters: full forms must precede the stem СТАТЬ. If the stem were tried first on "СТАТЬЯ
// 454", the text after the hit would begin with Я, no number would be read and the search would go
// on past the word.
constexpr PartWord kPartWords[] = {
    {"\xD1\xD2\xC0\xD2\xDC\xDF\xCC\xC8", 1},  // СТАТЬЯМИ
    {"\xD1\xD2\xC0\xD2\xDC\xC5\xC9", 1},      // СТАТЬЕЙ
    {"\xD1\xD2\xC0\xD2\xDC\xDF", 1},          // СТАТЬЯ
    {"\xD1\xD2\xC0\xD2\xDC\xC8", 1},          // СТАТЬИ
    {"\xD1\xD2\xC0\xD2\xDC\xDE", 1},          // СТАТЬЮ
    {"\xD1\xD2\xC0\xD2\xDC", 1},              // СТАТЬ
    {"\xD1\xD2.\xD1\xD2.", 1},                // СТ.СТ.
    {"\xD1\xD2. \xD1\xD2.", 1},               // СТ. СТ.
    {"\xD1\xD2.", 1},                         // СТ.
    {"\xC3\xCB\xC0\xC2\xC0\xCC\xC8", 2},      // ГЛАВАМИ
    {"\xC3\xCB\xC0\xC2\xCE\xC9", 2},          // ГЛАВОЙ
    {"\xC3\xCB\xC0\xC2\xC0", 2},              // ГЛАВА
    {"\xC3\xCB.", 2},                         // ГЛ.
};
// These two are compared before the text is upper-cased, so they match only this exact spelling
// with a capital first letter.
constexpr char kArticleAsWritten[] = "\xD1\xF2\xE0\xF2\xFC\xFF";  // Статья
constexpr char kChapterAsWritten[] = "\xC3\xEB\xE0\xE2\xE0";      // Глава
// The act behind special target -1 has articles up to 453 and chapters up
// to 29; parts beyond them are in the act behind -2.
constexpr long kFirstLateArticle = 454;
constexpr long kFirstLateChapter = 30;
constexpr int32_t kLookBack = 90;

}  // namespace

// ---- GostMethod

GostMethod::GostMethod(AutoLinker& engine, int32_t key) : Method(engine, 2, key) {
    try {
        // Errors thrown while the rules are read end here: the object is still constructed, but
        // marked not ready. Called from the constructor, LoadRules is this class's own version.
        notReady = !LoadRules();
    } catch (const Error&) {
        notReady = 1;
    }
}

// A rule line that is malformed, or whose phrase does not lead to exactly one document, is skipped
// alone; the rules count as loaded once one line has been kept.
int GostMethod::LoadRules() {
    const uint32_t rules = FindServiceDocument(Database(), "L_SNIP", key);
    if (!rules) return 0;
    uint32_t added = 0;
    ReadRuleLines(Database(), rules, 255, [&](std::string& line) {
        std::string phrase;
        size_t at = 0;
        if (!QuotedPhrase(line, phrase, at)) return true;
        // Anything between the closing quote and the next semicolon is ignored. Without a
        // semicolon the position becomes npos, and the first check in the loop below drops the
        // line.
        if (at < line.size() && line[at] != ';') at = line.find(';', at);
        long values[5];
        // All five numbers must be there, each directly after a semicolon. With "X";1;5;7;0;0 the
        // values are 1, 5, 7, 0, 0; a blank between a number and the next semicolon ends the parse
        // and drops the line.
        for (long& value : values) {
            if (at == std::string::npos || at >= line.size() || line[at] != ';') return true;
            const char* from = line.c_str() + at + 1;
            char* end = nullptr;
            value = strtol(from, &end, 10);
            if (end == from) return true;
            at = size_t(end - line.c_str());
        }
        Upper(phrase);
        std::vector<std::string> words = Words(phrase);
        if (words.empty()) return true;
        Template card{uint16_t(values[0])};
        AddStringCondition(card, 1, phrase.c_str(), 0);
        DocArray found;
        // Searching before AddKey keeps a key from being created for a phrase that is then
        // dropped.
        if (SearchCard(card, found, Database()) != 1) return true;
        std::string stem = words[0];
        Stem(stem);
        if (stem.empty()) return true;
        Frase frase;
        // The first word serves only as the key, through its stem; the rest stay whole words in
        // upper case.
        frase.words.assign(words.begin() + 1, words.end());
        frase.target = int32_t(found.GetAt(0));
        frase.area = int32_t(values[1]);
        frase.linkField = int32_t(values[2]);
        frase.a4 = int32_t(values[3]);
        frase.a5 = int32_t(values[4]);
        // Phrases with the same stem gather under one key in rule order. The returned reference is
        // used at once, because a later insertion may move the entries.
        AddKey(stem).phrases.push_back(std::move(frase));
        added++;
        return true;
    });
    return added > 0;
}

uint32_t GostMethod::FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t index,
                                int32_t phrase, int32_t end, int32_t& linkEnd) {
    // Set first, so that every return without a target leaves the end at the end of the phrase.
    linkEnd = end;
    (void)linkStart;
    const Frase& frase = keys[size_t(index)].phrases[size_t(phrase)];
    int32_t firstEnd = 0;
    if (Tokenize(text, end, regionEnd, 1, firstEnd) == 0) return 0;
    std::string designation = tokens[0].text;
    if (designation.empty()) return 0;
    // The other spelling of the designation: 12.1.004 gives 12.1.004*, and 12.1.004* gives
    // 12.1.004.
    std::string starred = designation;
    if (starred.back() == '*')
        starred.pop_back();
    else
        starred += '*';
    std::string bare = designation;
    if (bare.back() == '*') bare.pop_back();
    const struct {
        const std::string& pattern;
        uint16_t mode;
    } searches[] = {{designation, 0}, {starred, 0}, {bare, 3}};
    // From strictest to loosest: as written, with the star toggled, then mode 3 without the star.
    // A search counts only with exactly one hit; none or several pass on to the next. A
    // designation that is just a star leaves the last two patterns empty, and those are skipped.
    for (const auto& search : searches) {
        if (search.pattern.empty()) continue;
        Template card{uint16_t(frase.area)};
        AddLinkCondition(card, uint16_t(frase.linkField), uint32_t(frase.target));
        AddStringCondition(card, 6, search.pattern.c_str(), search.mode);
        DocArray found;
        if (SearchCard(card, found, Database()) == 1) {
            // The link takes in the designation: a token of 8 bytes at position 40 ends the link
            // at 48, exclusive.
            linkEnd = tokens[0].position + int32_t(strlen(tokens[0].text));
            return found.GetAt(0);
        }
    }
    return 0;
}

// ---- TavrixMethod

TavrixMethod::TavrixMethod(AutoLinker& engine, int32_t key) : Method(engine, 4, key) {
    try {
        notReady = !LoadRules();
    } catch (const Error&) {
        notReady = 1;
    }
}

// Codes map to slots in reverse sign: -1 to 0, -2 to 1, -3 to 2. The range check keeps other codes
// from indexing outside the array.
uint32_t TavrixMethod::Special(int32_t code) const { return code >= -3 && code <= -1 ? special[-code - 1] : 0; }

void TavrixMethod::Register(const std::string& phrase, int32_t target, int32_t code, int32_t area, int32_t shared) {
    // Only the first blank or hyphen parts the key from the rest; later hyphens stay inside their
    // words. "ONE-TWO THREE-FOUR" gives the key from ONE and the words TWO and THREE-FOUR, each
    // stemmed.
    const size_t cut = phrase.find_first_of(" -");
    std::string stem = phrase.substr(0, cut);
    Stem(stem);
    if (stem.empty()) return;
    Frase frase;
    if (cut != std::string::npos) {
        frase.words = Words(phrase.substr(cut + 1));
        for (std::string& word : frase.words) Stem(word);
    }
    frase.target = target;
    frase.code = code;
    frase.area = area;
    frase.shared = shared;
    AddKey(stem).phrases.push_back(std::move(frase));
}

int TavrixMethod::LoadRules() {
    const uint32_t rules = FindServiceDocument(Database(), "L_TAV", key);
    if (!rules) return 0;
    // The state of the current block, carried from its "<DOC>" line to the phrases after it. The
    // closing tag clears it, so a phrase outside a block does not inherit a target.
    int32_t blockTarget = 0;
    int32_t blockShared = -1;
    ReadRuleLines(Database(), rules, 255, [&](std::string& line) {
        if (line.find("</FRASES>") != std::string::npos) {
            blockTarget = 0;
            blockShared = -1;
            return true;
        }
        if (line.find("<FRASES>") != std::string::npos) return true;
        std::string phrase;
        size_t after = 0;
        if (!QuotedPhrase(line, phrase, after)) return true;
        Upper(phrase);
        const size_t doc = line.find("<DOC>");
        if (doc == std::string::npos) {
            // Phrases standing before the "<DOC>" line of their block have neither target nor
            // shared text yet and are not registered.
            if (blockTarget != 0 || blockShared >= 0) Register(phrase, blockTarget, 0, 0, blockShared);
            return true;
        }
        // Skips the 5 characters of the tag. "<DOC>-1;3" gives code -1 and area 3; with no
        // semicolon after the code the area stays 0, which Init searches as area 1.
        const char* from = line.c_str() + doc + 5;
        char* end = nullptr;
        const int32_t code = int32_t(strtol(from, &end, 10));
        int32_t area = 0;
        if (*end == ';') area = int32_t(strtol(end + 1, nullptr, 10));
        if (code >= -3 && code <= -1) {
            const uint32_t target = Init(code, area, phrase.c_str());
            // A failed search is stored as -1, not 0, since 0 means unresolved. The block's later
            // phrases are then still registered, and FindTarget answers none for them.
            blockTarget = target ? int32_t(target) : -1;
            blockShared = -1;
            Register(phrase, blockTarget, code, area, -1);
        } else {
            // The block shares the "<DOC>" line's phrase and its code and
            // area, so that whichever phrase is met first resolves it in the
            // area the rule names.
            blockTarget = 0;
            // The index must be taken before the push, when the size equals the slot the new entry
            // will get.
            blockShared = int32_t(phrases.size());
            phrases.push_back(SharedPhrase{phrase, code, area});
            Register(phrase, 0, code, area, blockShared);
        }
        return true;
    });
    // One registered phrase is enough, even if its target is unresolved or was not found.
    for (const StopWord& k : keys)
        if (!k.phrases.empty()) return 1;
    return 0;
}

uint32_t TavrixMethod::Init(int32_t code, int32_t area, const char* phrase) {
    Template card(uint16_t(area ? area : 1));
    AddStringCondition(card, 1, phrase, 3);
    DocArray found;
    const uint32_t n = SearchCard(card, found, Database());
    uint32_t result = 0;
    if (n == 0) {
        AutoLinker::LogF("tavrix::init not found w=<%s>;\n", phrase);
        return 0;
    }
    if (n == 1) {
        result = found.GetAt(0);
    } else if (code == kAnyOfMany) {
        // Above the longest name the buffer can hold (1023), so the first readable document always
        // replaces it. On equal lengths the earlier hit stays. Unreadable documents are passed
        // over, and a document without a first field counts as length 0.
        size_t shortest = 1024;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t number = found.GetAt(i);
            Doc doc(Database());
            try {
                doc.Read(number);
            } catch (const Error&) {
                continue;
            }
            char name[1024] = "";
            if (TavrixField* first = doc.FirstField()) first->GetText(name, sizeof name);
            const size_t length = strlen(name);
            if (length < shortest) {
                shortest = length;
                result = number;
            }
        }
        // None of the hits could be read, so the first one serves.
        if (!result) result = found.GetAt(0);
    } else {
        result = FirstByDateAndNote(found, Database());
    }
    // Reached only after at least one hit; a search without hits returns earlier and leaves the
    // slot as it was.
    if (code >= -3 && code <= -1) special[-code - 1] = result;
    return result;
}

bool TavrixMethod::NamesLatePart(MapStringsUser& text, int32_t linkStart) {
    // Near the start of the paragraph the window is shorter: a link at 50 reads from 0, one at 200
    // from 110.
    std::string before = ReadText(text, std::max(0, linkStart - kLookBack), linkStart);
    // Only the text after the last marked run counts.
    const size_t run = before.rfind('\0');
    if (run != std::string::npos) before.erase(0, run + 1);
    if (before.find(kArticleAsWritten) != std::string::npos || before.find(kChapterAsWritten) != std::string::npos)
        return false;
    Upper(before);
    size_t from = 0;
    for (;;) {
        const PartWord* hit = nullptr;
        size_t at = std::string::npos;
        // Table order beats text order: in "ГЛ. 30 СТ. 5" the entry СТ. is tried before ГЛ., so
        // article 5 decides and the answer is false.
        for (const PartWord& word : kPartWords) {
            at = before.find(word.word, from);
            if (at != std::string::npos) {
                hit = &word;
                break;
            }
        }
        if (!hit) return false;
        const size_t after = at + strlen(hit->word);
        const char* digits = before.c_str() + after;
        while (*digits == ' ') digits++;
        char* end = nullptr;
        const long number = *digits >= '0' && *digits <= '9' ? strtol(digits, &end, 10) : 0;
        // The first word with a positive number decides alone: СТАТЬИ 454 answers true, ГЛ. 29
        // false. A word without a number is passed over, and the search restarts behind it with
        // the whole table.
        if (number > 0)
            return hit->kind == 1 ? number >= kFirstLateArticle : number >= kFirstLateChapter;
        from = after;
    }
}

uint32_t TavrixMethod::FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t, int32_t index, int32_t phrase,
                                  int32_t end, int32_t& linkEnd) {
    linkEnd = end;
    Frase& frase = keys[size_t(index)].phrases[size_t(phrase)];
    if (frase.target == 0 && frase.shared >= 0 && size_t(frase.shared) < phrases.size()) {
        const SharedPhrase& shared = phrases[size_t(frase.shared)];
        const uint32_t found = Init(shared.code, shared.area, shared.text.c_str());
        const int32_t target = found ? int32_t(found) : -1;
        // Writes the result to every phrase of the block, the current one included, so Init runs
        // once per block. A failure is stored as -1 and is not searched again.
        for (StopWord& k : keys)
            for (Frase& f : k.phrases)
                if (f.shared == frase.shared) f.target = target;
    }
    if (frase.target == 0 || frase.target == -1) return 0;
    uint32_t target = uint32_t(frase.target);
    linkEnd = TrimLinkEnd(text, linkStart, end);
    // Compares document numbers, not codes, so a phrase of another block that resolves to the same
    // act is redirected too. A link within the first 5 positions of the paragraph is not checked
    // for a part before it.
    if (special[0] && target == special[0] && linkStart > 4 && NamesLatePart(text, linkStart)) target = special[1];
    return target;
}
