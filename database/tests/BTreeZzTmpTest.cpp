/*
 * Fills one tree with a million random keys and checks that its invariants and every key survive a
 * flush.
 */
#include <random>
#include "BTreeFixture.h"
TEST_F(BTreeTest, ZzBig) {
    TestKey& t = MakeTree(8);
    std::mt19937_64 rng(42);
    std::vector<uint64_t> keys(1000000);
    // The shift clears the top bit, keeping keys below 2^63.
    for (auto& k : keys) k = rng() >> 1;
    for (size_t i = 0; i < keys.size(); ++i) {
        Insert(t, keys[i]);
        // Runs ten times, at i = 0 to 900000; the check after the loop covers the last inserts.
        if (i % 100000 == 0) { ASSERT_EQ(t.CheckInvariants(), "") << i; }
    }
    ASSERT_EQ(t.CheckInvariants(), "");
    fprintf(stderr, "levels %zu pages %u\n", t.Levels().size(), cache->PagesInMemory());
    t.Flush(nullptr);
    ASSERT_EQ(t.CheckInvariants(), "");
    for (auto k : keys) ASSERT_TRUE(Has(t, k)) << k;
}
