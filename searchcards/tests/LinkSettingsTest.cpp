// The link lists' settings records 999 and 240 and the numbers of a pasted
// list block.
#include <string>

#include "DocGridFixture.h"
#include "core/VirtualText.h"
#include "LinkSettings.h"

namespace searchcards_test {
namespace {

std::string Bytes(VirtualText& text) {
    std::string out(text.Size(), '\0');
    text.Seek(0);
    if (!out.empty()) text.Read(out.data(), uint32_t(out.size()));
    return out;
}

// Loads bytes as a record of that id and version, saves it again.
template <class R> std::string RoundTrip(R& record, const std::string& bytes, uint16_t version = 0) {
    VirtualText in;
    if (!bytes.empty()) in.Write(bytes.data(), uint32_t(bytes.size()));
    in.Seek(0);
    SavedHeader header{uint32_t(bytes.size() + 8), record.id, version};
    EXPECT_EQ(record.Load(header, in), 1);
    VirtualText out;
    SavedHeader written{0, record.id, 0};
    EXPECT_EQ(record.Save(written, out), 1);
    if (record.id == SortListAlways::kId) {
        EXPECT_EQ(written.zero, SortListAlways::kVersion);
    }
    return Bytes(out);
}

TEST(LinkSortRecord, RoundTripsAndKeepsPairsSortedUnsigned) {
    const std::string stored("\x02\x00\x00\x00"
                             "\x0A\x00\x03\x00\x01\x00"
                             "\x0A\x00\x05\x00\x00\x00",
                             16);
    LinkSort record;
    EXPECT_EQ(RoundTrip(record, stored), stored);
    EXPECT_EQ(record.Get(10, 3), 1);
    EXPECT_EQ(record.Get(10, 4), 0);

    // Unsigned: area 0x8000 sorts after area 10.
    record.Set(0x8000, 1, 1);
    record.Set(2, 0xFFFF, 1);
    record.Set(10, 4, 1);
    record.Set(10, 3, 0);
    ASSERT_EQ(record.records.size(), 5u);
    const uint16_t order[5][2] = {{2, 0xFFFF}, {10, 3}, {10, 4}, {10, 5}, {0x8000, 1}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(record.records[i].area, order[i][0]) << i;
        EXPECT_EQ(record.records[i].attribute, order[i][1]) << i;
    }
    EXPECT_EQ(record.Get(0x8000, 1), 1);
    EXPECT_EQ(record.Get(10, 3), 0);

    // A count of 0 loads empty; a count beyond the record is cut to it.
    EXPECT_EQ(RoundTrip(record, std::string(4, '\0')), std::string(4, '\0'));
    EXPECT_TRUE(record.records.empty());
    const std::string claims(std::string("\xE8\x03\x00\x00", 4) + std::string("\x01\x00\x01\x00\x01\x00", 6));
    EXPECT_EQ(RoundTrip(record, claims), std::string("\x01\x00\x00\x00\x01\x00\x01\x00\x01\x00", 10));
}

using SortListAlwaysTest = DocGridTest;

TEST_F(SortListAlwaysTest, RoundTripsAndAnOldVersionGivesTheDefaults) {
    // The database has area 10; area 5 comes from the record.
    const std::string stored("\x02\x00"
                             "\x05\x00\x01\x00"
                             "\x0A\x00\x00\x00",
                             10);
    SortListAlways record;
    EXPECT_EQ(RoundTrip(record, stored, 2), stored);
    ASSERT_NE(record.FlagOf(5), nullptr);
    EXPECT_EQ(*record.FlagOf(5), 1);
    EXPECT_EQ(record.FlagOf(6), nullptr);

    // Version 1: every area of the database, unsorted.
    EXPECT_EQ(RoundTrip(record, std::string("\x01\x00\x0A\x00\x01\x00", 6), 1),
              std::string("\x01\x00\x0A\x00\x00\x00", 6));
    record.AddArea(3);
    record.AddArea(10);
    ASSERT_EQ(record.records.size(), 2u);
    EXPECT_EQ(record.records[0].area, 3);
}

TEST(PastedList, TheCountIsBelievedOnlyAsFarAsTheBlockHoldsNumbers) {
    struct Case {
        std::string block;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {"", {}},
        {std::string("\x01\x00\x00", 3), {}},
        {std::string("\x00\x00\x00\x00", 4), {}},
        {std::string("\x02\x00\x00\x00\x07\x00\x00\x00\x09\x00\x00\x00", 12), {7, 9}},
        // 1,000 claimed, three held (and a stray byte).
        {std::string("\xE8\x03\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04", 17), {1, 2, 3}},
        {std::string("\x01\x00\x00\x00\x05\x00\x00\x00\x06\x00\x00\x00", 12), {5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PastedListNumbers(reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size()), c.numbers)
            << c.block.size();
}

}  // namespace
}  // namespace searchcards_test
