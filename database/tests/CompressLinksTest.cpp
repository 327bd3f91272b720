// Packed lists of linking documents: the key layout, the cut rule and the
// checks of a damaged key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCode.h"
#include "database/CompressLinks.h"

namespace {

constexpr uint32_t kOwner = 0x11223344;

LinkRun RunOf(uint32_t first, uint32_t gap, uint32_t count) {
    LinkRun run;
    run.owner = kOwner;
    for (uint32_t i = 0; i < count; i++) EXPECT_EQ(run.Add(first + i * gap), 1);
    return run;
}

// Each key of the run as its bytes: u16 L, the owner and L bytes of text.
std::vector<std::string> Keys(const LinkRun& run) {
    std::vector<std::string> keys;
    CompressLinks::EncodeRun(run, [&](const uint8_t* key) {
        const uint32_t length = key[0] | key[1] << 8;
        keys.emplace_back(reinterpret_cast<const char*>(key), 6 + length);
    });
    return keys;
}

std::vector<uint32_t> Documents(const LinkRun& run) { return {run.documents, run.documents + run.count}; }

// Decodes a key held in a buffer of exactly its size, so that a read past
// its text is a read past the buffer.
LinkRun Decode(const std::string& key) {
    std::vector<uint8_t> exact(key.begin(), key.end());
    LinkRun run;
    CompressLinks::DecodeKey(run, exact.data());
    return run;
}

std::string Le16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

TEST(CompressLinksTest, TwoHundredSmallGapsMakeOneKey) {
    LinkRun run;
    run.owner = kOwner;
    std::string gaps;
    uint32_t document = 1000;
    for (uint32_t i = 0; i < 200; i++) {
        run.Add(document);
        const uint32_t gap = 1 + i % 127;
        gaps += char(gap);
        document += gap;
    }
    gaps.pop_back();  // the last document has no gap after it

    uint8_t key[link_keys::kKeyBufferSize];
    EXPECT_EQ(CompressLinks::EncodeKey(run, key, 0), 0u);
    const std::string expected = Le16(5 + 199) + Le32(kOwner) + Le32(1000) + char(200) + gaps;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), expected.size()), expected);
    EXPECT_EQ(Documents(Decode(expected)), Documents(run));
    EXPECT_EQ(Decode(expected).owner, kOwner);
}

TEST(CompressLinksTest, AddingPastTheLimitCutsAtTheFirstPointPast125) {
    struct Case {
        uint32_t gap;           // 1-byte or 2-byte varints
        uint32_t fitting;       // documents that still make one key
        uint32_t firstCount;    // documents of the first key once cut
        uint32_t firstLength;   // its L: the first text past 125
        uint32_t secondLength;  // L of the key with the rest
    };
    const Case cases[] = {{1, 246, 122, 126, 129}, {128, 123, 62, 127, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        LinkRun run = RunOf(50, c.gap, c.fitting);
        std::vector<std::string> keys = Keys(run);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_LE(keys[0].size() - 6, 250u);

        ASSERT_EQ(run.Add(50 + c.fitting * c.gap), 1);
        keys = Keys(run);
        ASSERT_EQ(keys.size(), 2u);
        LinkRun first = Decode(keys[0]), second = Decode(keys[1]);
        EXPECT_EQ(first.count, c.firstCount);
        EXPECT_EQ(keys[0].size() - 6, c.firstLength);
        EXPECT_EQ(second.count, c.fitting + 1 - c.firstCount);
        EXPECT_EQ(keys[1].size() - 6, c.secondLength);
        EXPECT_EQ(second.owner, kOwner);

        std::vector<uint32_t> joined = Documents(first), rest = Documents(second);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, Documents(run));
    }
    // A gap of 128 takes the two bytes 0x81 0x00.
    EXPECT_EQ(Keys(RunOf(50, 128, 2))[0].substr(11), std::string("\x81\x00", 2));
}

TEST(CompressLinksTest, GapsOfEveryVarintSizeRoundTrip) {
    LinkRun run;
    run.owner = 7;
    uint32_t document = 0;
    run.Add(document);
    // Varints of 1, 2, 2, 3, 4, 5 and 4 bytes, the last document at the top.
    for (uint32_t gap : {127u, 128u, 16383u, 16384u, 1u << 21, 1u << 28, 0x0FFFFFFFu}) run.Add(document += gap);
    run.Add(0xFFFFFFFF);  // a 5-byte gap
    std::vector<std::string> keys = Keys(run);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].size() - 6, 5u + 1 + 2 + 2 + 3 + 4 + 5 + 4 + 5);
    EXPECT_EQ(Documents(Decode(keys[0])), Documents(run));
}

TEST(CompressLinksTest, EncodingRefusesBadRuns) {
    uint8_t key[link_keys::kKeyBufferSize];
    LinkRun run = RunOf(10, 1, 3);
    EXPECT_EQ(RaisedBy([&] { CompressLinks::EncodeKey(run, key, 3); }).code, 600);
    run.documents[2] = run.documents[1];
    EXPECT_EQ(RaisedBy([&] { CompressLinks::EncodeKey(run, key, 0); }).code, 600);
    LinkRun empty;
    EXPECT_EQ(RaisedBy([&] { CompressLinks::EncodeKey(empty, key, 0); }).code, 600);
}

TEST(CompressLinksTest, DecodingStaysInsideTheKeyText) {
    const std::string head = Le32(kOwner) + Le32(100);
    struct Case {
        const char* what;
        std::string key;
    };
    const Case damaged[] = {
        // The last gap's second byte lies past L.
        {"varint running past the text", Le16(7) + head + char(3) + "\x01\x81"},
        {"count above the gaps", Le16(7) + head + char(4) + "\x01\x02"},
        {"count above 250", Le16(5 + 250) + head + char(251) + std::string(250, '\x01')},
        {"text too short for the count", Le16(4) + head},
        {"text longer than a key holds", Le16(257) + head + char(1) + std::string(252, '\x01')},
        {"gap of 0", Le16(7) + head + char(3) + std::string("\x01\x00", 2)},
        {"documents past 32 bits", Le16(6) + Le32(kOwner) + Le32(0xFFFFFFFF) + char(2) + "\x01"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RaisedBy([&] { Decode(c.key); }).code, 600);
    }

    // A count of 0 gives an empty run of the owner.
    LinkRun empty = Decode(Le16(5) + head + char(0));
    EXPECT_EQ(empty.owner, kOwner);
    EXPECT_EQ(empty.count, 0u);
    // Gaps may end before the text does.
    EXPECT_EQ(Documents(Decode(Le16(8) + head + char(2) + std::string("\x05\x00\x00", 3))), (std::vector<uint32_t>{100, 105}));
}

TEST(CompressLinksTest, RunAddsAndRemovesInOrder) {
    LinkRun run = RunOf(10, 10, 3);  // 10 20 30
    EXPECT_EQ(run.Add(20), 0);
    EXPECT_EQ(run.Add(5), 1);
    EXPECT_EQ(run.Add(25), 1);
    EXPECT_EQ(Documents(run), (std::vector<uint32_t>{5, 10, 20, 25, 30}));
    EXPECT_EQ(run.Remove(7), 0);
    EXPECT_EQ(run.Remove(5), 1);
    EXPECT_EQ(run.Remove(30), 1);
    EXPECT_EQ(Documents(run), (std::vector<uint32_t>{10, 20, 25}));
    EXPECT_EQ(run.LowerBound(21), 2u);
    EXPECT_TRUE(run.Contains(25));

    LinkRun full = RunOf(1, 1, link_keys::kMaxRun);
    EXPECT_EQ(full.Add(1), 0);
    EXPECT_EQ(RaisedBy([&] { full.Add(1000); }).code, 600);
    EXPECT_EQ(full.count, link_keys::kMaxRun);
}

}  // namespace
