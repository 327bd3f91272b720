// Descriptors, error numbers, file times and directory search.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "FolderFixture.h"
#include "os/OsHelpers.h"
#include "platform/files.h"
#include "testsupport/ChildProcess.h"

namespace {

using platform::detail::ErrorFromErrno;
using platform::detail::MatchMask;
using platform::detail::Op;

// Checks the Windows-style file calls against real files in a temporary Linux folder: which error
// number a failure leaves, how descriptors, views and positioned writes see one another's changes,
// and how times and wildcard masks convert. The table tests call the helpers directly, while the
// FilesTest cases go through the public calls and read GetLastError right after a failure, before
// another call can replace it. Where Linux behaves differently from Windows, the expected values
// are the Windows ones.
TEST(ErrorFromErrno, NeverZeroAndTheNumbersCallersTest) {
    // Zero means success to a caller of GetLastError, so even errno 0 and numbers without a
    // meaning must give some error.
    for (int e = 0; e < 200; ++e)
        for (Op op : {Op::Other, Op::Read, Op::Write, Op::Lock}) EXPECT_NE(ErrorFromErrno(e, {}, op), 0u) << e;
    // The operation decides where one errno has several meanings: EACCES is 33 (lock violation)
    // for a lock but 5 (access denied) otherwise, and EIO is 29 for a write but 30 for a read.
    struct {
        int err;
        Op op;
        DWORD win;
    } cases[] = {
        {EACCES, Op::Other, 5},  {EPERM, Op::Other, 5},   {EACCES, Op::Lock, 33}, {EAGAIN, Op::Lock, 33},
        {ENOSPC, Op::Write, 112}, {EDQUOT, Op::Write, 112}, {EEXIST, Op::Other, 80},
        {EMFILE, Op::Other, 4},  {ENAMETOOLONG, Op::Other, 206}, {EBADF, Op::Other, 6}, {EINVAL, Op::Other, 87},
        {ENOTDIR, Op::Other, 3}, {EIO, Op::Write, 29},    {EIO, Op::Read, 30},    {0, Op::Other, 31},
    };
    for (auto& c : cases) EXPECT_EQ(ErrorFromErrno(c.err, {}, c.op), c.win) << c.err;
}

class FilesTest : public TempFolderTest {};

TEST_F(FilesTest, MissingFileOrFolder) {
    EXPECT_EQ(_sopen(Path("none.db4").c_str(), _O_RDONLY, _SH_DENYNO), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // _O_CREAT makes the file but not its parent folder, so the missing part here is the path.
    EXPECT_EQ(_sopen(Path("nodir/none.db4").c_str(), _O_RDWR | _O_CREAT, _SH_DENYNO), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // Linux lets a folder be opened for reading, so the refusal has to come from the layer itself.
    EXPECT_EQ(_sopen(root.c_str(), _O_RDONLY, _SH_DENYNO), -1);  // a folder
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, ReadWriteSeekSizeAndTemporary) {
    std::string name = Path("DB412345");
    int fd = _sopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_TEMPORARY | _O_SHORT_LIVED, _SH_DENYNO);
    ASSERT_GE(fd, 0);
    // The temporary file is readable and writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(_sopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL, _SH_DENYNO), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(_write(fd, "0123456789", 10), 10);
    EXPECT_EQ(_lseeki64(fd, 4, SEEK_SET), 4);
    char buf[16] = {};
    // Six bytes are left after position 4, so a request for 16 comes back short. The zeroed buffer
    // ends the string.
    EXPECT_EQ(_read(fd, buf, 16), 6);
    EXPECT_STREQ(buf, "456789");
    // The read left the position at 10, so going back 11 would land at -1.
    EXPECT_EQ(_lseeki64(fd, -11, SEEK_CUR), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    // Positions past 4 GB need 64-bit offsets (lock offsets reach 0xFFFFFFFF).
    EXPECT_EQ(_lseeki64(fd, 0x100000000LL, SEEK_SET), 0x100000000LL);
    EXPECT_EQ(_chsize_s(fd, 3), 0);
    // The seek past 4 GB wrote nothing and so did not lengthen the file; the size is just what
    // _chsize_s set.
    EXPECT_EQ(_filelengthi64(fd), 3);
    EXPECT_EQ(_access(name.c_str(), 6), 0);
    EXPECT_EQ(_close(fd), 0);
    EXPECT_FALSE(std::filesystem::exists(name));  // deleted on close
    EXPECT_EQ(_close(fd), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, ReadViewsShowLaterWritesOfOtherDescriptors) {
    std::string name = Path("VIEW.DB4");
    int writer = _sopen(name.c_str(), _O_RDWR | _O_CREAT, _SH_DENYNO);
    int reader = _sopen(name.c_str(), _O_RDONLY, _SH_DENYNO);
    ASSERT_GE(writer, 0);
    ASSERT_GE(reader, 0);
    const std::string bytes(10000, 'a');
    ASSERT_EQ(_write(writer, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    // Offsets off a page boundary and a view crossing one.
    for (int64_t offset : {0, 4090, 5000}) {
        const void* view = _mapreadview(reader, offset, 20);
        ASSERT_NE(view, nullptr) << offset;
        // Volatile makes the compiler read memory again after the write instead of reusing a value
        // it already has.
        const volatile char* at = static_cast<const volatile char*>(view);
        EXPECT_EQ(at[0], 'a');
        // Three bytes at offset + 17 end exactly on the view's last byte, at[19]. For 4090 they
        // start at 4107, in the second page.
        ASSERT_EQ(_writeat(writer, "xyz", 3, offset + 17), 3);
        EXPECT_EQ(at[17], 'x');
        EXPECT_EQ(at[19], 'z');
        _unmapreadview(view, offset, 20);
    }
    EXPECT_EQ(_mapreadview(-1, 0, 20), nullptr);
    // A view left over keeps no share mode: the file opens exclusively once
    // its descriptors are closed.
    const void* kept = _mapreadview(reader, 0, 20);
    ASSERT_NE(kept, nullptr);
    _close(reader);
    _close(writer);
    // _SH_DENYRW would fail if either closed descriptor, or the view, still counted as a user of
    // the file.
    int alone = _sopen(name.c_str(), _O_RDWR, _SH_DENYRW);
    EXPECT_GE(alone, 0) << GetLastError();
    _close(alone);
    // The view is released after its descriptor is gone, so unmapping can rely only on the
    // pointer, offset and length.
    _unmapreadview(kept, 0, 20);
}

// Positioned writes into a file past a megabyte go through a mapping of it:
// every one must land as a pwrite's would, seen at once by another
// descriptor, lengthening the file where it ends past it, and kept when the
// process ends without closing anything.
TEST_F(FilesTest, WritesIntoLargeFilesLandAsPwriteWould) {
    const std::string name = Path("BIG.DB4");
    const int writer = _sopen(name.c_str(), _O_RDWR | _O_CREAT, _SH_DENYNO);
    // Opened for writing too, because this descriptor also cuts the file further down.
    const int reader = _sopen(name.c_str(), _O_RDWR, _SH_DENYNO);
    ASSERT_GE(writer, 0);
    ASSERT_GE(reader, 0);
    constexpr int64_t kSize = 2 << 20;
    const std::string zeros(kSize, '\0');
    ASSERT_EQ(_writeat(writer, zeros.data(), unsigned(kSize), 0), int(kSize));
    // Reads through the other descriptor, so text that only the writer could see would show up as
    // a mismatch.
    auto readBack = [&](int64_t offset, size_t n) {
        std::string got(n, '?');
        EXPECT_EQ(_readat(reader, got.data(), unsigned(n), offset), int(n));
        return got;
    };
    struct {
        int64_t offset;
        std::string text;
    } writes[] = {
        {4090, "across a page"},
        {0, "first bytes"},
        {kSize - 4, "ends past the end"},
        {kSize + 100, "in the new tail"},   // past the old end: the file grows
        {kSize + 20000, "farther out"},
        {kSize / 2, std::string(70000, 'm')},  // many pages at once
    };
    for (const auto& w : writes) {
        ASSERT_EQ(_writeat(writer, w.text.data(), unsigned(w.text.size()), w.offset), int(w.text.size())) << w.offset;
        EXPECT_EQ(readBack(w.offset, w.text.size()), w.text) << w.offset;
    }
    // The farthest write sets the length: "farther out" is 11 bytes at kSize + 20000. The 70000
    // bytes written last lie inside the file and leave it alone.
    EXPECT_EQ(_filelengthi64(reader), kSize + 20000 + 11);
    // Gathered pieces land one after another.
    const WriteSlice pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
    ASSERT_EQ(_writegatherat(writer, pieces, 3, 8192 - 2), 5);
    EXPECT_EQ(readBack(8192 - 2, 5), "abcde");
    // A read-only descriptor still can't write.
    const int readOnly = _sopen(name.c_str(), _O_RDONLY, _SH_DENYNO);
    ASSERT_GE(readOnly, 0);
    // The file is writable through another descriptor, yet this one's own access mode must decide.
    EXPECT_EQ(_writeat(readOnly, "no", 2, 100), -1);
    _close(readOnly);

    // Cut by another descriptor to an end within a page: a write just past
    // it, in that page, lengthens the file again as a pwrite would.
    ASSERT_EQ(_chsize_s(reader, (1536 << 10) + 100), 0);
    // Storing through a mapping beyond the end, but within the last page, raises no error and does
    // not lengthen the file. The new end, 200 + 17 = 217 bytes into that page, therefore has to be
    // set explicitly.
    ASSERT_EQ(_writeat(writer, "in the end's page", 17, (1536 << 10) + 200), 17);
    EXPECT_EQ(_filelengthi64(reader), (1536 << 10) + 217);
    EXPECT_EQ(readBack((1536 << 10) + 200, 17), "in the end's page");
    // Cut where this layer does not see it, as another process would: the
    // write past the end still lengthens the file, and writing goes on.
    ASSERT_EQ(ftruncate(reader, 1536 << 10), 0);
    ASSERT_EQ(_writeat(writer, "after the cut", 13, kSize - 1000), 13);
    EXPECT_EQ(_filelengthi64(reader), kSize - 1000 + 13);
    EXPECT_EQ(readBack(kSize - 1000, 13), "after the cut");
    ASSERT_EQ(_writeat(writer, "still", 5, 3000), 5);
    EXPECT_EQ(readBack(3000, 5), "still");
    // Cut by the writer itself, then written past the cut.
    ASSERT_EQ(_chsize_s(writer, 1100 << 10), 0);
    ASSERT_EQ(_writeat(writer, "regrown", 7, 1200 << 10), 7);
    EXPECT_EQ(readBack(1200 << 10, 7), "regrown");
    EXPECT_EQ(_filelengthi64(reader), (1200 << 10) + 7);
    // 1150 KB lies in the gap between the cut at 1100 KB and the regrown text at 1200 KB, so this
    // write falls inside the file.
    ASSERT_EQ(_writeat(writer, "inside", 6, 1150 << 10), 6);
    EXPECT_EQ(readBack(1150 << 10, 6), "inside");

    // A process that ends without closing keeps what it wrote.
    ChildProcess child([&](ChildProcess::Link&) {
        const int own = _sopen(name.c_str(), _O_RDWR, _SH_DENYNO);
        if (own < 0 || _writeat(own, "x", 1, 5000) != 1 || _writeat(own, "child's", 7, 1100 << 10) != 7)
            return std::string("failed");
        return std::string("wrote");
    });
    EXPECT_EQ(child.Result(), "wrote");
    EXPECT_EQ(readBack(5000, 1), "x");
    EXPECT_EQ(readBack(1100 << 10, 7), "child's");
    _close(writer);
    _close(reader);
}

TEST_F(FilesTest, CopyMoveAndFolders) {
    MakeFile("a.txt", "abc");
    std::string a = Path("a.txt"), b = Path("b.txt"), c = Path("c.txt");
    // TRUE means fail if the target exists, so the second copy is refused. Copy and move report an
    // existing target with different numbers.
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    // A plain Linux rename would silently replace b.txt.
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileA(a.c_str(), c.c_str()));
    EXPECT_EQ(std::filesystem::file_size(c), 3u);
    std::string sub = Path("sub");
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    EXPECT_EQ(GetFileAttributesA(sub.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
    EXPECT_TRUE(GetDiskFreeSpaceA(sub.c_str(), &sectors, &bytes, &freeClusters, &total));
    EXPECT_EQ(bytes, 512u);
    // Widened before multiplying, since the product of two DWORDs could wrap round.
    EXPECT_GT(uint64_t(sectors) * total, 0u);
}

TEST_F(FilesTest, DosDateTimeRoundTrip) {
    // A date packs year - 1980, month and day; a time packs hours, minutes and half the seconds,
    // so 29 stands for 58 seconds.
    struct {
        WORD date, time;
    } cases[] = {
        {(0 << 9) | (1 << 5) | 1, 0},                                // 1980-01-01 00:00:00
        {(44 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29},    // 2024-02-29 23:59:58
        {(127 << 9) | (12 << 5) | 31, (12 << 11) | (30 << 5) | 15},  // 2107-12-31 12:30:30
    };
    for (auto& c : cases) {
        FILETIME ft;
        WORD date, time;
        ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, &ft));
        ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
    }
    // Seconds are kept in 2-second steps; the epochs line up.
    FILETIME ft = platform::detail::FileTimeOf(timespec{315532801, 999999999});  // 1980-01-01 00:00:01.999
    WORD date, time;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
    EXPECT_EQ(date, (1 << 5) | 1);
    EXPECT_EQ(time, 0);
    ft = platform::detail::FileTimeOf(timespec{0, 0});  // 1970
    // DOS dates start in 1980, so 1970 can't be expressed and the call has to fail.
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time));
    EXPECT_FALSE(DosDateTimeToFileTime((44 << 9) | (13 << 5) | 1, 0, &ft));  // month 13

    // Set on an open file, read back, through local time both ways.
    int fd = _sopen(Path("t").c_str(), _O_RDWR | _O_CREAT, _SH_DENYNO);
    ASSERT_GE(fd, 0);
    FILETIME local, utc, back, localBack;
    // The time has an even number of seconds, so the trip through the file loses nothing to the
    // 2-second steps.
    ASSERT_TRUE(DosDateTimeToFileTime(cases[1].date, cases[1].time, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    ASSERT_TRUE(SetFileTime(_get_osfhandle(fd), &utc, &utc, &utc));
    ASSERT_TRUE(GetFileTime(_get_osfhandle(fd), nullptr, nullptr, &back));
    ASSERT_TRUE(FileTimeToLocalFileTime(&back, &localBack));
    ASSERT_TRUE(FileTimeToDosDateTime(&localBack, &date, &time));
    EXPECT_EQ(date, cases[1].date);
    EXPECT_EQ(time, cases[1].time);
    _close(fd);
}

TEST(MatchMask, DosWildcardsIgnoringCase) {
    struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.db4", "X.DB4", true},          {"*.DB4", "x.db4.bak", false},   {"*.*", "README", true},
        {"*.*", ".", true},                {"*", "..", true},               {"tav???32.dll", "taveng32.DLL", true},
        {"tav???32.dll", "tavengx32.dll", false}, {"QZM*.dll", "qzm01.dll", true}, {"u*.UP4", "u12_6.up4", true},
        {"x.*", "x", true},                {"a??.txt", "a.txt", true},      {"*.h__", "help.H__", true},
        {"*.db4", "x.db", false},          {"DB4?????", "DB412345", true},  {"DB4?????", "DB4123456", false},
    };
    for (auto& c : cases) EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST_F(FilesTest, FindFirstFileMatchesCaseInsensitively) {
    MakeFile("X.DB4", "12345");
    MakeFile("y.db4");
    MakeFile("z.txt");
    std::filesystem::create_directory(Path("Sub.db4"));
    WIN32_FIND_DATAA data;
    std::string pattern = root + "\\*.db4";  // a system path: backslash, Linux root
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::set<std::string> names;
    // FindFirstFileA has already filled data with the first match, so it is used before the search
    // moves on.
    do {
        names.insert(data.cFileName);
        if (std::string(data.cFileName) == "X.DB4") {
            EXPECT_EQ(data.nFileSizeLow, 5u);
            EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        if (std::string(data.cFileName) == "Sub.db4") {
            EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        }
    } while (FindNextFileA(h, &data));
    // Running out of matches also returns FALSE; this number tells the normal end from a failure,
    // and it is read before FindClose can change it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(names, (std::set<std::string>{"X.DB4", "y.db4", "Sub.db4"}));

    EXPECT_EQ(FindFirstFileA((root + "/*.udb").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA((root + "/none/*.db4").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

}  // namespace
