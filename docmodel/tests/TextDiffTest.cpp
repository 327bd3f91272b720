// The text-difference coder: its exact output on plain cases, and that
// Apply(Compare(B, N), B) rebuilds N over generated edits.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testsupport/RaisedBy.h"
#include "core/ByteOrder.h"
#include "core/VirtualText.h"
#include "TextDiff.h"

namespace {

void Fill(VirtualText& t, const std::string& bytes) {
    if (!bytes.empty()) t.Write(bytes.data(), uint32_t(bytes.size()));
    t.Seek(0);
}

std::string All(VMapText& text) {
    std::string out(text.Size(), '\0');
    text.Seek(0);
    if (!out.empty()) text.Read(out.data(), text.Size(), MustFill::Yes);
    return out;
}

std::string Diff(const std::string& base, const std::string& now) {
    VirtualText b, n, out;
    Fill(b, base);
    Fill(n, now);
    TextDiff::Compare(out, b, n);
    return All(out);
}

std::string Rebuild(const std::string& diff, const std::string& base) {
    VirtualText d, b, out;
    Fill(d, diff);
    Fill(b, base);
    TextDiff::Apply(d, b, out);
    return All(out);
}

std::string U32(uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    return std::string(reinterpret_cast<char*>(b), 4);
}

std::string Literal(const std::string& bytes) { return "S" + U32(uint32_t(bytes.size())) + bytes; }
std::string Copy(uint32_t offset, uint32_t length) { return "M" + U32(offset) + U32(length); }

std::string Generated(std::mt19937& random, size_t n) {
    static const char kWords[][9] = {"the ", "law ", "of ", "article ", "\r\n", "court ", "1998 ", "\x01", "\x05"};
    std::string out;
    while (out.size() < n) out += kWords[random() % 9];
    out.resize(n);
    return out;
}

TEST(TextDiffTest, Windows) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 120}, {109, 120}, {1000, 14}, {10000, 26}, {1000000, 187}};
    for (auto [length, window] : cases) EXPECT_EQ(TextDiff::WindowFor(length), window) << length;
}

TEST(TextDiffTest, PlainCases) {
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += char('a' + i % 23);
    // Equal texts: one copy up to the last byte, which the end of the texts
    // leaves as a literal.
    EXPECT_EQ(Diff(thousand, thousand), Copy(0, 999) + Literal(thousand.substr(999)));
    // Below 110 bytes the window is longer than the texts.
    EXPECT_EQ(Diff("short text", "short text"), Literal("short text"));
    EXPECT_EQ(Diff(thousand, ""), "");
    EXPECT_EQ(Rebuild("", thousand), "");
    EXPECT_EQ(Diff("", "new"), Literal("new"));
}

TEST(TextDiffTest, ApplyReadsCommands) {
    const std::string base = "0123456789";
    EXPECT_EQ(Rebuild(Copy(2, 3) + "x" + Literal("ab") + Copy(0, 0) + Copy(9, 1), base), "234ab9");
    // A literal cut by the end keeps what there is; a cut header ends it.
    EXPECT_EQ(Rebuild("S" + U32(10) + "abc", base), "abc");
    EXPECT_EQ(Rebuild(Literal("ab") + "M\1\0", base), "ab");
    // A copy past the base's end is the base's end of data.
    EXPECT_NE(CodeOf([&] { Rebuild(Copy(8, 5), base); }), 0);
}

TEST(TextDiffTest, RebuildsEditedTexts) {
    std::mt19937 random(35);
    const size_t sizes[] = {0, 50, 200, 5000, 40000, 300000, 1 << 20};
    for (size_t size : sizes) {
        const std::string base = Generated(random, size);
        for (int round = 0; round < 3; ++round) {
            std::string now = base;
            const int edits = int(random() % 12);
            for (int e = 0; e < edits && !now.empty(); ++e) {
                const size_t at = random() % now.size();
                const size_t length = std::min<size_t>(random() % 3000 + 1, now.size() - at);
                switch (random() % 3) {
                case 0: now.insert(at, Generated(random, random() % 2000 + 1)); break;
                case 1: now.erase(at, length); break;
                default: {
                    // A block moved elsewhere.
                    const std::string block = now.substr(at, length);
                    now.erase(at, length);
                    now.insert(random() % (now.size() + 1), block);
                }
                }
            }
            const std::string diff = Diff(base, now);
            ASSERT_EQ(Rebuild(diff, base), now) << "size " << size << " round " << round;
            if (size >= 40000 && edits < 4) {
                EXPECT_LT(diff.size(), now.size() / 2) << size;
            }
        }
    }
    // Unrelated texts come out whole.
    const std::string a = Generated(random, 20000), b = std::string(20000, 'z');
    EXPECT_EQ(Rebuild(Diff(a, b), a), b);
}

}  // namespace
