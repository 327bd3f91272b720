// Compressed text streams: blocks of exactly 65000 bytes, round trips in any pieces, the end header, damaged
// blocks refused and the operations the streams do not support.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "testsupport/RaisedBy.h"
#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/CompressText.h"
#include "core/Crc16.h"

namespace {

// A stream over a string: writes append, reads advance; a short read with
// mustFill raises 650 as files do.
class MemoryStream : public Stream {
public:
    explicit MemoryStream(std::string bytes = {}) : data(std::move(bytes)) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override {
        uint32_t take = uint32_t(std::min<size_t>(n, data.size() - pos));
        // Thrown before the copy, so a refused read leaves pos unchanged and the tests can use it
        // to count consumed bytes.
        if (take < n && mustFill == MustFill::Yes) ThrowError(kErrEof);
        memcpy(buffer, data.data() + pos, take);
        pos += take;
        return take;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        data.append(static_cast<const char*>(buffer), n);
        return n;
    }
    void Seek(uint32_t p) override { pos = p; }
    uint32_t Tell() override { return uint32_t(pos); }
    uint32_t Size() override { return uint32_t(data.size()); }

    std::string data;
    size_t pos = 0;
};

// The fixed seed makes every call draw the same words, so a shorter text is a prefix of a longer
// one; the final resize cuts the last word to give exactly size bytes.
std::string Text(size_t size) {
    static const char* const kWords[] = {"\xE7\xE0\xEA\xEE\xED ", "\xF1\xF2\xE0\xF2\xFC\xFF ", "\xE8 ",
                                         "\xEF\xEE\xF0\xFF\xE4\xEA\xE5 ", "2001 ", ".\r\n"};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < size) s += kWords[rng() % 6];
    s.resize(size);
    return s;
}

// The default chunk does not divide a block: fifteen writes give 61485 bytes and the sixteenth
// crosses 65000, so one write has to be split between two blocks.
std::string Compress(const std::string& text, size_t chunk = 4099) {
    MemoryStream out;
    {
        CompressText c(out);
        for (size_t i = 0; i < text.size(); i += chunk) {
            c.Write(text.data() + i, uint32_t(std::min(chunk, text.size() - i)));
        }
        // The destructor still runs after this; the exact sizes checked below hold only if it adds
        // nothing once Finish has written the last block.
        c.Finish();
    }
    return out.data;
}

// The owner of a compressed text frames it; here an end header does.
std::string Decompress(const std::string& stored, size_t chunk = 777) {
    MemoryStream in(stored + std::string(6, '\0'));
    UnCompressText u(in);
    std::string out;
    std::string buffer(chunk, 0);
    for (;;) {
        // A short count is the only sign of the end. When the text length is a multiple of chunk,
        // one more read returns 0 and ends the loop.
        uint32_t got = u.Read(buffer.data(), uint32_t(chunk), MustFill::No);
        out.append(buffer.data(), got);
        if (got < chunk) return out;
    }
}

// The six bytes ahead of each block: length of the text, length of the bytes that follow, and the
// Crc16 of those following bytes.
struct Header {
    uint32_t full, stored, check;
};
Header HeaderAt(const std::string& s, size_t at) {
    auto u16 = [&](size_t i) { return byte_order::Get16(reinterpret_cast<const uint8_t*>(s.data() + at + i)); };
    return {u16(0), u16(2), u16(4)};
}
void SetU16(std::string& s, size_t at, uint32_t v) { byte_order::Put16(reinterpret_cast<uint8_t*>(s.data() + at), uint16_t(v)); }

TEST(CompressTextTest, BlocksOfExactly65000Bytes) {
    // No text gives no block at all, and Finish writes no end header, which is why Decompress adds
    // one.
    EXPECT_EQ(Compress(""), "");

    std::string one = Compress(Text(65000));
    Header h = HeaderAt(one, 0);
    EXPECT_EQ(h.full, 65000u);
    EXPECT_LT(h.stored, 65000u);
    EXPECT_EQ(one.size(), 6 + h.stored);
    EXPECT_EQ(h.check, Crc16(one.data() + 6, h.stored, 0));

    // The last byte goes into a block of its own, stored as it is.
    std::string text = Text(65001);
    // Text(65001) begins with the same 65000 bytes, so the first block must come out identical,
    // followed by a 6-byte header and 1 byte.
    std::string two = Compress(text);
    ASSERT_EQ(two.size(), one.size() + 7);
    EXPECT_EQ(two.substr(0, one.size()), one);
    std::string last = two.substr(one.size());
    EXPECT_EQ(HeaderAt(last, 0).full, 1u);
    EXPECT_EQ(HeaderAt(last, 0).stored, 1u);
    EXPECT_EQ(HeaderAt(last, 0).check, Crc16(&text.back(), 1, 0));
    EXPECT_EQ(last[6], text.back());
}

TEST(CompressTextTest, RoundTripInAnyPieces) {
    std::mt19937 rng(9);
    std::string random(70000, 0);
    for (auto& c : random) c = char(rng());
    std::string text = Text(140000) + random + Text(1000);
    std::string stored = Compress(text, 5000);
    // The 70000 random bytes hardly shrink, so of the 105500 allowed about 35500 remain for the
    // 141000 bytes of text.
    EXPECT_LT(stored.size(), text.size() / 2);
    // The three piece sizes are below a block, exactly a block, and above the whole 211000 bytes,
    // where a single read must join several blocks.
    EXPECT_TRUE(Decompress(stored, 777) == text);
    EXPECT_TRUE(Decompress(stored, 65000) == text);
    EXPECT_TRUE(Decompress(stored, 300000) == text);

    // Incompressible data is stored as it is, with its check value.
    std::string plain = Compress(random.substr(0, 1000));
    EXPECT_EQ(HeaderAt(plain, 0).stored, 1000u);
    EXPECT_EQ(plain.substr(6), random.substr(0, 1000));
}

TEST(CompressTextTest, DestructorWritesTheLastBlock) {
    MemoryStream out;
    {
        CompressText c(out);
        c.Write("abc", 3);
    }
    EXPECT_EQ(out.data.size(), 9u);
    EXPECT_EQ(Decompress(out.data), "abc");
}

TEST(CompressTextTest, EndHeaderAndReadsPastTheEnd) {
    // The explicit length keeps the zero bytes of the literal. Full is 0 while the other two
    // fields are 5 and 7, so the end must be recognised by full alone.
    std::string stored = Compress("hello") + std::string("\0\0\x05\0\x07\0", 6) + "more";
    MemoryStream in(stored);
    UnCompressText u(in);
    char buffer[16];
    EXPECT_EQ(u.Read(buffer, 16, MustFill::No), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in.pos, stored.size() - 4);  // stopped at the end header

    MemoryStream in2(stored);
    UnCompressText u2(in2);
    // Here the end header is reached, so the reader itself refuses the sixth byte.
    EXPECT_EQ(RaisedBy([&] { u2.Read(buffer, 6, MustFill::Yes); }).code, kErrBounds);

    // A source that ends without an end header answers with its own error.
    MemoryStream in3(Compress("hello"));
    UnCompressText u3(in3);
    EXPECT_EQ(RaisedBy([&] { u3.Read(buffer, 6, MustFill::Yes); }).code, kErrEof);
}

TEST(CompressTextTest, DamagedBlocksAreRefused) {
    const std::string good = Compress(Text(20000));
    const Header h = HeaderAt(good, 0);
    ASSERT_LT(h.stored, 20000u);
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        // The values follow the order of the checks: 28 for impossible lengths, seen from the
        // header alone; 29 for stored bytes that do not match the check; 30 for a failed
        // unpacking. The check covers only the stored bytes, so a full length raised by one passes
        // it and is caught at 30.
        int32_t detail;
        size_t consumed;  // bytes of the source read before the refusal
    } cases[] = {
        {"flipped stored bit", [](std::string& s) { s[100] ^= 0x10; }, 29, 6 + h.stored},
        {"stored above full", [](std::string& s) { SetU16(s, 2, 20001); }, 28, 6},
        {"full above 65000", [](std::string& s) { SetU16(s, 0, 65001); }, 28, 6},
        {"full below stored", [&](std::string& s) { SetU16(s, 0, h.stored - 1); }, 28, 6},
        {"unpacks short",
         [&](std::string& s) { SetU16(s, 0, 20001); },
         30, 6 + h.stored},
        {"packed bytes damaged, check kept right",
         [&](std::string& s) {
             s[6 + h.stored / 2] ^= 0x5A;
             // Must come after the byte is changed, so that the check matches the damaged bytes
             // and only unpacking can refuse them.
             SetU16(s, 4, Crc16(s.data() + 6, h.stored, 0));
         },
         30, 6 + h.stored},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        c.damage(bad);
        MemoryStream in(bad);
        UnCompressText u(in);
        char buffer[64];
        // Asking for 64 of the 20000 bytes is enough, as a block is read whole and checked when
        // first needed.
        Raised r = RaisedBy([&] { u.Read(buffer, sizeof buffer, MustFill::Yes); });
        EXPECT_EQ(r.code, kErrCorrupted);
        EXPECT_EQ(r.argument, c.detail);
        EXPECT_EQ(in.pos, c.consumed);
    }
}

TEST(CompressTextTest, UnsupportedOperations) {
    MemoryStream m;
    // Nothing is written to c, so its destructor adds no block to m, which outlives both streams.
    CompressText c(m);
    UnCompressText u(m);
    char b[4];
    for (auto f : std::initializer_list<std::function<void()>>{
             [&] { c.Read(b, 1, MustFill::No); }, [&] { c.Seek(0); }, [&] { c.Tell(); }, [&] { c.Size(); },
             [&] { u.Write(b, 1); }, [&] { u.Seek(0); }, [&] { u.Tell(); }, [&] { u.Size(); }}) {
        EXPECT_EQ(RaisedBy(f).code, kErrInternal);
    }
}

}  // namespace
