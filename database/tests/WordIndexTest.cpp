// The word index of a volume: collecting documents' words, posting only
// what changed, merging postings into the keys, bulk rebuilds through runs,
// and look-ups of words and prefixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "core/BufferHash.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/TermWeights.h"
#include "database/wordindex/DocWordValues.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"

namespace {

// Windows-1251 of a UTF-8 text (ASCII and the Russian capitals are enough here).
std::string R(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const uint8_t c = uint8_t(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        const uint32_t code = (c & 0x1F) << 6 | (uint8_t(utf8[++i]) & 0x3F);
        out += char(code == 0x401 ? 0xA8 : code - 0x410 + 0xC0);
    }
    return out;
}

constexpr uint32_t kRemove = 0xFFFF;

struct Content {
    std::string field;  // a string field (field 1 of a document)
    std::string text;   // the document text
};

// word -> document -> value, as the keys hold them.
using Postings = std::map<std::string, std::map<uint32_t, uint32_t>>;
using RawKey = std::vector<uint8_t>;

class WordIndexTest : public DataBaseTest {
protected:
    void SetUp() override {
        database = std::make_unique<DataBase>();
        Attach("a.db4");
    }
    void TearDown() override {
        database.reset();
        SetWordIndexFactory(nullptr);
        DataBaseTest::TearDown();
    }

    // Adds a volume (made first when new) and answers its word index.
    WordsPositions* Attach(const std::string& name) {
        if (!made.count(name)) MakeVolume(name);
        made[name] = true;
        database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        return Words(database->VolumeCount() - 1);
    }
    WordsPositions* Words(uint32_t position = 0) { return WordsPositionsOf(database->GetVolume(position)); }

    // Closes the database and opens its volumes again.
    void Reopen() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < database->VolumeCount(); ++i) names.push_back(database->GetVolume(i)->Name());
        database.reset();
        database = std::make_unique<DataBase>();
        for (const std::string& name : names)
            database->AddVolume(name.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }

    // The words of one version of a document, as a document's fields feed them.
    void Collect(WordsPositions* words, DocWordValues& table, const Content& c, int post, uint32_t document) {
        words->BeginDocument(table);
        IndexFieldWords(words, c.field.c_str(), database.get());
        VirtualText text;
        text.Write(c.text.data(), uint32_t(c.text.size()));
        text.Seek(0);
        IndexTextWords(words, text, database.get(), uint32_t(c.text.size()));
        words->EndDocument(post, document);
    }

    // A save as documents do it: the stored version records its values,
    // the new one posts what changed, and the write lock's release commits.
    void Save(WordsPositions* words, uint32_t document, const Content& now) {
        DocWordValues table;
        std::optional<Content>& stored = storedVersions[words][document];
        if (stored) Collect(words, table, *stored, 0, document);
        Collect(words, table, now, 1, document);
        Commit(words);
        table.Clear();
        stored = now;
    }

    static void Commit(WordsPositions* words) {
        Locks locks;
        locks.Add(words);
        locks.LockAll();
        locks.UnlockAll();
    }

    // Every key in tree order, as in-memory keys.
    static std::vector<RawKey> RawKeys(WordsPositions* words) {
        std::vector<RawKey> out;
        std::vector<uint8_t> key(words->KeySize(), 0);
        auto take = [&] { out.emplace_back(key.begin(), key.begin() + StoredWordKeySize(key.data()) + 2); };
        if (!words->Find(key.data(), 1)) return out;
        take();
        BTreeCursor cursor{};
        words->Revalidate(&cursor, key.data());
        while (words->Next(key.data(), &cursor, 0)) take();
        return out;
    }

    static Postings Dump(WordsPositions* words) {
        Postings out;
        for (const RawKey& key : RawKeys(words)) {
            WordPostingList list;
            list.DecodeKey(key.data());
            for (uint32_t i = 0; i < list.count; ++i) out[list.word][list.documents[i]] = list.values[i];
        }
        return out;
    }

    // The postings waiting in memory (taken out of it).
    static Postings Waiting(WordsPositions* words) {
        Postings out;
        words->TakePostings(
            true,
            [](const char* word, const WordPosting* postings, uint32_t count, void* user) {
                for (uint32_t i = 0; i < count; ++i)
                    (*static_cast<Postings*>(user))[word][postings[i].document] = postings[i].value;
            },
            &out);
        return out;
    }

    std::unique_ptr<DataBase> database;
    std::map<std::string, bool> made;
    std::map<WordsPositions*, std::map<uint32_t, std::optional<Content>>> storedVersions;
};

TEST_F(WordIndexTest, ValuesOfWordsInFieldsAndText) {
    const std::string six = R("ЗАКОН ЗАКОН ЗАКОН ЗАКОН ЗАКОН ЗАКОН ");
    struct Case {
        Content content;
        std::map<std::string, uint32_t> values;  // kRemove: the word must not be indexed
    } cases[] = {
        // 3 of 6 in the text: 3 * 255 / 6.
        {{"", six + R("СТАТЬЯ СТАТЬЯ СТАТЬЯ")}, {{"ЗАКОН", 255}, {"СТАТЬЯ", 127}}},
        // Twice in the text and once in the field.
        {{R("ПРАВО"), six + R("ПРАВО ПРАВО")}, {{"ПРАВО", 127 | 0x200}}},
        // Only in a field; digits and separators from fields are not indexed.
        {{R("НАЛОГ 2001 Б/Н"), R("ЗАКОН")}, {{"НАЛОГ", 0x600}, {"2001", kRemove}, {"Б/Н", kRemove}, {"ЗАКОН", 255}}},
        // From the text they are, without values; one outer "/" goes.
        {{"", R("2000 Б/Н /АБВ/ /")}, {{"2000", 255}, {"Б/Н", 255}, {"АБВ", 255}, {"/", kRemove}, {"/АБВ/", kRemove}}},
        // Stop words, from the text and from a field.
        {{R("И ДЛЯ"), R("ЗАКОН И ДЛЯ ПО")}, {{"И", kRemove}, {"ДЛЯ", kRemove}, {"ПО", kRemove}, {"ЗАКОН", 255}}},
    };
    WordsPositions* words = Words();
    for (uint32_t i = 0; i < std::size(cases); ++i) Save(words, i + 1, cases[i].content);

    Reopen();
    const Postings index = Dump(Words());
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        for (const auto& [word, value] : cases[i].values) {
            SCOPED_TRACE("document " + std::to_string(i + 1) + " word " + word);
            auto found = index.find(R(word));
            if (value == kRemove) {
                EXPECT_TRUE(found == index.end() || !found->second.count(i + 1));
            } else {
                ASSERT_NE(found, index.end());
                EXPECT_EQ(found->second.at(i + 1), value);
            }
        }
    }
    for (const char* stop : {"И", "ДЛЯ", "ПО"}) EXPECT_FALSE(index.count(R(stop))) << stop;
}

TEST_F(WordIndexTest, SavingAgainPostsOnlyWhatChanged) {
    struct Case {
        const char* name;
        Content before, after;
        std::map<std::string, uint32_t> posted;
    } cases[] = {
        {"unchanged", {R("НАЛОГ"), R("ЗАКОН СТАТЬЯ")}, {R("НАЛОГ"), R("ЗАКОН СТАТЬЯ")}, {}},
        {"a word gone", {"", R("ЗАКОН СТАТЬЯ")}, {"", R("ЗАКОН")}, {{"СТАТЬЯ", kRemove}}},
        {"a value changed", {"", R("ЗАКОН ЗАКОН СТАТЬЯ")}, {"", R("ЗАКОН ЗАКОН СТАТЬЯ СТАТЬЯ")}, {{"СТАТЬЯ", 255}}},
        {"into a field", {"", R("ЗАКОН СТАТЬЯ")}, {R("СТАТЬЯ"), R("ЗАКОН")}, {{"СТАТЬЯ", 0x600}}},
        {"a new word", {"", R("ЗАКОН")}, {"", R("ЗАКОН ПРАВО")}, {{"ПРАВО", 255}}},
    };
    WordsPositions* words = Words();
    uint32_t document = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save(words, ++document, c.before);
        DocWordValues table;
        Collect(words, table, c.before, 0, document);
        Collect(words, table, c.after, 1, document);
        Postings expected;
        for (const auto& [word, value] : c.posted) expected[R(word)][document] = value;
        EXPECT_EQ(Waiting(words), expected);
    }
}

TEST_F(WordIndexTest, CommitTakesGoneWordsOutOfTheirKeys) {
    WordsPositions* words = Words();
    Save(words, 1, {"", R("ЗАКОН СТАТЬЯ")});
    Save(words, 2, {"", R("ЗАКОН")});
    Save(words, 1, {"", R("ПРАВО")});
    Reopen();
    const Postings expected = {{R("ЗАКОН"), {{2, 255}}}, {R("ПРАВО"), {{1, 255}}}};
    EXPECT_EQ(Dump(Words()), expected);
}

TEST_F(WordIndexTest, PostingsMergeIntoKeys) {
    WordsPositions* words = Words();
    Locks locks;
    locks.Add(words);
    locks.LockAll();
    auto add = [&](const std::string& word, std::vector<WordPosting> postings) {
        words->AddPostings(word.c_str(), postings.data(), uint32_t(postings.size()));
    };
    auto firstDocuments = [&] {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const RawKey& key : RawKeys(words)) {
            WordPostingList list;
            list.DecodeKey(key.data());
            out.emplace_back(list.word, list.documents[0]);
        }
        return out;
    };
    using Firsts = std::vector<std::pair<std::string, uint32_t>>;

    // Documents 1-250 of a five-letter word: keys cut where a key passes 125 bytes.
    std::vector<WordPosting> run;
    for (uint32_t d = 1; d <= 250; ++d) run.push_back({d, 1});
    add("ABCDE", run);
    EXPECT_EQ(firstDocuments(), (Firsts{{"ABCDE", 1}, {"ABCDE", 59}, {"ABCDE", 117}, {"ABCDE", 175}, {"ABCDE", 233}}));

    // A removal of the only document deletes the key; of an absent one changes nothing.
    const std::string word = R("ДОГОВОРА");
    add(word, {{9, 3}});
    add(word, {{9, kRemove}});
    EXPECT_FALSE(Dump(words).count(word));
    add(word, {{10, 3}, {20, 4}});
    const std::vector<RawKey> before = RawKeys(words);
    add(word, {{15, kRemove}});
    EXPECT_EQ(RawKeys(words), before);

    // A document before the first re-keys the word's key; a shorter word sorts first.
    add(word, {{2, 5}});
    add(R("ДОГОВОР"), {{30, 1}});
    EXPECT_EQ(firstDocuments().back(), std::make_pair(word, 2u));
    EXPECT_EQ(firstDocuments()[firstDocuments().size() - 2], std::make_pair(R("ДОГОВОР"), 30u));
    EXPECT_EQ(Dump(words)[word], (std::map<uint32_t, uint32_t>{{2, 5}, {10, 3}, {20, 4}}));
    EXPECT_EQ(words->CheckInvariants(), "");
}

TEST_F(WordIndexTest, RandomPostingsKeepTheKeysConsistent) {
    WordsPositions* words = Words();
    std::mt19937 random(7);
    Postings model;
    const std::vector<std::string> vocabulary = {R("ПРАВО"), R("ПРАВОВОЙ"), "1999", R("НАЛОГ")};
    auto value = [&](const std::string& word) { return word == "1999" ? 255u : 1 + uint32_t(random() % 0x2FF); };
    auto add = [&](const std::string& word, const std::map<uint32_t, uint32_t>& batch) {
        std::vector<WordPosting> postings;
        for (const auto& [document, v] : batch) {
            postings.push_back({document, v});
            if (v == kRemove)
                model[word].erase(document);
            else
                model[word][document] = v;
        }
        if (model[word].empty()) model.erase(word);
        words->AddPostings(word.c_str(), postings.data(), uint32_t(postings.size()));
    };
    {
        Locks locks;
        locks.Add(words);
        locks.LockAll();
        // Many keys over several pages first, then changes all over them.
        for (const std::string& word : vocabulary) {
            std::map<uint32_t, uint32_t> batch;
            for (uint32_t d = 2; d <= 6000; d += 2) batch[d] = value(word);
            add(word, batch);
        }
        for (int round = 0; round < 150; ++round) {
            const std::string& word = vocabulary[random() % vocabulary.size()];
            std::map<uint32_t, uint32_t> batch;
            for (int n = 1 + random() % 40; n > 0; --n) {
                const uint32_t document = 1 + random() % 6100;
                batch[document] = random() % 4 ? value(word) : kRemove;
            }
            add(word, batch);
            if (round % 10 == 0) {
                ASSERT_EQ(Dump(words), model) << "round " << round;
            }
        }
        EXPECT_EQ(Dump(words), model);
        EXPECT_EQ(words->CheckInvariants(), "");
    }
    // The keys of one word cover runs that follow each other.
    uint32_t last = 0;
    std::string lastWord;
    for (const RawKey& key : RawKeys(words)) {
        WordPostingList list;
        list.DecodeKey(key.data());
        EXPECT_LE(StoredWordKeySize(key.data()), 250u);
        if (lastWord == list.word) {
            EXPECT_GT(list.documents[0], last);
        }
        lastWord = list.word;
        last = list.documents[list.count - 1];
    }
    Reopen();
    EXPECT_EQ(Dump(Words()), model);
}

// Leaves committed again and again, each packing taking what it can of the
// one before (and every so often packed whole), read back the same from the
// file: documents added to words all over the keys, a commit at a time.
TEST_F(WordIndexTest, LeavesCommittedManyTimesReadBackTheSame) {
    std::mt19937 random(11);
    Postings model;
    std::vector<std::string> vocabulary;
    // Letters only: a word with a digit takes the value 255.
    for (int i = 0; i < 60; ++i) vocabulary.push_back(R("СЛОВО") + char(0xC0 + i % 32) + char(0xC0 + i * 7 % 32));
    for (uint32_t document = 1; document <= 400; ++document) {
        WordsPositions* words = Words();
        Locks locks;
        locks.Add(words);
        locks.LockAll();
        for (int n = 1 + random() % 4; n > 0; --n) {
            const std::string& word = vocabulary[random() % vocabulary.size()];
            const WordPosting posting{document, 1 + uint32_t(random() % 0x2FF)};
            model[word][document] = posting.value;
            words->AddPostings(word.c_str(), &posting, 1);
        }
        if (document % 100 == 0) {
            ASSERT_EQ(Dump(words), model) << "document " << document;
        }
    }
    EXPECT_EQ(Words()->CheckInvariants(), "");
    Reopen();
    EXPECT_EQ(Dump(Words()), model);
}

// Documents for the bulk builds: a few words each from a small vocabulary.
std::vector<Content> Documents(uint32_t count, uint32_t seed) {
    const std::vector<std::string> vocabulary = {
        R("ЗАКОН"), R("ЗАКОНА"), R("СТАТЬЯ"), R("ПРАВО"), R("НАЛОГ"), R("ДОГОВОР"), R("ДОГОВОРА"),
        R("СУД"),   R("РЕШЕНИЕ"), "2001",     R("Б/Н"),   R("ПОРЯДОК"), R("ОРГАН"), R("И")};
    std::mt19937 random(seed);
    std::vector<Content> out(count);
    for (Content& c : out) {
        // At least one word that is no stop word ("И" comes last).
        c.text = vocabulary[random() % (vocabulary.size() - 1)] + " ";
        for (int n = random() % 5; n > 0; --n) c.text += vocabulary[random() % vocabulary.size()] + " ";
        if (random() % 3 == 0) c.field = vocabulary[random() % vocabulary.size()];
    }
    return out;
}

TEST_F(WordIndexTest, BulkBuildGivesTheKeysOfSavingOneByOne) {
    const std::vector<Content> documents = Documents(150, 1);
    WordsPositions* single = Words();
    for (uint32_t d = 0; d < documents.size(); ++d) Save(single, 1000 + 3 * d, documents[d]);

    WordsPositions* bulk = Attach("b.db4");
    bulk->BeginBulk();
    std::vector<uint32_t> order(documents.size());
    for (uint32_t d = 0; d < order.size(); ++d) order[d] = d;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (uint32_t d : order) {
        DocWordValues table;
        Collect(bulk, table, documents[d], 1, 1000 + 3 * d);
        table.Clear();
        bulk->FlushIfFull();
    }
    Commit(bulk);
    EXPECT_FALSE(bulk->HasTemporaryFile());
    Reopen();
    EXPECT_EQ(RawKeys(Words(1)), RawKeys(Words(0)));
    EXPECT_FALSE(Dump(Words(0)).empty());
}

TEST_F(WordIndexTest, BulkBuildOverSeveralRunsEqualsOneCommit) {
    // More documents than the in-memory index takes: the bulk build writes
    // a run when it fills.
    const uint32_t count = 16100;
    const std::vector<Content> documents = Documents(count, 2);
    std::vector<uint32_t> numbers(count);
    for (uint32_t d = 0; d < count; ++d) numbers[d] = 5 + d * 7;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(4));

    WordsPositions* direct = Words();
    WordsPositions* bulk = Attach("b.db4");
    // Runs are sized by the memory budget: a small one keeps them at the
    // limits of saves.
    const uint32_t budget = BufferHash::SetBudget(4u << 20);
    bulk->BeginBulk();
    BufferHash::SetBudget(budget);
    uint32_t runsWritten = 0;
    {
        // Held by a table, the direct index keeps every posting for one commit.
        DocWordValues keeper;
        keeper.Attach(direct);
        Locks locks;
        locks.Add(direct);
        locks.LockAll();
        for (uint32_t d = 0; d < count; ++d) {
            for (WordsPositions* words : {direct, bulk}) {
                DocWordValues table;
                Collect(words, table, documents[d], 1, numbers[d]);
            }
            bulk->FlushIfFull();
        }
        runsWritten = bulk->RunCount();
    }
    EXPECT_EQ(runsWritten, 1u);
    Commit(bulk);
    EXPECT_EQ(RawKeys(bulk), RawKeys(direct));
    EXPECT_EQ(bulk->CheckInvariants(), "");
}

struct Cancel : DataBaseYield {
    void Progress(uint32_t count, uint32_t, uint32_t) override {
        EXPECT_EQ(count, uint32_t(WordsPositions::kStringCreatingTextIndex));
        ThrowError(kErrAborted);
    }
};

TEST_F(WordIndexTest, CancelledMergeKeepsItsRunsForTheNextCommit) {
    const std::vector<Content> documents = Documents(40, 5);
    WordsPositions* single = Words();
    for (uint32_t d = 0; d < documents.size(); ++d) Save(single, 10 + d, documents[d]);

    WordsPositions* bulk = Attach("b.db4");
    bulk->BeginBulk();
    for (uint32_t d = 0; d < documents.size(); ++d) {
        DocWordValues table;
        Collect(bulk, table, documents[d], 1, 10 + d);
    }
    {
        Locks locks;
        locks.Add(bulk);
        locks.LockAll();
        Cancel cancel;
        EXPECT_EQ(RaisedBy([&] { bulk->Commit(&cancel); }).code, kErrAborted);
        // The postings became a run, and the merge's own last run is empty.
        EXPECT_TRUE(bulk->HasTemporaryFile());
        EXPECT_EQ(bulk->RunCount(), 2u);
    }
    EXPECT_FALSE(bulk->HasTemporaryFile());
    Reopen();
    EXPECT_EQ(RawKeys(Words(1)), RawKeys(Words(0)));
}

// A query word that takes only the words of its own length.
struct ExactSample : WordSample {
    using WordSample::WordSample;
    int Matches(const char* word, void*) const override { return strlen(word) == length; }
};

TEST_F(WordIndexTest, LookUpsAfterFlushAndReopen) {
    WordsPositions* words = Words();
    Save(words, 1, {"", R("ЗАКОН ДОГОВОР")});
    Save(words, 2, {R("ДОГОВОРА"), R("ЗАКОНА")});
    Save(words, 3, {R("ЗАКОН"), R("ДОКУМЕНТ ЗАКОНОМ")});
    Save(words, 4, {R("ДОГОВОР"), R("ПРАВО")});
    {
        // One word in many documents spreads over many keys.
        Locks locks;
        locks.Add(words);
        locks.LockAll();
        std::vector<WordPosting> many;
        for (uint32_t d = 10; d < 400; ++d) many.push_back({d, 200});
        words->AddPostings(R("СТАТЬЯ").c_str(), many.data(), uint32_t(many.size()));
    }
    Reopen();
    words = Words();

    auto forms = [](std::vector<std::string> list) {
        auto out = std::make_shared<WordForms>();
        for (const std::string& f : list) out->Add(R(f).c_str());
        return out;
    };
    auto documentsOf = [&](const WordSample& sample, int fields) {
        DocArray result;
        words->CollectDocuments(sample, result, fields, nullptr);
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < result.Count(); ++i) out.push_back(result.GetAt(uint32_t(i)));
        return out;
    };
    using Docs = std::vector<uint32_t>;
    const auto lawForms = forms({"ЗАКОН", "ЗАКОНА"});
    const WordSample law("", lawForms.get());
    EXPECT_EQ(documentsOf(law, 0), (Docs{1, 2}));
    EXPECT_EQ(documentsOf(law, 1), (Docs{3}));

    struct Query {
        std::string prefix;
        bool exact;
        int fields;
        Docs expected;
    } queries[] = {
        {"ЗАКОН", false, 0, {1, 2, 3}},
        {"ДО", false, 0, {1, 3}},
        {"ДОГОВОР", true, 0, {1}},
        {"ДОГОВОР", true, 1, {4}},
        {"ДОГОВОР", false, 1, {2, 4}},
        {"ЯЯ", false, 0, {}},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.prefix + (q.exact ? " exact" : "") + (q.fields ? " in fields" : ""));
        const std::string prefix = R(q.prefix);
        if (q.exact)
            EXPECT_EQ(documentsOf(ExactSample(prefix.c_str()), q.fields), q.expected);
        else
            EXPECT_EQ(documentsOf(WordSample(prefix.c_str()), q.fields), q.expected);
    }
    EXPECT_EQ(documentsOf(WordSample(R("СТАТЬЯ").c_str()), 0).size(), 390u);

    // Weights: the value, or for a word in a field its kind bits times 4.
    const auto contractForms = forms({"ДОГОВОР", "ДОГОВОРА"});
    DocArray restriction;
    for (uint32_t d : {1, 2, 3}) restriction.Insert(d);
    TermWeights weights;
    words->CollectWeighted(WordSample("", contractForms.get()), restriction, weights, nullptr);
    ASSERT_EQ(weights.Count(), 2u);
    EXPECT_EQ(weights.Find(1u), 255u);
    EXPECT_EQ(weights.Find(2u), 0x600u * 4);
}

TEST_F(WordIndexTest, MisuseIsRefused) {
    WordsPositions* words = Words();
    DocWordValues table, other;
    const WordPosting posting{1, 1};
    EXPECT_EQ(RaisedBy([&] { words->AddWord("X", WordTempIndex::kKindText, nullptr); }).code, kErrInternal);
    EXPECT_EQ(RaisedBy([&] { words->EndDocument(1, 5); }).code, kErrInternal);
    EXPECT_EQ(RaisedBy([&] { words->AddPostings("X", &posting, 1); }).code, kErrInternal);
    words->BeginDocument(table);
    EXPECT_EQ(RaisedBy([&] { words->BeginDocument(other); }).code, kErrInternal);
    words->LeaveDocument();
    words->BeginDocument(other);
    words->AddWord(R("ЗАКОН").c_str(), WordTempIndex::kKindText, nullptr);
    words->EndDocument(1, 5);
    EXPECT_EQ(Waiting(words), (Postings{{R("ЗАКОН"), {{5, 255}}}}));
}

}  // namespace
