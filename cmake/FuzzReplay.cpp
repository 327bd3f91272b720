// Replays saved fuzz inputs through a folder's fuzz entry points without
// libFuzzer. Each argument is NAME=PATH: the entry point NAME gets the empty
// input, then every file of PATH (a file or a folder of files). A crash or a
// sanitizer report ends the run with a failure; nothing else is checked, as
// in the fuzzer itself. The entry point and the file are told before each
// input, so the last line before a report names what broke.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>

struct FuzzEntry {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};
extern const FuzzEntry kFuzzEntries[];

namespace {

int Replay(const FuzzEntry& entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay %s %s (%zu bytes)\n", entry.name, file.string().c_str(), bytes.size());
    // A copy of exactly the input's size, so the sanitizer sees a read past its end.
    std::vector<uint8_t> exact(bytes);
    entry.run(exact.empty() ? nullptr : exact.data(), exact.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* equals = std::strchr(arg, '=');
        const std::string name = equals ? std::string(arg, equals) : std::string(arg);
        const FuzzEntry* entry = kFuzzEntries;
        while (entry->name && name != entry->name) ++entry;
        if (!entry->name) {
            std::fprintf(stderr, "no fuzz entry point %s\n", name.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay %s (empty input)\n", entry->name);
        entry->run(nullptr, 0);
        ++count;
        if (!equals) continue;
        const std::filesystem::path path(equals + 1);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(path))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) count += Replay(*entry, f);
        } else if (std::filesystem::exists(path, ec)) {
            count += Replay(*entry, path);
        }
    }
    std::printf("%d inputs replayed\n", count);
    return 0;
}
