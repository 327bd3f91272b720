// Byte-range locks and share modes, across handles and processes.
#include "FolderFixture.h"
#include "platform/files.h"
#include "testsupport/ChildProcess.h"

namespace {

class LocksTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        MakeFile("vol.db4", "data");
        name = Path("vol.db4");
    }
    int Open(int shflag = _SH_DENYNO, int oflag = _O_RDWR) { return _sopen(name.c_str(), oflag | _O_BINARY, shflag); }
    static BOOL Lock(int fd, DWORD offset, DWORD length) { return LockFile(_get_osfhandle(fd), offset, 0, length, 0); }
    static BOOL Unlock(int fd, DWORD offset, DWORD length) { return UnlockFile(_get_osfhandle(fd), offset, 0, length, 0); }
    std::string name;
};

TEST_F(LocksTest, RangeHeldByAnotherProcessIsRefusedWith33) {
    ChildProcess child(folder, name, 0x70000005, 1);
    ASSERT_TRUE(child.Ready());
    int fd = Open();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Lock(fd, 0x70000000, 1000));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_TRUE(Lock(fd, 0x70000006, 1));  // the neighbour byte is free
    _close(fd);
    int readOnly = Open(_SH_DENYNO, _O_RDONLY);  // a shared lock, still refused
    EXPECT_FALSE(Lock(readOnly, 0x70000005, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    _close(readOnly);
}

TEST_F(LocksTest, OverlapWithinTheProcessIsRefusedThroughAnyHandle) {
    int a = Open(), b = Open();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(Lock(a, 0x80000010, 1));
    for (int fd : {a, b}) {
        EXPECT_FALSE(Lock(fd, 0x80000000, 0x100)) << fd;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    }
    // Only the exact range, through the handle that took it, unlocks.
    EXPECT_FALSE(Unlock(a, 0x80000010, 2));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_FALSE(Unlock(b, 0x80000010, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_TRUE(Unlock(a, 0x80000010, 1));
    EXPECT_FALSE(Unlock(a, 0x80000010, 1));
    // Closing a handle drops its locks and leaves the other handle's.
    ASSERT_TRUE(Lock(a, 0, 289));
    ASSERT_TRUE(Lock(b, 289, 10));
    _close(a);
    EXPECT_TRUE(Lock(b, 0, 289));
    EXPECT_FALSE(Lock(b, 290, 1));
    _close(b);
}

TEST_F(LocksTest, ExclusiveOpenKeepsOthersOut) {
    {
        ChildProcess child(folder, ChildProcess::kExclusive, name);
        ASSERT_TRUE(child.Ready());
        for (int oflag : {_O_RDONLY, _O_RDWR}) {
            EXPECT_EQ(Open(_SH_DENYNO, oflag), -1);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        }
        // A refused open that would truncate leaves the file alone.
        EXPECT_EQ(Open(_SH_DENYNO, _O_RDWR | _O_CREAT | _O_TRUNC), -1);
        EXPECT_EQ(std::filesystem::file_size(name), 4u);
        EXPECT_FALSE(DeleteFileA(name.c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    // A shared open elsewhere refuses an exclusive one; once gone, it works.
    {
        ChildProcess child([&](ChildProcess::Link& link) -> std::string {
            if (Open(_SH_DENYNO, _O_RDONLY) < 0) return "open failed";
            link.Ready();
            link.WaitRelease();
            return "ok";
        });
        ASSERT_TRUE(child.Ready());
        EXPECT_EQ(Open(_SH_DENYRW), -1);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    int fd = Open(_SH_DENYRW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Open(), -1);  // within the process too
    _close(fd);
    EXPECT_TRUE(DeleteFileA(name.c_str()));
}

TEST_F(LocksTest, BadRangesAndHandles) {
    int fd = Open();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Lock(fd, 100, 0));  // zero length: clashes with nothing
    EXPECT_TRUE(Lock(fd, 90, 20));
    EXPECT_TRUE(Unlock(fd, 100, 0));
    EXPECT_FALSE(LockFile(_get_osfhandle(fd), 0, 0x40000000, 1, 0));  // the share bytes
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    _close(fd);
    EXPECT_EQ(_get_osfhandle(fd), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(LockFile(INVALID_HANDLE_VALUE, 0, 0, 1, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
