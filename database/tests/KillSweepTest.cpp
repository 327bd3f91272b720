// A process killed at any write of a save, a re-save, a delete, a page split
// or a pack leaves a volume on which every save that returned reads back,
// is found through the word index, and whose indexes check clean.
//
// Each operation runs once in a child to count its writes, then once per
// write N in a child that the file layer ends at its Nth write; after each
// kill the parent reopens the volume and checks it.
#include "KillSweepFixture.h"
#include "core/FileReplacing.h"
#include "database/wordindex/WordPlaces.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kill_sweep;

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

namespace {

// A pack killed while it wrote its copy leaves the copy's partial file; the
// volume itself was not touched yet. The first process to open the volume
// alone removes it; while another has the volume open it stays (that pack
// may still be writing it).
TEST_F(KillSweepTest, ThePartialCopyOfAPackKilledWritingItGoesAtTheFirstOpenAlone) {
    {
        DataBase holder;
        holder.AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        folder.Write("v.db4.unpacked~", baseline.substr(0, baseline.size() / 2));
        Open();
        EXPECT_TRUE(folder.Exists("v.db4.unpacked~"));
        database.reset();
    }
    DataBase& alone = Open();
    EXPECT_FALSE(folder.Exists("v.db4.unpacked~"));
    EXPECT_FALSE(folder.Exists("v.db4.unpacked"));
    for (const auto& [number, name] : saved) EXPECT_EQ(NameOf(alone, number), name) << number;
}

}  // namespace

namespace {

// A pack or a word-index rebuild killed at its last write leaves the new
// word-places file it was writing beside the volume; the first process to
// open the volume alone removes it, and while another has the volume open
// it stays (that process may be writing it).
TEST_F(KillSweepTest, WhatAKilledRebuildLeftBesideTheVolumeGoesAtTheFirstOpenAlone) {
    // The search engine's builder of the file, as far as its writing goes:
    // the last thing a pack or a rebuild writes.
    struct Builder {
        Builder() {
            SetWordPlacesBuilder([](DataBaseVolume* volume, DataBase*) {
                WriteFileReplacing(
                    WordPlacesPath(volume).c_str(),
                    [](Stream& file, void*) {
                        const std::string bytes(5000, 'P');
                        file.Write(bytes.data(), uint32_t(bytes.size()));
                    },
                    nullptr);
            });
        }
        ~Builder() { SetWordPlacesBuilder(nullptr); }
    } builder;
    auto leftovers = [&] {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.HostPath("")))
            if (entry.path().filename().string().rfind("v.db4.wpl.~", 0) == 0) out.push_back(entry.path().string());
        return out;
    };
    const struct {
        const char* what;
        std::function<void(DataBase&)> op;
    } cases[] = {
        {"pack", [](DataBase& db) { db.GetVolume(0)->Pack(&db, nullptr, nullptr); }},
        {"word index rebuild", [](DataBase& db) { db.GetVolume(0)->RebuildWordIndex(&db, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string full = RunChild(c.op, 0);
        ASSERT_EQ(full.rfind("done ", 0), 0u) << full;
        const uint64_t writes = std::stoull(full.substr(5));
        // The file is written last of all, after the trees: the last writes.
        int left = 0;
        for (uint64_t at = writes; at > 0 && at + 12 > writes; --at) {
            SCOPED_TRACE("killed at write " + std::to_string(at));
            ASSERT_EQ(RunChild(c.op, at), "crashed");
            if (leftovers().empty()) continue;
            ++left;
            Open();
            EXPECT_TRUE(leftovers().empty());
            database.reset();
            Check(Outcome{0, "", ""}, at);
        }
        EXPECT_GT(left, 0);
    }
    {
        DataBase holder;
        holder.AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        folder.Write("v.db4.wpl.~4242-0", "being written");
        Open();
        EXPECT_FALSE(leftovers().empty());
        database.reset();
    }
    Open();
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
