// The fixture of the kill sweeps: a volume of a few saved documents, an
// operation run in a child that the file layer ends at its Nth write, and
// the checks of what the kill left.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "DocFixture.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "platform/files.h"
#include "testsupport/ChildProcess.h"

namespace kill_sweep {

using namespace doc_test;


using namespace doc_test;

// Letters only, so the word splitter takes the whole as one word.
inline std::string Letters(uint32_t n) {
    std::string s;
    do {
        s += char('A' + n % 26);
        n /= 26;
    } while (n);
    return s;
}

// Every document carries a word of its own that no version changes.
inline std::string OwnWord(uint32_t i) { return "KEEP" + Letters(i); }

class KillSweepTest : public DocTestBase {
protected:
    // What the saves that returned have left: number -> name.
    std::map<uint32_t, std::string> saved;
    // How many the volume starts with; a derived fixture may set it in its
    // constructor.
    uint32_t documents = 6;

    void SetUp() override {
        DocTestBase::SetUp();
        Open();
        for (uint32_t i = 0; i < documents; ++i) {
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

inline uint32_t Nth(const std::map<uint32_t, std::string>& m, int i) {
    auto it = m.begin();
    std::advance(it, i);
    return it->first;
}

}  // namespace kill_sweep
