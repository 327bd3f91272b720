// The stored layouts of archives and of the resume record of a long copy,
// written once for the reader, the long copy and the test writers. All
// numbers are little-endian.
//
// Block archive, each part file:
//   offset size  meaning
//   0      21    magic "666 Tavrix archive " 0x1A 0x00
//   32     2     u16 index of this part, 0 for the first
//   39     1     last-part flag (nonzero: no part follows)
//   40     2     u16 limit, at most 65000
//   42     2     u16 limit, at most 65000
//   46     4     u32 total length of the data (first part)
//   50     2     u16 "from" update number
//   52     2     u16 "to" update number
//   (66 bytes; the others are not interpreted) then the data stream, which
//   goes on in the next part where this one stops.
// Data stream: members, each a 23-byte header (byte 22: name length; 0 ends
// the archive), the name, then blocks {u16 unpacked length, u16 stored
// length, u16 CRC-16 of the stored bytes} + stored bytes; stored below
// unpacked means packed. A block of unpacked length 0 ends the member.
//
// Long-file-copy archive, each part (one per disk, same file name):
//   0      49    banner
//   57     9     number of this disk from 1, decimal digits
//   66     4     u32 number of disks
//   (70 bytes) then the data up to the end of the part.
//
// Resume record at the end of an unfinished volume file: the 22-byte
// position, its leftover decoded bytes, u32 name count, 256 bytes per part
// name, u32 file offset of the record's start.
#pragma once

#include <cstdint>

namespace archive_format {

// Archive types.
enum : uint32_t { kUnknown = 0, kPlain = 1, kLongCopy = 2, kBlocks = 3 };

constexpr char kBlockMagic[] = "666 Tavrix archive \x1A";  // 21 bytes with its NUL
constexpr uint32_t kBlockMagicSize = 21;
constexpr uint32_t kPartHeaderSize = 66;
constexpr uint32_t kOffPartIndex = 32;
constexpr uint32_t kOffLastPart = 39;
constexpr uint32_t kOffLimitA = 40;
constexpr uint32_t kOffLimitB = 42;
constexpr uint32_t kOffTotal = 46;
constexpr uint32_t kOffFromUpdate = 50;
constexpr uint32_t kOffToUpdate = 52;

constexpr uint32_t kMemberHeaderSize = 23;
constexpr uint32_t kOffNameLength = 22;
constexpr uint32_t kBlockHeaderSize = 6;
constexpr uint32_t kMaxBlock = 65000;

constexpr char kCopyBanner[] = "  P.Q.W.  (R) Multi Disk Copy Module Version 1.1 ";
constexpr uint32_t kCopyBannerSize = 49;
constexpr uint32_t kCopyHeaderSize = 70;
constexpr uint32_t kOffDiskNumber = 57;
constexpr uint32_t kDiskNumberDigits = 9;
constexpr uint32_t kOffDiskCount = 66;

constexpr uint16_t kPositionMagic = 0x6161;  // "aa"
constexpr uint32_t kPositionSize = 22;
constexpr uint32_t kNameSize = 256;

// Error codes of archives.
enum : int32_t {
    kErrCantContinue = 640,  // not a resume record, or the part changed kind
    kErrInsertDisk = 641,    // a long-copy disk with the wrong number (argument: the wanted one)
    kErrBadArchive = 642,    // limits, CRC-16 or unpacking
    kErrNotNextPart = 643,   // a part of another kind or index (text: the file)
};

}  // namespace archive_format
