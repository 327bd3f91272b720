// The document caches: short reads shared until the database changes, memory given back, document sets kept by
// four keys, signatures, and a link field showing its target's name.
#include <gtest/gtest.h>

#include <string>

#include "DocFixture.h"
#include "database/app/DataBaseSignature.h"
#include "database/app/Update.h"
#include "database/documents/DocCaches.h"
#include "database/fields/LinkField.h"

using namespace doc_test;

class DocCacheTest : public DocTestBase {
protected:
    ShortReadDoc& ShortReads() { return *dynamic_cast<ShortReadDoc*>(database->Cache(DataBaseCache::kShortReads)); }

    // n new documents saved under one lock set.
    std::vector<uint32_t> SaveMany(uint32_t n) {
        std::vector<uint32_t> numbers;
        Locks locks;
        for (uint32_t i = 0; i < n; ++i) {
            Doc doc(database.get());
            Fill(doc, "doc " + std::to_string(i));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(&locks);
            doc.EndSave();
            numbers.push_back(doc.Number());
        }
        database->FlushIndexes(nullptr);
        return numbers;
    }
};

TEST_F(DocCacheTest, ShortReadsShareOneDocumentUntilTheDatabaseChanges) {
    DataBase& db = Open();
    const uint32_t number = SaveNew("shared");
    SharedDoc* first = db.ReadShortDoc(number);
    SharedDoc* second = db.ReadShortDoc(number);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->References(), 3);  // the cache's and two callers'
    EXPECT_EQ(first->Get()->ReadMode(), 1);
    EXPECT_STREQ(first->Get()->GetNameText(0), "shared");
    EXPECT_EQ(first->Get()->FieldOfAttribute(kList), nullptr);  // short data only

    // Another save moves the signature: the next read empties the cache and
    // reads again, while the callers keep what they hold.
    const uint32_t other = SaveNew("other");
    SharedDoc* third = db.ReadShortDoc(number);
    EXPECT_NE(third, first);
    EXPECT_EQ(first->References(), 2);
    EXPECT_EQ(ShortReads().Count(), 1u);
    first->Release();
    second->Release();

    // A volume joining the set clears the caches.
    MakeDocVolume(Path("second.db4"));
    db.AddVolume(Path("second.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(ShortReads().Count(), 0u);
    SharedDoc* fourth = db.ReadShortDoc(number);
    EXPECT_NE(fourth, third);
    third->Release();
    fourth->Release();

    EXPECT_EQ(RaisedBy([&] { db.ReadShortDoc(other + 100); }).code, kErrRecordNotFound);
    EXPECT_EQ(ShortReads().Count(), 1u);
    db.ClearCaches();
    EXPECT_EQ(ShortReads().Count(), 0u);
}

TEST_F(DocCacheTest, ShortReadsGiveMemoryBackFromAThousandEntriesOn) {
    Open();
    const std::vector<uint32_t> numbers = SaveMany(1000);
    for (uint32_t i = 0; i < 999; ++i) database->ReadShortDoc(numbers[i])->Release();
    EXPECT_EQ(ShortReads().Count(), 999u);
    EXPECT_EQ(ShortReads().Release(), 0);
    EXPECT_EQ(ShortReads().Count(), 999u);
    SharedDoc* held = database->ReadShortDoc(numbers[999]);
    EXPECT_EQ(ShortReads().Release(), 1);
    EXPECT_EQ(ShortReads().Count(), 0u);
    EXPECT_STREQ(held->Get()->GetNameText(0), "doc 999");  // a caller's reference outlives the entry
    held->Release();
}

TEST_F(DocCacheTest, DocumentSetsAreKeptByFourKeysUntilAnythingChanges) {
    DataBase& db = Open();
    HashDocArray& sets = *db.DocumentSets();
    DocArray set;
    set.Insert(5);
    set.Insert(9);
    EXPECT_EQ(RaisedBy([&] { sets.Find(kArea, 1, 2, 3, db); }).code, kErrInternal);  // not busy
    EXPECT_EQ(RaisedBy([&] { sets.Store(kArea, 1, 2, 3, set, db); }).code, kErrInternal);

    {
        HashDocArray::BusyScope busy(sets);
        sets.Store(kArea, 1, 2, 3, set, db);
        const DocArray* found = sets.Find(kArea, 1, 2, 3, db);
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->Equals(set));
        EXPECT_EQ(sets.Find(kArea, 1, 2, 4, db), nullptr);
        set.Insert(11);
        sets.Store(kArea, 1, 2, 3, set, db);  // same keys: replaced
        EXPECT_EQ(sets.Count(), 1u);
        EXPECT_EQ(sets.Find(kArea, 1, 2, 3, db)->Count(), 3);

        // A saved document moves the signature: the entry is stale.
        SaveNew("changes the main key");
        EXPECT_EQ(sets.Find(kArea, 1, 2, 3, db), nullptr);
        EXPECT_EQ(sets.Count(), 0u);

        sets.Store(kArea, 1, 2, 3, set, db);
    }
    // Any change notification empties the cache, whatever document it names.
    QueueDocUpdate(123456, 42);
    FlushDocUpdates();
    EXPECT_EQ(sets.Count(), 0u);

    {
        HashDocArray::BusyScope busy(sets);
        for (uint32_t k = 0; k < 9; ++k) sets.Store(kArea, 1, k, 0, set, db);
    }
    EXPECT_EQ(sets.Release(), 0);  // 9 entries: kept
    {
        HashDocArray::BusyScope busy(sets);
        sets.Store(kArea, 1, 9, 0, set, db);
        EXPECT_EQ(sets.Release(), 0);  // a list is being built
        EXPECT_EQ(sets.Count(), 10u);
    }
    EXPECT_EQ(sets.Release(), 1);  // the older half goes
    EXPECT_EQ(sets.Count(), 5u);
    {
        HashDocArray::BusyScope busy(sets);
        EXPECT_EQ(sets.Find(kArea, 1, 4, 0, db), nullptr);
        EXPECT_NE(sets.Find(kArea, 1, 5, 0, db), nullptr);
    }
    db.ClearCaches();
    EXPECT_EQ(sets.Count(), 0u);
}

TEST_F(DocCacheTest, SignaturesMoveWithTheMainKeyAndTheSetOfVolumes) {
    DataBase& db = Open();
    DataBaseSignature all, name{int16_t(kArea)};
    EXPECT_EQ(all.Area(), DataBaseSignature::kAllAreas);
    all.Store(db);
    name.Store(db);
    EXPECT_EQ(all.IsCurrent(db), 1);
    EXPECT_EQ(name.IsCurrent(db), 1);
    SaveNew("moves the main key");
    EXPECT_EQ(all.IsCurrent(db), 0);
    EXPECT_EQ(name.IsCurrent(db), 0);
    name.Store(db);
    MakeDocVolume(Path("second.db4"));
    db.AddVolume(Path("second.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(name.IsCurrent(db), 0);
}

// Another process's save moves the signature, read without a lock while
// the file keeps the count known; nothing else does.
TEST_F(DocCacheTest, ASignatureNoticesASaveOfAnotherProcess) {
    DataBase& db = Open();
    SaveNew("first");
    DataBaseSignature all, name{int16_t(kArea)};
    all.Store(db);
    name.Store(db);
    EXPECT_EQ(all.IsCurrent(db), 1);
    EXPECT_EQ(all.IsCurrent(db), 1) << "a look changes nothing";
    const std::string path = Path("v.db4");
    ASSERT_EQ(InOtherProcess([&] {
                  DataBase own;
                  AddOwnVolume(own, path);
                  Doc doc(&own);
                  Fill(doc, "saved by the other process");
                  Save(doc);
              }),
              "ok");
    EXPECT_EQ(all.IsCurrent(db), 0);
    EXPECT_EQ(name.IsCurrent(db), 0);
    all.Store(db);
    EXPECT_EQ(all.IsCurrent(db), 1);
}

// A link field shows its target's first name; a target that is missing or
// has no name shows nothing.
TEST_F(DocCacheTest, ALinkFieldShowsTheNameOfTheDocumentItLinksTo) {
    DataBase& db = Open();
    const uint32_t number = SaveNew("target");
    char buffer[kFieldDisplaySize];
    const struct {
        uint32_t target;
        const char* shown;
    } cases[] = {{number, "target"}, {number + 100, nullptr}};
    for (const auto& c : cases) {
        LinkField field;
        field.SetValue(c.target);
        const char* shown = field.DisplayText(&db, buffer, 0);
        if (c.shown) {
            EXPECT_STREQ(shown, c.shown);
        } else {
            EXPECT_EQ(shown, nullptr);
        }
    }
    LinkField empty;
    EXPECT_STREQ(empty.DisplayText(&db, buffer, 1), "______________________________");
}
