// The "DataBase" and "Volume" script objects over volumes made by the test:
// the set, opening and creating volumes with their scripts, the header
// fields, index checks and rebuilds, the structure objects and word
// look-ups.
#include <fstream>
#include <string>

#include "ScriptDataBaseFixture.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "script/GlobalVars.h"

namespace {

using namespace scriptdb;

// Runs script source against a database of small volumes and checks both the script's answer and
// what the C++ volumes and the files show afterwards. Prepare makes the set and the run, Text
// gives a script's result as text, and Fails gives its error code. Script variables such as v, w
// and db outlive the call that sets them, so the calls within a test build on each other and can't
// be reordered. Notes from the volumes' own scripts gather in gNotes, which tells when a start-up
// or shutdown ran.
class DataBaseObjTest : public ScriptDataBaseTest {
protected:
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        CreateGlobalScope();
    }
    void TearDown() override {
        // The run goes first because it was built on the raw database pointer and uses the global
        // scope.
        run.reset();
        ReleaseGlobalScope();
        ScriptDataBaseTest::TearDown();
    }

    // Volumes a.db4 ("A") and b.db4 ("B") in the test's database, each with
    // scripts that note their runs; a run over that database.
    void Prepare() {
        // The volumes are opened before their scripts are saved, so Prepare itself leaves no "up"
        // note and gNotes starts empty.
        Open({MakeScriptVolume("a.db4", "A"), MakeScriptVolume("b.db4", "B")});
        for (uint32_t i = 0; i < 2; ++i) {
            Save(kScripts, "startup", "TestNote('up ' + this.name);", database->GetVolume(i));
            Save(kScripts, "shutdown", "TestNote('down ' + this.name);", database->GetVolume(i));
        }
        run = std::make_unique<SourceRun>(database.get());
    }
    std::string Text(const std::string& source) { return run->Text(source); }
    int32_t Fails(const std::string& source) { return run->Fails(source); }

    std::unique_ptr<SourceRun> run;
};

TEST_F(DataBaseObjTest, IndexingEnumeratingAndRemovingVolumes) {
    Prepare();
    EXPECT_EQ(Text("db = TestBase(); s = ''; for (i in db) s = s + i + ':' + db[i].name + ' '; return s;"), "0:A 1:B ");
    // An index past the end reads as null and raises no error.
    EXPECT_EQ(Text("return db[2] == null;"), "True");
    EXPECT_EQ(Text("v = db[1]; return v.id;"), std::to_string(database->VolumeNumber(database->GetVolume(1))));
    EXPECT_EQ(Text("return v.DataBase.isVolumsLocked;"), "False");

    // Removing a volume runs its "shutdown" but doesn't destroy the script object: v still knows
    // its name, while its id and DataBase read as null from here on.
    EXPECT_EQ(Text("db.Remove(v); return v.name;"), "B");
    EXPECT_EQ(gNotes, "down B");
    EXPECT_EQ(database->VolumeCount(), 1u);
    EXPECT_EQ(Text("return (v.id == null) + ' ' + (v.DataBase == null) + ' ' + (db[1] == null);"), "True True True");
    EXPECT_EQ(Text("db.Remove(v); return 1;"), "1");  // outside the set: left alone
    EXPECT_EQ(gNotes, "down B");
    EXPECT_EQ(Fails("db.Remove(5);"), kErrCannotCast);
}

TEST_F(DataBaseObjTest, OpenedVolumesOwnTheirPlaceAndScriptDatabasesRunNoScripts) {
    Prepare();
    // This removal from C++ leaves no "down B" note, which is why the note checked after the Open
    // below is "up B" alone.
    database->RemoveVolume(1);
    const std::string b = Quoted(Path("b.db4"));
    EXPECT_EQ(Text("w = TestBase().Open(" + b + ", true); return w.name + ' ' + w.readOnly;"), "B False");
    EXPECT_EQ(gNotes, "up B");
    ASSERT_EQ(database->VolumeCount(), 2u);
    // One comparison checks two bits: permanent must be set and read-only must be clear.
    EXPECT_EQ(database->GetVolume(1)->Flags() & (kVolumePermanent | kVolumeReadOnly), uint32_t(kVolumePermanent));
    // Nothing but w holds the opened volume, so clearing it takes the volume out of the set and
    // runs its shutdown.
    EXPECT_EQ(Text("w = null; return 1;"), "1");
    EXPECT_EQ(gNotes, "up B,down B");
    EXPECT_EQ(database->VolumeCount(), 1u);

    // Read-only unless asked; the start-up can be left out.
    EXPECT_EQ(Text("w = TestBase().Open(" + b + ", false, true, false); return w.readOnly;"), "True");
    EXPECT_EQ(database->GetVolume(1)->Flags() & kVolumeUpdate, uint32_t(kVolumeUpdate));
    EXPECT_EQ(Text("w = null; return 1;"), "1");
    // The second opening added no "up B", yet its release still ran the shutdown: leaving out the
    // start-up doesn't silence the other script.
    EXPECT_EQ(gNotes, "up B,down B,down B");

    // A database of the script's own has no scope for volume scripts.
    gNotes.clear();
    EXPECT_EQ(Text("nd = new DataBase(); x = nd.Open(" + b + "); return x.name + nd[0].name;"), "BB");
    // The file is opened again while x still holds the removed volume, and then the database is
    // let go before the volumes, so volume objects must survive losing their database.
    EXPECT_EQ(Text("nd.Remove(x); y = nd.Open(" + b + "); nd = null; x = null; y = null; return 1;"), "1");
    EXPECT_EQ(gNotes, "");
    EXPECT_EQ(database->VolumeCount(), 1u);
}

TEST_F(DataBaseObjTest, OpenAndCreateRefuseWhatTheyCannotReach) {
    Prepare();
    const std::string longName = Quoted(std::string(300, 'x') + ".db4");
    struct Case {
        std::string source;
        int32_t code;
    };
    // Each refusal must leave the set as it was, so the loop checks for two volumes after every
    // case. A name too long and a missing file give the same code as other failed openings, while
    // an argument of the wrong type gives kErrCannotCast.
    const Case cases[] = {
        {"TestBase().Open(" + Quoted(Path("missing.db4")) + ");", kErrOpen},
        {"TestBase().Open(" + longName + ");", kErrOpen},
        {"TestBase().Create(" + longName + ", TestBase()[0]);", kErrCreate},
        {"TestBase().Create(" + Quoted(Path("c.db4")) + ", 1);", kErrCannotCast},
        // A file open in the set is not emptied.
        {"TestBase().Create(" + Quoted(Path("b.db4")) + ", TestBase()[0]);", kErrCreate},
        {"TestBase().Open();", kErrCannotCast},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fails(c.source), c.code) << c.source;
        EXPECT_EQ(database->VolumeCount(), 2u) << c.source;
    }
    // Run once more so that the error kept by the run is this one and not that of the last case;
    // its text must hold the whole 304-character name, uncut.
    EXPECT_EQ(Fails(cases[1].source), kErrOpen);
    EXPECT_EQ(std::string(run->error.Text()), std::string(300, 'x') + ".db4");
    EXPECT_FALSE(folder.Exists("c.db4"));
    EXPECT_EQ(Text("return TestBase()[1].name;"), "B");
    EXPECT_EQ(gNotes, "");
}

TEST_F(DataBaseObjTest, CreateTakesTheTemplatesStructureTitleMaximumAndOwnDocuments) {
    Prepare();
    DataBaseVolume* a = database->GetVolume(0);
    const uint32_t form = Save(kForms, "form", "", a);
    const uint32_t linkedAct = Save(kActs, "linked act", "", a);
    const uint32_t otherAct = Save(kActs, "other act", "", a);
    // The last argument ties the kind to linkedAct. Of the two acts, that one alone is expected in
    // the new volume; otherAct, which nothing here refers to, stays behind.
    const uint32_t kind = Save(kKinds, "kind", "", a, nullptr, linkedAct);
    EXPECT_EQ(Text("db = TestBase(); db[0].maxdoc = 5000; "
                   "c = db.Create(" + Quoted(Path("c.db4")) + ", db[0]); "
                   "return c.name + ' ' + c.maxdoc + ' ' + c.readOnly + ' ' + c.Struct[1003].Name;"),
              "A 5000 False Kinds");
    ASSERT_EQ(database->VolumeCount(), 3u);
    DataBaseVolume* c = database->GetVolume(2);
    uint32_t block;
    for (uint32_t copied : {form, linkedAct, kind}) EXPECT_TRUE(c->LocateDocument(copied, block)) << copied;
    EXPECT_FALSE(c->LocateDocument(otherAct, block));
    // Its scripts came along: leaving the set runs its own "shutdown".
    EXPECT_EQ(Text("c = null; return 1;"), "1");
    // The note says "A" because the copied script prints this.name and the new volume took the
    // template's title.
    EXPECT_EQ(gNotes, "down A");
    EXPECT_EQ(database->VolumeCount(), 2u);
    EXPECT_EQ(Title("c.db4"), "A");
}

TEST_F(DataBaseObjTest, NameAndMaximumAreWrittenOnlyWhereTheVolumeMayBeChanged) {
    Prepare();
    // Longer than a title may be: of these 200 characters the first 128 are kept.
    const std::string long200(200, 'n');
    EXPECT_EQ(Text("v = TestBase()[0]; v.name = '" + long200 + "'; v.maxdoc = 77; return v.name;"), long200.substr(0, 128));
    EXPECT_EQ(Text("return v.maxdoc;"), "77");
    EXPECT_EQ(Text("v.name = 'short'; return v.name + ' ' + v.toString();"), "short " + Path("a.db4"));
    EXPECT_EQ(Title("a.db4"), "short");

    DataBaseVolume* volume = database->GetVolume(0);
    const uint32_t flags = volume->Flags();
    // The header bytes as they stand after the allowed changes; comparing them later proves that a
    // refused assignment wrote nothing to the file.
    const std::string before = folder.Read("a.db4").substr(0, volume_format::kHeaderSize);
    struct Case {
        uint32_t flag;
        int32_t code;
        const char* member;
    };
    // The two flags are tried one at a time, since each has its own error code and its own script
    // member. The flags are put back at the end of each pass so that the second case isn't refused
    // for the first one's reason.
    for (const Case& c : {Case{kVolumeReadOnly, kErrNotModifiable, "readOnly"}, Case{0x200, kErrVolumeDenied, "noWriteAccess"}}) {
        volume->SetFlags(flags | c.flag);
        EXPECT_EQ(Text(std::string("return v.") + c.member + ";"), "True");
        EXPECT_EQ(Fails("v.name = 'changed';"), c.code);
        EXPECT_EQ(Fails("v.maxdoc = 1;"), c.code);
        EXPECT_EQ(folder.Read("a.db4").substr(0, volume_format::kHeaderSize), before);
        volume->SetFlags(flags);
    }
    EXPECT_EQ(Fails("v.maxdoc = 'x';"), kErrCannotCast);
    EXPECT_EQ(Fails("v.other = 1;"), kErrUnknownMethod);
}

TEST_F(DataBaseObjTest, TestIndexesFindsADamagedWordIndexAndTheRebuildsKeepThePlace) {
    const std::string path = MakeScriptVolume("a.db4", "A");
    Open({MakeScriptVolume("first.db4", "First"), path});
    for (int i = 0; i < 12; ++i) Save(kActs, ("word" + std::to_string(i) + " common text").c_str());
    BTree* words = database->GetVolume(1)->WordIndex();
    ASSERT_NE(words, nullptr);
    // The root is read under a read lock in a scope of its own, so the lock is gone before the
    // database is closed.
    uint32_t root;
    {
        BTreeReadLock lock(words);
        root = words->Root();
    }
    // Skips the block's frame and 40 bytes more, so the damage falls inside the root block's
    // content and not on its frame.
    const uint64_t at = database->GetVolume(1)->BlockOffset(root) + volume_format::kFrameSize + 40;
    // The volumes are closed before the file is edited by hand and opened afresh afterwards, so
    // the new run meets the damaged bytes.
    database.reset();
    {
        std::fstream file(folder.HostPath("a.db4"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(std::streamoff(at));
        // XOR with a non-zero mask changes the byte whatever it was. Reading has moved the file
        // position on, hence the second seek before the byte is put back.
        const char byte = char(file.get() ^ 0x5A);
        file.seekp(std::streamoff(at));
        file.put(byte);
    }
    Open({Path("first.db4"), path});
    run = std::make_unique<SourceRun>(database.get());
    const uint32_t flags = database->GetVolume(1)->Flags();
    DataBaseVolume* volume = database->GetVolume(1);
    // A damaged index is reported as an array, here starting with 65535 and 2; a volume with
    // nothing to report gives null, as the first volume does next.
    EXPECT_EQ(Text("v = TestBase()[1]; t = v.TestIndexes(); return t[0] + ',' + t[1];"), "65535,2");
    EXPECT_EQ(Text("return TestBase()[0].TestIndexes() == null;"), "True");

    EXPECT_EQ(Text("v.ReindexText(); return v.TestIndexes() == null;"), "True");
    // The rebuild must hand back the same volume object at the same index with the same flags, or
    // script objects such as v would lose their volume.
    EXPECT_EQ(database->GetVolume(1), volume);
    EXPECT_EQ(database->GetVolume(1)->Flags(), flags);
    EXPECT_EQ(Text("n = 0; function step(count, done, total) { n = n + 1; } v.Reindex(step); "
                   "return (n > 0) + ' ' + v.id + ' ' + (TestBase()[1].name == v.name);"),
              "True " + std::to_string(database->VolumeNumberAt(1)) + " True");
    EXPECT_EQ(Text("v.ReindexAttr(null, 10, 1); return v.TestIndexes() == null;"), "True");
    EXPECT_EQ(database->GetVolume(1)->Flags(), flags);

    // Refused before the volume leaves its set.
    EXPECT_EQ(Fails("v.Reindex(1);"), kErrCannotCast);
    EXPECT_EQ(Fails("v.Reindex(null, 1);"), kErrCannotCast);
    // Set from C++ to deny writing. The count of two after each refusal shows that the check comes
    // before the volume is taken out of the set.
    database->GetVolume(1)->SetFlags(flags | 0x200);
    for (const char* source : {"v.Reindex();", "v.ReindexText();", "v.ReindexAttr(null, 10, 1);"}) {
        EXPECT_EQ(Fails(source), kErrVolumeDenied) << source;
        EXPECT_EQ(database->VolumeCount(), 2u) << source;
    }
    database->GetVolume(1)->SetFlags(flags);
    // Without a database object there is no place to come back to.
    EXPECT_EQ(Fails("TestBase().Remove(v); v.ReindexText();"), kErrInternal);
}

}  // namespace
