// FindFile masks without case, temporary names, SamePath, program paths, drive and folder splitting and free space.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "testsupport/TestFolder.h"
#include "core/Arrays.h"
#include "core/FindFile.h"
#include "core/Paths.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// Runs the mask search and the path helpers against the real system: a scratch folder, the temp
// folder, the program's own location and a mapped drive. Expected values that depend on the
// machine are worked out at run time, from calls such as GetTempPathA and StartDirectory. The
// splitting test changes the drive map outside itself and takes its entry out again at the end.
TEST(FindFile, MatchesMasksWithoutCase) {
    TestFolder folder;
    for (const char* name : {"X.DB4", "y.db4", "z.txt"}) folder.Write(name, "abc");
    std::string pattern = folder.SystemPath("*.db4");
    for (char& c : pattern)
        if (c == '\\') c = '/';  // the search takes either separator

    std::set<std::string> found;
    // The constructor already looks for the first match, so the loop asks Found before it calls
    // Next.
    FindFile find(pattern.data());
    // The search turns the separators round in the caller's own buffer, which is why it gets
    // writable data.
    EXPECT_EQ(pattern.find('/'), std::string::npos);
    for (; find.Found(); find.Next()) {
        EXPECT_FALSE(find.IsDirectory());
        EXPECT_EQ(find.Size(), 3u);
        found.insert(find.Name());
    }
    EXPECT_EQ(found, (std::set<std::string>{"X.DB4", "y.db4"}));
    EXPECT_EQ(find.Next(), 0);

    FindFile none(folder.SystemPath("*.h__").c_str());
    EXPECT_EQ(none.Found(), 0);
}

TEST(Paths, TempPathEndsInTheProcessDigits) {
    char path[256];
    MakeTempPath("DB4XXXXX", path, sizeof path, 1);
    char digits[8];
    // The five X are replaced by the process number modulo 100000, padded with zeros: 1234 gives
    // DB401234.
    snprintf(digits, sizeof digits, "%05u", unsigned(GetCurrentProcessId() % 100000));
    EXPECT_EQ(std::string(FileNamePart(path)), std::string("DB4") + digits);

    char folder[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    EXPECT_EQ(std::string(path, size_t(FileNamePart(path) - path)), std::string(folder, n));

    MakeTempPath("DB4XXXXX", path, sizeof path, 0);
    EXPECT_STREQ(FileNamePart(path), "DB4XXXXX");
    // Room for 4 leaves three characters and the terminator.
    MakeTempPath("DB4XXXXX", path, 4, 1);
    EXPECT_EQ(strlen(path), 3u);
}

TEST(Paths, SamePathIgnoresCaseAndSeparator) {
    struct Case {
        const char* a;
        const char* b;
        int same;
    };
    // A trailing separator counts as a difference. In code page 1251 the bytes C0 and E0 are one
    // letter in two cases, so folding must go beyond ASCII.
    const Case cases[] = {
        {"C:\\Base\\X.db4", "c:/base/x.DB4", 1},
        {"\\\\SRV\\DATA", "\\\\srv\\data", 1},
        {"C:\\\xC0\xE1", "c:\\\xE0\xC1", 1},  // Cyrillic letters
        {"C:\\base", "C:\\base\\", 0},
        {"C:\\a", "C:\\b", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(Paths, ProgramPathKeepsFullNames) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof module);
    // The folder keeps its final backslash, so a name can be appended directly.
    std::string programFolder(module, size_t(FileNamePart(module) - module));

    char out[256];
    EXPECT_STREQ(MakeProgramPath("C:\\x.cfg", out, sizeof out), "C:\\x.cfg");
    EXPECT_STREQ(MakeProgramPath("\\\\srv\\x.cfg", out, sizeof out), "\\\\srv\\x.cfg");
    EXPECT_EQ(std::string(MakeProgramPath("x.cfg", out, sizeof out)), programFolder + "x.cfg");
    std::string longName(400, 'n');
    EXPECT_EQ(strlen(MakeProgramPath(longName.c_str(), out, sizeof out)), 255u);
}

TEST(Paths, SplitsIntoDriveFolderAndName) {
    // The share is mapped in capitals and looked up in small letters, so the match must ignore
    // case.
    platform::MapDrive("G", "\\\\SRV\\DATA");
    struct Case {
        const char* path;
        int result;
        std::string folder;
        const char* name;
    };
    // A folder at the drive's root keeps its backslash, "G:\", and a deeper one has none,
    // "G:\base". A share without a drive letter gives 0 and the start directory, but the path is
    // still cut to its name.
    const Case cases[] = {
        {"\\\\srv\\data\\base\\x.db4", 1, "G:\\base", "x.db4"},
        {"\\\\srv\\data\\x.db4", 1, "G:\\", "x.db4"},
        {"C:\\base\\x.db4", 1, "C:\\base", "x.db4"},
        {"x.db4", 1, StartDirectory(), "x.db4"},
        {"\\\\other\\share\\x.db4", 0, StartDirectory(), "x.db4"},
    };
    for (const Case& c : cases) {
        char path[256], out[256];
        // The split shortens its input in place to the bare name, so it needs a writable copy.
        strcpy(path, c.path);
        EXPECT_EQ(SplitPathToDriveFolder(path, out, sizeof out), c.result) << c.path;
        EXPECT_EQ(out, c.folder) << c.path;
        EXPECT_STREQ(path, c.name) << c.path;
    }
    // No drive letter leads to this share, and -1 tells that apart from a full disk.
    EXPECT_EQ(FreeSpaceForPath("\\\\other\\share\\x.db4"), -1);
    platform::UnmapDrive("G");
}

TEST(Paths, FreeSpaceOfTheTempDrive) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    EXPECT_GT(DiskFreeSpace(folder), 0u);
    EXPECT_GT(FreeSpaceForPath((std::string(folder) + "x.tmp").c_str()), 0);
    EXPECT_NE(StartDirectory()[0], 0);
}

}  // namespace
