// Stored forms of the conditions and cards, pattern lists and masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VirtualText.h"
#include "core/StreamInts.h"
#include "search/Conditions.h"
#include "search/SearchEngine.h"
#include "testsupport/RaisedBy.h"

namespace {

std::vector<uint8_t> Stored(TavrixField& field) {
    VirtualText text;
    field.Write(text, nullptr);
    std::vector<uint8_t> bytes(text.Size());
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

// Reads bytes into a fresh condition of the code and writes it again.
std::vector<uint8_t> RoundTrip(uint16_t code, const std::vector<uint8_t>& bytes) {
    Template maker;
    std::unique_ptr<TavrixField> field(maker.CreateField(code));
    VirtualText text;
    text.Write(bytes.data(), uint32_t(bytes.size()));
    text.Seek(0);
    field->Read(text);
    return Stored(*field);
}

class ConditionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSearchEngine(); }
};

}  // namespace

// Each class writes the layout of its table, and reads it back.
TEST_F(ConditionsTest, StoredFormsKeepTheirLayout) {
    DateCondition date;
    date.SetFirstDate(0x01020304);
    date.SetSecondDate(0x0A0B0C0D);
    date.SetMode(3);
    date.SetFieldNumber(7);
    NumDocCondition numDoc;
    numDoc.SetBounds(5, 9);
    numDoc.SetMode(2);
    StringCondition text(7);
    text.SetMode(4);
    text.AddPattern("AB");
    text.AddPattern("C");
    EmptyCondition empty;
    LinkCondition link(2);
    link.SetMode(1);
    link.Targets().Insert(300);
    link.Targets().Insert(5);
    const struct {
        TavrixField* field;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {&date, {4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 3, 0, 7, 0}},
        {&numDoc, {5, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0xFF, 0xFF}},
        // mode, buffer length, "AB\0C\0", count, offsets 0 and 3, field
        {&text, {4, 0, 5, 0, 0, 0, 'A', 'B', 0, 'C', 0, 2, 0, 0, 0, 0, 0, 3, 0, 7, 0}},
        {&empty, {0xFF, 0xFF}},
        // targets (count, ascending), mode, field
        {&link, {2, 0, 0, 0, 5, 0, 0, 0, 0x2C, 1, 0, 0, 1, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->TypeCode());
        EXPECT_EQ(Stored(*c.field), c.bytes);
        EXPECT_EQ(RoundTrip(c.field->TypeCode(), c.bytes), c.bytes);
    }
    // Offsets outside the buffer are damage, not a pattern.
    EXPECT_EQ(CodeOf([] { RoundTrip(kStringConditionType, {0, 0, 2, 0, 0, 0, 'A', 0, 1, 0, 0, 0, 9, 0, 7, 0}); }),
              601);
}

// A card survives its stored form and the copy constructor unchanged.
TEST_F(ConditionsTest, CardsSurviveStoringAndCopying) {
    Template card(10);
    auto* text = new StringCondition(1);
    text->SetPattern("ALPHA");
    card.AddField(text);
    auto* date = new DateCondition;
    date->SetMode(2);
    card.AddField(date);
    card.AddField(new LinkCondition(2));
    VirtualText stored;
    card.ToStream(stored, 0);
    EXPECT_EQ(CodeOf([&] { card.ToStream(stored, 1); }), 600);
    stored.Seek(0);
    Template read;
    read.ReadFrom(stored);
    Template copy(card);
    for (Template* other : {&read, &copy}) {
        EXPECT_EQ(other->Area(), 10);
        ASSERT_EQ(other->FieldCount(), 3u);
        for (TavrixField *a = card.FirstField(), *b = other->FirstField(); a && b;
             a = card.NextField(a), b = other->NextField(b))
            EXPECT_EQ(Stored(*a), Stored(*b));
    }
}

// Patterns: empty texts add nothing; texts of 256 characters or more keep
// their first 255, so that their index key stays within the key limit.
TEST_F(ConditionsTest, PatternsAreCutToTheKeyLimit) {
    StringCondition c;
    const struct {
        size_t length;
        uint32_t kept;
    } cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 255}, {300, 255}};
    for (const auto& k : cases) {
        const std::string text(k.length, 'x');
        const uint32_t before = c.GetPatternCount();
        EXPECT_EQ(c.AddPattern(text.c_str()), k.kept);
        EXPECT_EQ(c.GetPatternCount(), before + (k.kept ? 1 : 0));
        if (k.kept) {
            EXPECT_EQ(strlen(c.GetPattern(c.GetPatternCount() - 1)), k.kept);
        }
    }
    EXPECT_EQ(c.GetPattern(c.GetPatternCount()), nullptr);
    c.SetPattern("ONE");
    EXPECT_EQ(c.GetPatternCount(), 1u);
}

TEST_F(ConditionsTest, MasksAndWildcards) {
    const struct {
        const char* mask;
        const char* text;
        bool matches;
    } masks[] = {{"A*", "A", true},     {"A*B", "AXXB", true}, {"A*B", "AXXBC", false}, {"?B", "AB", true},
                 {"?B", "B", false},    {"*", "", true},       {"A**C", "ABC", true},   {"A*B*C", "AXBXBC", true},
                 {"A?C", "AC", false}};
    for (const auto& m : masks) EXPECT_EQ(MatchMask(m.mask, m.text), m.matches) << m.mask << " " << m.text;
    char out[16];
    EXPECT_EQ(SplitAtWildcard("ABC*D", out), 3);
    EXPECT_STREQ(out, "ABC");
    EXPECT_EQ(SplitAtWildcard("AB?", out), 2);
    EXPECT_EQ(SplitAtWildcard("ABC", out), -1);
    EXPECT_STREQ(out, "ABC");
}
