// The main key on real volumes: entries and the sets beside them, the 'D'
// records that keep the sets, lookups through the sets, the order of date
// and link keys, and documents found across the volumes of a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <vector>

#include "DataBaseFixture.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/keys/MainKey.h"
#include "database/keys/PageSet.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "volume/VolumeInternals.h"

using namespace volume_format;

namespace {

constexpr uint32_t kNone = MainKeyIndex::kNoRecord;

MainKeyIndex::Entry Record(uint32_t number, uint32_t block) { return {number, block, uint16_t(block)}; }

std::vector<uint32_t> Numbers(const DocArray& set) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < set.Count(); ++i) out.push_back(set.GetAt(uint32_t(i)));
    return out;
}

class MainKeyTest : public DataBaseTest {
protected:
    void SetUp() override {
        SetMainKeyFactory(nullptr);
        RegisterMainKey();
    }

    // Opens the volume file as a database would; answers its main key.
    MainKey& OpenKey(const std::string& name = "v.db4") {
        handle = std::make_unique<VolumeHandle>(Path(name).c_str(), OpenAccess::kReadWrite, 0);
        auto* key = dynamic_cast<MainKey*>(handle->Get()->GetMainKey());
        EXPECT_NE(key, nullptr);
        return *key;
    }
    DataBaseVolume& Volume() { return *handle->Get(); }
    void CloseKey() { handle.reset(); }

    // Stores entries under the write lock; its release flushes.
    static void Store(MainKey& key, std::initializer_list<MainKeyIndex::Entry> entries) {
        key.LockWrite();
        for (const MainKeyIndex::Entry& e : entries) Insert(key, e);
        key.UnlockWrite();
    }
    static void Insert(MainKey& key, const MainKeyIndex::Entry& e) {
        uint8_t bytes[MainKey::kEntrySize];
        MainKey::PackEntry(e, bytes);
        key.Insert(bytes);
    }
    static void Remove(MainKey& key, uint32_t number) {
        uint8_t bytes[MainKey::kEntrySize];
        MainKey::PackEntry(Record(number, 0), bytes);
        key.LockWrite();
        key.Delete(bytes);
        key.UnlockWrite();
    }
    // The sets as the volume's readers see them.
    static std::vector<uint32_t> Present(MainKey& key) {
        MainKeyReadLock lock(key);
        return Numbers(key.PresentSet());
    }
    static std::vector<uint32_t> Deleted(MainKey& key) {
        MainKeyReadLock lock(key);
        return Numbers(key.DeletedSet());
    }

    // Works on the closed volume's file without index trees.
    template <class F>
    void WithFile(F f, const std::string& name = "v.db4") {
        DataBaseVolume raw;
        raw.OpenFile(Path(name).c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
        f(raw);
    }

    // The present set as its record holds it (not rebuilt from the tree).
    std::vector<uint32_t> StoredPresent() {
        std::vector<uint32_t> out;
        WithFile([&](DataBaseVolume& v) {
            PageSet p(kOffPresentSet);
            EXPECT_EQ(p.Read(&v), 1);
            out = Numbers(p);
        });
        return out;
    }

    std::unique_ptr<VolumeHandle> handle;
};

TEST_F(MainKeyTest, AnEntryWithoutRecordIsPresentAndDeletedUntilARecordReplacesIt) {
    MakeVolume();
    MainKey& key = OpenKey();
    key.LockWrite();
    Insert(key, Record(5, kNone));
    Insert(key, Record(9, 40));
    EXPECT_EQ(Numbers(key.PresentSet()), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(Numbers(key.DeletedSet()), std::vector<uint32_t>{5});
    EXPECT_TRUE(key.SetsChanged());
    key.UnlockWrite();
    EXPECT_FALSE(key.SetsChanged());

    MainKeyIndex::Entry found{};
    EXPECT_FALSE(key.Lookup(5, found));  // deleted here
    EXPECT_EQ(found.block, kNone);

    key.LockWrite();
    Insert(key, Record(5, 100));
    EXPECT_EQ(Numbers(key.DeletedSet()), std::vector<uint32_t>{});
    EXPECT_TRUE(key.SetsChanged());
    key.UnlockWrite();

    // A new record for a number with one: the sets stay, and so does the flag.
    key.LockWrite();
    Insert(key, {5, 300, 0xBEEF});
    EXPECT_FALSE(key.SetsChanged());
    key.UnlockWrite();
    ASSERT_TRUE(key.Lookup(5, found));
    EXPECT_EQ(found.block, 300u);
    EXPECT_EQ(found.check, 0xBEEF);

    key.LockWrite();
    uint8_t bytes[MainKey::kEntrySize];
    MainKey::PackEntry(Record(5, 0), bytes);
    key.Delete(bytes);
    EXPECT_EQ(Numbers(key.PresentSet()), std::vector<uint32_t>{9});
    const Raised missing = RaisedBy([&] { key.Delete(bytes); });
    EXPECT_EQ(missing.code, kErrRecordNotFound);
    EXPECT_EQ(missing.argument, 0);
    key.UnlockWrite();

    // The order knows numbers only; a number written in leaves the rest.
    uint8_t a[MainKey::kEntrySize], b[MainKey::kEntrySize];
    MainKey::PackEntry({7, 1, 1}, a);
    MainKey::PackEntry({7, 2, 2}, b);
    EXPECT_EQ(key.CompareKeys(a, b, 0), 0);
    MainKey::PackEntry({0x80000000, 1, 1}, b);
    EXPECT_EQ(key.CompareKeys(a, b, 0), -1);
    EXPECT_EQ(key.CompareKeys(a, b, 2), 0);
    key.MakeKey(a, nullptr, 12);
    EXPECT_EQ(MainKey::UnpackEntry(a).number, 12u);
    EXPECT_EQ(MainKey::UnpackEntry(a).block, 1u);
    uint8_t out[4];
    EXPECT_EQ(key.SplitKey(a, out), 12u);
    EXPECT_EQ(btree_format::Get32(out), 12u);
}

TEST_F(MainKeyTest, SetsAreWrittenAtFlushAndRebuiltFromTheTreeWhenTheHeaderNamesNone) {
    MakeVolume();
    {
        MainKey& key = OpenKey();
        key.LockWrite();
        // Enough for a tree of several pages.
        for (uint32_t n = 1; n <= 3000; ++n) Insert(key, Record(n * 7, n % 10 == 0 ? kNone : n));
        EXPECT_EQ(Volume().ReadHeaderLong(kOffPresentSet), 0u);  // only the flush writes them
        key.UnlockWrite();
        EXPECT_NE(Volume().ReadHeaderLong(kOffPresentSet), 0u);
        EXPECT_NE(Volume().ReadHeaderLong(kOffDeletedSet), 0u);
        CloseKey();
    }
    std::vector<uint32_t> present, deleted;
    for (uint32_t n = 1; n <= 3000; ++n) {
        present.push_back(n * 7);
        if (n % 10 == 0) deleted.push_back(n * 7);
    }

    // Read back from the records.
    MainKey& key = OpenKey();
    EXPECT_EQ(Present(key), present);
    EXPECT_EQ(Deleted(key), deleted);
    CloseKey();

    struct Case {
        const char* what;
        void (*damage)(DataBaseVolume&);
    } cases[] = {
        {"no records", [](DataBaseVolume& v) {
             v.WriteHeaderLong(kOffPresentSet, 0);
             v.WriteHeaderLong(kOffDeletedSet, 0);
         }},
        {"deleted set only", [](DataBaseVolume& v) { v.WriteHeaderLong(kOffDeletedSet, 0); }},
        {"record of another type", [](DataBaseVolume& v) {
             v.WriteHeaderLong(kOffPresentSet, v.ReadHeaderLong(kOffStructure));
         }},
        {"count past the record's blocks", [](DataBaseVolume& v) {
             DataBaseVolumeIO io(&v, 8, kRecordDocSet, uint16_t(0));
             const uint8_t data[8] = {0xFF, 0xFF, 0, 0, 7, 0, 0, 0};  // 65535 numbers in one block
             io.Write(data, sizeof data);
             v.WriteHeaderLong(kOffPresentSet, io.Record());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithFile(c.damage);
        MainKey& rebuilt = OpenKey();
        EXPECT_EQ(Present(rebuilt), present);
        EXPECT_EQ(Deleted(rebuilt), deleted);
        // Rebuilt sets are written with the next change of the tree.
        EXPECT_FALSE(rebuilt.SetsChanged());
        Store(rebuilt, {Record(5, 1)});
        Remove(rebuilt, 5);
        CloseKey();
        WithFile([&](DataBaseVolume& v) {
            PageSet p(kOffPresentSet), d(kOffDeletedSet);
            ASSERT_EQ(p.Read(&v), 1);
            ASSERT_EQ(d.Read(&v), 1);
            EXPECT_EQ(Numbers(p), present);
            EXPECT_EQ(Numbers(d), deleted);
        });
    }
}

TEST_F(MainKeyTest, SetsRebuiltAfterAnotherWriterHoldOnlyWhatTheTreeHolds) {
    MakeVolume();
    MainKey& key = OpenKey();
    Store(key, {Record(5, 50), Record(9, kNone)});
    EXPECT_EQ(Deleted(key), std::vector<uint32_t>{9});

    // Another writer gives 9 a record, drops 5 and leaves no records of the
    // sets behind.
    {
        DataBaseVolume other;
        other.Open(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite, OpenTolerance::kStrict);
        auto& writer = dynamic_cast<MainKey&>(*other.GetMainKey());
        Store(writer, {Record(9, 90)});
        Remove(writer, 5);
        other.WriteHeaderLong(kOffPresentSet, 0);
        other.WriteHeaderLong(kOffDeletedSet, 0);
    }

    EXPECT_EQ(Present(key), std::vector<uint32_t>{9});
    EXPECT_EQ(Deleted(key), std::vector<uint32_t>{});
    MainKeyIndex::Entry entry{};
    ASSERT_TRUE(key.Lookup(9, entry));
    EXPECT_EQ(entry.block, 90u);
}

TEST_F(MainKeyTest, ARecordThatHoldsTheSetIsRewrittenInPlaceAndReadToItsCount) {
    MakeVolume();
    const auto presentBlock = [this] { return Volume().ReadHeaderLong(kOffPresentSet); };
    const auto recordLength = [this](uint32_t block) {
        return DataBaseVolumeIO(&Volume(), block, kRecordDocSet, DataBaseVolumeIO::Frame::kRead).Length();
    };

    MainKey* key = &OpenKey();
    Store(*key, {Record(1, 1)});
    const uint32_t block = presentBlock();
    EXPECT_EQ(recordLength(block), 8u);  // count and one number; one block holds 121 bytes

    // 25 numbers (104 bytes) still fit: written over the record, whose
    // length follows.
    key->LockWrite();
    for (uint32_t n = 2; n <= 25; ++n) Insert(*key, Record(n, n));
    key->UnlockWrite();
    EXPECT_EQ(presentBlock(), block);
    EXPECT_EQ(recordLength(block), 104u);
    CloseKey();
    EXPECT_EQ(StoredPresent().size(), 25u);
    key = &OpenKey();

    // Shrunk to 3: the same record, as long as its data.
    key->LockWrite();
    uint8_t bytes[MainKey::kEntrySize];
    for (uint32_t n = 4; n <= 25; ++n) {
        MainKey::PackEntry(Record(n, n), bytes);
        key->Delete(bytes);
    }
    key->UnlockWrite();
    EXPECT_EQ(presentBlock(), block);
    EXPECT_EQ(recordLength(block), 16u);
    CloseKey();
    EXPECT_EQ(StoredPresent(), (std::vector<uint32_t>{1, 2, 3}));
    key = &OpenKey();

    // 40 numbers (164 bytes) do not fit: a new record; the old one is free.
    key->LockWrite();
    for (uint32_t n = 4; n <= 40; ++n) Insert(*key, Record(n, n));
    key->UnlockWrite();
    const uint32_t moved = presentBlock();
    EXPECT_NE(moved, block);
    EXPECT_EQ(recordLength(moved), 164u);
    CloseKey();
    EXPECT_EQ(StoredPresent().size(), 40u);

    // The outgrown record was freed: two sets, two records.
    int sets = 0;
    WithFile([&](DataBaseVolume& v) {
        uint16_t check;
        uint8_t frame[kFrameSize];
        uint32_t at, length;
        for (bool more = v.FirstRecord(check, frame, at, length); more;
             more = v.NextRecord(check, frame, 0, at, length))
            sets += frame[kFrameType] == kRecordDocSet;
    });
    EXPECT_EQ(sets, 2);
}

// What a reader that knows only the file layout finds: the header names the
// record, whose frame gives the length of the set's bytes.
std::vector<uint32_t> SetByItsFrame(const std::filesystem::path& path, uint32_t headerOffset) {
    std::ifstream file(path, std::ios::binary);
    const auto bytesAt = [&file](uint64_t offset, uint32_t n) {
        std::string bytes(n, '\0');
        file.seekg(std::streamoff(offset));
        file.read(bytes.data(), n);
        EXPECT_EQ(uint32_t(file.gcount()), n) << "at " << offset;
        return bytes;
    };
    const auto u32 = [](const std::string& b, size_t at) { return Get32(reinterpret_cast<const uint8_t*>(&b[at])); };
    const std::string header = bytesAt(0, kHeaderSize);
    const uint64_t bs = Get16(reinterpret_cast<const uint8_t*>(&header[kOffBlockSize]));
    const uint64_t mb = Get16(reinterpret_cast<const uint8_t*>(&header[kOffMapBlocks]));
    const uint32_t block = u32(header, headerOffset);
    const uint64_t group = block / (8 * bs * mb), k = block % (8 * bs * mb);
    const uint64_t at = kHeaderSize + bs * (k + mb * ((8 * bs + 1) * group + 1));

    const std::string frame = bytesAt(at, kFrameSize);
    EXPECT_EQ(frame[kFrameType], char(kRecordDocSet));
    const uint32_t length = u32(frame, kFrameLength);
    const std::string data = bytesAt(at + kFrameSize, length);
    if (length < 4) {
        ADD_FAILURE() << "a frame of " << length << " bytes";
        return {};
    }
    const uint32_t count = u32(data, 0);
    EXPECT_EQ(length, 4 + 4 * uint64_t(count)) << "the frame's length is the set's";
    std::vector<uint32_t> numbers;
    for (uint64_t i = 0; i < count && 4 + 4 * i + 4 <= length; ++i) numbers.push_back(u32(data, size_t(4 + 4 * i)));
    return numbers;
}

TEST_F(MainKeyTest, SetsGrowingAndShrinkingReadWholeByTheirFrames) {
    MakeVolume();
    // Sizes of the present set, round by round: growing inside the record's
    // last block, shrinking by several blocks, growing past the blocks,
    // emptied. Every third number has no record (the deleted set).
    const uint32_t sizes[] = {1, 25, 30, 300, 40, 55, 3, 200, 0, 120};
    std::vector<uint32_t> stored;  // numbers 1..n the key holds
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        MainKey& key = OpenKey();
        key.LockWrite();
        for (uint32_t n = uint32_t(stored.size()) + 1; n <= size; ++n) Insert(key, Record(n, n % 3 ? n : kNone));
        for (uint32_t n = uint32_t(stored.size()); n > size; --n) {
            uint8_t bytes[MainKey::kEntrySize];
            MainKey::PackEntry(Record(n, 0), bytes);
            key.Delete(bytes);
        }
        key.UnlockWrite();
        stored.resize(size);
        for (uint32_t n = 1; n <= size; ++n) stored[n - 1] = n;
        const std::vector<uint32_t> present = Present(key), deleted = Deleted(key);
        EXPECT_EQ(present, stored);
        CloseKey();

        EXPECT_EQ(SetByItsFrame(folder.HostPath("v.db4"), kOffPresentSet), present);
        EXPECT_EQ(SetByItsFrame(folder.HostPath("v.db4"), kOffDeletedSet), deleted);
        // Blocks a set gave up are free: the walk meets only whole records.
        int sets = 0;
        WithFile([&](DataBaseVolume& v) {
            uint16_t check;
            uint8_t frame[kFrameSize];
            uint32_t at, length;
            for (bool more = v.FirstRecord(check, frame, at, length); more;
                 more = v.NextRecord(check, frame, 0, at, length)) {
                EXPECT_NE(std::string("KXALSD").find(char(frame[kFrameType])), std::string::npos)
                    << "block " << at << " type " << int(frame[kFrameType]);
                sets += frame[kFrameType] == kRecordDocSet;
            }
        });
        EXPECT_EQ(sets, 2);
    }
}

TEST_F(MainKeyTest, NumbersOutsideThePresentSetAreAbsentWithoutASearch) {
    MakeVolume();
    MainKey* key = &OpenKey();
    key->LockWrite();
    for (uint32_t n = 1; n <= 2000; ++n) Insert(*key, Record(n, n + 100));
    key->UnlockWrite();
    CloseKey();
    // A present set that lacks 700, which the tree holds.
    WithFile([](DataBaseVolume& v) {
        PageSet p(kOffPresentSet);
        ASSERT_EQ(p.Read(&v), 1);
        p.Remove(700);
        p.Write(&v);
    });

    key = &OpenKey();
    LinkHash& pages = VolumeInternals::PageCache(Volume());
    MainKeyIndex::Entry entry{};
    EXPECT_FALSE(key->Lookup(700, entry));
    EXPECT_FALSE(key->Lookup(5000, entry));
    uint32_t block = 0;
    EXPECT_FALSE(Volume().LocateDocument(700, block));
    EXPECT_EQ(pages.PagesInMemory(), 0u);

    ASSERT_TRUE(key->Lookup(701, entry));
    EXPECT_EQ(entry.block, 801u);
    EXPECT_GT(pages.PagesInMemory(), 0u);
    // The tree itself still has the entry.
    ASSERT_TRUE(key->FindEntry(700, entry));
    EXPECT_EQ(entry.block, 800u);
}

TEST_F(MainKeyTest, DateKeysSortByCalendarAndLinkKeysByValueThenDocument) {
    MakeVolume();
    OpenKey();
    // As the field types' index-key factories make them.
    std::unique_ptr<BTree> dateTree(DateKey::Make(&Volume(), 1, 5)), linkTree(LinkKey::Make(&Volume(), 2, 5));
    BTree& dates = *dateTree;
    BTree& links = *linkTree;
    const auto key = [](BTree& tree, uint32_t value, uint32_t document) {
        std::vector<uint8_t> k(8);
        tree.MakeKey(k.data(), &value, document);
        return k;
    };
    const uint32_t dec31 = MakePackedDate(1999, 12, 31), jan1 = MakePackedDate(2000, 1, 1);
    ASSERT_GT(dec31, jan1);  // as u32 the packed dates compare the other way

    struct Case {
        BTree* tree;
        uint32_t valueA, documentA, valueB, documentB;
        int mode, expected;
    } cases[] = {
        {&dates, dec31, 9, jan1, 1, 0, -1},
        {&dates, jan1, 1, dec31, 9, 2, 1},
        {&dates, MakePackedDate(-5, 1, 1), 1, MakePackedDate(5, 1, 1), 1, 0, -1},  // signed years
        {&dates, MakePackedDate(2000, 2, 1), 1, MakePackedDate(2000, 1, 31), 1, 0, 1},
        {&dates, jan1, 1, jan1, 2, 0, -1},
        {&dates, jan1, 0x80000000, jan1, 2, 0, 1},  // documents unsigned
        {&dates, jan1, 1, jan1, 2, 2, 0},           // mode 2: dates only
        {&links, 1, 9, 2, 1, 0, -1},
        {&links, 0x80000000, 1, 2, 1, 0, 1},  // values unsigned
        {&links, 7, 3, 7, 0x90000000, 0, -1},
        {&links, 7, 3, 7, 0x90000000, 2, 0},
        {&links, 7, 3, 7, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.valueA << "/" << c.documentA << " vs " << c.valueB << "/" << c.documentB
                                        << " mode " << c.mode);
        std::vector<uint8_t> a = key(*c.tree, c.valueA, c.documentA), b = key(*c.tree, c.valueB, c.documentB);
        EXPECT_EQ(c.tree->CompareKeys(a.data(), b.data(), c.mode), c.expected);
        EXPECT_EQ(c.tree->CompareKeys(b.data(), a.data(), c.mode), -c.expected);
        uint32_t value = 0;
        EXPECT_EQ(c.tree->SplitKey(a.data(), &value), c.documentA);
        EXPECT_EQ(value, c.valueA);
    }
    EXPECT_EQ(dates.KeySize(), 8u);
    EXPECT_EQ(links.KeySize(), 8u);
}

// Entries stored in the main keys of three volumes and read back from the
// files by a database.
TEST_F(MainKeyTest, LaterVolumesOverrideEarlierOnesAndDeletedSetsHideDocuments) {
    const auto make = [this](const char* name, std::initializer_list<MainKeyIndex::Entry> entries) {
        MakeVolume(name);
        Store(OpenKey(name), entries);
        CloseKey();
    };
    make("a.db4", {Record(7, 10), Record(8, 11), Record(20, 12), Record(21, kNone), Record(2000000001, 13)});
    make("b.db4", {Record(20, kNone), Record(21, 14)});
    make("c.db4", {Record(7, 30), Record(8, kNone), Record(9, kNone)});
    DataBase db;
    for (const char* name : {"a.db4", "b.db4", "c.db4"})
        db.AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    ASSERT_NE(dynamic_cast<MainKey*>(db.GetVolume(0)->GetMainKey()), nullptr);

    struct Case {
        uint32_t number;
        int accept;
        const char* volume;  // null: none
        uint32_t block;
    } cases[] = {
        {7, 0, "c.db4", 30},     // in volumes 1 and 3: the last wins
        {8, 0, "a.db4", 11},     // no record in the last volume: an earlier one's
        {9, 0, nullptr, 0},      // only an entry without record
        {9, 1, "c.db4", kNone},  // ... which accept takes
        {5, 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        uint32_t block = 0;
        uint16_t number = 0;
        DataBaseVolume* found = db.VolumeOfDocument(c.number, block, number, c.accept);
        SCOPED_TRACE(c.number);
        if (!c.volume) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(number, kNoVolume);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(FileNamePart(found->Name()), c.volume);
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(db.FindVolumeByNumber(number), found);
    }

    DocArray candidates, existing;
    for (uint32_t n : {7u, 20u, 21u, 99u}) candidates.Insert(n);
    db.SelectExistingDocuments(existing, candidates);
    EXPECT_EQ(Numbers(existing), (std::vector<uint32_t>{7, 21}));
    EXPECT_FALSE(db.IsDocumentInVolume(20, db.VolumeNumberAt(1)));
    EXPECT_TRUE(db.IsDocumentInVolume(20, db.VolumeNumberAt(0)));
    EXPECT_TRUE(db.IsDocumentUnchanged(7, 30));
    EXPECT_FALSE(db.IsDocumentUnchanged(7, 10));

    DocNumberRange range(2000000000);
    EXPECT_EQ(db.NewDocumentNumber(&range, nullptr), 2000000002u);  // 2000000001 is stored
    db.LockDocument(2000000002, DataBase::DocumentLock::kRelease);

    ASSERT_EQ(db.RemoveVolume(2), 0);
    uint32_t block = 0;
    uint16_t number = 0;
    DataBaseVolume* found = db.VolumeOfDocument(7, block, number);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(FileNamePart(found->Name()), "a.db4");
    EXPECT_EQ(block, 10u);
    EXPECT_EQ(db.RemoveVolume(5), 1);
}

// New numbers after a run of saves start past what the earlier searches
// went over, yet a number deleted since is handed out again first, whether
// this opener deleted it or another opener of the same files did (its
// commit reaches this one only through the file).
TEST_F(MainKeyTest, ANewNumberAfterADeletionIsTheLowestFreeOneAgain) {
    for (const bool byOther : {false, true}) {
        SCOPED_TRACE(byOther ? "deleted by another opener" : "deleted by this opener");
        std::filesystem::remove(Path("a.db4"));
        std::filesystem::remove(Path("b.db4"));
        MakeVolume("a.db4");
        MakeVolume("b.db4");
        DataBase saver, other;
        for (DataBase* db : {&saver, &other})
            for (const char* name : {"a.db4", "b.db4"})
                db->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        const auto keyOf = [](DataBase& db, uint32_t v) -> MainKey& {
            return *dynamic_cast<MainKey*>(db.GetVolume(v)->GetMainKey());
        };
        // A save as far as numbers go: the number, its entry, the lock let go.
        const auto save = [&](uint32_t v) {
            const uint32_t n = saver.NewDocumentNumber(nullptr, saver.GetVolume(v));
            Store(keyOf(saver, v), {Record(n, 100 + n % 1000)});
            saver.LockDocument(n, DataBase::DocumentLock::kRelease);
            return n;
        };
        std::vector<uint32_t> numbers;
        for (uint32_t i = 0; i < 12; ++i) numbers.push_back(save(i % 2));
        for (uint32_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[0] + i);

        // Two numbers go, one from each volume.
        DataBase& deleter = byOther ? other : saver;
        Remove(keyOf(deleter, 0), numbers[4]);
        Remove(keyOf(deleter, 1), numbers[7]);
        EXPECT_EQ(save(1), numbers[4]);
        EXPECT_EQ(save(0), numbers[7]);
        EXPECT_EQ(save(1), numbers[11] + 1);
        EXPECT_EQ(Present(keyOf(other, 0)).size() + Present(keyOf(other, 1)).size(), 13u);
        EXPECT_EQ(saver.DocumentLocks(), 0);
    }
}

// One volume: its present set less its deleted set, over several pages of
// numbers, counted right, added to what the result held.
TEST_F(MainKeyTest, ExistingDocumentsOfOneVolumeAreCountedRight) {
    MakeVolume("solo.db4");
    Store(OpenKey("solo.db4"), {Record(7, 10), Record(3000, kNone), Record(5000, 12), Record(70000, 13)});
    CloseKey();
    DataBase db;
    db.AddVolume(Path("solo.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);

    DocArray candidates, existing;
    for (uint32_t n : {7u, 3000u, 5000u, 9999u, 70000u}) candidates.Insert(n);
    existing.Insert(1);
    db.SelectExistingDocuments(existing, candidates);
    EXPECT_EQ(Numbers(existing), (std::vector<uint32_t>{1, 7, 5000, 70000}));
    EXPECT_EQ(existing.Count(), 4);
    EXPECT_EQ(candidates.Count(), 5);  // the candidates are left as they were
}

}  // namespace
