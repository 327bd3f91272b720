// Bytes written through a code table of the language library; without the
// table they pass unchanged.
#include "core/CnvStream.h"

#include <gtest/gtest.h>

#include <string>

#include "core/LangDll.h"
#include "core/VirtualText.h"

namespace {

std::string Through(uint16_t table, const std::string& bytes, bool* mapped) {
    VirtualText out;
    CnvStream stream(out, table);
    *mapped = stream.Mapped();
    // Longer than one internal piece, so the pieces meet.
    for (int i = 0; i < 300; ++i) stream.Write(bytes.data(), uint32_t(bytes.size()));
    std::string all(out.Size(), '\0');
    out.Seek(0);
    out.Read(all.data(), uint32_t(all.size()));
    return all;
}

TEST(CnvStreamTest, MapsEveryByteThroughItsTable) {
    BindLanguage(0);
    bool mapped = false;
    // Table 1: Windows-1251 to KOI8-R ("а" 0xE0 becomes 0xC1, "Я" 0xDF 0xF1).
    std::string koi = Through(1, "a\xE0\xDF", &mapped);
    EXPECT_TRUE(mapped);
    ASSERT_EQ(koi.size(), 900u);
    EXPECT_EQ(koi.substr(0, 3), "a\xC1\xF1");
    EXPECT_EQ(koi.substr(897), "a\xC1\xF1");
    // No table of that id: the bytes as they are.
    const std::string plain = Through(0, "a\xE0\xDF", &mapped);
    EXPECT_FALSE(mapped);
    EXPECT_EQ(plain.substr(0, 3), "a\xE0\xDF");
    UnbindLanguage();
}

}  // namespace
