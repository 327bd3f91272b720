// Crc16, the check value of records, pages and blocks: table-driven eight bytes at a time, or folded with
// carry-less multiplication where the processor has it.
#include "core/Crc16.h"

#include <array>
#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVRIX_CRC16_CLMUL 1
#endif

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t r = i << 8;
        for (int b = 0; b < 8; b++) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
        t[i] = uint16_t(r);
    }
    return t;
}
constexpr auto kTable = MakeTable();

// The register after a byte is (register * 256 + byte) mod the polynomial,
// so eight bytes at once are the register moved up 64 bits plus the bytes,
// each term reduced by a table: kShifted[k][x] is x moved up 16 + 8k bits.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeShifted() {
    std::array<std::array<uint16_t, 256>, 8> t{};
    t[0] = kTable;
    for (int k = 1; k < 8; k++)
        for (uint32_t x = 0; x < 256; x++) {
            const uint32_t c = t[k - 1][x];
            t[k][x] = uint16_t(kTable[c >> 8] ^ ((c << 8) & 0xFFFF));
        }
    return t;
}
constexpr auto kShifted = MakeShifted();

uint16_t Crc16Tables(const uint8_t* p, uint32_t length, uint32_t crc) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8, p += 8) {
        crc = kShifted[7][crc >> 8] ^ kShifted[6][crc & 0xFF] ^ kShifted[5][p[0]] ^ kShifted[4][p[1]] ^
              kShifted[3][p[2]] ^ kShifted[2][p[3]] ^ kShifted[1][p[4]] ^ kShifted[0][p[5]] ^
              (uint32_t(p[6]) << 8 | p[7]);
    }
    // The tail of a short key the same way, four and two bytes at once.
    if (i + 4 <= length) {
        crc = kShifted[3][crc >> 8] ^ kShifted[2][crc & 0xFF] ^ kShifted[1][p[0]] ^ kShifted[0][p[1]] ^
              (uint32_t(p[2]) << 8 | p[3]);
        i += 4;
        p += 4;
    }
    if (i + 2 <= length) {
        crc = kShifted[1][crc >> 8] ^ kShifted[0][crc & 0xFF] ^ (uint32_t(p[0]) << 8 | p[1]);
        i += 2;
        p += 2;
    }
    // The byte enters at the low end of the register, so this equals the
    // usual CRC only after two zero bytes; stored files rely on this form.
    for (; i < length; i++, p++) crc = (kTable[crc >> 8] ^ (crc << 8) ^ *p) & 0xFFFF;
    return uint16_t(crc);
}

#ifdef TAVRIX_CRC16_CLMUL

// x^n mod the polynomial, for the folding constants.
constexpr uint64_t PowerMod(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; i++) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) & 0xFFFF : r << 1;
    return r;
}
// Folding constants: a lane moved up 64 bytes, and up 16 bytes.
constexpr uint64_t kBy64High = PowerMod(512 + 64), kBy64Low = PowerMod(512);
constexpr uint64_t kBy16High = PowerMod(128 + 64), kBy16Low = PowerMod(128);

// Sixteen bytes as one 128-bit polynomial: the first byte's top bit is the
// highest term, so the loaded bytes are reversed.
__attribute__((target("pclmul,ssse3"))) inline __m128i Reversed(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}
__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const uint8_t* p) {
    return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// x moved up n + 128 bits and cut back to 128: its high half times
// x^(n+64) and its low half times x^n, both mod the polynomial, which k
// holds in its high and low halves.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

// The register over `length` bytes, a multiple of 64: four 16-byte lanes
// moved up 64 bytes a step, joined, and the last 128 bits through the tables.
__attribute__((target("pclmul,ssse3"))) uint16_t Crc16Folded(const uint8_t* p, uint32_t length, uint32_t crc) {
    // The start counts as start * x^(8 * length): two zero bytes through the
    // register make it the top 16 bits of the first lane.
    crc = kTable[crc >> 8] ^ ((crc << 8) & 0xFFFF);
    crc = kTable[crc >> 8] ^ ((crc << 8) & 0xFFFF);
    __m128i x0 = _mm_xor_si128(Load(p), _mm_set_epi64x(int64_t(uint64_t(crc) << 48), 0));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    const __m128i by64 = _mm_set_epi64x(int64_t(kBy64High), int64_t(kBy64Low));
    for (uint32_t i = 64; i < length; i += 64) {
        const uint8_t* q = p + i;
        x0 = _mm_xor_si128(Fold(x0, by64), Load(q));
        x1 = _mm_xor_si128(Fold(x1, by64), Load(q + 16));
        x2 = _mm_xor_si128(Fold(x2, by64), Load(q + 32));
        x3 = _mm_xor_si128(Fold(x3, by64), Load(q + 48));
    }
    const __m128i by16 = _mm_set_epi64x(int64_t(kBy16High), int64_t(kBy16Low));
    x1 = _mm_xor_si128(Fold(x0, by16), x1);
    x2 = _mm_xor_si128(Fold(x1, by16), x2);
    x3 = _mm_xor_si128(Fold(x2, by16), x3);
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), Reversed(x3));
    return Crc16Tables(last, 16, 0);
}

bool HasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
}

#endif

// From start 0, zero bytes ahead of a text leave its register as it is:
// the length's odd bytes become one eight-byte step, their block led by
// zeros, and the rest whole steps, so that a key of any length takes no
// branch on its tail. Requires: length >= 8.
uint16_t Crc16FromZero(const uint8_t* p, uint32_t length) {
    const uint32_t odd = length % 8;
    uint64_t w;
    memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    // The odd bytes at the block's end: byte k of w is the text's byte k.
    const uint64_t first = odd ? w << (64 - 8 * odd) : 0;
    auto byte = [](uint64_t x, int k) { return uint32_t(x >> (8 * k)) & 0xFF; };
    uint32_t crc = kShifted[5][byte(first, 0)] ^ kShifted[4][byte(first, 1)] ^ kShifted[3][byte(first, 2)] ^
                   kShifted[2][byte(first, 3)] ^ kShifted[1][byte(first, 4)] ^ kShifted[0][byte(first, 5)] ^
                   (byte(first, 6) << 8 | byte(first, 7));
    return Crc16Tables(p + odd, length - odd, crc);
}

}  // namespace

uint16_t Crc16(const void* data, uint32_t length, uint16_t start) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (start == 0 && length >= 8 && length < 128) return Crc16FromZero(p, length);
#ifdef TAVRIX_CRC16_CLMUL
    // Keys and short records stay on the tables; pages fold.
    if (length >= 128 && HasClmul()) {
        const uint32_t folded = length & ~63u;
        return Crc16Tables(p + folded, length - folded, Crc16Folded(p, folded, start));
    }
#endif
    return Crc16Tables(p, length, start);
}
