// Crc16's known values and chaining, and the block coder: layouts of each level, packed bytes that stay the same,
// round trips, and damaged blocks unpacked into buffers of exact size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/BlockPack.h"
#include "core/Crc16.h"

namespace {

// Russian-like running text in Windows-1251 with numbers and line breaks.
std::string SampleText(size_t size, uint32_t seed = 7) {
    static const char* const kWords[] = {
        "\xE7\xE0\xEA\xEE\xED ",                          // закон
        "\xF1\xF2\xE0\xF2\xFC\xFF ",                      // статья
        "\xD0\xEE\xF1\xF1\xE8\xE9\xF1\xEA\xEE\xE9 ",      // Российской
        "\xD4\xE5\xE4\xE5\xF0\xE0\xF6\xE8\xE8 ",          // Федерации
        "\xEE ", "\xE8 ", "\xE2 ",                        // о и в
        "\xEF\xEE\xF0\xFF\xE4\xEA\xE5 ",                  // порядке
        "\xEF\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5 ",  // постановление
        "1998 ", "\xE3\xEE\xE4\xE0 ", "N 145-\xD4\xC7 ", ".\r\n",
    };
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    s.resize(size);
    return s;
}

std::string RandomBytes(size_t size, uint32_t seed = 11) {
    std::mt19937 rng(seed);
    std::string s(size, 0);
    for (auto& c : s) c = char(rng());
    return s;
}

struct Packed {
    int32_t result;
    std::vector<uint8_t> bytes;  // the first dstCap bytes of the destination
};

Packed Pack(int type, const std::string& src, uint32_t dstCap = kMaxBlockSize) {
    static std::vector<uint8_t> work(kPackWorkSize);
    std::vector<uint8_t> dst(dstCap, 0xAA);
    int32_t r = PackBlock(type, dst.data(), dstCap, src.data(), uint32_t(src.size()), work.data(), kPackWorkSize);
    return {r, dst};
}

// Unpacks into a heap block of exactly dstCap bytes, so that the sanitizer
// sees any write past it.
int32_t Unpack(const uint8_t* src, uint32_t srcLen, uint32_t dstCap, std::string* out = nullptr) {
    static std::vector<uint8_t> work(kPackWorkSize);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[dstCap ? dstCap : 1]);
    int32_t r = UnpackBlock(dst.get(), dstCap, src, srcLen, work.data(), kPackWorkSize);
    if (out && r >= 0) out->assign(reinterpret_cast<char*>(dst.get()), size_t(r));
    return r;
}

// A block written by hand, bit by bit, to pin the stored layout.
class Bits {
public:
    explicit Bits(int level = 0) { Put(uint32_t(level + 4), 3); }
    Bits& Put(uint32_t v, int n) {
        for (int i = 0; i < n; i++) bits_.push_back((v >> i) & 1);
        return *this;
    }
    Bits& Gamma(uint32_t v) {
        if (v == 0) return Put(1, 1);
        int k = 0;
        while ((v + 1) >> (k + 1)) k++;
        Put(0, k).Put(1, 1);
        return Put(v - ((1u << k) - 1), k);
    }
    Bits& Literal(uint8_t c) { return Put(0, 1).Put(c, 8); }
    Bits& Literals(const std::string& s) {
        for (char c : s) Literal(uint8_t(c));
        return *this;
    }
    Bits& Match(uint32_t n, uint32_t d) {
        Put(1, 1).Gamma(n - 2);
        if (n >= 3) Gamma(d >> 8);
        return Put(d & 0xFF, 8);
    }
    Bits& End() { return Put(1, 1).Gamma(256); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); i++) b[i / 8] |= uint8_t(bits_[i] << (i % 8));
        return b;
    }

private:
    std::vector<int> bits_;
};

std::vector<uint8_t> Head(const std::vector<uint8_t>& v, size_t n) { return {v.begin(), v.begin() + n}; }

TEST(Crc16Test, KnownValuesAndChaining) {
    EXPECT_EQ(Crc16("abc", 3, 0), 0x1EE4);
    EXPECT_EQ(Crc16("123456789", 9, 0), 0xBEEF);
    EXPECT_EQ(Crc16("", 0, 0x1234), 0x1234);
    std::string text = SampleText(1000);
    uint16_t whole = Crc16(text.data(), 1000, 0);
    uint16_t chained = Crc16(text.data() + 377, 623, Crc16(text.data(), 377, 0));
    EXPECT_EQ(chained, whole);
}

// Every length of tail after the eight-byte steps, from every start, as
// the byte-at-a-time form gives it.
TEST(Crc16Test, EveryLengthMatchesByteSteps) {
    const std::string text = SampleText(40, 11);
    for (uint32_t start : {0u, 1u, 0x8000u, 0xFFFFu, 0x1234u})
        for (uint32_t length = 0; length <= 40; ++length) {
            uint32_t crc = start;
            for (uint32_t i = 0; i < length; ++i) {
                // The register moves up a byte, a bit at a time; the byte
                // enters at its low end.
                for (int b = 0; b < 8; ++b) crc = ((crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1)) & 0xFFFF;
                crc ^= uint8_t(text[i]);
            }
            EXPECT_EQ(Crc16(text.data(), length, uint16_t(start)), crc) << start << " " << length;
        }
}

// Long runs go through another path than short keys: every length up to
// past the first 64-byte steps, the bounds of those steps, and a whole
// B-tree page, from random starts and at every alignment, against the
// bit-at-a-time definition.
TEST(Crc16Test, LongRunsMatchBitSteps) {
    std::mt19937 random(23);
    std::vector<uint8_t> bytes(4093 + 3);
    for (uint8_t& b : bytes) b = uint8_t(random());
    auto bitwise = [](const uint8_t* p, uint32_t length, uint32_t crc) {
        for (uint32_t i = 0; i < length; ++i) {
            for (int b = 0; b < 8; ++b) crc = ((crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1)) & 0xFFFF;
            crc ^= p[i];
        }
        return uint16_t(crc);
    };
    std::vector<uint32_t> lengths;
    // Keys from start 0 take their own path below 128 bytes: every length.
    for (uint32_t length = 0; length <= 130; ++length) lengths.push_back(length);
    for (uint32_t length : {191u, 192u, 193u, 255u, 256u, 1000u, 4089u, 4093u})
        lengths.push_back(length);
    for (uint32_t length : lengths)
        for (uint32_t offset = 0; offset < 4; ++offset)
            for (uint32_t start : {0u, 0xFFFFu, uint32_t(random() & 0xFFFF), uint32_t(random() & 0xFFFF)}) {
                const uint8_t* p = bytes.data() + offset;
                EXPECT_EQ(Crc16(p, length, uint16_t(start)), bitwise(p, length, start))
                    << length << " at " << offset << " from " << start;
            }
    // All ones and all zeros, where a lost carry between halves would show.
    for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
        std::vector<uint8_t> page(4093, fill);
        EXPECT_EQ(Crc16(page.data(), 4093, 0x8001), bitwise(page.data(), 4093, 0x8001)) << int(fill);
    }
}

TEST(BlockPackTest, ZeroBlockPacksToKnownSize) {
    std::string zeros(kMaxBlockSize, '\0');
    Packed p = Pack(kStoredBlockType, zeros);
    ASSERT_EQ(p.result, 3983);
    std::string back;
    EXPECT_EQ(Unpack(p.bytes.data(), 3983, kMaxBlockSize, &back), int32_t(kMaxBlockSize));
    EXPECT_EQ(back, zeros);
}

// The layout of literals, matches, the pair table and the end, written by
// hand and compared with what the packer writes and what the reader makes of
// it.
TEST(BlockPackTest, LevelZeroLayout) {
    std::string distinct(300, 0);  // no two-byte pair repeats in it
    for (int i = 0; i < 300; i++) distinct[i] = char(i < 256 ? i : i * 7);
    struct Case {
        const char* name;
        std::string src;
        Bits expected;
    } cases[] = {
        {"two literals", "AB", Bits().Literals("AB").End()},
        {"match of 3", "abcabcxy", Bits().Literals("abc").Match(3, 3).Literals("xy").End()},
        {"newer of equal matches", "abcdabceabcfxy",
         Bits().Literals("abcd").Match(3, 4).Literal('e').Match(3, 4).Literal('f').Literals("xy").End()},
        {"pair match", "xyAxyBQR", Bits().Literals("xyA").Match(2, 3).Literals("BQR").End()},
        {"far match", distinct + distinct.substr(0, 10) + "xy",
         Bits().Literals(distinct).Match(10, 300).Literals("xy").End()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> want = c.expected.Bytes();
        Packed p = Pack(5, c.src, 4096);
        EXPECT_EQ(Head(p.bytes, want.size()), want);
        EXPECT_EQ(p.result, want.size() < c.src.size() ? int32_t(want.size()) : int32_t(c.src.size()));
        std::string back;
        EXPECT_EQ(Unpack(want.data(), uint32_t(want.size()), uint32_t(c.src.size()), &back), int32_t(c.src.size()));
        EXPECT_EQ(back, c.src);
    }
}

// The first adaptive codes of level 2 follow from the initial model: a
// literal at rank 255 of 257 equal counts, the same literal again at rank 0,
// then the end at rank 256.
TEST(BlockPackTest, LevelTwoFirstCodes) {
    std::vector<uint8_t> want = Bits(2)
                                    .Put(0xFF, 8).Put(0, 1).Put('A', 8)  // literal, rank 255
                                    .Put(0, 4).Put('B', 8)               // literal, now rank 0
                                    .Put(0x1FF, 9)                       // end, rank 256
                                    .Bytes();
    Packed p = Pack(2, "AB", 64);
    EXPECT_EQ(Head(p.bytes, want.size()), want);
    EXPECT_EQ(p.result, 2);  // not shorter: stored unpacked
    std::string back;
    EXPECT_EQ(Unpack(want.data(), uint32_t(want.size()), 2, &back), 2);
    EXPECT_EQ(back, "AB");
}

// Stored blocks must keep their bytes: length and check value of a packed
// text at every type, recorded once, guard the adaptive rules that the
// hand-written layouts above do not reach.
TEST(BlockPackTest, PackedBytesStayTheSame) {
    const std::string text = SampleText(kMaxBlockSize);
    const struct {
        int type;
        int32_t length;
        uint16_t check;
    } cases[] = {{1, 11778, 0x67B8}, {2, 9916, 0x5346}, {3, 9854, 0x9A0D}, {4, 14320, 0xEE27}, {5, 11892, 0x968B}};
    for (const auto& c : cases) {
        Packed p = Pack(c.type, text);
        ASSERT_EQ(p.result, c.length) << c.type;
        EXPECT_EQ(Crc16(p.bytes.data(), uint32_t(p.result), 0), c.check) << c.type;
    }
}

// Running text broken by runs of one byte (zeros most often, as in the
// empty ends of pages), short and long, and a run to the end.
std::string TextWithRuns(size_t size) {
    const std::string text = SampleText(size);
    std::string s;
    for (uint32_t i = 0; s.size() < size; ++i) {
        s += text.substr(s.size() % 5000, 40 + (i * 97) % 400);
        const char byte = i % 3 ? char(i % 5) : '\0';
        s.append(i % 4 == 3 ? 300 + (i * 53) % 900 : 2 + (i * 29) % 90, byte);
    }
    s.resize(size - size / 4);
    s.append(size / 4, '\0');
    return s;
}

// Runs take a short way through the packer; the bytes stay those recorded
// before it had one, at page size and at the largest block.
TEST(BlockPackTest, RunsPackToTheSameBytes) {
    const struct {
        int type;
        size_t size;
        int32_t length;
        uint16_t check;
    } cases[] = {{1, 4089, 703, 0x9255}, {1, 65000, 6249, 0xA289}, {2, 4089, 630, 0x7EF1}, {2, 65000, 4335, 0xB142},
                 {3, 4089, 601, 0xA4D6}, {3, 65000, 4038, 0x696E}, {4, 4089, 633, 0xD7C9}, {4, 65000, 4552, 0x8F50},
                 {5, 4089, 657, 0xE707}, {5, 65000, 5185, 0x7ED5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.size << " bytes");
        const std::string src = TextWithRuns(c.size);
        Packed p = Pack(c.type, src);
        ASSERT_EQ(p.result, c.length);
        EXPECT_EQ(Crc16(p.bytes.data(), uint32_t(p.result), 0), c.check);
        std::string back;
        EXPECT_EQ(Unpack(p.bytes.data(), uint32_t(p.result), uint32_t(c.size), &back), int32_t(c.size));
        EXPECT_EQ(back, src);
    }
}

TEST(BlockPackTest, EveryTypeRoundTrips) {
    const std::string text = SampleText(kMaxBlockSize);
    const std::string random = RandomBytes(kMaxBlockSize);
    const std::string mixed = SampleText(30000) + RandomBytes(5000) + std::string(30000, ' ');
    for (int type = 1; type <= 5; type++) {
        SCOPED_TRACE(type);
        for (const std::string* src : {&text, &mixed}) {
            Packed p = Pack(type, *src);
            ASSERT_GT(p.result, 0);
            ASSERT_LT(p.result, int32_t(src->size()) / 3);
            std::string back;
            EXPECT_EQ(Unpack(p.bytes.data(), uint32_t(p.result), uint32_t(src->size()), &back),
                      int32_t(src->size()));
            EXPECT_TRUE(back == *src);
        }
        EXPECT_EQ(Pack(type, random).result, int32_t(kMaxBlockSize));
        for (size_t n : {2u, 3u, 4u, 300u}) {
            std::string small = text.substr(0, n);
            Packed p = Pack(type, small, 1024);
            if (p.result < int32_t(n)) {
                std::string back;
                EXPECT_EQ(Unpack(p.bytes.data(), uint32_t(p.result), uint32_t(n), &back), int32_t(n));
                EXPECT_EQ(back, small);
            }
        }
    }
}

// Splicing: over chains of changes like those of index pages (a count near
// the start, entries put in or taken out with the tail moving, a table of
// ends each growing), each packing spliced from the one before with the
// trail that one left, the packing unpacks to the block and stays close to
// a whole packing's size. Without an earlier packing, or with one that does
// not fit, the answer is PackBlock's.
TEST(BlockPackTest, SplicedPackingsGiveTheBlock) {
    std::vector<uint8_t> work(kPackWorkSize);
    struct Kept {
        std::string image;
        std::vector<uint8_t> packed;
        PackTrail trail;
    };
    auto splice = [&](const std::string& src, const Kept* earlier, PackTrail* trail) {
        Packed r{0, std::vector<uint8_t>(4089, 0xAA)};
        PackSplicing from{};
        if (earlier)
            from = PackSplicing{reinterpret_cast<const uint8_t*>(earlier->image.data()), earlier->packed.data(),
                                uint32_t(earlier->packed.size()), &earlier->trail};
        r.result = PackBlockSplice(r.bytes.data(), 4089, src.data(), uint32_t(src.size()), work.data(),
                                   kPackWorkSize, earlier ? &from : nullptr, trail);
        return r;
    };
    // A page: a header with a count, a table of entry ends, entries of text
    // and numbers, zeros after the used part.
    auto page = [](const std::vector<std::string>& entries) {
        std::string p(7, '\0');
        p[0] = 2;
        p[4] = char(entries.size());
        p[5] = char(entries.size() >> 8);
        uint32_t end = 0;
        for (const std::string& e : entries) {
            end += uint32_t(e.size());
            p += char(end);
            p += char(end >> 8);
        }
        for (const std::string& e : entries) p += e;
        p.resize(4089, '\0');
        return p;
    };
    std::mt19937 rng(31);
    auto entry = [&] {
        std::string e(4, '\0');
        for (char& c : e) c = char(rng());
        const std::string words[] = {"LAW", "DECREE", "ORDER", "RULING", "CODE", "ACT"};
        e += words[rng() % 6] + std::to_string(rng() % 1000);
        return e;
    };
    size_t wholeBytes = 0, splicedBytes = 0;
    for (int chain = 0; chain < 4; ++chain) {
        SCOPED_TRACE(chain);
        std::vector<std::string> entries;
        for (int i = 0; i < 60 + chain * 40; ++i) entries.push_back(entry());
        std::string current = page(entries);
        Kept kept;
        const Packed first = splice(current, nullptr, &kept.trail);
        ASSERT_LT(first.result, 4089);
        const Packed plain = Pack(kStoredBlockType, current, 4089);
        EXPECT_EQ(first.bytes, plain.bytes);  // nothing earlier: PackBlock's bytes
        kept.image = current;
        kept.packed = Head(first.bytes, size_t(first.result));
        for (int step = 0; step < 80; ++step) {
            std::string next;
            switch (rng() % 5) {
                case 0:  // an entry put in
                case 1:
                    if (page(entries).size() == 4089 && entries.size() < 150)
                        entries.insert(entries.begin() + rng() % (entries.size() + 1), entry());
                    next = page(entries);
                    break;
                case 2:  // an entry taken out
                    if (entries.size() > 1) entries.erase(entries.begin() + rng() % entries.size());
                    next = page(entries);
                    break;
                case 3:  // an entry changed in place
                    entries[rng() % entries.size()][0] ^= 0x11;
                    next = page(entries);
                    break;
                default:  // a few bytes anywhere
                    next = current;
                    for (int i = 0; i < 3; ++i) next[rng() % next.size()] = char(rng());
                    break;
            }
            PackTrail trail;
            const Packed spliced = splice(next, &kept, &trail);
            ASSERT_GT(spliced.result, 0);
            ASSERT_LE(spliced.result, 4089);
            if (spliced.result == 4089) {
                EXPECT_EQ(trail.count, 0u);
                break;
            }
            std::string back;
            ASSERT_EQ(Unpack(spliced.bytes.data(), uint32_t(spliced.result), 4089, &back), 4089) << step;
            ASSERT_TRUE(back == next) << step;
            ASSERT_GT(trail.count, 1u);
            wholeBytes += size_t(Pack(kStoredBlockType, next, 4089).result);
            splicedBytes += size_t(spliced.result);
            current = next;
            kept.image = next;
            kept.packed = Head(spliced.bytes, size_t(spliced.result));
            kept.trail = trail;
        }
    }
    // Eighty splices in a row, never packing whole, cost a third more at
    // most (callers pack whole now and then).
    EXPECT_LT(double(splicedBytes), 1.35 * double(wholeBytes));

    // Earlier packings that do not fit: packed whole.
    const std::string text = SampleText(4089, 6);
    const Packed whole = Pack(kStoredBlockType, text, 4089);
    Kept shorter;
    shorter.image = SampleText(3000, 6);
    const Packed shorterPacked = Pack(kStoredBlockType, shorter.image, 4089);
    shorter.packed = Head(shorterPacked.bytes, size_t(shorterPacked.result));
    ASSERT_TRUE(TracePackedItems(shorter.packed.data(), uint32_t(shorter.packed.size()), 3000, shorter.trail));
    Kept noTrail;
    noTrail.image = text;
    noTrail.packed = Head(whole.bytes, size_t(whole.result));
    for (const Kept* k : {&shorter, &noTrail}) {
        const Packed p = splice(text, k, nullptr);
        EXPECT_EQ(p.result, whole.result);
        EXPECT_EQ(p.bytes, whole.bytes);
    }
    // A trail is refused for another level, another length or a cut stream.
    PackTrail trail;
    const Packed levelThree = Pack(3, text, 4089);
    EXPECT_FALSE(TracePackedItems(levelThree.bytes.data(), uint32_t(levelThree.result), 4089, trail));
    EXPECT_FALSE(TracePackedItems(whole.bytes.data(), uint32_t(whole.result), 4000, trail));
    EXPECT_FALSE(TracePackedItems(whole.bytes.data(), uint32_t(whole.result / 2), 4089, trail));
    EXPECT_EQ(trail.count, 0u);
    EXPECT_TRUE(TracePackedItems(whole.bytes.data(), uint32_t(whole.result), 4089, trail));
}

TEST(BlockPackTest, ArgumentsOutsideTheirRanges) {
    std::vector<uint8_t> work(kMaxPackWorkSize + 1), dst(16, 0xAA);
    const char src[] = "abcdef";
    EXPECT_EQ(PackBlock(0, dst.data(), 16, src, 6, work.data(), kPackWorkSize), kPackBadType);
    EXPECT_EQ(PackBlock(6, dst.data(), 16, src, 6, work.data(), kPackWorkSize), kPackBadType);
    EXPECT_EQ(PackBlock(5, dst.data(), 16, src, kMaxBlockSize + 1, work.data(), kPackWorkSize), kPackTooLarge);
    EXPECT_EQ(PackBlock(5, dst.data(), kMaxBlockSize + 1, src, 6, work.data(), kPackWorkSize), kPackTooLarge);
    EXPECT_EQ(PackBlock(5, dst.data(), 16, src, 6, work.data(), kMinPackWorkSize - 1), kPackBadWork);
    EXPECT_EQ(PackBlock(5, dst.data(), 16, src, 6, work.data(), kMaxPackWorkSize + 1), kPackBadWork);
    for (uint32_t n : {0u, 1u}) {
        EXPECT_EQ(PackBlock(5, dst.data(), 16, src, n, work.data(), kPackWorkSize), int32_t(n));
        EXPECT_EQ(dst[0], 0xAA);  // nothing written
    }

    const uint8_t unpacked[] = {0x03, 0x00};
    EXPECT_EQ(UnpackBlock(dst.data(), 16, unpacked, 2, work.data(), kPackWorkSize), kPackBadType);
    std::vector<uint8_t> ab = Bits().Literals("AB").End().Bytes();
    EXPECT_EQ(UnpackBlock(dst.data(), 16, ab.data(), uint32_t(ab.size()), work.data(), kMinUnpackWorkSize - 1),
              kPackBadWork);
    EXPECT_EQ(UnpackBlock(dst.data(), 16, ab.data(), kMaxBlockSize + 1, work.data(), kPackWorkSize), kPackTooLarge);
    EXPECT_EQ(UnpackBlock(dst.data(), 16, ab.data(), 0, work.data(), kPackWorkSize), kPackDamaged);
}

TEST(BlockPackTest, ReaderRefusesImpossibleItems) {
    struct Case {
        const char* name;
        Bits bits;
        uint32_t dstCap;
        int32_t result;
    } cases[] = {
        {"distance beyond the output", Bits().Literals("ab").Match(2, 3).End(), 16, kPackDamaged},
        {"distance 0", Bits().Literals("ab").Match(3, 0).End(), 16, kPackDamaged},
        {"length value 257", Bits().Literals("ab").Put(1, 1).Gamma(257).Put(1, 8).End(), 16, kPackDamaged},
        {"end missing", Bits().Literals("ab"), 16, kPackDamaged},
        {"match cut at the capacity", Bits().Literals("ab").Match(200, 2).End(), 50, 50},
        {"output full before the end", Bits().Literals("ababab").End(), 4, 4},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bits.Bytes();
        std::string back;
        EXPECT_EQ(Unpack(bytes.data(), uint32_t(bytes.size()), c.dstCap, &back), c.result);
        if (c.result > 0) {
            std::string want;
            while (want.size() < size_t(c.result)) want += "ab";
            EXPECT_EQ(back, want.substr(0, size_t(c.result)));
        }
    }
}

// Damaged blocks never unpack past the capacity given (the sanitizer
// watches the exact-size destination) and a cut block never passes for a
// whole one.
TEST(BlockPackTest, DamagedBlocksStayInBounds) {
    const std::string text = SampleText(6000, 3);
    std::mt19937 rng(5);
    for (int type = 1; type <= 5; type++) {
        SCOPED_TRACE(type);
        Packed p = Pack(type, text);
        ASSERT_LT(p.result, 6000);
        std::vector<uint8_t> packed = Head(p.bytes, size_t(p.result));
        for (uint32_t cut = 1; cut < packed.size(); cut += 1 + cut / 4) {
            std::string back;
            int32_t r = Unpack(packed.data(), cut, 6000, &back);
            EXPECT_TRUE(r == kPackDamaged || (r == 6000 && back == text)) << "cut " << cut << " gave " << r;
        }
        for (int i = 0; i < 200; i++) {
            std::vector<uint8_t> bad = packed;
            size_t bit = rng() % (bad.size() * 8 - 3) + 3;  // keep the header
            bad[bit / 8] ^= uint8_t(1 << (bit % 8));
            int32_t r = Unpack(bad.data(), uint32_t(bad.size()), 6000);
            EXPECT_TRUE(r == kPackDamaged || (r >= 0 && r <= 6000)) << r;
        }
    }
}

}  // namespace
