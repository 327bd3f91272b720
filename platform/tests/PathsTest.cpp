// Drive map, path translation and the network-name lookup.
#include "FolderFixture.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using platform::ToHostPath;
using platform::ToSystemPath;

// The folders and the file have mixed-case names, so a lookup spelt otherwise has something to
// match. Tests map drives in two ways: StoreDrive writes the stored map, MapDrive sets a mapping
// directly.
class PathsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(Path("Base/Data"));
        std::filesystem::create_directories(Path("share/Sub"));
        MakeFile("Base/Data/X.DB4", "x");
    }
    // Mappings are not part of the temporary folder, so they are dropped by hand. Z is listed
    // because tests take it away with UnmapDrive.
    void TearDown() override {
        for (const char* d : {"C", "G", "Z"}) platform::MapDrive(d, nullptr);
        TempFolderTest::TearDown();
    }
    // The key is a drive letter or a share name such as \\srv\data. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void StoreDrive(const char* key, const std::string& folder) {
        ASSERT_TRUE(WritePrivateProfileStringA("Drives", key, folder.c_str(), "platform.ini"));
    }
};

TEST_F(PathsTest, MappedDriveReachesTheMappedFolder) {
    StoreDrive("C", Path("Base"));  // the stored map, as a user keeps it
    // Each element is matched without regard to case and comes back as spelt on disk: DATA gives
    // Data, x.db4 gives X.DB4.
    EXPECT_EQ(ToHostPath("C:\\DATA\\x.db4"), Path("Base/Data/X.DB4"));
    EXPECT_EQ(ToHostPath("c:/data/X.DB4"), Path("Base/Data/X.DB4"));
    int fd = _sopen("C:\\data\\x.db4", _O_RDONLY, _SH_DENYNO);
    EXPECT_GE(fd, 0);
    _close(fd);
    // A new file keeps its case; "." and ".." apply, never above the root.
    EXPECT_EQ(ToHostPath("C:\\data\\New.db4"), Path("Base/Data/New.db4"));
    EXPECT_EQ(ToHostPath("C:\\..\\data\\.\\x.db4"), Path("Base/Data/X.DB4"));
    EXPECT_EQ(ToHostPath("C:\\"), Path("Base"));
    // The file can also be reached through Z:, the Linux root, but the mapped C: is the drive
    // named.
    EXPECT_EQ(ToSystemPath(Path("Base/Data/X.DB4")), "C:\\Data\\X.DB4");
    EXPECT_EQ(ToSystemPath(Path("Base")), "C:\\");
    // Unknown folder on the way, unmapped drive, long element.
    EXPECT_EQ(ToHostPath("C:\\none\\x.db4"), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(ToHostPath("Q:\\x.db4"), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DRIVE));
    EXPECT_EQ(ToHostPath(("C:\\" + std::string(300, 'a')).c_str()), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

// Asked without a search of the folder: another letter case is no match.
TEST_F(PathsTest, AHostPathExistsOnlyAsSpelt) {
    EXPECT_TRUE(platform::HostPathExists(Path("Base/Data/X.DB4")));
    EXPECT_TRUE(platform::HostPathExists(Path("Base/Data")));
    EXPECT_FALSE(platform::HostPathExists(Path("Base/Data/x.db4")));
    EXPECT_FALSE(platform::HostPathExists(Path("Base/Data/Y.DB4")));
    EXPECT_FALSE(platform::HostPathExists(""));
}

TEST_F(PathsTest, LinuxRootIsDriveZ) {
    // A path that starts with a single slash is already a host path and comes back unchanged.
    EXPECT_EQ(ToHostPath(Path("Base/Data/X.DB4").c_str()), Path("Base/Data/X.DB4"));
    std::string system = ToSystemPath(Path("Base/Data/X.DB4"));
    EXPECT_EQ(system.substr(0, 3), "Z:\\");
    EXPECT_EQ(ToHostPath(system.c_str()), Path("Base/Data/X.DB4"));
    EXPECT_EQ(ToSystemPath("/"), "Z:\\");
    platform::UnmapDrive("Z");
    EXPECT_EQ(ToHostPath("Z:\\tmp"), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DRIVE));
}

TEST_F(PathsTest, SharesAndNetworkNames) {
    StoreDrive("\\\\srv\\data", Path("share"));
    platform::MapDrive("G:", "\\\\SRV\\DATA");
    // The stored key is in lower case, so share names match in any case. G: takes two steps: to
    // the share name, then to the share's folder.
    EXPECT_EQ(ToHostPath("\\\\SRV\\Data\\sub"), Path("share/Sub"));
    EXPECT_EQ(ToHostPath("G:\\SUB"), Path("share/Sub"));
    EXPECT_EQ(ToHostPath("\\\\other\\data\\x"), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));

    char remote[64];
    DWORD length = sizeof remote;
    EXPECT_EQ(WNetGetConnectionA("G:", remote, &length), 0u);
    EXPECT_STREQ(remote, "\\\\SRV\\DATA");
    // A drive mapped to the share's folder is connected to it as well.
    platform::MapDrive("C", Path("share").c_str());
    EXPECT_EQ(WNetGetConnectionA("C:", remote, &length), 0u);
    // G: answered with the name as it was mapped; C: was given only a folder, so its answer has
    // the spelling of the stored key.
    EXPECT_STREQ(remote, "\\\\srv\\data");
    length = 4;
    EXPECT_EQ(WNetGetConnectionA("G:", remote, &length), DWORD(ERROR_MORE_DATA));
    // The size needed counts the terminator: \\SRV\DATA is 10 characters, plus one.
    EXPECT_EQ(length, 11u);
    length = sizeof remote;
    EXPECT_EQ(WNetGetConnectionA("Z:", remote, &length), DWORD(ERROR_NOT_CONNECTED));
}

TEST_F(PathsTest, DrivesPresentAndTheirKinds) {
    std::filesystem::create_directories(Path("media/usb"));
    // A drive under one of these folders is not fixed: E:, whose folder exists, counts as
    // removable, and D:, whose folder does not, as a CD-ROM.
    platform::SetRemovableMountPoints({Path("media")});
    platform::MapDrive("C", Path("").c_str());
    platform::MapDrive("\\\\SRV\\DATA", Path("").c_str());
    platform::MapDrive("G", "\\\\SRV\\DATA");
    platform::MapDrive("E", Path("media/usb").c_str());
    platform::MapDrive("D", Path("media/cdrom").c_str());  // no disc in it
    platform::UnmapDrive("Z");
    const DWORD drives = GetLogicalDrives();
    // Bit 0 is A:, so C, D, E and G set bits 2, 3, 4 and 6. D: counts although its folder is
    // missing; the unmapped Z: does not.
    EXPECT_EQ(drives, (1u << 2) | (1u << 6) | (1u << 4) | (1u << 3));
    struct Case {
        const char* root;
        UINT kind;
    };
    const Case cases[] = {{"C:\\", DRIVE_FIXED},     {"g:", DRIVE_REMOTE},        {"E:\\", DRIVE_REMOVABLE},
                          {"D:\\", DRIVE_CDROM},     {"Q:\\", DRIVE_NO_ROOT_DIR}, {"Z:\\", DRIVE_NO_ROOT_DIR}};
    for (const Case& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.kind) << c.root;
    // TearDown does not clear E, D or the share. The checks above are EXPECTs, so a failed one
    // still reaches this cleanup.
    for (const char* d : {"C", "G", "E", "D", "\\\\SRV\\DATA", "Z"}) platform::MapDrive(d, nullptr);
    platform::SetRemovableMountPoints({"/media", "/run/media"});
}

}  // namespace
