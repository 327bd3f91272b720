// Compressing update volumes: which descriptions are superseded, what the
// packed volumes keep, volumes left without descriptions removed with their
// files, and the shares of the progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <string>
#include <vector>

#include "CompressUpdates.h"
#include "UpdateFixture.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "gui/MessageDialog.h"
#include "testsupport/RaisedBy.h"

namespace update_test {
namespace {

namespace headless = platform::headless;

// Compression asks for free disk space through the global function pointer compressFreeSpace. One
// test replaces it with a fake answer, so the real function is put back after each test, before
// the base fixture cleans up.
class CompressTest : public UpdateTest {
protected:
    void TearDown() override {
        compressFreeSpace = FreeSpaceForPath;
        UpdateTest::TearDown();
    }
};

// Each case builds a fresh main volume and its update volumes, compresses, then checks four
// things: the attached volumes, the files on disk, which text each document now reads as, and that
// the work began and ended once.
TEST_F(CompressTest, SupersededUpdatesLeaveTheUpdateVolumes) {
    struct Volume {
        const char* name;
        std::vector<DocSpec> docs;
    };
    // Each pair in names is a document number and what NameOf must give after compression. "main
    // 100" means the update's copy is gone and the main volume's shows through; "error 603" means
    // no volume holds the document any more.
    struct Case {
        const char* title;
        std::vector<Volume> volumes;  // oldest first
        std::vector<std::string> left;  // volumes after the compression
        std::vector<std::pair<uint32_t, std::string>> names;
    };
    // In the fourth case description 5000 is superseded, so a.udb goes with all it held. Document
    // 100 is still read from b.udb, whose current description 5001 lists it, while 101 falls back
    // to the main volume.
    const Case cases[] = {
        {"an equal date and number is current",
         {{"a.udb", {Description(5000, "3", Day(1, 10), {10}, {100}), Plain(100, "A 100")}}},
         {"main.db4", "a.udb"},
         {{100, "A 100"}, {5000, "description 5000"}}},
        {"an older date supersedes",
         {{"a.udb", {Description(5000, "3", Day(1, 9), {10}, {100}), Plain(100, "A 100")}}},
         {"main.db4"},
         {{100, "main 100"}, {5000, "error 603"}}},
        {"a lower number supersedes",
         {{"a.udb", {Description(5000, "4", Day(2, 1), {11}, {100}), Plain(100, "A 100")}}},
         {"main.db4"},
         {{100, "main 100"}}},
        {"a document listed again by a later current description stays",
         {{"a.udb", {Description(5000, "2", Day(1, 5), {10}, {100, 101}), Plain(100, "A 100"), Plain(101, "A 101")}},
          {"b.udb", {Description(5001, "4", Day(2, 1), {10}, {100}), Plain(100, "B 100")}}},
         {"main.db4", "b.udb"},
         {{100, "B 100"}, {101, "main 101"}, {5001, "description 5001"}}},
        {"a volume keeps its current update and loses the superseded one",
         {{"a.udb",
           {Description(5000, "2", Day(1, 5), {10}, {102}), Plain(102, "A 102"),
            Description(5002, "6", Day(3, 1), {10}, {103}), Plain(103, "A 103")}}},
         {"main.db4", "a.udb"},
         {{102, "main 102"}, {103, "A 103"}, {5000, "error 603"}, {5002, "description 5002"}}},
    };
    // Runs on across the cases, so each volume file is dated a minute later than the one before:
    // 100 minutes ago, then 99, down to 95 for the sixth. This keeps the order "oldest first"
    // within a case, however fast the files are written.
    int minute = 0;
    for (const Case& c : cases) {
        // The database of the previous case is closed before the folder with its attached volumes
        // is deleted.
        database.reset();
        std::filesystem::remove_all(folder.HostPath("operup"));
        std::filesystem::create_directories(folder.HostPath("operup"));
        OpenMain();
        for (const Volume& v : c.volumes) {
            MakeVolume(Upd(v.name), v.docs);
            std::filesystem::last_write_time(folder.HostPath(std::string("operup/") + v.name),
                                             std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::minutes(100 - minute++));
        }
        AttachUpdateVolumes(database.get());
        // The extra one is the main volume. Checking here keeps a volume that failed to attach
        // from passing as one removed by the compression.
        ASSERT_EQ(database->VolumeCount(), 1 + c.volumes.size()) << c.title;
        // The log keeps counting through the whole test, so the counters start again for each
        // case.
        Log().begun = Log().ended = 0;
        CompressUpdateVolumes(database.get());
        EXPECT_EQ(VolumeNames(), c.left) << c.title;
        // The file must go together with the volume: a name absent from left may be neither
        // attached nor on disk.
        for (const Volume& v : c.volumes) {
            const bool kept = std::find(c.left.begin(), c.left.end(), v.name) != c.left.end();
            EXPECT_EQ(folder.Exists(std::string("operup/") + v.name), kept) << c.title << ": " << v.name;
        }
        for (const auto& [number, name] : c.names) EXPECT_EQ(NameOf(number), name) << c.title << ": " << number;
        EXPECT_EQ(Log().begun, 1) << c.title;
        EXPECT_EQ(Log().ended, 1) << c.title;
    }
}

TEST_F(CompressTest, WithoutUpdateVolumesNothingChanges) {
    OpenMain({Description(5000, "1", Day(1, 1), {10}, {100})});
    const std::string before = folder.Read("main.db4");
    CompressUpdateVolumes(database.get());
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4"}));
    EXPECT_EQ(NameOf(100), "main 100");
    EXPECT_EQ(NameOf(5000), "description 5000");
    // The database is closed first, so that anything written on closing would be seen too.
    // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files.
    database.reset();
    EXPECT_TRUE(folder.Read("main.db4") == before);
}

TEST_F(CompressTest, RefusingToFreeSpaceChangesNothing) {
    OpenMain();
    MakeVolume(Upd("a.udb"), {Description(5000, "2", Day(1, 5), {10}, {100}), Plain(100, "A 100")});
    AttachUpdateVolumes(database.get());
    // Ten bytes is too little for the packed volume, which makes the compression ask the user
    // before it goes on.
    compressFreeSpace = [](const char*) { return int64_t(10); };
    // Runs while the program waits for input. It returns false until a message box is the modal
    // dialog, then notes the question and answers it with Esc.
    headless::SetIdleHook([] {
        auto* box = dynamic_cast<MessageDialog*>(ModalDialog());
        if (!box) return false;
        Log().questions.push_back(1);
        platform::headless::PressKey(VK_ESCAPE);
        return true;
    });
    // Refusal must reach the caller as ErrCancel. Any other exception is not caught here and fails
    // the test.
    bool cancelled = false;
    try {
        CompressUpdateVolumes(database.get());
    } catch (const ErrCancel&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Log().questions.size(), 1u);
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4", "a.udb"}));
    // The update's copy is still the one read, so the volume was neither packed nor detached.
    EXPECT_EQ(NameOf(100), "A 100");
}

// Records what the yield shows; its pump throws.
class Recorder : public CompressDisplay {
public:
    void Begin(const char* text, const char*, uint32_t total) override { begun = std::string(text) + "/" + std::to_string(total); }
    void Step(const char* text, uint32_t) override { shown.push_back(text); }
    void End() override { ++ended; }
    // The test has no catch, so a cancel thrown here must not get out of Progress, or the later
    // steps would never be recorded.
    void Pump() override { throw ErrCancel(); }
    std::string begun;
    std::vector<std::string> shown;
    int ended = 0;
};

// With two volumes each is worth 50 of the 100 percent. The expected values fit shares of 25, 50
// and 25 percent within a volume: in the second one, half of the first share gives 50 + 6.25,
// shown as 56%, and the end of the second share gives 50 + 37.5, shown as 87%. Fractions are cut
// off, not rounded.
TEST_F(CompressTest, StageSharesOfEachStep) {
    Recorder display;
    {
        UpdateCompressYield yield(nullptr, 2, &display);
        EXPECT_EQ(display.begun, "Compressing update files/100");
        yield.step = 1;
        yield.Progress(6655, 50, 100);
        yield.Progress(6656, 100, 100);
        yield.Progress(9032, 0, 10);
        // A total of 0 must not lead to a division by zero; the step shows as 100%.
        yield.Progress(1, 0, 0);
        // Going back to the first volume lowers the figure to 12% (a quarter of 50, cut), so the
        // yield passes on what it computes and does not hold the highest value.
        yield.step = 0;
        yield.Progress(6656, 0, 8);
    }
    EXPECT_EQ(display.shown, (std::vector<std::string>{"56%", "87%", "87%", "100%", "12%"}));
    // The inner block has destroyed the yield by now, and that is what calls End.
    EXPECT_EQ(display.ended, 1);
}

// The progress box as the work sees it at each step; OK and Cancel are
// sent while it runs, and an error can be raised at a chosen step.
class WatchedBox : public UpdateCompressDlg {
public:
    using UpdateCompressDlg::UpdateCompressDlg;
    // The base class runs first, so the window already shows this step when it is read. Only the
    // first step reads it and sends the Cancel, OK and Esc; the later steps show whether the work
    // went on regardless.
    void Step(const char* text, uint32_t value) override {
        UpdateCompressDlg::Step(text, value);
        values.push_back(value);
        if (values.size() == 1) {
            char caption[64] = "", message[64] = "";
            GetWindowTextA(handle, caption, sizeof caption);
            GetWindowTextA(label.handle, message, sizeof message);
            // Caption, message, visibility, state of the stop button and the compressing flag are
            // joined into one string, so a single comparison covers them all.
            seen = std::string(caption) + "|" + message + "|" + (IsWindowVisible(handle) ? "shown" : "hidden") +
                   "|" + (IsWindowEnabled(stop.handle) ? "stop" : "no stop") + "|" + std::to_string(compressing);
            PostMessageA(handle, WM_COMMAND, IDCANCEL, 0);
            PostMessageA(handle, WM_COMMAND, IDOK, 0);
            platform::headless::PressKey(VK_ESCAPE);
        }
        // Raised from inside the work, after the step was counted. With failAt left at 0 this
        // never happens, because values already holds at least one entry.
        if (values.size() == failAt) ThrowError(kErrDiskFull);
    }
    static constexpr int32_t kErrDiskFull = 670;
    std::vector<uint32_t> values;
    std::string seen;
    size_t failAt = 0;
};

// The only description in a.udb is superseded, so a full run must remove the volume and its file.
// Execute returns by itself with the window gone, though Cancel, OK and Esc were all sent during
// the first step.
TEST_F(CompressTest, TheProgressBoxRunsTheWorkToItsEnd) {
    LoadMainResourceLibrary();  // the box's animation
    OpenMain();
    MakeVolume(Upd("a.udb"), {Description(5000, "2", Day(1, 5), {10}, {100}), Plain(100, "A 100")});
    AttachUpdateVolumes(database.get());
    WatchedBox box(database.get());
    box.Execute();
    EXPECT_EQ(box.seen, "Compressing update files|Compressing update files|shown|no stop|1");
    ASSERT_FALSE(box.values.empty());
    EXPECT_TRUE(std::is_sorted(box.values.begin(), box.values.end()));
    EXPECT_GE(box.values.back(), 25u);  // into the index stage
    // The box keeps the last value it displayed, which must match the last one the work passed to
    // Step.
    EXPECT_EQ(box.shown, box.values.back());
    // Neither Cancel, OK nor Esc stopped it.
    EXPECT_EQ(box.cancelled, 0);
    EXPECT_EQ(box.compressing, 0);
    EXPECT_EQ(box.handle, nullptr);
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4"}));
    EXPECT_FALSE(folder.Exists("operup/a.udb"));
    EXPECT_TRUE(Log().errors.empty());
    EXPECT_EQ(Log().begun, 1);
    EXPECT_EQ(Log().ended, 1);
}

// Both volumes hold only superseded descriptions, so a completed run would remove them. The error
// at the second step must stop the work there, be reported once and not leave Execute, and the box
// must still close.
TEST_F(CompressTest, AnErrorEndsTheWorkAndIsShown) {
    LoadMainResourceLibrary();  // the box's animation
    OpenMain();
    MakeVolume(Upd("a.udb"), {Description(5000, "2", Day(1, 5), {10}, {100}), Plain(100, "A 100")});
    MakeVolume(Upd("b.udb"), {Description(5001, "2", Day(1, 5), {10}, {101}), Plain(101, "B 101")});
    AttachUpdateVolumes(database.get());
    WatchedBox box(database.get());
    box.failAt = 2;
    box.Execute();
    EXPECT_EQ(Log().errors, (std::vector<int32_t>{WatchedBox::kErrDiskFull}));
    // No further step came after the one that failed.
    EXPECT_EQ(box.values.size(), 2u);
    EXPECT_EQ(box.compressing, 0);
    EXPECT_EQ(box.handle, nullptr);
    EXPECT_EQ(Log().ended, 1);
    // Both volumes stay attached and readable.
    EXPECT_EQ(VolumeNames().size(), 3u);
    // Document 101 still reads from b.udb and not from the main volume.
    EXPECT_EQ(NameOf(101), "B 101");
}

}  // namespace
}  // namespace update_test
