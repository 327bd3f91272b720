// An arbitrary resume record at the end of an unfinished volume file: the
// reader either restores and reads the rest of a small block archive, or
// answers with an Error (640 for every record that is none). The record
// file and the archive's parts stay as they were.
//
// Input: the bytes of the unfinished volume file, record included. A part
// name that starts with '*' names the file after it in the folder of the
// archive's parts (saved inputs can't know that folder).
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
#include "core/ByteOrder.h"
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
        // Stored blocks: the saved inputs know where each one begins.
        const std::string stream =
            archive_test::BlockStream({{"VOL", archive_test::Sample(150000, 3), {40000}, false}});
        p.parts = archive_test::BlockParts(stream, {{30000}});
        for (size_t i = 0; i < p.parts.size(); ++i)
            std::ofstream(p.folder / archive_test::PartName("V.UP4", uint32_t(i)), std::ios::binary) << p.parts[i];
        std::atexit([] { fs::remove_all(ThePlace().folder); });
        return p;
    }();
    return place;
}

// Puts the folder in front of the names that start with '*'.
void PlaceNames(std::string& record, const fs::path& folder) {
    if (record.size() < 4) return;
    const auto* b = reinterpret_cast<const uint8_t*>(record.data());
    const size_t start = byte_order::Get32(b + record.size() - 4);
    if (start + archive_format::kPositionSize > record.size()) return;
    const size_t countAt = start + archive_format::kPositionSize + byte_order::Get16(b + start + 8);
    if (countAt + 4 > record.size()) return;
    const std::string prefix = platform::ToSystemPath(folder.string()) + "\\";
    const uint32_t count = byte_order::Get32(b + countAt);
    for (size_t i = 0, at = countAt + 4; i < count && at + archive_format::kNameSize <= record.size();
         ++i, at += archive_format::kNameSize) {
        if (record[at] != '*') continue;
        std::string name = prefix + record.substr(at + 1, archive_format::kNameSize - 1).c_str();
        name.resize(std::min<size_t>(name.size(), archive_format::kNameSize - 1));
        name.resize(archive_format::kNameSize, '\0');
        record.replace(at, archive_format::kNameSize, name);
        b = reinterpret_cast<const uint8_t*>(record.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const Place& place = ThePlace();
    const fs::path recordPath = place.folder / "LAWS.DB4";
    std::string record(reinterpret_cast<const char*>(data), size);
    PlaceNames(record, place.folder);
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
