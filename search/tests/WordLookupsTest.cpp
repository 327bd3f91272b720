// Prefix look-ups over a real volume of Russian names: index words with the
// endings of their forms, values of a string and a number index, the limits
// of one volume's walk, interruption, and the sorted name table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/wordindex/WordsFromDict.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "search/SearchEngine.h"
#include "search/WordLookups.h"

namespace {

// Builds a small volume for each database test and asks it for the words or field values that
// begin with a typed prefix. Documents are saved through the normal path and their updates flushed
// before any look-up, so the answers come from real indexes. Each look-up gives its result in two
// ways: a return code that tells a finished walk from a refused or interrupted one, and a table
// filled on the way. Two further tests fill the tables directly, without a volume, to pin down
// their order and their size limits.
constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;  // string, indexed
constexpr uint16_t kNo = 2;    // number, indexed

// Answers a key press after a number of questions.
class Keys : public DataBaseYield {
public:
    explicit Keys(int quiet) : quiet(quiet) {}
    // Counts before comparing: Keys(2) answers 0 to the first two questions and 1 from the third
    // on, so asked also tells how far a walk got.
    int KeyPressed() override { return ++asked > quiet; }
    int quiet;
    int asked = 0;
};

class LookupTest : public DataBaseTest {
protected:
    static void SetUpTestSuite() {
        DataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void TearDown() override {
        // The database goes first, while the update list and whatever the base class tears down
        // still exist.
        database.reset();
        UpdList::Instance().Free();
        DataBaseTest::TearDown();
    }

    // One volume whose documents have these names and numbers.
    DataBase& Open(const std::vector<std::string>& names, const std::vector<std::string>& numbers = {}) {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kNo, new DefNumField("no", kNumberFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, fields);
        // Names the same two attributes that carry kIndexed above; keep the two lists in step when
        // a field is added.
        const IndexedAttribute indexed[] = {{kArea, kName}, {kArea, kNo}};
        MakeVolumeFile(Path(), structure, indexed, 2);
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // The longer list sets the number of documents. With four names and eight numbers, the
        // last four documents have a number and no name.
        for (size_t i = 0; i < std::max(names.size(), numbers.size()); ++i) {
            Doc doc(database.get());
            doc.SetArea(kArea);
            if (i < names.size()) doc.SetStringField(kName, names[i].c_str());
            if (i < numbers.size()) {
                // The pointer owns the field until AddField returns, so an exception there does
                // not leak it; after release() the document owns it.
                auto number = std::make_unique<NumberField>(numbers[i].c_str(), kNo);
                doc.AddField(number.get());
                number.release();
            }
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
        }
        // Must follow the last save: the tests query the indexes as soon as this method returns.
        FlushDocUpdates();
        return *database;
    }

    // "word" or "word (endings)".
    static std::vector<std::string> Words(const WordsFromDict& table) {
        std::vector<std::string> words;
        for (uint32_t i = 0; i < table.Count(); ++i) {
            std::string word = table.Entry(i).word;
            // A word that stands alone has empty endings, not null, and is listed without
            // brackets.
            if (*table.Entry(i).endings) word += std::string(" (") + table.Entry(i).endings + ")";
            words.push_back(word);
        }
        return words;
    }
    static std::vector<std::string> Names(const NameTable& list) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.Count(); ++i) names.emplace_back(list.Name(i));
        return names;
    }

    std::unique_ptr<DataBase> database;
};

TEST_F(LookupTest, IndexWordsBeginningWithAPrefix) {
    // The word for "codex" stands in two documents but is expected once. A prefix that matches
    // nothing still returns 1, for a finished walk; 0 is kept for a prefix that is refused.
    DataBase& db = Open({"\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", "\xCD\xE0\xEB\xEE\xE3 \xED\xE0 \xEF\xF0\xE8\xE1\xFB\xEB\xFC", "\xCD\xE0\xEB\xE8\xF7\xED\xFB\xE5 \xE4\xE5\xED\xFC\xE3\xE8", "\xD2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"});
    struct Case {
        const char* prefix;
        int result;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        // Typed in lower case, found in upper case, sorted; the language's
        // morphology makes НАЛОГОВЫЙ a form of НАЛОГ.
        {"\xED\xE0\xEB", 1, {"\xCD\xC0\xCB\xC8\xD7\xCD\xDB\xC5", "\xCD\xC0\xCB\xCE\xC3 (\xCE\xC2\xDB\xC9)"}},
        {"\xCD\xC0\xCB\xCE\xC3", 1, {"\xCD\xC0\xCB\xCE\xC3 (\xCE\xC2\xDB\xC9)"}},
        {"\xEA\xEE\xE4\xE5\xEA\xF1", 1, {"\xCA\xCE\xC4\xC5\xCA\xD1"}},
        {"\xFF\xE1\xEB", 1, {}},
        // A mask or the byte 1 answers 0 before anything is read.
        {"\xED\xE0\xEB*", 0, {}},
        {"a*", 0, {}},
        {"\x01", 0, {}},
    };
    for (const Case& c : cases) {
        WordsFromDict table;
        EXPECT_EQ(CollectWordsByPrefix(db, nullptr, c.prefix, table), c.result) << c.prefix;
        EXPECT_EQ(Words(table), c.words) << c.prefix;
    }
}

TEST_F(LookupTest, OneVolumeGivesAtMostTenWordsAndAKeyStopsTheWalk) {
    std::vector<std::string> names;
    // The two added letters make 40 different words, four times the limit: i = 0 adds E0 E0, i =
    // 31 adds FF E0, and i = 33 adds E1 E1.
    for (int i = 0; i < 40; ++i) names.push_back(std::string("\xF1\xEB\xEE\xE2\xEE") + char(0xE0 + i % 32) + char(0xE0 + i / 32));
    DataBase& db = Open(names);
    WordsFromDict table;
    EXPECT_EQ(CollectWordsByPrefix(db, nullptr, "\xF1\xEB\xEE\xE2\xEE", table), 1);
    EXPECT_EQ(table.Count(), 10u);
    // An empty prefix walks from the first word, within the same limit.
    WordsFromDict all;
    EXPECT_EQ(CollectWordsByPrefix(db, nullptr, "", all), 1);
    EXPECT_EQ(all.Count(), 10u);

    Keys keys(2);
    WordsFromDict interrupted;
    EXPECT_EQ(CollectWordsByPrefix(db, &keys, "\xF1\xEB\xEE\xE2\xEE", interrupted), 0);
    // Two quiet answers and the one that stopped the walk: nothing is asked after a key press is
    // reported.
    EXPECT_EQ(keys.asked, 3);
}

TEST_F(LookupTest, TheUsersDictionaryCompletesFirstAndFormsJoinTheirEntry) {
    DataBase& db = Open({"\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2", "\xC4\xEE\xEC"});
    RegisterDictionaryReader();
    const std::string path = folder.SystemPath("forms.spl");
    WriteDictionary(path.c_str(), {{"\xC4\xCE\xCC", "\xC4\xCE\xCC\xC0", "\xC4\xCE\xCC\xD3"}});
    db.Dictionaries().Load(path.c_str());

    WordsFromDict table;
    EXPECT_EQ(CollectWordsByPrefix(db, nullptr, "\xE4\xEE", table), 1);
    ASSERT_EQ(table.Count(), 1u);  // ДОКУМЕНТ of the volume is not read
    EXPECT_STREQ(table.Entry(0).word, "\xC4\xCE\xCC");
    // Endings that come from the dictionary's own forms carry a hyphen; those built by Add below
    // do not.
    EXPECT_STREQ(table.Entry(0).endings, "-\xC0,-\xD3");

    // A second form adds its ending once; the same word changes nothing.
    WordsFromDict words;
    EXPECT_EQ(words.Add("\xC4\xCE\xCC", db.Dictionaries()), 1);
    EXPECT_EQ(words.Add("\xC4\xCE\xCC\xC0", db.Dictionaries()), 1);
    EXPECT_EQ(words.Add("\xC4\xCE\xCC\xC0", db.Dictionaries()), 0);
    EXPECT_EQ(words.Add("\xC4\xCE\xCC", db.Dictionaries()), 0);
    EXPECT_EQ(words.Add("\xC4\xCE\xCA\xD3\xCC\xC5\xCD\xD2", db.Dictionaries()), 1);
    ASSERT_EQ(words.Count(), 2u);
    // The table is sorted, so the longer word, added last, takes entry 0 (its third byte CA is
    // below CC) and moves this one to entry 1. An index kept across an Add may therefore point at
    // another word.
    EXPECT_STREQ(words.Entry(1).word, "\xC4\xCE\xCC");
    EXPECT_STREQ(words.Entry(1).endings, "\xC0");
}

TEST(WordsFromDictAdd, EndingsStayInsideTheirSlot) {
    // Every word is a form of every other here.
    UserDictionaries all;
    all.match = [](char*, char*) { return 1; };
    WordsFromDict words;
    EXPECT_EQ(words.Add("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH", all), 1);
    // The word's slot holds 31 characters, so the last three of the 34 given are cut.
    EXPECT_STREQ(words.Entry(0).word, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");
    // 14 + 1 + 14 bytes, then one more ending would pass the slot.
    for (const char* rest : {"AAAAAAAAAAAAAA", "BBBBBBBBBBBBBB", "CCCC"})
        EXPECT_EQ(words.Add(("ABC" + std::string(rest)).c_str(), all), 1);
    ASSERT_EQ(words.Count(), 1u);
    const std::string endings = words.Entry(0).endings;
    // The endings are what follows the shared ABC. The first two take 14 + 1 + 14 = 29 characters,
    // and a comma with CCCC would make 34. The mark ",..." must fit within 31 too, so it starts
    // after 27 characters and overwrites the last two B's.
    EXPECT_EQ(endings.size(), 31u);
    EXPECT_EQ(endings.substr(endings.size() - 4), ",...");
    EXPECT_EQ(words.Add("ABCEEEEEEEEEEEEEEEE", all), 0);  // ",..." is there already
}

TEST(NameTableOrder, NumbersThenBytesAndEachTextOnce) {
    NameTable list;
    EXPECT_EQ(list.InsertSorted("10"), 1);
    EXPECT_EQ(list.InsertSorted("9"), 1);
    EXPECT_EQ(list.InsertSorted("010"), 1);
    EXPECT_EQ(list.InsertSorted("9"), 0);
    EXPECT_EQ(list.InsertSorted("\xC4\xCE\xCC"), 1);
    EXPECT_EQ(list.InsertSorted("\xC0\xD0\xCA\xC0"), 1);
    ASSERT_EQ(list.Count(), 5u);
    // Numbers go by value, so 9 comes before 10 although its byte is higher. 010 and 10 are equal
    // in value but differ as texts: both stay, ordered by their bytes. The Russian words come
    // before the numbers, and the second "9" was refused, which leaves five entries of six calls.
    const std::vector<std::string> expected = {"\xC0\xD0\xCA\xC0", "\xC4\xCE\xCC", "9", "010", "10"};
    for (uint32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Name(i), expected[i]);
}

TEST_F(LookupTest, ValuesOfStringAndNumberIndexes) {
    DataBase& db = Open({"\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", "\xCD\xE0\xEB\xEE\xE3 \xED\xE0 \xEF\xF0\xE8\xE1\xFB\xEB\xFC", "\xCD\xE0\xEB\xE8\xF7\xED\xFB\xE5 \xE4\xE5\xED\xFC\xE3\xE8", "\xD2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"},
                        {"15", "150", "16", "1500", "015", "151", "7", "1999999"});
    struct Case {
        const char* prefix;
        uint16_t attribute;
        std::vector<std::string> values;
    };
    // For 15 the series is 15, then 150 to 159, then 1500 to 1599, which leaves 16 out; 015 has
    // the right value but its text does not begin with 15. A trailing mask is accepted here, while
    // the word look-up refuses it. 1999999 is stored in the last document, so its empty answer
    // comes from the limit of the series and not from missing data.
    const Case cases[] = {
        {"\xED\xE0\xEB\xEE", kName, {"\xCD\xC0\xCB\xCE\xC3 \xCD\xC0 \xCF\xD0\xC8\xC1\xDB\xCB\xDC", "\xCD\xC0\xCB\xCE\xC3\xCE\xC2\xDB\xC9 \xCA\xCE\xC4\xC5\xCA\xD1"}},
        {"\xF2\xF0\xF3", kName, {"\xD2\xD0\xD3\xC4\xCE\xC2\xCE\xC9 \xCA\xCE\xC4\xC5\xCA\xD1"}},
        {"\xFF\xE1\xEB", kName, {}},
        // The typed number and its tenfold series, not the next number.
        {"15", kNo, {"15", "150", "151", "1500"}},
        {"15*", kNo, {"15", "150", "151", "1500"}},
        // Typed zeros must begin the value.
        {"015", kNo, {"015"}},
        {"16", kNo, {"16"}},
        // Past the series nothing is read.
        {"1999999", kNo, {}},
        {"7", kNo, {"7"}},
        {"", kName, {"\xCD\xC0\xCB\xC8\xD7\xCD\xDB\xC5 \xC4\xC5\xCD\xDC\xC3\xC8", "\xCD\xC0\xCB\xCE\xC3 \xCD\xC0 \xCF\xD0\xC8\xC1\xDB\xCB\xDC", "\xCD\xC0\xCB\xCE\xC3\xCE\xC2\xDB\xC9 \xCA\xCE\xC4\xC5\xCA\xD1", "\xD2\xD0\xD3\xC4\xCE\xC2\xCE\xC9 \xCA\xCE\xC4\xC5\xCA\xD1"}},
    };
    for (const Case& c : cases) {
        NameTable list;
        EXPECT_EQ(CollectAttrsByPrefix(db, nullptr, c.prefix, kArea, c.attribute, list), 1) << c.prefix;
        EXPECT_EQ(Names(list), c.values) << c.prefix;
    }
    // An index the area does not have answers nothing.
    NameTable none;
    // Attribute 9 is not defined in Open. The call still returns 1, so only the empty list shows
    // that there was nothing to search.
    EXPECT_EQ(CollectAttrsByPrefix(db, nullptr, "1", kArea, 9, none), 1);
    EXPECT_EQ(none.Count(), 0u);
    Keys keys(1);
    NameTable interrupted;
    EXPECT_EQ(CollectAttrsByPrefix(db, &keys, "\xED\xE0", kArea, kName, interrupted), 0);
    // Three names begin with this prefix. The key press at the second question ends the walk with
    // two of them in the list: after a 0 the list may be partly filled, not empty.
    EXPECT_EQ(interrupted.Count(), 2u);
}

TEST_F(LookupTest, ARunEndsAfterItsSixthNewValue) {
    std::vector<std::string> names;
    // Nine different values share the prefix, three more than one run gives. The lists expected in
    // the test above have at most four values, so this limit does not show there.
    for (int i = 0; i < 9; ++i) names.push_back(std::string("\xE8\xF1\xEA ") + char('1' + i));
    DataBase& db = Open(names);
    NameTable list;
    EXPECT_EQ(CollectAttrsByPrefix(db, nullptr, "\xE8\xF1\xEA", kArea, kName, list), 1);
    EXPECT_EQ(list.Count(), 6u);
}

}  // namespace
