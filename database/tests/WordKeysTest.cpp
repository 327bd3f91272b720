// Word-index keys: varints, lists cut where a key passes 125 bytes, words without values, round trips, key order,
// and damaged keys refused with 600.
#include "database/wordindex/WordKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "testsupport/RaisedBy.h"

using namespace word_keys;

namespace {

// One encoded key, copied by value so that a test can damage a copy and keep the original. A
// 16-bit length comes first and the stored bytes begin at bytes[2]: the word's length with its
// flag, the letters, the first document in four bytes, low byte first, the count, then gaps and
// values.
struct Key {
    uint8_t bytes[kKeyBufferSize];
    uint32_t StoredSize() const { return StoredWordKeySize(bytes); }
};

// Documents run on without holes, so each gap is 1. last must stay below 0xFFFFFFFF, or d <= last
// would never turn false.
WordPostingList List(const char* word, uint32_t first, uint32_t last, uint32_t value) {
    WordPostingList list;
    list.SetWord(word);
    for (uint32_t d = first; d <= last; d++) {
        list.documents[list.count] = d;
        list.values[list.count++] = value;
    }
    return list;
}

// Every key of a list, encoded as a caller stores them.
std::vector<Key> EncodeAll(const WordPostingList& list, std::vector<uint32_t>* cuts = nullptr) {
    std::vector<Key> keys;
    uint32_t next = 0;
    // EncodeKey returns the index of the first entry it left out, or 0 once the list is finished.
    // As 0 is also the starting index, the loop has to test after the call. cuts gets just the
    // nonzero results.
    do {
        keys.emplace_back();
        next = list.EncodeKey(next, keys.back().bytes);
        if (cuts && next) cuts->push_back(next);
    } while (next);
    return keys;
}

Key OneKey(const char* word, uint32_t document) {
    WordPostingList list = List(word, document, document, 1);
    Key key;
    EXPECT_EQ(list.EncodeKey(0, key.bytes), 0u);
    return key;
}

TEST(WordKeysTest, VarintsEncodeAsStated) {
    // Seven bits to a byte, highest group first, with the top bit set on each byte but the last.
    // 128 is 1 * 128 + 0, hence 0x81 0x00; 0xFFFFFFFF needs five bytes, and the first carries just
    // its top four bits, 0x8F.
    struct {
        uint32_t number;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        uint8_t out[8];
        ASSERT_EQ(WriteVarint(out, c.number), int(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes);
        uint32_t back = 1;
        EXPECT_EQ(ReadVarint(out, &back), int(c.bytes.size()));
        EXPECT_EQ(back, c.number);
    }
    // The reader stops after five bytes whatever their top bits.
    const uint8_t endless[] = {0x80, 0x80, 0x80, 0x80, 0x81, 0x81};
    uint32_t v;
    EXPECT_EQ(ReadVarint(endless, &v), 5);
    EXPECT_EQ(v, 1u);
}

TEST(WordKeysTest, ListOfOneWordIsCutWhereTheKeyPasses125Bytes) {
    WordPostingList list = List("ABCDE", 1, 250, 1);
    std::vector<uint32_t> cuts;
    std::vector<Key> keys = EncodeAll(list, &cuts);
    // With 57 entries a key has 11 + 1 + 2 * 56 = 124 bytes, so one more is taken; 58 make 126 and
    // end the key. Four keys of 58 leave 18 of the 250 for the fifth.
    EXPECT_EQ(cuts, (std::vector<uint32_t>{58, 116, 174, 232}));
    ASSERT_EQ(keys.size(), 5u);
    // Header 11 bytes, the first value 1, then 2 bytes per entry.
    EXPECT_EQ(keys[0].StoredSize(), 11u + 1 + 2 * 57);

    const uint32_t firsts[] = {1, 59, 117, 175, 233}, lasts[] = {58, 116, 174, 232, 250};
    for (size_t k = 0; k < keys.size(); k++) {
        WordPostingList back;
        back.DecodeKey(keys[k].bytes);
        EXPECT_STREQ(back.word, "ABCDE");
        ASSERT_EQ(back.count, lasts[k] - firsts[k] + 1);
        for (uint32_t i = 0; i < back.count; i++) {
            EXPECT_EQ(back.documents[i], firsts[k] + i);
            EXPECT_EQ(back.values[i], 1u);
        }
    }
}

TEST(WordKeysTest, WordsWithDigitsOrSeparatorsCarryNoValues) {
    for (const char* word : {"2000", "\xC0/\xC1", "A-B", "A\\B"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(WordHasDigitOrSeparator(word));
        WordPostingList list = List(word, 10, 12, 7);
        Key key;
        ASSERT_EQ(list.EncodeKey(0, key.bytes), 0u);
        const uint32_t length = uint32_t(strlen(word));
        EXPECT_EQ(key.bytes[2], length | kNoValuesFlag);
        // For "2000" this is 1 + 4 + 4 + 1 + 2 = 12: length byte, letters, first document, count,
        // gaps. The value 7 given above is dropped.
        EXPECT_EQ(key.StoredSize(), 1 + length + 4 + 1 + 2);  // two one-byte gaps, no values
        WordPostingList back;
        back.DecodeKey(key.bytes);
        ASSERT_EQ(back.count, 3u);
        EXPECT_EQ(back.documents[2], 12u);
        EXPECT_EQ(back.values[0], kNoValue);
    }
    EXPECT_FALSE(WordHasDigitOrSeparator("\xC4\xCE\xC3\xCE\xC2\xCE\xD0"));
}

TEST(WordKeysTest, RoundTripOfWideGapsAndValues) {
    WordPostingList list;
    list.SetWord("\xC4\xCE\xC3\xCE\xC2\xCE\xD0");
    // The gaps are 1, 199, 1999999800 and 2294967295, which take 1, 2, 5 and 5 bytes. With a
    // 13-byte header and at most 12 bytes of values the key stays far below the cut, so one key
    // holds all five.
    const uint32_t documents[] = {0, 1, 200, 2000000000, 0xFFFFFFFF};
    const uint32_t values[] = {1, 255, 0x2FF, 0x600, kRemove};
    for (uint32_t i = 0; i < 5; i++) {
        list.documents[i] = documents[i];
        list.values[i] = values[i];
    }
    list.count = 5;
    std::vector<Key> keys = EncodeAll(list);
    ASSERT_EQ(keys.size(), 1u);
    WordPostingList back;
    back.DecodeKey(keys[0].bytes);
    ASSERT_EQ(back.count, 5u);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(back.documents[i], documents[i]);
        EXPECT_EQ(back.values[i], values[i]);
    }

    // Keys of large gaps and values end just past 125 bytes too.
    WordPostingList wide;
    wide.SetWord(std::string(32, 'W').c_str());
    for (uint32_t i = 0; i < kMaxDocuments; i++) {
        // With 250 entries the last document is 249 * 16000000 = 3984000000, which still fits in
        // 32 bits. Each gap takes four bytes and each value two.
        wide.documents[i] = i * 16000000u;
        wide.values[i] = 0x600;
    }
    wide.count = kMaxDocuments;
    uint32_t decoded = 0;
    for (const Key& key : EncodeAll(wide)) {
        // An entry is added as long as the key has not passed the cut size, so it can overshoot by
        // one entry: at most a five-byte gap and a five-byte value.
        EXPECT_LE(key.StoredSize(), kCutSize + 10);
        back.DecodeKey(key.bytes);
        EXPECT_EQ(back.documents[0], decoded * 16000000u);
        decoded += back.count;
    }
    EXPECT_EQ(decoded, kMaxDocuments);
}

// The documents alone, chosen by their values, are those of the whole
// decode: gaps and values of one to five bytes, values with and without
// the field bits, removals, and words without values.
TEST(WordKeysTest, DocumentsAloneAreThoseTheFullDecodeChooses) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const uint32_t gapScales[] = {1, 3, 200, 20000, 3000000};  // mostly 1, 1-2, 2-3, 3, 4-5 bytes
    const uint32_t valueKinds[] = {0x7F, 0xFF, 0x2FF, 0x6FF, 0xFFFFF};
    int keysSeen = 0;
    for (const char* word : {"\xC4\xCE\xC3\xCE\xC2\xCE\xD0", "A1"}) {
        for (uint32_t gapScale : gapScales) {
            for (uint32_t valueKind : valueKinds) {
                SCOPED_TRACE(testing::Message() << word << " gaps " << gapScale << " values " << valueKind);
                WordPostingList list;
                list.SetWord(word);
                uint32_t document = next() % 1000;
                for (uint32_t i = 0; i < kMaxDocuments; i++) {
                    list.documents[i] = document;
                    // Adding 1 keeps values, and the gaps below, from being 0; a gap of 0 would be
                    // refused. Documents reach at most 999 + 249 * 3000000 = 747000999, so they
                    // don't wrap.
                    uint32_t value = 1 + next() % valueKind;
                    if (next() % 16 == 0) value = kRemove;
                    list.values[i] = value;
                    document += 1 + next() % gapScale;
                }
                list.count = kMaxDocuments;
                for (const Key& key : EncodeAll(list)) {
                    ++keysSeen;
                    WordPostingList full;
                    full.DecodeKey(key.bytes);
                    std::vector<uint32_t> inText, inField;
                    for (uint32_t i = 0; i < full.count; i++) {
                        const uint32_t v = full.values[i];
                        // kRemove marks a removal as a whole value, so it is ruled out before
                        // single bits are tested.
                        if (v == kRemove) continue;
                        if ((v & kOnlyInStringFields) != kOnlyInStringFields) inText.push_back(full.documents[i]);
                        if (v & kInStringField) inField.push_back(full.documents[i]);
                    }
                    uint32_t documents[kMaxDocuments];
                    uint32_t n = DecodeKeyDocuments(key.bytes, KeyDocuments::kInText, documents);
                    EXPECT_EQ(std::vector<uint32_t>(documents, documents + n), inText);
                    n = DecodeKeyDocuments(key.bytes, KeyDocuments::kInStringField, documents);
                    EXPECT_EQ(std::vector<uint32_t>(documents, documents + n), inField);
                }
            }
        }
    }
    // Two words, five gap scales and five value kinds make 50 lists of at least one key each; more
    // than 50 shows that some list was cut.
    EXPECT_GT(keysSeen, 50);
}

TEST(WordKeysTest, KeysOrderByWordThenFirstDocument) {
    const char* dogovor = "\xC4\xCE\xC3\xCE\xC2\xCE\xD0";
    const char* dogovora = "\xC4\xCE\xC3\xCE\xC2\xCE\xD0\xC0";
    Key shortWord = OneKey(dogovor, 100), longWord = OneKey(dogovora, 1);
    EXPECT_EQ(CompareWordKeys(shortWord.bytes, longWord.bytes, kCompareFull), -1);
    EXPECT_EQ(CompareWordKeys(longWord.bytes, shortWord.bytes, kSameWord), 1);

    // Stored low byte first, 5 is 05 00 00 00 and 0x80000000 is 00 00 00 80. Comparing raw bytes
    // or signed numbers would put the later key first.
    Key early = OneKey(dogovor, 5), late = OneKey(dogovor, 0x80000000u);
    EXPECT_EQ(CompareWordKeys(early.bytes, late.bytes, kCompareFull), -1);
    EXPECT_EQ(CompareWordKeys(late.bytes, early.bytes, kCompareFull), 1);
    EXPECT_EQ(CompareWordKeys(early.bytes, late.bytes, kSameWord), 0);
    EXPECT_EQ(CompareWordKeys(early.bytes, early.bytes, kCompareFull), 0);

    // Bytes compare unsigned: Latin before Cyrillic; the no-values flag
    // takes no part ("A1" has it, "AZ" not).
    EXPECT_EQ(CompareWordKeys(OneKey("Z", 1).bytes, OneKey("\xC0", 1).bytes, kCompareFull), -1);
    EXPECT_EQ(CompareWordKeys(OneKey("A1", 9).bytes, OneKey("AZ", 1).bytes, kCompareFull), -1);
}

TEST(WordKeysTest, BadListsAndDamagedKeysRaise600) {
    WordPostingList list = List("ABC", 1, 3, 1);
    list.documents[2] = 2;  // not increasing
    Key key;
    EXPECT_EQ(RaisedBy([&] { list.EncodeKey(0, key.bytes); }).code, 600);
    // Index 3 is one past the last entry; a start must lie below the count.
    EXPECT_EQ(RaisedBy([&] { list.EncodeKey(3, key.bytes); }).code, 600);

    const Key good = OneKey("ABC", 7);
    WordPostingList two = List("ABC", 7, 8, 1);
    Key pair;
    two.EncodeKey(0, pair.bytes);
    // In "good" the stored bytes are 0 the word's length, 1 to 3 the letters, 4 to 7 the document,
    // 8 the count and 9 the value. In "pair" byte 9 is the gap, so taking 3 off its 12 bytes
    // leaves 0 to 8 and puts the gap past the end.
    struct {
        const char* what;
        Key key;
        int offset;     // stored byte to change, or -1
        uint8_t value;
        int shorten;    // bytes taken off the length
    } cases[] = {
        {"word of 33 bytes", good, 0, 33, 0},
        {"no documents", good, 8, 0, 0},
        {"251 documents", good, 8, 251, 0},
        {"value past the end", good, -1, 0, 1},
        {"gap past the end", pair, -1, 0, 3},
        {"gap of 0", pair, 9, 0, 0},
        {"too short for the first document", good, -1, 0, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Key k = c.key;
        if (c.offset >= 0) k.bytes[2 + c.offset] = c.value;
        // Only the length shrinks and the bytes stay in the buffer, so the decoders must go by the
        // length.
        byte_order::Put16(k.bytes, uint16_t(byte_order::Get16(k.bytes) - c.shorten));
        WordPostingList back;
        EXPECT_EQ(RaisedBy([&] { back.DecodeKey(k.bytes); }).code, 600);
        uint32_t documents[kMaxDocuments];
        EXPECT_EQ(RaisedBy([&] { DecodeKeyDocuments(k.bytes, KeyDocuments::kInText, documents); }).code, 600);
        EXPECT_EQ(RaisedBy([&] { DecodeKeyDocuments(k.bytes, KeyDocuments::kInStringField, documents); }).code, 600);
    }
    // A run of one-byte gaps that passes the last document number.
    WordPostingList high = List("ABC", 0xFFFFFFF0u, 0xFFFFFFF2u, 1);
    Key past;
    high.EncodeKey(0, past.bytes);
    past.bytes[2 + 4] = 0xFF;  // the first document's low byte: 0xFFFFFFFF
    uint32_t documents[kMaxDocuments];
    EXPECT_EQ(RaisedBy([&] { DecodeKeyDocuments(past.bytes, KeyDocuments::kInText, documents); }).code, 600);
    Key cut = good;
    cut.bytes[0] = 3;  // stored size 7: the 3-letter word and no document
    // Even kSameWord, which ignores the document, requires its four bytes: 1 + 3 + 4 = 8 is more
    // than 7.
    EXPECT_EQ(RaisedBy([&] { CompareWordKeys(cut.bytes, good.bytes, kSameWord); }).code, 600);
}

}  // namespace
