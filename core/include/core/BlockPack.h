// The block coder: LZ77-style matches inside one block of at most 65000
// bytes, coded with a fixed prefix code (level 0) or with adaptive frequency
// models that freeze into fixed codes (levels 1-3). Stored volumes, archives
// and dictionaries hold such blocks, so the bit layout never changes.
//
// Block types (type: hash class, level): 1: 1,1  2: 2,2  3: 3,3  4: 0,0
// 5: 3,0. Everything this system writes uses type 5; the reader takes every
// level.
//
// Neither function throws or allocates. Results are negative on failure; a
// caller that keeps them in 16 bits sees the failures as 0xFFFC-0xFFFF.
#pragma once

#include <cstdint>

constexpr uint32_t kMaxBlockSize = 65000;     // largest block, packed or not
constexpr uint32_t kPackWorkSize = 65000;     // work area every caller passes
constexpr uint32_t kMinPackWorkSize = 18432;  // PackBlock's work area limits
constexpr uint32_t kMaxPackWorkSize = 65500;
constexpr uint32_t kMinUnpackWorkSize = 7168;
constexpr int kStoredBlockType = 5;           // the type every stored block uses

enum : int32_t {
    kPackDamaged = -1,    // UnpackBlock: the packed stream is damaged
    kPackBadType = -2,    // PackBlock: unknown type; UnpackBlock: block not packed
    kPackTooLarge = -3,   // a length above 65000
    kPackBadWork = -4,    // work area size outside its limits
};

// Packs src[0..srcLen) into dst. Answers the packed length (1 .. srcLen-1),
// or srcLen when packing gains nothing (the caller then stores the bytes as
// they are; also for srcLen 0 and 1, when nothing is written), or
// kPackBadType / kPackTooLarge (srcLen or dstCap above 65000) / kPackBadWork
// (workSize outside 18432..65500). dst[0..dstCap) is cleared first; nothing
// past dstCap is ever written.
// REQUIRES: work is aligned for uint16_t and holds workSize bytes; its size
// decides how far back matches are searched, so callers pass kPackWorkSize
// to get the stored bytes every other writer produces.
int32_t PackBlock(int type, void* dst, uint32_t dstCap, const void* src, uint32_t srcLen, void* work,
                  uint32_t workSize);

// Unpacks a block into dst, where dstCap is the expected unpacked length.
// Answers the bytes written (at most dstCap, whatever the input), or
// kPackBadType when the block is not packed (bit value 4 of src[0] clear),
// kPackBadWork (workSize below 7168), kPackTooLarge (srcLen above 65000),
// kPackDamaged (a damaged stream).
// REQUIRES: work is aligned for uint16_t and holds workSize bytes.
int32_t UnpackBlock(void* dst, uint32_t dstCap, const void* src, uint32_t srcLen, void* work, uint32_t workSize);

// Marked items of a packing of the stored type, for the next packing of
// the same block: where each marked item starts in the input and in the
// output, and the lowest input position that it or any item up to the next
// mark reads. At most kStep items lie from one mark to the next. The last
// mark is the end: the input length and the bits of the items.
struct PackTrail {
    static constexpr uint32_t kStep = 16;
    static constexpr uint32_t kMaxInput = 4096;
    static constexpr uint32_t kMax = 2 * (kMaxInput / kStep) + 2;
    uint32_t count = 0;  // 0: no trail (the block cannot be spliced)
    uint16_t input[kMax];
    uint16_t bits[kMax];
    uint16_t lowest[kMax];
};

// Fills trail from a packing of the stored type (packed[0..packedLength)) of
// a block of srcLen bytes, at most kMaxInput. False, with no trail, for
// another type or length or a damaged stream.
bool TracePackedItems(const void* packed, uint32_t packedLength, uint32_t srcLen, PackTrail& trail);

// An earlier block of the same length, its packing of the stored type and
// the trail of that packing.
struct PackSplicing {
    const uint8_t* image;
    const uint8_t* packed;
    uint32_t packedLength;
    const PackTrail* trail;
};

// Packs src as the stored type for a block that differs from an earlier one
// in a few stretches, each perhaps moving what follows: the earlier items
// whose bytes and sources are unchanged are copied bit for bit, the rest is
// coded without a search (literals, and runs of one byte as matches). Work
// in proportion to the changed stretches, not to the block. When more than
// a little changed, or nothing earlier fits, the block is packed as
// PackBlock packs it. The bytes may differ from PackBlock's and be longer;
// they unpack to src all the same. Answers as PackBlock does. trail, when
// given, receives the trail of this packing (none when the answer is not
// below srcLen).
// REQUIRES: work as for PackBlock; earlier, when given, is of srcLen bytes.
int32_t PackBlockSplice(void* dst, uint32_t dstCap, const void* src, uint32_t srcLen, void* work,
                        uint32_t workSize, const PackSplicing* earlier, PackTrail* trail);
