// B-trees whose keys have different lengths: a document number with up to
// 256 bytes of text. The string and number indexes, the packed link lists
// and the word index keep their keys in this layout; the key classes give
// the order (CompareRaw) and the meaning of the bytes.
//
// Key buffer (what MakeKey builds and CopyKey fills), little-endian:
//   offset  size  meaning
//   0       u16   text length L (0 to the tree's maximum, at most 256)
//   2       u32   document number
//   6       L     text bytes
//   6 + L   1     zero (not stored)
// A buffer of KeySize() = maximum + 7 bytes holds any key of the tree.
//
// Key area of a page (from page offset 7), n keys:
//   n x u16  offset table: table[i] = end of entry i, counted from the start
//            of the entries
//   u32      inner pages only: child 0; the entries start after it
//   entries  entry i = {u32 document, L text bytes}, in an inner page
//            followed by u32 child i + 1; entry i starts where entry i - 1
//            ends (entry 0 at 0)
// KeyOffset(i) = 2n + (4 in an inner page) + table[i - 1] (0 for i = 0); the
// used area is KeyOffset(n).
//
// Insert: a page whose used area passes 4082 bytes is split at its byte
// middle: the separator is the last entry whose end (its table value) does
// not pass half the used area; splitting goes on upward.
// Delete: a key of an inner page is replaced by its in-order predecessor
// (which may make the inner page over-full; it is split once the removal is
// done). After a removal a page with two siblings is redistributed with them
// into two pages when all fits into 8164 bytes; a page with one sibling
// merges with it when both fit into 4082 bytes with the separator; an empty
// root gives way to its only child. A page other than the root that would be
// left without keys takes one from a sibling through the parent instead, so
// that a scan never meets an empty leaf.
//
// Errors: 600 for an insert or delete without the write lock, a key text
// longer than the tree's maximum, InsertAt on an inner page, a key not found
// again after a split when that is asked for, an index past the key count;
// 603 "Record not found %lu" for a missing key on delete; 602 for a parent
// that is a leaf; 601 with the page-record detail for a page whose offset
// table does not hold together. One thread.
#pragma once

#include <cstdint>

#include "database/btree/BTree.h"

class LinkRef;

// Compares two texts as unsigned bytes over the shorter length; when those
// are equal the shorter text is smaller. Answers -1, 0, 1.
int CompareKeyBytes(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB);

// Raises 600 unless a 264-byte key buffer holds every key of the tree
// (callers that use such buffers check first).
void CheckKeySize(BTree* tree);

class VarSizeKey : public BTree {
public:
    static constexpr uint32_t kMaxKeyText = 256;                // longest text of any tree
    static constexpr uint32_t kKeyBufferSize = kMaxKeyText + 7;  // a buffer for any key
    static constexpr uint32_t kKeyHead = 2;                     // u16 L before the document
    static constexpr uint32_t kTextOffset = 6;                  // text in a key buffer

    // Requires: maxText <= kMaxKeyText. Errors: those of BTree::BTree.
    VarSizeKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area, uint32_t maxText = kMaxKeyText);
    ~VarSizeKey() override;

    // Rewrites an equal key (mode 0) in place, resized; else inserts it.
    // Errors: 600 without the write lock or for a text past the maximum,
    // those of reading and of the pool.
    void Insert(const void* key) override;
    // Errors: 600 without the write lock, 603 "Record not found %lu"
    // (argument: the attribute), 602 for a parent that is a leaf.
    void Delete(const void* key) override;
    // The u32 document of the entry at the current index.
    uint32_t CurrentDocument(const uint8_t* page) override;
    // The checks of CurrentDocument, the table's end read once.
    void LeafDocuments(const uint8_t* page, std::vector<uint32_t>& out) override;
    uint32_t KeySize() override { return maxText + 7; }
    // CompareRaw on two key buffers.
    int CompareKeys(const void* a, const void* b, int mode) override;
    // CompareRaw on entry index of the page and a key buffer.
    int CompareAt(const uint8_t* page, uint32_t index, const void* key, int mode) override;
    // Errors: 600 for an index past the key count.
    uint32_t KeyOffset(uint32_t index, const uint8_t* page) override;
    // Copies the entry at the current index into a key buffer, with a zero
    // after the text.
    void CopyKey(void* key, const uint8_t* page) override;

    // --- Virtual operations of variable keys, after those of BTree ---

    // Order of two keys given as a document followed by its text (a and b
    // point at the document; the lengths are those of the texts). Compares
    // the texts with CompareKeyBytes; when they differ, or in mode 2, that is
    // the answer; else the documents, unsigned.
    virtual int CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode);
    // Replaces the entry at the current position by key (resized in place).
    // An over-full page is split; with searchAgain the key is then searched
    // again (600 when not found). With advance the position moves to the
    // key after it (down to a leaf). An empty tree takes the key as its
    // first. Errors: 600 for a position without an entry, those of Insert.
    virtual void ReplaceAt(const void* key, int searchAgain, int advance);
    // Inserts key at the current position of a leaf (600 for an inner page);
    // an empty tree gets a new leaf root. An over-full page is split; with
    // searchAgain the key is searched again (600 when not found) and, found
    // in an inner page with advance, the position moves to the key after
    // it. With advance the position is otherwise the one after the key.
    virtual void InsertAt(const void* key, int searchAgain, int advance);

    // --- Moving keys ---

    // Splits over-full pages upward from the current page: a wide page is
    // split when its used area passes 4082 bytes and narrowed; the walk goes
    // on to the parent, up to the root with toRoot set, else until the first
    // page that is not wide. Requires: a BTreeUse.
    void RebalanceUp(int toRoot);

protected:
    // Raises 600 for a key buffer whose text passes the maximum; answers L.
    uint32_t CheckedLength(const void* key) const;
    // The entry of the current position as a key buffer (tests, key classes).
    int KeyAtPosition(void* key);

    uint32_t maxText;  // longest text of a key

private:
    // Removes the entry at the current position (in an inner page with the
    // child before it) and fixes the indexes of the later cached children.
    void RemoveAtPosition();
    // Restructures upward from the current page, which has just lost an
    // entry. finalSplit is set when a page was widened past 4082 bytes.
    // Answers 1 when pages were merged, redistributed, dropped or given a key.
    int Rebalance(bool& finalSplit);
    // Splits over-full page o: its upper half goes to a new page, whose
    // separator goes up into the parent (a new root when there is none).
    void SplitPage(uint32_t o);
    // Children k - 1, k and k + 1 of p become two pages, l and r; m is
    // dropped. Answers false (nothing changed) when one of the two would not
    // fit a page. The caller removes entry k of p.
    bool ThreeIntoTwo(LinkRef& l, LinkRef& m, LinkRef& r, LinkRef& p, uint32_t k, bool& finalSplit);
    // right is appended to left with separator s of p between them and
    // dropped; the child pointers around s are swapped so that the caller's
    // removal of entry s takes the one to right.
    void TwoIntoOne(LinkRef& left, LinkRef& right, LinkRef& p, uint32_t s);
    // Empty page m (child k of p) takes one entry through p from sibling l
    // or r. Answers 1 when it did.
    int Borrow(LinkRef* l, LinkRef& m, LinkRef* r, LinkRef& p, uint32_t k, bool& finalSplit);
    // Moves the position to the key after the current key of an inner page.
    void DescendToNext();
    // Checks entry index of a page and answers its start (counted from the
    // start of the entries) and the size of its document and text.
    void CheckEntry(const uint8_t* page, uint32_t index, uint32_t& start, uint32_t& bytes) const;
};
