// The page writer's table of values by (owner, block): after any mix of
// keeps, takes and forgets it answers as a plain map of what is left, also
// when its probes wrap around the slots and deletions shift entries back;
// at its capacity a new key makes exactly one other entry go.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "btree/BlockTable.h"

namespace {

constexpr uint32_t kCapacity = 8;  // 16 slots: probes wrap and collide often
using Table = BlockTable<std::vector<int>, kCapacity>;
using Key = std::pair<const void*, uint32_t>;

const int gOwners[3] = {};

void ExpectSame(Table& table, const std::map<Key, std::vector<int>>& model, uint32_t blocks) {
    ASSERT_EQ(table.Size(), model.size());
    for (const int& owner : gOwners)
        for (uint32_t block = 0; block < blocks; ++block) {
            const auto it = model.find({&owner, block});
            const std::vector<int>* found = table.Find(&owner, block);
            if (it == model.end()) {
                EXPECT_EQ(found, nullptr) << block;
            } else {
                ASSERT_NE(found, nullptr) << block;
                EXPECT_EQ(*found, it->second) << block;
            }
        }
}

TEST(BlockTableTest, AnswersAsAMapThroughKeepsTakesAndForgets) {
    Table table;
    std::map<Key, std::vector<int>> model;
    EXPECT_EQ(table.Find(&gOwners[0], 1), nullptr);  // before the first keep
    EXPECT_TRUE(table.Take(&gOwners[0], 1).empty());
    std::mt19937 rng(5);
    constexpr uint32_t kBlocks = 24;
    for (int step = 0; step < 20000; ++step) {
        const void* owner = &gOwners[rng() % 3];
        const uint32_t block = rng() % kBlocks;
        const uint32_t op = rng() % 10;
        if (op < 5) {
            const bool present = model.count({owner, block}) != 0;
            const size_t before = model.size();
            table.Keep(owner, block, std::vector<int>{step, int(block)});
            if (!present && before == kCapacity) {
                // One other entry went: find which, and drop it from the model.
                size_t gone = 0;
                for (auto it = model.begin(); it != model.end();) {
                    if (!table.Find(it->first.first, it->first.second)) {
                        it = model.erase(it);
                        ++gone;
                    } else {
                        ++it;
                    }
                }
                ASSERT_EQ(gone, 1u) << step;
            }
            model[{owner, block}] = {step, int(block)};
        } else if (op < 9) {
            const auto it = model.find({owner, block});
            const std::vector<int> taken = table.Take(owner, block);
            if (it == model.end()) {
                EXPECT_TRUE(taken.empty()) << step;
            } else {
                EXPECT_EQ(taken, it->second) << step;
                model.erase(it);
            }
        } else if (rng() % 8 == 0) {
            table.Forget(owner);
            std::erase_if(model, [owner](const auto& entry) { return entry.first.first == owner; });
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(table, model, kBlocks)) << step;
    }
    table.Clear();
    model.clear();
    ExpectSame(table, model, kBlocks);
    table.Keep(&gOwners[1], 3, {7});
    model[{&gOwners[1], 3}] = {7};
    ExpectSame(table, model, kBlocks);
}

// A full table where every key stays gives each entry its turn to go: none
// is kept for good while new keys keep coming.
TEST(BlockTableTest, EveryEntryGoesInTurnWhenFull) {
    Table table;
    for (uint32_t block = 0; block < kCapacity; ++block) table.Keep(&gOwners[0], block, {int(block)});
    for (uint32_t block = kCapacity; block < 8 * kCapacity; ++block) {
        table.Keep(&gOwners[0], block, {int(block)});
        EXPECT_EQ(table.Size(), kCapacity);
    }
    for (uint32_t block = 0; block < kCapacity; ++block) EXPECT_EQ(table.Find(&gOwners[0], block), nullptr) << block;
}

}  // namespace
