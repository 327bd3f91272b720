// The index check names the blocks a killed save or rebuild left in use with
// nothing reaching them, without calling the volume damaged; Pack frees them.
#include <functional>

#include "KillSweepFixture.h"

namespace {

using namespace kill_sweep;

// Runs the index check on a volume in two situations: after ordinary saves, a deletion and a Pack,
// where no block may be left over, and after a child process was killed at each of its writes in
// turn. Both tests go through Unreached, which also checks the report itself. In the kill sweep
// each round runs the child, opens the database, checks, packs, checks again and closes.
class UnreachedBlocksTest : public KillSweepTest {
protected:
    UnreachedBlocksTest() { documents = 16; }

    // The whole report is returned so that callers can compare its count; a failed expectation
    // here does not stop the caller.
    DataBaseVolume::UnreachedBlocks Unreached(DataBase& db, bool expectSound = true) {
        UnsortCore<uint32_t> findings;
        DataBaseVolume::UnreachedBlocks unreached;
        EXPECT_EQ(db.GetVolume(0)->CheckIndexes(findings, &unreached), expectSound) << findings.Count();
        EXPECT_TRUE(unreached.known);
        // The count is the full total, while the list stops at kListed entries.
        EXPECT_EQ(unreached.listed, std::min(unreached.count, DataBaseVolume::UnreachedBlocks::kListed));
        // Strictly rising numbers also mean that no block is listed twice.
        for (uint32_t i = 1; i < unreached.listed; ++i) EXPECT_LT(unreached.first[i - 1], unreached.first[i]);
        return unreached;
    }
};

TEST_F(UnreachedBlocksTest, SoundVolumeHasNoneBeforeAndAfterPack) {
    DataBase& db = Open();
    EXPECT_EQ(Unreached(db).count, 0u);
    // New versions and a deletion free what they replace.
    for (int i = 0; i < 4; ++i) {
        Doc doc(database.get());
        doc.Read(Nth(saved, i));
        doc.SetStringField(kName, (OwnWord(uint32_t(i)) + " AGAIN").c_str());
        Save(doc);
    }
    DeleteDocument(Nth(saved, 5), &db, nullptr, nullptr, 0);
    SaveNew(OwnWord(200) + " NEW", saved.begin()->first);
    EXPECT_EQ(Unreached(db).count, 0u);
    db.GetVolume(0)->Pack(&db, nullptr, nullptr);
    EXPECT_EQ(Unreached(db).count, 0u);
    database.reset();
    EXPECT_EQ(Unreached(Open()).count, 0u);
    database.reset();
}

TEST_F(UnreachedBlocksTest, KilledSavesAndRebuildsLeaveBlocksThatPackFrees) {
    const uint32_t first = saved.begin()->first;
    const struct {
        const char* what;
        std::function<void(DataBase&)> op;
    } cases[] = {
        {"new document", [&](DataBase&) { SaveNew(OwnWord(100) + " NEW", first); }},
        {"new version",
         [&](DataBase&) {
             Doc doc(database.get());
             doc.Read(Nth(saved, 3));
             doc.SetStringField(kName, (OwnWord(3) + " CHANGED").c_str());
             Save(doc);
         }},
        {"main key rebuild",
         [](DataBase& db) { db.GetVolume(0)->RebuildIndex(&db, nullptr, volume_format::kVolumeArea, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string full = RunChild(c.op, 0);
        // With 0 the child runs to its end and answers with its number of writes: "done 12" gives
        // kill points 1 to 12.
        ASSERT_EQ(full.rfind("done ", 0), 0u) << full;
        const uint64_t writes = std::stoull(full.substr(5));
        uint32_t named = 0;
        for (uint64_t at = 1; at <= writes; ++at) {
            SCOPED_TRACE("killed at write " + std::to_string(at));
            ASSERT_EQ(RunChild(c.op, at), "crashed");
            DataBase& db = Open();
            const DataBaseVolume::UnreachedBlocks left = Unreached(db);
            // Counts kill points, not blocks: one that leaves five blocks adds 1.
            if (left.count) ++named;
            db.GetVolume(0)->Pack(&db, nullptr, nullptr);
            EXPECT_EQ(Unreached(db).count, 0u);
            database.reset();
            // Failed expectations do not end the test by themselves, so the sweep stops here at
            // the first bad kill point.
            if (HasFailure()) return;
        }
        // Not every kill point leaves some; some do, and each was named.
        EXPECT_GT(named, 0u) << "of " << writes;
        std::printf("%s: %u of %llu kill points left unreached blocks\n", c.what, named,
                    static_cast<unsigned long long>(writes));
    }
}

}  // namespace
