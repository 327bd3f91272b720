// The stored layout of B-tree pages, written once for the page reader, the
// page writer and every key class.
//
// All numbers are little-endian.
//
// Page, 4096 bytes in memory (8192 while an over-full page waits for its
// split); the first 4089 are stored:
//   offset size  meaning
//   0      u16   attribute number of the tree
//   2      u16   area number of the tree (0xFFFF: trees of the whole volume)
//   4      i16   key count n
//   6      byte  0: leaf; 1: inner page
//   7      ...   key area, laid out by the key class
// A key class keeps its used key area within 4082 bytes from offset 7; an
// insert that passes it splits the page at once. In an inner page the
// children are u32 blocks of page records: child i lies in the 4 bytes just
// before key i (key-area offset KeyOffset(i) - 4), child n just before the
// end of the used area, KeyOffset(n). Bytes after the used area are not
// significant.
//
// Page records ('L' plain, 'S' packed; a tree uses one type, chosen by its
// compressed flag), in the volume's record frame:
//   'L': data = the 4089 page bytes; check = Crc16 of them.
//   'S': data = u16 unpacked length (4089), u16 stored length s, s bytes:
//        the page packed with block type 5 when s < 4089, else the plain
//        page bytes; check = Crc16 over the s + 4 data bytes.
// A record is written with the capacity of its blocks (BlocksForLength(size)
// * block size - 7, which for a plain page with 128-byte blocks is exactly
// 4089); the bytes after the size are zero and not significant.
//
// A page that was never stored is known by a provisional number with bit 31
// set; the root and the children stored in pages are real blocks once the
// pages are written.
#pragma once

#include <cstdint>

#include "database/volume/VolumeFormat.h"

namespace btree_format {

constexpr uint32_t kPageSize = 4096;          // a page in memory
constexpr uint32_t kWidePageSize = 8192;      // an over-full page before its split
constexpr uint32_t kStoredSize = 4089;        // page bytes kept in the record
constexpr uint32_t kKeyArea = 7;              // offset of the key area
constexpr uint32_t kKeyAreaSize = kStoredSize;  // significant key-area bytes
constexpr uint32_t kMaxUsed = 4082;           // used key area beyond which a page splits
constexpr uint32_t kMaxUsedTwoPages = 8164;   // three pages merge into two up to this

// Page header offsets.
constexpr uint32_t kOffAttribute = 0;
constexpr uint32_t kOffArea = 2;
constexpr uint32_t kOffCount = 4;
constexpr uint32_t kOffInner = 6;

// 'S' record data.
constexpr uint32_t kPackedHead = 4;           // u16 unpacked length, u16 stored length
constexpr uint32_t kRecordBufferSize = 65300;  // record image of a packed page
constexpr uint32_t kWorkAreaSize = 65000;     // work area of the block coder

constexpr uint32_t kProvisional = 0x80000000;  // bit of the numbers of unwritten pages

// Detail codes of error 601 raised by the trees.
enum CorruptDetail : int32_t {
    kDetailChildZero = 3,      // a child pointer of 0 met while descending
    kDetailPack = 4,           // the block coder refused a page
    kDetailPackedRecord = 5,   // 'S' record: head or check value wrong, or an impossible key count
    kDetailUnpack = 6,         // 'S' record: the packed bytes are damaged
    kDetailPlainRecord = 7,    // 'L' record: check value wrong, or an impossible key count
    kDetailAttribute = 8,      // a page of another attribute
    kDetailArea = 9,           // a page of another area
};

using volume_format::Get16;
using volume_format::Get32;
using volume_format::Put16;
using volume_format::Put32;

inline int32_t KeyCount(const uint8_t* page) { return int16_t(Get16(page + kOffCount)); }
inline void SetKeyCount(uint8_t* page, int32_t n) { Put16(page + kOffCount, uint16_t(n)); }
// Bit 0 of byte 6 decides, for the page and for its descriptor alike.
inline bool IsInner(const uint8_t* page) { return (page[kOffInner] & 1) != 0; }

}  // namespace btree_format
