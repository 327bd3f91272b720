// The text search over a paged text: a Russian paragraph cut into pages of
// seven bytes (one of them empty), searched with every flag, with the
// built-in tables and with the language library's.
#include <memory>
#include <string>

#include "ViewerFixture.h"
#include "core/PagedArray.h"
#include "core/VirtualText.h"
#include "database/volume/LanguageBlock.h"
#include "viewer/FindText.h"

namespace viewer_test {
namespace {

// A text whose pages hold chunk bytes each, with an empty page third.
class SmallPages {
public:
    // Every chunk bytes fill one page, and page 2 is put in empty once two pages are full, so the
    // next piece goes to page 3. A text of at most two chunks gets no empty page.
    SmallPages(const std::string& bytes, size_t chunk) {
        uint32_t page = 0;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            if (page == 2) Add(page++, "");
            Add(page++, bytes.substr(at, chunk));
        }
        // The total is the size of bytes alone, since the empty page adds nothing to it.
        text = std::make_unique<VMapText>(&pages, uint32_t(bytes.size()), nullptr);
    }
    VMapText& Text() { return *text; }

private:
    // A piece must fit into one page, and its size into 16 bits.
    void Add(uint32_t i, const std::string& piece) {
        pages.Entry(i);
        memcpy(pages.PageAddress(i), piece.data(), piece.size());
        pages.Set16(i, 2, uint16_t(piece.size()));
    }
    // Declared before text, which is given its address: members are destroyed in reverse order, so
    // text goes first.
    PagedArray pages{2};
    std::unique_ptr<VMapText> text;
};

class FindInTextTest : public ViewerTest {};

// With pages of seven bytes the empty page falls between offsets 13 and 14, and the link run (25
// to 31) crosses the page break at 28.
TEST_F(FindInTextTest, ATableOfSearchesOverSmallPages) {
    // "за\0каз\1" is a link run in the middle of a word.
    const std::string body = Cp1251("Закон о заказе; закрытый за") + std::string(1, '\0') + Cp1251("каз") +
                             std::string(1, '\1') + Cp1251(" и Ёлка, ёжик. Вот заказ и Законы");
    // A string that body lacks gives -1, which the table reads as "not found", so each one used
    // here must occur in body.
    auto at = [&](const char* utf8, size_t from = 0) { return int(body.find(Cp1251(utf8), from)); };
    // The C string ends at its \0, so this looks for "за" alone; starting at 20 passes the one in
    // "закрытый" at 16 and gives 25.
    const int link = at("за\0", 20);
    const int end = int(body.size());
    struct Case {
        const char* pattern;
        int flags;
        int start;
        int expected;  // -1: not found
        const char* why;
    } cases[] = {
        {"закон", kFindIgnoreCase, 0, 0, "ignore case"},
        {"закон", 0, 0, -1, "case kept"},
        {"ЁЛКА", kFindIgnoreCase, 0, at("Ёлка"), "Ё folds"},
        {"ЁЖИК", kFindIgnoreCase, 0, at("ёжик"), "ё folds"},
        {"аз", kFindIgnoreCase | kFindWordStart, 0, -1, "start of word never inside a word"},
        {"ёж", kFindIgnoreCase | kFindWordStart, 0, at("ёжик"), "start of word"},
        {"заказ", kFindIgnoreCase | kFindWordStart | kFindWholeWord, 0, at("заказ и"), "whole word passes заказе"},
        {"заказ", kFindIgnoreCase, at("заказе") + 1, link + 1, "across the link markup: its end less 5"},
        {"заказ", kFindIgnoreCase | kFindWordStart, at("заказе") + 1, at("заказ и"), "markup breaks a word-start try"},
        {"закон", kFindIgnoreCase | kFindBackward, end, at("Законы"), "nearest before the end"},
        {"закон", kFindIgnoreCase | kFindBackward, at("Законы"), 0, "nearest before a hit"},
        {"заказ", kFindIgnoreCase | kFindBackward, at("Вот"), link, "backward across the markup: first byte"},
        {"аз", kFindIgnoreCase | kFindBackward | kFindWordStart, end, -1, "backward start of word"},
        {"", kFindIgnoreCase, 0, -1, "empty"},
    };
    LanguageSpecificInfo library;
    LoadLanguageTables(library);
    for (const LanguageSpecificInfo* language : {static_cast<const LanguageSpecificInfo*>(nullptr),
                                                 static_cast<const LanguageSpecificInfo*>(&library)}) {
        for (const Case& c : cases) {
            // A fresh text for each case, so no stream position carries over.
            SmallPages pages(body, 7);
            VMapText& t = pages.Text();
            t.Seek(uint32_t(c.start));
            // Forward the search may use the bytes from start to the end, backward those before
            // start: from "Вот" at 47 that is 47 bytes.
            const uint32_t count = c.flags & kFindBackward ? uint32_t(c.start) : uint32_t(end - c.start);
            // Starts at -1, so a miss passes only if the search itself writes 0.
            int length = -1;
            const int found = FindTextInStream(t, Cp1251(c.pattern).c_str(), count, c.flags, language, &length);
            SCOPED_TRACE(std::string(c.why) + (language ? " (library tables)" : " (built-in tables)"));
            EXPECT_EQ(found, c.expected >= 0);
            if (c.expected >= 0) {
                // The stream position is the answer. For the forward hit across the markup the
                // match covers bytes 25 to 30, so its end, 31, less 5 gives 26.
                EXPECT_EQ(int(t.Tell()), c.expected);
                // The pattern's size, not the bytes covered: 5 even where the markup makes it 6.
                EXPECT_EQ(length, int(Cp1251(c.pattern).size()));
            } else {
                EXPECT_EQ(length, 0);
            }
        }
    }
}

TEST_F(FindInTextTest, PatternsUpTo256BytesAreFoundAndLongerOnesNever) {
    const std::string body(600, char(0xFF));  // я
    SmallPages pages(body, 100);
    int length = 0;
    pages.Text().Seek(0);
    // 0xDF is the capital of 0xFF, so this hit also needs case folding, and 256 bytes span several
    // pages of 100.
    EXPECT_EQ(FindTextInStream(pages.Text(), std::string(256, char(0xDF)).c_str(), 600, kFindIgnoreCase, nullptr,
                               &length),
              1);
    EXPECT_EQ(length, 256);
    pages.Text().Seek(0);
    // The text holds 600 equal bytes, so only the pattern's length can make this miss.
    EXPECT_EQ(FindTextInStream(pages.Text(), std::string(257, char(0xFF)).c_str(), 600, 0, nullptr, &length), 0);
    EXPECT_EQ(length, 0);
    // The byte count limits the scan.
    pages.Text().Seek(0);
    EXPECT_EQ(FindTextInStream(pages.Text(), std::string(10, char(0xFF)).c_str(), 9, 0, nullptr, &length), 0);
}

}  // namespace
}  // namespace viewer_test
