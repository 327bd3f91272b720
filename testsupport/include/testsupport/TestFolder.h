// A fresh folder for one test, removed with its contents afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/paths.h"

// Creates a randomly named folder under the system's temporary directory, hands out its paths in
// host and Windows style, and deletes it when the object goes.
class TestFolder {
public:
    TestFolder() {
        std::random_device rd;
        host = std::filesystem::temp_directory_path() / ("tavrix-test-" + std::to_string(rd()));
        std::filesystem::create_directories(host);
    }
    ~TestFolder() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(host, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The system (Windows-style) path of name inside the folder.
    std::string SystemPath(const std::string& name = "") const {
        std::string folder = platform::ToSystemPath(host.string());
        // An empty name yields the folder itself with a trailing backslash.
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        return folder + name;
    }
    std::filesystem::path HostPath(const std::string& name) const { return host / name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(host / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const {
        std::ifstream in(host / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(host / name); }

private:
    std::filesystem::path host;
};
