// File: reads, writes and gathered writes, failures naming the file, DOS times, byte-range locks against another
// process, exclusive opens and temporary files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "testsupport/ChildProcess.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TestFolder.h"
#include "core/Arrays.h"
#include "core/File.h"
#include "core/Paths.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return folder.SystemPath(name); }
    TestFolder folder;
};

TEST_F(FileTest, ReadsWritesAndSizes) {
    File f;
    f.Create(Path("a.bin").c_str(), 1);
    EXPECT_EQ(f.Write("0123456789", 10), 10u);
    EXPECT_EQ(f.Size(), 10u);
    f.Seek(5);
    char buf[16] = {};
    EXPECT_EQ(RaisedBy([&] { f.Read(buf, 10, MustFill::Yes); }).code, kErrEof);
    f.Seek(5);
    EXPECT_EQ(f.Read(buf, 10, MustFill::No), 5u);
    EXPECT_EQ(std::string(buf, 5), "56789");
    EXPECT_EQ(f.Tell(), 10u);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4u);
    f.Close();
    EXPECT_EQ(folder.Read("a.bin"), "0123");

    // Create without truncation keeps the contents.
    f.Create(Path("a.bin").c_str(), 0);
    EXPECT_EQ(f.Size(), 4u);
    f.Close(OnClose::Delete);
    EXPECT_FALSE(folder.Exists("a.bin"));
    EXPECT_EQ(f.Name(), nullptr);
}

// A gathered write puts its pieces one after the other from the position it
// names, in one system write (what a killed process leaves whole or not at
// all), and later reads and writes go on behind it.
TEST_F(FileTest, GatheredWriteIsOneWriteAtItsPosition) {
    File f;
    f.Create(Path("g.bin").c_str(), 1);
    f.Write("..........", 10);
    const FilePiece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
    const uint64_t before = WritesDone();
    f.WriteGather(3, pieces, 3);
    EXPECT_EQ(WritesDone() - before, 1u);
    EXPECT_EQ(f.Tell(), 8u);
    f.Write("Z", 1);
    char back[10];
    f.Seek(0);
    EXPECT_EQ(f.Read(back, 10), 10u);
    EXPECT_EQ(std::string(back, 10), "...abcdeZ.");
    EXPECT_EQ(CodeOf([&] { f.WriteGather(0, pieces, File::kMaxPieces + 1); }), kErrInternal);
    f.Close();
}

TEST_F(FileTest, FailuresNameTheFileAndTheSystemError) {
    File f;
    Raised open = RaisedBy([&] { f.Open(Path("missing").c_str(), 0); });
    EXPECT_EQ(open.code, kErrOpen);
    EXPECT_EQ(open.argument, int32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(open.text, Path("missing"));
    EXPECT_EQ(f.Handle(), -1);

    Raised create = RaisedBy([&] { f.Create(Path("no\\such\\x").c_str(), 1); });
    EXPECT_EQ(create.code, kErrCreate);
    EXPECT_EQ(create.argument, int32_t(ERROR_PATH_NOT_FOUND));

    folder.Write("r.bin", "abc");
    f.Open(Path("r.bin").c_str(), 1);
    EXPECT_EQ(f.ReadOnly(), 1);
    EXPECT_EQ(RaisedBy([&] { f.Write("x", 1); }).code, kErrWrite);
}

TEST_F(FileTest, FailedCallWithoutErrorNumberIsStillAFailure) {
    File f;
    SetLastError(0);
    Raised r = RaisedBy([&] { f.ThrowIoError(kErrRead); });
    EXPECT_EQ(r.code, kErrRead);
    EXPECT_NE(r.argument, 0);
}

TEST_F(FileTest, KeepsTimesAsDosDateTime) {
    File f;
    f.Create(Path("t.bin").c_str(), 1);
    const uint16_t date = ((2020 - 1980) << 9) | (5 << 5) | 17;  // 2020-05-17
    const uint16_t time = (10 << 11) | (20 << 5) | (30 / 2);     // 10:20:30
    f.SetTime(time, date);
    uint16_t gotTime = 0, gotDate = 0;
    f.GetTime(gotTime, gotDate);
    EXPECT_EQ(gotDate, date);
    EXPECT_EQ(gotTime, time);
}

TEST_F(FileTest, RangeHeldByAnotherProcessGives607) {
    folder.Write("v.db4", std::string(200, 'v'));
    ChildProcess child(folder, ChildProcess::kLockRange, Path("v.db4"), 100, 10);
    ASSERT_TRUE(child.Ready());
    File f;
    f.Open(Path("v.db4").c_str(), 0);
    EXPECT_EQ(RaisedBy([&] { f.LockRange(105, 1); }).code, kErrSharing);
    EXPECT_EQ(RaisedBy([&] { f.LockRange(0, 100); }).code, 0);
    f.UnlockRange(0, 100);
}

TEST_F(FileTest, RangesOfThisProcessFollowWin32Rules) {
    folder.Write("v.db4", std::string(200, 'v'));
    File a, b;
    a.Open(Path("v.db4").c_str(), 0);
    b.Open(Path("v.db4").c_str(), 0);
    a.LockRange(0, 10);
    EXPECT_EQ(RaisedBy([&] { b.LockRange(5, 1); }).code, kErrSharing);  // second handle
    EXPECT_EQ(RaisedBy([&] { a.LockRange(9, 2); }).code, kErrSharing);  // same handle
    EXPECT_EQ(RaisedBy([&] { a.UnlockRange(0, 5); }).code, kErrSharing);  // not the held range
    a.UnlockRange(0, 10);
    EXPECT_EQ(RaisedBy([&] { a.UnlockRange(0, 10); }).code, kErrSharing);
    b.LockRange(5, 1);
}

TEST_F(FileTest, ExclusiveOpenShutsOutOtherProcesses) {
    folder.Write("x.db4", "data");
    {
        ChildProcess child(folder, ChildProcess::kExclusive, Path("x.db4"));
        ASSERT_TRUE(child.Ready());
        File f;
        EXPECT_EQ(RaisedBy([&] { f.Open(Path("x.db4").c_str(), 0); }).code, kErrSharing);
    }
    File f;
    f.OpenExclusive(Path("x.db4").c_str());
    f.LockRange(0, 1);  // locks do nothing on an exclusive file
    f.LockRange(0, 1);
}

TEST_F(FileTest, TemporaryFilesNeverClash) {
    char expected[256];
    MakeTempPath("DB4XXXXX", expected, sizeof expected, 1);
    std::string planted = expected;
    {
        // A file already there under the first name is left alone.
        File p;
        p.Create(planted.c_str(), 1);
        p.Write("planted", 7);
    }
    std::string first, second;
    {
        File a, b;
        a.CreateTemp();
        b.CreateTemp(nullptr, OnClose::Delete, UniqueName::Yes);
        first = a.Name();
        second = b.Name();
        EXPECT_NE(first, planted);
        EXPECT_NE(first, second);
        EXPECT_EQ(std::string(FileNamePart(first.c_str())).substr(0, 3), "DB4");
        EXPECT_EQ(CheckFileAccess(first.c_str(), 0), 0);
        EXPECT_EQ(a.Size(), 0u);
        // Private to this user whatever the umask.
        auto perms = std::filesystem::status(platform::ToHostPath(first.c_str())).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    EXPECT_NE(CheckFileAccess(first.c_str(), 0), 0);  // deleted on close
    EXPECT_NE(CheckFileAccess(second.c_str(), 0), 0);
    File p;
    p.Open(planted.c_str(), 1);
    EXPECT_EQ(p.Size(), 7u);
    p.Close(OnClose::Delete);

    // A fixed name replaces a leftover of ours.
    std::string fixed = "tavrix-core-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    File k;
    k.CreateTemp(fixed.c_str(), OnClose::Keep, UniqueName::No);
    k.Write("x", 1);
    k.Close();
    k.CreateTemp(fixed.c_str(), OnClose::Delete, UniqueName::No);
    EXPECT_EQ(k.Size(), 0u);
}

// A temporary file deleted on close lives as long as its handle: one whose
// process was killed (SIGKILL, nothing unwinds) goes at the next cleanup;
// one a live process holds, a kept one and one just made all stay.
TEST_F(FileTest, CleanupRemovesOnlyTemporaryFilesOfDeadProcesses) {
    const std::string temp = folder.HostPath("temp").string();
    std::filesystem::create_directory(temp);
    const testsupport::ScopedEnv tmpdir("TMPDIR", temp);
    auto makeInChild = [&](const std::string& record, bool die) {
        return std::make_unique<ChildProcess>([&, record, die](ChildProcess::Link& link) -> std::string {
            File f;
            f.CreateTemp();
            f.Write("work", 4);
            folder.Write(record, f.Name());
            if (die) raise(SIGKILL);
            link.Ready();
            link.WaitRelease();
            return "done";
        });
    };
    auto age = [&](const std::string& record) {
        const std::string name = folder.Read(record);
        const auto host = std::filesystem::path(platform::ToHostPath(name.c_str()));
        std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) - std::chrono::minutes(5));
        return name;
    };
    auto present = [](const std::string& name) { return CheckFileAccess(name.c_str(), 0) == 0; };

    EXPECT_EQ(makeInChild("killed", true)->Result(), "crashed");
    EXPECT_EQ(makeInChild("recent", true)->Result(), "crashed");
    const std::string killed = age("killed"), recent = folder.Read("recent");
    auto live = makeInChild("live", false);
    ASSERT_TRUE(live->Ready());
    const std::string held = age("live");
    File kept;
    kept.CreateTemp(nullptr, OnClose::Keep);
    const std::string keptName = kept.Name();
    kept.Close();
    folder.Write("kept", keptName);
    age("kept");
    EXPECT_NE(killed.find(kHandleLivedTempSuffix), std::string::npos) << killed;
    EXPECT_EQ(keptName.find(kHandleLivedTempSuffix), std::string::npos) << keptName;

    EXPECT_EQ(RemoveDeadTempFiles(), 1);
    EXPECT_FALSE(present(killed));
    EXPECT_TRUE(present(recent));
    EXPECT_TRUE(present(held));
    EXPECT_TRUE(present(keptName));

    live->Release();
    EXPECT_EQ(live->Result(), "done");
    EXPECT_FALSE(present(held));  // its own close removed it
    // A file the cleanup took first is no failure of its owner's close.
    File own;
    own.CreateTemp();
    const std::string ownName = own.Name();
    EXPECT_FALSE(DeleteFileA(ownName.c_str()));  // refused while it is open
    own.Close(OnClose::Keep);
    EXPECT_TRUE(DeleteFileA(ownName.c_str()));
    EXPECT_NO_THROW(own.Close(OnClose::Delete));

    _unlink(recent.c_str());
    _unlink(keptName.c_str());
}

}  // namespace
