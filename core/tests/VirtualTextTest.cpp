// VirtualText: page fills and splits, seeks at page ends, erasing whole pages, typed values across page ends,
// byte and line walks, and load, save, copy and check value.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "core/BufferHash.h"
#include "core/Crc16.h"
#include "core/VirtualText.h"
#include "testsupport/RaisedBy.h"

namespace {

// The pattern repeats every 23 bytes, which doesn't divide 4096. Bytes taken from the same offset
// of a neighbouring page therefore don't match.
std::string Bytes(uint32_t n, char seed) {
    std::string s(n, 0);
    for (uint32_t i = 0; i < n; i++) s[i] = char(seed + i % 23);
    return s;
}

std::vector<uint32_t> Fills(const VMapText& t) {
    std::vector<uint32_t> f;
    for (uint32_t i = 0; i < t.PageCount(); i++) f.push_back(t.Fill(i));
    return f;
}

// The whole text, read from the start; the position is put back.
std::string Contents(VMapText& t) {
    uint32_t at = t.Tell();
    std::string s(t.Size(), 0);
    t.Seek(0);
    t.Read(s.data(), t.Size());
    t.Seek(at);
    return s;
}

// Write inserts at the position and pushes later bytes back. The position ends up behind the
// inserted bytes.
void Insert(VirtualText& t, uint32_t at, const std::string& s) {
    t.Seek(at);
    t.Write(s.data(), uint32_t(s.size()));
}

// Collects a stream's bytes.
class StringStream : public Stream {
public:
    // Reading and seeking do nothing, because the tests use this stream just as a target for
    // SaveTo and CopyTo. Bytes are appended in the order they arrive.
    uint32_t Read(void*, uint32_t, MustFill) override { return 0; }
    uint32_t Write(const void* b, uint32_t n) override {
        s.append(static_cast<const char*>(b), n);
        return n;
    }
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return uint32_t(s.size()); }
    uint32_t Size() override { return uint32_t(s.size()); }
    std::string s;
};

TEST(VirtualText, InsertionFillsAndSplitsPages) {
    VirtualText t;
    Insert(t, 0, Bytes(10, 'a'));
    EXPECT_EQ(Fills(t), std::vector<uint32_t>{10});
    // Exactly the room left fails the in-page test but still ends in one full page.
    Insert(t, 10, Bytes(4086, 'b'));
    EXPECT_EQ(Fills(t), std::vector<uint32_t>{4096});
    EXPECT_EQ(t.page, 0u);
    // Offset 4096 on page 0 stands for the end of the text, so filling the page exactly adds no
    // empty page behind it.
    EXPECT_EQ(t.offset, 4096u);
    EXPECT_EQ(t.Tell(), 4096u);

    VirtualText m;
    std::string model = Bytes(3000, 'c');
    Insert(m, 0, model);
    std::string mid = Bytes(5000, 'd');
    // The exact split is left open. What must hold is that no page exceeds 4096 bytes, that the
    // fills add up to 8000 and that the position is 1500 + 5000.
    Insert(m, 1500, mid);
    model.insert(1500, mid);
    uint32_t sum = 0;
    for (uint32_t f : Fills(m)) {
        EXPECT_LE(f, 4096u);
        sum += f;
    }
    EXPECT_EQ(sum, 8000u);
    EXPECT_EQ(m.Tell(), 6500u);
    EXPECT_EQ(Contents(m), model);
    EXPECT_EQ(m.ReadByte(), uint8_t(model[6500]));
}

TEST(VirtualText, SeekToTheEndOfAFullLastPageStaysOnIt) {
    VirtualText t;
    Insert(t, 0, Bytes(8192, 'e'));
    t.Seek(0);
    // 8192 would be the start of a third page, which doesn't exist, so the position is kept as
    // offset 4096 of the second. One byte further raises an error.
    t.Seek(8192);
    EXPECT_EQ(t.page, t.PageCount() - 1);
    EXPECT_EQ(t.offset, 4096u);
    EXPECT_EQ(CodeOf([&] { t.Seek(8193); }), kErrTooLarge);
}

TEST(VirtualText, ErasingAWholePageFromItsStartFreesItsPoolPage) {
    VirtualText t;
    std::string s = Bytes(4096 * 3, 'f');
    Insert(t, 0, s);
    ASSERT_EQ(Fills(t), (std::vector<uint32_t>{4096, 4096, 4096}));
    uint32_t pages = BufferHash::PagesInUse();
    t.Seek(4096);
    // Bytes 4096 to 8191 are exactly the second page. Its table entry goes along with its pool
    // page, so the third page becomes the second.
    t.Erase(4096);
    EXPECT_EQ(Fills(t), (std::vector<uint32_t>{4096, 4096}));
    EXPECT_EQ(BufferHash::PagesInUse(), pages - 1);
    EXPECT_EQ(Contents(t), s.substr(0, 4096) + s.substr(8192));
    // A deletion across pages cuts the first and shortens the next.
    t.Seek(4000);
    // 96 bytes come off the end of the first page and 104 off the start of the next, so the fills
    // go from 4096 and 4096 to 4000 and 3992.
    t.Erase(200);
    EXPECT_EQ(Fills(t), (std::vector<uint32_t>{4000, 3992}));
    EXPECT_EQ(t.Tell(), 4000u);
}

TEST(VirtualText, ReadsCutAtTheEndUnlessTheyMustFill) {
    VirtualText t;
    Insert(t, 0, Bytes(100, 'g'));
    char buf[10];
    t.Seek(96);
    // A read that must fill is refused before the position moves. The same read without that
    // demand then returns the four bytes left.
    EXPECT_EQ(CodeOf([&] { t.Read(buf, 10, MustFill::Yes); }), kErrBounds);
    EXPECT_EQ(t.Tell(), 96u);
    EXPECT_EQ(t.Read(buf, 10, MustFill::No), 4u);
    // A 0 from ReadByte can be the end of the text or a real zero byte, so callers can't tell them
    // apart by the value. ReadShort raises a bounds error at the end instead.
    EXPECT_EQ(t.ReadByte(), 0);  // end of text
}

TEST(VirtualText, PlainMapCannotInsertOrErase) {
    VirtualText owner;
    Insert(owner, 0, "abcdef");
    // The view uses the owner's pages, so bytes overwritten through it show up in the owner's
    // contents.
    VMapText view(owner.pages, owner.size, nullptr);
    view.Seek(2);
    view.WriteBytes("XY", 2);  // overwriting is fine
    EXPECT_EQ(Contents(owner), "abXYef");
    EXPECT_EQ(CodeOf([&] { view.Write("z", 1); }), kErrInternal);
    EXPECT_EQ(CodeOf([&] { view.Erase(1); }), kErrInternal);
    view.Seek(5);
    // One byte is left at offset 5, so the second would have to extend the text, which the plain
    // map refuses.
    EXPECT_EQ(CodeOf([&] { view.WriteBytes("12", 2); }), kErrInternal);  // would grow
}

TEST(VirtualText, TypedValuesAcrossPageEndsOverwriteTheNextPage) {
    VirtualText t;
    Insert(t, 0, Bytes(8192, 'h'));
    t.Seek(4000);
    t.Erase(50);  // the first page now has room but is not the last
    std::string model = Contents(t);
    uint32_t end0 = t.Fill(0);
    ASSERT_EQ(end0, 4046u);
    // Two bytes straddling the end of the first page land on both pages;
    // nothing is inserted.
    t.Seek(end0 - 1);
    // The low byte goes first. 'A' lands at 4045, the last byte of the first page, and 'B' at
    // 4046, the first byte of the next, so the room in the first page isn't used.
    t.WriteShort(0x4241);
    model[end0 - 1] = 'A';
    model[end0] = 'B';
    EXPECT_EQ(t.Size(), 8142u);
    EXPECT_EQ(Contents(t), model);
    t.Seek(end0 - 2);
    // The read begins at 4044 and crosses the page end after two bytes. The written 0x41 and 0x42
    // form the middle of the value.
    EXPECT_EQ(t.ReadLong(), uint32_t(uint8_t(model[end0 - 2])) | 0x41u << 8 | 0x42u << 16 |
                                uint32_t(uint8_t(model[end0 + 1])) << 24);
    // At the end of the text the values append.
    t.Seek(t.Size());
    // The text ends at 8142, so the four bytes and then the two extend it to 8148.
    t.WriteLong(0x11223344);
    t.WriteShort(0x5566);
    EXPECT_EQ(t.Size(), 8148u);
    t.Seek(8142);
    EXPECT_EQ(t.ReadLong(), 0x11223344u);
    EXPECT_EQ(t.ReadShort(), 0x5566u);
    EXPECT_EQ(CodeOf([&] { t.ReadShort(); }), kErrBounds);
}

TEST(VirtualText, ByteWalks) {
    VirtualText t;
    // The "x" is at offset 4, the line feed at 7, the semicolon at 8, the comma at 11 and the end
    // at 13. The distances below can be checked against these.
    Insert(t, 0, "  42x7f\n;ab,c");
    t.Seek(0);
    EXPECT_EQ(t.ReadNumber(), 42u);
    EXPECT_EQ(t.Tell(), 5u);  // the x went with it
    EXPECT_EQ(t.ReadHexByte(), 0x7F);
    // Going forward, the result counts the byte found and the position ends behind it, here 7 to
    // 8. Going backward, the position ends on the byte itself.
    EXPECT_EQ(t.SkipToByte('\n', 0), 1u);
    EXPECT_EQ(t.SeekAnyOf(",;", 100), ';');
    EXPECT_EQ(t.Tell(), 8u);
    EXPECT_EQ(t.SkipToByte(',', 0), 4u);
    EXPECT_EQ(t.Tell(), 12u);
    EXPECT_EQ(t.SkipToByte('x', 1), 8u);  // back onto the x
    EXPECT_EQ(t.Tell(), 4u);
    EXPECT_EQ(t.SkipToByte('#', 1), 0u);
    EXPECT_EQ(t.Tell(), 0u);
    // A forward search without a hit returns the distance to the end, 13 from offset 0, so the
    // number alone doesn't show whether the byte was found. A backward miss returns 0 and stops at
    // the start.
    EXPECT_EQ(t.SkipToByte('#', 0), 13u);
    EXPECT_EQ(t.SeekAnyOf("#", 5), 0);
    t.Seek(2);
    // The limit counts from the position, so the search stops at 2 + 5 = 7.
    EXPECT_EQ(t.SeekAnyOf("#", 5), 0);
    EXPECT_EQ(t.Tell(), 7u);
}

TEST(VirtualText, ForEachLineStripsControlBytesAndReportsLines) {
    VirtualText t;
    // The literal is split because "\x01b" would be read as one hex escape.
    Insert(t, 0, std::string("a\x01" "b\n\n\tc\rd\n", 10));
    std::vector<std::string> lines;
    t.Seek(0);
    t.ForEachLine([&](char* p, uint32_t n) { lines.emplace_back(p, n); });
    // The empty line between the two line feeds gives no call, though its line feed stays in the
    // text. Bytes 1 and 13 are dropped, the tab is kept, and ten bytes become eight.
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "\tcd"}));
    EXPECT_EQ(t.Size(), 8u);
    EXPECT_EQ(Contents(t), "ab\n\n\tcd\n");
    EXPECT_EQ(t.Tell(), 0u);
}

TEST(VirtualText, LoadSaveCopyAndCrc) {
    VirtualText src;
    std::string s = Bytes(10000, 'j');
    Insert(src, 0, s);
    Insert(src, 5000, "inserted");
    s.insert(5000, "inserted");
    // The check value over the pages has to equal the one over a flat copy, however the insertion
    // has divided the pages.
    EXPECT_EQ(src.Crc16(7), Crc16(s.data(), uint32_t(s.size()), 7));

    StringStream out;
    src.SaveTo(out);
    EXPECT_EQ(out.s, s);

    VirtualText dst;
    // Set beforehand so that the later check shows loading clears it.
    dst.modified = 1;
    std::vector<uint32_t> progress;
    src.Seek(0);
    dst.LoadFrom(src, src.Size(), [&](uint32_t done) { progress.push_back(done); });
    // The callback gets the running total after each page: 4096, 8192, then 8192 + 1816 = 10008.
    EXPECT_EQ(progress, (std::vector<uint32_t>{4096, 8192, 10008}));
    EXPECT_EQ(Fills(dst), (std::vector<uint32_t>{4096, 4096, 1816}));
    EXPECT_EQ(dst.modified, 0u);
    EXPECT_EQ(Contents(dst), s);

    StringStream part;
    dst.Seek(4090);
    // The 20 bytes begin 6 before the end of the first page, so the copy crosses into the second.
    dst.CopyTo(part, 20);
    EXPECT_EQ(part.s, s.substr(4090, 20));
    EXPECT_EQ(dst.Tell(), 4110u);
}

TEST(VirtualText, AgreesWithAStringOverRandomEdits) {
    // The seed is fixed, so a failing round can be repeated.
    std::mt19937 rng(12345);
    VirtualText t;
    std::string model;
    uint32_t pagesBefore = BufferHash::PagesInUse();
    for (int round = 0; round < 600; round++) {
        // The + 1 lets an edit fall at the very end of the text, where an insertion appends.
        uint32_t at = model.empty() ? 0 : rng() % (model.size() + 1);
        uint32_t op = rng() % 10;
        if (op < 5) {
            // About one insertion in four can be up to 12000 bytes long, enough to span several
            // pages.
            uint32_t n = rng() % 4 == 0 ? 1 + rng() % 12000 : 1 + rng() % 300;
            std::string s = Bytes(n, char('A' + rng() % 26));
            Insert(t, at, s);
            model.insert(at, s);
            ASSERT_EQ(t.Tell(), at + n);
        } else if (op < 8) {
            uint32_t n = rng() % 6000;
            t.Seek(at);
            // The length may be zero or reach past the end. The erasure is cut at the end of the
            // text, just as std::string::erase does, and the position stays put.
            t.Erase(n);
            model.erase(at, n);
            ASSERT_EQ(t.Tell(), at);
        } else {
            uint32_t n = 1 + rng() % 5000;
            std::string s = Bytes(n, 'z');
            t.Seek(at);
            // Overwriting past the end extends the text. The model's replace does the same, since
            // it drops at most the bytes that are there and then puts in all n.
            t.WriteBytes(s.data(), n);
            model.replace(at, n, s);
        }
        ASSERT_EQ(t.Size(), model.size());
        uint32_t sum = 0;
        for (uint32_t f : Fills(t)) {
            // No page may be left empty, so an empty text must have no pages at all.
            ASSERT_GT(f, 0u);
            ASSERT_LE(f, 4096u);
            sum += f;
        }
        ASSERT_EQ(sum, model.size());
        // Reading from wherever the position is gives the model's bytes.
        uint32_t here = t.Tell();
        std::string rest(model.size() - here, 0);
        // Reading without a seek checks the page and offset the edit left behind. A seek first
        // could hide a wrong one.
        t.Read(rest.data(), uint32_t(rest.size()));
        ASSERT_EQ(rest, model.substr(here)) << "round " << round;
        if (round % 50 == 0) {
            ASSERT_EQ(Contents(t), model);
        }
    }
    t.Clear();
    EXPECT_EQ(BufferHash::PagesInUse(), pagesBefore);
}

TEST(WordHash, FollowsTheStoredFormula) {
    struct Case {
        const char* word;
        uint32_t hash;
    } cases[] = {
        {"", 61680},
        {"A", 65 + 28},
        {"AB", 66 + (65 + 28) * 314 + 28},
        {"\xC0", uint32_t(-64 + 28)},  // bytes count as signed
    };
    for (const Case& c : cases) EXPECT_EQ(WordHash(c.word), c.hash) << c.word;
}

TEST(ByteHelpers, StripTrimAndFindLast) {
    char buf[] = "a\x01\tb\n\x1f" "c";
    EXPECT_EQ(StripControlBytes(buf, 7), 5u);
    EXPECT_EQ(std::string(buf, 5), "a\tb\nc");
    char out[32];
    // Byte 1 is trimmed from the end like a blank, while the blank between x and y stays.
    EXPECT_STREQ(TrimBlanks(out, " \t x y \x01 "), "x y");
    EXPECT_STREQ(TrimBlanks(out, "   "), "");
    const char* s = "abcabc";
    EXPECT_EQ(ReverseFindByte(s, 6, 'b'), reinterpret_cast<const uint8_t*>(s + 4));
    EXPECT_EQ(ReverseFindByte(s, 6, 'z'), nullptr);
}

TEST(gsTable, KeepsMarksSortedByOffsetThenCode) {
    gsTable marks;
    gsPtr in[] = {{10, 8, 1}, {10, 7, 2}, {3, 100, 3}, {10, 7, 9}};
    // The second (10, 7) mark is dropped and the first one's value, 2, stays. Value takes no part
    // in the order, which is why the key with value 0 further down finds the mark holding 1.
    for (const gsPtr& m : in) marks.InsertSorted(&m, m);
    ASSERT_EQ(marks.Count(), 3u);  // (10, 7) is unique
    EXPECT_EQ(marks[0].offset, 3u);
    EXPECT_EQ(marks[1].code, 7);
    EXPECT_EQ(marks[1].value, 2u);
    EXPECT_EQ(marks[2].code, 8);
    gsPtr key{10, 8, 0};
    EXPECT_EQ(marks.IndexOf(&key), 2);
}

TEST(PagedRecords, RemoveRangeShiftsWithinPagesAndKeepsEmptiedPages) {
    PagedRecords r;
    // Two pages of 3 and 2 records numbered 0..4.
    uint16_t counts[] = {3, 2};
    uint8_t next = 0;
    for (uint32_t i = 0; i < 2; i++) {
        // Asking for the entry just past the last one appends it, so this must come before the
        // page's address and count are used.
        r.Entry(i);
        uint8_t* p = r.PageAddress(i);
        for (uint32_t k = 0; k < counts[i]; k++) p[k * PagedRecords::kRecordSize] = next++;
        r.SetPageCount(i, int16_t(counts[i]));
    }
    // Kept by hand to match the page counts of 3 + 2, because the pages are filled here without
    // InsertAt.
    r.total = 5;
    // The first page keeps record 0. The second loses record 3, and record 4 moves to its front.
    r.RemoveRange(1, 3);  // records 1, 2 and 3
    EXPECT_EQ(r.total, 2u);
    EXPECT_EQ(r.PageCount(0), 1);
    EXPECT_EQ(r.PageCount(1), 1);
    EXPECT_EQ(r.PageAddress(1)[0], 4);
    // A count of -1 removes everything from record 1 to the end.
    r.RemoveRange(1, -1);
    EXPECT_EQ(r.Count(), 2u);  // the emptied page stays
    EXPECT_EQ(r.PageCount(1), 0);
    EXPECT_EQ(CodeOf([&] { r.RemoveRange(2, 1); }), kErrBounds);
}

TEST(PagedRecords, InsertAtMakesZeroedRoomWithinAPageAcrossASplitAndAtTheEnd) {
    // 12-byte records, 341 to a page; each record numbered in its first
    // bytes, inserted ones stay 0.
    PagedRecords r(12);
    EXPECT_EQ(r.perPage, 341u);
    auto numbers = [&] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < r.total; i++) {
            uint32_t v;
            memcpy(&v, r.Record(i), 4);
            out.push_back(v);
        }
        return out;
    };
    r.InsertAt(0, 300);
    for (uint32_t i = 0; i < 300; i++) {
        const uint32_t v = i + 1;
        memcpy(r.Record(i), &v, 4);
    }
    std::vector<uint32_t> expect = numbers();
    struct Case {
        uint32_t at, n;
    } cases[] = {{10, 5}, {150, 700}, {0, 1}, {1006, 3}, {341, 341}};
    for (const Case& c : cases) {
        r.InsertAt(c.at, c.n);
        expect.insert(expect.begin() + c.at, c.n, 0u);
        ASSERT_EQ(numbers(), expect) << c.at << " " << c.n;
        uint32_t sum = 0;
        for (uint32_t p = 0; p < r.Count(); p++) {
            EXPECT_LE(uint32_t(r.PageCount(p)), r.perPage);
            sum += uint32_t(r.PageCount(p));
        }
        EXPECT_EQ(sum, r.total);
    }
    EXPECT_EQ(CodeOf([&] { r.InsertAt(r.total + 1, 1); }), kErrBounds);
    EXPECT_EQ(CodeOf([&] { r.Record(r.total); }), kErrBounds);
}

// Records are found wherever the last look-up was, after insertions and
// removals in front of it, and in any order.
TEST(PagedRecords, RecordsAreFoundInAnyOrderAsThePagesChange) {
    PagedRecords r(12);
    std::vector<uint32_t> expect;
    // Looks up each record in shuffled order and then backwards, so a page remembered from the
    // last look-up is often on the wrong side of the next. An ASSERT that fails here leaves the
    // lambda, not the test.
    auto check = [&](const char* step) {
        ASSERT_EQ(r.total, uint32_t(expect.size())) << step;
        std::mt19937 rng(5);
        std::vector<uint32_t> order(expect.size());
        for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (uint32_t i : order) {
            uint32_t v;
            memcpy(&v, r.Record(i), 4);
            ASSERT_EQ(v, expect[i]) << step << " record " << i;
        }
        for (uint32_t i = uint32_t(expect.size()); i-- > 0;) {
            uint32_t v;
            memcpy(&v, r.Record(i), 4);
            ASSERT_EQ(v, expect[i]) << step << " backwards " << i;
        }
    };
    // Numbers the records still expected to be 0, which are the newly inserted ones. Older records
    // keep their numbers, so any that moved to the wrong place are noticed.
    auto number = [&](uint32_t from) {
        for (uint32_t i = from; i < expect.size(); i++)
            if (!expect[i]) {
                expect[i] = 100000 + i * 7 + uint32_t(expect.size());
                memcpy(r.Record(i), &expect[i], 4);
            }
    };
    r.InsertAt(0, 2000);
    expect.assign(2000, 0);
    number(0);
    check("made");
    (void)r.Record(1500);  // the last page found lies far in
    // Records from 5 on move back by 400, so a page remembered for record 1500 no longer starts at
    // the same record number.
    r.InsertAt(5, 400);
    expect.insert(expect.begin() + 5, 400, 0u);
    number(0);
    check("inserted in front");
    (void)r.Record(2300);
    r.RemoveRange(10, 900);
    expect.erase(expect.begin() + 10, expect.begin() + 910);
    check("removed in front");
    // The pages are dropped and total is set back by hand. A page remembered from before must not
    // be used once new ones are made.
    r.Clear();
    r.total = 0;
    expect.clear();
    r.InsertAt(0, 700);
    expect.assign(700, 0);
    number(0);
    check("cleared and made again");
}

TEST(PagedArray, EntriesOutsideTheTableRaiseBoundsErrors) {
    PagedArray a(6);
    EXPECT_EQ(a.EntrySize(), 8u);
    // Just the index equal to the count may append. On an empty table that is 0, so 1 is out of
    // range.
    EXPECT_EQ(CodeOf([&] { a.Entry(1); }), kErrBounds);
    a.Entry(0);  // appends
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(CodeOf([&] { a.RemoveEntry(1); }), kErrBounds);
    uint32_t pages = BufferHash::PagesInUse();
    // The pool page is taken when the address is first asked for, not when the entry is appended.
    // Removing the entry gives it back.
    a.PageAddress(0);
    EXPECT_EQ(BufferHash::PagesInUse(), pages + 1);
    a.RemoveEntry(0);
    EXPECT_EQ(BufferHash::PagesInUse(), pages);
}

}  // namespace
