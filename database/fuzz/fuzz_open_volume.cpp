// Arbitrary bytes as a volume file: open it, walk its records (the first
// input byte chooses the repairing walk), open each record as a stream and
// read its start, and find the end of the used data. Errors are answers;
// anything else is a crash.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

namespace {

void OpenAndWalk(const char* path, int repair) {
    DataBaseVolume v;
    v.OpenFile(path, OpenSharing::kShared, OpenAccess::kReadWrite);
    uint16_t check;
    uint8_t header[volume_format::kFrameSize];
    uint32_t block, length;
    static std::vector<uint8_t> data(4096);
    int records = 0;
    for (bool more = v.FirstRecord(check, header, block, length); more && records < 100;
         more = v.NextRecord(check, header, repair, block, length), ++records) {
        DataBaseVolumeIO io(&v, block, header[volume_format::kFrameType], DataBaseVolumeIO::Frame::kRead);
        io.Read(data.data(), std::min<uint32_t>(io.Length(), uint32_t(data.size())), MustFill::No);
    }
    v.UsedDataEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static File* file = [] {
        File* f = new File;
        f->CreateTemp("FUZXXXXX", OnClose::Delete, UniqueName::Yes);
        return f;
    }();
    try {
        file->SetSize(0);
        file->Seek(0);
        file->Write(bytes + 1, uint32_t(size - 1));
        OpenAndWalk(file->Name(), bytes[0] & 1);
    } catch (const Error&) {
    }
    return 0;
}
