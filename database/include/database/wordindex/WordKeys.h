// Keys of the full-text word index: a word with a packed run of the
// documents it occurs in and a value per document.
//
// Stored key (the bytes of one entry in a tree page), at most 250 bytes:
//
//   offset  size    field
//   0       1       bits 0-6 word length L (at most 32); bit 7 no-values flag
//   1       L       the word, upper-case Windows-1251, no terminator
//   1+L     4       first document, u32 little-endian
//   5+L     1       N, documents in the key, 1-250
//   6+L     varies  N-1 gaps to the previous document (at least 1), varints
//   then    varies  N values as varints; absent with the no-values flag
//
// In memory a key is preceded by the u16 length that the variable-size key
// pages keep: the stored size minus 4 (the pages count the first 4 bytes as
// the entry's document slot).
//
// Varint: an unsigned 32-bit number in big-endian groups of 7 bits, leading
// zero groups left out, bit 7 set on every byte but the last; 0 is the
// single byte 0; at most 5 bytes.
//
// Per-document value: bits 0-7 the frequency 1-255 in the document text;
// 0x200 the word also occurs in a string field; 0x600 it occurs only in
// string fields. 0xFFFF in a posting list asks for removal. Words with a
// digit or a separator carry no values and decode as 255.
//
// One word may have many keys; each covers a run of its documents, and the
// runs follow each other in document order without overlapping. A key ends
// with the entry that takes it past 125 bytes, so that keys have room to
// grow before they reach the 250-byte limit.
#pragma once

#include <cstdint>

#include "core/ByteOrder.h"

namespace word_keys {

constexpr uint32_t kMaxWord = 32;           // longest word in a key
constexpr uint32_t kMaxDocuments = 250;     // documents in one key and one list
constexpr uint32_t kMaxStoredKey = 250;     // bytes of a stored key
constexpr uint32_t kCutSize = 125;          // a key ends once it passes this
constexpr uint32_t kKeyBufferSize = 2 + kMaxStoredKey;  // an in-memory key: u16 length + stored key
constexpr uint8_t kNoValuesFlag = 0x80;
constexpr uint32_t kNoValue = 255;          // the value decoded for words without values
constexpr uint32_t kRemove = 0xFFFF;        // a posting that removes its document
constexpr uint32_t kInStringField = 0x200;
constexpr uint32_t kOnlyInStringFields = 0x600;

// Comparison modes: kSameWord compares only the words.
constexpr int kCompareFull = 0;
constexpr int kSameWord = 2;

}  // namespace word_keys

// Writes number as a varint; returns the bytes written (1-5).
int WriteVarint(uint8_t* out, uint32_t number);
// Reads a varint; returns the bytes read (1-5). It stops after the fifth
// byte whatever that byte's bit 7. Requires: 5 readable bytes, or a varint
// that ends before the buffer does.
int ReadVarint(const uint8_t* in, uint32_t* number);

// True when the word holds a digit, "-", "/" or "\": such words carry no
// values.
bool WordHasDigitOrSeparator(const char* word);

// One word's documents and values in document order: the working form of
// the keys.
struct WordPostingList {
    char word[word_keys::kMaxWord + 1] = {};         // NUL-terminated
    uint32_t documents[word_keys::kMaxDocuments];    // strictly increasing
    uint32_t values[word_keys::kMaxDocuments];
    uint32_t count = 0;                               // 0-250

    // Sets the word (cut to 32 bytes) and empties the list.
    void SetWord(const char* text);

    // Writes the entries from start on as one in-memory key (u16 length,
    // stored key) into key, which holds kKeyBufferSize bytes. Answers 0 when
    // this key took all of them, else the index where the next key must
    // start; a caller encodes from 0, then from each answer until it is 0.
    // Errors: 600 for documents that do not increase, for start past the
    // entries, and for a word longer than 32 bytes.
    uint32_t EncodeKey(uint32_t start, uint8_t* key) const;

    // Reads an in-memory key (u16 length, stored key) into the list.
    // Errors: 600 for a damaged key (word length over 32, N outside 1-250,
    // gaps or values past the key's end, a gap of 0 or documents past
    // 0xFFFFFFFF).
    void DecodeKey(const uint8_t* key);
    // The same for a stored key of size bytes.
    void DecodeStoredKey(const uint8_t* stored, uint32_t size);
};

// Which documents of a key DecodeKeyDocuments keeps, by their values.
enum class KeyDocuments {
    kInText,         // the word occurs in the text: value & 0x600 is not 0x600
    kInStringField,  // it occurs in a string field: bit 0x200, and no removal
};

// Writes the documents of an in-memory key whose values pass which into
// out (room for kMaxDocuments), in order, without keeping the values;
// answers how many. Errors: as DecodeKey.
uint32_t DecodeKeyDocuments(const uint8_t* key, KeyDocuments which, uint32_t* out);

// Orders two in-memory keys: by word as unsigned bytes (a prefix first),
// then, except with kSameWord, by first document as unsigned numbers.
// Answers -1, 0 or 1. The no-values flag takes no part. Errors: 600 for a
// key too short for its word and first document.
int CompareWordKeys(const uint8_t* a, const uint8_t* b, int mode);
// The same over stored keys of the given sizes (as tree pages hold them).
int CompareStoredWordKeys(const uint8_t* a, uint32_t sizeA, const uint8_t* b, uint32_t sizeB, int mode);

// The u16 length of an in-memory key, and the size of the stored key.
inline uint32_t StoredWordKeySize(const uint8_t* key) { return uint32_t(byte_order::Get16(key)) + 4u; }
