// References to parts of a cited act ("статьи 5 и 6", "п. 3"): ParseReferenceText reads them before a link, and
// the cited act's headings are searched to anchor each one.
#include "References.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autolink/AutoLinker.h"
#include "DatNumMethod.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "core/Error.h"
#include "database/volume/LanguageBlock.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/PositionAnchor.h"

namespace {

// Turns wording such as "статьи 5 и 6" in front of a document link into links to the exact
// headings of the cited act. ParseReferenceText reads a short window of paragraph bytes into a
// ReferenceList of kind words, each with its numbers. ApplyReference and LinkInsideDocument pass
// that list to FindReferencedPlaces, which runs ParseArticleReference over the cited paragraphs
// and marks numbers as found. The list is the shared state: positions refer to the linking
// paragraph, while place and paragraph refer to the cited text. Links are then written from the
// last number back to the first, and FindLinkAnchor separately looks for a link in the opposite
// direction.
constexpr uint32_t kWindow = 90;
// Cited paragraphs are read in pieces of this many bytes: one of 40000 bytes takes three, of
// 16384, 16384 and 7232.
constexpr uint32_t kChunk = 16384;
constexpr uint16_t kOwnArea = 1;            // acts; only they are linked inside
constexpr uint16_t kOwnTextAttribute = 3;   // the main text of an act

// A row matches as a whole word or as a fragment depending on length; SectionKind decides which.
struct SectionWord {
    const char* word;
    int32_t kind;
};
// Tried in this order.
constexpr SectionWord kSectionWords[] = {
    {"\xCF\xD0\xC8\xCB\xCE\xC6\xC5\xCD", kRefAppendix},  // ПРИЛОЖЕН
    {"APPENDIX", kRefAppendix},
    {"\xD1\xD2\xC0\xD2", kRefArticle},  // СТАТ
    {"\xD1\xD2", kRefArticle},          // СТ
    {"ARTICLE", kRefArticle},
    {"CLAUSE", kRefArticle},
    {"\xC3\xCB\xC0\xC2", kRefChapter},  // ГЛАВ
    {"\xD0\xC0\xC7\xC4", kRefChapter},  // РАЗД
    {"\xCF\xD3\xCD\xCA\xD2", kRefItem},  // ПУНКТ
    {"\xCF\xCF", kRefItem},              // ПП
    {"\xCF", kRefItem},                  // П
};
constexpr char kSt[] = "\xD1\xD2";      // СТ
constexpr char kAnd[] = "\xC8";         // И
constexpr char kNumberSign[] = "\xB9";  // №
// Headings of the cited text by kind.
const char* const kHeadings[] = {
    "\xCF\xD0\xC8\xCB\xCE\xC6\xC5\xCD\xC8\xC5",  // ПРИЛОЖЕНИЕ
    "\xD1\xD2\xC0\xD2\xDC\xDF",                  // СТАТЬЯ
    "\xC3\xCB\xC0\xC2\xC0",                      // ГЛАВА
};
// Used by ParseArticleReference when a piece of text has no plain article heading.
constexpr char kSpacedArticle[] = "\xD1 \xD2 \xC0 \xD2 \xDC \xDF";  // С Т А Т Ь Я
// Skipped in the window, in this order, each past its first occurrence.
const char* const kSkips[] = {
    "\n\n",
    "\xF3\xF2\xF0\xE0\xF2\xE8",  // утрати
    "\xE0\xEA\xEE\xED",          // акон
    "\xEC\xE5\xED\xE5\xED",      // менен
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A dot between two digits belongs to the number, so "5.1" stays one word, while the dots in "п.3"
// and "5. " separate words. Bytes up to 5 count as delimiters too, which covers the bytes 0 and 1
// that bound runs.
bool IsDelimiter(const std::string& s, size_t i) {
    const uint8_t c = uint8_t(s[i]);
    if (c == '.') return !(i > 0 && i + 1 < s.size() && IsDigit(uint8_t(s[i - 1])) && IsDigit(uint8_t(s[i + 1])));
    return c <= 5 || strchr(" \n\r\t,/\\(){}-", c) != nullptr;
}

// Expects a word already in upper case. If the word or the table entry has at most three bytes,
// only equality counts, so "СТ" does not catch "СТРАНА"; otherwise the entry may stand anywhere in
// the word, so "ПУНКТ" also catches "ПОДПУНКТ". The first matching row wins.
int32_t SectionKind(const std::string& word) {
    for (const SectionWord& w : kSectionWords) {
        const size_t n = strlen(w.word);
        if (word.size() <= 3 || n <= 3) {
            if (word == w.word) return w.kind;
        } else if (word.find(w.word) != std::string::npos) {
            return w.kind;
        }
    }
    return kRefNone;
}

// A word of the window with its place already converted to paragraph coordinates, so links can be
// set from it directly.
struct Word {
    std::string text;
    uint32_t position;  // in the paragraph
    int32_t kind;
};

// The numbers of the list that count, and whether only items are asked.
uint32_t CountOpen(ReferenceList& list, int& itemsOnly) {
    // One appendix, article or chapter in the list is enough to leave items out. For "пункт 3
    // статьи 5" itemsOnly becomes 0 and the result is 1, the article's number alone; for "пункты 3
    // и 4" it stays 1 and the result is 2.
    itemsOnly = 1;
    for (uint32_t i = 0; i < list.count; i++)
        if (list.entries[i].kind <= kRefChapter) itemsOnly = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < list.count; i++) {
        RefEntry& entry = list.entries[i];
        if (!itemsOnly && entry.kind == kRefItem) continue;
        n += entry.count;
    }
    return n;
}

// Whether only blanks, tabs and line ends stand between the start of the
// line of position and position.
bool FirstOnLine(MapStringsUser& text, uint32_t position) {
    // The cursor is shared with the caller, so its place is kept here and put back before
    // returning.
    const uint32_t keep = text.Tell();
    const uint32_t line = text.CountLines(position);
    text.SeekLine(line);
    const uint32_t from = text.Tell();
    bool first = true;
    for (uint32_t p = from; p < position && first; p++) {
        const uint8_t c = text.GetChar();
        first = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 14;
    }
    text.Seek(keep);
    return first;
}

// The end of the piece counts as a word end, so a number that closes the text still matches.
bool WordEndsAt(const std::string& chunk, size_t i) { return i >= chunk.size() || IsDelimiter(chunk, i); }

// The word of chunk from i on (up to a delimiter).
std::string WordAt(const std::string& chunk, size_t i) {
    size_t e = i;
    while (e < chunk.size() && !IsDelimiter(chunk, e)) e++;
    return chunk.substr(i, e - i);
}

// Stops at line ends, so a number on the line after a heading is not taken as that heading's
// number.
size_t SkipBlanks(const std::string& chunk, size_t i) {
    while (i < chunk.size() && (chunk[i] == ' ' || chunk[i] == '\t')) i++;
    return i;
}

// Callers skip numbers already found, so each number lowers remaining once; at zero the searches
// stop early.
void Record(RefNumber& number, uint32_t place, uint16_t paragraph, uint32_t& remaining) {
    number.found = 1;
    number.place = place;
    number.paragraph = paragraph;
    if (remaining) remaining--;
}

// State 2 lets ParseArticleReference skip the entry in later pieces and paragraphs. An entry with
// no numbers gets state 0, as found is tested first.
void UpdateState(RefEntry& entry) {
    uint32_t found = 0;
    for (uint32_t k = 0; k < entry.count; k++) found += entry.numbers[k].found;
    entry.state = found == 0 ? 0 : found == entry.count ? 2 : 1;
}

}  // namespace

// Works in place and one byte for one byte in the fallback, so offsets into the buffer stay valid.
// Without a language, 0xEF becomes 0xCF by subtracting 0x20, and 0xB8, which lies outside the
// regular range, is mapped to 0xA8 on its own.
void UpperBytes(char* bytes, uint32_t n, LanguageSpecificInfo* language) {
    if (language) {
        language->ToUpper(bytes, n);
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t c = uint8_t(bytes[i]);
        if ((c >= 'a' && c <= 'z') || c >= 0xE0)
            bytes[i] = char(c - 0x20);
        else if (c == 0xB8)
            bytes[i] = char(0xA8);
    }
}

std::unique_ptr<ReferenceList> ParseReferenceText(MapStringsUser& text, uint32_t at, LanguageSpecificInfo* language) {
    const uint32_t n = text.Length();
    if (n == 0) return nullptr;
    // A position past the end is pulled back to the last byte; the empty text was refused above
    // because n - 1 would wrap around.
    at = std::min(at, n - 1);
    // The window includes the byte at position at: for at = 200 it starts at 111 and holds 90
    // bytes, for at = 50 it starts at 0 and holds 51.
    uint32_t from = at + 1 >= kWindow ? at + 1 - kWindow : 0;
    std::string window(at + 1 - from, '\0');
    text.Seek(from);
    text.Read(window.data(), uint32_t(window.size()), MustFill::Yes);
    // Text of a run that starts in the window is not a reference.
    const size_t open = window.rfind('\0'), close = window.rfind('\1');
    // Byte 0 opens a run and byte 1 closes it. If the last opening has no closing after it, the
    // window ends inside a run.
    if (open != std::string::npos && (close == std::string::npos || close < open)) return nullptr;
    if (close != std::string::npos) {
        from += uint32_t(close + 1);
        // Only the text after the last closed run is read, and at least five bytes must be left of
        // it: a kind word and a number hardly fit in less.
        if (from + 3 >= at) return nullptr;
        window.erase(0, close + 1);
    }
    // Each search starts where the previous one ended, so the order of kSkips matters. This runs
    // before upper-casing because the skipped words are spelled in lower case.
    size_t skip = 0;
    for (const char* word : kSkips) {
        const size_t hit = window.find(word, skip);
        if (hit != std::string::npos) skip = hit + strlen(word);
    }
    // Moved together with the erase below, so that from + i remains the paragraph position of
    // window byte i.
    from += uint32_t(skip);
    window.erase(0, skip);
    UpperBytes(window.data(), uint32_t(window.size()), language);

    std::vector<Word> words;
    for (size_t i = 0; i < window.size();) {
        if (IsDelimiter(window, i)) {
            i++;
            continue;
        }
        size_t e = i;
        while (e < window.size() && !IsDelimiter(window, e)) e++;
        Word word{window.substr(i, e - i), from + uint32_t(i), kRefNone};
        // The first byte alone decides: "5А" and "5.1" are number words.
        word.kind = IsDigit(uint8_t(word.text[0])) ? kRefNumberWord : SectionKind(word.text);
        words.push_back(word);
        // A doubled abbreviation "СТ.СТ." or "СТ. СТ." counts as one kind word. Otherwise the
        // second "СТ" would arrive in kAfterKind, where anything but a number or "N" drops the
        // entry, and the numbers after it would be lost.
        if (word.text == kSt) {
            if (window.compare(e, 4, ".\xD1\xD2.") == 0)
                e += 3;
            else if (window.compare(e, 5, ". \xD1\xD2.") == 0)
                e += 4;
        }
        i = e;
    }

    auto list = std::make_unique<ReferenceList>();
    // The states wait for a kind word, then for its first number, then collect further numbers.
    // For "СТАТЬИ 5 И 6" the kind word opens entry 0, "5" moves to kNumbers, "И" changes nothing
    // and "6" becomes the second number. The index i moves on only when an entry with numbers is
    // closed, so a kind word without numbers leaves its slot to be overwritten by the next one.
    enum { kWaiting, kAfterKind, kNumbers } state = kWaiting;
    uint32_t i = 0;
    bool anyNumber = false;
    auto open_entry = [&](const Word& word) {
        // The list is full after 16 entries; further kind words then leave the state at kWaiting.
        if (i >= ReferenceList::kEntries) return false;
        // A kind word that does not fit its slot is passed over.
        if (word.text.size() > 63) return false;
        RefEntry& entry = list->entries[i];
        // The slot may hold an abandoned kind word, so it is reset. The zeros also terminate the
        // copied word, which is at most 63 bytes in a 64-byte array.
        entry = RefEntry{};
        entry.kind = word.kind;
        entry.position = word.position;
        entry.length = uint32_t(word.text.size());
        memcpy(entry.word, word.text.data(), word.text.size());
        return true;
    };
    auto add_number = [&](const Word& word) {
        RefEntry& entry = list->entries[i];
        // A number that does not fit its slot is passed over; past 9 numbers
        // the rest are ignored.
        if (word.text.size() > 9 || entry.count >= RefEntry::kNumbers) return;
        // The text array has ten zeroed bytes and at most nine are copied, so it stays terminated
        // for atoi and for the later comparisons.
        RefNumber& number = entry.numbers[entry.count++];
        number.position = word.position;
        number.length = uint32_t(word.text.size());
        memcpy(number.text, word.text.data(), word.text.size());
        // Matching in the cited text goes by the characters, not by this value: "5.1" and "5" both
        // give 5 here but remain different references.
        number.value = atoi(number.text);
        anyNumber = true;
    };
    for (const Word& word : words) {
        // Relies on the order of RefKind: the four section kinds come before kRefNumberWord and
        // kRefNone.
        const bool section = word.kind <= kRefItem;
        switch (state) {
        case kWaiting:
            if (section && open_entry(word)) state = kAfterKind;
            break;
        case kAfterKind:
            if (word.kind == kRefNumberWord) {
                add_number(word);
                // A number too long for its slot leaves count at 0, so the entry goes on waiting
                // for one that fits.
                state = list->entries[i].count ? kNumbers : kAfterKind;
            } else if (word.text != "N") {
                state = kWaiting;
            }
            break;
        case kNumbers:
            if (word.kind == kRefNumberWord) {
                add_number(word);
            } else if (section) {
                // A kind word directly after numbers closes the running entry and opens the next,
                // as in "П 3 СТ 5", which gives two entries.
                i++;
                state = open_entry(word) ? kAfterKind : kWaiting;
            } else if (word.text != kAnd) {
                i++;
                state = kWaiting;
            }
            break;
        }
    }
    // Numbers that reach the end of the window have no following word to close their entry, so it
    // is closed here. A kind word still waiting for a number is not counted.
    if (state == kNumbers) i++;
    list->count = std::min<uint32_t>(i, ReferenceList::kEntries);
    if (!anyNumber || list->count == 0) return nullptr;
    return list;
}

// Tries the numbers not yet found against one paragraph, piece by piece, and records places as
// offsets in that paragraph. Items are matched as bare numbers opening a line, other kinds as a
// heading word followed by the number. The language should be the one given to ParseReferenceText,
// since both sides are compared in upper case.
int ParseArticleReference(MapStringsUser& text, ReferenceList& list, uint32_t& remaining, int itemsOnly,
                          uint16_t paragraphIndex, LanguageSpecificInfo* language) {
    int found = 0;
    const uint32_t n = text.Length();
    for (uint32_t base = 0; base < n && remaining > 0; base += kChunk) {
        std::string chunk(std::min(kChunk, n - base), '\0');
        text.Seek(base);
        text.Read(chunk.data(), uint32_t(chunk.size()), MustFill::Yes);
        // A run's opening byte becomes a blank, so SkipBlanks can step over it between heading and
        // number. The length is unchanged, so base plus an offset in chunk is still a place in
        // text.
        std::replace(chunk.begin(), chunk.end(), '\0', ' ');
        UpperBytes(chunk.data(), uint32_t(chunk.size()), language);

        for (uint32_t e = 0; e < list.count && remaining > 0; e++) {
            RefEntry& entry = list.entries[e];
            if (entry.state == 2) continue;
            if (itemsOnly) {
                if (entry.kind != kRefItem) continue;
                for (uint32_t k = 0; k < entry.count && remaining > 0; k++) {
                    RefNumber& number = entry.numbers[k];
                    if (number.found) continue;
                    // An item number must follow three blanks, and the recorded place is the digit
                    // itself: a hit at 40 gives 43.
                    const std::string needle = std::string("   ") + number.text;
                    for (size_t hit = chunk.find(needle); hit != std::string::npos;
                         hit = chunk.find(needle, hit + 1)) {
                        const size_t at = hit + 3;
                        // Keeps item "3" from matching "3.1", where the dot stands between digits
                        // and therefore does not end the word.
                        if (!WordEndsAt(chunk, at + strlen(number.text))) continue;
                        if (!FirstOnLine(text, base + uint32_t(at))) continue;
                        Record(number, base + uint32_t(at), paragraphIndex, remaining);
                        found = 1;
                        // The first suitable place wins; later lines that begin with the same
                        // number are not looked at.
                        break;
                    }
                }
            } else {
                // Guards the array access below, as kHeadings has entries only for kinds 0 to 2.
                if (entry.kind > kRefChapter) continue;
                const char* heading = kHeadings[entry.kind];
                // Chosen for each piece separately: the spaced spelling is tried only where the
                // plain one does not occur at all.
                if (entry.kind == kRefArticle && chunk.find(heading) == std::string::npos) heading = kSpacedArticle;
                const size_t length = strlen(heading);
                for (size_t hit = chunk.find(heading); hit != std::string::npos && remaining > 0;
                     hit = chunk.find(heading, hit + 1)) {
                    if (hit > 0 && !IsDelimiter(chunk, hit - 1)) continue;
                    if (!WordEndsAt(chunk, hit + length)) continue;
                    // A heading word after an opening parenthesis is a mention in running text,
                    // not a heading.
                    if ((hit >= 1 && chunk[hit - 1] == '(') || (hit >= 2 && chunk.compare(hit - 2, 2, "( ") == 0))
                        continue;
                    size_t w = SkipBlanks(chunk, hit + length);
                    std::string word = WordAt(chunk, w);
                    // A number sign or "N" between heading and number is stepped over, so
                    // "ПРИЛОЖЕНИЕ N 2" yields the word "2".
                    if (word == "N" || word == kNumberSign) {
                        w = SkipBlanks(chunk, w + word.size());
                        w = std::min(w, chunk.size());
                        word = WordAt(chunk, w);
                    }
                    const size_t after = w + word.size();
                    // A closing parenthesis right after the number, or one byte further as in
                    // "5.)", also marks a mention and rules the hit out.
                    if ((after < chunk.size() && chunk[after] == ')') ||
                        (after + 1 < chunk.size() && chunk[after + 1] == ')'))
                        continue;
                    if (word.empty()) continue;
                    // There is no break, so a number named twice in the reference gets the same
                    // place twice. CountOpen counted it twice as well, which keeps remaining in
                    // step.
                    for (uint32_t k = 0; k < entry.count; k++) {
                        RefNumber& number = entry.numbers[k];
                        if (number.found || word != number.text) continue;
                        if (!FirstOnLine(text, base + uint32_t(hit))) continue;
                        // Unlike for items, the recorded place is the start of the heading word,
                        // so the link leads to the heading.
                        Record(number, base + uint32_t(hit), paragraphIndex, remaining);
                        found = 1;
                    }
                }
            }
            UpdateState(entry);
        }
    }
    return found;
}

// Finds the open numbers of the list in the field's paragraphs, those inside
// tables included: 2 when none is open, 0 when none is found, else 1.
static int FindReferencedPlaces(DocTextField& field, ReferenceList& list, LanguageSpecificInfo* language,
                                uint32_t& counted, std::vector<DocObjText*>& paragraphs) {
    int itemsOnly = 1;
    counted = CountOpen(list, itemsOnly);
    if (counted == 0) return 2;
    // Items go when parts of other kinds are named.
    if (!itemsOnly) {
        // Clearing the count removes the items from every later loop: they get no links and do not
        // count as still open.
        for (uint32_t e = 0; e < list.count; e++)
            if (list.entries[e].kind == kRefItem) list.entries[e].count = 0;
    }
    // The order in which paragraphs are gathered defines RefNumber::paragraph. Callers must use
    // this same vector to turn the index back into a paragraph. Owners are entered one level deep.
    for (uint32_t i = 0; i < field.Count(); i++) {
        DocObject* object = field.ObjectAt(i);
        if (auto* p = dynamic_cast<DocObjText*>(object)) {
            paragraphs.push_back(p);
        } else if (auto* inner = dynamic_cast<DocObjOwner*>(object)) {
            for (uint32_t k = 0; k < inner->Count(); k++)
                if (auto* q = dynamic_cast<DocObjText*>(inner->ObjectAt(k))) paragraphs.push_back(q);
        }
    }
    uint32_t remaining = counted;
    int any = 0;
    // The index is stored in 16 bits and 0xFFFF means no paragraph, so the search ends before that
    // value.
    for (size_t i = 0; i < paragraphs.size() && i < 0xFFFF && remaining > 0; i++)
        any |= ParseArticleReference(paragraphs[i]->Text(), list, remaining, itemsOnly, uint16_t(i), language);
    return any ? 1 : 0;
}

// A context mark of the linking paragraph anchored at a found number's place
// in the paragraph holding it; answers the mark's index.
static uint32_t MarkNumberPlace(DocObjText& paragraph, DocObjText& holder, const RefNumber& number, uint32_t target,
                                LanguageSpecificInfo* language) {
    PositionAnchor anchor;
    MapStringsUser& place = holder.Text();
    // The anchor is taken from the cursor, so the cursor must stand on the found place first.
    place.Seek(number.place);
    anchor.Take(target, place, language);
    auto& marks = paragraph.ContextMarks();
    // The count before growing is the index of the new slot; the run's marker stores it as its
    // value.
    const uint32_t mark = marks.Count();
    marks.Grow(1);
    marks[mark] = ContextMark{target, anchor.anchor, 0, 0};
    return mark;
}

int ApplyReference(DocTextField& cited, uint32_t target, DocObjText& paragraph, uint32_t& markerIndex,
                   ReferenceList& list, LanguageSpecificInfo* language) {
    uint32_t counted = 0;
    std::vector<DocObjText*> paragraphs;
    // Results 0 and 2 go straight back to the caller, and the paragraph and its link stay as they
    // were.
    if (const int found = FindReferencedPlaces(cited, list, language, counted, paragraphs); found != 1) return found;

    bool first = true;
    // Going backwards keeps the stored positions usable, because a change to the paragraph moves
    // only the bytes behind it. For "статьи 5 и 6" the existing link is moved to "6" first, then a
    // new run is inserted over "статьи 5".
    for (uint32_t e = list.count; e-- > 0;) {
        RefEntry& entry = list.entries[e];
        for (uint32_t k = entry.count; k-- > 0;) {
            RefNumber& number = entry.numbers[k];
            if (!number.found || number.paragraph >= paragraphs.size()) continue;
            const uint32_t mark = MarkNumberPlace(paragraph, *paragraphs[number.paragraph], number, target, language);
            // The first number of an entry takes the kind word into its link; the others cover the
            // number alone.
            const uint32_t start = k == 0 ? entry.position : number.position;
            if (first) {
                // The existing link takes the place; with one number it
                // starts at the kind word.
                const uint32_t linkStart = counted == 1 ? entry.position : number.position;
                markerIndex = paragraph.MoveRunStart(markerIndex, linkStart);
                DocMarker& marker = paragraph.Markers()[markerIndex];
                // Only the low byte holds the kind; the high byte keeps its bits.
                marker.kind = uint16_t((marker.kind & 0xFF00) | kMarkContext);
                marker.value = mark;
                first = false;
            } else {
                paragraph.InsertRun(kEnginePlaceLink, mark, start, number.position + number.length);
                // The new run lies before the existing link, so the link's marker moves up by one.
                // The caller's index has to follow it.
                markerIndex++;
            }
        }
    }
    // Dropped items have count 0 here, so "пункт 3 статьи 5" gives 2 as soon as the article is
    // found.
    uint32_t stillOpen = 0;
    for (uint32_t e = 0; e < list.count; e++)
        for (uint32_t k = 0; k < list.entries[e].count; k++) stillOpen += !list.entries[e].numbers[k].found;
    return stillOpen == 0 ? 2 : 1;
}

// Returns the first marker, in paragraph order, that leads to documentNumber, either as a plain
// link or through a context mark. The anchor is cleared first, so it holds nothing from an earlier
// call when the result is 0.
int FindLinkAnchor(DocTextField& cited, uint32_t documentNumber, WordAnchor& anchor, LanguageSpecificInfo* language) {
    anchor.Clear();
    std::vector<DocObjText*> paragraphs;
    for (uint32_t i = 0; i < cited.Count(); i++) {
        DocObject* object = cited.ObjectAt(i);
        if (auto* p = dynamic_cast<DocObjText*>(object)) {
            paragraphs.push_back(p);
        } else if (auto* inner = dynamic_cast<DocObjOwner*>(object)) {
            for (uint32_t k = 0; k < inner->Count(); k++)
                if (auto* q = dynamic_cast<DocObjText*>(inner->ObjectAt(k))) paragraphs.push_back(q);
        }
    }
    for (DocObjText* p : paragraphs) {
        auto& markers = p->Markers();
        for (uint32_t k = 0; k < markers.Count(); k++) {
            const DocMarker& marker = markers[k];
            const uint8_t kind = uint8_t(marker.kind & 0xFF);
            bool back = kind == kMarkLink && marker.value == documentNumber;
            // A context marker holds an index into the paragraph's context marks, not a document
            // number, so the bound is checked before the mark is read.
            if (kind == kMarkContext && marker.value < p->ContextMarks().Count())
                back = p->ContextMarks()[marker.value].document == documentNumber;
            if (!back) continue;
            PositionAnchor place;
            // The marker's index also selects the string, which puts the cursor at the link before
            // the anchor is taken.
            p->Text().SeekString(k);
            place.Take(documentNumber, p->Text(), language);
            anchor = place.anchor;
            return 1;
        }
    }
    return 0;
}

int InMethod::LinkInsideDocument(DocObjText& paragraph, uint32_t documentNumber, ReferenceList& list,
                                 AutoLinker& engine) {
    Doc* current = engine.CurrentDocument();
    // Returns 0 with the list untouched when there is no current document or it is not an act; the
    // same happens below when it has no main text.
    if (!current || current->Area() != kOwnArea) return 0;
    auto* own = dynamic_cast<DocTextField*>(current->FieldOfAttribute(kOwnTextAttribute));
    if (!own) return 0;
    // Without a database the language is null, and UpperBytes falls back to its own rules.
    LanguageSpecificInfo* language = engine.Database() ? engine.Database()->GetLanguageInfo() : nullptr;
    uint32_t counted = 0;
    std::vector<DocObjText*> paragraphs;
    if (const int found = FindReferencedPlaces(*own, list, language, counted, paragraphs); found != 1) return found;
    // From the last number of the text back, so that the places before it
    // stay where the reference list has them.
    for (uint32_t e = list.count; e-- > 0;) {
        RefEntry& entry = list.entries[e];
        for (uint32_t k = entry.count; k-- > 0;) {
            RefNumber& number = entry.numbers[k];
            if (!number.found || number.paragraph >= paragraphs.size()) continue;
            // There is no existing link to reuse, unlike in ApplyReference, so each found number
            // gets a run of its own.
            const uint32_t mark =
                MarkNumberPlace(paragraph, *paragraphs[number.paragraph], number, documentNumber, language);
            const uint32_t start = k == 0 ? entry.position : number.position;
            paragraph.InsertRun(kEnginePlaceLink, mark, start, number.position + number.length);
        }
    }
    uint32_t stillOpen = 0;
    for (uint32_t e = 0; e < list.count; e++)
        for (uint32_t k = 0; k < list.entries[e].count; k++) stillOpen += !list.entries[e].numbers[k].found;
    return stillOpen == 0 ? 2 : 1;
}
