#include <gtest/gtest.h>
TEST(DocWindowPlaceholder, Builds) {}
