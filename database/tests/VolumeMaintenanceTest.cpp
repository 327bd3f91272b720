// Volume maintenance: packs that move records and keep every query's answer and the words, index rebuilds keeping
// key order, and cancellation part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "RecordBytes.h"
#include "core/CompressText.h"
#include "core/Crc16.h"
#include "core/PackedDate.h"
#include "database/app/DataBaseYield.h"
#include "core/VirtualText.h"
#include "database/btree/BTreeFormat.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DateField.h"
#include "database/fields/MarkField.h"
#include "database/fields/TempIndexPool.h"
#include "database/keys/MainKey.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/BinField.h"
#include "docmodel/DeltaField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "maintenance/RecordKeys.h"
#include "volume/RecordWalkScope.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FakeClock.h"

using namespace doc_test;

namespace {

constexpr uint16_t kVolumeTrees = 0xFFFF;
constexpr uint32_t kMainKeyFinding = 0xFFFF;
constexpr uint32_t kWordIndexFinding = 2u << 16 | 0xFFFF;
constexpr uint32_t kContainerFinding = uint32_t(kContainer) << 16 | kArea;

// A word of letters only (words with digits from names are not indexed).
std::string Word(uint32_t i) {
    std::string w = "W";
    do {
        w += char('A' + i % 26);
        i /= 26;
    } while (i);
    return w;
}

// Throws the cancel of the user at the nth report of one message.
class CancelAt : public DataBaseYield {
public:
    CancelAt(uint32_t message, int nth) : message(message), nth(nth) {}
    void Progress(uint32_t count, uint32_t, uint32_t) override {
        if (count == message && --nth == 0) throw UserInterrupted();
    }

private:
    uint32_t message;
    int nth;
};

struct RecordInfo {
    uint32_t block;
    uint8_t type;
    uint32_t length;
    uint16_t check;
};

// Two pools hold the same keys in the same order: the same tree and kind,
// keys equal by value and document.
::testing::AssertionResult SamePools(TempIndexPool& x, TempIndexPool& y) {
    uint32_t xb = 0, xo = 0, yb = 0, yo = 0;
    TempIndexPool::Record *r = x.NextRecord(nullptr, xb, xo), *s = y.NextRecord(nullptr, yb, yo);
    size_t n = 0;
    for (; r && s; r = x.NextRecord(r, xb, xo), s = y.NextRecord(s, yb, yo), ++n) {
        if (r->tree != s->tree || r->kind != s->kind || r->tree->CompareKeys(r->Key(), s->Key(), 0) != 0)
            return ::testing::AssertionFailure() << "key " << n << " differs";
    }
    if (r || s) return ::testing::AssertionFailure() << "the counts differ after " << n;
    return ::testing::AssertionSuccess();
}

// The keys a scan hands on one by one are those of pool, in its order.
::testing::AssertionResult EntersAsPool(RecordKeyScan& scan, TempIndexPool& pool) {
    std::vector<std::pair<BTree*, std::vector<uint8_t>>> entered;
    scan.EnterKeys(
        [](BTree& tree, const uint8_t* key, void* to) {
            static_cast<decltype(entered)*>(to)->emplace_back(&tree, std::vector<uint8_t>(key, key + tree.KeySize()));
        },
        &entered);
    uint32_t block = 0, offset = 0;
    size_t n = 0;
    for (TempIndexPool::Record* r = pool.NextRecord(nullptr, block, offset); r; r = pool.NextRecord(r, block, offset)) {
        if (!(r->kind & TempIndexPool::kHoldsNow)) continue;
        if (n == entered.size() || entered[n].first != r->tree ||
            r->tree->CompareKeys(entered[n].second.data(), r->Key(), 2) != 0)
            return ::testing::AssertionFailure() << "key " << n << " differs";
        ++n;
    }
    if (n != entered.size()) return ::testing::AssertionFailure() << entered.size() << " keys, not " << n;
    return ::testing::AssertionSuccess();
}

std::vector<RecordInfo> Records(DataBaseVolume& v) {
    std::vector<RecordInfo> out;
    uint8_t frame[volume_format::kFrameSize];
    uint16_t check = 0;
    uint32_t block = 0, length = 0;
    for (bool found = v.FirstRecord(check, frame, block, length); found;
         found = v.NextRecord(check, frame, 0, block, length))
        out.push_back({block, frame[volume_format::kFrameType], length, check});
    return out;
}

// The record's data, the file left standing at its start, where the
// record's stream reads from.
std::vector<uint8_t> DataOf(DataBaseVolume& v, const RecordInfo& r) {
    std::vector<uint8_t> bytes(r.length);
    const uint32_t data = uint32_t(v.BlockOffset(r.block)) + volume_format::kFrameSize;
    v.Seek(data);
    bytes.resize(v.Read(bytes.data(), r.length, MustFill::No));
    v.Seek(data);
    return bytes;
}

}  // namespace

class VolumeMaintenanceTest : public DocTestBase {
protected:
    // Documents named from a shared word and one of their own, a third of
    // them in a container.
    std::vector<uint32_t> Build(uint32_t count) {
        const uint32_t holder = SaveNew("COMMON HOLDER");
        std::vector<uint32_t> numbers{holder};
        for (uint32_t i = 0; i < count; ++i) numbers.push_back(SaveNew("COMMON " + Word(i), i % 3 ? 0 : holder));
        words = {"COMMON", "HOLDER", "RENAMED", "SHADOW"};
        for (uint32_t i = 0; i < count; ++i) words.push_back(Word(i));
        return numbers;
    }

    DataBaseVolume& Volume() { return *database->GetVolume(0); }

    // What queries answer, record places left out: the main key's entries
    // with what a full read gives, the container index and the word
    // look-ups. Numbers of skip are left out everywhere.
    std::map<std::string, std::string> Answers(const DocArray* skip = nullptr) {
        auto skipped = [&](uint32_t n) { return skip && skip->Contains(n); };
        std::map<std::string, std::string> out;
        DataBaseVolume& v = Volume();
        std::vector<MainKeyIndex::Entry> entries;
        {
            BTree* main = v.FindIndex(kVolumeTrees, 0);
            BTreeReadLock lock(main);
            uint8_t key[MainKey::kEntrySize] = {};
            for (int more = main->First(key); more; more = main->Next(key, nullptr, 0))
                entries.push_back(MainKey::UnpackEntry(key));
        }
        for (const auto& e : entries) {
            if (skipped(e.number)) continue;
            out["doc " + std::to_string(e.number)] =
                e.block == MainKeyIndex::kNoRecord ? "deleted" : NameOf(*database, e.number);
        }
        {
            BTree* links = v.FindIndex(kArea, kContainer);
            BTreeReadLock lock(links);
            std::vector<uint8_t> key(links->KeySize());
            for (int more = links->First(key.data()); more; more = links->Next(key.data(), nullptr, 0)) {
                uint32_t target = 0;
                const uint32_t document = links->SplitKey(key.data(), &target);
                if (!skipped(document)) out["link " + std::to_string(target) + " " + std::to_string(document)] = "";
            }
        }
        for (const std::string& word : words) {
            DocArray found;
            WordsPositionsOf(&v)->CollectDocuments(WordSample(word.c_str()), found, 1, nullptr);
            std::string list;
            for (int32_t i = 0; i < found.Count(); ++i)
                if (!skipped(found.GetAt(uint32_t(i)))) list += " " + std::to_string(found.GetAt(uint32_t(i)));
            out["word " + word] = list;
        }
        return out;
    }

    std::vector<uint32_t> Findings() {
        UnsortCore<uint32_t> findings;
        Volume().CheckIndexes(findings);
        return std::vector<uint32_t>(findings.begin(), findings.end());
    }

    // A document record written by hand (without own-number field for 0),
    // past every free gap when large.
    uint32_t WriteDocumentRecord(uint32_t number, const std::string& name, uint32_t padding) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kName, name.c_str());
        if (padding) doc.SetStringField(9, std::string(padding, 'x').c_str());
        if (number) {
            auto own = std::make_unique<LinkField>(kOwnNumberField, number);
            doc.AddField(own.get());
            own.release();
        }
        VirtualText text;
        doc.Write(text, nullptr);
        DataBaseVolumeIO io(&Volume(), text.Size(), volume_format::kRecordDocument, text.Crc16(0));
        text.Seek(0);
        text.CopyTo(io, text.Size());
        return io.Record();
    }

    uint32_t BlockOf(uint32_t number) {
        uint32_t block = 0;
        EXPECT_TRUE(Volume().LocateDocument(number, block));
        return block;
    }

    std::vector<std::string> words;
};

TEST_F(VolumeMaintenanceTest, PackMovesRecordsForwardAndEveryQueryAnswersAsBefore) {
    DataBase& db = Open();
    std::vector<uint32_t> docs = Build(24);
    // A second record of one number, behind the first.
    const uint32_t shadowed = docs[7];
    const uint32_t shadow = WriteDocumentRecord(shadowed, "COMMON SHADOW", 20000);
    ASSERT_GT(shadow, BlockOf(shadowed));
    // A record that lost its own number, named by the main key.
    const uint32_t unnumbered = docs[14];
    {
        const uint32_t old = BlockOf(unnumbered);
        const uint32_t block = WriteDocumentRecord(0, "COMMON " + Word(13), 0);
        const uint16_t check = DataBaseVolumeIODoc(&Volume(), block).Check();
        BTree* main = Volume().FindIndex(kVolumeTrees, 0);
        Locks locks;
        locks.Add(main);
        locks.LockAll();
        uint8_t entry[MainKey::kEntrySize];
        MainKey::PackEntry({unnumbered, block, check}, entry);
        main->Insert(entry);
        locks.UnlockAll();
        Volume().FreeRecord(old);
    }
    // Gaps: a deletion (its entry stays, marked), renames, a dropped document.
    DeleteDocument(docs[2], &db, nullptr, nullptr, 0);
    for (uint32_t i : {5u, 11u}) {
        Doc doc(&db);
        doc.Read(docs[i]);
        doc.SetStringField(kName, "COMMON RENAMED");
        Save(doc);
    }
    DocArray drop;
    drop.Insert(docs[9]);
    const std::map<std::string, std::string> before = Answers(&drop);
    ASSERT_EQ(before.at("doc " + std::to_string(docs[2])), "deleted");
    const uint32_t lastBlock = BlockOf(docs.back());
    database.reset();  // the last close cuts the free tail
    const auto sizeBefore = std::filesystem::file_size(folder.HostPath("v.db4"));

    Open();
    Volume().Pack(database.get(), nullptr, &drop);
    EXPECT_EQ(Volume().Flags() & kVolumePacking, 0u);
    EXPECT_EQ(Volume().AllocationMap().Level(), 0u);
    EXPECT_EQ(Answers(), before);
    EXPECT_EQ(NameOf(*database, docs[9]), "error 603");
    EXPECT_EQ(NameOf(*database, shadowed), "COMMON " + Word(6));  // the first record won
    EXPECT_EQ(NameOf(*database, unnumbered), "COMMON " + Word(13));
    EXPECT_LT(BlockOf(docs.back()), lastBlock);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
    uint32_t documents = 0;
    for (const RecordInfo& r : Records(Volume())) documents += r.type == volume_format::kRecordDocument;
    EXPECT_EQ(documents, docs.size() - 2);  // the deleted and the dropped one are gone
    EXPECT_EQ(Volume().Version(), volume_format::kVersionCurrent);

    database.reset();
    EXPECT_LT(std::filesystem::file_size(folder.HostPath("v.db4")), sizeBefore);
    // A pack of a packed volume moves nothing and still answers the same.
    Open();
    std::vector<RecordInfo> packed = Records(Volume());
    Volume().Pack(database.get(), nullptr, nullptr);
    EXPECT_EQ(Answers(), before);
    std::vector<RecordInfo> again = Records(Volume());
    auto documentBlocks = [](const std::vector<RecordInfo>& records) {
        std::vector<uint32_t> blocks;
        for (const RecordInfo& r : records)
            if (r.type == volume_format::kRecordDocument) blocks.push_back(r.block);
        return blocks;
    };
    EXPECT_EQ(documentBlocks(again), documentBlocks(packed));
}

// Every document kept from the record its entry names: the word index is
// written from its old keys, less the deleted and the dropped documents.
TEST_F(VolumeMaintenanceTest, APackOfASoundVolumeKeepsItsWordsLessTheDocumentsItDrops) {
    DataBase& db = Open();
    std::vector<uint32_t> docs = Build(600);
    DeleteDocument(docs[2], &db, nullptr, nullptr, 0);
    for (uint32_t i : {5u, 11u, 300u}) {
        Doc doc(&db);
        doc.Read(docs[i]);
        doc.SetStringField(kName, "COMMON RENAMED");
        Save(doc);
    }
    DocArray drop;
    for (uint32_t i : {9u, 10u, 400u}) drop.Insert(docs[i]);
    const std::map<std::string, std::string> before = Answers(&drop);
    ASSERT_EQ(before.at("word RENAMED"), " " + std::to_string(docs[5]) + " " + std::to_string(docs[11]) + " " +
                                             std::to_string(docs[300]));

    Volume().Pack(database.get(), nullptr, &drop);
    EXPECT_EQ(Answers(), before);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
    // The new index takes saves as the old one did.
    Doc doc(&db);
    doc.Read(docs[20]);
    doc.SetStringField(kName, "COMMON SHADOW");
    Save(doc);
    DocArray found;
    WordsPositionsOf(&Volume())->CollectDocuments(WordSample("SHADOW"), found, 1, nullptr);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.GetAt(0), docs[20]);
}

namespace {

LanguageStopWordsProc gLibraryStops = nullptr;

// The library's stop words and "COMMON".
int StopsCommonToo(char* word) { return !strcmp(word, "COMMON") || (gLibraryStops && gLibraryStops(word)); }

}  // namespace

// The old keys are kept only while they are what the texts give now: when
// the stop words changed since the saves (a list that gained a word, or no
// list at all), the pack makes the words as a rebuild does.
TEST_F(VolumeMaintenanceTest, APackKeepsTheOldWordsOnlyUnderTheStopWordsTheyWereSavedWith) {
    enum Stops { kLibrary, kCommonToo, kNone };
    struct Case {
        const char* volume;
        Stops atSave, atPack;
        bool commonFound;
    };
    const Case cases[] = {
        {"same.db4", kLibrary, kLibrary, true},
        {"gained.db4", kLibrary, kCommonToo, false},
        {"none.db4", kCommonToo, kNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        DataBase& db = Open({c.volume});
        gLibraryStops = db.Dictionaries().stopWords;
        auto use = [&](Stops stops) {
            db.Dictionaries().stopWords = stops == kLibrary ? gLibraryStops : stops == kCommonToo ? StopsCommonToo : nullptr;
        };
        use(c.atSave);
        const std::vector<uint32_t> docs = Build(20);
        use(c.atPack);
        Volume().Pack(database.get(), nullptr, nullptr);
        const std::map<std::string, std::string> packed = Answers();
        EXPECT_EQ(packed.at("word COMMON").empty(), !c.commonFound);
        EXPECT_EQ(packed.at("word " + Word(7)), " " + std::to_string(docs[8]));
        Volume().RebuildWordIndex(database.get(), nullptr);
        EXPECT_EQ(Answers(), packed);
        use(kLibrary);
    }
}

// Documents in file order link to containers out of key order, enough of
// them for a tree of several pages, one renamed (a stale record behind it)
// and one deleted: the rebuilt link index holds the same pairs in the same
// order and checks sound.
TEST_F(VolumeMaintenanceTest, LinkIndexRebuildKeepsEveryPairInKeyOrder) {
    DataBase& db = Open();
    std::vector<uint32_t> holders;
    for (uint32_t h = 0; h < 5; ++h) holders.push_back(SaveNew("HOLDER " + Word(h)));
    std::vector<uint32_t> docs;
    for (uint32_t i = 0; i < 400; ++i) docs.push_back(SaveNew(Word(i), holders[(4 - i % 5 + i / 100) % 5]));
    {
        Doc doc(&db);
        doc.Read(docs[17]);
        doc.SetStringField(kName, "RENAMED");
        Save(doc);
    }
    DeleteDocument(docs[40], &db, nullptr, nullptr, 0);
    BTree* links = Volume().FindIndex(kArea, kContainer);
    auto keys = [&] {
        BTreeReadLock lock(links);
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> key(links->KeySize());
        for (int more = links->First(key.data()); more; more = links->Next(key.data(), nullptr, 0)) out.push_back(key);
        return out;
    };
    const auto before = keys();
    ASSERT_EQ(before.size(), 399u);  // the renamed document's pair once, the deleted one's gone
    ASSERT_TRUE(std::is_sorted(before.begin(), before.end(), [&](const auto& a, const auto& b) {
        return links->CompareKeys(a.data(), b.data(), 0) < 0;
    }));
    Volume().RebuildIndex(&db, nullptr, kArea, kContainer);
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
}

// The link pairs of the container index, in key order.
std::vector<std::pair<uint32_t, uint32_t>> ContainerPairs(DataBaseVolume& volume) {
    BTree* links = volume.FindIndex(kArea, kContainer);
    BTreeReadLock lock(links);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    std::vector<uint8_t> key(links->KeySize());
    for (int more = links->First(key.data()); more; more = links->Next(key.data(), nullptr, 0)) {
        uint32_t target = 0;
        const uint32_t document = links->SplitKey(key.data(), &target);
        out.emplace_back(target, document);
    }
    return out;
}

// Documents whose short-data fields the rebuild reads from their bytes and
// those whose fields it leaves to a document read (a mark, a string of the
// indexed attribute's number, a name longer than the bytes it looks at):
// each gives the pairs its save gave.
TEST_F(VolumeMaintenanceTest, LinkIndexRebuildGivesEachDocumentThePairsItsSaveGave) {
    DataBase& db = Open();
    const uint32_t a = SaveNew("HOLDER A"), b = SaveNew("HOLDER B");
    auto add = [](Doc& doc, TavrixField* field) { doc.AddField(field); };
    struct Case {
        const char* name;
        size_t pairs;  // of the document
        std::function<void(Doc&)> fill;
    };
    const Case cases[] = {
        {"no container", 0, [&](Doc& d) { Fill(d, "PLAIN"); }},
        {"one container", 1, [&](Doc& d) { Fill(d, "ONE", a); }},
        {"two containers", 2,
         [&](Doc& d) {
             Fill(d, "TWO", a);
             add(d, new LinkField(kContainer, b));
         }},
        {"every kind of field stepped over", 1,
         [&](Doc& d) {
             Fill(d, "STEPPED", b);
             add(d, new DateField(20, 0x07E40101));
             add(d, new NumberField("NUMBERED", kName));
             add(d, new StringField("UNINDEXED", 21));
             add(d, new LinkField(22, a));
         }},
        {"a mark", 1,
         [&](Doc& d) {
             Fill(d, "MARKED", a);
             add(d, new MarkField(23, WordAnchor{}));
         }},
        {"a string numbered as the indexed link", 1,
         [&](Doc& d) {
             Fill(d, "TWIN", b);
             add(d, new StringField("TWIN", kContainer));
         }},
        {"a name past the bytes looked at", 2,
         [&](Doc& d) {
             Fill(d, std::string(3000, 'N'), a);
             add(d, new LinkField(kContainer, b));
         }},
    };
    std::map<uint32_t, const Case*> saved;
    for (const Case& c : cases) {
        Doc doc(&db);
        c.fill(doc);
        saved[Save(doc)] = &c;
    }
    // The save also enters the text of the string numbered as the link as a
    // pair; the rebuild takes the link fields only.
    std::vector<std::pair<uint32_t, uint32_t>> links;
    for (const auto& pair : ContainerPairs(Volume()))
        if (pair.first == a || pair.first == b) links.push_back(pair);
    for (const auto& [saveNumber, c] : saved) {
        SCOPED_TRACE(c->name);
        const uint32_t number = saveNumber;  // a structured binding cannot be captured before C++20
        EXPECT_EQ(size_t(std::count_if(links.begin(), links.end(), [&](const auto& p) { return p.second == number; })),
                  c->pairs);
    }
    Volume().RebuildIndex(&db, nullptr, kArea, kContainer);
    EXPECT_EQ(ContainerPairs(Volume()), links);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
}

// A date index rebuilt from records read both ways (one holds a mark) keeps
// its keys in calendar order, where the dates' stored numbers sort
// otherwise (the last day of 1999 above the first of 2000).
TEST_F(VolumeMaintenanceTest, DateIndexRebuildKeepsTheKeysInCalendarOrder) {
    constexpr uint16_t kDate = 4;
    {
        auto* structure = DocStructure();
        structure->FindByNumber(kArea)->AddAttribute(kDate,
                                                     new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
        const IndexedAttribute indexed[] = {{kArea, kContainer}, {kArea, kDate}};
        MakeVolumeFile(Path("dates.db4"), structure, indexed, 2);
        structure->Release();
    }
    DataBase& db = Open({"dates.db4"});
    const PackedDate dates[] = {MakePackedDate(2000, 1, 1), MakePackedDate(1999, 12, 31), MakePackedDate(2000, 1, 2),
                                MakePackedDate(1999, 1, 31)};
    ASSERT_GT(dates[1], dates[0]);
    for (uint32_t i = 0; i < 12; ++i) {
        Doc doc(&db);
        Fill(doc, "DATED " + Word(i));
        doc.AddField(new DateField(kDate, dates[i % 4]));
        if (i % 3 == 0) doc.AddField(new DateField(kDate, dates[(i + 1) % 4]));
        if (i == 5) doc.AddField(new MarkField(23, WordAnchor{}));
        Save(doc);
    }
    BTree* tree = Volume().FindIndex(kArea, kDate);
    ASSERT_NE(tree, nullptr);
    auto keys = [&] {
        BTreeReadLock lock(tree);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        uint8_t key[8];
        for (int more = tree->First(key); more; more = tree->Next(key, nullptr, 0)) {
            uint32_t date = 0;
            const uint32_t document = tree->SplitKey(key, &date);
            out.emplace_back(date, document);
        }
        return out;
    };
    const auto before = keys();
    ASSERT_EQ(before.size(), 16u);
    EXPECT_EQ(before.front().first, dates[3]);
    Volume().RebuildIndex(&db, nullptr, kArea, kDate);
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
}

// The keys a scan of a record's bytes gives are those its document gives
// when its index fields are read, field by field and type by type; records
// it cannot vouch for (an indexed link list, no own number) it declines,
// and so it does every record cut short.
TEST_F(VolumeMaintenanceTest, ARecordScanGivesTheKeysOfItsDocumentRead) {
    constexpr uint16_t kDate = 4, kCode = 5, kTitle = 6, kLinks = 7, kPlainDate = 8, kNote = 9;
    {
        auto* structure = DocStructure();
        DefFields* fields = structure->FindByNumber(kArea);
        fields->AddAttribute(kDate, new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kCode, new DefNumField("code", kNumberFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kTitle, new DefNumField("title", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kLinks, new DefNumField("links", kArrayFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kPlainDate, new DefNumField("plain date", kDateFieldType, 0));
        fields->AddAttribute(kNote, new DefNumField("note", kStringFieldType, 0));
        const IndexedAttribute indexed[] = {{kArea, kContainer}, {kArea, kDate}, {kArea, kCode}, {kArea, kTitle},
                                            {kArea, kLinks}};
        MakeVolumeFile(Path("keys.db4"), structure, indexed, 5);
        structure->Release();
    }
    DataBase& db = Open({"keys.db4"});
    const uint32_t a = SaveNew("HOLDER A"), b = SaveNew("HOLDER B");
    auto add = [](Doc& doc, TavrixField* field) { doc.AddField(field); };
    auto links = [](std::initializer_list<uint32_t> members) {
        DocArray set;
        for (uint32_t m : members) set.Insert(m);
        return new ArrayField(set, kLinks, nullptr);
    };
    struct Case {
        const char* name;
        bool scans;
        std::function<void(Doc&)> fill;
    };
    const Case cases[] = {
        {"no indexed field", true, [&](Doc& d) { Fill(d, "PLAIN"); }},
        {"two links", true,
         [&](Doc& d) {
             Fill(d, "TWO", a);
             add(d, new LinkField(kContainer, b));
         }},
        {"every keyed type, twice", true,
         [&](Doc& d) {
             Fill(d, "KEYED", b);
             add(d, new DateField(kDate, 0x07E40101));
             add(d, new DateField(kDate, 0x07CF0C1F));
             add(d, new NumberField("N-17/2", kCode));
             add(d, new NumberField("4", kCode));
             add(d, new StringField("Title of the paper", kTitle));
             add(d, new StringField("", kTitle));
         }},
        {"a same key twice", true,
         [&](Doc& d) {
             Fill(d, "TWICE", a);
             add(d, new StringField("SAME", kTitle));
             add(d, new StringField("SAME", kTitle));
         }},
        {"stepped fields only", true,
         [&](Doc& d) {
             Fill(d, "STEPPED");
             add(d, new DateField(kPlainDate, 0x07E40101));
             add(d, new StringField("UNINDEXED", kNote));
             add(d, new MarkField(23, WordAnchor{}));
         }},
        {"a string numbered as the indexed link", true,
         [&](Doc& d) {
             Fill(d, "TWIN", b);
             add(d, new StringField("TWIN", kContainer));
         }},
        {"a date and a link numbered as the indexed title", true,
         [&](Doc& d) {
             Fill(d, "FORGED", a);
             add(d, new DateField(kTitle, 0x41414141));
             add(d, new LinkField(kTitle, 0x42424242));
             add(d, new StringField("REAL", kTitle));
         }},
        {"a long title", true,
         [&](Doc& d) {
             Fill(d, "LONG", a);
             add(d, new StringField(std::string(250, 'T').c_str(), kTitle));
         }},
        {"an indexed link list", false,
         [&](Doc& d) {
             Fill(d, "LISTED", a);
             add(d, links({a, b}));
         }},
    };
    std::map<uint32_t, const Case*> saved;
    for (const Case& c : cases) {
        Doc doc(&db);
        c.fill(doc);
        saved[Save(doc)] = &c;
    }
    DataBaseVolume& v = Volume();
    Doc doc(&db);
    RecordKeyScan scan(v, doc);
    size_t met = 0;
    for (const RecordInfo& r : Records(v)) {
        if (r.type != volume_format::kRecordDocument) continue;
        std::vector<uint8_t> bytes = DataOf(v, r);
        ASSERT_EQ(bytes.size(), r.length);
        DataBaseVolumeIOReindex record(&v, r.block, r.length, r.check);
        doc.ReadIndexFieldsFromRecord(record);
        TempIndexPool read, scanned;
        doc.CollectIndexKeys(&v, 1, &read);
        const auto it = saved.find(doc.Number());
        SCOPED_TRACE(it == saved.end() ? "a holder" : it->second->name);
        const bool scans = scan.Scan(bytes.data(), r.length, r.check, false);
        EXPECT_EQ(scans, it == saved.end() || it->second->scans);
        if (!scans) continue;
        ++met;
        EXPECT_EQ(scan.Number(), doc.Number());
        scan.AddKeys(scanned);
        EXPECT_TRUE(SamePools(scanned, read));
        EXPECT_TRUE(EntersAsPool(scan, read));
        for (uint32_t cut = 0; cut < r.length; ++cut) EXPECT_FALSE(scan.Scan(bytes.data(), cut, r.check, false)) << cut;
    }
    EXPECT_EQ(met, 2 + std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.scans; }));
}

// A date and a link at the field number of a string index, as only a
// damaged or forged record holds them (its check value right for its bytes):
// the index keys texts, so their four bytes give no key, whether the record
// is saved, scanned or read by a pack; and a pack leaves the keys a rebuild
// of the index gives.
TEST_F(VolumeMaintenanceTest, ADateOrLinkAtAStringIndexGivesNoKey) {
    constexpr uint16_t kTitle = 6;
    {
        auto* structure = DocStructure();
        structure->FindByNumber(kArea)->AddAttribute(
            kTitle, new DefNumField("title", kStringFieldType, DefNumField::kIndexed));
        const IndexedAttribute indexed[] = {{kArea, kContainer}, {kArea, kTitle}};
        MakeVolumeFile(Path("forged.db4"), structure, indexed, 2);
        structure->Release();
    }
    DataBase& db = Open({"forged.db4"});
    const struct {
        const char* what;
        std::vector<std::function<TavrixField*()>> fields;
        const char* title;  // the one key it gives, or null
    } cases[] = {
        {"a date", {[] { return new DateField(kTitle, 0x41414141); }}, nullptr},
        {"a link", {[] { return new LinkField(kTitle, 0x42424242); }}, nullptr},
        {"both beside a title",
         {[] { return new DateField(kTitle, 0x43434343); }, [] { return new LinkField(kTitle, 0x44444444); },
          [] { return new StringField("Own title", kTitle); }},
         "OWN TITLE"},
    };
    std::set<std::string> expected;
    for (const auto& c : cases) {
        Doc doc(&db);
        Fill(doc, c.what);
        for (const auto& make : c.fields) doc.AddField(make());
        const uint32_t n = Save(doc);
        if (c.title) expected.insert(std::string(c.title) + " " + std::to_string(n));
    }
    auto keys = [&] {
        BTree* tree = Volume().FindIndex(kArea, kTitle);
        BTreeReadLock lock(tree);
        std::set<std::string> out;
        std::vector<uint8_t> key(tree->KeySize() + 1);
        char text[300];
        for (int more = tree->First(key.data()); more; more = tree->Next(key.data(), nullptr, 0)) {
            const uint32_t document = tree->SplitKey(key.data(), text);
            out.insert(std::string(text) + " " + std::to_string(document));
        }
        return out;
    };
    EXPECT_EQ(keys(), expected);
    Volume().Pack(&db, nullptr, nullptr);
    EXPECT_EQ(keys(), expected);
    Volume().RebuildIndex(&db, nullptr, kArea, kTitle);
    EXPECT_EQ(keys(), expected);
    EXPECT_TRUE(Findings().empty());
}

// An update volume of delta documents over the documents of the volume
// before it: a pack of it leaves exactly the keys a rebuild of its indexes
// gives, whatever its documents inherit from their bases.
TEST_F(VolumeMaintenanceTest, APackOfDeltaDocumentsLeavesTheKeysARebuildGives) {
    RegisterDocFieldTypes();
    DataBase& db = Open({"base.db4", "update.db4"});
    DataBaseVolume* base = db.GetVolume(0);
    DataBaseVolume* update = db.GetVolume(1);
    const uint32_t holder = SaveNew("HOLDER", 0, base), other = SaveNew("OTHER", 0, base);
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < 40; ++i) numbers.push_back(SaveNew("BASE " + Word(i), i % 2 ? holder : 0, base));
    for (uint32_t i = 0; i < numbers.size(); ++i) {
        Doc doc(&db);
        doc.Read(numbers[i]);
        auto* delta = new DeltaField(doc, 1);
        doc.AddField(delta);
        doc.SetStringField(kName, ("DELTA " + Word(i)).c_str());
        delta->AddSource(doc, doc.FindField(kStringFieldType, kName));
        if (i % 3 == 0) {
            // A link of its own beside what it inherits.
            auto* link = new LinkField(kContainer, other);
            doc.AddField(link);
            delta->AddSource(doc, link);
        }
        Save(doc, update);
    }
    // New documents over a base of another number: of kind 1 with nothing
    // of their own but the delta, and of kind 2 keeping their own link.
    for (uint32_t i = 0; i < 10; ++i) {
        Doc from(&db);
        from.Read(numbers[i]);
        Doc doc(&db);
        doc.SetArea(kArea);
        auto* delta = new DeltaField(from, i % 2 ? 1 : 2);
        doc.AddField(delta);
        if (i % 2 == 0) {
            doc.AddField(new LinkField(kContainer, other));
            delta->AddExclusion(kLinkFieldType, kContainer);
        }
        numbers.push_back(Save(doc, update));
    }
    // A delta whose base only this volume holds, saved after it.
    {
        const uint32_t own = SaveNew("UPDATE ONLY", holder, update);
        Doc from(&db);
        from.Read(own);
        Doc doc(&db);
        doc.SetArea(kArea);
        doc.AddField(new DeltaField(from, 1));
        numbers.push_back(own);
        numbers.push_back(Save(doc, update));
    }
    auto reads = [&] {
        std::vector<std::string> out;
        for (uint32_t n : numbers) {
            Doc doc(&db);
            out.push_back(CodeOf([&] { doc.Read(n); }) ? "error" : doc.GetNameText(0) ? doc.GetNameText(0) : "");
        }
        return out;
    };
    const auto before = reads();
    EXPECT_EQ(std::count(before.begin(), before.end(), "error"), 0);
    auto keys = [&] {
        BTree* tree = update->FindIndex(kArea, kContainer);
        BTreeReadLock lock(tree);
        std::set<std::pair<uint32_t, uint32_t>> out;
        std::vector<uint8_t> key(tree->KeySize());
        for (int more = tree->First(key.data()); more; more = tree->Next(key.data(), nullptr, 0)) {
            uint32_t target = 0;
            const uint32_t document = tree->SplitKey(key.data(), &target);
            out.insert({target, document});
        }
        return out;
    };
    update->RebuildIndex(&db, nullptr, kArea, kContainer);
    const auto rebuilt = keys();
    update->Pack(&db, nullptr, nullptr);
    const auto packed = keys();
    EXPECT_EQ(packed, rebuilt);
    EXPECT_EQ(reads(), before);
    update->RebuildIndex(&db, nullptr, kArea, kContainer);
    EXPECT_EQ(keys(), packed);
}

// Texts, attachments and delta fields beside the keyed fields: the scan
// steps over the first two and gives the keys a read of the document's index
// fields gives, texts of one block or several, packed or stored as they are;
// it leaves a delta field (which takes fields from its base) and an indexed
// link list behind a text to that read. Damaged records it declines, and
// the read refuses them too or gives the same keys.
TEST_F(VolumeMaintenanceTest, ARecordScanStepsOverLongFieldsAsTheDocumentReadDoes) {
    RegisterDocFieldTypes();
    constexpr uint16_t kTitle = 6, kLinks = 7, kPlainLinks = 8, kText = 20, kOtherText = 21, kFile = 22;
    {
        auto* structure = DocStructure();
        DefFields* fields = structure->FindByNumber(kArea);
        fields->AddAttribute(kTitle, new DefNumField("title", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kLinks, new DefNumField("links", kArrayFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kPlainLinks, new DefNumField("plain links", kArrayFieldType, 0));
        const IndexedAttribute indexed[] = {{kArea, kContainer}, {kArea, kTitle}, {kArea, kLinks}};
        MakeVolumeFile(Path("long.db4"), structure, indexed, 3);
        structure->Release();
    }
    DataBase& db = Open({"long.db4"});
    const uint32_t a = SaveNew("HOLDER A"), b = SaveNew("HOLDER B"), based = SaveNew("BASE", a);
    auto text = [](Doc& d, uint16_t number, const std::vector<std::string>& paragraphs) {
        auto* field = new DocTextField(number);
        for (const std::string& line : paragraphs) {
            auto* paragraph = new DocObjText(field, int32_t(field->Count()));
            field->InsertObject(paragraph, -1);
            paragraph->Text().Write(line.data(), uint32_t(line.size()));
        }
        d.AddField(field);
    };
    auto words = [](size_t bytes) {
        std::string line;
        for (uint32_t i = 0; line.size() < bytes; ++i) line += Word(i % 300) + " ";
        return line;
    };
    // Bytes that do not pack, so that the blocks are stored as they are.
    auto noise = [](size_t bytes) {
        std::string line(bytes, ' ');
        uint32_t x = 12345;
        for (char& c : line) {
            x = x * 1103515245u + 12345u;
            c = char(0x20 + (x >> 16) % 0xDF);
        }
        return line;
    };
    auto list = [](uint16_t number, std::initializer_list<uint32_t> members) {
        DocArray set;
        for (uint32_t m : members) set.Insert(m);
        return new ArrayField(set, number, nullptr);
    };
    auto attachment = [](uint16_t number, uint16_t kind, const char* title) {
        auto* field = new BinField(number, kind);
        field->SetBytes("PDF BYTES\0\1\2", 12);
        if (title) {
            field->SetTitle(title);
            field->SetFileName("paper.pdf");
            field->SetFileTime(0x12345678);
        }
        return field;
    };
    // damage: how the record is changed after its save, given its data.
    enum class Damage { kNone, kTextByte, kNoBlock };
    struct Case {
        const char* name;
        bool scans;
        Damage damage;
        std::function<void(Doc&)> fill;
    };
    const Case cases[] = {
        {"a text", true, Damage::kNone,
         [&](Doc& d) {
             Fill(d, "TEXT", a);
             d.AddField(new StringField("Title", kTitle));
             text(d, kText, {words(300), words(100)});
         }},
        {"an empty text", true, Damage::kNone,
         [&](Doc& d) {
             Fill(d, "EMPTY", b);
             text(d, kText, {});
         }},
        {"a text of several packed blocks", true, Damage::kNone,
         [&](Doc& d) {
             Fill(d, "PACKED", a);
             text(d, kText, {words(70000), words(90000)});
         }},
        {"a text of several blocks stored as they are", true, Damage::kNone,
         [&](Doc& d) {
             Fill(d, "STORED", b);
             d.AddField(new StringField("Stored", kTitle));
             text(d, kText, {noise(140000)});
         }},
        {"two texts, an unindexed link list and attachments", true, Damage::kNone,
         [&](Doc& d) {
             Fill(d, "MANY", a);
             text(d, kText, {words(500)});
             text(d, kOtherText, {words(50)});
             d.AddField(list(kPlainLinks, {a, b}));
             d.AddField(attachment(kFile, 0, "The paper"));
             d.AddField(attachment(kFile, 0, nullptr));
             d.AddField(attachment(kFile + 1, 3, nullptr));
         }},
        {"a text before an indexed link list", false, Damage::kNone,
         [&](Doc& d) {
             Fill(d, "LISTED", a);
             text(d, kText, {words(200)});
             d.AddField(list(kLinks, {a, b}));
         }},
        {"a delta field", false, Damage::kNone,
         [&](Doc& d) {
             Doc base(&db);
             base.Read(based);
             Fill(d, "DELTA");
             d.AddField(new DeltaField(base, 1));
         }},
        {"a byte of a text changed", false, Damage::kTextByte,
         [&](Doc& d) {
             Fill(d, "CHANGED", b);
             text(d, kText, {words(400)});
         }},
        {"a text whose first block header is of no block, check value mended", false, Damage::kNoBlock,
         [&](Doc& d) {
             Fill(d, "PAST", a);
             text(d, kText, {words(400)});
         }},
    };
    std::map<uint32_t, const Case*> saved;
    for (const Case& c : cases) {
        Doc doc(&db);
        c.fill(doc);
        saved[Save(doc)] = &c;
    }
    // The damage goes into the file, the volume closed.
    std::map<uint32_t, Damage> damaged;  // by record block
    for (const auto& [number, c] : saved)
        if (c->damage != Damage::kNone) damaged[BlockOf(number)] = c->damage;
    std::map<uint32_t, uint64_t> offsets;
    for (const RecordInfo& r : Records(Volume())) offsets[r.block] = Volume().BlockOffset(r.block);
    database.reset();
    {
        std::fstream file(folder.HostPath("long.db4"), std::ios::in | std::ios::out | std::ios::binary);
        for (const auto& [block, damage] : damaged) {
            const uint64_t frame = offsets.at(block);
            uint8_t head[volume_format::kFrameSize];
            file.seekg(std::streamoff(frame));
            file.read(reinterpret_cast<char*>(head), sizeof head);
            std::vector<uint8_t> data(byte_order::Get32(head + volume_format::kFrameLength));
            file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
            // The text's entry {type 4, field}, then its first block header.
            const uint8_t entry[] = {uint8_t(kTextFieldType), 0, uint8_t(kText), 0};
            const auto at = std::search(data.begin(), data.end(), std::begin(entry), std::end(entry));
            ASSERT_NE(at, data.end());
            if (damage == Damage::kTextByte) {
                at[4 + kTextBlockHeaderSize + 2] ^= 0x5A;
            } else {
                byte_order::Put16(&*at + 4, 0xFFFF);
                byte_order::Put16(head + volume_format::kFrameCheck, Crc16(data.data(), uint32_t(data.size()), 0));
            }
            file.seekp(std::streamoff(frame));
            file.write(reinterpret_cast<const char*>(head), sizeof head);
            file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        }
    }
    Open({"long.db4"});
    DataBaseVolume& v = Volume();
    Doc doc(database.get());
    RecordKeyScan scan(v, doc);
    size_t scanned = 0, holders = 0;
    for (const RecordInfo& r : Records(v)) {
        if (r.type != volume_format::kRecordDocument) continue;
        std::vector<uint8_t> bytes = DataOf(v, r);
        ASSERT_EQ(bytes.size(), r.length);
        DataBaseVolumeIOReindex record(&v, r.block, r.length, r.check);
        bool read = true;
        try {
            doc.ReadIndexFieldsFromRecord(record);
        } catch (const Error&) {
            read = false;
        }
        TempIndexPool fromRead, fromScan;
        if (read) doc.CollectIndexKeys(&v, 1, &fromRead);
        const bool scans = scan.Scan(bytes.data(), r.length, r.check, false);
        const Case* c = nullptr;
        for (const auto& [number, one] : saved)
            if (BlockOf(number) == r.block) c = one;
        SCOPED_TRACE(c ? c->name : "a holder");
        holders += !c;
        if (c) {
            EXPECT_EQ(scans, c->scans);
            EXPECT_TRUE(c->damage == Damage::kNone || !read);
        }
        if (!scans) continue;
        ++scanned;
        ASSERT_TRUE(read);
        EXPECT_EQ(scan.Number(), doc.Number());
        scan.AddKeys(fromScan);
        EXPECT_TRUE(SamePools(fromScan, fromRead));
        EXPECT_TRUE(EntersAsPool(scan, fromRead));
        // Cut short anywhere, the record no longer scans.
        const uint32_t step = r.length < 4096 ? 1 : r.length / 509;
        for (uint32_t cut = 0; cut < r.length; cut += step)
            EXPECT_FALSE(scan.Scan(bytes.data(), cut, r.check, false)) << cut;
        // A changed byte of a record with a text declines it.
        if (r.length > 600) {
            bytes[r.length - 1] ^= 0x5A;
            EXPECT_FALSE(scan.Scan(bytes.data(), r.length, r.check, false));
        }
        doc.Clear();
    }
    EXPECT_EQ(scanned, holders + std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.scans; }));
}

// Text blocks damaged under a frame whose check value was mended (damage
// before the frame was written): a full read refuses such a document, so the
// pack drops it, whether it scans records or reads them; every document that
// read before reads the same after, and the index check then agrees with a
// full read of every entry.
TEST_F(VolumeMaintenanceTest, APackDropsADocumentWhoseTextBlockFailsItsOwnCheck) {
    RegisterDocFieldTypes();
    constexpr uint16_t kText = 20;
    DataBase& db = Open({"texts.db4"});
    const uint32_t holder = SaveNew("HOLDER");
    auto text = [](Doc& d, const std::string& line) {
        auto* field = new DocTextField(kText);
        auto* paragraph = new DocObjText(field, 0);
        field->InsertObject(paragraph, -1);
        paragraph->Text().Write(line.data(), uint32_t(line.size()));
        d.AddField(field);
    };
    auto words = [](size_t bytes) {
        std::string line;
        for (uint32_t i = 0; line.size() < bytes; ++i) line += Word(i % 300) + " ";
        return line;
    };
    auto noise = [](size_t bytes) {
        std::string line(bytes, ' ');
        uint32_t x = 777;
        for (char& c : line) {
            x = x * 1103515245u + 12345u;
            c = char(0x20 + (x >> 16) % 0xDF);
        }
        return line;
    };
    // Where the damage goes: the n-th text block's stored bytes or its
    // stored check value; none for a sound document.
    enum class Hit { kNone, kBytes, kCheck };
    const struct {
        const char* what;
        std::string line;
        Hit hit;
        int block;
    } cases[] = {
        {"a sound packed text", words(3000), Hit::kNone, 0},
        {"a sound text stored as it is", noise(2000), Hit::kNone, 0},
        {"a packed block's byte", words(3000), Hit::kBytes, 0},
        {"a stored block's byte", noise(2000), Hit::kBytes, 0},
        {"a block's check value", words(3000), Hit::kCheck, 0},
        {"the second block's byte", noise(90000), Hit::kBytes, 1},
        {"the second block's check value", words(150000), Hit::kCheck, 1},
    };
    std::map<uint32_t, size_t> numbers;  // case by document
    for (size_t i = 0; i < std::size(cases); ++i) {
        Doc doc(&db);
        Fill(doc, cases[i].what, holder);
        text(doc, cases[i].line);
        numbers[Save(doc)] = i;
    }
    std::map<uint32_t, uint64_t> frames;  // by document
    for (const auto& [number, i] : numbers) frames[number] = Volume().BlockOffset(BlockOf(number));
    database.reset();
    {
        std::fstream file(folder.HostPath("texts.db4"), std::ios::in | std::ios::out | std::ios::binary);
        for (const auto& [number, i] : numbers) {
            if (cases[i].hit == Hit::kNone) continue;
            uint8_t head[volume_format::kFrameSize];
            file.seekg(std::streamoff(frames[number]));
            file.read(reinterpret_cast<char*>(head), sizeof head);
            std::vector<uint8_t> data(byte_order::Get32(head + volume_format::kFrameLength));
            file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
            const uint8_t entry[] = {uint8_t(kTextFieldType), 0, uint8_t(kText), 0};
            auto at = std::search(data.begin(), data.end(), std::begin(entry), std::end(entry));
            ASSERT_NE(at, data.end());
            size_t block = size_t(at - data.begin()) + 4;
            for (int b = 0; b < cases[i].block; ++b) block += kTextBlockHeaderSize + byte_order::Get16(&data[block + 2]);
            ASSERT_NE(byte_order::Get16(&data[block]), 0) << cases[i].what;
            if (cases[i].hit == Hit::kBytes) {
                data[block + kTextBlockHeaderSize + 5] ^= 0x5A;
            } else {
                data[block + 4] ^= 0x5A;
            }
            byte_order::Put16(head + volume_format::kFrameCheck, Crc16(data.data(), uint32_t(data.size()), 0));
            file.seekp(std::streamoff(frames[number]));
            file.write(reinterpret_cast<const char*>(head), sizeof head);
            file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        }
    }
    // What a full read gives: the document's stored form, or nothing.
    auto reads = [&](uint32_t number) -> std::string {
        Doc doc(database.get());
        try {
            doc.Read(number);
        } catch (const Error&) {
            return {};
        }
        VirtualText stored;
        doc.Write(stored, nullptr);
        return Contents(stored);
    };
    Open({"texts.db4"});
    std::map<uint32_t, std::string> before;
    for (const auto& [number, i] : numbers) {
        before[number] = reads(number);
        EXPECT_EQ(before[number].empty(), cases[i].hit != Hit::kNone) << cases[i].what;
    }
    // The pack scans the records (it keeps the old word keys); one it
    // declines it reads as a document.
    Volume().Pack(database.get(), nullptr, nullptr);
    database.reset();
    Open({"texts.db4"});
    for (const auto& [number, i] : numbers) {
        SCOPED_TRACE(cases[i].what);
        uint32_t block = 0;
        EXPECT_EQ(Volume().LocateDocument(number, block), !before[number].empty());
        EXPECT_EQ(reads(number), before[number]);
    }
    EXPECT_TRUE(Findings().empty());
    database.reset();
}

// Records whose short-data fields were damaged after their save: the
// rebuild gives them what a short read gives, here no pair at all (a type
// no field has, a second own number read first, a name running past the
// end of the file), and the other documents keep theirs.
TEST_F(VolumeMaintenanceTest, LinkIndexRebuildGivesADamagedRecordWhatAShortReadGives) {
    struct Patch {
        const char* name;
        const char* file;
        uint32_t at;  // from the first container entry, or with inName from the name's length
        uint16_t value;
        bool inName;
    };
    // Record: area, counts, the name {2, 1, length, text}, then the link
    // entries in field order: containers {5, 2, value}, own number {5, 1024, value}.
    const Patch patches[] = {
        {"a type no field has", "type.db4", 0, 0x0099, false},
        {"a second own number read first", "own.db4", 2, kOwnNumberField, false},
        {"a name running past the record", "name.db4", 0, 0x7FFF, true},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.name);
        DataBase& db = Open({p.file});
        const uint32_t a = SaveNew("HOLDER A"), b = SaveNew("HOLDER B");
        const uint32_t other = SaveNew("OTHER", a);
        Doc doc(&db);
        Fill(doc, "DAMAGED", a);
        doc.AddField(new LinkField(kContainer, b));
        const uint32_t damaged = Save(doc);
        std::vector<std::pair<uint32_t, uint32_t>> kept;
        for (const auto& pair : ContainerPairs(Volume()))
            if (pair.second != damaged) kept.push_back(pair);
        ASSERT_EQ(kept, (std::vector<std::pair<uint32_t, uint32_t>>{{a, other}}));
        const uint64_t nameLength = Volume().BlockOffset(BlockOf(damaged)) + volume_format::kFrameSize + 6 + 4;
        const uint64_t container = nameLength + 2 + 7;
        database.reset();
        {
            std::fstream file(folder.HostPath(p.file), std::ios::in | std::ios::out | std::ios::binary);
            char found[6] = {};
            file.seekg(std::streamoff(nameLength));
            file.read(found, 2);
            file.seekg(std::streamoff(container));
            file.read(found + 2, 4);
            ASSERT_EQ(std::string(found, 6), std::string("\x07\x00\x05\x00\x02\x00", 6));
            file.seekp(std::streamoff((p.inName ? nameLength : container) + p.at));
            const char bytes[2] = {char(p.value & 0xFF), char(p.value >> 8)};
            file.write(bytes, 2);
        }
        Open({p.file});
        Volume().RebuildIndex(database.get(), nullptr, kArea, kContainer);
        EXPECT_EQ(ContainerPairs(Volume()), kept);
        database.reset();
    }
}

TEST_F(VolumeMaintenanceTest, CheckFindsTheDamagedIndexAndItsRebuildRestoresIt) {
    struct Case {
        const char* name;
        uint16_t area, attribute;  // of the tree to damage
        uint32_t finding;
        std::function<void(DataBaseVolume&, DataBase&)> rebuild;
    };
    const Case cases[] = {
        {"main key", kVolumeTrees, 0, kMainKeyFinding,
         [](DataBaseVolume& v, DataBase& db) { v.RebuildIndex(&db, nullptr, kVolumeTrees, 0); }},
        {"container index", kArea, kContainer, kContainerFinding,
         [](DataBaseVolume& v, DataBase& db) { v.RebuildIndex(&db, nullptr, kArea, kContainer); }},
        {"word index", kVolumeTrees, 2, kWordIndexFinding,
         [](DataBaseVolume& v, DataBase& db) { v.RebuildWordIndex(&db, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".db4";
        DataBase& db = Open({name.c_str()});
        std::vector<uint32_t> docs = Build(12);
        DeleteDocument(docs[3], &db, nullptr, nullptr, 0);
        EXPECT_EQ(Findings(), std::vector<uint32_t>{});
        const auto before = Answers();
        BTree* tree = Volume().FindIndex(c.area, c.attribute);
        uint32_t root;
        {
            BTreeReadLock lock(tree);
            root = tree->Root();
        }
        const uint64_t at = Volume().BlockOffset(root) + volume_format::kFrameSize + 40;
        database.reset();
        {
            std::fstream file(folder.HostPath(name), std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(std::streamoff(at));
            const char byte = char(file.get() ^ 0x5A);
            file.seekp(std::streamoff(at));
            file.put(byte);
        }

        Open({name.c_str()});
        EXPECT_EQ(Findings(), std::vector<uint32_t>{c.finding});
        c.rebuild(Volume(), *database);
        EXPECT_EQ(Volume().Flags() & kVolumePacking, 0u);
        EXPECT_EQ(Findings(), std::vector<uint32_t>{});
        EXPECT_EQ(Answers(), before);
        database.reset();
    }
}

// Packed page records met by the word-index rebuild: the word index's go,
// damaged ones go without a byte read beyond their lengths, those of other
// indexes stay.
TEST_F(VolumeMaintenanceTest, RebuildWordIndexFreesItsPagesAndDamagedPagesOnly) {
    using namespace btree_format;
    DataBase& db = Open();
    Build(10);
    struct Crafted {
        const char* name;
        uint16_t unpacked, stored;
        uint32_t length;  // of the record
        bool goodCheck;
    };
    const Crafted crafted[] = {
        {"another index's page", kStoredSize, kStoredSize, kStoredSize + kPackedHead, true},
        {"wrong check value", kStoredSize, kStoredSize, kStoredSize + kPackedHead, false},
        {"stored length past a page", kStoredSize, 0xFFFF, 300, true},
        {"stored length past the record", kStoredSize, 1000, 300, true},
        {"unpacked length not a page", 4000, 100, 300, true},
    };
    for (const Crafted& c : crafted) {
        std::vector<uint8_t> data(kPackedHead + kStoredSize, 0);
        Put16(data.data(), c.unpacked);
        Put16(data.data() + 2, c.stored);
        Put16(data.data() + kPackedHead + kOffAttribute, 5);
        Put16(data.data() + kPackedHead + kOffArea, kArea);
        const uint32_t n = std::min<uint32_t>(c.length, uint32_t(data.size()));
        uint16_t check = Crc16(data.data(), n);
        if (!c.goodCheck) check ^= 1;
        DataBaseVolumeIO io(&Volume(), c.length, volume_format::kRecordPackedPage, check);
        io.Write(data.data(), n);
    }
    {
        // Enough bytes behind the crafted records for a read of any stored
        // length to land in them.
        const std::vector<uint8_t> filler(70000, 0);
        DataBaseVolumeIO io(&Volume(), uint32_t(filler.size()), volume_format::kRecordReserved, 0);
        io.Write(filler.data(), uint32_t(filler.size()));
    }
    for (uint32_t i = 10; i < 14; ++i) {  // records behind the crafted ones
        SaveNew("COMMON " + Word(i));
        words.push_back(Word(i));
    }
    const auto before = Answers();

    Volume().RebuildWordIndex(&db, nullptr);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
    uint32_t others = 0, damaged = 0;
    for (const RecordInfo& r : Records(Volume())) {
        if (r.type != volume_format::kRecordPackedPage) continue;
        uint8_t head[kPackedHead + kKeyArea] = {};
        Volume().Seek(Volume().SeekBlock(r.block) + volume_format::kFrameSize);
        Volume().Read(head, sizeof head, MustFill::Yes);
        if (Get16(head) != kStoredSize || Get16(head + 2) > kStoredSize || Get16(head + 2) + kPackedHead > r.length) {
            ++damaged;
        } else if (Get16(head + kPackedHead + kOffAttribute) == 5 && Get16(head + kPackedHead + kOffArea) == kArea) {
            ++others;
        }
    }
    EXPECT_EQ(others, 1u);
    EXPECT_EQ(damaged, 0u);
    EXPECT_EQ(Answers(), before);
}

// A cancel through the yield ends the operation at once; the volume keeps
// working, and a pack afterwards brings every answer back.
TEST_F(VolumeMaintenanceTest, ACancelLeavesAUsableVolume) {
    struct Case {
        const char* name;
        uint32_t message;
        int nth;
        std::function<void(DataBaseVolume&, DataBase&, DataBaseYield*)> run;
        bool unchanged;  // nothing but the maps had changed: answers stay
    };
    auto pack = [](DataBaseVolume& v, DataBase& db, DataBaseYield* y) { v.Pack(&db, y, nullptr); };
    const Case cases[] = {
        {"pack, first walk", DataBaseVolume::kStringPackDatabase, 5, pack, true},
        {"pack, moving records", DataBaseVolume::kStringRebuildingIndex, 8, pack, false},
        {"pack, merging words", WordsPositions::kStringCreatingTextIndex, 2, pack, false},
        {"word index", DataBaseVolume::kStringPackDatabase, 8,
         [](DataBaseVolume& v, DataBase& db, DataBaseYield* y) { v.RebuildWordIndex(&db, y); }, false},
        {"container index", DataBaseVolume::kStringPackDatabase, 8,
         [](DataBaseVolume& v, DataBase& db, DataBaseYield* y) { v.RebuildIndex(&db, y, kArea, kContainer); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".db4";
        DataBase& db = Open({name.c_str()});
        std::vector<uint32_t> docs = Build(16);
        DeleteDocument(docs[4], &db, nullptr, nullptr, 0);
        SaveNew("COMMON RENAMED");
        const auto before = Answers();

        CancelAt cancel(c.message, c.nth);
        EXPECT_THROW(c.run(Volume(), db, &cancel), UserInterrupted);
        EXPECT_EQ(Volume().Flags() & kVolumePacking, 0u);
        EXPECT_EQ(Volume().AllocationMap().Level(), 0u);
        for (BTree* tree :
             {Volume().FindIndex(kVolumeTrees, 0), Volume().WordIndex(), Volume().FindIndex(kArea, kContainer)})
            EXPECT_EQ(tree->Flags() & BTree::kWriteLocked, 0u);
        const auto afterCancel = Answers();
        if (c.unchanged) {
            EXPECT_EQ(afterCancel, before);
        }
        // Every document still reads, and a new one takes a number of its own.
        for (const auto& [key, value] : before) {
            if (key.rfind("doc ", 0) == 0) {
                EXPECT_EQ(afterCancel.at(key), value) << key;
            }
        }
        const uint32_t added = SaveNew("COMMON ADDED");
        DocArray skip;
        skip.Insert(added);
        EXPECT_EQ(before.count("doc " + std::to_string(added)), 0u);

        database.reset();
        Open({name.c_str()});
        Volume().Pack(database.get(), nullptr, nullptr);
        EXPECT_EQ(Answers(&skip), before);
        EXPECT_EQ(NameOf(*database, added), "COMMON ADDED");
        EXPECT_EQ(Findings(), std::vector<uint32_t>{});
        database.reset();
    }
}

// A rebuild that cannot take the main key's lock, which another process
// holds past the retries, ends with that error instead of passing over every
// document as if it were damaged; run again once the lock is free, it gives
// the answers of before.
TEST_F(VolumeMaintenanceTest, ARebuildEndsWithTheErrorOfAMainKeyLockHeldElsewhere) {
    struct Case {
        const char* name;
        std::function<void(DataBaseVolume&, DataBase&)> run;
    };
    const Case cases[] = {
        {"word index", [](DataBaseVolume& v, DataBase& db) { v.RebuildWordIndex(&db, nullptr); }},
        {"container index", [](DataBaseVolume& v, DataBase& db) { v.RebuildIndex(&db, nullptr, kArea, kContainer); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".db4";
        DataBase& db = Open({name.c_str()});
        Build(6);
        const auto before = Answers();
        {
            const BTree* main = Volume().FindIndex(kVolumeTrees, 0);
            ChildProcess writer(folder, Path(name), main->LockOffset(0), BTree::kLockLength);
            ASSERT_TRUE(writer.Ready());
            FakeClock clock;
            EXPECT_EQ(RaisedBy([&] { c.run(Volume(), db); }).code, kErrReadLockRetry);
        }
        for (BTree* tree : {Volume().WordIndex(), Volume().FindIndex(kArea, kContainer)})
            EXPECT_EQ(tree->Flags() & BTree::kWriteLocked, 0u);
        c.run(Volume(), db);
        EXPECT_EQ(Answers(), before);
        database.reset();
    }
}

// A damaged map that has a document's blocks free: the document still reads,
// and the pack keeps it.
TEST_F(VolumeMaintenanceTest, PackKeepsADocumentWhoseBlocksTheMapMarksFree) {
    DataBase& db = Open();
    std::vector<uint32_t> docs = Build(10);
    const uint32_t victim = docs[4];
    {
        const uint32_t block = BlockOf(victim);
        uint16_t check = 0;
        const uint32_t length = Volume().ReadRecordHeader(block, volume_format::kRecordDocument, check);
        AllocationMapLock lock(Volume().AllocationMap());
        Volume().FreeBlocks(block, Volume().BlocksForLength(length));
        lock.Unlock();
    }
    const auto before = Answers();
    ASSERT_EQ(before.at("doc " + std::to_string(victim)), "COMMON " + Word(3));

    Volume().Pack(&db, nullptr, nullptr);
    EXPECT_EQ(Answers(), before);
    EXPECT_EQ(Findings(), std::vector<uint32_t>{});
    // Its blocks are in use again: new records go elsewhere.
    const uint32_t added = SaveNew("COMMON ADDED");
    EXPECT_EQ(NameOf(db, victim), "COMMON " + Word(3));
    EXPECT_EQ(NameOf(db, added), "COMMON ADDED");
}

// A damaged map that has the first block of a record the header names free:
// the pack keeps the record, and the volume opens and reads whole after it.
TEST_F(VolumeMaintenanceTest, PackKeepsTheRecordsTheHeaderNamesWhateverTheMapSays) {
    using namespace volume_format;
    const struct {
        const char* name;
        uint32_t offset;
        uint8_t type;
    } cases[] = {{"language", kOffLanguage, kRecordLanguage},
                 {"structure", kOffStructure, kRecordStructure},
                 {"key roots", kOffKeyRoots, kRecordKeyRoots}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        database.reset();
        std::filesystem::remove(folder.HostPath("v.db4"));
        DataBase& db = Open();
        Build(6);
        const uint32_t block = Volume().ReadHeaderLong(c.offset);
        {
            uint16_t check = 0;
            Volume().ReadRecordHeader(block, c.type, check);
            AllocationMapLock lock(Volume().AllocationMap());
            Volume().FreeBlocks(block, 1);
            lock.Unlock();
        }
        const auto before = Answers();

        Volume().Pack(&db, nullptr, nullptr);
        database.reset();
        DataBase& again = Open();
        EXPECT_EQ(Answers(), before);
        EXPECT_EQ(Findings(), std::vector<uint32_t>{});
        const uint32_t added = SaveNew("COMMON ADDED");
        EXPECT_EQ(NameOf(again, added), "COMMON ADDED");
    }
}

// The last document runs over the next group's map; packed twice, every
// frame still has its data's length and a check value that matches.
TEST_F(VolumeMaintenanceTest, PackKeepsTheFramesOfADocumentThatSpansGroupsWhole) {
    using namespace volume_format;
    DataBase& db = Open();
    Build(6);
    uint32_t huge;
    {
        Doc doc(&db);
        Fill(doc, "COMMON HUGE");
        for (uint16_t f = 100; f < 150; ++f) doc.SetStringField(f, std::string(60000, char('a' + f % 26)).c_str());
        huge = Save(doc);
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Volume().Pack(&db, nullptr, nullptr);
        bool spans = false;
        for (const RecordInfo& r : Records(Volume())) {
            DataBaseVolumeIO io(&Volume(), r.block, r.type, DataBaseVolumeIO::Frame::kRead);
            std::vector<uint8_t> data(r.length);
            io.Read(data.data(), r.length, MustFill::Yes);
            const uint32_t perGroup = Volume().BlocksPerGroup();
            const uint32_t last = r.block + Volume().BlocksForLength(r.length) - 1;
            if (r.type == kRecordDocument && r.block / perGroup != last / perGroup) spans = true;
            switch (r.type) {
                case kRecordDocument:
                case kRecordStructure:
                case kRecordLanguage:
                    EXPECT_EQ(Crc16(data.data(), r.length), r.check) << char(r.type) << " at " << r.block;
                    break;
                case kRecordPage:
                    EXPECT_EQ(r.length, btree_format::kStoredSize) << r.block;
                    EXPECT_EQ(Crc16(data.data(), r.length), r.check) << r.block;
                    break;
                case kRecordPackedPage: {
                    const uint32_t stored = Get16(data.data() + 2) + btree_format::kPackedHead;
                    ASSERT_LE(stored, r.length) << r.block;
                    EXPECT_EQ(Crc16(data.data(), stored), r.check) << r.block;
                    break;
                }
                case kRecordKeyRoots:
                    EXPECT_EQ(r.check, 0) << r.block;
                    break;
                default:
                    break;
            }
        }
        EXPECT_TRUE(spans);
        EXPECT_EQ(NameOf(db, huge), "COMMON HUGE");
        EXPECT_EQ(Findings(), std::vector<uint32_t>{});
    }
}

namespace {

// What a document read gives the word index: its number and the texts of
// the fields that carry words, or the read's error.
std::string WordOutcome(const std::function<void(Doc&)>& read, DataBase& db) {
    Doc doc(&db);
    try {
        read(doc);
    } catch (const Error& e) {
        return "error " + std::to_string(e.Code());
    }
    std::string out = "number " + std::to_string(doc.Number());
    for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f)) {
        const bool named = (f->TypeCode() == kStringFieldType || f->TypeCode() == kNumberFieldType) &&
                           f->FieldNumber() == kName;
        if (!named) continue;
        char text[300] = {};
        f->GetText(text, sizeof text - 1);
        out += std::string(" name ") + text;
    }
    return out;
}

// The number and the index keys (attribute, value, document) of what read
// gives, or the error it raises.
std::string KeysOutcome(const std::function<void(Doc&)>& read, DataBase& db, DataBaseVolume& volume) {
    Doc doc(&db);
    try {
        read(doc);
    } catch (const Error& e) {
        return "error " + std::to_string(e.Code());
    }
    TempIndexPool pool;
    doc.CollectIndexKeys(&volume, 1, &pool);
    std::string out = "number " + std::to_string(doc.Number());
    uint32_t block = 0, offset = 0;
    for (TempIndexPool::Record* r = pool.NextRecord(nullptr, block, offset); r; r = pool.NextRecord(r, block, offset)) {
        uint32_t value = 0;
        const uint32_t document = r->tree->SplitKey(r->Key(), &value);
        out += " key " + std::to_string(r->tree->Attribute()) + " " + std::to_string(value) + " " +
               std::to_string(document);
    }
    return out;
}

void Patch32(std::vector<uint8_t>& bytes, uint32_t fromEnd, uint32_t value) {
    byte_order::Put32(bytes.data() + bytes.size() - fromEnd, value);
}

// The record bytes of a document as a save writes them.
std::vector<uint8_t> RecordBytes(Doc& doc) {
    VirtualText stored;
    doc.Write(stored, nullptr);
    std::vector<uint8_t> bytes(stored.Size());
    stored.Seek(0);
    stored.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// Damage to a record whose last field is a weighted link list, which reads
// that step over fields must still refuse as a full read does.
struct RecordDamage {
    const char* name;
    uint32_t fromEnd, value;  // a u32 written over the record's bytes
};
const RecordDamage kRecordDamages[] = {
    {"sound", 0, 0},
    {"list count past the file", 20, 0x40000000},
    {"weights past what a table holds", 12, 9000},
    {"field of no type", 24, 0x00180099},
    {"list numbered zero", 24, 0x00000007},
};

// Writes the record damaged as d says; answers its block.
uint32_t WriteDamagedRecord(DataBaseVolume& volume, std::vector<uint8_t> bytes, const RecordDamage& d) {
    if (d.fromEnd) Patch32(bytes, d.fromEnd, d.value);
    DataBaseVolumeIO io(&volume, uint32_t(bytes.size()), volume_format::kRecordDocument,
                        Crc16(bytes.data(), uint32_t(bytes.size())));
    io.Write(bytes.data(), uint32_t(bytes.size()));
    return io.Record();
}

}  // namespace

// The word-index walk reads only the fields that feed words and the own
// number: it indexes what a full read indexes, refuses with the same error
// what a full read refuses, and makes no field of the kinds it steps over.
TEST_F(VolumeMaintenanceTest, TheWordIndexWalkReadsWhatAFullReadGivesTheWords) {
    DataBase& db = Open();
    const std::vector<uint32_t> docs = Build(12);
    // A document of every type the walk steps over, a number field named as
    // names are, and a weighted link list last in its record:
    //   ... type 7, field 24, count 1, {docs[2]}, weights 1, {docs[2], 5}
    Doc rich(&db);
    Fill(rich, "COMMON RICHLY");
    {
        auto list = std::make_unique<ArrayField>();
        list->SetFieldNumber(24);
        list->Documents().Insert(docs[2]);
        list->AddTermWeight(docs[2], 5);
        std::unique_ptr<TavrixField> added[] = {
            std::make_unique<DateField>(20, 0x07E40101), std::make_unique<NumberField>("NUMBERED", kName),
            std::make_unique<StringField>("UNINDEXED", 21),    std::make_unique<LinkField>(22, docs[1]),
            std::make_unique<MarkField>(23, WordAnchor{}),     std::move(list)};
        for (auto& field : added) rich.AddField(field.release());
    }
    const uint32_t richNumber = Save(rich);
    words.insert(words.end(), {"RICHLY", "NUMBERED", "UNINDEXED"});
    const std::vector<uint8_t> sound = RecordBytes(rich);
    for (const RecordDamage& d : kRecordDamages) {
        SCOPED_TRACE(d.name);
        const uint32_t block = WriteDamagedRecord(Volume(), sound, d);
        auto readWith = [&](void (Doc::*read)(DataBaseVolumeIO&)) {
            return WordOutcome(
                [&](Doc& doc) {
                    DataBaseVolumeIODoc record(&Volume(), block);
                    (doc.*read)(record);
                },
                db);
        };
        const std::string full = readWith(&Doc::ReadFromRecord);
        EXPECT_EQ(readWith(&Doc::ReadWordsFromRecord), full);
        if (d.fromEnd == 0) {
            EXPECT_EQ(full, "number " + std::to_string(richNumber) + " name COMMON RICHLY name NUMBERED");
        }
        Volume().FreeRecord(block);
    }
    {
        Doc words(&db);
        const uint32_t block = BlockOf(richNumber);
        DataBaseVolumeIODoc record(&Volume(), block);
        words.ReadWordsFromRecord(record);
        for (TavrixField* f = words.FirstField(); f; f = words.NextField(f))
            EXPECT_TRUE(f->TypeCode() == kNumberFieldType || f->TypeCode() == kStringFieldType ||
                        (f->TypeCode() == kLinkFieldType && f->FieldNumber() == kOwnNumberField))
                << f->TypeCode() << " " << f->FieldNumber();
    }

    // A saved document whose link list now runs past the file: a full read
    // refuses it, so the rebuilt index leaves its words out; everything
    // else answers as the saves left it.
    const uint32_t damaged = docs[5];  // name, own number, list {7, 70000}, no weights
    DocArray skip;
    skip.Insert(damaged);
    const auto before = Answers(&skip);
    EXPECT_EQ(before.at("word NUMBERED"), " " + std::to_string(richNumber));
    EXPECT_EQ(before.at("word UNINDEXED"), "");
    uint64_t at = 0;
    for (const RecordInfo& r : Records(Volume()))
        if (r.block == BlockOf(damaged)) at = Volume().BlockOffset(r.block) + volume_format::kFrameSize + r.length - 16;
    ASSERT_NE(at, 0u);
    database.reset();
    {
        std::fstream file(folder.HostPath("v.db4"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(at));
        const char count[4] = {0, 0, 0, 0x40};
        file.write(count, 4);
    }
    Open();
    ASSERT_EQ(NameOf(*database, damaged), "error 650");
    Volume().RebuildWordIndex(database.get(), nullptr);
    // The main key still names the record no read accepts; the word index is sound.
    EXPECT_EQ(Findings(), std::vector<uint32_t>{kMainKeyFinding});
    EXPECT_EQ(Answers(&skip), before);
    EXPECT_EQ(Answers().at("word " + Word(4)), "");
}

// The pack reads a document for its index keys only: the fields of indexed
// attributes and the own number. It enters the keys a full read gives, and
// refuses with the same error what a full read refuses, damage in the
// fields it steps over included. A rebuild of an index of short-data fields
// reads only those among the short-data fields, and keeps what a short read
// keeps: damage behind them costs no key. Inside a walk, where a short
// record is read from a copy, each read gives what it gives outside one and
// leaves the file behind the bytes it took.
TEST_F(VolumeMaintenanceTest, ThePackReadsOfADocumentOnlyWhatGivesItsKeys) {
    DataBase& db = Open();
    const std::vector<uint32_t> docs = Build(4);
    // Fields of every kind stepped over, then the indexed container link and
    // a weighted link list last in the record:
    //   ... type 7, field 24, count 1, {docs[2]}, weights 1, {docs[2], 5}
    Doc rich(&db);
    Fill(rich, "COMMON RICHLY", docs[1]);
    {
        auto list = std::make_unique<ArrayField>();
        list->SetFieldNumber(24);
        list->Documents().Insert(docs[2]);
        list->AddTermWeight(docs[2], 5);
        std::unique_ptr<TavrixField> added[] = {
            std::make_unique<DateField>(20, 0x07E40101), std::make_unique<NumberField>("NUMBERED", kName),
            std::make_unique<StringField>("UNINDEXED", 21),    std::make_unique<LinkField>(22, docs[3]),
            std::make_unique<MarkField>(23, WordAnchor{}),     std::move(list)};
        for (auto& field : added) rich.AddField(field.release());
    }
    const uint32_t richNumber = Save(rich);
    const std::vector<uint8_t> sound = RecordBytes(rich);
    for (const RecordDamage& d : kRecordDamages) {
        SCOPED_TRACE(d.name);
        const uint32_t block = WriteDamagedRecord(Volume(), sound, d);
        auto readWith = [&](void (Doc::*read)(DataBaseVolumeIO&)) {
            return KeysOutcome(
                [&](Doc& doc) {
                    DataBaseVolumeIODoc record(&Volume(), block);
                    (doc.*read)(record);
                },
                db, Volume());
        };
        uint64_t walkedTo = 0;  // the file's offset after a read in a walk, the stream still open
        auto walkWith = [&](void (Doc::*read)(DataBaseVolumeIO&)) {
            return KeysOutcome(
                [&](Doc& doc) {
                    RecordWalkScope walk(Volume());
                    uint16_t check = 0;
                    const uint32_t length = Volume().WalkRecordHeader(block, volume_format::kRecordDocument, check);
                    DataBaseVolumeIOReindex record(&Volume(), block, length, check);
                    (doc.*read)(record);
                    walkedTo = Volume().Tell();
                },
                db, Volume());
        };
        const uint64_t end = Volume().BlockOffset(block) + volume_format::kFrameSize + sound.size();
        const std::string full = readWith(&Doc::ReadFromRecord);
        EXPECT_EQ(readWith(&Doc::ReadIndexFieldsFromRecord), full);
        EXPECT_EQ(walkWith(&Doc::ReadFromRecord), full);
        EXPECT_EQ(walkWith(&Doc::ReadIndexFieldsFromRecord), full);
        if (d.fromEnd == 0) {
            EXPECT_EQ(walkedTo, end);
            EXPECT_EQ(full, "number " + std::to_string(richNumber) + " key " + std::to_string(kContainer) + " " +
                                std::to_string(docs[1]) + " " + std::to_string(richNumber));
        }
        const std::string brief = readWith(&Doc::ReadShortFromRecord);
        EXPECT_EQ(brief, "number " + std::to_string(richNumber) + " key " + std::to_string(kContainer) + " " +
                             std::to_string(docs[1]) + " " + std::to_string(richNumber));
        EXPECT_EQ(readWith(&Doc::ReadShortIndexFieldsFromRecord), brief);
        EXPECT_EQ(walkWith(&Doc::ReadShortIndexFieldsFromRecord), brief);
        EXPECT_LT(walkedTo, end);
        Volume().FreeRecord(block);
    }
    Doc keys(&db);
    DataBaseVolumeIODoc record(&Volume(), BlockOf(richNumber));
    keys.ReadIndexFieldsFromRecord(record);
    for (TavrixField* f = keys.FirstField(); f; f = keys.NextField(f))
        EXPECT_TRUE(f->TypeCode() == kLinkFieldType &&
                    (f->FieldNumber() == kOwnNumberField || f->FieldNumber() == kContainer))
            << f->TypeCode() << " " << f->FieldNumber();
}
