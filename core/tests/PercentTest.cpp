// Percent stays within one of the exact share for totals up to the top of 32 bits.
#include "core/Percent.h"

#include <gtest/gtest.h>

namespace {

TEST(PercentTest, StaysExactForLargeTotals) {
    const uint32_t totals[] = {1, 7, 0xFFFFE, 0xFFFFF, 0x100000, 0x1234567, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t total : totals) {
        for (uint32_t done : {0u, total / 3, total / 2, total - total / 100, total}) {
            // The halving loses at most the low bits, never the product.
            const uint64_t exact = uint64_t(done) * 100 / total;
            const uint32_t got = Percent(done, total);
            EXPECT_LE(got, 100u) << done << "/" << total;
            EXPECT_LE(uint64_t(got), exact) << done << "/" << total;
            EXPECT_GE(uint64_t(got) + 1, exact) << done << "/" << total;
        }
        EXPECT_EQ(Percent(total, total), 100u) << total;
        EXPECT_EQ(Percent(0, total), 0u) << total;
    }
}

}  // namespace
