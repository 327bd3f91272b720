// Writing a whole B-tree bottom-up from keys in ascending order.
//
// A builder keeps one open page per level (level 0 the leaves). Each key is
// appended to the lowest level whose page still takes it within the fill
// limit; every fuller level below is complete: it is written as a new page
// record, and the page just written becomes the child before the key on the
// level above (on which the key is then the separator). A level with no page
// above it gets a new top level. Finish writes every open page, also one
// left without a key (the last separator sent up leaves an empty rightmost
// leaf), each one the last child of the level above, and makes the top page
// the tree's root.
//
// Pages are filled to at most kFillLimit bytes of key area, two thirds of
// the 4082 bytes at which an insert splits a page, so that a bulk-built tree
// takes later inserts without splitting at once. Every page goes to a new
// record; nothing of the tree's old pages is touched or freed here.
//
// A queued builder writes its pages through a PageWriteQueue: the leaves of
// a packed tree are packed on a second thread while the next pages fill.
// The file gets the same records either way.
//
// Errors: 652 when a level's page cannot be had; those of BTree::WritePage
// (601/4, file and allocation errors), after which the pages already written
// stay allocated and the tree's root is unchanged. One caller thread.
#pragma once

#include <cstdint>

#include <memory>

#include "core/Arrays.h"
#include "database/btree/BTreeFormat.h"
#include "maintenance/PageWriteQueue.h"

class BTree;

class IndexBuilder {
public:
    // Bytes of key area a bulk-built page is filled to: (2 * 4096 - 28) / 3.
    static constexpr uint32_t kFillLimit = (2 * btree_format::kPageSize - 28) / 3;

    enum class Pages { kDirect, kQueued };

    // Requires: tree outlives the builder.
    explicit IndexBuilder(BTree* tree, Pages pages = Pages::kDirect);
    // Frees the level pages.
    virtual ~IndexBuilder();
    IndexBuilder(const IndexBuilder&) = delete;
    IndexBuilder& operator=(const IndexBuilder&) = delete;

    // Appends the next key (not less than the one before). recordBuffer and
    // work are those of BTree::WritePage.
    virtual void AddKey(const void* key, uint8_t* recordBuffer, uint8_t* work) = 0;

    // Writes the open pages and makes the top one the root (0 when no key
    // was added: nothing is written). The tree's cached pages are dropped
    // and its change count kept, so that the caller's BTree::SaveRoot writes
    // the new root with the next count. Requires: the tree holds no
    // unwritten pages. The builder takes no more keys afterwards.
    void Finish(uint8_t* recordBuffer, uint8_t* work);

    uint32_t LevelCount() const { return levels.Count(); }

protected:
    struct nodeInf {
        uint8_t* page;  // a page-size buffer, owned
    };

    // Opens a new top level: an empty page with the tree's attribute and
    // area, a leaf on level 0, inner above. Errors: 617, 652.
    uint8_t* OpenLevel();
    // Writes the page of a level as a new record and empties it for reuse;
    // answers the record's block, or its ticket when queued (which the
    // pages above name it by).
    uint32_t WriteLevel(uint32_t level, uint8_t* recordBuffer, uint8_t* work);
    // Writes page as a new record, or queues it: its block or ticket.
    uint32_t WritePage(uint8_t* page, uint8_t* recordBuffer, uint8_t* work);
    // Sets the child pointer just before key-area offset at.
    static void SetChildBefore(uint8_t* page, uint32_t at, uint32_t block);

    UnsortCore<nodeInf> levels;
    BTree* tree;  // not owned
    std::unique_ptr<PageWriteQueue> queue;  // when queued
};

// Pages of fixed-size keys (database/keys/FixedSizeKey.h). A key fits a level
// while used area + key size (+ 8 above the leaves) stays within the limit.
class FixedKeyIndexBuilder : public IndexBuilder {
public:
    using IndexBuilder::IndexBuilder;
    // key: the tree's KeySize bytes.
    void AddKey(const void* key, uint8_t* recordBuffer, uint8_t* work) override;
};

// Pages of variable-size keys (database/keys/VarSizeKey.h). A key of text length
// L fits a level while used area + L + 6 (+ 8 more above the leaves) stays
// within the limit.
class VarKeyIndexBuilder : public IndexBuilder {
public:
    using IndexBuilder::IndexBuilder;
    // key: a key buffer {u16 L, u32 document, L text bytes}.
    // Errors: 600 for a text longer than 256 bytes.
    void AddKey(const void* key, uint8_t* recordBuffer, uint8_t* work) override;
};
