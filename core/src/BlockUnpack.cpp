// UnpackBlock: the bit reader, the fast loop of the gamma-coded levels and
// the general loop of the model-coded ones. It trusts nothing in the input.
#include <algorithm>
#include <cstring>

#include "BlockPackCoder.h"

using namespace block_pack;

namespace {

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

}  // namespace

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
