// Packed lists of the documents that link to a document.
//
// The index of a link attribute answers, for a linked document (the owner),
// which documents link to it. Volumes that pack these lists keep, for every
// owner, its ascending list of linking documents in the keys of a
// variable-size key tree: the first document as a u32, the rest as gaps to
// the previous document in varints, so a document costs 1 to 5 bytes where a
// plain {owner, document} pair key costs 8.
//
// Packed key (the in-memory key buffer of the tree; the entry's document
// slot holds the owner), little-endian:
//   offset  size    field
//   0       2       L, length of the text (from offset 6 on): 5 + the
//                   bytes of the gaps
//   2       4       owner
//   6       4       first document
//   10      1       N, documents in the key
//   11      L - 5   N - 1 gaps to the previous document (at least 1), as
//                   varints (WriteVarint)
//
// Cut rule: a run of documents stays one key while its text fits in 250
// bytes. A longer run is cut so that each key but the last ends with the
// document that took its text past 125 bytes, leaving every key room to grow
// before it reaches 250.
//
// The keys of one owner have strictly increasing first documents, and their
// lists do not overlap. One thread.
#pragma once

#include <cstdint>

namespace link_keys {

constexpr uint32_t kMaxRun = 250;        // documents in one run and one key
constexpr uint32_t kHeadText = 5;        // first document and count
constexpr uint32_t kCutText = 125;       // a cut key ends once its text passes this
constexpr uint32_t kMaxText = 250;       // a key's text never passes this
constexpr uint32_t kMaxKeyText = 256;    // longest text an entry of the tree holds
constexpr uint32_t kKeyBufferSize = 2 + 4 + kMaxKeyText + 1;  // the tree's key buffer

}  // namespace link_keys

// The unpacked form of one packed key: an owner and its linking documents.
struct LinkRun {
    // Index of the first document not below document (count when none).
    uint32_t LowerBound(uint32_t document) const;
    bool Contains(uint32_t document) const;
    // Inserts the document in order. Answers 1 when inserted, 0 when it was
    // there. Errors: 600 when the run already holds kMaxRun documents.
    int Add(uint32_t document);
    // Answers 1 when removed, 0 when it was not there.
    int Remove(uint32_t document);

    uint32_t owner = 0;                           // the linked document
    uint32_t documents[link_keys::kMaxRun] = {};  // strictly increasing
    uint32_t count = 0;                           // 0 to kMaxRun
};

class CompressLinks {
public:
    // Writes the run's documents from start on as one packed key into key
    // (kKeyBufferSize bytes), following the cut rule. Answers 0 when the key
    // took the rest of the run, else the index where the next key starts.
    // Errors: 600 for start past the run and for documents that do not
    // increase.
    static uint32_t EncodeKey(const LinkRun& run, uint8_t* key, uint32_t start);
    // Reads a packed key into run; N = 0 gives an empty run of the owner.
    // Every varint is checked to lie inside the key's text. Errors: 600 for
    // a damaged key: L below 5 or above kMaxKeyText, N above kMaxRun, gaps
    // past the text, a gap of 0 or documents past 0xFFFFFFFF.
    static void DecodeKey(LinkRun& run, const uint8_t* key);

    // Encodes the whole run, key after key, and hands each key buffer to
    // sink(const uint8_t* key) before the next is made.
    // Requires: the run is not empty. Errors: those of EncodeKey and sink.
    template <class Sink>
    static void EncodeRun(const LinkRun& run, Sink&& sink) {
        uint8_t key[link_keys::kKeyBufferSize];
        uint32_t start = 0;
        do {
            const uint32_t next = EncodeKey(run, key, start);
            sink(static_cast<const uint8_t*>(key));
            start = next;
        } while (start);
    }
};
