// A rebuild of the word index or of the main key killed at any write, and
// the repair a read-write open makes after a killed save killed in turn,
// leave a volume whose documents all read, on which later saves keep every
// document, whose searches answer what the texts say and whose indexes
// check clean.
#include <filesystem>
#include <set>
#include <vector>

#include "KillSweepFixture.h"

namespace {

using namespace kill_sweep;

class RebuildKillSweepTest : public KillSweepTest {
protected:
    RebuildKillSweepTest() { documents = 24; }

    // Some documents link to the first: the link index has keys to rebuild.
    void SetUp() override {
        KillSweepTest::SetUp();
        Open();
        const uint32_t first = saved.begin()->first;
        for (uint32_t i = 0; i < 8; ++i) {
            const std::string name = OwnWord(documents + i) + " INSIDE";
            saved[SaveNew(name, first)] = name;
        }
        database.reset();
        baseline = folder.Read("v.db4");
    }

    // Every file of the volume (the journals and word places beside it).
    using Files = std::map<std::string, std::string>;
    Files Snapshot() const {
        Files files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.HostPath("")))
            if (entry.path().filename().string().rfind("v.db4", 0) == 0)
                files[entry.path().filename().string()] = folder.Read(entry.path().filename().string());
        return files;
    }
    void Restore(const Files& files) const {
        for (const auto& entry : std::filesystem::directory_iterator(folder.HostPath("")))
            if (entry.path().filename().string().rfind("v.db4", 0) == 0) std::filesystem::remove(entry.path());
        for (const auto& [name, bytes] : files) folder.Write(name, bytes);
    }

    // Runs prepare, then op killed at its write `at` (0: not killed), in a
    // child, from the files given; answers as KillSweepTest::RunChild.
    std::string RunFrom(const Files& files, const std::function<void()>& prepare, const std::function<void()>& op,
                        uint64_t at) {
        Restore(files);
        ChildProcess child([&](ChildProcess::Link&) {
            setenv("TMPDIR", folder.HostPath("").c_str(), 1);
            prepare();
            const uint64_t start = WritesDone();
            SetKillAtWrite(at);
            op();
            SetKillAtWrite(0);
            const uint64_t made = WritesDone() - start;
            database.reset();
            return "done " + std::to_string(made);
        });
        return child.Result();
    }

    // The documents that must read, with the names they must read with.
    void ExpectWhole(DataBase& db, const std::map<uint32_t, std::string>& names) {
        std::set<std::string> words;
        for (const auto& [number, name] : names) {
            EXPECT_EQ(NameOf(db, number), name) << number;
            for (size_t at = 0; at < name.size();) {
                const size_t end = std::min(name.find(' ', at), name.size());
                words.insert(name.substr(at, end - at));
                at = end + 1;
            }
        }
        // The word index answers what a scan of the texts finds, for the
        // documents' own words (a word that begins another is looked up by
        // the index as a stem: left out).
        for (const std::string& word : words) {
            if (word.rfind("KEEP", 0) != 0) continue;
            auto longer = words.upper_bound(word);
            if (longer != words.end() && longer->rfind(word, 0) == 0) continue;
            DocArray found;
            WordsPositionsOf(db.GetVolume(0))->CollectDocuments(WordSample(word.c_str()), found, 1, nullptr);
            std::vector<uint32_t> answered, scanned;
            for (int32_t i = 0; i < found.Count(); ++i) answered.push_back(found.GetAt(uint32_t(i)));
            for (const auto& [number, name] : names)
                if ((" " + name + " ").find(" " + word + " ") != std::string::npos) scanned.push_back(number);
            EXPECT_EQ(answered, scanned) << word;
        }
        UnsortCore<uint32_t> findings;
        EXPECT_TRUE(db.GetVolume(0)->CheckIndexes(findings)) << findings.Count() << " damaged indexes";
    }

    // After a kill: a read-write open, every document whole, then 40 saves
    // (new documents and new versions), and everything whole again after
    // the volume is opened anew.
    void CheckAfterKill(uint64_t at) {
        SCOPED_TRACE("killed at write " + std::to_string(at));
        std::map<uint32_t, std::string> names = saved;
        ExpectWhole(Open(), names);
        if (HasFailure()) return;
        for (uint32_t i = 0; i < 40; ++i) {
            if (i % 4 == 3) {
                const uint32_t number = Nth(saved, int(i % saved.size()));
                const std::string name = OwnWord(number + 1000) + " AGAIN";
                Doc doc(database.get());
                doc.Read(number);
                doc.SetStringField(kName, name.c_str());
                Save(doc);
                names[number] = name;
            } else {
                const std::string name = OwnWord(500 + i) + " LATER";
                names[SaveNew(name)] = name;
            }
        }
        database.reset();
        ExpectWhole(Open(), names);
        database.reset();
    }

    // Sweeps the kill over every write op makes from files.
    void Sweep(const Files& files, const std::function<void()>& prepare, const std::function<void()>& op) {
        const std::string full = RunFrom(files, prepare, op, 0);
        ASSERT_EQ(full.rfind("done ", 0), 0u) << full;
        const uint64_t writes = std::stoull(full.substr(5));
        ASSERT_GT(writes, 0u);
        std::printf("sweeping %llu writes\n", static_cast<unsigned long long>(writes));
        for (uint64_t at = 1; at <= writes; ++at) {
            const std::string answer = RunFrom(files, prepare, op, at);
            ASSERT_EQ(answer, "crashed") << "write " << at << " of " << writes;
            CheckAfterKill(at);
            if (HasFailure()) return;
        }
    }
};

// The word index, the main key and the containment links' index.
TEST_F(RebuildKillSweepTest, RebuildKilledAtAnyWriteLeavesTheOldOrTheNewIndex) {
    struct Case {
        const char* index;
        bool words;
        uint16_t area, attribute;
    };
    const Case cases[] = {{"word index", true, 0, 0}, {"main key", false, 0xFFFF, 0}, {"link index", false, kArea, kContainer}};
    const Files files = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Sweep(files, [&] { Open(); },
              [&] {
                  DataBaseVolume* volume = database->GetVolume(0);
                  if (c.words) {
                      volume->RebuildWordIndex(database.get(), nullptr);
                  } else {
                      volume->RebuildIndex(database.get(), nullptr, c.area, c.attribute);
                  }
              });
        if (HasFailure()) return;
    }
}

// A save killed once it has noted itself in its journal leaves the repair
// to the next read-write open; that repair killed at any write is made
// again by the open after it.
TEST_F(RebuildKillSweepTest, RepairAfterAKilledSaveKilledAtAnyWrite) {
    const Files whole = Snapshot();
    auto journalled = [&] {
        for (const auto& [name, bytes] : Snapshot())
            if (name.find(".wsv-") != std::string::npos && bytes.size() >= 16) return true;
        return false;
    };
    Files killed;
    for (uint64_t at = 1; killed.empty(); ++at) {
        ASSERT_LT(at, 100u) << "no kill of the save leaves a journal";
        const std::string answer = RunFrom(whole, [&] { Open(); }, [&] { SaveNew(OwnWord(100) + " KILLED"); }, at);
        ASSERT_EQ(answer, "crashed");
        if (journalled()) killed = Snapshot();
    }
    Sweep(killed, [] {}, [&] { Open(); });
}

}  // namespace
