// Bytes flipped anywhere in a volume give errors, never a crash or a hang.
#include <algorithm>

#include "VolumeFixture.h"

using namespace volume_format;

namespace {

using DamageTest = VolumeTest;

// Opens a volume, walks its records, reads each one and the used end.
void OpenAndWalk(const std::string& path) {
    DataBaseVolume v;
    v.OpenFile(path.c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
    uint16_t check;
    uint8_t header[kFrameSize];
    uint32_t block, length;
    std::vector<uint8_t> data(4096);
    int records = 0;
    for (bool more = v.FirstRecord(check, header, block, length); more && records < 100;
         more = v.NextRecord(check, header, 0, block, length), ++records) {
        DataBaseVolumeIO io(&v, block, header[kFrameType], DataBaseVolumeIO::Frame::kRead);
        io.Read(data.data(), std::min<uint32_t>(io.Length(), uint32_t(data.size())), MustFill::No);
    }
    v.UsedDataEnd();
}

TEST_F(DamageTest, FlippedBytesAreErrorsOnly) {
    {
        auto v = CreateWithStructure();
        AddRecord(*v, 300);
        AddRecord(*v, 40, 'D');
    }
    const std::string good = Bytes();
    OpenAndWalk(Path());
    // Every header byte, then a sample of the maps and the records.
    for (uint32_t at = 0; at < good.size(); at += at < kHeaderSize ? 1 : 17) {
        std::string bad = good;
        bad[at] = char(~bad[at]);
        folder.Write("v.db4", bad);
        try {
            OpenAndWalk(Path());
        } catch (const Error&) {
        }
    }
}

}  // namespace
