// The block coder's private parts: its frequency models, the bit writer and
// the item coder, and the byte compares that the packer and the splicer
// share. Kept inline so that each coding loop compiles as one piece.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/BlockPack.h"

// Block layout: 3 header bits (level + 4), then items, each coded by level:
//
//   item          level 0                 level 1                 levels 2, 3
//   literal       0, byte(8)              as level 0              m0(255), byte: m2 (3) or 8 bits (2)
//   match n, d    1, G(n-2), [G(d>>8)],   1, G(rank of n-2),      m0(n-2), [m1(d>>8)], d&255 (8)
//                 d&255 (8)               then as level 0
//   end           1, G(256)               1, G(rank of 256)       m0(256)
//
// G is the gamma code below; [..] only for n >= 3 (a match of 2 is always
// closer than 256). Bits go least significant first within each byte.

namespace block_pack {

inline constexpr int kSymbols = 257;
inline constexpr int kEndSymbol = 256;
inline constexpr int kLiteralSymbol = 255;  // model 0 of levels 2 and 3
inline constexpr int kMaxCodeLength = 16;
inline constexpr uint32_t kModelBytes = 2080;
inline constexpr uint32_t kPairEntries = 1024;
inline constexpr uint32_t kMaxMatch = 256;

// An adaptive model over 257 symbols. Counts are kept in non-increasing order
// of rank; total is always their sum. In an encoder's fixed mode rank[] holds
// each symbol's code and length[] its code length; in a decoder's fixed mode
// rank[] and length[] are the right and left children of the code tree,
// whose inner nodes are named by their split rank (1-256) and whose leaves
// are symbol + 257.
struct FreqModel {
    uint16_t total;
    uint16_t count[kSymbols];
    uint16_t rank[kSymbols];
    uint16_t symbol[kSymbols];
    uint16_t interval;  // symbols that adapt the model
    uint16_t counter;   // symbols coded so far
    uint16_t adaptive;
    uint16_t root;
    uint16_t length[kSymbols];
};
static_assert(sizeof(FreqModel) <= kModelBytes, "a model fits its slot of the work area");

void InitModel(FreqModel& m, uint16_t interval);
// Fixed codes for an encoder, or the code tree for a decoder, from the
// model's counts; halved until no code passes 16 bits.
void BuildCodes(FreqModel& m);
void BuildDecodeTree(FreqModel& m);

// Split of the rank range starting at a whose counts sum to t: the lower part
// [a, i) is the shortest run reaching half of t. The ranks are in
// non-increasing order of count, so the upper part is never empty; the bound
// only guards against a broken model.
inline int Split(const FreqModel& m, int a, uint32_t t, uint32_t& sum) {
    uint32_t half = t / 2;
    uint32_t s = 0;
    int i = a;
    while (s < half && i < kSymbols) s += m.count[i++];
    sum = s;
    return i;
}

inline void Halve(FreqModel& m, uint32_t extra) {
    uint32_t sum = 0;
    for (int r = 0; r < kSymbols; r++) {
        m.count[r] = uint16_t((m.count[r] + 1u) / 2);
        sum += m.count[r];
    }
    m.total = uint16_t(sum + extra);
}

inline void AddWeight(FreqModel& m, int r) {
    m.total = uint16_t(m.total + 32);
    if (m.total >= 65502) Halve(m, 32);
    uint16_t c = uint16_t(m.count[r] + 32);
    uint16_t s = m.symbol[r];
    int j = r;
    // An equal count above stops the move, so the older symbol stays ahead.
    while (j > 0 && m.count[j - 1] < c) {
        m.count[j] = m.count[j - 1];
        m.symbol[j] = m.symbol[j - 1];
        m.rank[m.symbol[j]] = uint16_t(j);
        j--;
    }
    m.count[j] = c;
    m.symbol[j] = s;
    m.rank[s] = uint16_t(j);
}

// The ranked list of level 1: counts grow by one and a symbol swaps with the
// first rank whose count it passes. It never halves and never freezes.
inline void UpdateRanked(FreqModel& m, int r) {
    m.count[r]++;
    m.total++;
    uint16_t c = m.count[r];
    int j = r;
    while (j > 0 && m.count[j - 1] < c) j--;
    if (j != r) {
        std::swap(m.count[j], m.count[r]);
        std::swap(m.symbol[j], m.symbol[r]);
        m.rank[m.symbol[j]] = uint16_t(j);
        m.rank[m.symbol[r]] = uint16_t(r);
    }
}

// After each adaptively coded symbol: the first `interval` adapt the model,
// the next one freezes it.
template <bool encoder>
void Adapt(FreqModel& m, int r) {
    if (m.counter < m.interval) {
        AddWeight(m, r);
    } else {
        if constexpr (encoder) {
            BuildCodes(m);
        } else {
            BuildDecodeTree(m);
        }
        m.adaptive = 0;
    }
    m.counter++;
}

// ---- Writing ----

class BitWriter {
public:
    BitWriter(uint8_t* dst, uint32_t cap) : dst_(dst), cap_(cap) {}

    // Appends the low n bits of v (n <= 56), least significant first.
    void Put(uint64_t v, int n) {
        acc_ |= v << bits_;
        bits_ += n;
        if (bits_ < 8) return;
        const int whole = bits_ >> 3;
        if (pos_ + 8 <= cap_) {
            // Bytes past the whole ones go out as zeros, as the cleared
            // destination already holds, and are written again later.
            if constexpr (std::endian::native == std::endian::little) {
                memcpy(dst_ + pos_, &acc_, 8);
            } else {
                for (int i = 0; i < 8; i++) dst_[pos_ + i] = uint8_t(acc_ >> (8 * i));
            }
            pos_ += whole;
        } else {
            for (int i = 0; i < whole; i++) Emit(uint8_t(acc_ >> (8 * i)));
        }
        acc_ >>= 8 * whole;  // whole is at most 7
        bits_ &= 7;
    }
    // Appends count bits of from, starting at bit first; from holds
    // fromLength bytes.
    void PutBits(const uint8_t* from, uint32_t fromLength, uint32_t first, uint32_t count) {
        if constexpr (std::endian::native == std::endian::little) {
            // 56 bits (7 whole bytes out) at a time from one load while 8
            // bytes can be read and written.
            while (count >= 56 && (first >> 3) + 8 <= fromLength && pos_ + 8 <= cap_) {
                uint64_t v;
                memcpy(&v, from + (first >> 3), 8);
                acc_ |= ((v >> (first & 7)) & ((uint64_t(1) << 56) - 1)) << bits_;
                memcpy(dst_ + pos_, &acc_, 8);
                pos_ += 7;
                acc_ >>= 56;
                first += 56;
                count -= 56;
            }
        }
        while (count) {
            const uint32_t take = std::min(count, 48u);
            const uint32_t at = first >> 3;
            uint64_t v = 0;
            // At most 7 bytes: a code ends within the earlier block.
            const uint32_t bytes = ((first & 7) + take + 7) >> 3;
            for (uint32_t i = 0; i < bytes; i++) v |= uint64_t(from[at + i]) << (8 * i);
            Put((v >> (first & 7)) & ((uint64_t(1) << take) - 1), int(take));
            first += take;
            count -= take;
        }
    }
    uint32_t WholeBytes() const { return pos_; }
    uint32_t BitsWritten() const { return pos_ * 8 + uint32_t(bits_); }
    // Bytes touched, a partly used last byte included.
    uint32_t Finish() {
        if (bits_ > 0) {
            Emit(uint8_t(acc_));
            acc_ = 0;
            bits_ = 0;
        }
        return pos_;
    }

private:
    void Emit(uint8_t b) {
        // Past the destination the length is still counted; the block is
        // then stored unpacked.
        if (pos_ < cap_) dst_[pos_] = b;
        pos_++;
    }

    uint8_t* dst_;
    uint32_t cap_;
    uint32_t pos_ = 0;  // whole bytes written
    uint64_t acc_ = 0;  // bits not yet written
    int bits_ = 0;
};

// The gamma code of v (0..256) in the low bits, and its length.
inline uint32_t Gamma(uint32_t v, int& length) {
    const int k = int(std::bit_width(v + 1)) - 1;  // floor(log2(v + 1)), 0..8
    // k zeros, a one, then k bits of the offset: 2k + 1 bits.
    length = 2 * k + 1;
    return (1u << k) | ((v + 1 - (1u << k)) << (k + 1));
}

inline void PutGamma(BitWriter& w, uint32_t v) {
    int length;
    const uint32_t code = Gamma(v, length);
    w.Put(code, length);
}

inline void PutAdaptive(FreqModel& m, BitWriter& w, int s) {
    int r = m.rank[s];
    int a = 0;
    uint32_t t = m.total;
    while (m.count[a] < t) {
        uint32_t sum;
        int i = Split(m, a, t, sum);
        if (r < i) {
            w.Put(0, 1);
            t = sum;
        } else {
            w.Put(1, 1);
            a = i;
            t -= sum;
        }
    }
    Adapt<true>(m, r);
}

inline void PutSymbol(FreqModel& m, BitWriter& w, int s) {
    if (m.adaptive) {
        PutAdaptive(m, w, s);
    } else {
        w.Put(m.rank[s], m.length[s]);
    }
}

struct BlockType {
    int hashClass;
    int level;
};
inline constexpr BlockType kTypes[6] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 0}, {3, 0}};
inline constexpr uint32_t kBuckets[4] = {4013, 1487, 911, 711};
inline constexpr uint16_t kIntervals[3] = {3000, 5000, 3000};

class Packer {
public:
    Packer(int level, uint8_t* dst, uint32_t dstCap, FreqModel* models)
        : level_(level), w_(dst, dstCap), models_(models) {}

    BitWriter& Writer() { return w_; }

    [[gnu::always_inline]] void Literal(uint8_t b) {
        if (level_ >= 2) {
            PutSymbol(models_[0], w_, kLiteralSymbol);
            if (level_ == 3) {
                PutSymbol(models_[2], w_, b);
            } else {
                w_.Put(b, 8);
            }
        } else {
            w_.Put(uint32_t(b) << 1, 9);  // bit 0, then the byte
        }
    }

    [[gnu::always_inline]] void Match(uint32_t n, uint32_t d) {
        if (level_ >= 2) {
            PutSymbol(models_[0], w_, int(n - 2));
            if (n >= 3) PutSymbol(models_[1], w_, int(d >> 8));
        } else if (level_ == 0) {
            // Flag, length, distance: one write of at most 43 bits.
            int lengthBits;
            uint64_t bits = uint64_t(Gamma(n - 2, lengthBits)) << 1 | 1;
            int count = 1 + lengthBits;
            if (n >= 3) {
                int highBits;
                bits |= uint64_t(Gamma(d >> 8, highBits)) << count;
                count += highBits;
            }
            w_.Put(bits | uint64_t(d & 0xFF) << count, count + 8);
            return;
        } else {
            w_.Put(1, 1);
            LengthValue(n - 2);
            if (n >= 3) PutGamma(w_, d >> 8);
        }
        w_.Put(d & 0xFF, 8);
    }

    void End() {
        if (level_ >= 2) {
            PutSymbol(models_[0], w_, kEndSymbol);
        } else {
            w_.Put(1, 1);
            LengthValue(kEndSymbol);
        }
    }

private:
    void LengthValue(uint32_t v) {
        if (level_ == 0) {
            PutGamma(w_, v);
            return;
        }
        FreqModel& m = models_[0];
        int r = m.rank[v];
        PutGamma(w_, uint32_t(r));
        UpdateRanked(m, r);
    }

    int level_;
    BitWriter w_;
    FreqModel* models_;
};

inline void InitModels(FreqModel* models, int level) {
    for (int i = 0; i < level; i++) {
        new (&models[i]) FreqModel;
        InitModel(models[i], kIntervals[i]);
    }
}

// ---- Compares ----

// Equal leading bytes of a and b, at most limit; compares a word at a time.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t j = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (j + 8 <= limit) {
            uint64_t x, y;
            memcpy(&x, a + j, 8);
            memcpy(&y, b + j, 8);
            if (uint64_t d = x ^ y) return j + uint32_t(std::countr_zero(d) >> 3);
            j += 8;
        }
    }
    while (j < limit && a[j] == b[j]) j++;
    return j;
}

// Whether a[0..len) == b[0..len), where room bytes may be read from b on
// (a lies before b).
inline bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t len, uint32_t room) {
    if constexpr (std::endian::native == std::endian::little) {
        if (len < 8 && room >= 8) {
            uint64_t x, y;
            memcpy(&x, a, 8);
            memcpy(&y, b, 8);
            return ((x ^ y) & ((uint64_t(1) << (8 * len)) - 1)) == 0;
        }
    }
    return CommonLength(a, b, len) == len;
}

}  // namespace block_pack
