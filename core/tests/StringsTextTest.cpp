// String texts and their cursors: insertion shifting later cursors, the walk's runs and markers, and
// StringsTextFromCompress unpacking blocks only when reading reaches them.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/CompressText.h"
#include "core/StringsText.h"
#include "core/TextIterator.h"
#include "testsupport/RaisedBy.h"

namespace {

// Seeks within the string, so offset 0 is the string's first byte and not the text's. The position
// isn't put back, so tests that need a certain position seek again afterwards.
std::string Bytes(MapStringsUser& cursor) {
    std::string out(cursor.Length(), '\0');
    cursor.Seek(0);
    cursor.Read(out.data(), cursor.Length(), MustFill::Yes);
    return out;
}

// Moves the text's own position and leaves it moved. A test that checks Tell() on the text has to
// seek first.
std::string All(VMapText& text) {
    std::string out(text.Size(), '\0');
    text.Seek(0);
    text.Read(out.data(), text.Size(), MustFill::Yes);
    return out;
}

// A text of three strings "one", "two", "three", one cursor each.
struct ThreeStrings {
    // The text is filled before the cursors are made, so this write shifts none of them. Starts 0,
    // 3 and 6 with lengths 3, 3 and 5 cover the 11 bytes without a gap.
    ThreeStrings() {
        text.Write("onetwothree", 11);
        a = std::make_unique<StringsUser>(&text, 0, 3);
        b = std::make_unique<StringsUser>(&text, 3, 3);
        c = std::make_unique<StringsUser>(&text, 6, 5);
    }
    // Declared before the cursors so that it is destroyed after them. Each cursor can then still
    // erase its string from a living text.
    StringsText text;
    std::unique_ptr<StringsUser> a, b, c;
};

TEST(StringsUserTest, InsertionShiftsOnlyLaterCursors) {
    ThreeStrings s;
    s.a->Seek(1);
    // Five bytes go in behind the "o", so the first string grows from 3 to 8 bytes. The later
    // starts move by five, from 3 to 8 and from 6 to 11.
    s.a->Write("12345", 5);
    EXPECT_EQ(s.a->Start(), 0u);
    EXPECT_EQ(s.b->Start(), 8u);
    EXPECT_EQ(s.c->Start(), 11u);
    EXPECT_EQ(Bytes(*s.a), "o12345ne");
    EXPECT_EQ(Bytes(*s.c), "three");

    // Erasing in the middle string moves only the last one back.
    s.b->Seek(0);
    s.b->Erase(2);
    EXPECT_EQ(s.b->Start(), 8u);
    EXPECT_EQ(s.c->Start(), 9u);
    EXPECT_EQ(All(s.text), "o12345neothree");
}

TEST(StringsUserTest, DestroyingACursorErasesItsStringUnlessTheTextWentFirst) {
    ThreeStrings s;
    // The three bytes of "two" leave with the cursor, so the third start drops from 6 to 3. The
    // list of cursors has to close up as well, making the third the first one's successor.
    s.b.reset();
    EXPECT_EQ(All(s.text), "onethree");
    EXPECT_EQ(s.c->Start(), 3u);
    EXPECT_EQ(s.text.First(), s.a.get());
    EXPECT_EQ(s.a->Next(), s.c.get());

    auto text = std::make_unique<StringsText>();
    text->Write("abc", 3);
    auto cursor = std::make_unique<StringsUser>(text.get(), 1, 2);
    text.reset();
    EXPECT_EQ(cursor->Text(), nullptr);
    cursor.reset();  // nothing left to erase; the sanitizer sees no access
}

TEST(StringsUserTest, MovingCopyingAndStrippingKeepTheCursorsRight) {
    ThreeStrings s;
    // Within one text: "tw" goes into the third string; neither offset moves.
    s.b->Seek(0);
    s.c->Seek(2);
    // Despite the name, the bytes are copied. The third string becomes "th" + "tw" + "ree", while
    // the second still holds "two", which the expected "ctwo" further down relies on.
    s.b->MoveTo(*s.c, 2);
    EXPECT_EQ(Bytes(*s.c), "thtwree");
    EXPECT_EQ(s.b->Tell(), 0u);
    EXPECT_EQ(s.c->Length(), 7u);

    // A second view reads the string without moving the shared position.
    s.text.Seek(1);
    VMapText view(nullptr, 0, nullptr);
    MapStringsUser reader(nullptr, 0, 0);
    // The view begins with no pages, and InitFrom sets up both it and the reader from the third
    // cursor. Reading then moves the view's position, and the text's own stays at 1.
    reader.InitFrom(view, *s.c);
    EXPECT_EQ(Bytes(reader), "thtwree");
    EXPECT_EQ(s.text.Tell(), 1u);

    VirtualText copy;
    s.a->CopyTo(copy);
    EXPECT_EQ(All(copy), "one");

    // Control bytes go from the middle string; later strings move back.
    s.b->Seek(0);
    const std::string noisy = std::string("a") + char(2) + "b\nc" + char(7);
    s.b->Write(noisy.data(), uint32_t(noisy.size()));
    std::vector<std::string> pieces;
    s.b->Seek(0);
    // The string is now nine bytes, the six of noisy before "two". The walk takes out bytes 2 and
    // 7 but keeps the line feed, leaving seven, so the third string starts at 3 + 7.
    s.b->ForEachLine([&](char* bytes, uint32_t n) { pieces.emplace_back(bytes, n); });
    EXPECT_EQ(pieces, (std::vector<std::string>{"ab", "ctwo"}));
    EXPECT_EQ(Bytes(*s.b), "ab\nctwo");
    EXPECT_EQ(s.c->Start(), 3u + 7u);
    EXPECT_EQ(Bytes(*s.c), "thtwree");
}

TEST(MapStringsUserTest, NavigationAndItsErrors) {
    StringsText text;
    text.Write("xx", 2);
    const std::string line = std::string("ab\ncd") + char(13) + "e" + char(0) + "f" + char(4) + "g";
    // The cursor starts empty and grows with the write. Its offsets count from text offset 2: the
    // line feed is at 2, byte 13 at 5, byte 0 at 7, byte 4 at 9 and the final "g" at 10.
    StringsUser s(&text, 2, 0);
    s.Write(line.data(), uint32_t(line.size()));

    EXPECT_EQ(s.CountLines(s.Length()), 2u);
    EXPECT_EQ(s.CountStrings(s.Length()), 2u);
    s.SeekLine(0);
    EXPECT_EQ(s.Tell(), 0u);
    s.SeekLine(2);
    EXPECT_EQ(s.GetChar(), 'e');
    EXPECT_EQ(CodeOf([&] { s.SeekLine(3); }), kErrInternal);
    s.SeekString(1);
    EXPECT_EQ(s.GetChar(), 'g');
    EXPECT_EQ(CodeOf([&] { s.SeekString(2); }), kErrInternal);
    // Reading "g" left the cursor at the end of the string, and the refused SeekString didn't
    // bring it back to a readable byte. Both reading and overwriting there raise a bounds error.
    EXPECT_EQ(CodeOf([&] { s.GetChar(); }), kErrBounds);
    EXPECT_EQ(CodeOf([&] { s.PutChar('z'); }), kErrBounds);
    EXPECT_EQ(s.MarkupStateAt(8), 1);
    EXPECT_EQ(s.MarkupStateAt(10), 3);

    s.Seek(0);
    // With 1 as the second argument the walk passes the line feed at 2 and stops on byte 13 at
    // offset 5. The call with a limit of 2 meets no line end, returns 0 and stops at the limit.
    EXPECT_EQ(s.SeekLineEnd(100, 1), 13);
    EXPECT_EQ(s.Tell(), 5u);
    s.Seek(0);
    EXPECT_EQ(s.SeekLineEnd(2, 0), 0);
    EXPECT_EQ(s.Tell(), 2u);
    s.Seek(0);
    EXPECT_EQ(s.SeekChar('d', 0), 4u);
    EXPECT_EQ(s.SeekChar('a', 1), 4u);
    EXPECT_EQ(s.SeekAnyOf("g"), 0);  // byte 0 stops it first
    EXPECT_EQ(s.Tell(), 7u);
    // The 0 doesn't mean equal here, since the string holds no "q". The cursor ends up at the end
    // of the string.
    EXPECT_EQ(s.CompareAt("q"), 0);
    EXPECT_EQ(s.Tell(), s.Length());

    MapStringsUser reader(&text, 2, 3);
    // The refusal comes from the plain cursor type, because the same text took the insertion made
    // through s.
    EXPECT_EQ(CodeOf([&] { reader.Write("x", 1); }), kErrInternal);
}

// Records the events of a walk.
struct Recorder : TextWalkContext {
    std::vector<std::pair<int, std::string>> events;
    // An event without bytes carries its value in length, which is recorded as decimal text. A
    // mark with code 77 and value 42 becomes {77, "42"}.
    static int Callback(const uint8_t* bytes, uint32_t length, TextWalkContext* context, int event) {
        auto* self = static_cast<Recorder*>(context);
        self->events.emplace_back(event, bytes ? std::string(reinterpret_cast<const char*>(bytes), length)
                                               : std::to_string(length));
        return 0;
    }
};

TEST(MapStringsUserTest, WalkReportsRunsMarkersMarksAndLineEnds) {
    StringsText text;
    const std::string bytes = std::string("a") + char(0) + "b" + char(1) + "\nxyz";
    text.Write(bytes.data(), uint32_t(bytes.size()));
    StringsUser s(&text, 0, uint32_t(bytes.size()));
    s.Seek(0);
    Recorder r;
    // The walk returns the line end that stopped it, 10, and leaves the cursor just behind it at
    // offset 5. Bytes 0 and 1 arrive as events 1 and 2.
    EXPECT_EQ(s.ForEachString(&Recorder::Callback, &r, -1), 10);
    using E = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(r.events, (E{{0, "a"}, {1, "0"}, {0, "b"}, {2, "0"}}));
    EXPECT_EQ(s.Tell(), 5u);

    // A mark at the second letter splits the next run; p4 splits it again.
    const gsPtr mark{6, 77, 42};
    text.marks->InsertSorted(&mark, mark);
    r.events.clear();
    r.p4 = 7;
    EXPECT_EQ(s.ForEachString(&Recorder::Callback, &r, -1), 0);
    EXPECT_EQ(r.events, (E{{0, "x"}, {77, "42"}, {0, "y"}, {4, "0"}, {0, "z"}}));
}

// A stored text of the given bytes: u32 length, then the bytes, in blocks.
std::string StoredText(const std::string& bytes) {
    VirtualText out;
    {
        CompressText packed(out);
        uint8_t length[4];
        byte_order::Put32(length, uint32_t(bytes.size()));
        packed.Write(length, 4);
        packed.Write(bytes.data(), uint32_t(bytes.size()));
        // The packed text has to be finished before its bytes are read back from out.
        packed.Finish();
    }
    return All(out);
}

class StringsTextFromCompressTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(7);
        // Three blocks: 65000 + 65000 + the rest, with runs that pack.
        for (uint32_t i = 0; i < 140000; i++) bytes.push_back(char('a' + random() % 4));
        stored = StoredText(bytes);
    }
    // The source is destroyed when this returns. Blocks unpacked later must therefore come from
    // data the text itself holds.
    void Load(StringsTextFromCompress& text, const std::string& data) {
        VirtualText source;
        source.Write(data.data(), uint32_t(data.size()));
        source.Seek(0);
        text.Load(source);
    }
    std::string bytes, stored;
};

TEST_F(StringsTextFromCompressTest, UnpacksBlocksOnlyWhenReadingReachesThem) {
    StringsTextFromCompress text;
    Load(text, stored);
    EXPECT_EQ(text.Size(), bytes.size());
    // Loading unpacks the first block, whose 65000 bytes include the 4 of the stored length. That
    // leaves 140000 - 64996 = 75004 bytes pending, while Size() already gives the full length.
    EXPECT_EQ(text.Pending(), bytes.size() - (65000 - 4));
    EXPECT_TRUE(text.HoldsWorkBuffers());
    EXPECT_EQ(text.modified, 0u);

    // A cursor on the last bytes makes them available.
    MapStringsUser tail(&text, uint32_t(bytes.size() - 10), 10);
    EXPECT_EQ(Bytes(tail), bytes.substr(bytes.size() - 10));
    EXPECT_EQ(text.Pending(), 0u);
    EXPECT_FALSE(text.HoldsWorkBuffers());
    EXPECT_EQ(All(text), bytes);
}

TEST_F(StringsTextFromCompressTest, DamagedBlocksAreRefused) {
    struct Case {
        const char* what;
        size_t at;       // byte of the stored form changed
        uint16_t value;  // u16 written there
        int32_t detail;
    } cases[] = {
        {"full length above the buffers", 0, 65001, 28},
        {"full length below the stored length", 0, 1, 28},
        {"check value of the first block", 4, 0, 31},
    };
    for (const Case& c : cases) {
        std::string damaged = stored;
        uint8_t* p = reinterpret_cast<uint8_t*>(damaged.data()) + c.at;
        // The check value is changed by flipping its lowest bit, so it differs from the stored one
        // whatever that was. The table's value is not used for that case.
        byte_order::Put16(p, c.at == 4 ? uint16_t(byte_order::Get16(p) ^ 1) : c.value);
        StringsTextFromCompress text;
        // The damage is in the first block, which Load unpacks itself, so the error comes from the
        // load and not from a later read.
        Raised r = RaisedBy([&] { Load(text, damaged); });
        EXPECT_EQ(r.code, kErrCorrupted) << c.what;
        EXPECT_EQ(r.argument, c.detail) << c.what;
    }
}

// Records what a reader built on the iterator is told.
struct CountingIterator : TextIterator {
    using TextIterator::TextIterator;
    void Progress(uint32_t offset) override { reported.push_back(offset); }
    std::vector<uint32_t> reported;
};

TEST(TextIteratorTest, RefillsWhenTheLookAheadRunsShort) {
    VirtualText source;
    const std::string bytes(5000, 'x');
    source.Write(bytes.data(), uint32_t(bytes.size()));
    source.Seek(0);
    CountingIterator it(source, 16);
    uint32_t read = 0;
    while (it.NextToken() >= 0) read++;
    EXPECT_EQ(read, 5000u);
    EXPECT_TRUE(it.Exhausted());
    ASSERT_EQ(it.reported.size(), 2u);
    EXPECT_EQ(it.reported.back(), 5000u);
    // Reset doesn't take the source back to its start, so the next token is still the end.
    it.Reset();
    EXPECT_EQ(it.NextToken(), -1);
}

TEST(TextBytesTest, HelpersTable) {
    const uint8_t b[] = {' ', '\t', 'a', 'b', 0x85, ' ', 0, 'c'};
    EXPECT_EQ(SpanBlank(b, 8), 2u);
    EXPECT_EQ(SpanNonBlank(b + 2, 6), 3u);
    // Byte 0x85 counts as markup and is met before the 0 at index 6. With a length of 4 none is
    // found, and the result is the end of the range.
    EXPECT_EQ(FindMarkupByte(b, 8), b + 4);
    EXPECT_EQ(FindMarkupByte(b, 4), b + 4);
    const uint8_t m[] = {0, 'x', 4, 1, 'y'};
    // The last marker in the range decides: byte 4 gives 3, and the later byte 1 gives 2.
    EXPECT_EQ(MarkupState(m, 3, 0), 3);
    EXPECT_EQ(MarkupState(m, 5, 0), 2);
}

}  // namespace
