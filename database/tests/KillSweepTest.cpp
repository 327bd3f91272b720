// A process killed at any write of a save, a re-save, a delete, a page split
// or a pack leaves a volume on which every save that returned reads back,
// is found through the word index, and whose indexes check clean.
//
// Each operation runs once in a child to count its writes, then once per
// write N in a child that the file layer ends at its Nth write; after each
// kill the parent reopens the volume and checks it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "DocFixture.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "platform/files.h"
#include "testsupport/ChildProcess.h"

namespace {

using namespace doc_test;

// Letters only, so the word splitter takes the whole as one word.
std::string Letters(uint32_t n) {
    std::string s;
    do {
        s += char('A' + n % 26);
        n /= 26;
    } while (n);
    return s;
}

// Every document carries a word of its own that no version changes.
std::string OwnWord(uint32_t i) { return "KEEP" + Letters(i); }

class KillSweepTest : public DocTestBase {
protected:
    // What the saves that returned have left: number -> name.
    std::map<uint32_t, std::string> saved;

    void SetUp() override {
        DocTestBase::SetUp();
        Open();
        for (uint32_t i = 0; i < 6; ++i) {
            const std::string name = OwnWord(i) + " FIRST";
            saved[SaveNew(name)] = name;
        }
        database.reset();
        baseline = folder.Read("v.db4");
    }

    // The states a document may be in after a kill of the operation on it:
    // the name before or after, or gone (an empty name) for a delete.
    struct Outcome {
        uint32_t number;
        std::string before, after;
    };

    // Runs op in a child killed at write `at` (0: not killed); answers the
    // child's answer: "done N" with the writes it made, or "crashed" when
    // the kill ended it.
    std::string RunChild(const std::function<void(DataBase&)>& op, uint64_t at) {
        folder.Write("v.db4", baseline);
        ChildProcess child([&](ChildProcess::Link&) {
            // A killed child leaves its temporary files: keep them in the
            // test's folder, which goes with the test.
            setenv("TMPDIR", folder.HostPath("").c_str(), 1);
            Open();
            const uint64_t start = WritesDone();
            SetKillAtWrite(at);
            op(*database);
            SetKillAtWrite(0);
            const uint64_t made = WritesDone() - start;
            database.reset();
            return "done " + std::to_string(made);
        });
        return child.Result();
    }

    // The volume after a kill: every returned save reads back and is found by
    // its own word; the operated document is in one of its two states.
    void Check(const Outcome& outcome, uint64_t at) {
        SCOPED_TRACE("killed at write " + std::to_string(at));
        DataBase& db = Open();
        auto found = [&](const std::string& word) {
            DocArray result;
            WordsPositionsOf(db.GetVolume(0))->CollectDocuments(WordSample(word.c_str()), result, 1, nullptr);
            return result;
        };
        for (const auto& [number, name] : saved) {
            const std::string now = NameOf(db, number);
            if (number == outcome.number) {
                if (!outcome.after.empty() || now.rfind("error", 0) != 0) {
                    EXPECT_TRUE(now == outcome.before || now == outcome.after) << number << ": " << now;
                }
            } else {
                EXPECT_EQ(now, name) << number;
            }
            if (now.rfind("error", 0) != 0) {
                EXPECT_TRUE(found(name.substr(0, name.find(' '))).Contains(number)) << number;
            }
        }
        UnsortCore<uint32_t> findings;
        EXPECT_TRUE(db.GetVolume(0)->CheckIndexes(findings)) << findings.Count() << " damaged indexes";
        database.reset();
    }

    // Sweeps the kill over every write of op.
    void Sweep(const std::function<void(DataBase&)>& op, const Outcome& outcome) {
        const std::string full = RunChild(op, 0);
        ASSERT_EQ(full.rfind("done ", 0), 0u) << full;
        const uint64_t writes = std::stoull(full.substr(5));
        ASSERT_GT(writes, 0u);
        std::printf("sweeping %llu writes\n", static_cast<unsigned long long>(writes));
        for (uint64_t at = 1; at <= writes; ++at) {
            const std::string answer = RunChild(op, at);
            ASSERT_EQ(answer, "crashed") << "write " << at << " of " << writes;
            Check(outcome, at);
            if (HasFailure()) return;
        }
    }

    std::string baseline;
};

uint32_t Nth(const std::map<uint32_t, std::string>& m, int i) {
    auto it = m.begin();
    std::advance(it, i);
    return it->first;
}

TEST_F(KillSweepTest, NewSave) {
    Sweep([&](DataBase&) { SaveNew(OwnWord(100) + " NEW"); }, Outcome{0, "", ""});
}

TEST_F(KillSweepTest, ReSave) {
    const uint32_t number = Nth(saved, 2);
    const std::string before = saved[number], after = OwnWord(2) + " SECOND VERSION";
    Sweep(
        [&](DataBase& db) {
            Doc doc(&db);
            doc.Read(number);
            doc.SetStringField(kName, after.c_str());
            Save(doc);
        },
        Outcome{number, before, after});
}

TEST_F(KillSweepTest, Delete) {
    const uint32_t number = Nth(saved, 3);
    Sweep([&](DataBase& db) { DeleteDocument(number, &db, nullptr, nullptr, 0); },
          Outcome{number, saved[number], ""});
}

TEST_F(KillSweepTest, PageSplit) {
    // Three hundred new words overflow the word index's page.
    std::string name = OwnWord(200);
    for (uint32_t w = 0; w < 300; ++w) name += " SPLITTINGWORD" + Letters(w);
    Sweep([&](DataBase&) { SaveNew(name); }, Outcome{0, "", ""});
}

// A pack rewrites the header and the key roots before it moves anything;
// a kill there still leaves a volume that does not open (left for later).
TEST_F(KillSweepTest, Pack) {
    // A re-save and a delete first leave something to move.
    {
        DataBase& db = Open();
        Doc doc(&db);
        const uint32_t number = Nth(saved, 1);
        doc.Read(number);
        doc.SetStringField(kName, (OwnWord(1) + " MOVED").c_str());
        Save(doc);
        saved[number] = OwnWord(1) + " MOVED";
        const uint32_t gone = Nth(saved, 4);
        DeleteDocument(gone, &db, nullptr, nullptr, 0);
        saved.erase(gone);
        database.reset();
        baseline = folder.Read("v.db4");
    }
    Sweep([&](DataBase& db) { db.GetVolume(0)->Pack(&db, nullptr, nullptr); }, Outcome{0, "", ""});
}

// The copy a killed pack leaves waits while anyone has the volume open (the
// pack may still be running), and meanwhile no pack overwrites it; the first
// process to open the volume alone puts it back.
TEST_F(KillSweepTest, TheCopyAKilledPackLeftIsPutBackByTheFirstOpenAlone) {
    DataBase& db = Open();
    const uint32_t later = SaveNew("LATER");
    folder.Write("v.db4.unpacked", baseline);
    {
        DataBaseVolume other;
        other.OpenFile(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
    }
    EXPECT_TRUE(folder.Exists("v.db4.unpacked"));
    EXPECT_EQ(NameOf(db, later), "LATER");
    EXPECT_EQ(CodeOf([&] { db.GetVolume(0)->Pack(&db, nullptr, nullptr); }), kErrSharing);
    EXPECT_EQ(NameOf(db, later), "LATER");
    EXPECT_EQ(folder.Read("v.db4.unpacked"), baseline);
    database.reset();

    DataBase& alone = Open();
    EXPECT_FALSE(folder.Exists("v.db4.unpacked"));
    EXPECT_EQ(NameOf(alone, later).rfind("error", 0), 0u);
    for (const auto& [number, name] : saved) EXPECT_EQ(NameOf(alone, number), name) << number;
}

}  // namespace
