// The copy by razdels over three volumes, razdel 500 in b and 501 in c:
// where each listed document ends, what the progress and the error
// function see, the repair of razdel links, and the keyed copies.
#include <functional>

#include "ListFixture.h"
#include "admin/VolumeDocFuns.h"
#include "admin/VolumeDocs.h"
#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/documents/DocKinds.h"
#include "database/fields/StringField.h"
#include "testsupport/ChildProcess.h"

namespace list_test {
namespace {

// The document steps a run reports (the index flushes report 9014 too).
struct Steps : DataBaseYield {
    // Keeps the steps of kind 0 only, as text like 0:1/4, so a whole run can be compared with one
    // list.
    void Progress(uint32_t kind, uint32_t done, uint32_t total) override {
        if (kind == 0) seen.push_back(std::to_string(kind) + ":" + std::to_string(done) + "/" + std::to_string(total));
    }
    std::vector<std::string> seen;
};

class RazdelCopyTest : public ListTest {
protected:
    // 100 links both razdels; 101 links none and has copies in b and c; 102
    // (area 1) and 103 (with a date) link 500.
    void Fill() {
        // The last argument of Put is the position of the volume, 0 for a when left out, so only
        // 101 starts with copies in b and c.
        Put({100, kPlain, "both", {kRazdelB, kRazdelC}});
        Put({101, kPlain, "none"});
        Put({101, kPlain, "none in b"}, 1);
        Put({101, kPlain, "none in c"}, 2);
        Put({102, kActs, "act", {kRazdelB}});
        Put({103, kPlain, "dated", {kRazdelB}, {}, {{kDay, MakePackedDate(2020, 5, 6)}}});
    }
};

TEST_F(RazdelCopyTest, EachDocumentEndsInTheVolumesOfItsRazdelsAndLeavesTheOthers) {
    Open();
    Fill();
    Steps steps;
    CopyDocsToRazdelVolumes(*database, &steps, Set({100, 101, 102, 103}), nullptr);
    const struct {
        uint32_t number;
        const char* holdings;  // a b c
    } cases[] = {
        {100, "rrr"},  // both razdels, and the original in a
        {101, "r--"},  // no razdel: gone from b and c with its entries, a keeps it
        {102, "rr-"},
        {103, "rr-"},
    };
    // Holdings gives one letter per volume in the order a, b, c: r for a record, m for a deletion
    // mark and - for nothing.
    for (const auto& c : cases) EXPECT_EQ(Holdings(c.number), c.holdings) << c.number;
    // A copy of an area 1 document gets today's date in kWhen; the copy of 103 below gets none and
    // keeps its own kDay.
    EXPECT_EQ(Values(*CopyIn(1, 102), kDateFieldType, kWhen), std::vector<uint32_t>{TodayPacked()}) << "area 1";
    auto dated = CopyIn(1, 103);
    EXPECT_TRUE(Values(*dated, kDateFieldType, kWhen).empty()) << "other areas keep their fields";
    EXPECT_EQ(Values(*dated, kDateFieldType, kDay), std::vector<uint32_t>{MakePackedDate(2020, 5, 6)});
    const std::vector<std::string> pass = {"0:1/4", "0:2/4", "0:3/4", "0:4/4"};
    // The run goes over the four documents twice, and each pass counts from 1 again.
    std::vector<std::string> twice = pass;
    twice.insert(twice.end(), pass.begin(), pass.end());
    EXPECT_EQ(steps.seen, twice);
}

TEST_F(RazdelCopyTest, FailuresGoToTheErrorFunctionOrEndTheRun) {
    Open();
    Fill();
    // Another process edits 100: its number is locked in volume a.
    ChildProcess other(folder, Path("a.db4"), kDocumentLock | 100, 1);
    // Without the lock in place 100 would be copied like any other document, and the checks below
    // would mean nothing.
    ASSERT_TRUE(other.Ready());
    std::vector<std::pair<uint32_t, int32_t>> failed;
    CopyDocsToRazdelVolumes(*database, nullptr, Set({100, 103}),
                            [&](uint32_t n, const Error& e) { failed.push_back({n, e.Code()}); });
    // The locked document fails once in each of the two passes, so the function hears of it twice.
    EXPECT_EQ(failed, (std::vector<std::pair<uint32_t, int32_t>>{{100, 610}, {100, 610}}));
    EXPECT_EQ(Holdings(103), "rr-") << "the walk went on";
    EXPECT_EQ(Holdings(100), "r--");

    Put({104, kPlain, "later", {kRazdelB}});
    // With no error function the first failure leaves the call as an exception. 100 comes before
    // 104 in the set, so 104 is never copied.
    EXPECT_EQ(CodeOf([&] { CopyDocsToRazdelVolumes(*database, nullptr, Set({100, 104}), nullptr); }), 610);
    EXPECT_EQ(Holdings(104), "r--") << "the first failure ended the run";
}

TEST_F(RazdelCopyTest, WithoutRazdelsNothingIsStoredAndNoProgressIsSeen) {
    Open(false);
    Put({100, kPlain, "both", {kRazdelB}});
    Put({100, kPlain, "copy"}, 1);
    Steps steps;
    CopyDocsToRazdelVolumes(*database, &steps, Set({100}), nullptr);
    // The copy in b survives as well: with no razdel in the volumes, nothing is removed either.
    EXPECT_EQ(Holdings(100), "rr-");
    EXPECT_TRUE(steps.seen.empty());
}

TEST_F(RazdelCopyTest, FindRazdelsMergesTheLinksOfEveryCopy) {
    Open();
    Put({100, kPlain, "a", {kRazdelB}});
    Put({100, kPlain, "b", {kRazdelC}}, 1);
    Put({101, kPlain, "same", {kRazdelB}});
    Put({101, kPlain, "same", {kRazdelB}}, 2);
    DocArray changed;
    // Document 100 links kRazdelB in one copy and kRazdelC in the other, so the merged links
    // differ from what is stored and it is written. Both copies of 101 hold the same link, so it
    // stays out of changed.
    FindRazdels(*database, nullptr, Set({100, 101}), changed);
    EXPECT_EQ(changed.Count(), 1);
    EXPECT_TRUE(changed.Contains(100));
    Doc current(database.get());
    current.Read(100);  // the copy in b is the current one
    EXPECT_EQ(Values(current, kLinkFieldType, kRazdel), (std::vector<uint32_t>{kRazdelB, kRazdelC}));
    EXPECT_EQ(Holdings(101), "r-r") << "nothing changed, nothing stored";
}

TEST_F(RazdelCopyTest, KeyedCopiesTakeTheAreaAndItsLinkTargets) {
    Open(false);
    // 300 and 301 are keyed in area 10 of a; 301 cites 400 of area 20.
    Put({300, kPlain, "x"});
    Put({301, kPlain, "y", {}, {{kCites, 400}}});
    Put({400, kOther, "target"});
    Put({401, kOther, "not cited"});
    // The answer is a document number, not a count: three documents are copied and 300 comes back.
    // It is 0 when the key finds nothing.
    EXPECT_EQ(CopyVolumeDocsByKey(Volume(1), Volume(0), kPlain, kCites, *database), 300u);
    // Read in threes: 300, 301 and the cited 400 are now in a and b, while 401, of the same area
    // but not cited, stays in a alone.
    EXPECT_EQ(Holdings(300) + Holdings(301) + Holdings(400) + Holdings(401), "rr-rr-rr-r--");
    EXPECT_EQ(CopyVolumeDocsByKey(Volume(2), Volume(0), kActs, 0, *database), 0u) << "area 1 keys nothing";
    EXPECT_EQ(CopyVolumeDocsByKey(Volume(2), Volume(0), 77, 0, *database), 0u) << "no index";

    // Deletion follows the links as the copy did, so 400 is marked in b together with 300 and 301;
    // the records in a are untouched.
    DeleteVolumeDocsByKey(Volume(1), kPlain, kCites, *database);
    EXPECT_EQ(Holdings(300) + Holdings(301) + Holdings(400), "rm-rm-rm-") << "deletion marks stay";

    // Starts at a value other than 0, so the check below proves that the call sets it.
    uint32_t sourceRazdel = 7;
    EXPECT_EQ(CreateRazdelDocument(Volume(2), Volume(0), 300, "", sourceRazdel, *database), 0u);
    EXPECT_EQ(sourceRazdel, 0u);
    // Volume c is still empty at this point because both copies into it found nothing.
    EXPECT_EQ(Volume(2)->GetMainKey()->PresentSet().Count(), 0) << "an empty title writes nothing";
    const uint32_t made = CreateRazdelDocument(Volume(2), Volume(0), 300, "new razdel", sourceRazdel, *database);
    ASSERT_NE(made, 0u);
    auto razdel = CopyIn(2, made);
    EXPECT_EQ(razdel->Area(), razdels::kArea);
    EXPECT_EQ(Text(*razdel, kName), "new razdel");
    // The new razdel document links back to the first copied document given in the call.
    EXPECT_EQ(Values(*razdel, kLinkFieldType, razdels::kFirstCopied), std::vector<uint32_t>{300});
}

TEST_F(RazdelCopyTest, ReadFromSourceAndTheSavingVolumes) {
    Open(false);
    Put({100, kPlain, "in a"});
    Put({100, kPlain, "in b"}, 1);
    // CopyIn reads from the volume asked for, although b holds a later copy of the same number. A
    // volume without the document raises 603.
    EXPECT_EQ(Text(*CopyIn(0, 100), kName), "in a");
    EXPECT_EQ(CodeOf([&] { CopyIn(2, 100); }), 603);
    CopyVolumeDoc doc(database.get());
    doc.SetNumber(100);
    // With no target set, the volume is the one that holds the current copy, here b.
    EXPECT_EQ(doc.VolumeForSave(), Volume(1)) << "0xFFFF saves as Doc does";
    // The target is a volume number and not a position, so it is looked up from position 2 first.
    doc.SetTargetVolumeNumber(uint16_t(database->VolumeNumberAt(2)));
    EXPECT_EQ(doc.VolumeForSave(), Volume(2));
    // No open volume has the number 9, so there is no volume to save in, and BeginSave then raises
    // 695.
    doc.SetTargetVolumeNumber(9);
    EXPECT_EQ(doc.VolumeForSave(), nullptr);
    doc.SetArea(kPlain);
    EXPECT_EQ(CodeOf([&] { doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes); }), 695);
    DataBase empty;
    CopyVolumeDoc none(&empty);
    EXPECT_EQ(none.VolumeForSave(), nullptr);
}

}  // namespace
}  // namespace list_test
