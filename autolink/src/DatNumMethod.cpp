// The linking methods that need no phrase lists: DatNumMethod (a date with a document number) and InMethod
// (words that point into the act itself).
#include "DatNumMethod.h"

#include <algorithm>
#include <cstring>

#include "References.h"
#include "autolink/AutoLinker.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/wordindex/SplitWords.h"

namespace {

constexpr char kDnZa[] = "\xC7\xC0";  // ЗА
constexpr char kDnGd[] = "\xC3\xC4";  // ГД
constexpr char kDnOt[] = "\xCE\xD2";  // ОТ
const char* const kNumberWords[] = {"N", "\xCD\xCE\xCC", "\xCD\xD0", "NO", "\xB9"};  // N НОМ НР NO №

bool IsNumberMarker(const char* word) {
    for (const char* marker : kNumberWords)
        if (strcmp(word, marker) == 0) return true;
    // A longer word also counts when it begins with Latin N or the № byte. The cast matters where
    // char is signed: there 0xB9 would read as a negative number and the comparison would fail.
    return strlen(word) > 1 && (word[0] == 'N' || uint8_t(word[0]) == 0xB9);
}

// Cuts the copy to size - 1 bytes and ends it with a zero. size must be at least 1, because the
// unsigned subtraction would wrap at 0.
void CopyWord(char* out, uint32_t size, const char* from, size_t n) {
    n = std::min<size_t>(n, size - 1);
    memcpy(out, from, n);
    out[n] = 0;
}

// Section words of the in-document rules.
constexpr char kInSt[] = "\xD1\xD2";                  // СТ
constexpr char kInPril[] = "\xCF\xD0\xC8\xCB";        // ПРИЛ
constexpr char kInArticle[] = "\xD1\xD2\xC0\xD2\xDC\xDF";                       // СТАТЬЯ
constexpr char kInItem[] = "\xCF\xD3\xCD\xCA\xD2";                              // ПУНКТ
constexpr char kInAppendix[] = "\xCF\xD0\xC8\xCB\xCE\xC6\xC5\xCD\xC8\xC5";      // ПРИЛОЖЕНИЕ

}  // namespace

// ---- DatNumMethod

DatNumMethod::DatNumMethod(AutoLinker& engine, int32_t key) : Method(engine, 3, key) {}

// Splits the region at its first date. Before it the walk keeps a sliding pair of word positions
// for SecondReading, after it the words that FirstReading examines. The fields are reset first,
// since the later steps read them and would otherwise see the previous region.
int DatNumMethod::FindCandidate(MapStringsUser& text, int32_t from, int32_t to) {
    found = 0;
    after = 0;
    date = 0;
    before[0] = before[1] = -1;
    for (auto& word : words) word[0] = 0;
    bool dated = false;
    WalkWords(text, from, to, [&](WalkedWord& w) {
        if (!dated) {
            if (w.kind == kWordDate) {
                date = PackedDateFromText(w.word);
                datePosition = w.position;
                dated = true;
            } else {
                // After words at 10, 14 and 17 the pair holds 14 and 17. With a single word before
                // the date, before[0] stays -1.
                before[0] = before[1];
                before[1] = w.position;
            }
            return true;
        }
        if (after < kWords) {
            char* out = words[after];
            if (w.kind == kWordNumber) {
                // Leading blanks and a ".000" fraction are dropped, so " 45.000" is kept as "45",
                // the form the number search gets.
                const char* digits = w.word;
                while (*digits == ' ') digits++;
                const char* fraction = strstr(digits, ".000");
                CopyWord(out, kWordSize, digits, fraction ? size_t(fraction - digits) : strlen(digits));
            } else if (w.kind == kWordDate) {
                const std::string written = ReadText(text, w.position, w.end);
                CopyWord(out, kWordSize, written.data(), written.size());
            } else {
                CopyWord(out, kWordSize, w.word, strlen(w.word));
            }
        }
        // positions has one slot more than words: the start of the fourth word bounds the third.
        // Storing it raises after to 4 and stops the walk.
        if (after <= kWords) positions[after] = w.position;
        return ++after <= kWords;
    });
    if (!dated) return 0;
    found = 1;
    keyIndex = 0;
    keyPosition = datePosition;
    if (after > 0)
        candidateEnd = positions[0] == from ? positions[0] + 8 : positions[0];
    else
        candidateEnd = to;
    return 1;
}

// There is no phrase to compare, so the candidate is accepted and candidateEnd from FindCandidate
// becomes the phrase end.
int DatNumMethod::MatchRules(MapStringsUser&, int32_t, int32_t, int32_t) {
    phraseIndex = 0;
    phraseEnd = candidateEnd;
    return 1;
}

bool DatNumMethod::FirstReading(std::string& number, int32_t& linkEnd, int32_t regionEnd) const {
    // "ЗА" after the date moves the marker and the number one word on.
    const uint32_t shift = strcmp(words[0], kDnZa) == 0 && after > kWords ? 1 : 0;
    if (!IsNumberMarker(words[shift])) return false;
    number = words[shift + 1];
    while (!number.empty() && number.back() == ' ') number.pop_back();
    if (number.empty()) return false;
    if (number.size() > kNumberSize) number.resize(kNumberSize);
    // The link runs up to the word behind the number: with no shift and words at 20, 22 and 25
    // after the date, it ends at 25. If no word follows the number, the region end is used.
    linkEnd = after >= 3 + shift ? positions[2 + shift] : regionEnd;
    // The suffix joins the number and moves the end by 3, a separator and two letters. It is added
    // after the cut to kNumberSize, so the number can reach 23 bytes.
    if (shift + 2 < kWords && after > shift + 2 && strcmp(words[shift + 2], kDnGd) == 0) {
        number += " ";
        number += kDnGd;
        linkEnd += 3;
    }
    return true;
}

bool DatNumMethod::SecondReading(MapStringsUser& text, std::string& number, int32_t& linkStart, int32_t& linkEnd,
                                 int32_t regionEnd) {
    // Starts at the earlier of the two remembered words, or at the single one there is. A negative
    // start means the date opened the region and no number can precede it.
    const int32_t start = before[0] >= 0 ? before[0] : before[1];
    if (start < 0 || start >= datePosition) return false;
    int32_t firstEnd = 0;
    const uint32_t count = Tokenize(text, start, datePosition - 1, 2, firstEnd);
    if (count == 0) return false;
    const MethodToken* token = &tokens[0];
    if (count == 2 && strcmp(tokens[0].text, kDnOt) != 0 && strcmp(tokens[0].text, "OF") != 0) token = &tokens[1];
    number = token->text;
    if (number.empty()) return false;
    if (number.size() > kNumberSize) number.resize(kNumberSize);
    linkStart = token->position;
    linkEnd = after > 0 ? positions[0] : regionEnd;
    return true;
}

uint32_t DatNumMethod::Search(std::string number) {
    for (;;) {
        Template card(1);
        AddStringCondition(card, 6, number.c_str(), 0);
        AddDateCondition(card, 7, date);
        // This local hides the member found, which holds the candidate flag.
        DocArray found;
        const uint32_t n = SearchCard(card, found, Database());
        if (n == 1) return found.GetAt(0);
        if (n > 1) {
            // FindTarget takes this value as a reason to place no link at all, not even by the
            // second reading.
            if (engine.CurrentNumber() && found.Contains(engine.CurrentNumber())) return uint32_t(-1);
            return FirstByDateAndNote(found, Database());
        }
        // Each miss cuts the number at its last slash: "12/34/5" is tried as "12/34", then as
        // "12". A slash in first place ends the search, so the number never becomes empty.
        const size_t slash = number.rfind('/');
        if (slash == std::string::npos || slash == 0) return 0;
        number.resize(slash);
    }
}

uint32_t DatNumMethod::FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t, int32_t,
                                  int32_t end, int32_t& linkEnd) {
    linkEnd = end;
    std::string number;
    int32_t readEnd = 0;
    // The number after the date has precedence and needs a marker and a number, hence two words.
    // When its search finds nothing, the number before the date is tried; linkStart changes only
    // on success.
    if (after >= 2 && FirstReading(number, readEnd, regionEnd)) {
        const uint32_t target = Search(number);
        if (target == uint32_t(-1)) return 0;
        if (target) {
            linkStart = datePosition;
            // The link covers the date and the number behind it; the end passed on is at most one
            // position past the region.
            linkEnd = TrimLinkEnd(text, linkStart, std::min(readEnd, regionEnd + 1));
            return target;
        }
    }
    int32_t start = 0;
    if (!SecondReading(text, number, start, readEnd, regionEnd)) return 0;
    const uint32_t target = Search(number);
    if (target == 0 || target == uint32_t(-1)) return 0;
    linkStart = start;
    linkEnd = TrimLinkEnd(text, linkStart, std::min(readEnd, regionEnd + 1));
    return target;
}

// ---- InMethod

InMethod::InMethod(AutoLinker& engine, int32_t key) : Method(engine, 10, key) {
    try {
        // Missing rules and an Error while reading them both leave the method not ready, so
        // construction itself does not fail on either.
        notReady = !LoadRules();
    } catch (const Error&) {
        notReady = 1;
    }
}

int InMethod::LoadRules() {
    const uint32_t rules = FindServiceDocument(Database(), "L_INDOC", key);
    if (!rules) return 0;
    enum { kNone, kStopsSection, kNextsSection, kNumStopsSection } section = kNone;
    ReadRuleLines(Database(), rules, 255, [&](std::string& line) {
        if (line.find('<') != std::string::npos) {
            // NUMSTOPS is tested first because it contains STOPS. Headings are compared before
            // Upper runs, so they must be written in capitals.
            if (line.find("NUMSTOPS") != std::string::npos)
                section = kNumStopsSection;
            else if (line.find("STOPS") != std::string::npos)
                section = kStopsSection;
            else if (line.find("NEXTS") != std::string::npos)
                section = kNextsSection;
            else
                section = kNone;
            return true;
        }
        // An empty text would be contained in every word.
        if (line.empty()) return true;
        Upper(line);
        switch (section) {
        case kStopsSection:
            if (stopCount < kStops) stops[stopCount++] = line;
            break;
        case kNextsSection:
            if (nextCount < kNexts) nexts[nextCount++] = line;
            break;
        case kNumStopsSection:
            if (numStopCount < kNumStops) {
                NumStop& entry = numStops[numStopCount++];
                entry.text = line;
                // СТ is looked for anywhere in the line and before ПРИЛ, so a line with both
                // becomes an article entry. A line with neither counts as an item.
                if (line.find(kInSt) != std::string::npos) {
                    entry.kind = 1;
                    entry.word = kInArticle;
                } else if (line.find(kInPril) != std::string::npos) {
                    entry.kind = 3;
                    entry.word = kInAppendix;
                } else {
                    entry.kind = 2;
                    entry.word = kInItem;
                }
            }
            break;
        case kNone:
            break;
        }
        return true;
    });
    return 1;
}

int InMethod::FindCandidate(MapStringsUser& text, int32_t from, int32_t to) {
    found = 0;
    stopPosition = -1;
    if (to - from + 1 < kShortestRegion) return 0;
    auto contains = [](const char* word, const std::string* list, uint32_t n) {
        for (uint32_t i = 0; i < n; i++)
            if (strstr(word, list[i].c_str())) return true;
        return false;
    };
    WalkWords(text, from, to, [&](WalkedWord& w) {
        if (stopPosition >= 0) {
            if (contains(w.word, nexts, nextCount)) {
                found = 1;
                keyIndex = 0;
                keyPosition = stopPosition;
                candidateEnd = w.end;
                return false;
            }
            // The two words must be neighbours. A word that fails as the second may still be a
            // first one, so it falls through to the STOPS test: in "stop stop next" the candidate
            // starts at the second word.
            stopPosition = -1;
        }
        if (contains(w.word, stops, stopCount)) stopPosition = w.position;
        return true;
    });
    return found;
}

int InMethod::MatchRules(MapStringsUser&, int32_t, int32_t, int32_t) {
    phraseIndex = 0;
    phraseEnd = candidateEnd;
    return 1;
}

int InMethod::PlaceLink(DocObjText& paragraph, MapStringsUser& text, int32_t, int32_t, int32_t, int32_t linkStart,
                        int32_t end, int32_t& linkEnd) {
    linkEnd = end;
    // The references are read from the text in front of the found words, so at position 0 there is
    // nothing to link.
    if (linkStart <= 0) return 0;
    std::unique_ptr<ReferenceList> list = ParseReferenceText(text, uint32_t(linkStart - 1), Language());
    if (!list) return 0;
    // Both success answers, 1 and 2, become 1 here.
    return LinkInsideDocument(paragraph, engine.CurrentNumber(), *list, engine) != 0;
}
