// Opening databases: one volume shared by two opens, exclusive opens refused, user slots of two processes,
// document-number locks, and where the language tables come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "DataBaseFixture.h"
#include "core/File.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/keys/MainKey.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/ScopedEnv.h"

using namespace volume_format;

namespace {

// The path as another spelling: upper case with forward slashes.
std::string OtherSpelling(std::string path) {
    // The cast to unsigned char comes first because toupper is undefined for a negative char,
    // which a byte above 0x7F would be where char is signed.
    for (char& c : path) c = c == '\\' ? '/' : char(toupper(static_cast<unsigned char>(c)));
    return path;
}

}  // namespace

TEST_F(DataBaseTest, OnePathOpenedTwiceIsOneVolumeWithTwoReferences) {
    const std::string path = MakeVolume("Vol.db4");
    DataBaseVolume* a = AllOpenVolums::Open(path.c_str(), OpenAccess::kReadWrite, 0);
    // The second spelling differs in case and slashes, so a plain comparison of the two strings
    // would open the file a second time instead of finding the first volume.
    DataBaseVolume* b = AllOpenVolums::Open(OtherSpelling(path).c_str(), OpenAccess::kReadWrite, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->References(), 2);
    EXPECT_EQ(a->Flags(), uint32_t(kVolumeWritable));
    EXPECT_EQ(AllOpenVolums::Count(), 1u);

    // The first release only lowers the count from 2 to 1. The second takes it to 0 and deletes
    // the volume, so neither a nor b may be used after that.
    a->Release();
    EXPECT_EQ(a->References(), 1);
    EXPECT_TRUE(AllOpenVolums::IsRegistered(a));
    a->Release();  // deleted
    EXPECT_EQ(AllOpenVolums::Count(), 0u);

    // Releasing once more than referenced.
    DataBaseVolume unreferenced;
    // This volume was never opened and has a count of 0, so the release raises an error instead of
    // counting below zero.
    EXPECT_EQ(RaisedBy([&] { unreferenced.Release(); }).code, kErrInternal);
}

TEST_F(DataBaseTest, OpeningReadsTheStructureAndMapsARefusedExclusiveOpenTo608) {
    DefAreas* structure = OneAttribute(5, 1, 2);
    const std::string path = MakeVolume("v.db4", structure);
    structure->Release();
    {
        // The scope closes this handle before the child starts, so the child is the only other
        // holder of the file when the exclusive open is tried.
        VolumeHandle handle(path.c_str(), OpenAccess::kReadWrite, 0);
        ASSERT_NE(handle.Get()->Structure(), nullptr);
        EXPECT_NE(handle.Get()->Structure()->FindByNumber(5), nullptr);
    }
    ChildProcess child(folder, path, 0x10, 1);  // another process has the file open
    ASSERT_TRUE(child.Ready());
    DataBaseVolume volume;
    EXPECT_EQ(RaisedBy([&] {
                  volume.Open(path.c_str(), OpenSharing::kExclusive, OpenAccess::kReadWrite, OpenTolerance::kStrict);
              }).code,
              kErrExclusiveOpen);
}

TEST_F(DataBaseTest, SecondProcessTakesSlotOneAndOnlyTheLastCloseCutsTheFreeTail) {
    const std::string path = MakeVolume();
    const auto size = [&] { return std::filesystem::file_size(folder.HostPath("v.db4")); };
    uintmax_t withTail = 0;
    {
        // The child locks the first slot byte, so the open below finds slot 0 taken and gets slot
        // 1. The child lives to the end of this block and therefore outlasts the handle.
        ChildProcess child(folder, path, kUserSlotBase, 1);  // another process holds slot 0
        ASSERT_TRUE(child.Ready());
        VolumeHandle handle(path.c_str(), OpenAccess::kReadWrite, 0);
        DataBaseVolume& v = *handle.Get();
        EXPECT_EQ(v.UserSlot(), 1);
        uint32_t block;
        {
            DataBaseVolumeIO io(&v, 3000u, kRecordDocument, uint16_t(0));
            std::string data(3000, 'x');
            io.Write(data.data(), 3000);
            block = io.Record();
        }
        // The stream's scope has ended, so the record is completely written before it is freed.
        // Freeing gives back the blocks but leaves the file its length, which makes the free tail
        // this test needs.
        v.FreeRecord(block);
        withTail = size();
        ASSERT_GT(withTail, v.UsedDataEnd());
        handle.Reset();
        EXPECT_EQ(size(), withTail);  // the other process still has it open
    }
    uint32_t usedEnd;
    {
        // The child is gone by now, so this open gets slot 0 and its close is the last one. The
        // used end is read while the volume is open and compared with the file size after the
        // close has cut it.
        VolumeHandle handle(path.c_str(), OpenAccess::kReadWrite, 0);
        EXPECT_EQ(handle.Get()->UserSlot(), 0);
        usedEnd = handle.Get()->UsedDataEnd();
    }
    EXPECT_EQ(size(), usedEnd);
    EXPECT_LT(usedEnd, withTail);
}

TEST_F(DataBaseTest, InsertingTheSameFileTwiceIs953AndAStructureConflictLeavesTheSet) {
    // Both structures describe attribute 1 of area 5, once with type 2 and once with type 3, so
    // they cannot be merged.
    DefAreas* text = OneAttribute(5, 1, 2);
    DefAreas* number = OneAttribute(5, 1, 3);
    const std::string first = MakeVolume("a.db4", text);
    const std::string second = MakeVolume("b.db4", number);
    text->Release();
    number->Release();

    DataBase db;
    db.AddVolume(first.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(RaisedBy([&] {
                  db.AddVolume(OtherSpelling(first).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
              }).code,
              kErrVolumeInSet);
    EXPECT_EQ(RaisedBy([&] { db.AddVolume(second.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0); }).code,
              kErrMergeStructure);
    EXPECT_EQ(db.VolumeCount(), 1u);
    // Type 2 is that of the first volume: the refused merge must not have altered the set's
    // structure.
    EXPECT_EQ(db.Structure()->FindByNumber(5)->FindByNumber(1)->type, 2);
    // A count of 2 would mean that the refused second insert kept a reference, and the file would
    // then stay open after the database is gone.
    EXPECT_EQ(db.GetVolume(0)->References(), 1);
    EXPECT_EQ(AllOpenVolums::Count(), 1u);  // the failed volumes were let go
}

TEST_F(DataBaseTest, NewDocumentNumberSkipsNumbersLockedByAnotherProcess) {
    const std::string path = MakeVolume();
    DataBase db;
    db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);

    // The range holds the last number given out, so the search starts one above it, at 2000000001,
    // and moves current along to the number it returns.
    DocNumberRange range(2000000000);
    EXPECT_EQ(db.NewDocumentNumber(&range, nullptr), 2000000001u);
    EXPECT_EQ(range.current, 2000000001u);
    EXPECT_TRUE(RangeLocked(path, kDocumentLock | 2000000001u));  // stays locked for its saver
    db.LockDocument(2000000001, DataBase::DocumentLock::kRelease);
    EXPECT_EQ(db.DocumentLocks(), 0);

    // The number was released above, so the child can take its lock byte. A second range with the
    // same start must then step over 2000000001 and return 2000000002.
    ChildProcess child(folder, path, kDocumentLock | 2000000001u, 1);
    ASSERT_TRUE(child.Ready());
    DocNumberRange again(2000000000);
    EXPECT_EQ(db.NewDocumentNumber(&again, nullptr), 2000000002u);
    db.LockDocument(2000000002, DataBase::DocumentLock::kRelease);

    // There is no number to give without a range, from a range at 0, or after 0x7FFFFFFF: the next
    // value, 0x80000000, is the bit that is ORed to a number to make its lock byte.
    EXPECT_EQ(RaisedBy([&] { db.NewDocumentNumber(nullptr, nullptr); }).code, kErrInternal);
    DocNumberRange empty(0);
    EXPECT_EQ(RaisedBy([&] { db.NewDocumentNumber(&empty, nullptr); }).code, kErrInternal);
    DocNumberRange last(0x7FFFFFFF);
    EXPECT_EQ(RaisedBy([&] { db.NewDocumentNumber(&last, nullptr); }).code, kErrInternal);
}

// A new-number probe holds an existing document's number for a moment: the
// document's editor (kTake) waits that out, a lasting holder is still
// refused, and a probe (kTry) never waits. The clock is the test's: its
// sleep lets the holder go or just counts.
TEST_F(DataBaseTest, AnEditorsDocumentLockWaitsOutAMomentaryHolderOnly) {
    const std::string path = MakeVolume();
    DataBase db;
    db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    const uint32_t number = 77;
    DWORD now = 0;
    int sleeps = 0;
    std::unique_ptr<ChildProcess> holder;
    // Sleeping only advances the test's own time, so the wait runs its full course without real
    // delay. The first sleep also ends the holder, if there is one.
    platform::SetClock([&] { return now; }, [&](DWORD ms) {
        now += ms;
        ++sleeps;
        if (holder) holder.reset();  // releases the lock and waits for the child's end
    });
    // The clock's functions refer to locals of this test. This object is declared after them and
    // is thus destroyed before them, so the real clock is back before they go, also when an ASSERT
    // leaves the test early.
    struct RealClock {
        ~RealClock() { platform::SetClock({}, {}); }
    } restore;

    holder = std::make_unique<ChildProcess>(folder, path, kDocumentLock | number, 1);
    ASSERT_TRUE(holder->Ready());
    EXPECT_EQ(RaisedBy([&] { db.LockDocument(number, DataBase::DocumentLock::kTry); }).code, kErrSharing);
    EXPECT_EQ(sleeps, 0);
    // The first attempt meets the holder, the one sleep frees the lock, and the next attempt gets
    // it: hence exactly one sleep.
    db.LockDocument(number, DataBase::DocumentLock::kTake);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(db.DocumentLocks(), 1);
    db.LockDocument(number, DataBase::DocumentLock::kRelease);

    // The holder pointer is null by now, so the sleeps no longer free anything and this child
    // keeps its lock throughout. The take must give up after a limited number of sleeps and leave
    // the lock count at 0.
    ChildProcess editor(folder, path, kDocumentLock | number, 1);
    ASSERT_TRUE(editor.Ready());
    sleeps = 0;
    EXPECT_EQ(RaisedBy([&] { db.LockDocument(number, DataBase::DocumentLock::kTake); }).code, kErrSharing);
    EXPECT_GE(sleeps, 20);
    EXPECT_LE(sleeps, 100);
    EXPECT_EQ(db.DocumentLocks(), 0);
}

// A pack or rebuild killed with its temporary file open leaves the file;
// the next exclusive open of a volume removes it, and leaves the one a live
// process still works in.
TEST_F(DataBaseTest, AnExclusiveOpenRemovesTheTemporaryFileOfAKilledProcess) {
    const std::string path = MakeVolume();
    const std::string temp = folder.HostPath("temp").string();
    std::filesystem::create_directory(temp);
    // The variable is set before the children start, so that they inherit it and their temporary
    // files stay within the test's folder.
    const testsupport::ScopedEnv tmpdir("TMPDIR", temp);
    // The child records its temporary file's name before it is killed, since the parent has no
    // other way to learn it. SIGKILL runs no destructors, so the file stays behind. The parameters
    // are captured by copy because they end when this lambda returns.
    auto child = [&](const std::string& record, bool killed) {
        return std::make_unique<ChildProcess>([&, record, killed](ChildProcess::Link& link) -> std::string {
            File work;
            work.CreateTemp();
            folder.Write(record, work.Name());
            if (killed) raise(SIGKILL);
            link.Ready();
            link.WaitRelease();
            return "done";
        });
    };
    // Both files are set back by the same five minutes, so age cannot be what tells them apart:
    // the difference must come from the process that still holds one.
    auto aged = [&](const std::string& record) {
        const std::filesystem::path host = platform::ToHostPath(folder.Read(record).c_str());
        std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) - std::chrono::minutes(5));
        return host;
    };
    // Waiting for the result makes sure that the process has ended and its file is an orphan
    // before a volume is opened.
    EXPECT_EQ(child("killed", true)->Result(), "crashed");
    auto live = child("live", false);
    ASSERT_TRUE(live->Ready());
    const auto dead = aged("killed"), held = aged("live");
    {
        DataBaseVolume volume;
        volume.Open(path.c_str(), OpenSharing::kShared, OpenAccess::kReadWrite, OpenTolerance::kStrict);
    }
    EXPECT_TRUE(std::filesystem::exists(dead));  // a shared open leaves it
    {
        DataBaseVolume volume;
        volume.Open(path.c_str(), OpenSharing::kExclusive, OpenAccess::kReadWrite, OpenTolerance::kStrict);
    }
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(held));
    // The live child is let go only after the checks, as its file must be in use during the
    // exclusive open.
    live->Release();
    EXPECT_EQ(live->Result(), "done");
}

TEST_F(DataBaseTest, ARefusedDocumentLockOnTheSecondVolumeLeavesNoLockOnTheFirst) {
    DataBase db;
    // The child will hold the number in the middle volume, so there is one volume before the
    // refusal, whose lock must be undone, and one after it.
    for (const char* name : {"a.db4", "b.db4", "c.db4"})
        db.AddVolume(MakeVolume(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    const uint32_t number = 1234;
    ChildProcess child(folder, Path("b.db4"), kDocumentLock | number, 1);
    ASSERT_TRUE(child.Ready());

    EXPECT_EQ(RaisedBy([&] { db.LockDocument(number, DataBase::DocumentLock::kTake); }).code, kErrSharing);
    EXPECT_FALSE(RangeLocked(Path("a.db4"), kDocumentLock | number));
    EXPECT_FALSE(RangeLocked(Path("c.db4"), kDocumentLock | number));
    EXPECT_EQ(db.DocumentLocks(), 0);
}

TEST_F(DataBaseTest, ReadOnlyVolumesHoldTheirMainKeyReadLockWhileOpen) {
    // No database is made here to register the main-key factory, and TearDown clears it after
    // every test, so the test registers it before opening the volume.
    RegisterMainKey();
    VolumeHandle handle(MakeVolume().c_str(), OpenAccess::kReadOnly, 0);
    DataBaseVolume& v = *handle.Get();
    auto& key = dynamic_cast<MainKey&>(*v.GetMainKey());
    const auto readByteLocked = [&] { return RangeLocked(Path(), key.LockOffset(uint32_t(v.UserSlot()))); };
    // The caller never asks for kVolumeSharedReadHeld: the volume adds it itself while it holds
    // the read lock.
    EXPECT_EQ(v.Flags(), uint32_t(kVolumeReadOnly | kVolumeSharedReadHeld));
    EXPECT_EQ(key.ReadDepth(), 1);
    EXPECT_TRUE(readByteLocked());

    // SetFlags replaces the whole set of flags and brings the lock into line with it. Writable
    // drops the lock, kVolumeUser takes it again, and kVolumeNoSharedRead keeps it off even with
    // kVolumeUser.
    v.SetFlags(kVolumeWritable);
    EXPECT_EQ(v.Flags(), uint32_t(kVolumeWritable));
    EXPECT_EQ(key.ReadDepth(), 0);
    EXPECT_FALSE(readByteLocked());
    v.SetFlags(kVolumeUser);
    EXPECT_EQ(key.ReadDepth(), 1);
    v.SetFlags(kVolumeUser | kVolumeNoSharedRead);
    EXPECT_EQ(key.ReadDepth(), 0);
    EXPECT_EQ(v.Flags(), uint32_t(kVolumeUser | kVolumeNoSharedRead));
}

TEST_F(DataBaseTest, VolumesMoveAndTheLastOneGivesTheLanguage) {
    DataBase db;
    EXPECT_EQ(db.GetLanguageInfo(), &DefaultLanguageInfo());
    for (const char* name : {"a.db4", "b.db4", "c.db4"})
        db.AddVolume(MakeVolume(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(db.VolumeNumberAt(2), 3u);
    // Moving index 0 to 2 turns abc into bca; moving index 2 to 1 then turns that into bac.
    db.MoveVolume(0, 2);
    db.MoveVolume(2, 1);
    std::string order;
    for (uint32_t i = 0; i < db.VolumeCount(); ++i) order += FileNamePart(db.GetVolume(i)->Name())[0];
    EXPECT_EQ(order, "bac");
    // Numbers travel with their volumes: a was added as number 1 and is still found by it, now at
    // index 1.
    EXPECT_EQ(db.VolumeIndexByNumber(1), 1u);
    EXPECT_EQ(db.GetLanguageInfo(), db.GetVolume(2));
    // With three volumes the last index is 2, so 3 is refused although it is just one past the
    // end.
    EXPECT_EQ(RaisedBy([&] { db.MoveVolume(0, 3); }).code, kErrInternal);
    EXPECT_EQ(db.Volumes().Count(), 3u);
}

TEST_F(DataBaseTest, LanguageTablesComeFromTheLanguageLibrary) {
    LanguageSpecificInfo info;
    LoadLanguageTables(info);
    uint32_t size = 0;
    // The resource is read directly here, to compare it with what LoadLanguageTables made of it.
    // The size check comes first because the comparison reads 256 bytes, one for each byte value.
    HGLOBAL upper = FindResourceData(1, MAKEINTRESOURCEA(50), &size);
    ASSERT_GE(size, 256u);
    EXPECT_EQ(memcmp(info.Table(LanguageSpecificInfo::kUpperCase), LockResource(upper), 256), 0);

    char word[] = "abc";
    info.ToUpper(word, 3);
    EXPECT_STREQ(word, "ABC");
}

TEST_F(DataBaseTest, ANewVolumeBeforeAnyDatabaseTakesTheLanguageLibrarysTables) {
    // The default tables as they are before a database fills them.
    const uint8_t none[kLanguageBlockSize] = {};
    // The default tables and the bound library are shared by the whole process. The copy is taken
    // before the tables are blanked, and the destructor also binds the library again, since the
    // test unbinds it and the suite binds it just once.
    struct Restore {
        LanguageSpecificInfo saved = DefaultLanguageInfo();
        ~Restore() {
            DefaultLanguageInfo() = saved;
            BindLanguage(0);
        }
    } restore;
    DefaultLanguageInfo().SetLanguageBlock(none);

    MakeVolumeFile(Path());
    LanguageSpecificInfo library;
    LoadLanguageTables(library);
    {
        DataBaseVolume v;
        v.OpenFile(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadOnly);
        EXPECT_EQ(memcmp(v.LanguageBlock(), library.LanguageBlock(), kLanguageBlockSize), 0);
        EXPECT_EQ(v.Table(LanguageSpecificInfo::kUpperCase)[uint8_t('a')], uint8_t('A'));
    }
    EXPECT_EQ(memcmp(DefaultLanguageInfo().LanguageBlock(), library.LanguageBlock(), kLanguageBlockSize), 0);

    // Without a language library there are no tables to take: no file.
    UnbindLanguage();
    // The first volume filled the default tables, so they are blanked again; otherwise the next
    // one could take its tables from there and would not need the library.
    DefaultLanguageInfo().SetLanguageBlock(none);
    EXPECT_EQ(RaisedBy([&] { MakeVolumeFile(Path("w.db4")); }).code, kErrNoResource);
    EXPECT_FALSE(folder.Exists("w.db4"));
}
