// An arbitrary resume record at the end of an unfinished volume file: the
// reader either restores and reads the rest of a small block archive, or
// answers with an Error (640 for every record that is none). The record
// file and the archive's parts stay as they were.
//
// Input: the bytes of the unfinished volume file, record included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "admin/Archive.h"
#include "core/Error.h"
#include "core/File.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

// No prompt is answered.
class Reader : public TavrixArchive {
public:
    Reader() : TavrixArchive("", archive_format::kUnknown, 6520, 9094) {}
    int AskNextPart(char*) override { return 0; }
};

struct Place {
    fs::path folder;
    std::vector<std::string> parts;
};

std::string ReadHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const Place& ThePlace() {
    static const Place place = [] {
        Place p;
        p.folder = fs::temp_directory_path() / ("tavrix-fuzz-resume-" + std::to_string(std::random_device{}()));
        fs::create_directories(p.folder);
        const std::string stream =
            archive_test::BlockStream({{"VOL", archive_test::Sample(150000, 3), {40000}, true}});
        p.parts = archive_test::BlockParts(stream, {{30000}});
        for (size_t i = 0; i < p.parts.size(); ++i)
            std::ofstream(p.folder / archive_test::PartName("V.UP4", uint32_t(i)), std::ios::binary) << p.parts[i];
        std::atexit([] { fs::remove_all(ThePlace().folder); });
        return p;
    }();
    return place;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const Place& place = ThePlace();
    const fs::path recordPath = place.folder / "LAWS.DB4";
    const std::string record(reinterpret_cast<const char*>(data), size);
    std::ofstream(recordPath, std::ios::binary) << record;
    try {
        File volume;
        volume.Open(platform::ToSystemPath(recordPath.string()).c_str(), 1);
        Reader reader;
        reader.RestoreState(volume);
        static char buffer[40000];
        while (reader.Read(buffer, sizeof buffer, MustFill::No)) {
        }
    } catch (const Error&) {
    } catch (const ErrCancel&) {
    }
    bool same = ReadHost(recordPath) == record;
    for (size_t i = 0; same && i < place.parts.size(); ++i)
        same = ReadHost(place.folder / archive_test::PartName("V.UP4", uint32_t(i))) == place.parts[i];
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(place.folder)) files += entry.is_regular_file();
    if (!same || files != place.parts.size() + 1) {
        std::fprintf(stderr, "restoring changed the files\n");
        std::abort();
    }
    return 0;
}
