// The value types of attributes: stored forms, text and key forms, and their
// registrations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordBytes.h"
#include "TestLanguage.h"
#include "core/VirtualText.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DateField.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "database/fields/StringField.h"
#include "testsupport/RaisedBy.h"

namespace {

// Gives the bytes a field writes: its 16-bit field number, then the value in the form of its type.
// The test below compares them literally.
std::string Stored(TavrixField& field) {
    VirtualText t;
    field.Write(t, nullptr);
    return Contents(t);
}

// A field of the type made through the registry and read from bytes, which
// it must take whole.
std::unique_ptr<TavrixField> ReadBack(uint16_t type, const std::string& bytes) {
    // The registry returns a raw pointer, owned here from now on. A type it cannot make gives
    // null, which is passed on for the caller to check.
    std::unique_ptr<TavrixField> field(FieldTypeRegistry::CreateObject(FieldTypeRegistry::kMain, type));
    if (!field) return nullptr;
    VirtualText t;
    t.Write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the position at the end, and Read starts from wherever the position is.
    t.Seek(0);
    // Set beforehand so that the tests can see Read clear it; otherwise a field that never touched
    // the mark would pass as well.
    field->SetModified(1);
    field->Read(t);
    EXPECT_EQ(t.Tell(), t.Size());
    return field;
}

// The key as a string of the length FormatKey returns, so zero bytes inside it and the closing
// zero count in comparisons.
std::string Key(TavrixField& field, const LanguageSpecificInfo* language = &TestLanguage()) {
    uint8_t buffer[kFieldKeySize];
    return std::string(reinterpret_cast<char*>(buffer), field.FormatKey(buffer, language));
}

// GetSortValue takes no language, unlike FormatKey, which is why the fixture sets the default one.
std::string SortValue(TavrixField& field) {
    uint8_t buffer[kFieldKeySize];
    return std::string(reinterpret_cast<char*>(buffer), field.GetSortValue(buffer));
}

// Puts the test language's block into the process-wide default for the length of each test. The
// copy in saved is taken before the change and written back afterwards, so other tests in the same
// program find the default as it was.
class FieldTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFieldTypes();
        saved = DefaultLanguageInfo();
        DefaultLanguageInfo().SetLanguageBlock(TestLanguage().LanguageBlock());
    }
    void TearDown() override { DefaultLanguageInfo() = saved; }

    LanguageSpecificInfo saved;
};

TEST_F(FieldTypesTest, RegistryMakesEachTypeWithItsCondition) {
    struct Case {
        uint16_t type;
        uint16_t condition;
        int shortData;
    };
    // Each row holds type, condition code and whether the field belongs to the short data. Types
    // 5, 6 and 7 share a condition, and 7 alone stays out of the short data.
    const Case cases[] = {{1, 0x1001, 1}, {2, 0x1010, 1}, {3, 0x1003, 1},
                          {5, 0x1002, 1}, {6, 0x1002, 1}, {7, 0x1002, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<TavrixField> field(FieldTypeRegistry::CreateObject(FieldTypeRegistry::kMain, c.type));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->TypeCode(), c.type);
        // A field fresh from the registry has number 0; its real number comes with Read.
        EXPECT_EQ(field->FieldNumber(), 0);
        EXPECT_EQ(field->IsInShortData(), c.shortData);
        EXPECT_EQ(FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kMain, c.type), c.condition);
    }
}

TEST_F(FieldTypesTest, StoredFormsHaveTheirLayoutAndReadBackAlike) {
    WordAnchor anchor;
    // Multiples of one pattern make every hash and every byte within it different, such as
    // 0x02040608 for the second, so swapped hashes or swapped bytes would show.
    for (uint32_t i = 0; i < 5; i++) anchor.hashes[i] = 0x01020304u * (i + 1);
    DocArray set;
    // Documents and weights are both added with 5 before 3, while the expected bytes have 3 first:
    // the stored form goes by document number, not by order of adding.
    set.Insert(5);
    set.Insert(3);
    TermWeights weights;
    weights.Add({5, 70}, 0);
    weights.Add({3, 9}, 0);

    std::string anchorBytes;
    for (uint32_t h : anchor.hashes) anchorBytes += Le32(h);

    struct Case {
        const char* name;
        std::unique_ptr<TavrixField> field;
        std::string bytes;
    };
    std::vector<Case> cases;
    // The year is stored low byte first, 2001 being 0x07D1, followed by month and day.
    cases.push_back({"date", std::make_unique<DateField>(7, MakePackedDate(2001, 2, 3)),
                     Le16(7) + std::string("\xD1\x07\x02\x03", 4)});
    cases.push_back({"string", std::make_unique<StringField>("abc", 2), Le16(2) + Le16(3) + "abc"});
    // A null text is stored like an empty one, as length 0 with nothing behind it.
    cases.push_back({"string without text", std::make_unique<StringField>(nullptr, 2), Le16(2) + Le16(0)});
    cases.push_back({"number", std::make_unique<NumberField>("-12", 4), Le16(4) + Le16(3) + "-12"});
    cases.push_back({"link", std::make_unique<LinkField>(1024, 0x01020304), Le16(1024) + Le32(0x01020304)});
    cases.push_back({"mark", std::make_unique<MarkField>(6, anchor), Le16(6) + anchorBytes});
    // The number of documents, the documents, then the number of weights, which is written as 0
    // even when there is no weight table.
    cases.push_back({"list", std::make_unique<ArrayField>(set, 8, nullptr),
                     Le16(8) + Le32(2) + Le32(3) + Le32(5) + Le32(0)});
    // With weights, the second count is followed by pairs of document and weight: 3 with 9, then 5
    // with 70.
    cases.push_back({"list with weights", std::make_unique<ArrayField>(set, 8, &weights),
                     Le16(8) + Le32(2) + Le32(3) + Le32(5) + Le32(2) + Le32(3) + Le32(9) + Le32(5) + Le32(70)});

    // Each form is written, read into a new field and written again. Comparing the second writing
    // with the same bytes shows that Read lost nothing the stored form holds.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored(*c.field), c.bytes);
        std::unique_ptr<TavrixField> back = ReadBack(c.field->TypeCode(), c.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->IsModified(), 0);
        EXPECT_EQ(back->FieldNumber(), c.field->FieldNumber());
        EXPECT_EQ(Stored(*back), c.bytes);
    }

    // A string stored without text reads back as the empty text.
    auto empty = ReadBack(kStringFieldType, Le16(2) + Le16(0));
    ASSERT_NE(static_cast<StringField&>(*empty).Text(), nullptr);
    EXPECT_STREQ(static_cast<StringField&>(*empty).Text(), "");
}

TEST_F(FieldTypesTest, ListWeightsKeepTheirStoredOrderAndMayBeAbsent) {
    // A weight count of 0 leaves no table at all, so Weights gives null and not an empty table.
    auto plain = ReadBack(kArrayFieldType, Le16(8) + Le32(1) + Le32(9) + Le32(0));
    auto& list = static_cast<ArrayField&>(*plain);
    EXPECT_EQ(list.Weights(), nullptr);
    EXPECT_EQ(list.Documents().Count(), 1);
    EXPECT_TRUE(list.Documents().Contains(9));

    // No documents but two weights, for 7 and then 4. Reading neither sorts them nor asks that
    // their documents be in the list.
    auto weighted = ReadBack(kArrayFieldType, Le16(8) + Le32(0) + Le32(2) + Le32(7) + Le32(1) + Le32(4) + Le32(2));
    const TermWeights* w = static_cast<ArrayField&>(*weighted).Weights();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Count(), 2u);
    EXPECT_EQ((*w)[0].document, 7u);
    EXPECT_EQ((*w)[1].document, 4u);

    // Reading again without weights drops them.
    VirtualText t;
    std::string bytes = Le16(8) + Le32(0) + Le32(0);
    t.Write(bytes.data(), uint32_t(bytes.size()));
    t.Seek(0);
    weighted->Read(t);
    EXPECT_EQ(static_cast<ArrayField&>(*weighted).Weights(), nullptr);

    // A weight count the table cannot hold fails before reading on.
    EXPECT_EQ(RaisedBy([&] { ReadBack(kArrayFieldType, Le16(8) + Le32(0) + Le32(0x10000000)); }).code, 617);

    // This list was read without weights, so the first call has to create the table. The second
    // call for document 9 replaces the weight: 6 is found, not 5 or the sum 11.
    list.AddTermWeight(9, 5);
    list.AddTermWeight(9, 6);
    ASSERT_NE(list.Weights(), nullptr);
    EXPECT_EQ(list.Weights()->Find(9), 6u);
}

TEST_F(FieldTypesTest, LongestStringStoresWholeAndLongerOnesAreRefused) {
    // 65535 is the largest length 16 bits can hold. Stored, it comes to 4 bytes more: two for the
    // field number and two for the length.
    std::string longest(65535, 'x');
    StringField field(longest.c_str(), 2);
    std::string bytes = Stored(field);
    ASSERT_EQ(bytes.size(), 4u + 65535u);
    auto back = ReadBack(kStringFieldType, bytes);
    EXPECT_EQ(std::string(static_cast<StringField&>(*back).Text()), longest);

    // One byte more would not match its 16-bit length: nothing is written.
    StringField longer((longest + "y").c_str(), 2);
    VirtualText t;
    EXPECT_EQ(RaisedBy([&] { longer.Write(t, nullptr); }).code, 609);
    // An empty target shows that the length is checked before the field number is written, so a
    // refused string leaves no half record behind.
    EXPECT_EQ(t.Size(), 0u);
}

// One field read over and over, as rows are read into the same objects:
// each read gives its own text whatever the lengths before, and a read that
// runs out of bytes leaves the text it had.
TEST_F(FieldTypesTest, StringReadOverAndOverTakesEachTextAndKeepsItOnFailure) {
    NumberField field;
    // The lengths run 8, 0, 42, 2, 8, 200, 1, so the field has to grow and shrink in turn, and any
    // tail left from a longer text would show. The last one, "x", is what the failing reads below
    // must leave in place.
    const std::string texts[] = {"PROZAKON", "", "a text well past the room of the first one", "ab",
                                 "PROZAKON", std::string(200, 'z'), "x"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        NumberField source(text.c_str(), 7);
        VirtualText t;
        const std::string bytes = Stored(source);
        t.Write(bytes.data(), uint32_t(bytes.size()));
        t.Seek(0);
        field.Read(t);
        EXPECT_EQ(std::string(field.Text()), text);
        EXPECT_EQ(field.FieldNumber(), 7);
        // The key is compared as well, since it too must come from the text just read and not from
        // an earlier one.
        EXPECT_EQ(Key(field), Key(source));
    }
    NumberField longer(std::string(40, 'q').c_str(), 7);
    const std::string bytes = Stored(longer);
    // The whole form has 44 bytes. The cuts leave the two header numbers alone, then 5 and 36 of
    // the 40 text bytes, so each read learns the full length and then runs out.
    for (const uint32_t cut : {4u, 9u, 40u}) {
        VirtualText t;
        t.Write(bytes.data(), uint32_t(cut));
        t.Seek(0);
        EXPECT_NE(RaisedBy([&] { field.Read(t); }).code, 0);
        EXPECT_STREQ(field.Text(), "x");
    }
}

TEST_F(FieldTypesTest, DateTextSortsInDateOrderAndRoundTrips) {
    DateField january(3, MakePackedDate(2001, 1, 31));
    DateField february(3, MakePackedDate(2001, 2, 1));
    // The stored values do not sort in date order; the text form does.
    EXPECT_GT(january.GetValue(), february.GetValue());
    char a[4], b[4];
    january.GetText(a, 4);
    february.GetText(b, 4);
    // The text form puts the high byte of the year first, then month and day, so a plain byte
    // comparison gives date order: here the third byte decides, 1 against 2.
    EXPECT_LT(memcmp(a, b, 4), 0);
    EXPECT_EQ(std::string(a, 4), std::string("\x07\xD1\x01\x1F", 4));
    EXPECT_EQ(Key(january), std::string(a, 4));

    // The array holds exactly four bytes without a closing zero, so SetText has to take a date by
    // its fixed size, not as a terminated string.
    DateField copy;
    copy.SetText(a);
    EXPECT_EQ(copy.GetValue(), january.GetValue());
    EXPECT_EQ(copy.IsModified(), 1);
}

TEST_F(FieldTypesTest, ValueAccessFollowsEachType) {
    StringField name("x", 1);
    NumberField count("5", 9);
    DateField date(3, 0);
    LinkField link(17, 0);
    ArrayField list(DocArray(), 8, nullptr);
    char text[8];

    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t code;
        int32_t argument;
    };
    // The argument of the error depends on its code: 612 names the field by its number, 600 names
    // the type. The fields have different numbers so that a wrong one is noticed. A size of 3 is
    // refused because dates and links need all four bytes.
    const Case cases[] = {
        {"string GetValue", [&] { name.GetValue(); }, 612, 1},
        {"number SetValue", [&] { count.SetValue(1); }, 612, 9},
        {"date GetText short", [&] { date.GetText(text, 3); }, 612, 3},
        {"link GetText short", [&] { link.GetText(text, 3); }, 612, 17},
        {"list GetValue", [&] { list.GetValue(); }, 600, kArrayFieldType},
        {"list GetText", [&] { list.GetText(text, 8); }, 600, kArrayFieldType},
        {"list SetText", [&] { list.SetText("a"); }, 600, kArrayFieldType},
        {"list sort value", [&] { SortValue(list); }, 600, kArrayFieldType},
        {"list display", [&] { list.DisplayText(nullptr, text, 0); }, 600, kArrayFieldType},
        {"list key", [&] { Key(list); }, 600, kArrayFieldType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raised r = RaisedBy(c.call);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.argument, c.argument);
    }

    link.SetValue(0x0A0B0C0D);
    EXPECT_EQ(link.IsModified(), 1);
    // A link's text is its four bytes with the lowest first, unlike a date's text, and SetText
    // reads them back the same way.
    link.GetText(text, 4);
    EXPECT_EQ(std::string(text, 4), std::string("\x0D\x0C\x0B\x0A", 4));
    LinkField other;
    other.SetText(text);
    EXPECT_EQ(other.GetValue(), 0x0A0B0C0Du);

    // A mark ignores text: setting it changes neither value nor modified state, its key and sort
    // value have length 0, and there is nothing to display.
    MarkField mark;
    mark.SetText("abc");
    EXPECT_EQ(mark.GetValue(), 0u);
    EXPECT_EQ(mark.IsModified(), 0);
    EXPECT_EQ(SortValue(mark), "");
    EXPECT_EQ(Key(mark), "");
    EXPECT_EQ(mark.DisplayText(nullptr, text, 0), nullptr);

    // GetText copies at most size bytes, unterminated when the text fills them.
    StringField longName("abcdefgh", 1);
    // The filler makes a write past the given size visible: after three bytes the fourth must
    // still be '#', so no closing zero was added either.
    memset(text, '#', sizeof text);
    longName.GetText(text, 3);
    EXPECT_EQ(std::string(text, 4), "abc#");
}

TEST_F(FieldTypesTest, StringChangeMarksModifiedAndKeepsAnEarlierChange) {
    auto field = ReadBack(kStringFieldType, Le16(1) + Le16(3) + "old");
    // Setting the text the field already has is no change, so the state left by reading stays 0.
    field->SetText("old");
    EXPECT_EQ(field->IsModified(), 0);
    field->SetText("new");
    EXPECT_EQ(field->IsModified(), 1);
    // Setting the new text again must not hide the change from the save.
    field->SetText("new");
    EXPECT_EQ(field->IsModified(), 1);

    // A new field has no text, which differs from having the empty one, so setting "" counts as a
    // change.
    StringField fresh;
    fresh.SetText("");
    EXPECT_EQ(fresh.IsModified(), 1);
}

TEST_F(FieldTypesTest, KeyAndSortForms) {
    using std::string;
    struct Case {
        const char* what;
        std::unique_ptr<TavrixField> field;
        string key;
        string sort;
    };
    std::vector<Case> cases;
    // Key and sort value are folded to upper case by the language, 0xE0 becoming 0xC0, and include
    // the closing zero, hence length 5 for four letters.
    cases.push_back({"string", std::make_unique<StringField>("Abc\xE0", 1), string("ABC\xC0", 5),
                     string("ABC\xC0", 5)});
    // Without a text only the closing zero remains.
    cases.push_back({"string without text", std::make_unique<StringField>(), string(1, 0), string(1, 0)});
    // A number's key starts with its value in four bytes, highest first, then the folded text. The
    // leading space is skipped and reading stops at the letter: -12 is 0xFFFFFFF4. The sort value
    // is the text alone.
    cases.push_back({"number", std::make_unique<NumberField>(" -12ab", 9),
                     string("\xFF\xFF\xFF\xF4 -12AB", 11), string(" -12AB", 7)});
    // The literal is split because a hex escape takes every hex digit that follows, and the text's
    // zeros would become part of it.
    cases.push_back({"number with leading zeros", std::make_unique<NumberField>("007", 9),
                     string("\0\0\0\x07" "007", 8), string("007", 4)});
    // Digits beyond 32 bits wrap: 2^32 + 1 is 1.
    cases.push_back({"number past 32 bits", std::make_unique<NumberField>("4294967297", 9),
                     string("\0\0\0\x01" "4294967297", 15), string("4294967297", 11)});
    // Only the first 19 bytes make the number.
    cases.push_back({"number past 19 bytes", std::make_unique<NumberField>("                  12", 9),
                     string("\0\0\0\x01", 4) + string(20, ' ').replace(18, 2, "12") + string(1, 0),
                     string(18, ' ') + "12" + string(1, 0)});
    // The date's key is in date order, but its sort value is the plain value, lowest byte first,
    // widened with zeros to 8 bytes. A link has the lowest byte first in both.
    cases.push_back({"date", std::make_unique<DateField>(3, MakePackedDate(2001, 2, 3)),
                     string("\x07\xD1\x02\x03", 4), string("\xD1\x07\x02\x03\0\0\0\0", 8)});
    cases.push_back({"link", std::make_unique<LinkField>(5, 0x11223344), string("\x44\x33\x22\x11", 4),
                     string("\x44\x33\x22\x11\0\0\0\0", 8)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Key(*c.field), c.key);
        EXPECT_EQ(SortValue(*c.field), c.sort);
    }
}

TEST_F(FieldTypesTest, KeyFormsRefuseTextsTooLongForAKey) {
    struct Case {
        bool number;
        size_t length;
        int32_t code;
    };
    // Both sides of each limit. A text of 255 bytes still makes a string key but is refused as a
    // number, where 254 is the longest; code 0 means nothing was raised.
    const Case cases[] = {{false, 255, 0}, {false, 256, 609}, {true, 254, 0}, {true, 255, 609}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        std::unique_ptr<TavrixField> field;
        if (c.number)
            field = std::make_unique<NumberField>(text.c_str(), 9);
        else
            field = std::make_unique<StringField>(text.c_str(), 1);
        EXPECT_EQ(RaisedBy([&] { Key(*field); }).code, c.code);
    }
}

TEST_F(FieldTypesTest, DisplayTexts) {
    char buffer[kFieldDisplaySize];
    char expected[kFieldDisplaySize];

    StringField name("Law", 1);
    // The returned pointer is what gets compared, not the buffer, since DisplayText can also
    // answer with null.
    EXPECT_STREQ(name.DisplayText(nullptr, buffer, 0), "Law");
    // With 1 as the last argument a fixed line of underscores stands in for the value, whatever
    // its length; the link below gives the same line.
    EXPECT_STREQ(name.DisplayText(nullptr, buffer, 1), "______________________________");
    // A field without text displays as null, not as an empty string.
    EXPECT_EQ(StringField().DisplayText(nullptr, buffer, 0), nullptr);

    LinkField link(5, 123);
    EXPECT_STREQ(link.DisplayText(nullptr, buffer, 1), "______________________________");

    DateField date(3, MakePackedDate(2001, 2, 3));
    // The expected text has its own buffer, because both texts must exist at once for the
    // comparison. A date has a mask of its own, not the underscore line of the other types.
    EXPECT_STREQ(date.DisplayText(nullptr, buffer, 0), PackedDateToText(date.GetValue(), expected, sizeof expected));
    EXPECT_STREQ(date.DisplayText(nullptr, buffer, 1), DateMaskText(expected, sizeof expected));
}

}  // namespace
