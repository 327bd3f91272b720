// Picture contents: where the bits live, state changes, and DIB reading
// with damaged headers refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "testsupport/RaisedBy.h"

namespace {

// Feeds PictureData with bits and DIBs and looks at what it holds or writes. Input passes through
// a VirtualText that Fill writes and rewinds; output comes back the same way and Records walks it.
// Owner ties a new picture to its Release, so a test left early by a failed ASSERT still gives it
// up. Each damaged DIB differs from the sound one in a single value.
struct Owner {
    PictureData* p = new PictureData();
    ~Owner() { p->Release(); }
};

// Without the rewind the reader would start behind the bytes just written.
VirtualText& Fill(VirtualText& t, const std::vector<uint8_t>& bytes) {
    t.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    t.Seek(0);
    return t;
}

TEST(PictureDataTest, SmallBitsStayInMemoryLargerArePaged) {
    // 4096 bytes is the largest size kept in memory, and one byte more is paged.
    for (uint32_t n : {4096u, 4097u}) {
        VirtualText t;
        Fill(t, std::vector<uint8_t>(n, 7));
        Owner o;
        o.p->LoadBits(t, 1, 1);
        EXPECT_EQ(o.p->size, n);
        EXPECT_EQ(o.p->inMemory, n <= 4096 ? 1 : 0);
        EXPECT_EQ(o.p->paged != nullptr, n > 4096);
    }
}

// Functions of the records of a metafile.
std::vector<uint16_t> Records(VirtualText& t) {
    std::vector<uint8_t> mf(t.Size());
    t.Seek(0);
    t.Read(mf.data(), static_cast<uint32_t>(mf.size()));
    std::vector<uint16_t> out;
    // Records start after the 18-byte metafile header. Each opens with its size in 16-bit words,
    // four bytes long, then its function, so at least 6 bytes must remain.
    for (size_t at = 18; at + 6 <= mf.size();) {
        size_t bytes = byte_order::Get32(&mf[at]) * 2;
        out.push_back(byte_order::Get16(&mf[at + 4]));
        // A size below three words can't cover the record's own head, and a size of 0 would keep
        // the loop in place forever.
        if (bytes < 6) break;
        at += bytes;
    }
    return out;
}

TEST(PictureDataTest, RenderedPictureIsWrittenAsOneStretchBlt) {
    PictureData* p = new PictureData(16, 8);
    EXPECT_EQ(p->state, 2);
    VirtualText out;
    p->Write(out);
    EXPECT_EQ(p->state, 0);
    std::vector<uint16_t> functions = Records(out);
    int blits = 0;
    // Either function draws a stretched bitmap, so both count, and together they must come to one.
    for (uint16_t f : functions) blits += f == META_DIBSTRETCHBLT || f == META_STRETCHDIB;
    EXPECT_EQ(blits, 1);
    p->Release();
}

// A 2 x 2, 8-bit DIB with a 12-byte core header and 3 colours.
std::vector<uint8_t> CoreDib() {
    // Header 12, three colours of 3 bytes, and two rows of 2 pixels, each padded to 4 bytes.
    std::vector<uint8_t> d(12 + 9 + 8, 0);
    byte_order::Put32(&d[0], 12);
    byte_order::Put16(&d[4], 2);
    byte_order::Put16(&d[6], 2);
    byte_order::Put16(&d[8], 1);
    byte_order::Put16(&d[10], 8);
    return d;
}

TEST(PictureDataTest, CoreHeaderDibIsWidenedAndItsTableFound) {
    // A core header carries no colour count: the table is 256 entries.
    std::vector<uint8_t> d = CoreDib();
    d.resize(12 + 256 * 3 + 8);
    d[12] = 0x30, d[13] = 0x20, d[14] = 0x10;  // blue, green, red of entry 0
    VirtualText t;
    Owner o;
    o.p->ReadDIB(Fill(t, d), static_cast<uint32_t>(d.size()));
    EXPECT_EQ(o.p->width, 2);
    EXPECT_EQ(o.p->height, 2);
    EXPECT_EQ(o.p->ColorBits(), 8);
    o.p->ScanRecords();
    ASSERT_EQ(o.p->colours.size(), 256u);
    // The file stores blue, green, red, while the result has red in the low byte: 0x302010.
    EXPECT_EQ(o.p->colours[0], 0x10u | 0x20u << 8 | 0x30u << 16);
}

TEST(PictureDataTest, DamagedDibsAreRefusedAndLeaveThePictureEmpty) {
    auto info = [](uint32_t headerSize, uint32_t clrUsed, uint32_t rowsBytes) {
        // Header 40, two colours of 4 bytes, then the rows, which need 16 bytes to be complete.
        std::vector<uint8_t> d(40 + 8 + rowsBytes, 0);
        byte_order::Put32(&d[0], headerSize);
        byte_order::Put32(&d[4], 4);   // width
        byte_order::Put32(&d[8], 4);   // height: 4 rows of 4 bytes
        byte_order::Put16(&d[12], 1);
        byte_order::Put16(&d[14], 8);
        byte_order::Put32(&d[32], clrUsed);
        return d;
    };
    // The count 0x40000000 times 4 bytes wraps to 0 in 32 bits, so a check on that product alone
    // would let it through.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"colour count past the end", info(40, 1000000, 16)},
        {"huge colour count", info(40, 0x40000000, 16)},
        {"header size 0", info(0, 2, 16)},
        {"header beyond the block", info(5000, 2, 16)},
        {"rows shorter than the height", info(40, 2, 15)},
    };
    for (auto& c : cases) {
        VirtualText t;
        Owner o;
        EXPECT_EQ(CodeOf([&] { o.p->ReadDIB(Fill(t, c.bytes), static_cast<uint32_t>(c.bytes.size())); }), 600)
            << c.what;
        EXPECT_EQ(o.p->size, 0u) << c.what;
    }
    // The same builder with fitting values is accepted, so the refusals above come from the
    // damage.
    std::vector<uint8_t> sound = info(40, 2, 16);
    VirtualText t;
    Owner o;
    o.p->ReadDIB(Fill(t, sound), static_cast<uint32_t>(sound.size()));
    EXPECT_GT(o.p->size, 0u);
}

}  // namespace
