// Phrase, NEAR and distance queries: the search (the word index, then the
// check of the candidates) finds exactly the documents that the text scan of
// every document accepts, on generated texts and on texts made to be tricky,
// and still does after another process saved, re-saved and deleted documents,
// rebuilt the word index and packed the volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "WordIndexFixture.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/btree/BTree.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordPlaces.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"
#include "platform/files.h"
#include "testsupport/ChildProcess.h"

namespace context_equivalence_test {
namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;  // string, indexed
constexpr uint16_t kText = 5;  // text

// UTF-8 to Windows-1251: ASCII, the Russian letters and Ё, ё.
std::string Cp(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const uint8_t b = uint8_t(utf8[i]);
        if (b < 0x80 || i + 1 == utf8.size()) {
            out += char(b);
            continue;
        }
        const uint32_t c = ((b & 0x1Fu) << 6) | (uint8_t(utf8[++i]) & 0x3Fu);
        out += c == 0x401 ? '\xA8' : c == 0x451 ? '\xB8' : c >= 0x410 && c <= 0x44F ? char(0xC0 + c - 0x410) : '?';
    }
    return out;
}

// Words of the generated texts: one lemma in several forms, stop words,
// numbers and dates, so that the queries' words meet in many ways.
const char* const kVocabulary[] = {
    "договор", "договора", "договором", "поставки", "поставка", "поставку", "срок", "срока", "исковой",
    "давности", "суд", "судебном", "порядке", "порядок", "исполнения", "обязательств", "обязательства",
    "и", "в", "на", "по", "не", "о", "2020", "12.05.2020", "5", "мая", "года", "стороны", "акт"};

// Texts that hold the words across paragraph ends, hyphens, numbers and
// dates, stop words and forms; paragraphs are split at "\n".
const char* const kTricky[] = {
    "договор\nпоставки",
    "договор-поставки",
    "договор - поставки",
    "дого-\nвор поставки",
    "дого-\r\nвор поставки",
    "договор и поставки",
    "договор и в поставки",
    "договор акт поставки",
    "договором поставку",
    "поставки договор",
    "срок исковой давности",
    "давности срок",
    "срок 12.05.2020 давности",
    "срок 5 мая 2020 года давности",
    "срок\n\nдавности исковой",
    "исполнения 1.5 обязательств",
    "исполнения, обязательств.",
    "в судебном\nпорядке",
    "судебном 2020 порядке",
    "/договор/ \\поставки\\",
};

// The bench's classes: phrases, NEAR (\N, NEAR, БЛИЗКО), distances (-N),
// nested and joined with other operators, exact forms and masks.
const char* const kQueries[] = {
    "\"договор поставки\"",
    "\"срок исковой давности\"",
    "\"судебном порядке\"",
    "\"договор. поставки\"",
    "\"дого* поставк*\"",
    "\"срок давности\"",
    "\"исполнения обязательств\"",
    "\"договор и поставки\"",
    "срок \\3 давности",
    "срок NEAR давности",
    "срок БЛИЗКО давности",
    "исполнения \\3 обязательств",
    "договор \\1 поставки",
    "давности \\5 срок",
    "срок -2 давности",
    "договор -3 поставки",
    "давности -2 срок",
    "договор -10 акт",
    "\"договор поставки\" & срок",
    "\"договор поставки\" % суд",
    "(срок \\3 давности) | \"судебном порядке\"",
    "\"срок исковой\" \\2 давности",
    "договором \"судебном порядке\"",
    "2020 -3 давности",
    "2020 \\2 года",
    // One word matched by two query words, and one query word twice.
    "\"договор договора\"",
    "договор \\2 договора",
    "договор -2 договора",
    "\"срок срок давности\"",
    "\"договор договор поставки\"",
};

std::vector<uint32_t> Numbers(const DocArray& set) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < set.Count(); ++i) out.push_back(set.GetAt(uint32_t(i)));
    return out;
}

class ContextEquivalenceTest : public WordIndexTest {
protected:

    void Create() {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kName}};
        MakeVolumeFile(Path(), structure, indexed, 1);
        structure->Release();
        Reopen();
    }
    void Reopen() {
        database = std::make_unique<DataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }

    // The run of "WORD" in the places writer holds, written for the volume
    // and read back; null where either failed.
    WordPlaces::Run WordRun(WordPlacesWriter& writer) {
        DataBaseVolume* volume = database->GetVolume(0);
        writer.Write(WordPlacesPath(volume).c_str(), WordPlacesStamp{});
        const std::unique_ptr<WordPlaces> places = WordPlaces::Open(volume);
        return places ? places->ReadRun(places->LowerBound("WORD", 4)) : nullptr;
    }

    // A text field of one paragraph per "\n".
    static void SetText(Doc& doc, const std::string& text) {
        if (TavrixField* old = doc.FindField(kTextFieldType, kText)) doc.RemoveField(old);
        auto field = std::make_unique<DocTextField>(kText);
        for (size_t from = 0; from <= text.size();) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            auto* paragraph = new DocObjText(field.get(), int32_t(field->Count()));
            field->InsertObject(paragraph, -1);
            paragraph->Text().Write(text.data() + from, uint32_t(end - from));
            from = end + 1;
        }
        doc.AddField(field.get());
        field.release();
    }
    static uint32_t Save(DataBase& db, const std::string& text, uint32_t number = 0) {
        Doc doc(&db);
        if (number) {
            doc.Read(number);
        } else {
            doc.SetArea(kArea);
            doc.SetStringField(kName, "NAME");
        }
        SetText(doc, text);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // Generated texts of vocabulary words; every fifth paragraph-broken,
    // one over 200 KB with a phrase only at its end.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const char* t : kTricky) texts.push_back(Cp(t));
        std::mt19937 random(90);
        std::vector<std::string> words;
        for (const char* w : kVocabulary) words.push_back(Cp(w));
        for (int d = 0; d < 90; ++d) {
            std::string text;
            for (int k = 0, n = 5 + int(random() % 40); k < n; ++k) {
                // Earlier words come more often, as in running text.
                text += words[std::min(random() % words.size(), random() % words.size())];
                text += random() % 9 == 0 ? "\n" : random() % 13 == 0 ? ", " : " ";
            }
            texts.push_back(text);
        }
        std::string longText;
        while (longText.size() < 210000) longText += Cp("поставки договор стороны исполнения акт срок суд ");
        texts.push_back(longText + Cp("договор поставки"));
        return texts;
    }

    std::vector<std::unique_ptr<ContextCondition>> Conditions() {
        std::vector<std::unique_ptr<ContextCondition>> out;
        for (const std::string& q : queries) {
            auto c = std::make_unique<ContextCondition>();
            c->SetFieldNumber(kAnyAttribute);
            c->AddPattern(q.c_str());
            out.push_back(std::move(c));
        }
        return out;
    }

    // The save journals beside the volume.
    size_t SaveJournals() const {
        const std::string prefix = "v.db4.wsv-";
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.HostPath("")))
            n += entry.path().filename().string().rfind(prefix, 0) == 0;
        return n;
    }

    void ChangeInChild(const std::function<void(DataBase&)>& change, uint64_t killAt = 0) {
        const std::string path = Path();
        ChildProcess child([&](ChildProcess::Link&) -> std::string {
            // A killed child leaves its temporary files: keep them in the
            // test's folder, which goes with the test.
            setenv("TMPDIR", folder.HostPath("").c_str(), 1);
            DataBase other;
            other.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            const uint64_t start = WritesDone();
            SetKillAtWrite(killAt);
            change(other);
            FlushDocUpdates();
            SetKillAtWrite(0);
            return "done " + std::to_string(WritesDone() - start);
        });
        answer = child.Result();
    }

    // Per query: the documents the search finds.
    std::vector<DocArray> Searched() {
        std::vector<DocArray> out;
        for (auto& condition : Conditions()) {
            auto card = std::make_unique<Template>(kArea);
            card->AddField(condition.release());
            TemplatesCondition search;
            search.AddTemplate(card.release(), TemplatesCondition::kAnd, 0);
            DocArray found;
            search.Evaluate(found, database.get(), nullptr, nullptr, nullptr);
            EXPECT_EQ(search.Shortfall().unchecked, 0u);
            out.push_back(found);
        }
        return out;
    }

    // Per query: the documents whose text scan accepts it, each document
    // read once.
    std::vector<DocArray> Scanned() {
        std::vector<std::unique_ptr<ContextCondition>> conditions = Conditions();
        for (auto& c : conditions) c->Prepare(database.get());
        std::vector<DocArray> out(conditions.size());
        DocArray present, all;
        database->AllDocuments(present);
        database->SelectExistingDocuments(all, present);
        for (int32_t i = 0; i < all.Count(); ++i) {
            FindDoc doc(database.get());
            doc.Read(all.GetAt(uint32_t(i)));
            for (size_t q = 0; q < conditions.size(); ++q)
                if (conditions[q]->MatchDocument(database->GetVolume(0), doc)) out[q].Insert(all.GetAt(uint32_t(i)));
        }
        return out;
    }

    // Both ways agree on every query; answers how many query answers were
    // not empty, so that the case shows it tested something.
    int ExpectSameAnswers(const char* when) {
        std::vector<DocArray> searched, scanned;
        try {
            searched = Searched();
            scanned = Scanned();
        } catch (const Error& e) {
            ADD_FAILURE() << when << ": error " << e.Code() ;
            return 0;
        } catch (const ParcerError& e) {
            ADD_FAILURE() << when << ": parse error " << e.id << " at " << e.position << " of pattern " << e.pattern;
            return 0;
        }
        int nonEmpty = 0;
        for (size_t q = 0; q < searched.size(); ++q) {
            EXPECT_EQ(Numbers(searched[q]), Numbers(scanned[q])) << when << ": " << queries[q] << " found " << searched[q].Count()
                                                   << ", the scan " << scanned[q].Count();
            nonEmpty += scanned[q].Count() > 0;
        }
        return nonEmpty;
    }

    // A file beside the volume as each case has it (empty: none); the
    // answers stay the scan's.
    struct DamageCase {
        const char* name;
        std::string bytes;
    };
    template <size_t N>
    void ExpectSameAnswersWith(const char* file, const DamageCase (&cases)[N]) {
        for (const DamageCase& c : cases) {
            if (c.bytes.empty()) {
                std::filesystem::remove(folder.HostPath(file));
            } else {
                folder.Write(file, c.bytes);
            }
            EXPECT_GE(ExpectSameAnswers(c.name), int(std::size(kQueries)) - 2);
        }
    }

    // The flags each query's evaluation gives the volume: kExact when the
    // word places decided every candidate without reading a text.
    std::vector<uint32_t> VolumeFlags() {
        std::vector<uint32_t> out;
        DataBaseVolume* volume = database->GetVolume(0);
        for (auto& c : Conditions()) {
            c->Prepare(database.get());
            VolumeRecord record;
            database->AllDocuments(record.candidates);
            record.volume = volume;
            DocArray result;
            out.push_back(c->EvaluateVolume(record, result, kArea, nullptr));
        }
        return out;
    }

    std::string answer;  // the last child's
    std::vector<std::string> queries = [] {
        std::vector<std::string> out;
        for (const char* q : kQueries) out.push_back(Cp(q));
        return out;
    }();
};

TEST_F(ContextEquivalenceTest, SearchEqualsTheTextScanBeforeAndAfterAnotherProcessChangedTheVolume) {
    Create();
    std::vector<uint32_t> numbers;
    for (const std::string& text : Texts()) numbers.push_back(Save(*database, text));
    FlushDocUpdates();
    EXPECT_GE(ExpectSameAnswers("as saved"), int(std::size(kQueries)) - 2);

    // Another process adds, re-saves (a phrase gained, one lost) and deletes.
    ChangeInChild([&](DataBase& other) {
        Save(other, Cp("новый договор поставки и срок исковой давности"));
        Save(other, Cp("срок исковой давности"), numbers[0]);  // was "договор\nпоставки"
        Save(other, Cp("в судебном порядке договор поставки"), numbers[30]);
        Save(other, Cp("в судебном порядке договор поставки"), numbers[30]);  // the same again
        DeleteDocument(numbers[10], &other, nullptr, nullptr, 0);             // "срок исковой давности"
    });
    EXPECT_EQ(answer.rfind("done", 0), 0u) << answer;
    EXPECT_GE(ExpectSameAnswers("after saves and a delete by another process"), int(std::size(kQueries)) - 2);

    ChangeInChild([&](DataBase& other) { other.GetVolume(0)->RebuildWordIndex(&other, nullptr); });
    EXPECT_EQ(answer.rfind("done", 0), 0u) << answer;
    EXPECT_GE(ExpectSameAnswers("after a reindex by another process"), int(std::size(kQueries)) - 2);

    ChangeInChild([&](DataBase& other) { other.GetVolume(0)->Pack(&other, nullptr, nullptr); });
    EXPECT_EQ(answer.rfind("done", 0), 0u) << answer;
    Reopen();
    EXPECT_GE(ExpectSameAnswers("after a pack by another process"), int(std::size(kQueries)) - 2);
}

// With sound word places every phrase, NEAR and distance query is decided
// without reading a text; places that are missing, cut, damaged or left
// from an older state of the volume are passed over, and the answers stay
// the text scan's.
TEST_F(ContextEquivalenceTest, WordPlacesDecideAloneAndDamagedOnesChangeNoAnswer) {
    Create();
    std::vector<uint32_t> numbers;
    for (const std::string& text : Texts()) numbers.push_back(Save(*database, text));
    FlushDocUpdates();
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    const std::string older = folder.Read("v.db4.wpl");
    ASSERT_GT(older.size(), 1000u);
    // Every document is in the file: no query leaves one to its text.
    for (uint32_t flags : VolumeFlags()) EXPECT_EQ(flags, uint32_t(kExact));
    {
        // A word index that let its pages go (the page pool asked for them)
        // still shows the state the places were made in.
        DataBaseVolume* volume = database->GetVolume(0);
        volume->WordIndex()->Clear();
        MainKeyReadLock lock(*volume->GetMainKey());
        const std::unique_ptr<WordPlaces> places = WordPlaces::Open(volume);
        ASSERT_TRUE(places);
        EXPECT_TRUE(WordPlacesStamp::Of(volume) == places->Stamp());
    }

    // Saves and deletes after the file was made, here and by another
    // process: the documents they touched are checked with their texts, the
    // others still by their places.
    Save(*database, Cp("новый договор поставки"), numbers[1]);
    FlushDocUpdates();
    EXPECT_GE(ExpectSameAnswers("a document re-saved after the places were made"), int(std::size(kQueries)) - 2);
    const std::string olderList = folder.Read("v.db4.wpc");
    ChangeInChild([&](DataBase& other) {
        Save(other, Cp("срок исковой давности и договор поставки"));
        Save(other, Cp("срок исковой давности"), numbers[0]);  // was "договор\nпоставки"
        Save(other, Cp("договор поставки"), numbers[2]);
        DeleteDocument(numbers[10], &other, nullptr, nullptr, 0);
    });
    EXPECT_EQ(answer.rfind("done", 0), 0u) << answer;
    EXPECT_GE(ExpectSameAnswers("saves and a delete by another process after the places were made"),
              int(std::size(kQueries)) - 2);
    DeleteDocument(numbers[30], database.get(), nullptr, nullptr, 0);
    Save(*database, Cp("договор поставки"), numbers[2]);  // the same text again
    FlushDocUpdates();
    EXPECT_GE(ExpectSameAnswers("a delete and a save of the same text here"), int(std::size(kQueries)) - 2);
    // The list of changes names the few documents left to their texts: no
    // query reads the texts of the others.
    for (uint32_t flags : VolumeFlags()) EXPECT_EQ(flags, uint32_t(kExact));
    // A list of changes that is missing, cut, damaged or left from an older
    // state is passed over: each document's record then shows its places hold.
    const std::string list = folder.Read("v.db4.wpc");
    ASSERT_GT(list.size(), 48u);
    auto flippedList = [&](size_t at) {
        std::string bytes = list;
        bytes[at] = char(bytes[at] ^ 0x21);
        return bytes;
    };
    const DamageCase lists[] = {
        {"no list of changes", ""},
        {"a cut list of changes", list.substr(0, list.size() - 8)},
        {"random bytes in the list's header", flippedList(17)},
        {"random bytes in the list's numbers", flippedList(list.size() - 6)},
        {"a list of changes from an older state", olderList},
    };
    ExpectSameAnswersWith("v.db4.wpc", lists);
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    const std::string sound = folder.Read("v.db4.wpl");
    ASSERT_NE(sound, older);

    auto flipped = [&](size_t at) {
        std::string bytes = sound;
        for (size_t k = at; k < at + 16 && k < bytes.size(); ++k) bytes[k] = char(bytes[k] ^ 0x5A);
        return bytes;
    };
    const DamageCase cases[] = {
        {"missing", ""},
        {"truncated", sound.substr(0, sound.size() / 2)},
        {"random bytes in the header", flipped(8)},
        {"random bytes in the places", flipped(200)},
        {"random bytes in the dictionary and table", flipped(sound.size() - 40)},
        {"from an older state of the volume", older},
    };
    ExpectSameAnswersWith("v.db4.wpl", cases);
    // A reindex makes them sound again.
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    for (uint32_t flags : VolumeFlags()) EXPECT_EQ(flags, uint32_t(kExact));
    EXPECT_GE(ExpectSameAnswers("rebuilt"), int(std::size(kQueries)) - 2);
}

// A process that names the volume in other letters than the places file
// was made under does not find that file when it saves: the places then
// stand for an older state, and searches check texts instead of trusting
// them.
TEST_F(ContextEquivalenceTest, SavesUnderAnotherSpellingOfTheVolumeKeepTheScansAnswers) {
    Create();
    std::vector<uint32_t> numbers;
    for (const std::string& text : Texts()) numbers.push_back(Save(*database, text));
    FlushDocUpdates();
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(folder.HostPath("v.db4.wpl")));
    const std::string capitals = Path("V.DB4");
    ChildProcess child([&](ChildProcess::Link&) -> std::string {
        setenv("TMPDIR", folder.HostPath("").c_str(), 1);
        DataBase other;
        other.AddVolume(capitals.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Save(other, Cp("срок исковой давности"), numbers[0]);
        Save(other, Cp("договор поставки"), numbers[3]);
        FlushDocUpdates();
        return "done";
    });
    EXPECT_EQ(child.Result(), "done");
    EXPECT_GE(ExpectSameAnswers("saved by a process that spells the volume in capitals"),
              int(std::size(kQueries)) - 2);
    Save(*database, Cp("давности исковой срок"), numbers[5]);
    FlushDocUpdates();
    EXPECT_GE(ExpectSameAnswers("saved here after it"), int(std::size(kQueries)) - 2);
}

// Documents saved since the places were made are decided from places made
// of their records and kept for later searches; saved again, here or by
// another process (the same words in another order among them, which
// leaves the word index as it was), or deleted, each search still gives
// the scan's answers, and none reads a text.
TEST_F(ContextEquivalenceTest, DocumentsSavedAgainAfterTheirPlacesWereKeptKeepTheScansAnswers) {
    Create();
    std::vector<uint32_t> numbers;
    for (const std::string& text : Texts()) numbers.push_back(Save(*database, text));
    FlushDocUpdates();
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    const char* const texts[] = {"договор поставки", "поставки договор", "срок исковой давности",
                                 "давности исковой срок"};
    for (size_t round = 0; round < std::size(texts); ++round) {
        const std::string here = Cp(texts[round]), there = Cp(texts[(round + 1) % std::size(texts)]);
        Save(*database, here, numbers[0]);
        Save(*database, here, numbers[9]);
        FlushDocUpdates();
        const std::string when = "round " + std::to_string(round);
        EXPECT_GE(ExpectSameAnswers((when + ", saved here").c_str()), int(std::size(kQueries)) - 2);
        EXPECT_GE(ExpectSameAnswers((when + ", searched again").c_str()), int(std::size(kQueries)) - 2);
        ChangeInChild([&](DataBase& other) {
            Save(other, there, numbers[0]);
            Save(other, there, numbers[40]);
        });
        EXPECT_EQ(answer.rfind("done", 0), 0u) << answer;
        EXPECT_GE(ExpectSameAnswers((when + ", saved by another process").c_str()), int(std::size(kQueries)) - 2);
    }
    DeleteDocument(numbers[9], database.get(), nullptr, nullptr, 0);
    FlushDocUpdates();
    EXPECT_GE(ExpectSameAnswers("a kept document deleted"), int(std::size(kQueries)) - 2);
    for (uint32_t flags : VolumeFlags()) EXPECT_EQ(flags, uint32_t(kExact));
}

// A cursor started part-way (as each slice of a sliced check starts its
// own) meets, from the first document it is asked for, exactly the entries
// a walk of the whole run meets: documents with gaps, several fields.
TEST_F(ContextEquivalenceTest, ACursorStartedAtAMarkMeetsWhatAWholeWalkMeetsFromThere) {
    Create();
    WordPlacesWriter writer;
    for (uint32_t d = 1; d <= 700; ++d) {
        if (d % 7 == 3) continue;
        writer.BeginDocument(d, 0, 0, 0);
        for (uint32_t f = 0; f <= d % 3; ++f) {
            writer.BeginField();
            for (uint32_t k = 0; k <= d % 4; ++k) writer.AddWord("WORD", 4, 3 * k + f);
        }
        writer.EndDocument();
    }
    const WordPlaces::Run run = WordRun(writer);
    ASSERT_TRUE(run);
    EXPECT_GT(run->marks.size(), 10u);
    // What a walk meets from document from on, (document, field, numbers)
    // of the next entries: past the next mark, where both walk the same bytes.
    auto walk = [](WordPlaces::Cursor c, uint32_t from) {
        std::vector<uint32_t> met;
        for (int entries = 0; c.document != WordPlaces::Cursor::kEnd && entries < 70; c.Next()) {
            if (c.document < from) continue;
            ++entries;
            met.push_back(c.document);
            met.push_back(c.field);
            for (uint32_t n; c.NextNumber(n);) met.push_back(n);
        }
        return met;
    };
    for (uint32_t from = 0; from <= 702; ++from)
        ASSERT_EQ(walk(WordPlaces::Cursor(*run, from), from), walk(WordPlaces::Cursor(run->bytes), from)) << from;
}

// A walk of the entries' heads, from the run's start or from any mark and
// up to any last document, meets the entries a cursor meets, and a cursor
// re-entered where the walk says reads each entry again, and so does the
// direct read of a short first field, which turns every other entry away:
// document 0, gaps and fields too long for one byte, several fields of a
// document, more numbers than asked for.
TEST_F(ContextEquivalenceTest, AWalkOfEntryHeadsAndCursorsReenteredThereMeetWhatACursorMeets) {
    Create();
    WordPlacesWriter writer;
    for (uint32_t d = 0; d <= 6000; d += d % 10 == 9 ? 151 : 1) {
        writer.BeginDocument(d, 0, 0, 0);
        for (uint32_t f = 0; f <= d % 3; ++f) {
            writer.BeginField();
            const uint32_t count = d % 11 == 0 ? 90 : d % 4 + 1;
            for (uint32_t k = 0; k < count; ++k) writer.AddWord("WORD", 4, (d % 13 == 0 ? 200 : 3) * k + f);
        }
        writer.EndDocument();
    }
    const WordPlaces::Run run = WordRun(writer);
    ASSERT_TRUE(run);
    ASSERT_GT(run->marks.size(), 5u);
    auto read = [](WordPlaces::Cursor& c) {
        std::vector<uint32_t> entry{c.document, c.field};
        for (uint32_t n; c.NextNumber(n);) entry.push_back(n);
        return entry;
    };
    std::vector<std::vector<uint32_t>> whole;
    for (WordPlaces::Cursor c(run->bytes); c.document != WordPlaces::Cursor::kEnd; c.Next()) whole.push_back(read(c));
    size_t shortRead = 0, turnedAway = 0;
    auto readShort = [&](uint32_t d, uint32_t before, uint32_t offset, const std::vector<uint32_t>& entry) {
        const uint8_t* at = run->bytes.data() + offset;
        const uint8_t* end = run->bytes.data() + run->bytes.size();
        std::vector<uint32_t> numbers{d, 0};
        const int n = WordPlaces::ShortFirstFieldNumbers(at, end, before, d, 64,
                                                         [&](uint32_t x) { numbers.push_back(x); });
        EXPECT_EQ(WordPlaces::ShortFirstFieldNumbers(at, end, before, d + 1, 64, [](uint32_t) {}), -1);
        if (n < 0) {
            ++turnedAway;
            return;
        }
        ++shortRead;
        EXPECT_EQ(size_t(n) + 2, numbers.size());
        EXPECT_EQ(numbers, entry);
    };
    std::vector<std::pair<uint32_t, uint32_t>> starts{{0, 0}};
    starts.insert(starts.end(), run->marks.begin(), run->marks.end());
    for (size_t s = 0; s < starts.size(); ++s) {
        const size_t skipped = s * 64;  // entries before the start: a mark stands every 64
        for (const uint32_t last : {0u, 1u, 160u, 1000u, 3000u, 10000u}) {
            std::vector<std::vector<uint32_t>> met;
            const bool sound = WordPlaces::WalkEntries(*run, starts[s].first, starts[s].second, last,
                                                       [&](uint32_t d, uint32_t before, uint32_t offset) {
                                                           WordPlaces::Cursor c(run->bytes);
                                                           c.Reenter(*run, before, offset);
                                                           EXPECT_EQ(c.document, d);
                                                           met.push_back(read(c));
                                                           readShort(d, before, offset, met.back());
                                                       });
            EXPECT_TRUE(sound);
            std::vector<std::vector<uint32_t>> expected;
            for (size_t k = skipped; k < whole.size() && whole[k][0] <= last; ++k) expected.push_back(whole[k]);
            ASSERT_EQ(met, expected) << "start " << s << " last " << last;
        }
    }
    EXPECT_GT(shortRead, 1000u);
    EXPECT_GT(turnedAway, 1000u);
}

// A document's entry looked for in ascending order, with the position the
// last look left, as the check asks: numbers that run without gaps, gaps of
// every size, numbers not in the table and ones below the first; each
// stride of asking finds what a plain search of the table finds.
TEST_F(ContextEquivalenceTest, EntriesAskedInAscendingOrderAreFoundWhereverNumbersHaveGaps) {
    Create();
    DataBaseVolume* volume = database->GetVolume(0);
    std::vector<uint32_t> numbers;
    for (uint32_t d = 3; d <= 400; ++d)
        if (d < 60 || (d >= 100 && d < 200 && d % 3 != 0) || d % 37 == 0 || d == 399) numbers.push_back(d);
    WordPlacesWriter writer;
    for (const uint32_t d : numbers) {
        writer.BeginDocument(d, d * 2, uint16_t(d), d);
        writer.BeginField();
        writer.AddWord("WORD", 4, 0);
        writer.EndDocument();
    }
    writer.Write(WordPlacesPath(volume).c_str(), WordPlacesStamp{});
    const std::unique_ptr<WordPlaces> places = WordPlaces::Open(volume);
    ASSERT_TRUE(places);
    for (uint32_t stride = 1; stride <= 45; ++stride) {
        for (uint32_t start = 0; start < stride; ++start) {
            size_t from = 0;
            for (uint32_t d = start; d <= 405; d += stride) {
                const WordPlaces::Document* entry = places->FindFrom(d, from);
                const bool held = std::binary_search(numbers.begin(), numbers.end(), d);
                ASSERT_EQ(entry != nullptr, held) << d << " stride " << stride;
                if (entry) {
                    EXPECT_EQ(entry->number, d);
                    EXPECT_EQ(entry->block, d * 2);
                }
            }
        }
    }
}

// Thousands of words, more than the writer's first word table holds: each
// keeps its own places as the table grows, and words cut to one length are
// one word.
TEST_F(ContextEquivalenceTest, EveryWordKeepsItsOwnPlacesAsTheWritersTableGrows) {
    Create();
    DataBaseVolume* volume = database->GetVolume(0);
    constexpr uint32_t kWords = 6000, kDocuments = 60;
    auto word = [](uint32_t w) { return "W" + std::to_string(w); };
    const std::string longer(40, 'L');
    WordPlacesWriter writer;
    for (uint32_t d = 1; d <= kDocuments; ++d) {
        writer.BeginDocument(d, 0, 0, 0);
        writer.BeginField();
        for (uint32_t w = d - 1; w < kWords; w += kDocuments) writer.AddWord(word(w).c_str(), word(w).size(), w);
        // Cut to the same 31 bytes: one word, both places.
        writer.AddWord(longer.c_str(), longer.size(), kWords);
        writer.AddWord((longer.substr(0, 35) + "X").c_str(), 36, kWords + 1);
        writer.EndDocument();
    }
    writer.Write(WordPlacesPath(volume).c_str(), WordPlacesStamp{});
    const std::unique_ptr<WordPlaces> places = WordPlaces::Open(volume);
    ASSERT_TRUE(places);
    EXPECT_EQ(places->WordCount(), kWords + 1);
    auto met = [&](const std::string& text) {
        std::vector<uint32_t> out;
        const uint32_t id = places->LowerBound(text.data(), text.size());
        if (id == places->WordCount() || places->Word(id) != text) return out;
        const WordPlaces::Run run = places->ReadRun(id);
        if (!run) return out;
        for (WordPlaces::Cursor c(run->bytes); c.document != WordPlaces::Cursor::kEnd; c.Next()) {
            out.push_back(c.document);
            for (uint32_t n; c.NextNumber(n);) out.push_back(n);
        }
        return out;
    };
    for (uint32_t w = 0; w < kWords; ++w)
        ASSERT_EQ(met(word(w)), (std::vector<uint32_t>{w % kDocuments + 1, w})) << w;
    const std::vector<uint32_t> cut = met(longer.substr(0, 31));
    ASSERT_EQ(cut.size(), 3 * kDocuments);
    EXPECT_EQ(std::vector<uint32_t>(cut.begin(), cut.begin() + 3), (std::vector<uint32_t>{1, kWords, kWords + 1}));
}

// A corpus's texts and its phrase and NEAR queries (the context bench's
// set): the one TAVRIX_CORPUS names, else the build's own (the demo acts,
// written by tavrix-demo --corpus); the first 300 documents, one paragraph
// per line as the bench saves them; the search checks the candidates with
// their texts, then decides by word places.
TEST_F(ContextEquivalenceTest, SearchEqualsTheTextScanOnTheBenchCorpus) {
    const char* named = std::getenv("TAVRIX_CORPUS");
#ifdef TAVRIX_TEST_CORPUS
    const char* corpus = named ? named : TAVRIX_TEST_CORPUS;
#else
    const char* corpus = named;
#endif
    if (!corpus || !std::filesystem::exists(std::filesystem::path(corpus) / "queries.tsv"))
        GTEST_SKIP() << "no corpus (TAVRIX_CORPUS, or the build's test_corpus)";
    std::ifstream tsv(std::filesystem::path(corpus) / "queries.tsv", std::ios::binary);
    queries.clear();
    for (std::string line; std::getline(tsv, line);) {
        const size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        if ((kind == "phrase" || kind == "near") && tab != std::string::npos)
            queries.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    ASSERT_FALSE(queries.empty());
    Create();
    for (uint32_t d = 1; d <= 300; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "%06u.txt", d);
        std::ifstream in(std::filesystem::path(corpus) / name, std::ios::binary);
        if (!in) break;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : text)
            if (c == '\r' || c == '\t' || c == 0) c = ' ';
        Save(*database, text);
    }
    FlushDocUpdates();
    EXPECT_GT(ExpectSameAnswers("the bench corpus, candidates checked with their texts"), 0);
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    for (uint32_t flags : VolumeFlags()) EXPECT_EQ(flags, uint32_t(kExact));
    EXPECT_GT(ExpectSameAnswers("the bench corpus, decided by word places"), 0);
}

// A re-save that moves a phrase from one document to another, killed at each
// of its writes: after the next open the search still equals the scan, the
// kills between the word index's commit and the main key's included (the
// open repairs the indexes from the save's journal).
TEST_F(ContextEquivalenceTest, SearchEqualsTheTextScanAfterASaveKilledAtEachWrite) {
    Create();
    std::vector<uint32_t> numbers;
    for (const char* text : kTricky) numbers.push_back(Save(*database, Cp(text)));
    FlushDocUpdates();
    // Word places the saves must keep current, or be passed over.
    database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    database.reset();
    const std::string baseline = folder.Read("v.db4");
    const std::string places = folder.Read("v.db4.wpl");
    const auto resave = [&](DataBase& other) {
        Save(other, Cp("договор в судебном порядке"), numbers[0]);  // was "договор\nпоставки"
        Save(other, Cp("договор поставки"), numbers[11]);          // was "давности срок"
        // The same words in another order: the word index does not change,
        // and a kill after the main key's page leaves its stamp as it was.
        Save(other, Cp("договор поставки"), numbers[9]);  // was "поставки договор"
    };
    ChangeInChild(resave);
    ASSERT_EQ(answer.rfind("done ", 0), 0u) << answer;
    const uint64_t writes = std::stoull(answer.substr(5));
    ASSERT_GT(writes, 0u);
    for (uint64_t at = 1; at <= writes; ++at) {
        folder.Write("v.db4", baseline);
        folder.Write("v.db4.wpl", places);
        std::filesystem::remove(folder.HostPath("v.db4.wpc"));
        ChangeInChild(resave, at);
        EXPECT_EQ(answer, "crashed") << "write " << at << " of " << writes;
        Reopen();
        ExpectSameAnswers(("killed at write " + std::to_string(at)).c_str());
        EXPECT_EQ(SaveJournals(), 0u) << "a killed save's journal stays after write " << at;
        database.reset();
    }
    // A live process's journal, empty between its saves, stays when another
    // process opens the volume.
    Reopen();
    Save(*database, Cp("договор поставки"), numbers[0]);
    ASSERT_EQ(SaveJournals(), 1u);
    ChangeInChild([](DataBase&) {});
    EXPECT_EQ(answer.rfind("done", 0), 0u) << answer;
    EXPECT_EQ(SaveJournals(), 1u);
    database.reset();
    EXPECT_EQ(SaveJournals(), 0u);
}

}  // namespace
}  // namespace context_equivalence_test
