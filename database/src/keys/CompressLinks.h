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

#include "database/keys/VarSizeKey.h"

class DocArray;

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

// The index of a link attribute with packed lists. To its users it is an
// index of 8-byte pairs {u32 owner (the linked document), u32 document},
// ordered by owner, then document, with the search, step and range walks of
// every index; inside, each owner's documents are packed keys of a
// variable-size key tree (owner in the entry's document slot), ordered by
// owner, then first document. Pages are stored plain.
//
// Pair operations take a BTreeUse and leave the tree's position on the
// packed key of the pair they answered, so that Next and Prev go on from
// there while the tree is unchanged.
//
// Errors: 600 for a damaged packed key (see DecodeKey) and those of the
// variable-size key tree; a pair that is not there is not an error for
// Delete.
class CompressLinks : public VarSizeKey {
public:
    static constexpr uint32_t kPairSize = 8;

    // Errors: those of BTree::BTree.
    CompressLinks(DataBaseVolume* volume, uint16_t attribute, uint16_t area);
    // An index-key factory (FieldTypeRegistry::KeyFactory) of link
    // attributes in volumes with packed lists. Errors: 652, those of the
    // constructor.
    static BTree* Make(DataBaseVolume* volume, uint16_t attribute, uint16_t area);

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

    // --- Pairs ---

    // Mode 0: 1 when the pair is there. Mode 1: the first pair not less than
    // the given one, written over it; 0 when there is none.
    int Find(void* pair, int mode) override;
    // The pair after the given one, written over it. The packed key at the
    // tree's position is used while the cursor (only read) and the tree are
    // current and that key holds the pair; else the pair's packed key is
    // looked up again. release is ignored.
    int Next(void* pair, BTreeCursor* cursor, int release) override;
    // Calls back with a pointer to an 8-byte pair for every document of the
    // packed keys whose owner lies from start's owner to limit's owner, from
    // the packed key that holds start (all its documents, also those below
    // start's document); limit's document is not looked at.
    void ForRange(const void* start, const void* limit, RangeCallback callback, void* userData) override;
    // The pair before the given one; with nothing at or after it, the last pair.
    int Prev(void* pair, BTreeCursor* cursor) override;
    int Last(void* pair) override;
    // Adds the document to the owner's packed keys; nothing when present.
    // A key whose first document changes is deleted and written anew; a run
    // that grows past 250 bytes of text is cut into keys by the cut rule.
    // Errors: 600 without the write lock.
    void Insert(const void* pair) override;
    // Removes the document from the owner's packed keys; nothing when absent.
    // Errors: 600 without the write lock.
    void Delete(const void* pair) override;
    // key = {the u32 at value (the owner), document} (DateKey::MakePair).
    void MakeKey(void* key, const void* value, uint32_t document) override;
    // Copies the owner to valueOut when given; answers the document.
    uint32_t SplitKey(const void* key, void* valueOut) override;
    uint32_t KeySize() override { return kPairSize; }
    // Pairs as the link keys order them (LinkKey::ComparePairs): owners,
    // unsigned; when equal, mode 2 answers 0, else the documents, unsigned.
    int CompareKeys(const void* a, const void* b, int mode) override;

    // Packed keys: owner, unsigned; then, except in mode 2, first document.
    int CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) override;

    // --- Merging an update volume's lists (maintenance/IndexBuilder.h) ---

    // Whether other is a CompressLinks (or of a class derived from it).
    int IsSameKind(BTree* other) override;
    // Rewrites the tree, bulk-built into new pages, from its packed keys
    // without the documents in removed and the packed keys of other (the
    // same index of an update volume, whose documents are all in removed).
    // Keys of an owner only one side has, and keys that end below the
    // smallest removed document, are taken as they are (less their removed
    // documents); an owner both sides have from there on gets its documents
    // anew, in order and without repeats, in runs of 250 cut by EncodeKey.
    // Writes the root entry; the old pages' blocks go to released for the
    // caller to free, the old tree staying intact until then.
    // Errors: 600 for another class or a damaged key, 652, 731, 785, those
    // of reading and writing pages.
    void Merge(BTree* other, const DocArray& removed, DocArray& released) override;

    // --- Virtual operations of packed lists, after those of VarSizeKey ---

    // Adds every document that links to an owner in [from, to] to set.
    virtual void CollectRange(uint32_t from, uint32_t to, DocArray& set);
    // BTree::Next on packed key buffers.
    virtual int NextPackedKey(void* key, BTreeCursor* cursor, int release);

    // Finds the packed key for the pair {run.owner, run.documents[0]}: the
    // owner's key with the greatest first document not above the document,
    // else the owner's first key. Without a key of the owner, the key after
    // where the pair would be, else the tree's last key. The key is copied
    // into key (kKeyBufferSize bytes) and the position left on it; answers
    // 1 when its owner is the wanted one. An empty tree clears key, leaves
    // no position and answers 0. Requires: run.count >= 1.
    int FindPackedKey(LinkRun& run, uint8_t* key);

private:
    // FindPackedKey for the pair {owner, document}, with run set to it.
    int FindPair(uint32_t owner, uint32_t document, uint8_t* key, LinkRun& run);
    // The packed key at the current position into key and run; 0 when the
    // position is not on a key.
    int RunAtPosition(uint8_t* key, LinkRun& run);
    // Steps to the next (previous) packed key that holds documents and
    // decodes it; 0 at the end.
    int StepToRun(uint8_t* key, LinkRun& run, bool forward);
    // Writes the pair of document i of run, or, with i past the run, the
    // first pair of the next packed key that holds documents; 0 at the end.
    int PairFrom(uint8_t* pair, uint8_t* key, LinkRun& run, uint32_t i);
    // Looks the pair's packed key up again unless the position can be
    // trusted; 0 for an empty tree.
    int PositionForStep(const uint8_t* pair, BTreeCursor* cursor, uint8_t* key, LinkRun& run);
};
