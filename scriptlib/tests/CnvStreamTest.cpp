// Bytes through the code-page tables of the language library: written
// through a table's first half, read back through its second, in pieces of
// at most 256 bytes; without a table they pass unchanged.
#include "core/CnvStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LangDll.h"
#include "core/VirtualText.h"

namespace {

// Keeps what reaches it and the size of every write.
class Recorder : public VirtualText {
public:
    uint32_t Write(const void* buffer, uint32_t n) override {
        pieces.push_back(n);
        return VirtualText::Write(buffer, n);
    }
    std::vector<uint32_t> pieces;
};

std::string AllBytes() {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[size_t(i)] = char(i);
    return bytes;
}

std::string Written(uint16_t table, const std::string& bytes, std::vector<uint32_t>* pieces = nullptr) {
    Recorder out;
    CnvStream stream(out, table);
    stream.Write(bytes.data(), uint32_t(bytes.size()));
    if (pieces) *pieces = out.pieces;
    std::string all(out.Size(), '\0');
    out.Seek(0);
    out.Read(all.data(), uint32_t(all.size()));
    return all;
}

std::string Read(uint16_t table, const std::string& bytes) {
    VirtualText in;
    in.Write(bytes.data(), uint32_t(bytes.size()));
    in.Seek(0);
    CnvStream stream(in, table);
    std::string all(bytes.size() + 10, '\0');
    all.resize(stream.Read(all.data(), uint32_t(all.size()), MustFill::No));
    return all;
}

class CnvStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
};

TEST_F(CnvStreamTest, TablesMapBothWays) {
    // "а" and "Я" in Windows-1251, KOI8-R and code page 866.
    const std::string internal = "a\xE0\xDF", koi = "a\xC1\xF1", dos = "a\xA0\x9F";
    struct Case {
        uint16_t table;
        std::string written, outside;
    };
    const Case cases[] = {{1, internal, koi}, {3, internal, dos}, {2, internal, internal}};
    for (const Case& c : cases) {
        EXPECT_EQ(Written(c.table, c.written), c.outside) << c.table;
        EXPECT_EQ(Read(c.table, std::string(300, 'x') + c.outside), std::string(300, 'x') + c.written) << c.table;
    }
    for (uint16_t none : {0, 4}) {
        EXPECT_EQ(Written(none, AllBytes()), AllBytes()) << none;
        EXPECT_EQ(Read(none, AllBytes()), AllBytes()) << none;
    }
}

TEST_F(CnvStreamTest, WritesInPiecesAndHasNoPosition) {
    std::vector<uint32_t> pieces;
    EXPECT_EQ(Written(1, std::string(600, 'a'), &pieces), std::string(600, 'a'));
    EXPECT_EQ(pieces, (std::vector<uint32_t>{256, 256, 88}));

    VirtualText inner;
    inner.Write("abcdef", 6);
    CnvStream stream(inner, 1);
    EXPECT_TRUE(stream.Mapped());
    stream.Seek(2);
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_EQ(stream.Size(), 0u);
    EXPECT_EQ(inner.Tell(), 6u);
}

}  // namespace
