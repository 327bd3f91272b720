// References to parts of a cited act ("статьи 5 и 6", "п. 3", "главы 2")
// read from the text before a document link, and found again as headings
// in the cited document's text.
#pragma once

#include <cstdint>
#include <memory>

class DocObjText;
class DocTextField;
class LanguageSpecificInfo;
class MapStringsUser;
struct WordAnchor;

enum RefKind : int32_t {
    kRefAppendix = 0,
    kRefArticle = 1,
    kRefChapter = 2,
    kRefItem = 3,
    kRefNumberWord = 4,
    kRefNone = 5,
};

struct RefNumber {
    uint32_t position = 0;   // in the paragraph
    uint32_t length = 0;
    char text[10] = {};      // at most 9 characters
    int32_t value = 0;
    uint32_t place = 0;      // where it was found in the cited text
    uint16_t paragraph = 0xFFFF;
    uint8_t found = 0;
};

struct RefEntry {
    static constexpr uint32_t kNumbers = 9;
    uint32_t position = 0;   // of the kind word
    uint32_t length = 0;
    int32_t kind = kRefNone;
    char word[64] = {};      // at most 63 characters
    uint32_t count = 0;
    RefNumber numbers[kNumbers];
    int32_t state = 0;       // 0 nothing found, 1 some, 2 all
};

struct ReferenceList {
    static constexpr uint32_t kEntries = 16;
    uint32_t count = 0;
    RefEntry entries[kEntries];
};

// Upper-cases bytes with the language's table, else Windows-1251 rules.
void UpperBytes(char* bytes, uint32_t n, LanguageSpecificInfo* language);

// Reads the references in the 90 bytes that end at position at of text;
// null when no number was recorded.
std::unique_ptr<ReferenceList> ParseReferenceText(MapStringsUser& text, uint32_t at, LanguageSpecificInfo* language);

// Finds the references in cited and turns document link markerIndex of
// paragraph into links to the places found (markerIndex follows the link).
// Answers 2 when everything was found, 1 when something, else 0.
int ApplyReference(DocTextField& cited, uint32_t target, DocObjText& paragraph, uint32_t& markerIndex,
                   ReferenceList& list, LanguageSpecificInfo* language);

// Searches one paragraph text of the cited document for the open numbers;
// 1 when something was found.
int ParseArticleReference(MapStringsUser& text, ReferenceList& list, uint32_t& remaining, int itemsOnly,
                          uint16_t paragraphIndex, LanguageSpecificInfo* language);

// The place in cited where it links to documentNumber; 1 when found.
int FindLinkAnchor(DocTextField& cited, uint32_t documentNumber, WordAnchor& anchor, LanguageSpecificInfo* language);
