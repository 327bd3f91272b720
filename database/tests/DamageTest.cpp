// Bytes flipped anywhere in a volume give errors, never a crash or a hang.
#include <algorithm>

#include "VolumeFixture.h"

using namespace volume_format;

namespace {

using DamageTest = VolumeTest;

// Opens a volume, walks its records, reads each one and the used end:
// answers the records walked.
std::vector<WalkedRecord> OpenAndWalk(const std::string& path) {
    DataBaseVolume v;
    v.OpenFile(path.c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
    uint16_t check;
    uint8_t header[kFrameSize];
    uint32_t block, length;
    std::vector<uint8_t> data(4096);
    std::vector<WalkedRecord> walked;
    for (bool more = v.FirstRecord(check, header, block, length); more && walked.size() < 100;
         more = v.NextRecord(check, header, 0, block, length)) {
        DataBaseVolumeIO io(&v, block, header[kFrameType], DataBaseVolumeIO::Frame::kRead);
        io.Read(data.data(), std::min<uint32_t>(io.Length(), uint32_t(data.size())), MustFill::No);
        walked.push_back({block, char(header[kFrameType]), length});
    }
    v.UsedDataEnd();
    return walked;
}

TEST_F(DamageTest, FlippedBytesAreErrorsOnly) {
    {
        auto v = CreateWithStructure();
        AddRecord(*v, 300);
        AddRecord(*v, 40, 'D');
    }
    const std::string good = Bytes();
    const std::vector<WalkedRecord> sound = OpenAndWalk(Path());
    ASSERT_GE(sound.size(), 2u);
    // Every header byte, then a sample of the maps and the records: a flip
    // reads, or stops with the database's own error for damaged data (a
    // version it does not know, a record past the end); some of each.
    int read = 0, refused = 0;
    for (uint32_t at = 0; at < good.size(); at += at < kHeaderSize ? 1 : 17) {
        std::string bad = good;
        bad[at] = char(~bad[at]);
        folder.Write("v.db4", bad);
        try {
            OpenAndWalk(Path());
            ++read;
        } catch (const Error& e) {
            ++refused;
            EXPECT_TRUE(e.Code() == kErrCorrupted || e.Code() == kErrUnsupportedVersion || e.Code() == kErrEof)
                << "byte " << at << " flipped: error " << e.Code();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "byte " << at << " flipped: " << e.what();
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
