// The stored layout of a volume file, written once for every reader and writer.
//
// All numbers are little-endian.
//
// Header, bytes 0 to 288:
//   offset size  meaning
//   0      5     signature "DB40" and a zero byte
//   5      u16   format version: 1552, 1553 or 1554 (new files 1554)
//   7      u32   document-number base (highest number taken when no range is current)
//   11     u32   block of the structure record 'A'; 0xFFFFFFFF none
//   15     u32   block of the key-roots record 'K'; 0xFFFFFFFF none
//   19     u16   block size bs, read signed (new files 128)
//   21     u16   map blocks per group mb, read signed (new files 16)
//   23     6     zero
//   29     u32   block of the language record 'X'; 0 none
//   33     u16   update number of the volume
//   35     u16   reserved
//   37     u16   nonzero: the volume has no word index
//   39     u32   reserved
//   43     u32   block of the main key's present-documents set 'D'; 0 none
//   47     u32   block of the main key's deleted-documents set 'D'; 0 none
//   51     110   zero
//   161    128   title, Windows-1251, ends at the first byte below 32
//
// Body: groups of mb map blocks followed by the B = 8 * bs * mb data blocks
// the map describes (bit k & 7 of map byte k >> 3 set: data block k in use).
// Data blocks are numbered globally from 0; block n = g * B + k starts at
//   289 + bs * (k + mb * ((8 * bs + 1) * g + 1))
// and the map of group g at 289 + bs * mb * (8 * bs + 1) * g. A map at or past
// the end of the file reads as all free.
//
// Record frame, at the first byte of its first data block:
//   0      u32   data length L (frame not counted)
//   4      byte  record type (kRecord*)
//   5      u16   check value, meaning by type
// A record takes (L + 6) / bs + 1 consecutive blocks and lies inside one
// group, except on version 1554, where a record of B blocks or more runs from
// the free tail of one group on across the maps of the next groups (the maps
// keep their meaning; the record streams step over them).
//
// Key-roots entry, 10 bytes each, sorted by (area, attribute) unsigned:
//   0      u16   change counter of the tree
//   2      u32   first block of the tree's root page; 0 empty tree
//   6      u16   area; 0xFFFF for the trees of the volume as a whole
//   8      u16   attribute
//
// Language record 'X', 1342 data bytes:
//   0      1024  language block: OEM to ANSI, ANSI to OEM, upper case, letter classes
//   1024   24    zero
//   1048   u16   666
//   1050   24    zero
//   1074   u16   666
//   1076   260   copy of the first 260 bytes of the language block
//   1336   u16   666
//   1338   u32   0
//
// Byte-range locks in a volume file: [289, 289 + mb * bs) while the allocation
// map changes; [0, 289) while a new header is written; [29, 33) while the
// language record moves; one user-slot byte at 0x70000000 + slot (0-999) for
// every process that has the file open. B-tree regions and document locks lie
// higher still; no lock range is ever read or written as data.
#pragma once

#include <cstdint>

#include "core/ByteOrder.h"

namespace volume_format {

constexpr uint32_t kHeaderSize = 289;
constexpr char kSignature[5] = {'D', 'B', '4', '0', 0};
constexpr uint16_t kVersionOldest = 1552;
constexpr uint16_t kVersionNoSpanning = 1553;  // newest version whose records stay inside a group
constexpr uint16_t kVersionCurrent = 1554;

// Header offsets.
constexpr uint32_t kOffVersion = 5;
constexpr uint32_t kOffDocumentBase = 7;
constexpr uint32_t kOffStructure = 11;
constexpr uint32_t kOffKeyRoots = 15;
constexpr uint32_t kOffBlockSize = 19;
constexpr uint32_t kOffMapBlocks = 21;
constexpr uint32_t kOffLanguage = 29;
constexpr uint32_t kOffUpdateNumber = 33;
constexpr uint32_t kOffNoWordIndex = 37;
constexpr uint32_t kOffReserved = 39;  // block of the reserved 'T' record
constexpr uint32_t kOffPresentSet = 43;
constexpr uint32_t kOffDeletedSet = 47;
constexpr uint32_t kOffTitle = 161;
constexpr uint32_t kTitleSize = 128;

constexpr uint32_t kNoRecord = 0xFFFFFFFF;  // offsets 11 and 15: no record (29, 43, 47 use 0)

// Geometry of new files, and the least a header may claim.
constexpr uint16_t kNewBlockSize = 128;
constexpr uint16_t kNewMapBlocks = 16;
constexpr int32_t kMinBlockSize = 8;  // the 7-byte record frame fits one block
constexpr int32_t kMinMapBlocks = 1;

// Record frame.
constexpr uint32_t kFrameSize = 7;
constexpr uint32_t kFrameLength = 0;
constexpr uint32_t kFrameType = 4;
constexpr uint32_t kFrameCheck = 5;

// Record types.
constexpr uint8_t kRecordStructure = 'A';
constexpr uint8_t kRecordDocument = 'C';
constexpr uint8_t kRecordDocSet = 'D';
constexpr uint8_t kRecordKeyRoots = 'K';
constexpr uint8_t kRecordPage = 'L';
constexpr uint8_t kRecordPackedPage = 'S';
constexpr uint8_t kRecordReserved = 'T';
constexpr uint8_t kRecordLanguage = 'X';

// Key-roots entry.
constexpr uint32_t kKeyRootSize = 10;
constexpr uint32_t kKeyRootCounter = 0;
constexpr uint32_t kKeyRootBlock = 2;
constexpr uint32_t kKeyRootArea = 6;
constexpr uint32_t kKeyRootAttribute = 8;
constexpr uint16_t kVolumeArea = 0xFFFF;  // area of the main key, word index and their companions

// Language record.
constexpr uint32_t kLanguageBlockSize = 1024;
constexpr uint32_t kLanguageTableSize = 256;
constexpr uint32_t kLanguageRecordSize = 1342;
constexpr uint32_t kLanguageMark1 = 1048;
constexpr uint32_t kLanguageMark2 = 1074;
constexpr uint32_t kLanguageCopy = 1076;
constexpr uint32_t kLanguageCopySize = 260;
constexpr uint32_t kLanguageMark3 = 1336;
constexpr uint16_t kLanguageMark = 666;

// Lock ranges.
constexpr uint32_t kLanguageLockOffset = kOffLanguage;
constexpr uint32_t kLanguageLockLength = 4;
constexpr uint32_t kUserSlotBase = 0x70000000;
constexpr uint32_t kUserSlots = 1000;

// Detail codes of error 601 raised by the volume file layer.
enum CorruptDetail : int32_t {
    kDetailStructureCheck = 10,
    kDetailKeyRootsCheck = 11,
    kDetailOpenIndexesOld = 13,
    kDetailOpenIndexesNew = 14,
    kDetailWriteStructureOld = 15,
    kDetailWriteStructureNew = 16,
    kDetailHeader = 17,        // signature, or a geometry no volume can have
    kDetailWalkEnded = 20,
    kDetailRecordType = 21,
    kDetailRecordLength = 22,  // a record's length runs past the file, its group or its used blocks
    kDetailKeyRootsShort = 23, // the key-roots record can't hold one entry
    kDetailBlockNumber = 24,   // a block number read from the file lies beyond 4 GB
};

using byte_order::Get16;
using byte_order::Get32;
using byte_order::Put16;
using byte_order::Put32;

}  // namespace volume_format
