// B-trees whose keys all have the same size ks: the main key (10 bytes) and
// the date and link indexes (8 bytes). This class gives the page layout and
// the moves of keys inside and between pages; the key classes give the
// meaning and order of the bytes (MakeKey, SplitKey, CompareKeys).
//
// Key area (from page offset 7), n keys:
//   leaf:  key i at ks * i; used area ks * n
//   inner: u32 child 0 at 0; key i at 4 + (ks + 4) * i, child i + 1 right
//          after it (child i at (ks + 4) * i); used area 4 + (ks + 4) * n
// A key buffer is the ks key bytes.
//
// Insert: a page whose used area passes 4082 bytes is split at n / 2 (n
// counted after the insert): the left page keeps keys 0 .. n/2 - 1, key n/2
// goes up, the right page takes the rest; splitting goes on upwards, and a
// split root gives a new root with one key.
// Delete: a key of an inner page is replaced by its in-order predecessor;
// after a removal a page with two siblings is redistributed with them into
// two pages when all fits into 8164 bytes (with the two separators); a page
// with one sibling merges with it when both fit into 4082 bytes (with the
// separator); an empty root gives way to its only child. A page other than
// the root that would be left without keys takes one from a sibling
// through the parent instead, so every page but the root keeps a key.
#pragma once

#include <cstdint>

#include "database/btree/BTree.h"

class FixedSizeKey : public BTree {
public:
    // Errors: those of BTree::BTree.
    FixedSizeKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area, uint32_t keySize);
    ~FixedSizeKey() override;

    // Replaces an equal key in place, else inserts. Errors: 600 without the
    // write lock, those of reading and of the pool.
    void Insert(const void* key) override;
    // Errors: 600 without the write lock, 603 "Record not found %lu"
    // (argument: the attribute), 602 for a parent that is a leaf.
    void Delete(const void* key) override;
    uint32_t CurrentDocument(const uint8_t* page) override;
    uint32_t KeySize() override { return keySize; }
    int CompareAt(const uint8_t* page, uint32_t index, const void* key, int mode) override;
    // Errors: 600 for an index past the key count.
    uint32_t KeyOffset(uint32_t index, const uint8_t* page) override;
    void CopyKey(void* key, const uint8_t* page) override;

    // Inserts key at the current position; in an inner page the child
    // before it is page childDescr. Answers 1 when the page is over-full
    // (it is then wide). Requires: a BTreeUse.
    int InsertInPage(const void* key, uint32_t childDescr);
    // Splits the over-full current page at the current index: the key there
    // goes to separator, the keys after it to a new page, which takes the
    // old page's place in the parent (a new root when there is none). The
    // position moves to the old page's place in the parent. Answers the old
    // (left) page, which the caller inserts before the separator.
    uint32_t SplitPage(void* separator);
    // Removes the key at the current position (in an inner page with the
    // child before it).
    void RemoveFromPage();

protected:
    // Used key-area bytes of a page with n keys.
    uint32_t Used(const uint8_t* page, int32_t n) const {
        return btree_format::IsInner(page) ? 4 + (keySize + 4) * uint32_t(n) : keySize * uint32_t(n);
    }
    uint32_t Entry(const uint8_t* page) const { return btree_format::IsInner(page) ? keySize + 4 : keySize; }
    uint8_t* KeyAt(uint8_t* page, uint32_t i) {
        return page + btree_format::kKeyArea + KeyOffset(i, page);
    }

    uint32_t keySize;  // ks

private:
    // Rebalances after a removal from the current page, upwards while pages
    // merge. Answers 1 when pages were merged, redistributed, dropped or
    // given a key.
    int Rebalance();
    // The three siblings l, m, r (children k - 1, k, k + 1 of p) become two:
    // l and r; m is dropped. The caller removes key k of p.
    void ThreeIntoTwo(Link& l, Link& m, Link& r, Link& p, int32_t k);
    // right is appended to left with separator s of p between them and
    // dropped; the child pointers around s are swapped so that the caller's
    // removal of key s takes the one to right.
    void TwoIntoOne(Link& left, Link& right, Link& p, int32_t s);
    // Empty page m (child k of p) takes one key through p from sibling l or r.
    int Borrow(Link* l, Link& m, Link* r, Link& p, int32_t k);
};
