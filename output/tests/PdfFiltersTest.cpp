// The deflate and LZW decoders: streams made by zlib and Ghostscript, and
// hand-built bit streams for the cases those tools never write.
#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PdfToolsFixture.h"
#include "output/PdfFilters.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes with the decoder type; the output, or the failure as text.
template <class Decoder>
std::string Decode(const Bytes& stream, int* result = nullptr) {
    Bytes input(stream);
    input.push_back(0);
    Decoder decoder(input.data(), uint32_t(stream.size()));
    try {
        const int r = decoder.Decode();
        if (result) *result = r;
        if (r) return "result " + std::to_string(r);
    } catch (ErrType e) {
        return "ErrType " + std::to_string(int(e));
    } catch (UnpackError) {
        return "UnpackError";
    }
    std::unique_ptr<uint8_t[]> out;
    const uint32_t n = decoder.TakeOutput(out);
    EXPECT_EQ(out[n], 0);
    return std::string(reinterpret_cast<char*>(out.get()), n);
}

std::string Inflate(const Bytes& stream) { return Decode<Deflate>(stream); }

Bytes Zlib(const std::string& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Data(int kind, size_t size) {
    std::mt19937 random(uint32_t(kind * 7919 + size));
    std::string out;
    out.reserve(size);
    static const char* words[] = {"statute ", "article ", "of ", "the ", "law ", "12.05.1999 ", "court\n", "act "};
    while (out.size() < size) {
        if (kind == 0) out += char(random());
        else if (kind == 1) out += words[random() % 8];
        else out += std::string(random() % 300 + 1, char('a' + random() % 3));
    }
    out.resize(size);
    return out;
}

// Deflate bits, least significant first; Huffman codes go most significant first.
class Bits {
public:
    void Put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) PutBit((value >> i) & 1);
    }
    void PutCode(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) PutBit((code >> i) & 1);
    }
    // A symbol of the fixed literal/length code.
    void Fixed(int symbol) {
        if (symbol < 144) PutCode(0x30 + symbol, 8);
        else if (symbol < 256) PutCode(0x190 + symbol - 144, 9);
        else if (symbol < 280) PutCode(symbol - 256, 7);
        else PutCode(0xC0 + symbol - 280, 8);
    }
    // A match in a fixed block: length 3-258, distance symbol and extra.
    void FixedMatch(int length, int distance) {
        static const int base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int s = 28;
        while (base[s] > length) --s;
        Fixed(257 + s);
        Put(uint32_t(length - base[s]), extra[s]);
        static const int dbase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        int d = 29;
        while (dbase[d] > distance) --d;
        PutCode(uint32_t(d), 5);
        Put(uint32_t(distance - dbase[d]), d < 4 ? 0 : d / 2 - 1);
    }
    Bytes Stream() {
        // Sized first: g++ 12 at -O3 takes an insert into a two-byte vector
        // for an overflow.
        Bytes out(bytes.size() + 2);
        out[0] = 0x78;
        out[1] = 0x9C;
        std::copy(bytes.begin(), bytes.end(), out.begin() + 2);
        if (used) out.push_back(current);
        return out;
    }

private:
    void PutBit(uint32_t bit) {
        current |= uint8_t(bit << used);
        if (++used == 8) {
            bytes.push_back(current);
            current = 0;
            used = 0;
        }
    }
    Bytes bytes;
    uint8_t current = 0;
    int used = 0;
};

// Canonical codes of lengths, as the decoder builds them.
std::vector<uint32_t> Canonical(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[16] = {};
    for (int l = 1; l < 16; ++l) next[l] = (next[l - 1] + count[l - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// A dynamic block header whose code-length code gives symbols 0-15 four
// bits each, with the literal and distance lengths written one by one.
struct Dynamic {
    std::vector<int> literal, distance;
    std::vector<uint32_t> literalCodes, distanceCodes;
    void Header(Bits& bits, int final) {
        bits.Put(uint32_t(final), 1);
        bits.Put(2, 2);
        bits.Put(uint32_t(literal.size() - 257), 5);
        bits.Put(uint32_t(distance.size() - 1), 5);
        bits.Put(19 - 4, 4);
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int s : order) bits.Put(s < 16 ? 4 : 0, 3);
        for (int l : literal) bits.PutCode(uint32_t(l), 4);
        for (int l : distance) bits.PutCode(uint32_t(l), 4);
        literalCodes = Canonical(literal);
        distanceCodes = Canonical(distance);
    }
    void Literal(Bits& bits, int s) { bits.PutCode(literalCodes[size_t(s)], literal[size_t(s)]); }
    void Distance(Bits& bits, int s) { bits.PutCode(distanceCodes[size_t(s)], distance[size_t(s)]); }
};

}  // namespace

TEST(Inflate, ZlibStreamsOfEveryLevelAndStrategyDecodeToTheirInput) {
    struct Strategy {
        int strategy;
        std::vector<int> levels;
    } strategies[] = {{Z_DEFAULT_STRATEGY, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      {Z_FIXED, {6}},
                      {Z_HUFFMAN_ONLY, {6}},
                      {Z_RLE, {6}}};
    for (const Strategy& s : strategies) {
        for (int level : s.levels) {
            for (int kind = 0; kind < 3; ++kind) {
                for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(200000), size_t(1) << 20}) {
                    // The full megabyte at the default level and strategy keeps the test quick.
                    if (size == (size_t(1) << 20) && (level != 6 || s.strategy != Z_DEFAULT_STRATEGY)) continue;
                    SCOPED_TRACE(testing::Message() << "strategy " << s.strategy << " level " << level << " kind "
                                                    << kind << " size " << size);
                    const std::string data = Data(kind, size);
                    ASSERT_EQ(Inflate(Zlib(data, level, s.strategy)), data);
                }
            }
        }
    }
}

TEST(Inflate, ChunksStoredBlocksAndLongMatches) {
    {
        // Exactly one chunk: the output moves on to chunk 1, position 0.
        const std::string data = Data(1, 65535);
        Bytes stream = Zlib(data, 0, Z_DEFAULT_STRATEGY);
        stream.push_back(0);
        Deflate deflate(stream.data(), uint32_t(stream.size() - 1));
        ASSERT_EQ(deflate.Decode(), 0);
        EXPECT_EQ(deflate.ChunkIndex(), 1u);
        EXPECT_EQ(deflate.ChunkPosition(), 0u);
        std::unique_ptr<uint8_t[]> out;
        EXPECT_EQ(deflate.TakeOutput(out), 65535u);
        EXPECT_EQ(memcmp(out.get(), data.data(), data.size()), 0);
    }
    // A stored block of LEN 0, then a fixed block with "ab".
    Bits stored;
    stored.Put(0, 1);
    stored.Put(0, 2);
    stored.Put(0, 5);
    stored.Put(0x0000, 16);
    stored.Put(0xFFFF, 16);
    stored.Put(1, 1);
    stored.Put(1, 2);
    stored.Fixed('a');
    stored.Fixed('b');
    stored.Fixed(256);
    EXPECT_EQ(Inflate(stored.Stream()), "ab");

    // Distance 32,768 over random bytes, and length 258 at distance 1.
    const std::string history = Data(0, 32768);
    Bits far;
    far.Put(1, 1);
    far.Put(1, 2);
    for (unsigned char ch : history) far.Fixed(ch);
    far.FixedMatch(258, 32768);
    far.Fixed('x');
    far.FixedMatch(258, 1);
    far.Fixed(256);
    EXPECT_EQ(Inflate(far.Stream()), history + history.substr(0, 258) + std::string(259, 'x'));
}

TEST(Inflate, CodeSixteenRightAfterEighteenRepeatsZeros) {
    // Code-length code: 0, 1 and 18 two bits, 16 and 17 three bits.
    Bits bits;
    bits.Put(1, 1);
    bits.Put(2, 2);
    bits.Put(0, 5);   // HLIT 257
    bits.Put(0, 5);   // HDIST 1
    bits.Put(14, 4);  // 18 code-length lengths
    const int lengths[18] = {3, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (int l : lengths) bits.Put(uint32_t(l), 3);
    // Canonical: 0 -> 00, 1 -> 01, 18 -> 10, 16 -> 110, 17 -> 111.
    bits.PutCode(2, 2), bits.Put(65 - 11, 7);   // 65 zeros
    bits.PutCode(1, 2);                         // 'A': length 1
    bits.PutCode(2, 2), bits.Put(138 - 11, 7);  // 138 zeros
    bits.PutCode(6, 3), bits.Put(3, 2);         // 16: six more of the previous, 0
    bits.PutCode(7, 3), bits.Put(7, 3);         // 17: ten zeros
    bits.PutCode(2, 2), bits.Put(36 - 11, 7);   // 36 zeros
    bits.PutCode(1, 2);                         // 256: length 1
    bits.PutCode(0, 2);                         // the one distance: unused
    // 'A' is code 0, 256 code 1.
    bits.PutCode(0, 1), bits.PutCode(0, 1), bits.PutCode(0, 1), bits.PutCode(1, 1);
    EXPECT_EQ(Inflate(bits.Stream()), "AAA");
}

TEST(Inflate, DamageIsReported) {
    int result = 0;
    Bits type3;
    type3.Put(1, 1);
    type3.Put(3, 2);
    EXPECT_EQ(Decode<Deflate>(type3.Stream(), &result), "result 1");

    Bits nlen;
    nlen.Put(1, 1);
    nlen.Put(0, 2);
    nlen.Put(0, 5);
    nlen.Put(5, 16);
    nlen.Put(0xFFFF, 16);
    EXPECT_EQ(Inflate(nlen.Stream()), "ErrType 5");

    // Only 'A' has a code: a 1 bit starts no code within 15 bits.
    Dynamic missing;
    missing.literal.assign(257, 0);
    missing.literal['A'] = 1;
    missing.distance.assign(1, 0);
    Bits bits;
    missing.Header(bits, 1);
    missing.Literal(bits, 'A');
    bits.Put(0xFFFF, 16);
    EXPECT_EQ(Inflate(bits.Stream()), "ErrType 5");

    // Zeros repeated past HLIT + HDIST lengths (and past the table): code
    // 18 is 1, 0 is 0.
    Bits overrun;
    overrun.Put(1, 1);
    overrun.Put(2, 2);
    overrun.Put(0, 5);
    overrun.Put(0, 5);
    overrun.Put(0, 4);
    for (int l : {0, 0, 1, 1}) overrun.Put(uint32_t(l), 3);
    for (int i = 0; i < 3; ++i) overrun.PutCode(1, 1), overrun.Put(127, 7);
    EXPECT_EQ(Inflate(overrun.Stream()), "ErrType 5");

    // A distance reaching before the first byte.
    Bits before;
    before.Put(1, 1);
    before.Put(1, 2);
    before.Fixed('A');
    before.FixedMatch(3, 2);
    before.Fixed(256);
    EXPECT_EQ(Inflate(before.Stream()), "ErrType 5");

    // HDIST 32: distance symbols 30 and 31 may have codes but no distance.
    for (int symbol : {30, 31}) {
        Dynamic wide;
        wide.literal.assign(258, 0);
        wide.literal['A'] = 2;
        wide.literal[256] = 2;
        wide.literal[257] = 1;
        wide.distance.assign(32, 0);
        wide.distance[0] = 1;
        wide.distance[size_t(symbol)] = 1;
        Bits w;
        wide.Header(w, 1);
        wide.Literal(w, 'A');
        wide.Literal(w, 257);
        wide.Distance(w, symbol);
        wide.Literal(w, 256);
        EXPECT_EQ(Inflate(w.Stream()), "ErrType 5") << symbol;
    }

    // Output past the 50 chunks.
    Bits endless;
    endless.Put(1, 1);
    endless.Put(1, 2);
    endless.Fixed('A');
    for (int i = 0; i < 13000; ++i) endless.FixedMatch(258, 1);
    endless.Fixed(256);
    EXPECT_EQ(Inflate(endless.Stream()), "ErrType 5");

    // A stream cut short never reads past its trailing zero.
    const Bytes whole = Zlib(Data(1, 5000), 6, Z_DEFAULT_STRATEGY);
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), whole.size() / 2, whole.size() - 5}) {
        const std::string out = Inflate(Bytes(whole.begin(), whole.begin() + long(cut)));
        EXPECT_EQ(out, "ErrType 5") << cut;
    }
}

namespace {

// LZW codes most significant bit first, the width as the decoder keeps it.
Bytes PackCodes(const std::vector<std::pair<uint32_t, int>>& codes) {
    Bytes out;
    uint32_t buffer = 0;
    int used = 0;
    for (auto [code, width] : codes) {
        buffer = (buffer << width) | code;
        used += width;
        while (used >= 8) {
            out.push_back(uint8_t(buffer >> (used - 8)));
            used -= 8;
        }
        buffer &= (1u << used) - 1;
    }
    if (used) out.push_back(uint8_t(buffer << (8 - used)));
    return out;
}

}  // namespace

TEST(DeLZW, CodesDecodeAsTheTableGrows) {
    EXPECT_EQ(Decode<DeLZW>(PackCodes({{256, 9}, {65, 9}, {66, 9}, {259, 9}, {257, 9}})), "ABBB");
    EXPECT_EQ(Decode<DeLZW>(PackCodes({{256, 9}, {257, 9}})), "");
    EXPECT_EQ(Decode<DeLZW>(PackCodes({{256, 9}, {65, 9}, {300, 9}})), "UnpackError");
    EXPECT_EQ(Decode<DeLZW>(PackCodes({{256, 9}, {258, 9}})), "UnpackError");
    // Without an end code the stream ends with its bytes.
    EXPECT_EQ(Decode<DeLZW>(PackCodes({{256, 9}, {65, 9}, {66, 9}})), "AB");

    // Byte codes only: 3,839 of them fill the table to 4095; then 4095
    // itself, and one more 12-bit code, as the table no longer grows.
    std::vector<std::pair<uint32_t, int>> codes{{256, 9}};
    std::string expected;
    for (uint32_t i = 0; i < 3839; ++i) {
        const uint32_t next = i == 0 ? 258 : 258 + i - 1;
        const int width = next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12;
        const uint32_t byte = (i * 7 + i / 256) % 256;
        codes.push_back({byte, width});
        expected += char(byte);
    }
    codes.push_back({4095, 12});
    expected += expected.substr(3837, 2);
    codes.push_back({65, 12});
    codes.push_back({257, 12});
    expected += 'A';
    EXPECT_EQ(Decode<DeLZW>(PackCodes(codes)), expected);
}

TEST(DeLZW, GhostscriptEncodedDataDecodes) {
    if (!pdf_test::HaveTool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    TestFolder folder;
    // Enough varied text for several clear codes.
    std::string data = Data(1, 60000) + Data(0, 20000) + Data(2, 20000);
    folder.Write("in.bin", data);
    // Ghostscript matches the permitted folder against the names as written.
    const std::string dir = folder.HostPath("").string();
    folder.Write("lzw.ps", "/in (" + dir + "/in.bin) (r) file def\n/out (" + dir +
                               "/out.lzw) (w) file /LZWEncode filter def\n"
                               "/buf 4096 string def\n"
                               "{ in buf readstring exch out exch writestring not { exit } if } loop\n"
                               "out closefile\n");
    ASSERT_TRUE(pdf_test::RunTool(folder, "gs -q -dBATCH -dNOPAUSE -dNODISPLAY --permit-file-read='" + dir +
                                          "/' --permit-file-write='" + dir + "/' lzw.ps"));
    const std::string encoded = folder.Read("out.lzw");
    ASSERT_FALSE(encoded.empty());
    EXPECT_EQ(Decode<DeLZW>(Bytes(encoded.begin(), encoded.end())), data);
}
