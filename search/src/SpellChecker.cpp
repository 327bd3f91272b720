// SpellChecker: knows a word from the language library's stop words or a user dictionary, remembers "Ignore all"
// and "Replace all", and proposes corrections.
#include "search/SpellChecker.h"

#include <cstring>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/LanguageBlock.h"

// Decides whether words are known, builds corrections for those that are not, and walks a
// document's title and text asking the user about them. Words are looked up in upper case, while
// candidates keep the user's own casing where they can. The checker carries the state of one walk:
// the last word, the last automatic replacement and the lists of ignored and replaced words, so a
// decision made at one word applies to the later ones. Text is cut into words first, and short
// words or words with digits or slashes are passed over before any look-up.
const char kSpellTitleCaption[] =
    "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xEE\xF0\xF4\xEE\xE3\xF0\xE0\xF4\xE8\xE8 \xE2 "
    "\xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEA\xE5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
const char kNoSpellingCandidates[] =
    "(\xE2\xE0\xF0\xE8\xE0\xED\xF2\xFB \xEE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xFE\xF2)";

namespace {

// Five rows of 14 keys; q marks a place without a key.
const char* const kKeyboard[5] = {
    "qqqqqqqqqqqqqq",
    "q\xC9\xD6\xD3\xCA\xC5\xCD\xC3\xD8\xD9\xC7\xD5\xDAq",
    "q\xD4\xDB\xC2\xC0\xCF\xD0\xCE\xCB\xC4\xC6\xDDqq",
    "q\xDF\xD7\xD1\xCC\xC8\xD2\xDC\xC1\xDEqqqq",
    "qqqqqqqqqqqqqq",
};
const char kUpperAlphabet[] =
    "\xC9\xD6\xD3\xCA\xC5\xCD\xC3\xD8\xD9\xC7\xD5\xDA\xD4\xDB\xC2\xC0"
    "\xCF\xD0\xCE\xCB\xC4\xC6\xDD\xDF\xD7\xD1\xCC\xC8\xD2\xDC\xC1\xDE";
// Must keep the order of kUpperAlphabet: MakeSpellingCandidates finds a key's index there and
// reads the small form here. Every key of kKeyboard other than q must be in both.
const char kLowerAlphabet[] =
    "\xE9\xF6\xF3\xEA\xE5\xED\xE3\xF8\xF9\xE7\xF5\xFA\xF4\xFB\xE2\xE0"
    "\xEF\xF0\xEE\xEB\xE4\xE6\xFD\xFF\xF7\xF1\xEC\xE8\xF2\xFC\xE1\xFE";
// A letter at index k pairs with index k+16 and back; first occurrence counts.
const char kSoundAlike[] =
    "\xC5\xE5\xCE\xEE\xD7\xF7\xD3\xF3\xDF\xFF\xD8\xF8\xCF\xEF\xC7\xE7"
    "\xC8\xE8\xC0\xE0\xD8\xF8\xDE\xFE\xC0\xE0\xD9\xF9\xC1\xE1\xD1\xF1";

// Index of name in list (names are compared as stored, cut to 255 bytes), or -1.
int IndexOf(const NameList& list, const char* name) {
    // Cut the same way as Append cuts, so a longer name still finds its own stored entry.
    size_t n = strnlen(name, kSpellSlot - 1);
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (strlen(list[i].name) == n && memcmp(list[i].name, name, n) == 0) return int(i);
    return -1;
}

// Appends name (cut to 255 bytes) without looking.
void Append(NameList& list, const char* name) {
    // The copy below writes no terminating zero, so the name's end depends on Grow supplying a
    // zeroed entry.
    list.Grow(1);
    size_t n = strnlen(name, kSpellSlot - 1);
    memcpy(list[list.Count() - 1].name, name, n);
}

// Copies text into a slot buffer, cut to 255 bytes.
void CopySlot(char* slot, const char* text) {
    size_t n = strnlen(text, kSpellSlot - 1);
    memcpy(slot, text, n);
    slot[n] = 0;
}

// Digits and slashes count as word bytes so that a code or path stays one run, which
// SkippedBySpelling then drops whole instead of having its pieces checked.
bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 ||
           c == 0xB8 || c == '-' || c == '/' || c == '\\';
}

}  // namespace

// --- SpellChecker ---

SpellChecker::SpellChecker(DataBase* database) : database(database) {}

// Works without a database too, using the default language. The mapping is done in place, so the
// result has as many bytes as the cut text, and indexes into one fit the other.
std::string SpellChecker::CaseMapped(const char* text) const {
    std::string upper(text, strnlen(text, kSpellSlot - 1));
    const LanguageSpecificInfo* language = database ? database->GetLanguageInfo() : &DefaultLanguageInfo();
    if (!upper.empty()) language->ToUpper(upper.data(), uint32_t(upper.size()));
    return upper;
}

// An empty part is unknown, so a word that starts or ends with a hyphen does not pass by its other
// half alone.
int SpellChecker::KnownPart(const std::string& upper) {
    if (!database || upper.empty() || upper.size() > kMaxDictionaryWord) return 0;
    char buffer[kSpellSlot] = {};
    memcpy(buffer, upper.data(), upper.size());
    if (database->Dictionaries().IsStopWord(buffer)) return 1;
    return database->Dictionaries().ContainsWord(upper.c_str()) ? 1 : 0;
}

// The order of the tests decides: a word both ignored and replaced is known, and a recorded
// replacement wins over the user dictionary. The length is tested on the full text, since the
// stored copy may be cut.
int SpellChecker::IsCorrect(const char* text) {
    CopySlot(word, text);
    result[0] = 0;
    if (strlen(text) > kMaxDictionaryWord) return kUnknown;
    std::string upper = CaseMapped(word);
    if (database) {
        char buffer[kSpellSlot] = {};
        memcpy(buffer, upper.data(), upper.size());
        if (database->Dictionaries().IsStopWord(buffer)) return kKnown;
    }
    if (ignored.Contains(upper.c_str())) return kKnown;
    int at = IndexOf(replaceFrom, upper.c_str());
    if (at >= 0) {
        CopySlot(result, replacements[uint32_t(at)].name);
        return kReplacement;
    }
    if (InUserDictionaries(word)) return kKnown;
    // Only the first hyphen splits. For "a-b-c" the parts are "a" and "b-c", and the second must
    // be known as it stands. The ignored and replaced lists do not apply to parts.
    size_t dash = upper.find('-');
    if (dash != std::string::npos)
        return KnownPart(upper.substr(0, dash)) && KnownPart(upper.substr(dash + 1)) ? kKnown : kUnknown;
    return kUnknown;
}

int SpellChecker::InUserDictionaries(const char* text) {
    // Counting stops one byte past the limit, enough to tell a word that is too long from one that
    // just fits.
    if (!database || strnlen(text, kMaxDictionaryWord + 1) > kMaxDictionaryWord) return 0;
    return database->Dictionaries().ContainsWord(CaseMapped(text).c_str()) ? 1 : 0;
}

void SpellChecker::IgnoreAll(const char* text) { ignored.AddUnique(CaseMapped(text).c_str()); }

// The first replacement recorded for a word stays. The two lists are matched by index, so both
// must grow together: adding replacements uniquely would drop a repeated one and shift all later
// pairs.
void SpellChecker::ReplaceAll(const char* text, const char* replacement) {
    std::string upper = CaseMapped(text);
    if (replaceFrom.Contains(upper.c_str())) return;
    Append(replaceFrom, upper.c_str());
    Append(replacements, replacement);
}

bool SkippedBySpelling(const char* text, uint32_t length) {
    if (length <= 3) return true;
    for (uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        if ((c >= '0' && c <= '9') || c == '/' || c == '\\') return true;
    }
    return false;
}

int SpellChecker::TestWord(const char* text, uint32_t length) {
    if (SkippedBySpelling(text, length)) return kKnown;
    std::string copy(text, length < kSpellSlot ? length : kSpellSlot);  // the 256th byte marks it too long
    return IsCorrect(copy.c_str());
}

// --- Candidates ---

std::string KeyboardNeighbours(char letter) {
    std::string out;
    for (int r = 1; r <= 3; ++r) {
        const char* at = strchr(kKeyboard[r], letter);
        // strchr also finds the terminating zero, so a zero letter has to be refused here. Only
        // the capital forms are in the table; other letters get no neighbours.
        if (!at || letter == 'q' || letter == 0) continue;
        int c = int(at - kKeyboard[r]);
        const int steps[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& s : steps) {
            // The border rows and q places keep rr within the table. The first key of row 1, at
            // column 1, has three neighbours: columns 1 and 2 of row 2 and column 2 of row 1.
            int rr = r + s[0], cc = c + s[1];
            if (cc < 0 || cc >= 14) continue;
            char key = kKeyboard[rr][cc];
            if (key != 'q') out += key;
        }
        break;
    }
    return out;
}

// Tries one edit at a time: a letter dropped, a letter doubled, a neighbouring key, a letter that
// sounds alike. Only forms found in the user dictionary are kept, each once and in that order.
void MakeSpellingCandidates(SpellChecker& checker, const char* text, NameList* out) {
    out->Free();
    std::string word(text, strnlen(text, kSpellSlot - 1));
    size_t n = word.size();
    // Dropping a letter shortens the word by one, so a word one byte over the limit can still give
    // a candidate.
    if (n > kMaxDictionaryWord + 1) return;  // no candidate can be short enough
    auto tryWord = [&](const std::string& candidate) {
        if (checker.InUserDictionaries(candidate.c_str())) out->AddUnique(candidate.c_str());
    };
    // Finds words with a letter too many: "lettter" at i = 2 gives "le" + "tter", "letter".
    for (size_t i = 0; i + 1 < n; ++i) tryWord(word.substr(0, i) + word.substr(i + 1));
    // Repeats letter i, for a double letter typed once: "leter" at i = 2 gives "let" + "ter",
    // "letter".
    for (size_t i = 0; i + 1 < n; ++i) tryWord(word.substr(0, i + 1) + word.substr(i));
    std::string upper = checker.CaseMapped(word.c_str());
    for (size_t i = 0; i < n; ++i) {
        const char* upperAt = strchr(kUpperAlphabet, word[i]);
        bool isUpper = word[i] != 0 && upperAt != nullptr;
        for (char key : KeyboardNeighbours(upper[i])) {
            std::string probe = upper;
            probe[i] = key;
            // The probe is all capitals for the look-up, while the proposal changes one letter of
            // the word as typed, in the case that letter had.
            if (!checker.InUserDictionaries(probe.c_str())) continue;
            std::string kept = word;
            kept[i] = isUpper ? key : kLowerAlphabet[strchr(kUpperAlphabet, key) - kUpperAlphabet];
            out->AddUnique(kept.c_str());
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const char* at = word[i] ? strchr(kSoundAlike, word[i]) : nullptr;
        if (!at) continue;
        size_t k = size_t(at - kSoundAlike);
        std::string changed = word;
        changed[i] = kSoundAlike[k < 16 ? k + 16 : k - 16];
        tryWord(changed);
    }
}

// --- Walks ---

int CheckSpellingOfText(const char* text, uint32_t size, uint32_t& position, uint32_t& length,
                        SpellChecker& checker) {
    // Starts one byte early. After a skipped word at 10 with length 6 the caller passes 16, and
    // the scan meets the word's last byte at 15 as a one-byte run, which is too short to be
    // checked. position and length are written only when a word is reported.
    uint32_t p = position ? position - 1 : 0;
    if (p > size) return SpellChecker::kKnown;
    while (p < size) {
        while (p < size && !IsWordByte(static_cast<unsigned char>(text[p]))) ++p;
        uint32_t start = p;
        while (p < size && IsWordByte(static_cast<unsigned char>(text[p]))) ++p;
        if (p == start) break;
        int answer = checker.TestWord(text + start, p - start);
        if (answer != SpellChecker::kKnown) {
            position = start;
            length = p - start;
            return answer;
        }
    }
    return SpellChecker::kKnown;
}

// Returns 0 once the user declines to go on, 1 when the title is done. A recorded replacement is
// asked about like an unknown word, as the title is never changed here.
int SpellCheckHeader(SpellChecker& checker, const char* title, SpellPrompt& prompt) {
    const char* p = title;
    while (*p) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        uint32_t n = uint32_t(p - start);
        // n is 0 after trailing spaces, when the inner loop has reached the end of the title.
        if (n == 0 || SkippedBySpelling(start, n)) continue;
        std::string word(start, n);
        if (checker.IsCorrect(word.c_str()) == SpellChecker::kKnown) continue;
        std::string shown(checker.Word());
        std::string text = "\xD1\xEB\xEE\xE2\xEE \"" + shown +
                           "\" \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE \xE2 \xF1\xEB\xEE\xE2\xE0\xF0\xE5.\n"
                           "\xCF\xF0\xEE\xE4\xEE\xEB\xE6\xE8\xF2\xFC \xEF\xF0\xEE\xE2\xE5\xF0\xEA\xF3 "
                           "\xEE\xF0\xF4\xEE\xE3\xF0\xE0\xF4\xE8\xE8 \xE2 \xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEA\xE5 "
                           "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0?";
        if (!prompt.AskYesNo(kSpellTitleCaption, text.c_str())) return 0;
    }
    return 1;
}

void SpellCheckDocument(DataBase* database, SpellCheckView& view, SpellPrompt& prompt) {
    SpellChecker checker(database);
    bool busy = false;
    auto setBusy = [&](bool on) {
        if (busy != on) prompt.ShowBusy(on);
        busy = on;
    };
    try {
        // The answer is not used: declining ends the title check, and the objects are still
        // checked.
        if (const char* title = view.DocumentTitle()) SpellCheckHeader(checker, title, prompt);
        setBusy(true);
        for (uint32_t object = 0; object < view.ObjectCount(); ++object) {
            uint32_t position = 0;
            // No word starts at this value, so the first automatic replacement in an object always
            // goes through.
            uint32_t lastAutomatic = UINT32_MAX;
            for (;;) {
                uint32_t length = 0;
                int answer = view.CheckSpelling(object, position, length, checker);
                if (answer == SpellChecker::kKnown) break;
                int top = 0, bottom = 0;
                // ReplaceSelection below acts on this selection, so the word must be selected
                // before either branch.
                view.SelectWord(object, position, length, top, bottom);
                std::string replacement;
                if (answer == SpellChecker::kReplacement) {
                    // A replacement that leads back to a recorded word would
                    // replace for ever: the second one at a place is kept.
                    if (position == lastAutomatic) {
                        position += length;
                        continue;
                    }
                    lastAutomatic = position;
                    replacement = checker.Result();
                } else {
                    // The busy sign is off while the user is being asked and comes back only if
                    // the word is to be replaced or the walk goes on to do so.
                    setBusy(false);
                    SpellPrompt::Reply reply = prompt.Ask(checker, checker.Word(), top, bottom, replacement);
                    if (reply == SpellPrompt::Reply::Cancel) {
                        prompt.Finished();
                        return;
                    }
                    if (reply == SpellPrompt::Reply::Skip) {
                        position += length;
                        continue;
                    }
                    setBusy(true);
                }
                view.ReplaceSelection(replacement.c_str());
                // The walk goes on at the inserted text, which is checked too.
            }
        }
    } catch (const Error& error) {
        // An error ends the check; the user is told, or it would look finished.
        setBusy(false);
        // Finished is called on each of the three ways out: cancel, error and normal end. Here it
        // comes before the error is shown.
        prompt.Finished();
        prompt.ShowError(error);
        return;
    }
    setBusy(false);
    prompt.Finished();
}

void SpellPrompt::ShowError(const Error& error) { ShowErrorBox(error); }
