// Locks of trees between processes: read bytes and write ranges, the change
// count that tells other processes to drop their pages, and lock sets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "BTreeFixture.h"
#include "RangeLocked.h"
#include "database/btree/BTreeLocks.h"
#include "platform/system.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FakeClock.h"

namespace {

constexpr uint16_t kArea = 5, kAttribute = 1;            // indexed by the test structure
constexpr uint16_t kOtherArea = 3, kOtherAttribute = 9;  // so is this one
constexpr int kRounds = 30;                              // of the two processes locking together

// A tree of 8-byte keys on its key-roots entry, without a lock.
std::unique_ptr<TestKey> AttachTree(DataBaseVolume& v, uint16_t area, uint16_t attribute) {
    auto tree = std::make_unique<TestKey>(&v, attribute, area, 8);
    uint32_t ordinal = 0;
    const uint32_t at = RootEntryOffset(v, area, attribute, ordinal);
    if (!at) ThrowError(kErrInternal, attribute, "no root entry");
    tree->SetRootEntry(at, ordinal);
    return tree;
}

void Put(TestKey& tree, uint32_t value, uint32_t document) {
    uint8_t key[8];
    tree.MakeKey(key, &value, document);
    tree.Insert(key);
}

bool Holds(TestKey& tree, uint32_t value, uint32_t document) {
    uint8_t key[8], wanted[8];
    tree.MakeKey(key, &value, document);
    memcpy(wanted, key, sizeof key);
    return tree.Find(key, 0) == 1 && memcmp(key, wanted, sizeof key) == 0;
}

// Retries that sleep 1 ms whatever they ask, against the real clock.
class QuickRetries {
public:
    QuickRetries() {
        platform::SetClock(
            [] {
                return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
            },
            [](DWORD) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    ~QuickRetries() { platform::SetClock(nullptr, nullptr); }
    QuickRetries(const QuickRetries&) = delete;
    QuickRetries& operator=(const QuickRetries&) = delete;
};

// Takes both trees in the set in kRounds rounds and leaves (round, document)
// in each; the set gets its trees in the order given.
void LockInRounds(DataBaseVolume& v, bool otherFirst, uint32_t document) {
    std::unique_ptr<TestKey> a = AttachTree(v, kArea, kAttribute);
    std::unique_ptr<TestKey> b = AttachTree(v, kOtherArea, kOtherAttribute);
    for (uint32_t round = 0; round < kRounds; ++round) {
        Locks set;
        set.Add(otherFirst ? b.get() : a.get());
        set.Add(otherFirst ? a.get() : b.get());
        set.LockAll();
        Put(*a, round, document);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Put(*b, round, document);
        set.UnlockAll();
    }
}

// The other process of these tests: a forked child working on the volume
// file through a volume object of its own (the parent's, copied by the
// fork, share the parent's open files and so its locks). It answers "ok" or
// "error" with the code it ended with.
enum class SiblingTask { kInsert, kRounds };

ChildProcess::Body Sibling(SiblingTask task, const std::string& file) {
    return [task, file](ChildProcess::Link& link) -> std::string {
        try {
            DataBaseVolume v;
            v.OpenFile(file.c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
            v.LoadKeyRoots(volume_format::kDetailKeyRootsCheck);
            if (task == SiblingTask::kInsert) {
                std::unique_ptr<TestKey> tree = AttachTree(v, kArea, kAttribute);
                tree->LockWrite();
                Put(*tree, 7, 70);
                tree->UnlockWrite();
            } else {
                QuickRetries quick;
                link.Ready();
                LockInRounds(v, true, 2);
            }
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return "ok";
    };
}

class BTreeLocksTest : public BTreeTest {
protected:
    std::unique_ptr<TestKey> Attach(uint16_t area = kArea, uint16_t attribute = kAttribute) {
        return AttachTree(*volume, area, attribute);
    }

    // Whether another handle of this process can lock the range (which it
    // gives back at once): false while the trees of the test hold any of it.
    bool Free(uint32_t offset, uint32_t length, const std::string& name = "v.db4") {
        return !RangeLocked(Path(name), offset, length);
    }
    uint32_t ReadByteOf(const BTree& tree) { return tree.LockOffset(uint32_t(volume->UserSlot())); }

    uint16_t StoredCount(const BTree& tree) {
        uint8_t e[volume_format::kKeyRootSize];
        DataBaseVolumeIO io(volume.get(), tree.EntryOffset(), volume_format::kKeyRootSize);
        io.Read(e, sizeof e, MustFill::Yes);
        return volume_format::Get16(e + volume_format::kKeyRootCounter);
    }
};

TEST_F(BTreeLocksTest, ReadAndWriteLocksNestAndHandTheReadByteOver) {
    std::unique_ptr<TestKey> t = Attach();
    const uint32_t readByte = ReadByteOf(*t);
    EXPECT_EQ(readByte, 0x700003E8u + (t->Ordinal() << 16) + uint32_t(volume->UserSlot()));

    t->LockRead();
    t->LockRead();
    EXPECT_FALSE(Free(readByte, 1));
    EXPECT_TRUE(Free(t->LockOffset(0), readByte - t->LockOffset(0)));

    // The write range replaces the byte and gives it back when it goes.
    t->LockWrite();
    EXPECT_FALSE(Free(t->LockOffset(999), 1));
    Put(*t, 1, 10);
    t->UnlockWrite();
    EXPECT_TRUE(Free(t->LockOffset(999), 1));
    EXPECT_FALSE(Free(readByte, 1));
    EXPECT_EQ(t->ReadDepth(), 2);

    t->UnlockRead();
    EXPECT_FALSE(Free(readByte, 1));
    t->UnlockRead();
    EXPECT_TRUE(Free(readByte, 1));
    EXPECT_EQ(RaisedBy([&] { t->UnlockRead(); }).code, kErrInternal);

    // A read lock taken inside the write lock holds the byte after it.
    t->LockWrite();
    t->LockRead();
    t->UnlockWrite();
    EXPECT_FALSE(Free(readByte, 1));
    t->UnlockRead();
    EXPECT_TRUE(Free(readByte, 1));

    // The scoped holder.
    {
        BTreeReadLock lock(t.get());
        EXPECT_FALSE(Free(readByte, 1));
        EXPECT_EQ(t->Users(), 1);
    }
    EXPECT_TRUE(Free(readByte, 1));
    EXPECT_EQ(t->Users(), 0);
}

TEST_F(BTreeLocksTest, DestroyingATreeReleasesItsWriteLockWithItsChanges) {
    std::unique_ptr<TestKey> t = Attach();
    const uint16_t before = StoredCount(*t);
    t->LockWrite();
    Put(*t, 3, 30);
    t.reset();
    std::unique_ptr<TestKey> again = Attach();
    EXPECT_TRUE(Free(again->LockOffset(0), BTree::kLockLength));
    EXPECT_EQ(StoredCount(*again), uint16_t(before + 1));
    BTreeReadLock lock(again.get());
    EXPECT_TRUE(Holds(*again, 3, 30));
}

TEST_F(BTreeLocksTest, AWriterElsewhereRefusesReadersAndWritersWithTheTreesName) {
    // A tree without entry whose area and attribute show how the text
    // prints them (unsigned and signed).
    TestKey t(volume.get(), 0x8001, 0xFFFF, 8);
    t.SetRootEntry(BTree::kNoEntry, 7);
    ChildProcess writer(folder, Path(), t.LockOffset(0), BTree::kLockLength);
    ASSERT_TRUE(writer.Ready());
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "(" + a string.
    std::string name = "(";
    name += Path() + " 65535 -32767)";

    FakeClock clock;
    Raised r = RaisedBy([&] { t.LockRead(); });
    EXPECT_EQ(r.code, kErrReadLockRetry);
    EXPECT_EQ(r.text, name);
    EXPECT_GE(clock.now - 1000, 20000u);
    EXPECT_EQ(t.ReadDepth(), 0);

    clock.sleeps = 0;
    EXPECT_EQ(RaisedBy([&] { t.LockWrite(); }).code, kErrSharing);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(t.Flags() & BTree::kWriteLocked, 0u);

    // The set backs off from the tree it took and names the refused one.
    std::unique_ptr<TestKey> mine = Attach();
    Locks set;
    set.Add(&t);
    set.Add(mine.get());
    ASSERT_EQ(set.TreeAt(0), mine.get());
    const DWORD start = clock.now;
    r = RaisedBy([&] { set.LockAll(); });
    EXPECT_EQ(r.code, kErrWriteLockRetry);
    EXPECT_EQ(r.text, name);
    EXPECT_GE(clock.now - start, 20000u);
    EXPECT_FALSE(set.IsLocked());
    EXPECT_EQ(set.StateAt(0), LockPos::kFree);
    EXPECT_TRUE(Free(mine->LockOffset(0), BTree::kLockLength));
}

TEST_F(BTreeLocksTest, AReaderHereKeepsWritersElsewhereOut) {
    std::unique_ptr<TestKey> t = Attach();
    t->LockRead();
    ChildProcess writer(folder, Path(), t->LockOffset(0), BTree::kLockLength);
    EXPECT_FALSE(writer.Ready());
    t->UnlockRead();
}

TEST_F(BTreeLocksTest, AReaderDropsItsPagesWhenAnotherProcessChangedTheTree) {
    std::unique_ptr<TestKey> t = Attach();
    t->LockWrite();
    Put(*t, 1, 10);
    t->UnlockWrite();
    const uint16_t count = t->ChangeCount();
    {
        BTreeReadLock lock(t.get());
        ASSERT_TRUE(Holds(*t, 1, 10));
    }
    const uint32_t root = t->Root();
    ASSERT_NE(t->CachedChild(0, root), 0u);

    {
        ChildProcess other(Sibling(SiblingTask::kInsert, Path()));
        ASSERT_EQ(other.Result(), "ok");
    }
    // The root page was rewritten in place: only the change count tells.
    BTreeReadLock lock(t.get());
    EXPECT_EQ(t->ChangeCount(), uint16_t(count + 1));
    EXPECT_EQ(t->CachedChild(0, root), 0u);
    EXPECT_TRUE(Holds(*t, 7, 70));
    EXPECT_TRUE(Holds(*t, 1, 10));
}

// The whole-tree listing is kept between calls: each step below changes the
// tree in a way a kept listing could miss (a change not committed, one
// forgotten, one page rewritten in place here and by another process).
TEST_F(BTreeLocksTest, AKeptListingFollowsEveryChangeOfTheTree) {
    std::unique_ptr<TestKey> t = Attach();
    auto listing = [&] {
        BTreeReadLock lock(t.get());
        DocArray found;
        found.Insert(1);  // the call adds to what the set holds
        t->CollectDocuments(found);
        std::vector<uint32_t> out;
        found.ForEach([&](uint32_t d) { out.push_back(d); });
        return out;
    };
    t->LockWrite();
    Put(*t, 1, 10);
    Put(*t, 2, 20);
    t->UnlockWrite();
    EXPECT_EQ(listing(), (std::vector<uint32_t>{1, 10, 20}));
    EXPECT_EQ(listing(), (std::vector<uint32_t>{1, 10, 20}));

    t->LockWrite();
    Put(*t, 3, 30);
    EXPECT_EQ(listing(), (std::vector<uint32_t>{1, 10, 20, 30})) << "uncommitted, under the write lock";
    t->Forget();
    EXPECT_EQ(listing(), (std::vector<uint32_t>{1, 10, 20})) << "forgotten";
    t->UnlockWrite();

    t->LockWrite();
    uint8_t key[8];
    const uint32_t value = 1;
    t->MakeKey(key, &value, 10);
    t->Delete(key);
    t->UnlockWrite();
    EXPECT_EQ(listing(), (std::vector<uint32_t>{1, 20})) << "committed here";

    {
        ChildProcess other(Sibling(SiblingTask::kInsert, Path()));
        ASSERT_EQ(other.Result(), "ok");
    }
    EXPECT_EQ(listing(), (std::vector<uint32_t>{1, 20, 70})) << "committed by another process";
}

// A tree whose first flushes fail as a full disk would make them.
class FailingFlush : public TestKey {
public:
    using TestKey::TestKey;
    void Flush(DataBaseYield* yield) override {
        if (failures > 0) {
            --failures;
            ThrowError(kErrDiskFull);
        }
        TestKey::Flush(yield);
    }
    int failures = 1;
};

TEST_F(BTreeLocksTest, AFailedFlushKeepsTheRootEntryAndIsReported) {
    std::unique_ptr<TestKey> model = Attach();
    auto t = std::make_unique<FailingFlush>(volume.get(), kAttribute, kArea, 8);
    t->SetRootEntry(model->EntryOffset(), model->Ordinal());
    model.reset();
    const uint16_t count = StoredCount(*t);

    // The new root page exists only here: writing the entry now would point
    // every other process at it.
    t->LockWrite();
    Put(*t, 1, 10);
    EXPECT_EQ(RaisedBy([&] { t->UnlockWrite(); }).code, kErrDiskFull);
    EXPECT_TRUE(Free(t->LockOffset(0), BTree::kLockLength));
    EXPECT_EQ(StoredCount(*t), count);

    // The next write lock writes what was left.
    t->LockWrite();
    t->UnlockWrite();
    EXPECT_EQ(StoredCount(*t), uint16_t(count + 1));
    t.reset();
    std::unique_ptr<TestKey> other = Attach();
    BTreeReadLock lock(other.get());
    EXPECT_TRUE(Holds(*other, 1, 10));
}

TEST_F(BTreeLocksTest, TheChangeCountWrapsFromFFFEToZero) {
    std::unique_ptr<TestKey> t = Attach();
    {
        DataBaseVolumeIO io(volume.get(), t->EntryOffset(), 2);
        io.Write(Le16(0xFFFE).data(), 2);
    }
    for (uint16_t expected : {0, 1}) {
        t->LockWrite();
        Put(*t, expected, 1);
        t->UnlockWrite();
        EXPECT_EQ(t->ChangeCount(), expected);
        EXPECT_EQ(StoredCount(*t), expected);
    }
    // A write lock that changed nothing leaves the entry alone.
    t->LockWrite();
    t->UnlockWrite();
    EXPECT_EQ(StoredCount(*t), 1);
}

TEST_F(BTreeLocksTest, TwoProcessesLockingInOppositeOrdersBothFinish) {
    std::unique_ptr<TestKey> a = Attach(kArea, kAttribute);
    std::unique_ptr<TestKey> b = Attach(kOtherArea, kOtherAttribute);
    Locks one, two;
    one.Add(a.get());
    one.Add(b.get());
    two.Add(b.get());
    two.Add(a.get());
    EXPECT_EQ(one.TreeAt(0), two.TreeAt(0));
    EXPECT_EQ(one.TreeAt(0), b.get());  // area 3 before area 5
    two.Add(a.get());
    EXPECT_EQ(two.Count(), 2u);

    {
        QuickRetries quick;
        ChildProcess other(Sibling(SiblingTask::kRounds, Path()));
        ASSERT_TRUE(other.Ready());
        LockInRounds(*volume, false, 1);
        ASSERT_EQ(other.Result(), "ok");
    }
    for (TestKey* t : {a.get(), b.get()}) {
        BTreeReadLock lock(t);
        EXPECT_EQ(Scan(*t).size(), 2u * kRounds);
        for (uint32_t round = 0; round < kRounds; ++round) {
            EXPECT_TRUE(Holds(*t, round, 1) && Holds(*t, round, 2)) << round;
        }
    }
}

TEST_F(BTreeLocksTest, ReleasingOneTreeOfASetWritesItsChanges) {
    std::unique_ptr<TestKey> a = Attach(kArea, kAttribute);
    std::unique_ptr<TestKey> b = Attach(kOtherArea, kOtherAttribute);
    Locks set;
    set.Add(a.get());
    set.Add(b.get());
    set.Release(a.get());  // not locked yet: nothing happens
    set.LockAll();
    Put(*a, 1, 1);
    const uint16_t count = StoredCount(*a);
    set.Release(a.get());
    EXPECT_EQ(StoredCount(*a), uint16_t(count + 1));
    EXPECT_EQ(a->Flags() & BTree::kWriteLocked, 0u);
    EXPECT_EQ(set.StateAt(1), LockPos::kFree);
    EXPECT_EQ(set.StateAt(0), LockPos::kHeld);
    EXPECT_EQ(RaisedBy([&] { set.ReleaseAt(2); }).code, kErrInternal);
    set.UnlockAll();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_TRUE(Free(b->LockOffset(0), BTree::kLockLength));
}

TEST_F(BTreeLocksTest, AReadOnlyVolumeRefusesWriteLocksAtOnce) {
    auto readOnly = CreateWithStructure("b.db4");
    readOnly->SetFlags(kVolumeReadOnly);
    std::unique_ptr<TestKey> locked = AttachTree(*readOnly, kArea, kAttribute);
    std::unique_ptr<TestKey> mine = Attach(kOtherArea, kOtherAttribute);

    FakeClock clock;
    Raised r = RaisedBy([&] { locked->LockWrite(); });
    EXPECT_EQ(r.code, kErrNotModifiable);
    EXPECT_EQ(r.text, Path("b.db4"));

    Locks set;
    set.Add(locked.get());
    set.Add(mine.get());
    ASSERT_EQ(set.TreeAt(0), mine.get());
    EXPECT_EQ(RaisedBy([&] { set.LockAll(); }).code, kErrNotModifiable);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(mine->Flags() & BTree::kWriteLocked, 0u);
    EXPECT_TRUE(Free(mine->LockOffset(0), BTree::kLockLength));
    EXPECT_TRUE(Free(locked->LockOffset(0), BTree::kLockLength, "b.db4"));
}

TEST_F(BTreeLocksTest, UnderThePermanentMainKeyLockOnlyTheMainKeyTakesAReadByte) {
    std::unique_ptr<TestKey> t = Attach();
    std::unique_ptr<TestKey> mainKey = Attach(0xFFFF, 0);
    {
        BTreeReadLock first(t.get());  // the count becomes known
    }
    volume->SetFlags(kVolumeSharedReadHeld);

    t->LockRead();
    mainKey->LockRead();
    EXPECT_TRUE(Free(ReadByteOf(*t), 1));
    EXPECT_FALSE(Free(ReadByteOf(*mainKey), 1));
    mainKey->UnlockRead();
    t->UnlockRead();
    EXPECT_TRUE(Free(ReadByteOf(*mainKey), 1));

    // Nor does the tree read its entry again once it knows the count.
    std::unique_ptr<TestKey> writer = Attach();
    writer->LockWrite();
    Put(*writer, 5, 5);
    writer->UnlockWrite();
    const uint16_t known = t->ChangeCount();
    ASSERT_NE(StoredCount(*t), known);
    {
        BTreeReadLock lock(t.get());
        EXPECT_EQ(t->ChangeCount(), known);
    }
    volume->SetFlags(0);
    BTreeReadLock lock(t.get());
    EXPECT_EQ(t->ChangeCount(), StoredCount(*t));
}

}  // namespace
