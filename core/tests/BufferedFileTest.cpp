// BufferedFile: reads across the buffer, short reads that must fill, writes and direct reads keeping the position,
// ReadBufferScope, and seeks inside the buffer until a lock is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"
#include "core/BufferedFile.h"

namespace {

constexpr uint32_t kFileSize = 30000;

uint8_t ByteAt(uint32_t offset) { return uint8_t(offset * 7 % 251); }

class BufferedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes(kFileSize, 0);
        for (uint32_t i = 0; i < kFileSize; ++i) bytes[i] = char(ByteAt(i));
        folder.Write("v.db4", bytes);
        file.Open(folder.SystemPath("v.db4").c_str(), 0);
    }
    // Where the system's file position stands, behind the buffer.
    uint32_t FileOffset() { return file.File::Tell(); }
    bool HoldsFileData(const std::vector<uint8_t>& got, uint32_t from) {
        for (uint32_t i = 0; i < got.size(); ++i)
            if (got[i] != ByteAt(from + i)) return false;
        return true;
    }

    TestFolder folder;
    BufferedFile file{4096};
};

TEST_F(BufferedFileTest, ReadsAcrossTheBuffer) {
    struct Case {
        uint32_t start, n;
        MustFill mustFill;
        uint32_t count;       // bytes delivered
        uint32_t fileOffset;  // end of the last system read
    };
    const Case cases[] = {
        {0, 10000, MustFill::Yes, 10000, 12288},  // fill, two refills
        {0, 20000, MustFill::Yes, 20000, 20480},  // fill, 8192 straight, two refills
        {0, 4096, MustFill::Yes, 4096, 4096},     // ends with the buffer: no refill yet
        {29990, 20, MustFill::No, 10, kFileSize},
        {0, 40000, MustFill::No, kFileSize, kFileSize},
    };
    for (const Case& c : cases) {
        file.SetBuffered(0);
        file.Seek(c.start);
        file.SetBuffered(1);
        std::vector<uint8_t> got(c.n);
        EXPECT_EQ(file.Read(got.data(), c.n, c.mustFill), c.count) << c.n;
        got.resize(c.count);
        EXPECT_TRUE(HoldsFileData(got, c.start)) << c.n;
        EXPECT_EQ(file.Tell(), c.start + c.count) << c.n;
        EXPECT_EQ(FileOffset(), c.fileOffset) << c.n;
    }
}

TEST_F(BufferedFileTest, ShortMustFillReadGives650) {
    std::vector<uint8_t> got(40000);
    for (uint32_t start : {29990u, 0u}) {  // at a refill, in a read straight past the buffer
        file.SetBuffered(0);
        file.Seek(start);
        file.SetBuffered(1);
        EXPECT_EQ(RaisedBy([&] { file.Read(got.data(), start ? 20 : 40000, MustFill::Yes); }).code, kErrEof) << start;
    }
}

TEST_F(BufferedFileTest, SeekWriteAndDirectReadKeepTheLogicalPosition) {
    std::vector<uint8_t> got(10);
    file.SetBuffered(1);
    file.Seek(5000);
    file.Read(got.data(), 10);
    EXPECT_TRUE(HoldsFileData(got, 5000));
    EXPECT_EQ(file.Tell(), 5010u);

    EXPECT_EQ(file.ReadDirect(got.data(), 5), 5u);
    got.resize(5);
    EXPECT_TRUE(HoldsFileData(got, 5010));
    EXPECT_EQ(file.Buffered(), 1);
    EXPECT_EQ(file.Tell(), 5015u);

    file.Write("XYZ", 3);
    EXPECT_EQ(file.Buffered(), 0);
    EXPECT_EQ(file.Tell(), 5018u);
    file.Close();
    EXPECT_EQ(folder.Read("v.db4").substr(5015, 3), "XYZ");
}

TEST_F(BufferedFileTest, ScopeReadsFreshFromTheFile) {
    std::vector<uint8_t> got(4);
    file.SetBuffered(1);
    file.Read(got.data(), 4);  // the buffer now holds bytes 0..4095

    File writer;
    writer.Open(folder.SystemPath("v.db4").c_str(), 0);
    writer.Seek(100);
    writer.Write("NEW!", 4);

    {
        ReadBufferScope scope(file, 0);
        file.Seek(100);
        file.Read(got.data(), 4);
        EXPECT_EQ(std::string(got.begin(), got.end()), "NEW!");
        writer.Seek(104);
        writer.Write("MORE", 4);
    }
    EXPECT_EQ(file.Buffered(), 1);
    file.Read(got.data(), 4);  // refills from the file's offset
    EXPECT_EQ(std::string(got.begin(), got.end()), "MORE");
    EXPECT_EQ(file.Tell(), 108u);
}

// A walk seeks from record to record inside what was read ahead: those seeks
// cost no system read. A lock taken since the fill may guard bytes another
// process wrote, so the next seek reads them again.
TEST_F(BufferedFileTest, SeeksInsideTheBufferUntilALockIsTaken) {
    std::vector<uint8_t> got(4);
    file.Seek(1000);
    file.SetBuffered(1);  // the buffer holds bytes 1000..5095
    EXPECT_EQ(FileOffset(), 5096u);

    File writer;
    writer.Open(folder.SystemPath("v.db4").c_str(), 0);
    writer.Seek(3000);
    writer.Write("NEW!", 4);

    const struct {
        uint32_t at;
        uint32_t fileOffset;  // unchanged: served from the buffer
    } inside[] = {{3000, 5096}, {1000, 5096}, {5096, 5096}};
    for (const auto& c : inside) {
        file.Seek(c.at);
        EXPECT_EQ(file.Tell(), c.at);
        EXPECT_EQ(FileOffset(), c.fileOffset) << c.at;
    }
    file.Seek(3000);
    file.Read(got.data(), 4);
    EXPECT_TRUE(HoldsFileData(got, 3000));  // the bytes read ahead

    file.Seek(999);  // before the buffer: refilled from there
    EXPECT_EQ(FileOffset(), 999u + 4096);

    file.LockRange(20000, 1);
    file.Seek(3000);
    file.Read(got.data(), 4);
    EXPECT_EQ(std::string(got.begin(), got.end()), "NEW!");
    EXPECT_EQ(FileOffset(), 3000u + 4096);
    file.UnlockRange(20000, 1);
}

}  // namespace
