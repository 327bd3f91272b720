// The index keys of the field types: each type's keys reach its attribute's
// tree through the pending key changes, in the tree class the registry makes
// for the volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "RecordBytes.h"
#include "TestLanguage.h"
#include "core/PackedDate.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DateField.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "database/fields/StringField.h"
#include "database/keys/LinkKey.h"
#include "database/keys/NumberKey.h"
#include "database/keys/VarSizeKey.h"
#include "database/wordindex/WordsPositions.h"
#include "keys/CompressLinks.h"

namespace {

// The one area OpenVolume defines. Documents must carry this number to reach a tree, and a test
// that wants no tree uses another one, 11.
constexpr uint16_t kArea = 10;

// The values serve as attribute numbers in the volume's structure, as field numbers in the
// documents, and in Keys to choose how a key is shown.
enum Attribute : uint16_t {
    kName = 1,  // string
    kDate = 2,
    kNumber = 3,
    kLink = 4,
    kMark = 5,
    kList = 6,      // link list
    kFreeText = 7,  // string, not indexed
};

// Tests open a volume, build documents as Fields and let Save collect their keys into the pool and
// flush them to the trees; Keys then reads a tree back as text. Volume and pool are shared between
// these steps, and OpenVolume has to run first, because Save and Keys use the volume without a
// null check.
class FieldIndexKeysTest : public DataBaseTest {
protected:
    void SetUp() override { RegisterFieldTypes(); }
    void TearDown() override {
        // The volume closes while the factory and the base fixture it was opened under are still
        // in place. The factory is then cleared so that one set during a test does not carry over
        // into the next.
        volume.reset();
        SetWordIndexFactory(nullptr);
        DataBaseTest::TearDown();
    }

    // A volume whose area 10 indexes one attribute of every type (and
    // leaves attribute 7 unindexed), in the given format version.
    void OpenVolume(uint16_t version) {
        struct Attr {
            uint16_t number, type, flags;
        };
        const Attr attrs[] = {{kName, kStringFieldType, 1}, {kDate, kDateFieldType, 1},
                              {kNumber, kNumberFieldType, 1}, {kLink, kLinkFieldType, 1},
                              {kMark, kMarkFieldType, 1},     {kList, kArrayFieldType, 1},
                              {kFreeText, kStringFieldType, 0}};
        DefAreas* structure = new DefAreas;
        DefFields* fields = new DefFields;
        std::vector<IndexedAttribute> indexed;
        for (const Attr& a : attrs) {
            fields->AddAttribute(a.number, new DefNumField("field", a.type, a.flags));
            // A nonzero flag puts the attribute on the list given to WriteStructure. Six of the
            // seven get there; attribute 7 is part of the structure but gets no index.
            if (a.flags) indexed.push_back({kArea, a.number});
        }
        structure->AddArea(kArea, fields);
        {
            // The inner scope ends the creating object before the file is patched through a stream
            // and opened again below.
            DataBaseVolume v;
            v.CreateFile(Path().c_str(), &TestLanguage());
            uint8_t header[volume_format::kHeaderSize];
            v.ReadHeaderCheck(header);
            VirtualText text;
            structure->Write(text);
            v.WriteStructure(header, 0, text, indexed.data(), uint32_t(indexed.size()));
        }
        structure->Release();
        if (version != volume_format::kVersionCurrent) {
            // Opening for both in and out keeps the file's contents, where out alone would
            // truncate it. Only the two version bytes are overwritten, and the stream closes at
            // the end of the block, before the volume is opened.
            std::fstream f(folder.HostPath("v.db4"), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(volume_format::kOffVersion);
            f << Le16(version);
        }
        // A new object opens the file, so the trees it makes follow the version now in the header
        // and not the one the file was created with.
        volume = std::make_unique<DataBaseVolume>();
        volume->Open(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite, OpenTolerance::kStrict);
    }

    // What the document saver does with the keys: those of the stored
    // version (null: a new document) as held before, those of doc as
    // holding now, applied under the trees' write locks.
    void Save(Fields& doc, Fields* stored) {
        // The second argument tells the sides apart: 0 for keys held before, 1 for keys holding
        // now. Without a stored version no call with 0 is made, and the pool is emptied here so
        // that keys of an earlier save do not join this one.
        if (stored) stored->CollectIndexKeys(volume.get(), 0, &pool);
        else pool.Clear();
        doc.CollectIndexKeys(volume.get(), 1, &pool);
        // The order matters: the pool first names the trees its keys go to, all of them are
        // locked, and only then are the keys written, with the same set handed to Flush.
        Locks set;
        pool.CollectTrees(set);
        set.LockAll();
        pool.Flush(&set);
    }

    // The keys of the attribute's tree in order, as "value/document":
    // dates as year-month-day, strings and numbers as their key text, links
    // as the linked number.
    std::vector<std::string> Keys(uint16_t attribute) {
        BTree* tree = volume->FindIndex(kArea, attribute);
        // A missing tree gives the single entry "no tree", which keeps it apart from an empty
        // tree, whose result is an empty vector.
        if (!tree) return {"no tree"};
        BTreeReadLock lock(tree);
        std::vector<std::string> keys;
        uint8_t key[VarSizeKey::kKeyBufferSize + 1] = {};
        if (!tree->Last(key)) return keys;
        BTreeCursor cursor{};
        // Last only delivers the key; the cursor must be set to that key before Prev can step back
        // from it.
        tree->Revalidate(&cursor, key);
        do {
            // Zeroed on each round and one byte longer than a key, so a text value ends in a zero
            // and nothing of a longer value from the round before shows behind it.
            uint8_t value[VarSizeKey::kKeyBufferSize + 1] = {};
            const uint32_t document = tree->SplitKey(key, value);
            std::string shown;
            if (attribute == kDate) {
                int y, m, d;
                SplitPackedDate(btree_format::Get32(value), &y, &m, &d);
                shown = std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
            } else if (attribute == kName || attribute == kNumber) {
                // For a number the split value begins with the text, not with the four number
                // bytes FormatKey puts first, so -7 shows as "-7".
                shown = reinterpret_cast<const char*>(value);
            } else {
                shown = std::to_string(btree_format::Get32(value));
            }
            // The walk runs from the last key to the first, so each key goes in at the front: BETA
            // is met first, then ALPHA is placed before it, and the result is ascending.
            keys.insert(keys.begin(), shown + "/" + std::to_string(document));
        } while (tree->Prev(key, &cursor));
        return keys;
    }

    // Builds a document of area 10 with one field for each of the seven attributes. The fields are
    // handed over to AddField and not deleted here. The mark is always an empty anchor and the
    // list has no weights.
    static std::unique_ptr<Fields> Document(uint32_t number, const char* name, PackedDate date, const char* numberText,
                                            uint32_t link, std::vector<uint32_t> list, const char* freeText) {
        auto doc = std::make_unique<Fields>();
        doc->SetNumber(number);
        doc->SetArea(kArea);
        doc->AddField(new StringField(name, kName));
        doc->AddField(new DateField(kDate, date));
        doc->AddField(new NumberField(numberText, kNumber));
        doc->AddField(new LinkField(kLink, link));
        doc->AddField(new MarkField(kMark, WordAnchor{}));
        DocArray set;
        for (uint32_t n : list) set.Insert(n);
        doc->AddField(new ArrayField(set, kList, nullptr));
        doc->AddField(new StringField(freeText, kFreeText));
        return doc;
    }

    std::unique_ptr<DataBaseVolume> volume;
    TempIndexPool pool;
};

class FieldIndexKeysByVersion : public FieldIndexKeysTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(FieldIndexKeysByVersion, EveryTypeKeepsItsAttributesTreeInStepWithTheDocument) {
    OpenVolume(GetParam());
    // Link and list trees are CompressLinks in the older format and LinkKey in the current one.
    // Both casts are checked, so a tree of neither class fails too; the number tree is NumberKey
    // either way.
    const bool packed = GetParam() == volume_format::kVersionNoSpanning;
    for (uint16_t attribute : {kLink, kList}) {
        BTree* tree = volume->FindIndex(kArea, attribute);
        EXPECT_EQ(dynamic_cast<CompressLinks*>(tree) != nullptr, packed) << attribute;
        EXPECT_EQ(dynamic_cast<LinkKey*>(tree) != nullptr, !packed) << attribute;
    }
    EXPECT_NE(dynamic_cast<NumberKey*>(volume->FindIndex(kArea, kNumber)), nullptr);

    // The two documents share link 77 and list entry 9, so the same value stands under two
    // document numbers. Taking out the old keys of 1000 must leave those of 1001 alone.
    auto other = Document(1001, "beta", MakePackedDate(1999, 12, 31), "-7", 77, {9}, "x");
    auto stored = Document(1000, "Alpha", MakePackedDate(2001, 1, 31), "42", 77, {5, 9}, "Free");
    Save(*other, nullptr);
    Save(*stored, nullptr);
    // The name stays, the free text has no index; everything else changes.
    auto changed = Document(1000, "Alpha", MakePackedDate(2001, 2, 1), "9", 78, {9, 12}, "Other");
    // Taken after the first two saves, so a later difference can only come from the third.
    const uint16_t nameCount = volume->FindIndex(kArea, kName)->ChangeCount();
    Save(*changed, stored.get());

    struct Case {
        uint16_t attribute;
        std::vector<std::string> keys;
    };
    // For document 1000 the link moves from 77 to 78, while 77/1001 stays. In its list 5 goes, 12
    // comes and 9 is kept. The mark has no tree although its attribute was listed as indexed.
    const Case cases[] = {
        {kName, {"ALPHA/1000", "BETA/1001"}},
        {kDate, {"1999-12-31/1001", "2001-2-1/1000"}},
        {kNumber, {"-7/1001", "9/1000"}},  // as numbers: 42 went, 9 after -7
        {kLink, {"77/1001", "78/1000"}},
        {kMark, {"no tree"}},
        {kList, {"9/1000", "9/1001", "12/1000"}},
        {kFreeText, {"no tree"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(c.attribute), c.keys) << "attribute " << c.attribute;
    // The unchanged name key left its tree alone.
    EXPECT_EQ(volume->FindIndex(kArea, kName)->ChangeCount(), nameCount);
}

INSTANTIATE_TEST_SUITE_P(Versions, FieldIndexKeysByVersion,
                         ::testing::Values(volume_format::kVersionNoSpanning, volume_format::kVersionCurrent));

TEST_F(FieldIndexKeysTest, AStringKeyOf256BytesIsTooLarge) {
    OpenVolume(volume_format::kVersionCurrent);
    // Both sides of the limit: 255 letters raise nothing, which RaisedBy reports as code 0, and
    // 256 raise 609 already while the keys are collected, before any tree is locked or written.
    for (size_t length : {255u, 256u}) {
        Fields doc;
        doc.SetNumber(1000);
        doc.SetArea(kArea);
        doc.AddField(new StringField(std::string(length, 'a').c_str(), kName));
        EXPECT_EQ(RaisedBy([&] { doc.CollectIndexKeys(volume.get(), 1, &pool); }).code, length < 256 ? 0 : 609)
            << length;
    }
}

TEST_F(FieldIndexKeysTest, FieldsOutsideADocumentOrAnIndexedVolumeAddNoKeys) {
    OpenVolume(volume_format::kVersionCurrent);
    TavrixFields bare;  // no document number to pair values with
    bare.AddField(new DateField(kDate, MakePackedDate(2001, 1, 1)));
    // The field is called directly, with the plain container as its owner.
    bare.FirstField()->AddIndexKey(bare, volume.get(), 1, &pool);
    Fields doc;
    doc.SetNumber(1000);
    doc.SetArea(11);  // an area the volume has no trees for
    doc.AddField(new DateField(kDate, MakePackedDate(2001, 1, 1)));
    doc.CollectIndexKeys(volume.get(), 1, &pool);
    doc.CollectIndexKeys(nullptr, 1, &pool);
    uint32_t block, offset;
    // One check covers all three attempts: no number, an area without trees, and no volume. A
    // single record left by any of them would be returned here.
    EXPECT_EQ(pool.NextRecord(nullptr, block, offset), nullptr);
}

TEST_F(FieldIndexKeysTest, OnlyNamesGiveTheirWordsToTheWordIndex) {
    // Comes before OpenVolume so that the volume is opened with the word index factory in place.
    RegisterWordIndex();
    OpenVolume(volume_format::kVersionCurrent);
    WordsPositions* words = WordsPositionsOf(volume.get());
    ASSERT_NE(words, nullptr);
    Fields doc;
    doc.SetNumber(1000);
    doc.SetArea(kArea);
    // The attribute decides, not the field type: the free text is a StringField like the name but
    // gives no words, while the NumberField under the name's number does.
    doc.AddField(new StringField("alpha beta", kName));
    doc.AddField(new StringField("gamma", kFreeText));
    doc.AddField(new NumberField("delta", kName));  // a number's text counts as a name too
    doc.IndexWords(volume.get(), 1, nullptr);

    std::map<std::string, std::vector<uint32_t>> posted;
    words->TakePostings(
        true,
        [](const char* word, const WordPosting* postings, uint32_t count, void* user) {
            auto& out = *static_cast<std::map<std::string, std::vector<uint32_t>>*>(user);
            for (uint32_t i = 0; i < count; ++i) out[word].push_back(postings[i].document);
        },
        &posted);
    EXPECT_EQ(posted, (std::map<std::string, std::vector<uint32_t>>{
                          {"ALPHA", {1000}}, {"BETA", {1000}}, {"DELTA", {1000}}}));
}

}  // namespace
