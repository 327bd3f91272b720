// Quick updates merged into an update volume of the same structure: what
// the merged volume holds afterwards, the 2000-document limit, and merges
// that fail half way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/MergeProbe.h"
#include "docmodel/DeltaField.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/RaisedBy.h"

namespace update_test {
namespace {

namespace fs = std::filesystem;

// The raw bytes of the number's record in the volume ("" without one).
std::string RecordBytes(DataBaseVolume* volume, uint32_t number) {
    MainKeyIndex::Entry entry{};
    {
        // The lock covers the lookup alone and is released before the record is read.
        MainKeyReadLock lock(*volume->GetMainKey());
        if (!volume->GetMainKey()->FindEntry(number, entry) || entry.block == MainKeyIndex::kNoRecord) return "";
    }
    DataBaseVolumeIO record(volume, entry.block, 'C', DataBaseVolumeIO::Frame::kRead);
    std::string bytes(record.Length(), '\0');
    record.Read(bytes.data(), record.Length());
    // The check value is appended so that comparing two results compares the stored check as well
    // as the bytes.
    return bytes + "/" + std::to_string(record.Check());
}

// Reads the record straight from the given volume, to see the form in which it is stored there.
// The number must have a record in that volume, as the result of the lookup is not tested.
bool HasDeltaField(DataBase& db, DataBaseVolume* volume, uint32_t number) {
    MainKeyIndex::Entry entry{};
    {
        MainKeyReadLock lock(*volume->GetMainKey());
        volume->GetMainKey()->FindEntry(number, entry);
    }
    Doc doc(&db);
    DataBaseVolumeIODoc record(volume, entry.block);
    doc.ReadFromRecord(record);
    return doc.FindFieldOfType(kDeltaFieldType) != nullptr;
}

// A test calls OpenWithTarget, then MakeUpdate for the package, then Apply, and looks at the
// result through NameOf and Target. The probe, where set, is called with a stage number during the
// merge and makes it fail there by throwing.
class MergeTest : public UpdateTest {
protected:
    void TearDown() override {
        // The probe is global; left in place, it would fire in the merges of later tests.
        SetMergeProbe(nullptr);
        UpdateTest::TearDown();
    }

    // The main volume, the update volume T.udb attached from the folder and
    // a plain volume after it.
    void OpenWithTarget() {
        OpenMain();
        // 100 and 104 are also in the update, 301 is deleted by it, and 300 is untouched by it and
        // has to survive the merge.
        MakeVolume(Upd("T.udb"), {Description(4000, "4", Day(1, 11), {10}), Plain(100, "T 100"),
                                   Plain(104, "T 104"), Plain(300, "T only"), Plain(301, "T gone")});
        // The file must exist before this call, which attaches the update volumes it finds in the
        // folder.
        AttachUpdateVolumes(database.get());
        MakeVolume(Path("user.db4"), {});
        // A volume after the target makes its move visible: T.udb starts at position 1 and ends
        // last after a merge.
        database->AddVolume(Path("user.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        ASSERT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4", "T.udb", "user.db4"}));
    }

    // The operative update: a description, 100 replaced and 102 new (both
    // with a delta field on main's 101), 104 replaced by a delta whose base
    // no database holds, 301 and 103 deleted.
    std::string MakeUpdate() {
        // 900 exists in this helper volume alone, and the helper is not added to the test's main
        // database. A delta based on 900 can thus be made here but not resolved there.
        MakeVolume(Path("helper.db4"), {Plain(900, "helper")});
        MakeUpdateVolumeFile(Path("u.db4"));
        {
            // The block closes this database, and with it u.db4, before MakeUpo packs the file.
            DataBase db;
            db.AddVolume(Path("main.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
            db.AddVolume(Path("helper.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
            db.AddVolume(Path("u.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            // Position 2 is u.db4, the third volume added and the only writable one.
            DataBaseVolume* u = db.GetVolume(2);
            Store(db, Description(5000, "5", Day(2, 1), {10}), u);
            // 301 and 103 are stored first so that the deletions below find a copy in the update
            // volume and leave marks there.
            Store(db, Plain(301, "x"), u);
            Store(db, Plain(103, "x"), u);
            auto withDelta = [&](uint32_t number, const char* name, uint32_t base) {
                Doc baseDoc(&db);
                baseDoc.Read(base);
                Doc doc(&db);
                doc.SetArea(kPlainArea);
                doc.SetNumber(number);
                doc.SetStringField(kName, name);
                auto delta = std::make_unique<DeltaField>(baseDoc, 2);
                // The name is left out of the delta because the document carries its own in kName.
                delta->AddExclusion(kStringFieldType, kName);
                doc.AddField(delta.get());
                // The document owns the delta once AddField has returned; until then the pointer
                // frees it if something throws.
                delta.release();
                doc.BeginSave(nullptr, u, Doc::LockNumber::kYes);
                doc.Store(nullptr);
                doc.EndSave();
            };
            withDelta(100, "U 100", 101);
            withDelta(102, "U 102", 101);
            withDelta(104, "U 104", 900);
            DeleteDocument(301, &db, nullptr, nullptr, 0);
            DeleteDocument(103, &db, nullptr, nullptr, 0);
        }
        return MakeUpo("OPER2.UPO", Path("u.db4"), "OPER2.DB4");
    }

    std::string Apply(const std::string& upo) {
        NUpdArray list;
        list.Append("OPER2.UPO", 0, 0, NUpdInfo::kQuickUpdate);
        // The result is 1 in the failing merges too, so it does not tell success from failure; the
        // error text in the list entry does.
        EXPECT_EQ(ApplyQuickUpdate(nullptr, upo.c_str(), list[0], 1, database.get()), 1);
        // Copied into a string because the list ends with this function. No error gives "".
        return list[0].error ? list[0].error : "";
    }

    // Looks the volume up by name because its position changes with a merge, and gives nullptr
    // once the volume has been taken out of the database.
    DataBaseVolume* Target() {
        for (uint32_t i = 0; i < database->VolumeCount(); ++i)
            if (VolumeNames()[i] == "T.udb") return database->GetVolume(i);
        return nullptr;
    }

    // Every document the target's main key lists reads, and its indexes are sound.
    void ExpectConsistent() {
        DataBaseVolume* t = Target();
        // Ends this helper alone; the calling test goes on after the failure.
        ASSERT_NE(t, nullptr);
        UnsortCore<uint32_t> findings;
        EXPECT_TRUE(t->CheckIndexes(findings));
        EXPECT_EQ(findings.Count(), 0u);
        DocArray present;
        {
            // The set is gathered under the lock, which is released before the documents are read
            // below.
            MainKeyReadLock lock(*t->GetMainKey());
            present = t->GetMainKey()->PresentSet();
            present.Intersect(present);
        }
        for (uint32_t i = 0; i < uint32_t(present.Count()); ++i) {
            const uint32_t n = present.GetAt(i);
            const std::string name = NameOf(n);
            // NameOf turns a failed read into "error" and its code. Code 603 is accepted here;
            // another error means that the main key lists a document that cannot be read.
            EXPECT_TRUE(name.rfind("error", 0) != 0 || name == "error 603") << n << ": " << name;
        }
    }
};

TEST_F(MergeTest, MergedVolumeHoldsTheUpdateAndGoesLast) {
    OpenWithTarget();
    const std::string upo = MakeUpdate();
    std::string newRecord;
    {
        VolumeHandle u(Path("u.db4").c_str(), OpenAccess::kReadOnly, 0);
        // Read before the merge, and the handle is closed at the end of the block, so the record
        // can be compared with the target's copy later.
        newRecord = RecordBytes(u.Get(), 102);
    }
    ASSERT_FALSE(newRecord.empty());
    EXPECT_EQ(Apply(upo), "");
    EXPECT_FALSE(folder.Exists("OPER2.UPO"));
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4", "user.db4", "T.udb"}));
    // The iterators differ while operup has an entry, so this says that the folder is not empty.
    // The next check says that the update did not become a volume of its own there.
    EXPECT_EQ(fs::directory_iterator(folder.HostPath("operup")) == fs::directory_iterator(), false);
    EXPECT_FALSE(folder.Exists("operup/OPER2.udb"));
    DataBaseVolume* t = Target();
    EXPECT_EQ(NameOf(100), "U 100");
    // 100 replaces a document the target already had, while 102 is new to it. The checks keep
    // these two ways of storing apart: 100 loses its delta field, 102 keeps it along with the
    // identical bytes.
    EXPECT_FALSE(HasDeltaField(*database, t, 100));  // stored whole
    EXPECT_EQ(RecordBytes(t, 102), newRecord);       // copied byte for byte
    EXPECT_TRUE(HasDeltaField(*database, t, 102));
    EXPECT_EQ(NameOf(102), "U 102");
    EXPECT_EQ(NameOf(104), "main 104");  // no base for the delta: the target forgets 104
    EXPECT_EQ(NameOf(301), "error 603");
    DocArray wanted, existing;
    wanted.Insert(103);
    database->SelectExistingDocuments(existing, wanted);
    EXPECT_EQ(existing.Count(), 0);  // the deletion mark hides main's 103
    EXPECT_EQ(NameOf(300), "T only");
    EXPECT_EQ(NameOf(5000), "description 5000");
    ExpectConsistent();
}

TEST_F(MergeTest, AMergeFailingHalfWayIsRebuilt) {
    OpenWithTarget();
    const std::string upo = MakeUpdate();
    SetMergeProbe([](int stage) {
        if (stage == 1) ThrowError(kErrInternal, 77);
    });
    EXPECT_NE(Apply(upo), "");
    // A successful merge deletes the package; after a failure it has to remain.
    EXPECT_TRUE(folder.Exists("OPER2.UPO"));
    ASSERT_NE(Target(), nullptr);
    ExpectConsistent();
    // The replacement of 100 had been made when the probe threw, and the rebuilt volume keeps it
    // along with the untouched 300.
    EXPECT_EQ(NameOf(100), "U 100");
    EXPECT_EQ(NameOf(300), "T only");
}

TEST_F(MergeTest, AFailedRebuildTakesTheTargetOut) {
    OpenWithTarget();
    const std::string upo = MakeUpdate();
    // Static so that the probe can use it without capturing. It is assigned separately, so that a
    // repeated run in one process gets the path of its own folder.
    static std::string unpacked;
    unpacked = Upd("T.udb") + ".unpacked";
    SetMergeProbe([](int stage) {
        if (stage != 2) return;
        File blocker;
        // A file already standing under the name the rebuild needs makes the rebuild fail, after
        // the error below has made the merge fail.
        blocker.Create(unpacked.c_str(), 1);
        blocker.Close();
        ThrowError(kErrInternal, 78);
    });
    EXPECT_NE(Apply(upo), "");
    EXPECT_TRUE(folder.Exists("OPER2.UPO"));
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4", "user.db4"}));
    // With the target out of the database, main's own copy of 100 shows again.
    EXPECT_EQ(NameOf(100), "main 100");
    fs::remove(folder.HostPath("operup/T.udb.unpacked"));
}

TEST_F(MergeTest, AnotherProcessHoldingTheAllocationMapRefusesTheMerge) {
    OpenWithTarget();
    const std::string upo = MakeUpdate();
    const std::string target = Upd("T.udb");
    {
        ChildProcess child([&](ChildProcess::Link& link) {
            DataBaseVolume v;
            v.OpenFile(target.c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
            AllocationMapLock lock(v.AllocationMap());
            // Sent after the lock is taken, so once WaitReady succeeds the map is known to be
            // held.
            link.Ready();
            link.WaitRelease();
            return std::string("released");
        });
        ASSERT_TRUE(child.WaitReady());
        EXPECT_EQ(Apply(upo), "Sharing violation");
        EXPECT_TRUE(folder.Exists("OPER2.UPO"));
    }
    // Nothing of the update reached the target.
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4", "T.udb", "user.db4"}));
    // The old name and the absent 5000 show that the merge was refused before it changed anything.
    EXPECT_EQ(NameOf(100), "T 100");
    EXPECT_EQ(NameOf(5000), "error 603");
    ExpectConsistent();
    // Once the other process is gone the same file merges.
    EXPECT_EQ(Apply(upo), "");
    EXPECT_EQ(NameOf(100), "U 100");
    ExpectConsistent();
}

// --- The 2000-document limit ---

class MergeLimitTest : public UpdateTest {
protected:
    // Quick-update volume files of 2000 and 2001 present documents, made once.
    static const std::string& UpdateOf(int documents) {
        // Keeps the file bytes by document count for the whole process, so the slow filling runs
        // once for each size. The files themselves go with their scratch folder.
        static std::map<int, std::string> made;
        auto& bytes = made[documents];
        if (bytes.empty()) {
            TestFolder scratch;
            const std::string path = scratch.SystemPath("u.db4");
            MakeUpdateVolumeFile(path);
            DataBase db;
            db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            Store(db, Description(5000, "5", Day(2, 1), {10}));
            // The description counts as a document, so the loop starts at 1: for 2000 it adds 1999
            // plain ones, numbered 10001 to 11999.
            for (int k = 1; k < documents; ++k) Store(db, Plain(uint32_t(10000 + k), "n"));
            // Detaches the volume before its file is read back.
            db.RemoveVolume(0);
            bytes = patch_test::ReadFile(path);
        }
        return bytes;
    }
    void Run(int documents, bool merged) {
        OpenMain();
        MakeVolume(Upd("T.udb"), {Plain(100, "T 100")});
        AttachUpdateVolumes(database.get());
        folder.Write("u.db4", UpdateOf(documents));
        NUpdArray list;
        list.Append("q.upo", 0, 0, NUpdInfo::kQuickUpdate);
        ApplyQuickUpdate(nullptr, MakeUpo("q.upo", Path("u.db4"), "OPER3.DB4").c_str(), list[0], 1, database.get());
        EXPECT_EQ(list[0].error, nullptr) << list[0].error;
        // Merged, the update leaves main and T.udb, two volumes; otherwise it is attached as a
        // third, in its own file under operup.
        EXPECT_EQ(VolumeNames().size(), merged ? 2u : 3u) << documents;
        EXPECT_EQ(folder.Exists("operup/OPER3.udb"), !merged) << documents;
        // The last number stored, 11999 for 2000 documents and 12000 for 2001, shows that the
        // update arrived to its end either way.
        EXPECT_EQ(NameOf(uint32_t(10000 + documents - 1)), "n");
    }
};

// The limit is inclusive: 2000 still merges, and one more makes a volume of its own.
TEST_F(MergeLimitTest, TwoThousandDocumentsMerge) { Run(2000, true); }
TEST_F(MergeLimitTest, TwoThousandAndOneStayAVolume) { Run(2001, false); }

}  // namespace
}  // namespace update_test
