// The "_N" update suffix of file names as text and as a number.
#include <gtest/gtest.h>

#include <string>

#include "core/NameSuffix.h"

// Checks the text after the last underscore of the file name, extension left out, and its value as
// a number.
TEST(NameSuffix, TextAndNumber) {
    struct Case {
        const char* name;
        const char* suffix;  // null: none
        unsigned number;
    };
    // Text stops at eleven characters, losing the final 1 of 000000000001. A leading zero makes
    // the number 0, as for 05, yet 7x counts as 7.
    const Case cases[] = {
        {"C:\\upd\\v1_3.up4", "3", 3},       {"C:\\a_b\\v12.up4", nullptr, 0}, {"x_17", "17", 17},
        {"x_.up4", "", 0},                   {"C:\\u_2\\base_45_7.upd", "7", 7}, {"u12_05.UP4", "05", 0},
        {"u12_0.UP4", "0", 0},               {"u1_000000000001.UP4", "00000000000", 0},
        {"/tmp/dir_9/u12_6.UP4", "6", 6},    {"u12_7x.UP4", "7x", 7},
    };
    for (const Case& c : cases) {
        // Old contents show that a null result empties the buffer too.
        char buffer[32] = "garbage";
        const char* got = GetNameSuffix(c.name, buffer, sizeof buffer);
        if (c.suffix) {
            ASSERT_EQ(got, buffer) << c.name;
            EXPECT_STREQ(buffer, c.suffix) << c.name;
        } else {
            EXPECT_EQ(got, nullptr) << c.name;
            EXPECT_STREQ(buffer, "") << c.name;
        }
        EXPECT_EQ(GetNameSuffixNumber(c.name), c.number) << c.name;
    }
}
