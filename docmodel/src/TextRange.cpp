// TextRange::ExtendToWords: widens a range of a paragraph's text to whole words, stepping over marker bytes.
#include "docmodel/TextRange.h"

#include <algorithm>
#include <vector>

#include "core/StringsText.h"
#include "database/app/DataBase.h"
#include "database/volume/LanguageBlock.h"

namespace {

bool IsMarkerByte(uint8_t b) { return b == 0 || b == 1 || b == 4 || b == 5; }

class WordBytes {
public:
    WordBytes(const std::vector<uint8_t>& bytes, const uint8_t* letters, uint32_t rangeEnd)
        : bytes(bytes), letters(letters), rangeEnd(rangeEnd) {}

    // A quotation mark or parenthesis counts only when its partner follows
    // within the range.
    bool IsWord(int64_t i) const {
        if (i < 0 || uint64_t(i) >= bytes.size()) return false;
        const uint8_t b = bytes[size_t(i)];
        const uint8_t partner = b == '"' ? '"' : b == '(' ? ')' : b == ')' ? '(' : 0;
        if (partner) {
            for (uint64_t j = uint64_t(i) + 1; j <= rangeEnd && j < bytes.size(); j++)
                if (bytes[j] == partner) return true;
            return false;
        }
        return letters[b] != 0;
    }
    // The nearest byte before / after i that is not a marker byte; -1 or the
    // length when none.
    int64_t Before(int64_t i) const {
        for (i--; i >= 0 && IsMarkerByte(bytes[size_t(i)]); i--) {
        }
        return i;
    }
    int64_t After(int64_t i) const {
        for (i++; uint64_t(i) < bytes.size() && IsMarkerByte(bytes[size_t(i)]); i++) {
        }
        return i;
    }
    bool Is(int64_t i, uint8_t b) const { return i >= 0 && uint64_t(i) < bytes.size() && bytes[size_t(i)] == b; }

private:
    const std::vector<uint8_t>& bytes;
    const uint8_t* letters;
    uint32_t rangeEnd;
};

}  // namespace

void TextRange::ExtendToWords(MapStringsUser& text, uint32_t& start, uint32_t& end, DataBase* database) {
    const uint32_t length = text.Length();
    uint32_t s = start ? start - 1 : 0;
    uint32_t e = std::min(end ? end - 1 : 0, length);
    start = s + 1;
    end = e + 1;
    if (s >= length) {
        start = end = length + 1;
        return;
    }
    const LanguageSpecificInfo* language = database ? database->GetLanguageInfo() : nullptr;
    const uint8_t* letters = language ? language->Table(LanguageSpecificInfo::kLetterClasses) : nullptr;
    if (!letters) return;

    std::vector<uint8_t> bytes(length);
    const uint32_t at = text.Tell();
    text.Seek(0);
    text.Read(bytes.data(), length, MustFill::Yes);
    text.Seek(at);
    const uint32_t last = std::min(e, length - 1);
    const WordBytes words(bytes, letters, last);

    int64_t first = s;
    while (first <= last && !words.IsWord(first)) first++;
    if (first > last) return;  // no word in the range
    int64_t lastWord = last;
    while (lastWord > first && !words.IsWord(lastWord)) lastWord--;

    // Back to the word's beginning, over a hyphen that ends a line.
    for (;;) {
        const int64_t k = words.Before(first);
        if (words.IsWord(k)) {
            first = k;
            continue;
        }
        if (words.Is(k, 10)) {
            const int64_t hyphen = words.Before(k);
            const int64_t w = words.Before(hyphen);
            if (words.Is(hyphen, '-') && words.IsWord(w)) {
                first = w;
                continue;
            }
        }
        break;
    }
    // Forward to the word's end, the same way.
    for (;;) {
        const int64_t k = words.After(lastWord);
        if (words.IsWord(k)) {
            lastWord = k;
            continue;
        }
        if (words.Is(k, '-')) {
            const int64_t lf = words.After(k);
            const int64_t w = words.After(lf);
            if (words.Is(lf, 10) && words.IsWord(w)) {
                lastWord = w;
                continue;
            }
        }
        break;
    }
    start = uint32_t(first) + 1;
    end = uint32_t(lastWord) + 1;
}
