// Arbitrary part files read as an archive: every member read to the end, or
// an Error (or the cancel of a prompt nobody answers). Nothing but reading
// may happen: the part files stay as they were and no other file appears.
//
// Input: byte 0 = number of parts (1-4), then for every part but the last
// a u16 length, then the parts' bytes in order (the last takes the rest).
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

#include "admin/Archive.h"
#include "core/Error.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("tavrix-fuzz-archive-" + std::to_string(std::random_device{}()));
        fs::create_directories(f);
        std::atexit([] { fs::remove_all(Folder()); });
        return f;
    }();
    return folder;
}

std::string Name(uint32_t i) {
    static const char* const names[] = {"X.UP4", "X.U01", "X.U02", "X.U03"};
    return names[i];
}

std::string ReadHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const fs::path& folder = Folder();
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    std::vector<std::string> parts;
    const uint32_t count = size ? 1 + data[0] % 4 : 1;
    size_t at = size ? 1 : 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        uint32_t n = at + 2 <= size ? uint32_t(data[at] | data[at + 1] << 8) : 0;
        at = std::min(size, at + 2);
        n = uint32_t(std::min<size_t>(n, size - at));
        parts.emplace_back(reinterpret_cast<const char*>(data) + at, n);
        at += n;
    }
    parts.emplace_back(reinterpret_cast<const char*>(data) + at, size - at);
    for (uint32_t i = 0; i < parts.size(); ++i) std::ofstream(folder / Name(i), std::ios::binary) << parts[i];

    const std::string first = platform::ToSystemPath((folder / Name(0)).string());
    try {
        Archive archive(first.c_str(), archive_format::kUnknown);
        char name[256];
        static char buffer[40000];
        while (archive.NextEntry(name))
            while (archive.Read(buffer, sizeof buffer, MustFill::No)) {
            }
    } catch (const Error&) {
    } catch (const ErrCancel&) {
    }

    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    bool same = files == parts.size();
    for (uint32_t i = 0; same && i < parts.size(); ++i) same = ReadHost(folder / Name(i)) == parts[i];
    if (!same) {
        std::fprintf(stderr, "reading the archive changed its folder\n");
        std::abort();
    }
    return 0;
}
