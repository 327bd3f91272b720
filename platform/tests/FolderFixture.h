// Fixture of the platform tests that touch files: a fresh temporary folder
// (the shared TestFolder) that also serves as the configuration folder, so
// that the profile store and the drive map start empty in every test.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "testsupport/TestFolder.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = folder.HostPath("").parent_path().string();
        std::filesystem::create_directory(Path("config"));
        platform::SetConfigFolder(Path("config"));
    }
    void TearDown() override { platform::SetConfigFolder(""); }
    // Linux path of a name in the folder.
    std::string Path(const std::string& name) const { return folder.HostPath(name).string(); }
    void MakeFile(const std::string& name, const std::string& content = "") const { folder.Write(name, content); }

    TestFolder folder;
    std::string root;  // the folder's Linux path, without a trailing slash
};
