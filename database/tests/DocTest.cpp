// Saving and reading documents: numbering and locks, the own-number check, saves and locks of another process,
// write failures during a store, deletion of containers, and renumbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "core/ByteOrder.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseYield.h"
#include "database/app/Update.h"
#include "database/documents/DocKinds.h"
#include "database/keys/MainKeyIndex.h"
#include "database/keys/PageSet.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/VolumeFormat.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "platform/headless.h"
#include "testsupport/ChildProcess.h"

using namespace doc_test;

namespace {

// A volume whose writes fail once a rule says so: a full disk or a failing
// device in the middle of a save.
class FailingVolume : public DataBaseVolume {
public:
    uint32_t Write(const void* buffer, uint32_t n) override {
        if (failWhen && failWhen(static_cast<const uint8_t*>(buffer), n)) {
            failWhen = nullptr;
            ++failures;
            ThrowError(kErrDiskFull, 0, Name());
        }
        return DataBaseVolume::Write(buffer, n);
    }
    std::function<bool(const uint8_t*, uint32_t)> failWhen;
    int failures = 0;
};

}  // namespace

class DocTest : public DocTestBase {
protected:
    // The other process of the save race, run to its end: a forked child
    // renames the document in a database of its own and answers "ok" or
    // "error" with the code it ended with. Its volume is a new object: the
    // registry of open volumes, copied by the fork, would hand it the
    // parent's, whose open files (and so locks) it would share.
    std::string SaveInOtherProcess(uint32_t number) {
        return SavesInOtherProcess({{number, "saved by the other process"}});
    }
    // The same for several documents, renamed one after another.
    std::string SavesInOtherProcess(const std::vector<std::pair<uint32_t, std::string>>& saves) {
        const std::string path = Path();
        return InOtherProcess([&] {
            DataBase db;
            AddOwnVolume(db, path);
            for (const auto& [number, name] : saves) {
                Doc doc(&db);
                doc.Read(number);
                doc.SetStringField(kName, name.c_str());
                Save(doc);
            }
        });
    }

    MainKeyIndex::Entry EntryIn(uint32_t position, uint32_t number, bool& found) {
        MainKeyIndex* key = database->GetVolume(position)->GetMainKey();
        MainKeyReadLock lock(*key);
        MainKeyIndex::Entry entry{};
        found = key->FindEntry(number, entry);
        return entry;
    }
};

TEST_F(DocTest, NewDocumentIsNumberedAndLockedAtBeginSaveAndReadsBackWholeAndShort) {
    DataBase& db = Open();
    const int32_t liveBefore = Doc::LiveCount();
    uint32_t number;
    uint16_t crc;
    {
        Doc doc(&db);
        EXPECT_EQ(Doc::LiveCount(), liveBefore + 1);
        Fill(doc, "First");
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        number = doc.Number();
        ASSERT_NE(number, 0u);
        EXPECT_TRUE(RangeLocked(Path(), kDocumentLock | number));
        EXPECT_EQ(db.DocumentLocks(), 1);
        EXPECT_EQ(doc.TargetVolume(), db.GetVolume(0));
        doc.Store(nullptr);
        EXPECT_TRUE(doc.SaveBegun());  // Store leaves the save begun
        doc.EndSave();
        EXPECT_FALSE(RangeLocked(Path(), kDocumentLock | number));
        EXPECT_EQ(db.DocumentLocks(), 0);
        crc = doc.RecordCrc();
        EXPECT_EQ(doc.VolumeNumber(), db.VolumeNumberAt(0));
    }
    EXPECT_EQ(Doc::LiveCount(), liveBefore);

    database.reset();  // read back from the file
    Open();
    struct CountingYield : DataBaseYield {
        void Progress(uint32_t, uint32_t bytes, uint32_t size) override {
            ++calls;
            done = bytes;
            total = size;
        }
        int calls = 0;
        uint32_t done = 0, total = 0;
    } yield;
    Doc whole(database.get());
    whole.Read(number, &yield);
    EXPECT_GT(yield.calls, 0);
    EXPECT_GT(yield.done, 0u);
    EXPECT_EQ(yield.total, uint32_t(std::filesystem::file_size(folder.HostPath("v.db4"))));
    EXPECT_EQ(whole.Number(), number);
    EXPECT_EQ(whole.Area(), kArea);
    EXPECT_EQ(whole.RecordCrc(), crc);
    EXPECT_EQ(whole.ReadMode(), 0);
    EXPECT_STREQ(whole.GetNameText(0), "First");
    TavrixField* own = whole.FindField(kLinkFieldType, kOwnNumberField);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetValue(), number);
    auto* list = dynamic_cast<ArrayField*>(whole.FieldOfAttribute(kList));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Documents().Count(), 2);
    EXPECT_EQ(whole.Crc(), crc);

    Doc brief(database.get());
    brief.ReadShortData(number, 1);
    EXPECT_EQ(brief.ReadMode(), 1);
    EXPECT_STREQ(brief.GetNameText(0), "First");
    EXPECT_EQ(brief.FieldOfAttribute(kList), nullptr);  // not short data
    EXPECT_EQ(brief.FieldOfAttribute(99), nullptr);

    EXPECT_EQ(RaisedBy([&] { whole.Read(number + 1); }).code, kErrRecordNotFound);
}

TEST_F(DocTest, StoreLeavesExactlyOneOwnNumberFieldAndAFullReadChecksIt) {
    DataBase& db = Open();
    struct Case {
        const char* what;
        std::vector<int> own;  // own-number fields: 1 the right number, 0 another
    };
    const Case cases[] = {{"none", {}}, {"wrong", {0}}, {"wrong then right", {0, 1}}, {"right twice", {1, 1}}};
    for (const Case& c : cases) {
        Doc doc(&db);
        Fill(doc, c.what);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        for (int right : c.own) {
            auto link = std::make_unique<LinkField>(kOwnNumberField, right ? doc.Number() : 4242);
            doc.AddField(link.get());
            link.release();
        }
        doc.Store(nullptr);
        doc.EndSave();
        Doc back(&db);
        back.Read(doc.Number());
        int count = 0;
        for (TavrixField* f = back.FindField(kLinkFieldType, kOwnNumberField); f && f->FieldNumber() == kOwnNumberField;
             f = back.NextField(f)) {
            EXPECT_EQ(f->GetValue(), doc.Number()) << c.what;
            ++count;
        }
        EXPECT_EQ(count, 1) << c.what;
    }

    // A main-key entry that names another document's record: the full read
    // refuses it, the short read does not look.
    const uint32_t first = SaveNew("first");
    bool found = false;
    const MainKeyIndex::Entry entry = EntryIn(0, first, found);
    ASSERT_TRUE(found);
    Doc alias(&db);
    alias.SetNumber(first + 1000);
    alias.ReindexInVolume(nullptr, db.GetVolume(0), entry.block);
    Doc reader(&db);
    const Raised r = RaisedBy([&] { reader.Read(first + 1000); });
    EXPECT_EQ(r.code, kErrCorrupted);
    EXPECT_EQ(r.argument, kDetailOwnNumber);
    EXPECT_NE(r.text.find("v.db4"), std::string::npos);
    reader.ReadShortData(first + 1000, 1);
    EXPECT_STREQ(reader.GetNameText(0), "first");
}

// The check finds a main-key entry that names another document's record even
// when it carries that record's check value: the record's own number is
// another document's.
TEST_F(DocTest, TheCheckFindsAnEntryNamingAnotherDocumentsRecord) {
    DataBase& db = Open();
    bool found = false;
    const uint32_t second = SaveNew("second");
    const MainKeyIndex::Entry named = EntryIn(0, second, found);
    ASSERT_TRUE(found);
    UnsortCore<uint32_t> findings;
    DataBaseVolume* volume = db.GetVolume(0);
    Doc copy(&db);
    {
        DataBaseVolumeIODoc record(volume, named.block);
        copy.ReadFromRecord(record);
    }
    copy.SetNumber(second + 1000);
    copy.ReindexInVolume(nullptr, volume, named.block);
    const MainKeyIndex::Entry aliased = EntryIn(0, second + 1000, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(aliased.check, named.check);
    EXPECT_FALSE(volume->CheckIndexes(findings));
    ASSERT_EQ(findings.Count(), 1u);
    EXPECT_EQ(findings[0], 0xFFFFu);
}

TEST_F(DocTest, ASaveByAnotherProcessSinceTheReadGives657) {
    DataBase& db = Open();
    const uint32_t number = SaveNew("original");
    Doc untouched(&db), edited(&db), late(&db);
    untouched.Read(number);
    edited.Read(number);
    edited.SetStringField(kName, "edited here");

    ASSERT_EQ(SaveInOtherProcess(number), "ok");
    EXPECT_EQ(RaisedBy([&] { untouched.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }).code,
              kErrDocumentChanged);
    EXPECT_FALSE(untouched.SaveBegun());
    EXPECT_EQ(db.DocumentLocks(), 0);
    EXPECT_FALSE(RangeLocked(Path(), kDocumentLock | number));
    // Edited here or not, its fields came from the version the other
    // process replaced: saving them would lose that save without a word.
    EXPECT_EQ(RaisedBy([&] { edited.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }).code, kErrDocumentChanged);
    EXPECT_FALSE(edited.SaveBegun());
    EXPECT_EQ(NameOf(db, number), "saved by the other process");
    // Read after the other save: no conflict.
    late.Read(number);
    EXPECT_STREQ(late.GetNameText(0), "saved by the other process");
    late.SetStringField(kName, "after");
    Save(late);
    EXPECT_EQ(NameOf(db, number), "after");
}

TEST_F(DocTest, ADocumentAnotherProcessHoldsGives610AndNothingStaysLocked) {
    DataBase& db = Open();
    const uint32_t number = SaveNew("held");
    Doc doc(&db);
    doc.Read(number);
    EXPECT_EQ(RaisedBy([&] { doc.Store(nullptr); }).code, kErrDocumentLocked);  // no save begun
    {
        ChildProcess holder(folder, Path(), kDocumentLock | number, 1);
        ASSERT_TRUE(holder.Ready());
        EXPECT_EQ(RaisedBy([&] { doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }).code, kErrDocumentLocked);
        EXPECT_FALSE(doc.SaveBegun());
        EXPECT_EQ(db.DocumentLocks(), 0);
    }
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);  // released: the save goes ahead
    doc.EndSave();
}

TEST_F(DocTest, AWriteFailureDuringStoreLeavesTheStoredVersionReadable) {
    Open();
    // The new version fits in the old one's blocks, where a record written
    // after freeing them would land.
    const std::string oldName = "old " + std::string(5000, 'o'), newName = "new " + std::string(3000, 'n');
    const uint32_t number = SaveNew(oldName);
    database.reset();

    auto holds = [](const uint8_t* bytes, uint32_t n, const std::string& text) {
        return std::string(reinterpret_cast<const char*>(bytes), n).find(text) != std::string::npos;
    };
    struct Case {
        const char* what;
        std::function<bool(const uint8_t*, uint32_t)> failWhen;
    };
    const Case cases[] = {
        {"disk full writing the record's data", [&](const uint8_t* b, uint32_t n) { return holds(b, n, "new nnn"); }},
        {"failing write of the record's frame (it goes out with the data)",
         [](const uint8_t* b, uint32_t n) {
             return n > volume_format::kFrameSize && b[volume_format::kFrameType] == 'C' &&
                    volume_format::Get32(b + volume_format::kFrameLength) == n - volume_format::kFrameSize;
         }},
        {"first write of the save", [](const uint8_t*, uint32_t) { return true; }},
    };
    for (const Case& c : cases) {
        {
            DataBase db;
            auto* volume = new FailingVolume;
            volume->Open(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite, OpenTolerance::kStrict);
            db.InsertVolume(volume, kAppend, kNextNumber);
            Doc doc(&db);
            doc.Read(number);
            doc.SetStringField(kName, newName.c_str());
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            volume->failWhen = c.failWhen;
            EXPECT_NE(RaisedBy([&] { doc.Store(nullptr); }).code, 0) << c.what;
            EXPECT_EQ(volume->failures, 1) << c.what;
            doc.EndSave();
            EXPECT_EQ(db.DocumentLocks(), 0);
            EXPECT_EQ(NameOf(db, number), oldName) << c.what;
        }
        DataBase fresh;
        fresh.AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        EXPECT_EQ(NameOf(fresh, number), oldName) << c.what;
    }
    // Nothing stayed locked: the next save goes through.
    Open();
    Doc doc(database.get());
    doc.Read(number);
    doc.SetStringField(kName, "new");
    Save(doc);
    database.reset();
    Open();
    EXPECT_EQ(NameOf(*database, number), "new");
}

TEST_F(DocTest, DeletingAContainerDeletesWhatItContainsAlsoAroundACycle) {
    DataBase& db = Open();
    const uint32_t container = SaveNew("container");
    const uint32_t a = SaveNew("a", container), b = SaveNew("b", container), inner = SaveNew("inner", a);
    const uint32_t other = SaveNew("other");
    {
        Doc doc(&db);
        doc.Read(container);
        EXPECT_EQ(doc.HasContainedDocuments(), 1);
        doc.Read(other);
        EXPECT_EQ(doc.HasContainedDocuments(), 0);
    }
    // Every document deleted is news for the listeners: its area with
    // bit 15 set, once.
    FlushDocUpdates();
    struct Heard : Update {
        std::vector<std::pair<uint32_t, uint16_t>> pairs;
        int OnUpdate(uint32_t number, uint16_t area, Fields**) override {
            if (area != kAllAreas) pairs.emplace_back(number, area);
            return 0;
        }
    } heard;
    DeleteDocument(container, &db, nullptr, nullptr, 0);
    FlushDocUpdates();
    for (uint32_t gone : {container, a, b, inner}) EXPECT_EQ(NameOf(db, gone), "error 603") << gone;
    EXPECT_EQ(NameOf(db, other), "other");
    EXPECT_EQ(db.DocumentLocks(), 0);
    std::vector<std::pair<uint32_t, uint16_t>> expected;
    for (uint32_t gone : {container, a, b, inner}) expected.emplace_back(gone, uint16_t(kArea | 0x8000));
    std::sort(heard.pairs.begin(), heard.pairs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(heard.pairs, expected);
    // A document that is not stored is no news.
    heard.pairs.clear();
    try {
        DeleteDocument(container, &db, nullptr, nullptr, 0);
    } catch (const Error&) {
    }
    FlushDocUpdates();
    EXPECT_TRUE(heard.pairs.empty());

    // x contains y and y contains x.
    const uint32_t x = SaveNew("x");
    const uint32_t y = SaveNew("y", x);
    Doc doc(&db);
    doc.Read(x);
    auto link = std::make_unique<LinkField>(kContainer, y);
    doc.AddField(link.get());
    link.release();
    Save(doc);
    DeleteDocument(x, &db, nullptr, nullptr, 0);
    EXPECT_EQ(NameOf(db, x), "error 603");
    EXPECT_EQ(NameOf(db, y), "error 603");
    EXPECT_EQ(db.DocumentLocks(), 0);
    EXPECT_EQ(NameOf(db, other), "other");
}

TEST_F(DocTest, DeletingInALaterVolumeMarksTheEntryOrDropsIt) {
    for (int removeEntry : {0, 1}) {
        database.reset();
        std::filesystem::remove(folder.HostPath("early.db4"));
        std::filesystem::remove(folder.HostPath("late.db4"));
        DataBase& db = Open({"early.db4", "late.db4"});
        const uint32_t number = SaveNew("early copy", 0, db.GetVolume(0));
        Doc doc(&db);
        doc.Read(number);
        doc.SetStringField(kName, "late copy");
        Save(doc, db.GetVolume(1));
        EXPECT_EQ(NameOf(db, number), "late copy");

        DeleteDocument(number, &db, nullptr, nullptr, removeEntry);
        bool inLate = false, inEarly = false;
        const MainKeyIndex::Entry late = EntryIn(1, number, inLate);
        EntryIn(0, number, inEarly);
        EXPECT_TRUE(inEarly);
        if (removeEntry) {
            EXPECT_FALSE(inLate);
            DocArray all, existing;
            all.Insert(number);
            db.SelectExistingDocuments(existing, all);
            EXPECT_EQ(existing.Count(), 1);  // the early copy shows again
        } else {
            ASSERT_TRUE(inLate);
            EXPECT_EQ(late.block, MainKeyIndex::kNoRecord);
            EXPECT_FALSE(db.IsDocumentInVolume(number, db.VolumeNumberAt(1)));
            DocArray all, existing;
            all.Insert(number);
            db.SelectExistingDocuments(existing, all);
            EXPECT_EQ(existing.Count(), 0);  // hidden in every volume
        }
        EXPECT_EQ(db.DocumentLocks(), 0);
    }
}

TEST_F(DocTest, ReadsFindCopiesAndRemovalsAnotherProcessMadeInVolumesTheyPassedBefore) {
    DataBase& db = Open({"early.db4", "late.db4"});
    const uint32_t number = SaveNew("early copy", 0, db.GetVolume(0));
    const uint32_t other = SaveNew("other", 0, db.GetVolume(0));
    // Both reads pass the late volume, which lacks the numbers, and learn
    // its state then.
    EXPECT_EQ(NameOf(db, number), "early copy");
    EXPECT_EQ(NameOf(db, other), "other");

    const std::string late = Path("late.db4");
    ASSERT_EQ(InOtherProcess([&] {
                  DataBase own;
                  AddOwnVolume(own, Path("early.db4"));
                  AddOwnVolume(own, late);
                  Doc doc(&own);
                  doc.Read(number);
                  doc.SetStringField(kName, "late copy");
                  Save(doc, own.GetVolume(1));
              }),
              "ok");
    // The late volume changed since: its copy wins, whole and short.
    EXPECT_EQ(NameOf(db, number), "late copy");
    Doc shortRead(&db);
    shortRead.ReadShortData(number, 1);
    EXPECT_EQ(shortRead.VolumeNumber(), uint16_t(db.VolumeNumberAt(1)));
    EXPECT_EQ(NameOf(db, other), "other");

    ASSERT_EQ(InOtherProcess([&] {
                  DataBase own;
                  AddOwnVolume(own, Path("early.db4"));
                  AddOwnVolume(own, late);
                  DeleteDocument(number, &own, nullptr, nullptr, 1);
              }),
              "ok");
    // The late copy is gone, entry and all: the early copy shows again.
    EXPECT_EQ(NameOf(db, number), "early copy");
    EXPECT_EQ(db.DocumentLocks(), 0);
}

TEST_F(DocTest, SavesGoWhereTheKindsSayOrFailWith695And697And912) {
    DataBase& db = Open({"main.db4", "user.db4"});
    DataBaseVolume* main = db.GetVolume(0);
    DataBaseVolume* user = db.GetVolume(1);
    user->SetFlags(user->Flags() | kVolumeUser);

    Doc plain(&db);
    UserDoc mine(&db);
    CopyVolumeDoc copy(&db);
    for (Doc* d : {static_cast<Doc*>(&plain), static_cast<Doc*>(&mine), static_cast<Doc*>(&copy)}) d->SetArea(kArea);
    EXPECT_EQ(plain.VolumeForSave(), main);  // the scan skips the user's volume
    EXPECT_EQ(mine.VolumeForSave(), user);
    EXPECT_EQ(copy.VolumeForSave(), main);
    copy.SetTargetVolumeNumber(uint16_t(db.VolumeNumberAt(1)));
    EXPECT_EQ(copy.VolumeForSave(), user);

    const uint32_t number = SaveNew("in the user's volume", 0, user);
    DeletedDoc deleted(&db);
    deleted.SetOwnNumberField(number);
    EXPECT_EQ(deleted.VolumeForSave(), user);

    Doc stray(&db);
    stray.SetArea(77);  // no volume has it
    EXPECT_EQ(RaisedBy([&] { stray.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }).code, kErrNoVolumeToSave);
    const Raised named = RaisedBy([&] { stray.BeginSave(nullptr, main, Doc::LockNumber::kYes); });
    EXPECT_EQ(named.code, kErrVolumeDenied);
    EXPECT_NE(named.text.find("main.db4"), std::string::npos);
    // Locked read-only, the volume that would take the save is named (697);
    // the user's own volume and an area no volume has still give 695.
    main->SetFlags(main->Flags() | kVolumeReadOnly);
    const Raised locked = RaisedBy([&] { plain.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); });
    EXPECT_EQ(locked.code, kErrVolumeReadOnly);
    EXPECT_NE(locked.text.find("main.db4"), std::string::npos) << locked.text;
    EXPECT_EQ(RaisedBy([&] { stray.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }).code, kErrNoVolumeToSave);
    main->SetFlags(main->Flags() & ~uint32_t(kVolumeReadOnly));
    main->SetFlags(main->Flags() | kVolumeNoAccess);
    EXPECT_EQ(RaisedBy([&] { plain.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }).code, kErrVolumeDenied);
    EXPECT_EQ(db.DocumentLocks(), 0);
}

TEST_F(DocTest, RenumberingMovesTheOwnNumberAndKeepsASaveBegun) {
    DataBase& db = Open();
    const uint32_t number = SaveNew("renumbered");
    Doc doc(&db);
    doc.Read(number);
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    const uint32_t target = number + 500;
    doc.SetOwnNumberField(target);
    EXPECT_TRUE(doc.SaveBegun());
    EXPECT_FALSE(RangeLocked(Path(), kDocumentLock | number));
    EXPECT_TRUE(RangeLocked(Path(), kDocumentLock | target));
    doc.Store(nullptr);
    doc.EndSave();
    EXPECT_EQ(NameOf(db, target), "renumbered");
    EXPECT_EQ(NameOf(db, number), "renumbered");  // the old number is a document of its own
    doc.SetOwnNumberField(0);
    EXPECT_EQ(doc.FindField(kLinkFieldType, kOwnNumberField), nullptr);
}

TEST_F(DocTest, NamesAreFoundByTheHashOfTheirKeyForm) {
    DataBase& db = Open();
    Doc doc(&db);
    doc.SetArea(kArea);
    for (const char* name : {"Alpha", "Beta"}) {
        auto field = std::make_unique<StringField>(name, kName);
        doc.AddField(field.get());
        field.release();
    }
    EXPECT_STREQ(doc.GetNameText(0), "Alpha");
    EXPECT_STREQ(doc.GetNameText(FieldNameHash("BETA")), "Beta");
    EXPECT_EQ(doc.GetNameText(FieldNameHash("GAMMA")), nullptr);
}

TEST_F(DocTest, TheWordIndexFollowsRenamesAndDeletions) {
    DataBase& db = Open();
    auto documentsOf = [&](const char* word) {
        DocArray result;
        WordsPositionsOf(db.GetVolume(0))->CollectDocuments(WordSample(word), result, 1, nullptr);
        return result;
    };
    const uint32_t number = SaveNew("ALPHA BETA");
    const uint32_t other = SaveNew("BETA");
    EXPECT_TRUE(documentsOf("ALPHA").Contains(number));

    // Edited after reading: the stored version's words leave, the new ones come.
    Doc doc(&db);
    doc.Read(number);
    doc.SetStringField(kName, "GAMMA BETA");
    Save(doc);
    EXPECT_FALSE(documentsOf("ALPHA").Contains(number));
    EXPECT_TRUE(documentsOf("GAMMA").Contains(number));
    EXPECT_TRUE(documentsOf("BETA").Contains(number));

    DeleteDocument(number, &db, nullptr, nullptr, 0);
    EXPECT_FALSE(documentsOf("BETA").Contains(number));
    EXPECT_FALSE(documentsOf("GAMMA").Contains(number));
    EXPECT_TRUE(documentsOf("BETA").Contains(other));
}

// Reads while other processes re-save the same documents: a record freed and
// its blocks reused between the look-up and the read must not be taken for
// damage.
TEST_F(DocTest, ReadsDuringResavesInOtherProcessesNeverReportDamage) {
    Open();
    const uint32_t docs[2] = {SaveNew("First"), SaveNew("Second")};
    database.reset();
    const std::string path = Path();
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < 6; ++p) {
        children.push_back(std::make_unique<ChildProcess>([&, p](ChildProcess::Link&) -> std::string {
            int reads = 0, damaged = 0;
            std::string failures;
            try {
                DataBase db;
                AddOwnVolume(db, path);
                for (int i = 0; i < 40; ++i) {
                    try {
                        Doc doc(&db);
                        doc.Read(docs[(i + p) % 2]);
                        // Names of changing lengths move the records about.
                        doc.SetStringField(kName, std::string(size_t(1 + (i * 37 + p * 11) % 200), char('a' + p)).c_str());
                        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
                        doc.Store(nullptr);
                        doc.EndSave();
                    } catch (const Error& e) {
                        if (e.Code() == kErrCorrupted) ++damaged;  // else another process is saving it
                    }
                    for (int r = 0; r < 15; ++r) {
                        try {
                            Doc doc(&db);
                            doc.Read(docs[r % 2]);
                            ++reads;
                        } catch (const Error& e) {
                            if (e.Code() == kErrCorrupted) ++damaged;
                            failures += " error " + std::to_string(e.Code()) + "/" + std::to_string(e.Argument());
                        }
                    }
                }
            } catch (const Error& e) {
                return "error " + std::to_string(e.Code());
            }
            return std::to_string(damaged) + " " + std::to_string(reads) + failures;
        }));
    }
    // Reads may meet other refusals on a loaded machine; none is damage.
    for (auto& child : children) {
        const std::string answer = child->Result();
        int damaged = -1, reads = 0;
        EXPECT_EQ(sscanf(answer.c_str(), "%d %d", &damaged, &reads), 2) << answer;
        EXPECT_EQ(damaged, 0) << answer;
        EXPECT_GE(reads, 590) << answer;
    }
    UpdList::Instance().Free();
}

// Four processes each save new documents and re-save and delete only their
// own. A number handed out for a new document is never locked while it is a
// document another process has just saved, so no process is refused its own
// document (610), and nothing is lost.
TEST_F(DocTest, ConcurrentSaversAreNeverRefusedTheirOwnDocuments) {
    Open();
    SaveNew("SEED");
    database.reset();
    const std::string path = Path();
    constexpr int kProcesses = 4, kSaves = 500;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<ChildProcess>([&, p](ChildProcess::Link&) -> std::string {
            std::string refusals;
            std::map<uint32_t, std::string> mine;
            uint32_t x = uint32_t(p) * 7919u + 1u;
            try {
                DataBase db;
                AddOwnVolume(db, path);
                for (int i = 0; i < kSaves; ++i) {
                    const std::string name = "P" + std::to_string(p) + " NEW " + std::to_string(i);
                    try {
                        Doc doc(&db);
                        Fill(doc, name);
                        mine[Save(doc)] = name;
                    } catch (const Error& e) {
                        refusals += " new:" + std::to_string(e.Code());
                    }
                    if (mine.empty() || i % 3 == 2) continue;
                    x = x * 1103515245u + 12345u;
                    auto own = std::next(mine.begin(), long((x >> 8) % mine.size()));
                    try {
                        if (i % 3 == 0) {
                            Doc doc(&db);
                            doc.Read(own->first);
                            own->second += " AGAIN";
                            doc.SetStringField(kName, own->second.c_str());
                            Save(doc);
                        } else {
                            DeleteDocument(own->first, &db, nullptr, nullptr, 0);
                            mine.erase(own);
                        }
                    } catch (const Error& e) {
                        refusals += std::string(i % 3 == 0 ? " resave:" : " delete:") + std::to_string(e.Code());
                    }
                }
            } catch (const Error& e) {
                return "error " + std::to_string(e.Code());
            }
            std::string out = "refused" + refusals + "\n";
            for (const auto& [number, name] : mine) out += std::to_string(number) + "\t" + name + "\n";
            return out;
        }));
    }
    std::map<uint32_t, std::string> kept;
    for (auto& child : children) {
        std::istringstream answer(child->Result(300));
        std::string line;
        std::getline(answer, line);
        EXPECT_EQ(line, "refused");
        while (std::getline(answer, line)) {
            const size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            EXPECT_TRUE(kept.emplace(uint32_t(std::stoul(line.substr(0, tab))), line.substr(tab + 1)).second) << line;
        }
    }
    EXPECT_GT(kept.size(), size_t(kProcesses * kSaves / 2));
    DataBase& db = Open();
    for (const auto& [number, name] : kept) EXPECT_EQ(NameOf(db, number), name) << number;
    // Nothing else stays: the deleted ones are marked so.
    MainKeyIndex* key = db.GetVolume(0)->GetMainKey();
    MainKeyReadLock lock(*key);
    size_t live = 0;
    for (int32_t i = 0; i < key->PresentSet().Count(); ++i)
        live += !key->DeletedSet().Contains(key->PresentSet().GetAt(uint32_t(i)));
    EXPECT_EQ(live, kept.size() + 1);  // and the seed
    UpdList::Instance().Free();
}

// Short reads keep what they read while the main key stays as it was: a
// batch, a repeated read and a read after a save here or in another process
// all give what a read of the record gives, long short data included.
TEST_F(DocTest, ShortReadsAndBatchesGiveWhatTheRecordsHoldNow) {
    DataBase& db = Open();
    const std::string longName(5000, 'n');  // more than a record's leading bytes read at once
    const uint32_t numbers[] = {SaveNew("first"), SaveNew(longName), SaveNew("third"), 999999};
    auto expectNames = [&](const std::vector<std::string>& names) {
        for (int pass = 0; pass < 2; ++pass) {  // the second pass reads what the first kept
            std::unique_ptr<Doc> docs[4];
            ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, docs), 3u);
            EXPECT_EQ(docs[3], nullptr);
            for (size_t i = 0; i < 3; ++i) {
                Doc single(&db);
                single.ReadShortData(numbers[i], 1);
                ASSERT_NE(docs[i], nullptr);
                EXPECT_STREQ(docs[i]->GetNameText(0), names[i].c_str());
                EXPECT_STREQ(single.GetNameText(0), names[i].c_str());
                EXPECT_EQ(docs[i]->Number(), numbers[i]);
                EXPECT_EQ(docs[i]->Area(), kArea);
                EXPECT_EQ(docs[i]->ReadMode(), 1);
                EXPECT_EQ(docs[i]->VolumeNumber(), db.VolumeNumberAt(0));
                EXPECT_EQ(docs[i]->RecordCrc(), single.RecordCrc());
                EXPECT_EQ(docs[i]->FieldOfAttribute(kList), nullptr);  // not short data
            }
        }
    };
    expectNames({"first", longName, "third"});
    // Rows of a batch kept for later are taken once each.
    Doc::ShortBatch batch;
    ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, batch), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        std::unique_ptr<Doc> row = Doc::TakeShortRow(&db, batch, i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Number(), numbers[i]);
        EXPECT_EQ(Doc::TakeShortRow(&db, batch, i), nullptr);
    }
    // The other process moves the first away, then saves the third as long
    // as the first was: its new record takes the blocks the first left.
    ASSERT_EQ(SavesInOtherProcess({{numbers[0], "saved by the other process"}, {numbers[2], "THIRD"}}), "ok");
    expectNames({"saved by the other process", longName, "THIRD"});
    Doc renamed(&db);
    renamed.Read(numbers[2]);
    renamed.SetStringField(kName, "renamed here");
    Save(renamed);
    expectNames({"saved by the other process", longName, "renamed here"});
}

// What this process saves or deletes takes only those records out of the
// kept leading bytes; the rest stay and still read as the records hold them,
// also once freed blocks are taken by a new record and after a save of the
// other process.
TEST_F(DocTest, ShortRecordsKeptAcrossOwnSavesGiveWhatTheRecordsHoldNow) {
    DataBase& db = Open();
    ShortRecordCache& kept = db.GetVolume(0)->ShortRecords();
    std::vector<uint32_t> numbers = {SaveNew("aaaa"), SaveNew("bbbb"), SaveNew("cccc"), SaveNew("dddd")};
    // Every number reads as a full read gives it, in one batch and alone.
    auto expectReads = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::unique_ptr<Doc>> docs(numbers.size());
            ASSERT_EQ(Doc::ReadShortBatch(&db, numbers.data(), uint32_t(numbers.size()), docs.data()),
                      numbers.size());
            for (size_t i = 0; i < numbers.size(); ++i) {
                ASSERT_NE(docs[i], nullptr);
                EXPECT_EQ(docs[i]->GetNameText(0), NameOf(db, numbers[i]));
                Doc single(&db);
                single.ReadShortData(numbers[i], 1);
                EXPECT_EQ(single.GetNameText(0), NameOf(db, numbers[i]));
                EXPECT_EQ(docs[i]->RecordCrc(), single.RecordCrc());
            }
        }
    };
    expectReads("saved");
    EXPECT_EQ(kept.Count(), 4u);
    Doc renamed(&db);
    renamed.Read(numbers[2]);
    renamed.SetStringField(kName, "CCCC");
    Save(renamed);
    EXPECT_EQ(kept.Count(), 3u);  // the renamed one only went
    expectReads("renamed here");
    EXPECT_EQ(NameOf(db, numbers[2]), "CCCC");

    // The next new document takes the deleted one's number and, being of
    // its size, its blocks: the same number at the same block, other bytes.
    DataBaseVolume* volume = db.GetVolume(0);
    auto blockOf = [&](uint32_t number) {
        MainKeyReadLock lock(*volume->GetMainKey());
        uint32_t block = 0;
        EXPECT_TRUE(volume->LocateDocument(number, block));
        return block;
    };
    const uint32_t freed = blockOf(numbers[0]);
    DeleteDocument(numbers[0], &db, nullptr, nullptr, 1);
    EXPECT_EQ(kept.Count(), 3u);
    Doc gone(&db);
    EXPECT_EQ(RaisedBy([&] { gone.ReadShortData(numbers[0], 1); }).code, kErrRecordNotFound);
    const uint32_t after = SaveNew("eeee");
    ASSERT_EQ(after, numbers[0]);
    EXPECT_EQ(blockOf(after), freed);
    EXPECT_EQ(kept.Count(), 3u);
    expectReads("deleted, then saved new");
    EXPECT_EQ(NameOf(db, after), "eeee");

    // Another process's save: what this process keeps is of the state
    // before, so its own next save starts from another and keeps nothing.
    ASSERT_EQ(SavesInOtherProcess({{numbers[0], "BBBB"}}), "ok");
    Doc here(&db);
    here.Read(numbers[2]);
    here.SetStringField(kName, "DDDD");
    Save(here);
    EXPECT_EQ(kept.Count(), 0u);
    expectReads("saved by both");
    EXPECT_EQ(NameOf(db, numbers[0]), "BBBB");
    EXPECT_EQ(NameOf(db, numbers[2]), "DDDD");
}

// Rows read one over another into one document give what rows taken into
// new documents give, whatever fields the row before had, or the wanted
// ones only; no document is made for them, and a row is read once.
TEST_F(DocTest, RowsReadOverOneDocumentGiveWhatNewDocumentsGive) {
    DataBase& db = Open();
    const uint32_t first = SaveNew("first");
    const uint32_t numbers[] = {first, SaveNew("second", first), SaveNew(std::string(5000, 'n')), SaveNew("fourth")};
    Doc::ShortBatch warm, batch, expected;
    ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, warm), 4u);  // keeps the leading bytes
    ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, batch), 4u);
    ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, expected), 4u);
    Doc row(&db);
    row.ReadShortData(first, 1);
    Doc::RowFields reader;
    for (uint32_t i = 0; i < 4; ++i) {
        const std::unique_ptr<Doc> want = Doc::TakeShortRow(&db, expected, i);
        ASSERT_NE(want, nullptr);
        const int32_t live = Doc::LiveCount();
        if (!row.ReadShortRow(batch, i, reader)) {
            // Short data past the leading bytes: the row holds its document.
            EXPECT_EQ(i, 2u);
            EXPECT_FALSE(batch.rows[i].taken);
            EXPECT_NE(Doc::TakeShortRow(&db, batch, i), nullptr);
            continue;
        }
        EXPECT_EQ(Doc::LiveCount(), live);
        EXPECT_EQ(row.Number(), numbers[i]);
        EXPECT_EQ(row.Area(), kArea);
        EXPECT_EQ(row.ReadMode(), 1);
        EXPECT_EQ(row.VolumeNumber(), want->VolumeNumber());
        EXPECT_EQ(row.RecordCrc(), want->RecordCrc());
        EXPECT_EQ(row.FieldCount(), want->FieldCount());
        EXPECT_EQ(row.Crc(), want->Crc());
        TavrixField* container = row.FieldOfAttribute(kContainer);
        EXPECT_EQ(container ? container->GetValue() : 0u, i == 1 ? first : 0u);
        EXPECT_FALSE(row.ReadShortRow(batch, i, reader));  // taken: the row stays
        EXPECT_EQ(row.Number(), numbers[i]);
    }
    // A reader that wants names only steps over the container.
    Doc::ShortBatch names;
    ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, names), 4u);
    reader.Want({kName});
    ASSERT_TRUE(row.ReadShortRow(names, 1, reader));
    EXPECT_STREQ(row.GetNameText(0), "second");
    EXPECT_EQ(row.FieldOfAttribute(kContainer), nullptr);
    EXPECT_EQ(row.FieldCount(), 1u);
    EXPECT_EQ(row.RecordCrc(), names.rows[1].check);
    // Bytes that stop short leave the document empty.
    Doc::ShortBatch cut;
    ASSERT_EQ(Doc::ReadShortBatch(&db, numbers, 4, cut), 4u);
    cut.rows[3].size = 5;
    EXPECT_FALSE(row.ReadShortRow(cut, 3, reader));
    EXPECT_EQ(row.FieldCount(), 0u);
    EXPECT_EQ(Doc::TakeShortRow(&db, cut, 3), nullptr);
}

// A reader that takes no lock while the main key shows no commit: while
// another process saves a document over and over (records of changing
// lengths, so that freed blocks are taken again), every read, whole or short,
// gives one whole version, never an older one than a read before it, and
// once the saves are over the last one.
TEST_F(DocTest, ReadsRacingSavesOfAnotherProcessGiveWholeVersionsInOrder) {
    // Reads wait out the saver's locks under the windows' virtual clock too,
    // as in a run without windows.
    platform::headless::Reset();
    DataBase& db = Open();
    auto nameOf = [](int version) {
        char head[16];
        snprintf(head, sizeof head, "v%05d-", version);
        return head + std::string(size_t(version * 37 % 300), 'x');
    };
    const uint32_t number = SaveNew(nameOf(0));
    const uint32_t still = SaveNew("unchanged");
    constexpr int kVersions = 150;
    const std::string path = Path();
    ChildProcess saver([&](ChildProcess::Link& link) -> std::string {
        try {
            DataBase own;
            AddOwnVolume(own, path);
            link.Ready();
            for (int v = 1; v <= kVersions; ++v) {
                Doc doc(&own);
                doc.Read(number);
                doc.SetStringField(kName, nameOf(v).c_str());
                doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
                doc.Store(nullptr);
                doc.EndSave();
            }
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return "ok";
    });
    ASSERT_TRUE(saver.WaitReady());
    int last = 0;
    // The version a read gave; -1 for a name no save wrote.
    auto versionOf = [&](const char* name) {
        int version = -1;
        if (!name || sscanf(name, "v%05d-", &version) != 1 || nameOf(version) != name) return -1;
        return version;
    };
    for (int r = 0; r < 2000 && last < kVersions; ++r) {
        Doc doc(&db);
        try {
            if (r % 2) {
                doc.Read(number);
            } else {
                doc.ReadShortData(number, 1);
            }
        } catch (const Error& e) {
            FAIL() << "read " << r << " (" << (r % 2 ? "whole" : "short") << ") after version " << last
                   << ": error " << e.Code() << " " << e.Argument();
        }
        const int version = versionOf(doc.GetNameText(0));
        ASSERT_GE(version, last) << "read " << r << ": " << (doc.GetNameText(0) ? doc.GetNameText(0) : "(none)");
        last = version;
        if (r % 50 == 0) {
            EXPECT_EQ(NameOf(db, still), "unchanged");
        }
    }
    ASSERT_EQ(saver.Result(), "ok");
    Doc whole(&db), shortRead(&db);
    whole.Read(number);
    shortRead.ReadShortData(number, 1);
    EXPECT_EQ(versionOf(whole.GetNameText(0)), kVersions);
    EXPECT_EQ(versionOf(shortRead.GetNameText(0)), kVersions);
    EXPECT_EQ(NameOf(db, still), "unchanged");
    UpdList::Instance().Free();
}

// A whole read takes a record in one read of the file when it fits there,
// else as a stream: at the bound and past it a read gives every field, and
// a frame whose length falls short of its fields reads on as the stream
// does, in the unlocked read and in the locked one.
TEST_F(DocTest, WholeReadsGiveEveryFieldAtAnyRecordLengthAndPastAShortFrame) {
    DataBase& db = Open();
    constexpr uint16_t kFiller = 40;
    auto save = [&](size_t fill) {
        Doc doc(&db);
        Fill(doc, "named");
        doc.SetStringField(kFiller, std::string(fill, 'f').c_str());
        return Save(doc);
    };
    auto recordOf = [&](uint32_t number) {
        bool found = false;
        const MainKeyIndex::Entry entry = EntryIn(0, number, found);
        EXPECT_TRUE(found);
        return entry.block;
    };
    auto lengthOf = [&](uint32_t number) {
        DataBaseVolumeIODoc record(db.GetVolume(0), recordOf(number));
        return record.Length();
    };
    // Record lengths grow with the filler byte for byte.
    const uint32_t base = lengthOf(save(0));
    const uint32_t oneRead = 4096 - volume_format::kFrameSize;
    auto check = [&](DataBase& reader, uint32_t number, size_t fill, const char* what) {
        Doc doc(&reader);
        doc.Read(number);
        EXPECT_STREQ(doc.GetNameText(0), "named") << what;
        TavrixField* filler = doc.FindField(kStringFieldType, kFiller);
        ASSERT_NE(filler, nullptr) << what;
        EXPECT_EQ(std::string(dynamic_cast<StringField*>(filler)->Text()), std::string(fill, 'f')) << what;
        auto* list = dynamic_cast<ArrayField*>(doc.FieldOfAttribute(kList));
        ASSERT_NE(list, nullptr) << what;
        EXPECT_EQ(list->Documents().Count(), 2) << what;
        EXPECT_EQ(doc.Crc(), doc.RecordCrc()) << what;
    };
    for (const uint32_t length : {oneRead - 1, oneRead, oneRead + 1, 3 * oneRead}) {
        const size_t fill = length - base;
        const uint32_t number = save(fill);
        ASSERT_EQ(lengthOf(number), length);
        check(db, number, fill, ("record of " + std::to_string(length) + " bytes").c_str());
        DataBase other;  // a fresh reader holds no pages: its read takes the lock
        AddOwnVolume(other, Path());
        check(other, number, fill, ("locked read of " + std::to_string(length) + " bytes").c_str());
    }

    // The frame made to say less than the fields take.
    const uint32_t number = save(100);
    {
        DataBaseVolume* volume = db.GetVolume(0);
        uint8_t frame[volume_format::kFrameSize];
        volume->SeekBlock(recordOf(number));
        volume->Read(frame, sizeof frame, MustFill::Yes);
        byte_order::Put32(frame + volume_format::kFrameLength, 20);
        volume->SeekBlock(recordOf(number));
        volume->Write(frame, sizeof frame);
    }
    check(db, number, 100, "short frame");
    DataBase other;
    AddOwnVolume(other, Path());
    check(other, number, 100, "short frame, locked read");
}

// New numbers and the stored set of present documents while another process
// saves between the saves of this one: no number the other committed or
// holds is taken, and the set's record holds every document, also after a
// removal made it shorter.
TEST_F(DocTest, NewNumbersAndTheStoredSetFollowSavesOfAnotherProcess) {
    DataBase& db = Open();
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 3; ++i) numbers.push_back(SaveNew("here " + std::to_string(i)));
    const std::string path = Path();
    ChildProcess saver([&](ChildProcess::Link&) -> std::string {
        std::string out;
        try {
            DataBase other;
            AddOwnVolume(other, path);
            for (int i = 0; i < 2; ++i) {
                Doc doc(&other);
                Fill(doc, "there");
                doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
                doc.Store(nullptr);
                doc.EndSave();
                out += std::to_string(doc.Number()) + " ";
            }
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return out;
    });
    std::istringstream theirs(saver.Result());
    for (uint32_t n; theirs >> n;) numbers.push_back(n);
    ASSERT_EQ(numbers.size(), 5u);
    {
        const uint32_t next = *std::max_element(numbers.begin(), numbers.end()) + 1;
        ChildProcess holder(folder, Path(), kDocumentLock | next, 1);
        ASSERT_TRUE(holder.Ready());
        numbers.push_back(SaveNew("after theirs"));
        EXPECT_NE(numbers.back(), next);
    }
    for (int i = 0; i < 3; ++i) numbers.push_back(SaveNew("more " + std::to_string(i)));
    DeleteDocument(numbers[1], &db, nullptr, nullptr, 1);
    numbers.erase(numbers.begin() + 1);
    numbers.push_back(SaveNew("last"));
    std::vector<uint32_t> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

    database.reset();
    DataBase& reopened = Open();
    DataBaseVolume* volume = reopened.GetVolume(0);
    PageSet stored(volume_format::kOffPresentSet);
    ASSERT_EQ(stored.Read(volume), 1);
    EXPECT_EQ(stored.Count(), int32_t(numbers.size()));
    for (uint32_t n : numbers) EXPECT_TRUE(stored.Contains(n)) << n;
    for (uint32_t n : numbers) EXPECT_NE(NameOf(reopened, n).rfind("error", 0), 0u) << n;
}

// The main key's set records, which a commit of this process brings up to
// date from their lowest changed number on, hold byte for byte what the sets
// written whole hold: after saves that grow them within and past their
// blocks, re-saves, deletions that mark or remove low and high numbers, a
// marked number saved again, and a rebuild of the main key that resets them.
TEST_F(DocTest, SetRecordsWrittenFromTheirLowestChangeEqualTheSetsWrittenWhole) {
    enum Kind { kSave, kResave, kMark, kRemove, kRevive, kReindex };
    // Save: count new documents. The others: the document at that index of
    // the saved ones still present (from the end when negative).
    struct Step {
        Kind kind;
        int at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"saves only", {{kSave, 90}}},
        {"deletions low, middle and high", {{kSave, 60}, {kMark, 0}, {kRemove, 10}, {kMark, -1}, {kSave, 3}, {kRemove, 0}}},
        {"re-saves and a marked number saved again",
         {{kSave, 40}, {kResave, 5}, {kMark, 3}, {kMark, 20}, {kSave, 2}, {kRevive, 3}, {kResave, -1}, {kSave, 2}}},
        {"a rebuild of the main key between saves",
         {{kSave, 50}, {kMark, 1}, {kRemove, 2}, {kMark, 30}, {kReindex, 0}, {kSave, 5}, {kRemove, 0}, {kRevive, 1}, {kSave, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataBase& db = Open();
        DataBaseVolume* volume = db.GetVolume(0);
        // The record the header names, by its frame, against the set in
        // memory in its stream form.
        const auto check = [&](const char* set, uint32_t offset) {
            MainKeyIndex* key = volume->GetMainKey();
            MainKeyReadLock lock(*key);
            VirtualText whole;
            (offset == volume_format::kOffPresentSet ? key->PresentSet() : key->DeletedSet()).WriteToStream(whole);
            std::vector<uint8_t> expected(whole.Size());
            whole.Seek(0);
            whole.Read(expected.data(), uint32_t(expected.size()), MustFill::Yes);
            std::vector<uint8_t> stored;
            {
                DataBaseVolumeIO io(volume, volume->ReadHeaderLong(offset), volume_format::kRecordDocSet,
                                    DataBaseVolumeIO::Frame::kRead);
                stored.resize(io.Length());
                io.Read(stored.data(), uint32_t(stored.size()), MustFill::Yes);
            }
            EXPECT_EQ(stored, expected) << set;
        };
        std::vector<uint32_t> alive, marked;
        const auto pick = [](std::vector<uint32_t>& from, int at) {
            const size_t i = at < 0 ? from.size() - size_t(-at) : size_t(at);
            const uint32_t n = from[i];
            from.erase(from.begin() + std::ptrdiff_t(i));
            return n;
        };
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case kSave:
                    for (int i = 0; i < step.at; ++i) alive.push_back(SaveNew("doc " + std::to_string(i)));
                    break;
                case kResave: {
                    Doc doc(&db);
                    doc.Read(alive[step.at < 0 ? alive.size() - size_t(-step.at) : size_t(step.at)]);
                    doc.SetStringField(kName, "again");
                    Save(doc);
                    break;
                }
                case kMark:
                    marked.push_back(pick(alive, step.at));
                    DeleteDocument(marked.back(), &db, nullptr, nullptr, 0);
                    break;
                case kRemove:
                    DeleteDocument(pick(alive, step.at), &db, nullptr, nullptr, 1);
                    break;
                case kRevive: {
                    const uint32_t n = pick(marked, step.at < int(marked.size()) ? step.at : 0);
                    Doc doc(&db);
                    Fill(doc, "revived");
                    doc.SetOwnNumberField(n);
                    Save(doc);
                    alive.push_back(n);
                    break;
                }
                case kReindex:
                    volume->RebuildIndex(&db, nullptr, volume_format::kVolumeArea, 0);
                    break;
            }
            check("present", volume_format::kOffPresentSet);
            check("deleted", volume_format::kOffDeletedSet);
        }
        // Read back by a new opening: the records hold the documents.
        database.reset();
        {
            DataBase& reopened = Open();
            MainKeyIndex* key = reopened.GetVolume(0)->GetMainKey();
            MainKeyReadLock lock(*key);
            std::vector<uint32_t> expected = alive;
            expected.insert(expected.end(), marked.begin(), marked.end());
            std::sort(expected.begin(), expected.end());
            std::vector<uint32_t> present;
            key->PresentSet().ForEach([&](uint32_t n) { present.push_back(n); });
            EXPECT_EQ(present, expected);
            EXPECT_EQ(key->DeletedSet().Count(), int32_t(marked.size()));
        }
        database.reset();
        std::filesystem::remove(folder.HostPath("v.db4"));
    }
}
