// The generated acts: the same seed gives the same acts, another seed other
// ones, and references name acts made before.
#include <gtest/gtest.h>

#include "demo/DemoDatabase.h"

namespace {

TEST(DemoActs, SeedDecidesTheActs) {
    const auto a = demo::GenerateActs(200, 7), b = demo::GenerateActs(200, 7), c = demo::GenerateActs(200, 8);
    ASSERT_EQ(a.size(), 200u);
    bool same = true, differs = false;
    for (size_t i = 0; i < a.size(); ++i) {
        same = same && a[i].title == b[i].title && a[i].paragraphs == b[i].paragraphs && a[i].number == b[i].number;
        differs = differs || a[i].paragraphs != c[i].paragraphs;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);
}

}  // namespace
