// DataBaseVolumeIO streams: writes may fill a record's blocks but not pass them, frames rewritten in place, and the
// check, rewrite and raw streams.
#include "VolumeFixture.h"

using namespace volume_format;

namespace {

using DataBaseVolumeIOTest = VolumeTest;

TEST_F(DataBaseVolumeIOTest, WritesMayFillTheBlocksButNotPassThem) {
    auto v = Create();
    // The capacity is what the blocks hold beyond the 7-byte frame: one block of 128 gives 121,
    // two give 249. Even a length of 0 takes one block, and 122 is the first length that needs
    // two.
    const struct {
        uint32_t length;
        uint32_t capacity;
    } cases[] = {{0, 121}, {10, 121}, {121, 121}, {122, 249}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        DataBaseVolumeIO io(v.get(), c.length, 'L', uint16_t(0));
        std::vector<uint8_t> data = Pattern(c.capacity, 1);
        // The two writes end exactly on the last byte of the blocks, so the single byte after them
        // is the first that does not fit.
        io.Write(data.data(), c.capacity - 1);
        io.Write(data.data() + c.capacity - 1, 1);
        Raised r = RaisedBy([&] { io.Write(data.data(), 1); });
        EXPECT_EQ(r.code, kErrInternal);
        EXPECT_EQ(r.text, Path());
    }
}

TEST_F(DataBaseVolumeIOTest, FrameRewrittenInPlaceThenWrittenThroughWriteAt) {
    auto v = Create();
    uint32_t block = AddRecord(*v, 50, 'L', 1);
    uint32_t other = AddRecord(*v, 50, 'L', 2);

    uint8_t frame[kFrameSize];
    // The new frame doubles the length from 50 to 100. With its 7 bytes the record still fits its
    // one block of 128, so the neighbouring record must stay as it was.
    Put32(frame, 100);
    frame[kFrameType] = 'S';
    Put16(frame + kFrameCheck, 0xBEEF);
    DataBaseVolumeIO io(v.get(), block, frame);
    EXPECT_EQ(io.Position(), v->BlockOffset(block) + kFrameSize);
    ReadRecord(*v, other, 'L');  // moves the file
    std::vector<uint8_t> data = Pattern(100, 9);
    // The read above left the file position in another record, so WriteAt has to go back to the
    // stream's own place first.
    io.WriteAt(data.data(), 100);

    DataBaseVolumeIO back(v.get(), block, 'S', DataBaseVolumeIO::Frame::kRead);
    EXPECT_EQ(back.Check(), 0xBEEF);
    EXPECT_EQ(back.Length(), 100u);
    EXPECT_EQ(ReadRecord(*v, block, 'S'), data);
    EXPECT_EQ(ReadRecord(*v, other, 'L'), Pattern(50, 2));
}

TEST_F(DataBaseVolumeIOTest, CheckRewriteAndRawStreams) {
    auto v = Create();
    uint32_t block = AddRecord(*v, 20, 'D');
    { DataBaseVolumeIO io(v.get(), block, 'D', DataBaseVolumeIO::Frame::kRewriteCheck, 0x1234); }
    DataBaseVolumeIO back(v.get(), block, 'D', DataBaseVolumeIO::Frame::kRead);
    EXPECT_EQ(back.Check(), 0x1234);
    EXPECT_EQ(ReadRecord(*v, block, 'D'), Pattern(20, 0));

    DataBaseVolumeIO raw(v.get(), kOffVersion, 2u);
    uint8_t version[2];
    raw.Read(version, 2);
    EXPECT_EQ(Get16(version), kVersionCurrent);
    EXPECT_EQ(raw.Tell(), kOffVersion + 2);  // the file's offset, not one inside the range
    EXPECT_EQ(raw.Record(), DataBaseVolumeIO::kRaw);

    // The block holds a 'D' record, and a document stream refuses a record of another type.
    EXPECT_EQ(RaisedBy([&] { DataBaseVolumeIODoc doc(v.get(), block); }).argument, kDetailRecordType);
}

}  // namespace
