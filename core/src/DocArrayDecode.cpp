// Turning a page's bitmap into its numbers: the inner loop of every ordered
// walk of a set. Where the processor can gather the set bits of a word in
// one instruction, a copy of the loop built for it is chosen at start-up;
// else, where it has 8-lane integer vectors, one built for those; else,
// where it can widen bytes and count bits, one built for that.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/DocArray.h"
#include "core/DocArrayDecodeWay.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVRIX_DECODE_BYTE_GATHER 1
#endif

namespace {

constexpr uint32_t kBitmapWords64 = 32;

// Counting by steps and keeping bit 63 in the scan spares the library calls
// popcount and countr_zero cost without their instructions; a step past the
// last bit writes into the slack.
uint32_t DecodeBySteps(const uint64_t* w, uint32_t base, uint32_t* out) {
    constexpr uint64_t kTop = uint64_t(1) << 63;
    uint32_t n = 0;
    for (uint32_t wi = 0; wi < kBitmapWords64; wi++) {
        uint64_t word = w[wi];
        if (!word) continue;
        const uint32_t at = base + wi * 64;
        do {
            for (uint32_t k = 0; k < 8; k++) {
                out[n] = at + uint32_t(__builtin_ctzll(word | kTop));
                n += word != 0;
                word &= word - 1;
            }
        } while (word);
    }
    return n;
}

#ifdef TAVRIX_DECODE_BYTE_GATHER

#define TAVRIX_BYTES_TARGET __attribute__((target("sse4.1,popcnt")))

// The offsets of a byte's set bits, ascending, padded with zeros.
struct ByteOffsets {
    alignas(64) uint8_t at[256][8];
    ByteOffsets() {
        for (uint32_t b = 0; b < 256; b++) {
            uint32_t n = 0;
            for (uint32_t i = 0; i < 8; i++) {
                at[b][i] = 0;
                if (b >> i & 1) at[b][n++] = uint8_t(i);
            }
        }
    }
};
const ByteOffsets kByteOffsets;

// A dense page a byte at a time: the byte's eight offsets are looked up,
// widened and written whatever its count (at most 7 past the page's last
// number), which costs the same for every byte and guesses nothing. A page
// averaging fewer than 8 bits a word goes word by word instead, as bytes
// without bits would be most of its work: four steps at a time, the count
// taken at once so the steps need not count.
TAVRIX_BYTES_TARGET uint32_t DecodeByBytes(const uint64_t* w, uint32_t base, uint32_t* out) {
    uint32_t bits = 0;
    for (uint32_t wi = 0; wi < kBitmapWords64; wi++) bits += uint32_t(_mm_popcnt_u64(w[wi]));
    uint32_t n = 0;
    if (bits < kBitmapWords64 * 8) {
        constexpr uint64_t kTop = uint64_t(1) << 63;
        for (uint32_t wi = 0; wi < kBitmapWords64; wi++) {
            uint64_t word = w[wi];
            if (!word) continue;
            const uint32_t at = base + wi * 64;
            uint32_t* o = out + n;
            n += uint32_t(_mm_popcnt_u64(word));
            do {
                for (uint32_t k = 0; k < 4; k++) {
                    o[k] = at + uint32_t(__builtin_ctzll(word | kTop));
                    word &= word - 1;
                }
                o += 4;
            } while (word);
        }
        return n;
    }
    __m128i at = _mm_set1_epi32(int(base));
    const __m128i step = _mm_set1_epi32(8);
    for (uint32_t wi = 0; wi < kBitmapWords64; wi++) {
        const uint64_t word = w[wi];
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t b = uint32_t(word >> (8 * i)) & 255;
            int lo, hi;
            std::memcpy(&lo, kByteOffsets.at[b], 4);
            std::memcpy(&hi, kByteOffsets.at[b] + 4, 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                             _mm_add_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(lo)), at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 4),
                             _mm_add_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(hi)), at));
            n += uint32_t(_mm_popcnt_u32(b));
            at = _mm_add_epi32(at, step);
        }
    }
    return n;
}

#define TAVRIX_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt")))

// A page of few bits a word (fewer than 6 on average; from there on the
// bytes below are faster, measured), a word at a time: eight steps written
// whatever the word's count, which most words' counts fit, so the only
// test is one the processor guesses right; the count is taken at once. A
// step past the last bit writes into the slack.
TAVRIX_AVX2_TARGET inline uint32_t StepWords(const uint64_t* w, uint32_t base, uint32_t* out) {
    uint32_t n = 0;
    for (uint32_t wi = 0; wi < kBitmapWords64; wi++) {
        uint64_t word = w[wi];
        const uint32_t at = base + wi * 64;
        uint32_t* o = out + n;
        n += uint32_t(_mm_popcnt_u64(word));
        for (;;) {
            for (uint32_t k = 0; k < 8; k++) {
                o[k] = at + uint32_t(_tzcnt_u64(word));
                word = _blsr_u64(word);
            }
            if (__builtin_expect(word == 0, 1)) break;
            o += 8;
        }
    }
    return n;
}

// Dense pages a byte at a time as in DecodeByBytes, the byte's eight
// offsets widened into one 8-lane vector and written in one store; sparse
// pages by StepWords.
TAVRIX_AVX2_TARGET uint32_t DecodeByAvx2(const uint64_t* w, uint32_t base, uint32_t* out) {
    uint32_t bits = 0;
    for (uint32_t wi = 0; wi < kBitmapWords64; wi++) bits += uint32_t(_mm_popcnt_u64(w[wi]));
    if (bits < kBitmapWords64 * 6) return StepWords(w, base, out);
    uint32_t n = 0;
    __m256i at = _mm256_set1_epi32(int(base));
    const __m256i step = _mm256_set1_epi32(8);
    for (uint32_t wi = 0; wi < kBitmapWords64; wi++) {
        const uint64_t word = w[wi];
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t b = uint32_t(word >> (8 * i)) & 255;
            const __m128i offsets = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kByteOffsets.at[b]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), _mm256_add_epi32(_mm256_cvtepu8_epi32(offsets), at));
            n += uint32_t(_mm_popcnt_u32(b));
            at = _mm256_add_epi32(at, step);
        }
    }
    return n;
}

#define TAVRIX_GATHER_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,avx512vpopcntdq,avx512vl,popcnt")))

// Group g of 16 gathered offsets as numbers from at, written at out.
template <int g>
TAVRIX_GATHER_TARGET inline void PutGroup(__m512i gathered, __m512i at, uint32_t* out) {
    // (The masked forms: the plain ones start from an undefined register,
    // which the compiler's uninitialised-use warning takes for a fault.)
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), gathered, g);
    const __m512i numbers = _mm512_maskz_cvtepu8_epi32(__mmask16(0xFFFF), bytes);
    _mm512_storeu_si512(out + 16 * g, _mm512_add_epi32(numbers, at));
}

// The c numbers of one word, gathered. The groups of 16 a word of the
// page's mean count needs are written without a test, and a test guards
// the rest: a test a word's count would often fail is a coin toss the
// processor guesses wrong, while a group written for nothing costs a store.
template <int kGroups>
TAVRIX_GATHER_TARGET inline void PutWord(__m512i gathered, uint32_t c, __m512i at, uint32_t* out) {
    PutGroup<0>(gathered, at, out);
    if (kGroups >= 2 || c > 16) {
        PutGroup<1>(gathered, at, out);
        if (kGroups >= 4 || c > 32) {
            PutGroup<2>(gathered, at, out);
            PutGroup<3>(gathered, at, out);
        }
    }
}

// The c numbers of one word of a page with few bits a word: the first
// eight widened and written at half width, which costs the shuffle unit
// half the full width's work, and the rest only for the rare word that
// holds more (up to 64 numbers from out + 8, within the slack).
TAVRIX_GATHER_TARGET inline void PutFewWord(__m512i gathered, uint32_t c, __m512i at, uint32_t* out) {
    const __m128i first = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), gathered, 0);
    const __m256i at8 = _mm512_maskz_extracti64x4_epi64(__mmask8(0xF), at, 0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_add_epi32(_mm256_maskz_cvtepu8_epi32(__mmask8(0xFF), first), at8));
    if (c > 8) {
        // The offsets from the ninth on, moved down to the start.
        const __m512i rest =
            _mm512_maskz_permutexvar_epi64(__mmask8(0x7F), _mm512_set_epi64(7, 7, 6, 5, 4, 3, 2, 1), gathered);
        PutGroup<0>(rest, at, out + 8);
        if (c > 24) {
            PutGroup<1>(rest, at, out + 8);
            PutGroup<2>(rest, at, out + 8);
            PutGroup<3>(rest, at, out + 8);
        }
    }
}

template <int kGroups>
TAVRIX_GATHER_TARGET inline void Put(__m512i gathered, uint32_t c, __m512i at, uint32_t* out) {
    if constexpr (kGroups == 0)
        PutFewWord(gathered, c, at, out);
    else
        PutWord<kGroups>(gathered, c, at, out);
}

// A word's set bits gathered as byte offsets in one instruction, widened
// to numbers 16 at a time (8 for kGroups 0). Four words are gathered before
// any is written: a gather takes long to finish, and four issued together
// overlap (half the time of a sparse page, measured, against one word at a
// time).
template <int kGroups>
TAVRIX_GATHER_TARGET inline uint32_t GatherGroups(const uint64_t* w, uint32_t base, uint32_t* out) {
    const __m512i offsets =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
                        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    static_assert(kBitmapWords64 % 4 == 0, "words go four at a time");
    uint32_t n = 0;
    __m512i at = _mm512_set1_epi32(int(base));
    const __m512i step = _mm512_set1_epi32(64);
    for (uint32_t wi = 0; wi < kBitmapWords64; wi += 4) {
        const __m512i g0 = _mm512_maskz_compress_epi8(w[wi], offsets);
        const __m512i g1 = _mm512_maskz_compress_epi8(w[wi + 1], offsets);
        const __m512i g2 = _mm512_maskz_compress_epi8(w[wi + 2], offsets);
        const __m512i g3 = _mm512_maskz_compress_epi8(w[wi + 3], offsets);
        const uint32_t c0 = uint32_t(_mm_popcnt_u64(w[wi]));
        const uint32_t c1 = uint32_t(_mm_popcnt_u64(w[wi + 1]));
        const uint32_t c2 = uint32_t(_mm_popcnt_u64(w[wi + 2]));
        const uint32_t c3 = uint32_t(_mm_popcnt_u64(w[wi + 3]));
        Put<kGroups>(g0, c0, at, out + n);
        n += c0;
        at = _mm512_add_epi32(at, step);
        Put<kGroups>(g1, c1, at, out + n);
        n += c1;
        at = _mm512_add_epi32(at, step);
        Put<kGroups>(g2, c2, at, out + n);
        n += c2;
        at = _mm512_add_epi32(at, step);
        Put<kGroups>(g3, c3, at, out + n);
        n += c3;
        at = _mm512_add_epi32(at, step);
    }
    return n;
}

// Half a group a word while words past 8 bits are rare (a mean of 4.5 or
// less), one while words past 16 are (10 or less), two while words past 32
// are rare or nearly all (40 or less), else all four.
TAVRIX_GATHER_TARGET uint32_t DecodeByGather(const uint64_t* w, uint32_t base, uint32_t* out) {
    const __m512i a = _mm512_add_epi64(_mm512_popcnt_epi64(_mm512_loadu_si512(w)),
                                       _mm512_popcnt_epi64(_mm512_loadu_si512(w + 8)));
    const __m512i b = _mm512_add_epi64(_mm512_popcnt_epi64(_mm512_loadu_si512(w + 16)),
                                       _mm512_popcnt_epi64(_mm512_loadu_si512(w + 24)));
    // The eight lanes folded in halves onto the first.
    const __m512i fold4 = _mm512_set_epi64(3, 2, 1, 0, 7, 6, 5, 4);
    const __m512i fold2 = _mm512_set_epi64(5, 4, 7, 6, 1, 0, 3, 2);
    const __m512i fold1 = _mm512_set_epi64(6, 7, 4, 5, 2, 3, 0, 1);
    __m512i sum = _mm512_add_epi64(a, b);
    for (const __m512i& fold : {fold4, fold2, fold1})
        sum = _mm512_add_epi64(sum, _mm512_maskz_permutexvar_epi64(__mmask8(0xFF), fold, sum));
    const uint32_t bits = uint32_t(_mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(__mmask8(0xF), sum, 0)));
    if (bits <= kBitmapWords64 * 9 / 2) return GatherGroups<0>(w, base, out);
    if (bits <= kBitmapWords64 * 10) return GatherGroups<1>(w, base, out);
    if (bits <= kBitmapWords64 * 40) return GatherGroups<2>(w, base, out);
    return GatherGroups<4>(w, base, out);
}

#endif

// The ways, fastest first; each needs what its processor check asks.
std::vector<DocArrayDecoder> Ways() {
    std::vector<DocArrayDecoder> ways;
#ifdef TAVRIX_DECODE_BYTE_GATHER
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("popcnt"))
        ways.push_back({"gather", DecodeByGather});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
        ways.push_back({"avx2", DecodeByAvx2});
    if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt")) ways.push_back({"bytes", DecodeByBytes});
#endif
    ways.push_back({"steps", DecodeBySteps});
    return ways;
}

// The way every set takes: the fastest, unless a measure asked for another.
DocArrayDecoder& Current() {
    static DocArrayDecoder current = Ways().front();
    return current;
}

}  // namespace

uint32_t DocArray::DecodePage(const uint64_t* w, uint32_t base, uint32_t* out) {
    return Current().decode(w, base, out);
}

const char* DocArrayDecodeWay() { return Current().name; }

std::vector<DocArrayDecoder> DocArrayDecodeWays() { return Ways(); }

bool DocArrayUseDecodeWay(const char* name) {
    for (const DocArrayDecoder& way : Ways()) {
        if (std::string_view(way.name) == name) {
            Current() = way;
            return true;
        }
    }
    return false;
}

uint32_t DocArray::DecodePageBySteps(const uint64_t* w, uint32_t base, uint32_t* out) {
    return DecodeBySteps(w, base, out);
}
