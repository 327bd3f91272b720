// The stored layout of a dictionary file, shared by the reader
// (DictionaryFromFile) and the writer (DictionaryWriter). Numbers are
// little-endian.
//
// Header, 256 bytes:
//   0    98  signature text, then 0x1A, then 0; the rest zero
//   248   2  u16 root: directory index where every lookup starts
//   250   2  u16 number of directory entries
//   252   4  u32 file position of the directory
//
// Directory entry, 10 bytes:
//   0 2  u16 stored size of a word block
//   2 2  u16 size of the unpacked word block, or of a decision table in bytes
//   4 4  u32 file position of the block or table
//   8 2  u16 words of the block; 0 marks a decision table
//
// Decision table: size / 3 entries {u8 bit, u16 next}. The walk begins at
// the last entry. Bit 255 always holds; bit b tests bit (7 - b % 8) of byte
// b / 8 of the word's 32-byte key (its bytes, 0, zeros). Where the bit holds
// the walk goes on at next, else at the entry before. A next with bit 15 set
// names a directory index in its low 15 bits.
//
// Word block: the stored bytes (raw when stored size equals size, else one
// packed block), u32 n, n homonym entries {u16 offset of a word in the
// text, u16 directory index of a further block holding the word} sorted by
// offset. The text is groups separated by byte 0; a group is the forms of one
// word separated by blanks, its head word first.
#pragma once

#include <cstdint>

namespace dictionary_format {

// The signature as the format names it, then 0x1A and 0.
inline constexpr char kSignature[] =
    "666.1 Worvel Kan Fast Dictionary. Morphological and Speller dictionary for Tavrix search engine";
inline constexpr uint32_t kSignatureLength = sizeof(kSignature) - 1;
inline constexpr uint8_t kSignatureEnd = 0x1A;
inline constexpr uint32_t kSignatureField = 98;

inline constexpr uint32_t kHeaderSize = 256;
inline constexpr uint32_t kOffRoot = 248;
inline constexpr uint32_t kOffEntryCount = 250;
inline constexpr uint32_t kOffDirectory = 252;

inline constexpr uint32_t kDirEntrySize = 10;
inline constexpr uint32_t kOffStoredSize = 0;
inline constexpr uint32_t kOffSize = 2;
inline constexpr uint32_t kOffPosition = 4;
inline constexpr uint32_t kOffWords = 8;

inline constexpr uint32_t kTableEntrySize = 3;
inline constexpr uint8_t kAlways = 255;
inline constexpr uint16_t kResultFlag = 0x8000;
inline constexpr uint16_t kNoBlock = 0xFFFF;
inline constexpr uint32_t kHomonymSize = 4;

inline constexpr uint32_t kMaxWord = 31;           // longest word
inline constexpr uint32_t kKeySize = 32;           // a word as a decision key
inline constexpr uint32_t kMaxStoredBlock = 8192;  // stored bytes of one block
inline constexpr uint32_t kMaxEntries = 0x7FFF;    // directory indexes are 15 bits

}  // namespace dictionary_format
