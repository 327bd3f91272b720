// PackBlockSplice and TracePackedItems: a block packed again after a small
// change keeps the earlier packing's unchanged items bit for bit.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BlockPackCoder.h"

using namespace block_pack;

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
