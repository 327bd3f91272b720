// The growable arrays and strings: UnsortCore's steps and limit, sorted Core insertion, Stack, KString, NameList
// and TypeAheadText.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/Arrays.h"
#include "core/FreeDeleter.h"
#include "testsupport/RaisedBy.h"

namespace {

// Runs the containers through short scripted sequences and checks counts, contents and block
// addresses after the steps. Each test builds its own objects, so the tests share no state, but
// the steps inside one build on each other: moving or dropping a call changes the indexes expected
// later. CodeOf turns a refused call into an error code, which lets a test go on using the same
// array. Pointers from Data() are kept only to see whether the block moved.
TEST(UnsortCore, GrowsInStepsAndKeepsSpareSlotsZero) {
    UnsortCore<uint32_t> a;
    EXPECT_EQ(a.Grow(1), 1u);
    a[0] = 7;
    uint32_t* block = a.Data();
    EXPECT_EQ(a.Grow(9), 10u);
    EXPECT_EQ(a.Data(), block);  // 10 slots were allocated by the first growth
    a.InsertAt(0, 2);
    EXPECT_EQ(a.Count(), 12u);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[2], 7u);
    a[11] = 5;
    a.Remove(0, 2);
    EXPECT_EQ(a[0], 7u);
    a.Remove(0, 1);
    // The 5 written at index 11 moved to 9 with the first removal and to 8 with the second.
    EXPECT_EQ(a[8], 5u);
    EXPECT_EQ(a.Data()[9], 0u);  // the freed slot is zeroed
    // Nine elements remain, so index 10 is past the end, and five elements from index 5 would need
    // a tenth.
    EXPECT_EQ(CodeOf([&] { a.InsertAt(10, 1); }), kErrInternal);
    EXPECT_EQ(CodeOf([&] { a.Remove(5, 5); }), kErrInternal);
    a.Remove(0, 9);
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(UnsortCore, StopsAtTheLimitLeavingTheArrayUnchanged) {
    UnsortCore<uint32_t> a;
    // 16380 elements of 4 bytes take 65520 bytes and fill a whole number of 10-slot steps, so one
    // more element needs a whole new step: 16390 slots, or 65560 bytes.
    a.Grow(16380);
    a[16379] = 0xABCD;
    uint32_t* block = a.Data();
    EXPECT_EQ(CodeOf([&] { a.Grow(1); }), kErrArray64K);
    EXPECT_EQ(CodeOf([&] { a.InsertAt(0, 1); }), kErrArray64K);
    EXPECT_EQ(a.Count(), 16380u);
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(a[16379], 0xABCDu);

    UnsortCore<uint8_t> bytes;
    // The same 65520 bytes in one-byte elements: the limit goes by bytes, not by element count.
    bytes.Grow(65520);
    EXPECT_EQ(CodeOf([&] { bytes.Grow(1); }), kErrArray64K);

    UnsortCore<uint32_t, 10, 1> unlimited;
    // 80000 bytes, well past the point where the arrays above are refused.
    unlimited.Grow(20000);
    EXPECT_EQ(unlimited.Count(), 20000u);
}

struct Num {
    int key;
};
class NumCore : public Core<Num> {
public:
    // Negative when the key sorts before the element. Comparing instead of subtracting avoids
    // overflow for keys far apart.
    int Compare(const void* key, const Num& e) const override {
        int k = *static_cast<const int*>(key);
        return k < e.key ? -1 : k > e.key ? 1 : 0;
    }
    uint32_t Insert(int k, bool* inserted = nullptr) { return InsertSorted(&k, Num{k}, inserted); }
};

TEST(Core, SortedInsertion) {
    NumCore empty;
    int probe = 25;
    // An empty range also answers 0, so the result alone does not show that an element exists
    // there.
    EXPECT_EQ(empty.Find(&probe, 0, 0), 0u);
    EXPECT_EQ(empty.Insert(7), 0u);

    struct Case {
        int key;
        uint32_t index;
        bool inserted;
    };
    // The expected indexes refer to the sorted 10, 20, 30. The duplicate 20 reports the place of
    // the element already there and adds nothing.
    const Case cases[] = {{25, 2, true}, {5, 0, true}, {35, 3, true}, {20, 1, false}};
    for (const Case& k : cases) {
        NumCore c;
        for (int key : {20, 30, 10}) c.Insert(key);
        // 25 lies between 20 and 30; Find gives the lower neighbour's index, 1, while inserting 25
        // puts it at 2.
        EXPECT_EQ(c.Find(&probe, 0, c.Count()), 1u);
        bool inserted = false;
        EXPECT_EQ(c.Insert(k.key, &inserted), k.index) << k.key;
        EXPECT_EQ(inserted, k.inserted) << k.key;
        for (uint32_t i = 1; i < c.Count(); ++i) EXPECT_LT(c[i - 1].key, c[i].key);
    }
}

TEST(Stack, PushesAndPopsInStepsOf30) {
    Stack<int> s;
    // The 31st push goes one past the first step, so the earlier values have to survive the
    // growth.
    for (int i = 0; i < 31; ++i) s.Push(i);
    EXPECT_EQ(s.Top(), 30);
    s.Pop();
    s.Pop();
    EXPECT_EQ(s.Count(), 29u);
    EXPECT_EQ(s.Top(), 28);
    EXPECT_EQ(s.Data()[29], 0);  // the popped slot is zeroed
    for (int i = 0; i < 29; ++i) s.Pop();
    EXPECT_EQ(s.Data(), nullptr);
    s.Pop();  // empty: nothing happens
}

TEST(KString, EdgeCases) {
    KString empty("");
    // Count includes the terminating zero and Length does not; a null source leaves even the
    // terminator out.
    EXPECT_EQ(empty.Count(), 1u);
    EXPECT_EQ(empty.Length(), 0u);
    KString none(nullptr);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_STREQ(none.CStr(), "");

    KString s("abc");
    s.Append("defghijkl");  // crosses the 10-byte step
    EXPECT_STREQ(s.CStr(), "abcdefghijkl");
    EXPECT_EQ(s.Length(), 12u);
    s.Append(s.CStr());  // own text, moved by the growth
    EXPECT_STREQ(s.CStr(), "abcdefghijklabcdefghijkl");
    s.SetUnsigned(4294967295u);
    EXPECT_STREQ(s.CStr(), "4294967295");
    s.SetDouble(1.5);
    EXPECT_STREQ(s.CStr(), "1.500000");
    s.SetDouble(1e300);  // 301 digits: cut to 255 characters
    EXPECT_EQ(s.Length(), 255u);

    KString g;
    g.Grow(3);
    EXPECT_EQ(g.Length(), 3u);
    EXPECT_EQ(g.CStr()[3], 0);
    none.Append("x");
    EXPECT_STREQ(none.CStr(), "x");
    none.Clear();
    EXPECT_EQ(none.Count(), 0u);
}

// One string assigned row after row: each text whole, the bytes past it
// zero as the arrays keep them, and a shorter text in the block it had.
TEST(KString, AssignOverLongerAndShorterTexts) {
    KString s;
    // Long texts come before short ones so that leftovers would show in the spare bytes; the empty
    // and null texts are each followed by a real one to prove the string is still usable.
    const char* texts[] = {"a text of some thirty bytes", "ab", "", "abcdefghijklmnopqrstuv", "x", nullptr, "yz",
                           "0123456789"};
    for (const char* text : texts) {
        s.Assign(text);
        EXPECT_STREQ(s.CStr(), text ? text : "");
        EXPECT_EQ(s.Length(), text ? strlen(text) : 0u);
        for (uint32_t i = s.Count(); i < KString::Capacity(s.Count()); ++i) EXPECT_EQ(s.Data()[i], 0) << i;
    }
    s.Assign("a text of some thirty bytes");
    const char* block = s.Data();
    s.Assign("ab");
    EXPECT_EQ(s.Data(), block);
    s.Append("cdefghijkl");  // grows from the short count
    EXPECT_STREQ(s.CStr(), "abcdefghijkl");
    // Length follows the count, not the first zero: it becomes 14 although the text still ends at
    // index 12.
    s.Grow(2);
    EXPECT_EQ(s.Length(), 14u);
    EXPECT_EQ(s.CStr()[12], 0);
    s.Assign("hello world");
    // Source and destination overlap in one block, so the text must not be cleared or released
    // before it is copied.
    s.Assign(s.CStr() + 6);  // its own tail
    EXPECT_STREQ(s.CStr(), "world");
}

TEST(StringHelpers, DupAndFileName) {
    EXPECT_EQ(StrDup(nullptr), nullptr);
    // The caller owns the copy, so it goes straight into an owner that releases it.
    std::unique_ptr<char, FreeDeleter> d(StrDup("abc"));
    EXPECT_STREQ(d.get(), "abc");
    EXPECT_STREQ(FileNamePart("C:\\base\\x.db4"), "x.db4");
    EXPECT_STREQ(FileNamePart("x.db4"), "x.db4");
    EXPECT_STREQ(FileNamePart("C:\\base\\"), "");
    // 16381 * 4 is 65524 bytes and passes; 16382 * 4 is 65528 and does not.
    EXPECT_EQ(CheckArraySize(16381, 4), 0);
    EXPECT_EQ(CodeOf([] { CheckArraySize(16382, 4); }), kErrArray64K);
}

TEST(NameList, AddsEachNameOnce) {
    NameList names;
    EXPECT_EQ(names.AddUnique("a"), 1);
    // Names differing only in case are separate entries.
    EXPECT_EQ(names.AddUnique("A"), 1);
    EXPECT_EQ(names.AddUnique("a"), 0);
    std::string longName(300, 'n');
    EXPECT_EQ(names.AddUnique(longName.c_str()), 1);
    // The stored name is cut to 255 characters, yet the full 300 must still be recognised as a
    // duplicate.
    EXPECT_EQ(names.AddUnique(longName.c_str()), 0);
    EXPECT_EQ(strlen(names[2].name), 255u);
    EXPECT_EQ(names.Contains("A"), 1);
    EXPECT_EQ(names.Contains("b"), 0);
}

TEST(TypeAheadText, EditsAroundTheMark) {
    TypeAheadText t;
    EXPECT_EQ(t.RemoveLastChar(), 0);
    t.Set("ab");
    // Returns the length and moves the mark to it, which protects "ab" from
    // RemoveLastCharAfterMark.
    EXPECT_EQ(t.UpdateLength(), 2u);
    EXPECT_EQ(t.RemoveLastCharAfterMark(), 0);  // length equals the mark
    t.AppendChar('c');
    EXPECT_STREQ(t.Text(), "abc");
    EXPECT_EQ(t.RemoveLastCharAfterMark(), 1);
    EXPECT_STREQ(t.Text(), "ab");
    // RemoveLastChar ignores the mark, so the mark has to come down with the text.
    EXPECT_EQ(t.RemoveLastChar(), 1);
    EXPECT_EQ(t.Mark(), 1u);  // lowered to the new length
    EXPECT_EQ(t.RemoveLastChar(), 1);
    // Removing the last character leaves a null text, not an empty string; AppendChar must be able
    // to start from that.
    EXPECT_EQ(t.Text(), nullptr);
    t.AppendChar('x');
    t.Set(nullptr);
    EXPECT_EQ(t.Text(), nullptr);
    EXPECT_EQ(t.Mark(), 0u);
}

}  // namespace
