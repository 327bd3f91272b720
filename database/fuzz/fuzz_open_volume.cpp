// Arbitrary bytes as a volume file: open it, walk its records (the first
// input byte chooses the repairing walk), open each record as a stream and
// read its start, find the end of the used data, and close it. Errors are
// answers; anything else is a crash. The close, the last one, may cut the
// free tail: the file must never grow, and every record the header names
// that lay whole in the file before must still lie whole in it after.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"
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

// The offset just past the last byte of each record the header names whose
// frame of the right type lies whole in the file.
std::vector<uint64_t> NamedEnds(const char* path) {
    using namespace volume_format;
    std::vector<uint64_t> ends;
    try {
        DataBaseVolume v;
        v.OpenFile(path, OpenSharing::kShared, OpenAccess::kReadOnly);
        uint8_t header[kHeaderSize];
        v.ReadHeader(header);
        const uint32_t size = v.Size();
        const std::pair<uint32_t, uint8_t> named[] = {
            {kOffStructure, kRecordStructure}, {kOffKeyRoots, kRecordKeyRoots}, {kOffLanguage, kRecordLanguage},
            {kOffPresentSet, kRecordDocSet},   {kOffDeletedSet, kRecordDocSet}};
        for (const auto& [offset, type] : named) {
            const uint32_t block = Get32(header + offset);
            if (v.BlockOffset(block) + kFrameSize > size) continue;
            uint8_t frame[kFrameSize];
            v.Seek(uint32_t(v.BlockOffset(block)));
            v.Read(frame, kFrameSize, MustFill::Yes);
            if (frame[kFrameType] != type) continue;
            const uint64_t last = uint64_t(kFrameSize) + Get32(frame + kFrameLength) - 1;
            const uint64_t lastBlock = block + last / v.BlockSize();
            if (lastBlock > UINT32_MAX) continue;
            const uint64_t end = v.BlockOffset(uint32_t(lastBlock)) + last % v.BlockSize() + 1;
            if (end <= size) ends.push_back(end);
        }
    } catch (const Error&) {
    }
    return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // Owned, so that the temporary volume goes with the process.
    static const std::unique_ptr<File> file([] {
        File* f = new File;
        // Closes of damaged volumes write to the error log: not to a file here.
        GetErrorHooks().logFileName = [] {
            static const std::string none = platform::ToSystemPath("/dev/null");
            return none.c_str();
        };
        f->CreateTemp("FUZXXXXX", OnClose::Delete, UniqueName::Yes);
        return f;
    }());
    try {
        file->SetSize(0);
        file->Seek(0);
        file->Write(bytes + 1, uint32_t(size - 1));
    } catch (const Error&) {
        return 0;
    }
    const std::vector<uint64_t> named = NamedEnds(file->Name());
    try {
        OpenAndWalk(file->Name(), bytes[0] & 1);
    } catch (const Error&) {
    }
    uint64_t after = 0;
    try {
        after = file->Size();
    } catch (const Error&) {
        return 0;
    }
    if (after > size - 1) {
        std::fprintf(stderr, "the close made the file longer: %llu of %zu bytes\n", (unsigned long long)after, size - 1);
        std::abort();
    }
    for (uint64_t end : named) {
        if (end > after) {
            std::fprintf(stderr, "the close cut a named record: it ends at %llu, the file at %llu\n",
                         (unsigned long long)end, (unsigned long long)after);
            std::abort();
        }
    }
    return 0;
}
