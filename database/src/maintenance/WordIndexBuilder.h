// Writes a word-index tree bottom-up from keys that arrive in ascending
// order, instead of inserting them one by one: one open page per level
// (level 0 the leaves), each written once as a new page record when it is
// about two thirds full, the next key going up one level as separator.
//
// A page is complete when a key does not fit within (2 x 4096 - 28) / 3 =
// 2721 bytes of key area (its used area + the key + 2, + 8 on inner levels).
// That key is held back until the next key arrives, and only then does the
// page go out with the key moving up; at Finish a held-back key joins its
// page instead. So every page written holds at least one key, every key is
// stored once (in a leaf or as a separator), and pages keep the
// variable-size key layout (database/keys/VarSizeKey.h).
//
// The pages go out through a PageWriteQueue, in the order they complete:
// the leaves are packed on a second thread while the next pages fill.
//
// Errors: those of writing a page record (601/4, allocation, the file's);
// 652. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "maintenance/PageWriteQueue.h"

class BTree;

class WordIndexBuilder {
public:
    static constexpr uint32_t kBudget = (2 * 4096 - 28) / 3;  // key area of a loaded page

    // Requires: tree outlives the builder; its pages are 4096 bytes.
    explicit WordIndexBuilder(BTree& tree);
    ~WordIndexBuilder();
    WordIndexBuilder(const WordIndexBuilder&) = delete;
    WordIndexBuilder& operator=(const WordIndexBuilder&) = delete;

    // key: an in-memory word key (u16 length, stored key). Requires: keys
    // in ascending order.
    void AddKey(const uint8_t* key);
    // Writes the open pages and answers the root's block; 0 when no key was
    // added. The caller makes it the tree's root.
    uint32_t Finish();

private:
    struct Level {
        bool inner = false;
        std::vector<uint8_t> keys;       // stored keys one after another
        std::vector<uint32_t> ends;      // end of each key in keys
        std::vector<uint32_t> children;  // inner: the child before each key (a ticket)
        bool held = false;               // a key waits for the next one
        std::vector<uint8_t> heldKey;
        uint32_t heldChild = 0;
    };

    void Arrive(uint32_t level, const uint8_t* stored, uint32_t size, uint32_t child);
    static void Append(Level& level, const uint8_t* stored, uint32_t size, uint32_t child);
    static uint32_t Used(const Level& level);
    // Queues the level's page with lastChild after its keys; answers its ticket.
    uint32_t WriteLevel(Level& level, uint32_t lastChild);

    BTree& tree;
    std::vector<Level> levels;
    std::unique_ptr<uint8_t[]> page;  // the page image being filled
    PageWriteQueue queue;
};
