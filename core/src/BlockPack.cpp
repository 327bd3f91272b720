// PackBlock: the packer's match search over hashed rings of earlier
// positions, and its coding loop.
//
// INVARIANTS
//
// 1. A packed block opens with its level + 4 in the low three bits, so bit
//    value 4 of its first byte tells a packed block from a stored one; its
//    items end with the end code, and the bits after it in the last byte
//    are zero.
// 2. A packing is 1 .. srcLen-1 bytes and fits dstCap; one that would not
//    shrink the block is answered with srcLen and the bytes are stored as
//    they are. Nothing past dstCap is written, not even while a packing
//    that will not fit is still being counted.
// 3. Every match reads bytes the unpacker has already produced: distance
//    1 .. position, length 2 .. 256, a match of 2 closer than 256.
//    PackBlock codes the last two bytes of a block as literals.
// 4. The models of levels 1-3 change only by the symbols coded, the same
//    way in the packer and the unpacker, and a frozen model's codes are at
//    most 16 bits: both sides step through the same model states.
// 5. The same bytes, type and work area always pack to the same bytes
//    (stored volumes, archives and dictionaries rely on it). A splice may
//    pack to other bytes, longer ones too, but they unpack to the same
//    block, and the trail it leaves describes that packing only.
// 6. UnpackBlock trusts nothing in the input: it writes at most dstCap
//    bytes, reads none past srcLen, and answers kPackDamaged for a stream
//    no packer writes.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BlockPackCoder.h"

using namespace block_pack;

namespace {

// ---- Match finding ----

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
