#include "core/BlockPack.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

constexpr int kSymbols = 257;
constexpr int kEndSymbol = 256;
constexpr int kLiteralSymbol = 255;  // model 0 of levels 2 and 3
constexpr int kMaxCodeLength = 16;
constexpr uint32_t kModelBytes = 2080;
constexpr uint32_t kPairEntries = 1024;
constexpr uint32_t kMaxMatch = 256;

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

void InitModel(FreqModel& m, uint16_t interval) {
    for (int s = 0; s < kSymbols; s++) {
        m.count[s] = 1;
        m.rank[s] = uint16_t(s);
        m.symbol[s] = uint16_t(s);
        m.length[s] = 0;
    }
    m.total = kSymbols;
    m.interval = interval;
    m.counter = 0;
    m.adaptive = 1;
    m.root = 0;
}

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

void Halve(FreqModel& m, uint32_t extra) {
    uint32_t sum = 0;
    for (int r = 0; r < kSymbols; r++) {
        m.count[r] = uint16_t((m.count[r] + 1u) / 2);
        sum += m.count[r];
    }
    m.total = uint16_t(sum + extra);
}

void AddWeight(FreqModel& m, int r) {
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
void UpdateRanked(FreqModel& m, int r) {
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

// Fixed codes: the lower part of a split at depth d gets bit d = 0.
bool AssignCodes(FreqModel& m, int a, uint32_t t, int depth, uint32_t code) {
    if (m.count[a] >= t) {
        m.rank[m.symbol[a]] = uint16_t(code);
        m.length[m.symbol[a]] = uint16_t(depth);
        return true;
    }
    if (depth >= kMaxCodeLength) return false;
    uint32_t sum;
    int i = Split(m, a, t, sum);
    return AssignCodes(m, a, sum, depth + 1, code) && AssignCodes(m, i, t - sum, depth + 1, code | (1u << depth));
}

void BuildCodes(FreqModel& m) {
    // Flatter counts give shorter codes; halving ends with all counts 1.
    while (!AssignCodes(m, 0, m.total, 0, 0)) Halve(m, 0);
}

// Answers the node for the range, or -1 when a code would pass 16 bits.
int BuildNode(FreqModel& m, int a, uint32_t t, int depth) {
    if (m.count[a] >= t) return m.symbol[a] + kSymbols;
    if (depth >= kMaxCodeLength) return -1;
    uint32_t sum;
    int i = Split(m, a, t, sum);
    int left = BuildNode(m, a, sum, depth + 1);
    if (left < 0) return -1;
    int right = BuildNode(m, i, t - sum, depth + 1);
    if (right < 0) return -1;
    m.length[i] = uint16_t(left);
    m.rank[i] = uint16_t(right);
    return i;
}

void BuildDecodeTree(FreqModel& m) {
    int root;
    while ((root = BuildNode(m, 0, m.total, 0)) < 0) Halve(m, 0);
    m.root = uint16_t(root);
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

void PutAdaptive(FreqModel& m, BitWriter& w, int s) {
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

void PutSymbol(FreqModel& m, BitWriter& w, int s) {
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
constexpr BlockType kTypes[6] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 0}, {3, 0}};
constexpr uint32_t kBuckets[4] = {4013, 1487, 911, 711};
constexpr uint16_t kIntervals[3] = {3000, 5000, 3000};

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

void InitModels(FreqModel* models, int level) {
    for (int i = 0; i < level; i++) {
        new (&models[i]) FreqModel;
        InitModel(models[i], kIntervals[i]);
    }
}

// ---- Reading ----

class BitReader {
public:
    BitReader(const uint8_t* src, uint32_t len) : p_(src), end_(src + len) {}

    // The next n bits (n <= 32); past the end it answers 0 and marks the
    // stream as run out.
    uint32_t Get(int n) {
        if (bits_ < n) {
            while (bits_ <= 56 && p_ < end_) {
                acc_ |= uint64_t(*p_++) << bits_;
                bits_ += 8;
            }
            if (bits_ < n) {
                out_ = true;
                return 0;
            }
        }
        uint32_t v = uint32_t(acc_ & ((uint64_t(1) << n) - 1));
        acc_ >>= n;
        bits_ -= n;
        return v;
    }
    bool RunOut() const { return out_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t acc_ = 0;
    int bits_ = 0;
    bool out_ = false;
};

// Answers the gamma value, or -1 when the stream runs out or the prefix is
// longer than any code could be.
int32_t GetGamma(BitReader& r) {
    if (r.Get(1)) return 0;
    int k = 1;
    while (r.Get(1) == 0) {
        if (r.RunOut() || ++k > 24) return -1;
    }
    uint32_t v = r.Get(k);
    if (r.RunOut()) return -1;
    return int32_t(v + ((1u << k) - 1));
}

// Answers the symbol, or -1 when the stream runs out.
int GetSymbol(FreqModel& m, BitReader& r) {
    if (!m.adaptive) {
        int node = m.root;
        while (node < kSymbols) {
            uint32_t bit = r.Get(1);
            if (r.RunOut()) return -1;
            node = bit ? m.rank[node] : m.length[node];
        }
        return node - kSymbols;
    }
    int a = 0;
    uint32_t t = m.total;
    while (m.count[a] < t) {
        uint32_t sum;
        int i = Split(m, a, t, sum);
        uint32_t bit = r.Get(1);
        if (r.RunOut()) return -1;
        if (bit) {
            a = i;
            t -= sum;
        } else {
            t = sum;
        }
    }
    int s = m.symbol[a];
    Adapt<false>(m, a);
    return s;
}

// Repeats the n bytes found d back at out (as many as dstCap leaves room
// for); answers how many. Requires: 0 < d <= out.
inline uint32_t CopyMatch(uint8_t* dst, uint32_t out, uint32_t dstCap, uint32_t n, uint32_t d) {
    const uint32_t take = std::min(n, dstCap - out);
    uint8_t* to = dst + out;
    const uint8_t* from = to - d;
    if (d >= take) {
        memcpy(to, from, take);
    } else {
        for (uint32_t k = 0; k < take; k++) to[k] = from[k];  // overlapping: repeat forward
    }
    return take;
}

// The reader of the gamma-coded levels 0 (the stored type's) and 1: bits
// taken eight bytes at a time, gamma codes read by counting zeros, the
// ranked list's new place found by halving. It gives the bytes and answers
// of the general loop below.
class WideBitReader {
public:
    WideBitReader(const uint8_t* src, uint32_t len) : p_(src), end_(src + len) {}

    // Whether n bits (n <= 56) are at hand; the low bits of Peek are next.
    bool Have(int n) {
        if (bits_ >= n) return true;
        Refill();
        return bits_ >= n;
    }
    uint64_t Peek() const { return acc_; }
    void Skip(int n) {
        acc_ >>= n;
        bits_ -= n;
    }

    // The gamma value as GetGamma reads it, -1 where GetGamma answers -1.
    int32_t Gamma() {
        if (Have(49)) {
            // The longest code that reads (24 zeros) lies wholly in the bits
            // at hand, so zeros counted past them answer -1 as the steps would.
            const int k = std::countr_zero(acc_);
            if (k == 0) {
                Skip(1);
                return 0;
            }
            if (k > 24) return -1;
            Skip(k + 1);
            const uint32_t v = uint32_t(acc_ & ((uint64_t(1) << k) - 1));
            Skip(k);
            return int32_t(v + ((1u << k) - 1));
        }
        // Near the end of the stream: a bit at a time.
        if (!Have(1)) return -1;
        const bool one = acc_ & 1;
        Skip(1);
        if (one) return 0;
        int k = 1;
        for (;;) {
            if (!Have(1)) return -1;
            const bool bit = acc_ & 1;
            Skip(1);
            if (bit) break;
            if (++k > 24) return -1;
        }
        if (!Have(k)) return -1;
        const uint32_t v = uint32_t(acc_ & ((uint64_t(1) << k) - 1));
        Skip(k);
        return int32_t(v + ((1u << k) - 1));
    }

private:
    void Refill() {
        if (end_ - p_ >= 8) {
            // Bits above bits_ already held are the same stream bits again.
            uint64_t v;
            memcpy(&v, p_, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            acc_ |= v << bits_;
            p_ += (63 - bits_) >> 3;
            bits_ |= 56;
            return;
        }
        while (bits_ <= 56 && p_ < end_) {
            acc_ |= uint64_t(*p_++) << bits_;
            bits_ += 8;
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// UpdateRanked as the reader needs it: the counts never rise with the rank
// (they start equal, and a count that grows moves above every smaller one),
// so the first rank whose count the grown one passes is found by halving.
// A block's items are too few for a count to wrap.
inline void UpdateRankedRead(FreqModel& m, int r) {
    const uint16_t c = ++m.count[r];
    m.total++;
    int low = 0, high = r;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (m.count[mid] < c) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    if (low != r) {
        std::swap(m.count[low], m.count[r]);
        std::swap(m.symbol[low], m.symbol[r]);
        m.rank[m.symbol[low]] = uint16_t(low);
        m.rank[m.symbol[r]] = uint16_t(r);
    }
}

// The items of a level-0 or, ranked, level-1 block after its header bits:
// UnpackBlock's loop for those levels.
template <bool ranked>
int32_t UnpackGamma(uint8_t* dst, uint32_t dstCap, const uint8_t* src, uint32_t srcLen, FreqModel* m) {
    WideBitReader r(src, srcLen);
    if (!r.Have(3)) return kPackDamaged;
    r.Skip(3);
    uint32_t out = 0;
    for (;;) {
        if (out >= dstCap) return int32_t(out);
        if (!r.Have(9)) {
            // A literal needs all nine bits; a match flag only its own.
            if (!r.Have(1) || !(r.Peek() & 1)) return kPackDamaged;
        } else if (!(r.Peek() & 1)) {
            dst[out++] = uint8_t(r.Peek() >> 1);
            r.Skip(9);
            continue;
        }
        r.Skip(1);
        int32_t v = r.Gamma();
        if (v < 0) return kPackDamaged;
        if constexpr (ranked) {
            if (v > kEndSymbol) v = 0;  // a rank past the list reads as rank 0
            const int rank = v;
            v = m->symbol[rank];
            UpdateRankedRead(*m, rank);
        }
        if (v == kEndSymbol) return int32_t(out);
        if (v > kEndSymbol) return kPackDamaged;
        const uint32_t n = uint32_t(v) + 2;
        uint32_t high = 0;
        if (n >= 3) {
            const int32_t h = r.Gamma();
            if (h < 0 || h > 255) return kPackDamaged;
            high = uint32_t(h);
        }
        if (!r.Have(8)) return kPackDamaged;
        const uint32_t d = (high << 8) | uint32_t(r.Peek() & 0xFF);
        r.Skip(8);
        // A distance of 0 would read bytes not yet produced; no writer makes it.
        if (d == 0 || d > out) return kPackDamaged;
        out += CopyMatch(dst, out, dstCap, n, d);
    }
}

// ---- Match finding ----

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

// Bucket, tag and pair-table index of positions, worked out for a stretch
// of positions at a time (with SSE2 sixteen at once for the stored block
// type's bucket count). The tag is a byte naming the first 3 bytes: ring
// entries whose tag differs from the position's cannot start a match of 3.
template <uint32_t H>
class PositionKeys {
public:
    static constexpr uint32_t kStretch = 128;

    // Keys of positions 0 .. n-1; each needs the two bytes after it.
    PositionKeys(const uint8_t* src, uint32_t n) : src_(src), n_(n) { Fill(0); }

    // The entry of position pos in the arrays below.
    // REQUIRES: pos < n, and no position below one asked before.
    uint32_t At(uint32_t pos) {
        if (pos - base_ >= kStretch) Fill(pos);
        return pos - base_;
    }

    uint16_t hash[kStretch];
    uint16_t pair[kStretch];
    uint8_t tag[kStretch];
    uint8_t fourth[kStretch];  // the byte after the three

private:
    static constexpr uint16_t kTagLow = 0x9E37;   // odd multipliers
    static constexpr uint16_t kTagHigh = 0x9D35;

    void Fill(uint32_t from) {
        base_ = from;
        const uint32_t end = std::min(from + kStretch, n_);
        uint32_t i = 0;
#if defined(__SSE2__)
        if constexpr (H == 711) {
            // x / 711 as (x * 23597) >> 24 for every 16-bit x.
            const __m128i zero = _mm_setzero_si128();
            const __m128i magic = _mm_set1_epi16(short(23597));
            const __m128i buckets = _mm_set1_epi16(short(H));
            const __m128i tagLow = _mm_set1_epi16(short(kTagLow));
            const __m128i tagHigh = _mm_set1_epi16(short(kTagHigh));
            // Sixteen positions read 19 bytes.
            for (; from + i + 16 <= end && from + i + 17 <= n_; i += 16) {
                const uint8_t* at = src_ + from + i;
                const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
                const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
                __m128i tags[2];
                for (int half = 0; half < 2; half++) {
                    const __m128i low = half ? _mm_unpackhi_epi8(b0, b1) : _mm_unpacklo_epi8(b0, b1);
                    const __m128i first = half ? _mm_unpackhi_epi8(b0, zero) : _mm_unpacklo_epi8(b0, zero);
                    const __m128i second = half ? _mm_unpackhi_epi8(b1, zero) : _mm_unpacklo_epi8(b1, zero);
                    const __m128i third = half ? _mm_unpackhi_epi8(b2, zero) : _mm_unpacklo_epi8(b2, zero);
                    const __m128i x = _mm_xor_si128(low, _mm_slli_epi16(third, 4));
                    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(x, magic), 8);
                    const __m128i h = _mm_sub_epi16(x, _mm_mullo_epi16(q, buckets));
                    const __m128i pr = _mm_xor_si128(_mm_slli_epi16(first, 2), second);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + i + 8 * half), h);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(pair + i + 8 * half), pr);
                    tags[half] = _mm_srli_epi16(
                        _mm_xor_si128(_mm_mullo_epi16(low, tagLow), _mm_mullo_epi16(third, tagHigh)), 8);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(tag + i), _mm_packus_epi16(tags[0], tags[1]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(fourth + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3)));
            }
        }
#endif
        for (; from + i < end; i++) {
            const uint8_t* at = src_ + from + i;
            const uint32_t low = uint32_t(at[1]) * 256 + at[0];
            hash[i] = uint16_t((low ^ (uint32_t(at[2]) * 16)) % H);
            pair[i] = uint16_t((uint32_t(at[0]) * 4) ^ at[1]);
            tag[i] = uint8_t(uint16_t(uint16_t(low * kTagLow) ^ uint16_t(at[2] * kTagHigh)) >> 8);
            // The last position has no fourth byte; it is never a candidate.
            fourth[i] = from + i + 1 < n_ ? at[3] : 0;
        }
    }

    const uint8_t* src_;
    uint32_t n_;
    uint32_t base_ = 0;
};

// Bit k set where tags[k] == tag, for k < slots (at most 64); bits above
// may be set as well.
inline uint64_t TagMatches(const uint8_t* tags, uint8_t tag, uint32_t slots) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(char(tag));
    uint64_t mask = 0;
    for (uint32_t i = 0; i < slots; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + i));
        mask |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)))) << i;
    }
    return mask;
#else
    uint64_t mask = 0;
    for (uint32_t k = 0; k < slots; k++) mask |= uint64_t(tags[k] == tag) << k;
    return mask;
#endif
}

inline bool Same3(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Equal leading bytes of a and b, at most 16, in one compare.
inline uint32_t CommonLength16(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    return uint32_t(std::countr_zero(~same));  // 16 when all agree
#else
    return CommonLength(a, b, 16);
#endif
}

// H * R, and R at most 43, for any work area up to 65500 bytes: a ring's
// tags fit one 64-bit mask.
constexpr uint32_t kMaxTaggedSlots = 32768;

// The ring length of the stored block type with the usual work area.
constexpr uint32_t kStoredRing = (kPackWorkSize - kPairEntries * 2) / (2 * kBuckets[3]) - 1;
static_assert(kStoredRing == 43);

// The coding loop for one hash class; H fixed so the bucket hash needs no
// division, and for the stored type the ring length R as well. Each bucket keeps its last R positions in a ring; a head with
// kWrapped set has filled its ring once, else the slots from the head on
// are empty, so the rings need no clearing.
//
// Only a match of 3 or more bytes is ever taken from the rings, so only
// entries that start with the same 3 bytes as the position matter; among
// them the longest wins, the newest on ties. A tag per ring slot, compared
// for a whole ring at once, picks those entries out.
// Answers the position reached.
template <uint32_t H, bool indexInside, uint32_t kRing = 0>
uint32_t PackItems(Packer& packer, const uint8_t* src, uint32_t srcLen, uint32_t dstCap, uint16_t* pairs,
                   uint16_t* heads, uint16_t* rings, uint32_t ringLength) {
    const uint32_t R = kRing ? kRing : ringLength;
    constexpr uint16_t kWrapped = 0x8000;
    // Per ring slot its tag and the fourth byte of its position. Never
    // cleared: bytes past a ring's filled slots are read with the ring but
    // masked off. 64 spare bytes let the last ring be compared whole.
    //
    // The stored type keeps a bucket's tags and fourth bytes in one aligned
    // pair of cache lines (tags first, fourth bytes 64 bytes on); the other
    // types keep each in an array of its own.
    constexpr uint32_t kTagStride = kRing ? 128 : 0;
    const uint32_t tagStride = kRing ? kTagStride : R;
    constexpr uint32_t kFourthsAt = kRing ? 64 : kMaxTaggedSlots + 64;
    alignas(64) uint8_t tagArea[kRing ? H * kTagStride : 2 * (kMaxTaggedSlots + 64)];
    uint8_t* const tags = tagArea;
    uint8_t* const fourths = tagArea + kFourthsAt;
    auto tagSlot = [&](uint32_t h, uint32_t ringSlot) { return h * tagStride + ringSlot; };
    BitWriter& w = packer.Writer();
    const uint32_t n = srcLen - 2;  // the last two bytes are always literals
    PositionKeys<H> keys(src, n);
    auto index = [&](uint32_t p, uint32_t k) {
        const uint32_t h = keys.hash[k];
        const uint32_t head = heads[h];
        rings[h * R + (head & ~kWrapped)] = uint16_t(p);
        const uint32_t slot = tagSlot(h, head & ~kWrapped);
        tags[slot] = keys.tag[k];
        fourths[slot] = keys.fourth[k];
        heads[h] = uint16_t((head & ~kWrapped) + 1 == R ? kWrapped : head + 1);
        pairs[keys.pair[k]] = uint16_t(p);
    };

    uint32_t p = 0;
    while (p < n && w.WholeBytes() < dstCap) {
        const uint8_t* at = src + p;
        const uint32_t reach = std::min(n - p, kMaxMatch);
        const uint32_t k = keys.At(p);
        if constexpr (indexInside) {
            // Inside a run of one byte value (the empty end of a page): the
            // last R positions all went into the run's bucket and fill its
            // ring, and the search below would find length and distance
            // both min(R, reach, run left), the newest of the longest.
            // Taken directly, with the run's positions indexed in bulk.
            if (reach >= 3 && p >= R && at[1] == at[0] && at[2] == at[0] &&
                CommonLength(at - R, at - R + 1, R + 1) == R + 1) {
                const uint32_t len = CommonLength(at - R, at, std::min(R, reach));
                packer.Match(len, len);
                // Positions whose three bytes lie in the run share bucket,
                // tag and pair; the last one or two of the match may not.
                uint32_t m = len;
                while (m > 0 && (src[p + m] != at[0] || src[p + m + 1] != at[0])) --m;
                // The ring holds only run positions, so its tags and fourth
                // bytes are those of these positions already.
                const uint32_t h = keys.hash[k];
                uint16_t* ring = rings + h * R;
                uint32_t head = heads[h] & ~kWrapped;
                uint16_t wrapped = heads[h] & kWrapped;
                // Up to the top of the ring, then on from its bottom.
                const uint32_t first = std::min(m, R - head);
                for (uint32_t i = 0; i < first; i++) ring[head + i] = uint16_t(p + i);
                for (uint32_t i = first; i < m; i++) ring[i - first] = uint16_t(p + i);
                head += m;
                if (head >= R) {
                    head -= R;
                    wrapped = kWrapped;
                }
                heads[h] = uint16_t(wrapped | head);
                // The last of them may have a fourth byte outside the run.
                if (m) fourths[tagSlot(h, (head ? head : R) - 1)] = p + m + 2 < srcLen ? src[p + m + 2] : 0;
                if (m) pairs[keys.pair[k]] = uint16_t(p + m - 1);
                for (uint32_t i = m; i < len; i++) index(p + i, keys.At(p + i));
                p += len;
                continue;
            }
        }
        const uint32_t h = keys.hash[k];
        const uint16_t* ring = rings + h * R;
        const uint32_t head = heads[h] & ~kWrapped;
        const uint64_t filled = (heads[h] & kWrapped) ? (R == 64 ? ~uint64_t(0) : (uint64_t(1) << R) - 1)
                                                       : (uint64_t(1) << head) - 1;
        uint64_t candidates = reach >= 3 && filled ? TagMatches(tags + tagSlot(h, 0), keys.tag[k], R) & filled : 0;
        // The longest wins, the newest (highest position) on ties: the
        // highest key of length << 16 | position, whatever the order in which
        // the entries are tried.
        uint32_t best = 0;
        if (reach >= 16) {
            // Entries whose fourth byte agrees as well come first; when one
            // of them reaches 4, no other entry can match it.
            uint64_t four = candidates & TagMatches(fourths + tagSlot(h, 0), at[3], R);
            while (four) {
                const uint32_t q = ring[std::countr_zero(four)];
                four &= four - 1;
                const uint32_t limit = std::min(p - q, reach);
                uint32_t j = CommonLength16(src + q, at);
                if (j == 16 && limit > 16) j += CommonLength(src + q + 16, at + 16, limit - 16);
                best = std::max(best, std::min(j, limit) << 16 | q);
            }
            if (best < 4 << 16) {
                // Nothing reaches 4: the newest entry of the same 3 bytes at
                // a distance of 3 or more, if any. Newest first: the slots
                // below the head downwards, then those from the head on.
                const uint64_t below = (uint64_t(1) << head) - 1;
                for (uint64_t part : {candidates & below, candidates & ~below}) {
                    while (part) {
                        const uint32_t slot = 63 - uint32_t(std::countl_zero(part));
                        part &= ~(uint64_t(1) << slot);
                        const uint32_t q = ring[slot];
                        if (p - q >= 3 && Same3(src + q, at)) {
                            best = 3 << 16 | q;
                            break;
                        }
                    }
                    if (best >= 3 << 16) break;
                }
            }
        } else {
            // Near the end of the block: every entry, byte by byte.
            while (candidates) {
                const uint32_t q = ring[std::countr_zero(candidates)];
                candidates &= candidates - 1;
                best = std::max(best, CommonLength(src + q, at, std::min(p - q, reach)) << 16 | q);
            }
        }

        uint32_t len = 1;
        if (best >= 3 << 16) {
            len = best >> 16;
            packer.Match(len, p - (best & 0xFFFF));
        } else {
            const uint32_t q = pairs[keys.pair[k]];
            if (src[q] == src[p] && src[q + 1] == src[p + 1] && p - q >= 2 && p - q <= 255 && p + 1 < n) {
                len = 2;
                packer.Match(2, p - q);
            } else {
                packer.Literal(src[p]);
            }
        }

        index(p, k);
        if constexpr (indexInside) {
            for (uint32_t i = 1; i < len; i++) index(p + i, keys.At(p + i));
        }
        p += len;
    }
    return p;
}

}  // namespace

int32_t PackBlock(int type, void* dstv, uint32_t dstCap, const void* srcv, uint32_t srcLen, void* work,
                  uint32_t workSize) {
    if (type < 1 || type > 5) return kPackBadType;
    if (srcLen > kMaxBlockSize || dstCap > kMaxBlockSize) return kPackTooLarge;
    if (workSize < kMinPackWorkSize || workSize > kMaxPackWorkSize) return kPackBadWork;
    if (srcLen < 2) return int32_t(srcLen);

    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    uint8_t* dst = static_cast<uint8_t*>(dstv);
    const int level = kTypes[type].level;
    const int hashClass = kTypes[type].hashClass;
    const uint32_t H = kBuckets[hashClass];
    // The rings take what the work area leaves; their length decides how far
    // back matches reach, and so the stored bytes.
    const uint32_t R = (workSize - (kModelBytes * level + kPairEntries * 2)) / (2 * H) - 1;

    memset(dst, 0, dstCap);
    uint8_t* base = static_cast<uint8_t*>(work);
    FreqModel* models = reinterpret_cast<FreqModel*>(base);
    InitModels(models, level);
    uint16_t* pairs = reinterpret_cast<uint16_t*>(base + kModelBytes * level);
    uint16_t* heads = pairs + kPairEntries;
    uint16_t* rings = heads + H;
    memset(pairs, 0, kPairEntries * 2);
    memset(heads, 0, H * 2);

    Packer packer(level, dst, dstCap, models);
    BitWriter& w = packer.Writer();
    w.Put(uint32_t(level + 4), 3);

    uint32_t p;
    switch (hashClass) {
    case 0:
        p = PackItems<kBuckets[0], false>(packer, src, srcLen, dstCap, pairs, heads, rings, R);
        break;
    case 1:
        p = PackItems<kBuckets[1], true>(packer, src, srcLen, dstCap, pairs, heads, rings, R);
        break;
    case 2:
        p = PackItems<kBuckets[2], true>(packer, src, srcLen, dstCap, pairs, heads, rings, R);
        break;
    default:
        if (R == kStoredRing) {
            p = PackItems<kBuckets[3], true, kStoredRing>(packer, src, srcLen, dstCap, pairs, heads, rings, R);
        } else {
            p = PackItems<kBuckets[3], true>(packer, src, srcLen, dstCap, pairs, heads, rings, R);
        }
        break;
    }

    // The last two bytes are always literals.
    for (p = std::max(p, srcLen - 2); p < srcLen; ++p) packer.Literal(src[p]);
    packer.End();
    uint32_t packed = w.Finish();
    if (packed > dstCap || packed >= srcLen) return int32_t(srcLen);
    return int32_t(packed);
}

namespace {

// One item of a level-0 stream: its input length and distance (0 for a
// literal) and the bits of its code.
struct ParsedItem {
    uint32_t length, distance, bits;
};

// Reads the item whose code starts at bit; false at the end of the block,
// for a damaged code or one that passes packedLength.
inline bool ParseItem(const uint8_t* packed, uint32_t packedLength, uint32_t bit, ParsedItem& item) {
    const uint32_t at = bit >> 3;
    if (at >= packedLength) return false;
    uint64_t v = 0;
    if (packedLength - at >= 8 && std::endian::native == std::endian::little) {
        memcpy(&v, packed + at, 8);
    } else {
        const uint32_t avail = std::min(8u, packedLength - at);
        for (uint32_t i = 0; i < avail; i++) v |= uint64_t(packed[at + i]) << (8 * i);
    }
    v >>= bit & 7;  // at least 57 bits; an item takes at most 43
    uint32_t used;
    if (!(v & 1)) {
        item = {1, 0, 9};
        used = 9;
    } else {
        // Gamma values from the low bits: the length of the code, 0 when its
        // prefix is longer than any value's.
        auto gamma = [](uint64_t bits, uint32_t& value) -> uint32_t {
            const int k = std::countr_zero(bits | (uint64_t(1) << 40));
            if (k > 8) return 0;
            value = uint32_t((bits >> (k + 1)) & ((uint64_t(1) << k) - 1)) + (1u << k) - 1;
            return uint32_t(2 * k + 1);
        };
        uint32_t value, high = 0;
        used = gamma(v >> 1, value);
        if (!used || value >= uint32_t(kEndSymbol)) return false;
        used += 1;
        const uint32_t n = value + 2;
        if (n >= 3) {
            const uint32_t length = gamma(v >> used, high);
            if (!length || high > 255) return false;
            used += length;
        }
        const uint32_t d = high << 8 | uint32_t((v >> used) & 0xFF);
        used += 8;
        if (d == 0) return false;
        item = {n, d, used};
    }
    return uint64_t(bit) + used <= uint64_t(packedLength) * 8;
}

// Codes src[from .. to) without a search: in a run of one byte value as
// many of the run's bytes as lie before, at their own distance (so that the
// empty end of a page stays short), else literals. False once the output
// passes dstCap.
bool PackPlain(Packer& packer, const uint8_t* src, uint32_t from, uint32_t to, uint32_t dstCap,
               class TrailBuilder& trail);
inline bool Same8(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, 8) == 0; }

// Builds the trail of a packing item by item, or a marked stretch of items
// at once; gives up (no trail) when the marks run out.
class TrailBuilder {
public:
    explicit TrailBuilder(PackTrail* trail) : t_(trail) {}

    // An item at input position at whose code starts at bit and which reads
    // from input position reads on.
    void Item(uint32_t at, uint32_t bit, uint32_t reads) {
        if (!t_) return;
        if (items_ == 0 || items_ >= PackTrail::kStep) {
            if (!Open(at, bit)) return;
            low_ = reads;
        }
        low_ = std::min(low_, reads);
        ++items_;
    }
    // Items from a mark to the next of an earlier trail, moved to at and bit.
    void Marked(uint32_t at, uint32_t bit, uint32_t lowest) {
        if (!t_) return;
        if (!Open(at, bit)) return;
        low_ = lowest;
        items_ = PackTrail::kStep;  // the next item opens a mark
    }
    // n literals from input position at on, their codes from bit on.
    void Literals(uint32_t at, uint32_t bit, uint32_t n) {
        while (t_ && n) {
            if (items_ == 0 || items_ >= PackTrail::kStep) {
                if (!Open(at, bit)) return;
                low_ = at;
            }
            const uint32_t take = std::min(n, PackTrail::kStep - items_);
            items_ += take;
            at += take;
            bit += 9 * take;
            n -= take;
        }
    }
    void End(uint32_t at, uint32_t bit) {
        if (!t_) return;
        if (!Open(at, bit)) return;
        t_->lowest[n_ - 1] = uint16_t(at);
        t_->count = n_;
    }

private:
    bool Open(uint32_t at, uint32_t bit) {
        if (n_) t_->lowest[n_ - 1] = uint16_t(low_);
        if (n_ == PackTrail::kMax || bit > 0xFFFF) {
            t_->count = 0;
            t_ = nullptr;
            return false;
        }
        t_->input[n_] = uint16_t(at);
        t_->bits[n_] = uint16_t(bit);
        ++n_;
        items_ = 0;
        return true;
    }

    PackTrail* t_;
    uint32_t n_ = 0, items_ = 0, low_ = 0;
};

bool PackPlain(Packer& packer, const uint8_t* src, uint32_t from, uint32_t to, uint32_t dstCap,
               TrailBuilder& trail) {
    BitWriter& w = packer.Writer();
    for (uint32_t p = from; p < to;) {
        if (w.WholeBytes() >= dstCap) return false;
        uint32_t len = 0;
        if (p >= 2 && src[p] == src[p - 1]) {
            uint32_t before = 1;
            while (before < kMaxMatch && before < p && src[p - 1 - before] == src[p]) ++before;
            if (before >= 2) {
                const uint32_t limit = std::min({before, to - p, kMaxMatch});
                while (len < limit && src[p + len] == src[p]) ++len;
            }
        }
        if (len >= 2) {
            trail.Item(p, w.BitsWritten(), p - len);
            packer.Match(len, len);
            p += len;
        } else {
            // Literals up to the next byte that repeats the one before it,
            // six to a write.
            uint32_t n = 1;
            const uint32_t most = std::min(to - p, 48u);
            while (n < most && src[p + n] != src[p + n - 1]) ++n;
            trail.Literals(p, w.BitsWritten(), n);
            for (uint32_t i = 0; i < n;) {
                const uint32_t take = std::min(n - i, 6u);
                uint64_t bits = 0;
                for (uint32_t j = 0; j < take; ++j) bits |= uint64_t(src[p + i + j]) << (9 * j + 1);
                w.Put(bits, int(9 * take));
                i += take;
            }
            p += n;
        }
    }
    return true;
}

}  // namespace

bool TracePackedItems(const void* packedv, uint32_t packedLength, uint32_t srcLen, PackTrail& trail) {
    trail.count = 0;
    const uint8_t* packed = static_cast<const uint8_t*>(packedv);
    if (srcLen > PackTrail::kMaxInput || packedLength == 0 || packedLength > kMaxBlockSize || (packed[0] & 7) != 4)
        return false;
    uint32_t bit = 3, out = 0, items = 0, count = 0, low = 0;
    while (out < srcLen) {
        if (items % PackTrail::kStep == 0) {
            if (count + 1 >= PackTrail::kMax) return false;
            if (count) trail.lowest[count - 1] = uint16_t(low);
            trail.input[count] = uint16_t(out);
            trail.bits[count] = uint16_t(bit);
            low = out;
            ++count;
        }
        ParsedItem item;
        if (!ParseItem(packed, packedLength, bit, item) || item.distance > out || item.length > srcLen - out)
            return false;
        if (item.distance) low = std::min(low, out - item.distance);
        out += item.length;
        bit += item.bits;
        ++items;
        if (bit > 0xFFFF) return false;
    }
    if (count) trail.lowest[count - 1] = uint16_t(low);
    trail.input[count] = uint16_t(srcLen);
    trail.bits[count] = uint16_t(bit);
    trail.lowest[count] = uint16_t(srcLen);
    trail.count = count + 1;
    return true;
}

int32_t PackBlockSplice(void* dstv, uint32_t dstCap, const void* srcv, uint32_t srcLen, void* work,
                        uint32_t workSize, const PackSplicing* earlier, PackTrail* trail) {
    if (trail) trail->count = 0;
    uint8_t* dst = static_cast<uint8_t*>(dstv);
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    auto whole = [&] {
        const int32_t r = PackBlock(kStoredBlockType, dst, dstCap, src, srcLen, work, workSize);
        if (trail && r > 0 && uint32_t(r) < srcLen) TracePackedItems(dst, uint32_t(r), srcLen, *trail);
        return r;
    };
    const PackTrail* old = earlier ? earlier->trail : nullptr;
    if (!old || old->count < 2 || old->input[old->count - 1] != srcLen || srcLen < 16 ||
        srcLen > PackTrail::kMaxInput || dstCap > kMaxBlockSize || workSize < kMinPackWorkSize ||
        workSize > kMaxPackWorkSize || earlier->packedLength > kMaxBlockSize)
        return whole();
    // Marks in order and within the earlier packing, so that every bit
    // copied lies in it.
    for (uint32_t i = 1; i < old->count; ++i)
        if (old->input[i] <= old->input[i - 1] || old->bits[i] <= old->bits[i - 1]) return whole();
    if (old->bits[old->count - 1] > uint64_t(earlier->packedLength) * 8) return whole();
    const uint8_t* was = earlier->image;
    const uint32_t L = srcLen;

    // The stretches of src that hold bytes of the earlier block, each at its
    // shift (a position here less its place there). Bytes outside them are
    // coded afresh; when that is more than a little, the block is packed
    // whole.
    struct Stretch {
        uint32_t from, to;
        int32_t shift;
    };
    constexpr uint32_t kMaxStretches = 64;
    constexpr uint32_t kMinStretch = 16;  // shorter agreements count as changed
    constexpr uint32_t kMaxChanged = 1024;
    Stretch stretches[kMaxStretches];
    uint32_t count = 0, changed = 0;
    // Bytes agreeing from x on at shift s (x - s must lie in the earlier block).
    auto agreeing = [&](uint32_t x, int32_t s) {
        const uint32_t n = uint32_t(std::min<int64_t>(L, int64_t(L) + s)) - x;
        const uint8_t* a = src + x;
        const uint8_t* b = was + (x - s);
        uint32_t j = 0;
#if defined(__SSE2__)
        for (; j + 16 <= n; j += 16) {
            const uint32_t same = uint32_t(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)))));
            if (same != 0xFFFF) return j + uint32_t(std::countr_zero(~same));
        }
#endif
        return j + CommonLength(a + j, b + j, n - j);
    };
    // The earlier block's 8-byte stretches at multiples of 8, by a hash of
    // their bytes (the first one wins); made when first needed.
    constexpr uint32_t kAnchorSlots = 1024;
    uint16_t anchors[kAnchorSlots];
    bool anchored = false;
    auto anchorOf = [](const uint8_t* at) {
        uint64_t v;
        memcpy(&v, at, 8);
        return uint32_t((v * 0x9E3779B97F4A7C15ull) >> 54);
    };
    // How far the used part of the block moved: where its last byte other
    // than the last byte value went. Bytes put in or taken out move what
    // follows them by that much, so the earlier bytes go on there often.
    auto usedEnd = [L](const uint8_t* b) {
        const uint8_t fill = b[L - 1];
        const uint64_t words = fill * 0x0101010101010101ull;
        uint32_t e = L;
        for (uint64_t v; e >= 8; e -= 8) {
            memcpy(&v, b + e - 8, 8);
            if (v != words) break;
        }
        while (e > 0 && b[e - 1] == fill) --e;
        return e;
    };
    const int32_t endShift = int32_t(usedEnd(src)) - int32_t(usedEnd(was));
    uint32_t x = 0;
    int32_t s = 0;
    while (x < L) {
        if (int64_t(x) - s >= 0 && int64_t(x) - s < int64_t(L)) {
            const uint32_t e = x + agreeing(x, s);
            if (e - x >= kMinStretch || (e == L && e > x)) {
                if (count == kMaxStretches) return whole();
                stretches[count++] = {x, e, s};
                x = e;
                continue;
            }
        }
        // Where the earlier bytes go on: at the same shift (a stretch
        // changed in place), else where an anchor says.
        if (!anchored) {
            memset(anchors, 0, sizeof anchors);
            for (uint32_t o = (L - 8) & ~7u; o + 8 <= L; o -= 8) {
                anchors[anchorOf(was + o)] = uint16_t(o + 1);
                if (o == 0) break;
            }
            anchored = true;
        }
        uint32_t y = x + 1;
        int32_t found = INT32_MIN;
        for (; y + 8 <= L && y - x + changed <= kMaxChanged; ++y) {
            bool tried = false;
            for (const int32_t t : {s, endShift}) {
                if (tried && t == s) break;
                tried = true;
                if (int64_t(y) - t >= 0 && int64_t(y) - t + 8 <= int64_t(L) && Same8(src + y, was + (y - t)) &&
                    agreeing(y, t) >= kMinStretch) {
                    found = t;
                    break;
                }
            }
            if (found != INT32_MIN) break;
            const uint32_t o = anchors[anchorOf(src + y)];
            if (o && Same8(src + y, was + (o - 1)) && agreeing(y, int32_t(y) - int32_t(o - 1)) >= kMinStretch) {
                found = int32_t(y) - int32_t(o - 1);
                break;
            }
        }
        if (found == INT32_MIN) y = L;
        changed += y - x;
        if (changed > kMaxChanged) return whole();
        x = y;
        s = found;
    }

    Packer packer(0, dst, dstCap, nullptr);
    BitWriter& w = packer.Writer();
    w.Put(4, 3);  // level 0
    TrailBuilder marks(trail);
    const uint8_t* packed = earlier->packed;
    const uint32_t packedLength = earlier->packedLength;
    const uint32_t last = old->count - 1;  // the end
    uint32_t done = 0;  // bytes of src coded
    for (uint32_t k = 0; k < count; ++k) {
        const Stretch& st = stretches[k];
        const uint32_t oa = uint32_t(int64_t(st.from) - st.shift), ob = uint32_t(int64_t(st.to) - st.shift);
        // The first earlier item that starts at or after oa: from the last
        // mark at or before it.
        uint32_t m = uint32_t(std::upper_bound(old->input, old->input + last, uint16_t(oa)) - old->input) - 1;
        uint32_t o = old->input[m], bit = old->bits[m];
        ParsedItem it;
        while (o < oa) {
            if (!ParseItem(packed, packedLength, bit, it)) return whole();
            o += it.length;
            bit += it.bits;
        }
        if (o >= ob) continue;
        if (!PackPlain(packer, src, done, uint32_t(int64_t(o) + st.shift), dstCap, marks)) return int32_t(srcLen);
        while (m < last && old->input[m] < o) ++m;  // the next mark
        // Earlier items that lie in the stretch and read only bytes that are
        // unchanged here are copied; the items from one mark to the next at
        // once when all they read lies in the stretch.
        uint32_t copyFrom = bit;
        for (;;) {
            const uint32_t here = uint32_t(int64_t(o) + st.shift);
            const uint32_t bitHere = w.BitsWritten() + (bit - copyFrom);
            if (m < last && old->input[m] == o) {
                if (old->input[m + 1] <= ob && old->lowest[m] >= oa) {
                    marks.Marked(here, bitHere, uint32_t(int64_t(old->lowest[m]) + st.shift));
                    o = old->input[m + 1];
                    bit = old->bits[m + 1];
                    ++m;
                    continue;
                }
                ++m;
            }
            if (o >= ob || !ParseItem(packed, packedLength, bit, it) || it.length > ob - o) break;
            const bool keeps = it.distance == 0 || o - it.distance >= oa ||
                               (it.distance <= here && SameBytes(src + here - it.distance, src + here, it.length,
                                                                 L - here));
            if (keeps) {
                marks.Item(here, bitHere, here - it.distance);
            } else {
                if (bit != copyFrom) w.PutBits(packed, packedLength, copyFrom, bit - copyFrom);
                if (!PackPlain(packer, src, here, here + it.length, dstCap, marks)) return int32_t(srcLen);
                copyFrom = bit + it.bits;
            }
            o += it.length;
            bit += it.bits;
        }
        if (bit != copyFrom) w.PutBits(packed, packedLength, copyFrom, bit - copyFrom);
        done = uint32_t(int64_t(o) + st.shift);
        if (w.WholeBytes() >= dstCap) return int32_t(srcLen);
    }
    if (!PackPlain(packer, src, done, L, dstCap, marks)) return int32_t(srcLen);
    marks.End(L, w.BitsWritten());
    packer.End();
    const uint32_t length = w.Finish();
    if (length > dstCap || length >= srcLen) {
        if (trail) trail->count = 0;
        return int32_t(srcLen);
    }
    return int32_t(length);
}

int32_t UnpackBlock(void* dstv, uint32_t dstCap, const void* srcv, uint32_t srcLen, void* work,
                    uint32_t workSize) {
    if (workSize < kMinUnpackWorkSize) return kPackBadWork;
    if (srcLen > kMaxBlockSize) return kPackTooLarge;
    if (srcLen == 0) return kPackDamaged;
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    uint8_t* dst = static_cast<uint8_t*>(dstv);
    if (!(src[0] & 4)) return kPackBadType;

    const int level = (src[0] & 7) - 4;
    FreqModel* models = reinterpret_cast<FreqModel*>(work);
    InitModels(models, level);
    if (level == 0) return UnpackGamma<false>(dst, dstCap, src, srcLen, nullptr);
    if (level == 1) return UnpackGamma<true>(dst, dstCap, src, srcLen, models);

    BitReader r(src, srcLen);
    r.Get(3);
    uint32_t out = 0;
    for (;;) {
        if (out >= dstCap) return int32_t(out);

        uint32_t n;  // match length; 0 for a literal
        if (level >= 2) {
            int s = GetSymbol(models[0], r);
            if (s < 0) return kPackDamaged;
            if (s == kEndSymbol) return int32_t(out);
            if (s == kLiteralSymbol) {
                int b = level == 3 ? GetSymbol(models[2], r) : int(r.Get(8));
                if (b < 0 || b > 255 || r.RunOut()) return kPackDamaged;
                dst[out++] = uint8_t(b);
                continue;
            }
            n = uint32_t(s) + 2;
        } else {
            uint32_t flag = r.Get(1);
            if (r.RunOut()) return kPackDamaged;
            if (flag == 0) {
                uint32_t b = r.Get(8);
                if (r.RunOut()) return kPackDamaged;
                dst[out++] = uint8_t(b);
                continue;
            }
            int32_t v = GetGamma(r);
            if (v < 0) return kPackDamaged;
            if (level == 1) {
                FreqModel& m = models[0];
                if (v > kEndSymbol) v = 0;  // a rank past the list reads as rank 0
                int rank = v;
                v = m.symbol[rank];
                UpdateRanked(m, rank);
            }
            if (v == kEndSymbol) return int32_t(out);
            if (v > kEndSymbol) return kPackDamaged;
            n = uint32_t(v) + 2;
        }

        uint32_t high = 0;
        if (n >= 3) {
            int32_t h = level >= 2 ? GetSymbol(models[1], r) : GetGamma(r);
            if (h < 0 || h > 255) return kPackDamaged;
            high = uint32_t(h);
        }
        uint32_t d = (high << 8) | r.Get(8);
        if (r.RunOut()) return kPackDamaged;
        // A distance of 0 would read bytes not yet produced; no writer makes it.
        if (d == 0 || d > out) return kPackDamaged;
        out += CopyMatch(dst, out, dstCap, n, d);
    }
}
