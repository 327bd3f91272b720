// Update runs over the application's database: chains of packages made by
// the test writers, a failing package whose chain is skipped, a package for
// a volume the database lacks, a package failing after its volume began to
// change, the start-up option's parsing and its run into the log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "admin/UpdateDlg.h"
#include "admin/UpdateRuns.h"
#include "admin/VolumePatch.h"
#include "core/ByteOrder.h"
#include "database/app/AppDataBase.h"
#include "gui/MessageLoop.h"
#include "scriptui/ScriptDialogs.h"
#include "testsupport/PlaceProgram.h"

namespace update_test {
namespace {

// The folder is the text from the colon to the first slash, and "update" stands in when that is
// empty. Of a switch just the first letter counts, in either case: "/Delete" sets the delete flag,
// "/q" is passed over, and so is the empty piece in "x//e".
TEST(UpdateOptionParse, FolderAndSwitches) {
    struct Case {
        const char* text;
        bool taken;
        const char* folder;
        int del, exit;
    };
    const Case cases[] = {
        {"update:", true, "update", 0, 0},
        {"UPDATE:c:\\upd/d/e", true, "c:\\upd", 1, 1},
        {"update:x/Delete/q", true, "x", 1, 0},
        {"update:/E", true, "update", 0, 1},
        {"update:x//e", true, "x", 0, 1},
        {"exec:x", false, "", 0, 0},
        {"upd", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh option for each row, so that flags set by one text cannot show up in the next.
        UpdateOption option;
        EXPECT_EQ(ParseUpdateOption(c.text, option), c.taken) << c.text;
        // For a refused text only the return value is checked; the row's folder and flags are
        // fillers.
        if (!c.taken) continue;
        EXPECT_EQ(option.folder, c.folder) << c.text;
        EXPECT_EQ(option.deleteFlag, c.del) << c.text;
        EXPECT_EQ(option.exitFlag, c.exit) << c.text;
    }
    UpdateOption none;
    EXPECT_FALSE(ParseUpdateOption(nullptr, none));
}

// Notes what a run reports.
class Notes : public UpdateRunView {
public:
    // A failed package has no line in these notes: its index is simply absent, and the error is
    // read from the list's entry instead.
    void Applied(uint32_t i, const std::string& title) override { lines.push_back(std::to_string(i) + " ok " + title); }
    void Skipped(uint32_t i, const std::string&) override { lines.push_back(std::to_string(i) + " skipped"); }
    std::vector<std::string> lines;
};

class UpdateRunTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        MakeVolume(Path("old.db4"), {Plain(100, "one")});
        // The words 4 here and 5 in new.db4 match the pair that Package gives by default, to - 1
        // and to. They are set before MakePatch reads the two files, so the patch covers this
        // difference too.
        SetWord("old.db4", 33, 4);
        std::filesystem::copy_file(folder.HostPath("old.db4"), folder.HostPath("new.db4"));
        {
            // The block ends the database's life before SetWord reads and rewrites the whole file;
            // otherwise the two would work on new.db4 at once.
            DataBase db;
            db.AddVolume(Path("new.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            // Sixty documents, 200 to 259, make the new volume clearly differ from the old one
            // with its single document.
            for (uint32_t n = 200; n < 260; ++n) Store(db, Plain(n, "new " + std::to_string(n)));
        }
        SetWord("new.db4", 33, 5);
        folder.Write("12.db4", folder.Read("old.db4"));
        std::filesystem::create_directories(folder.HostPath("upd"));
        patch = patch_test::MakePatch(patch_format::kVersionRaw, Path("old.db4"), Path("new.db4"));

        SetAppDataBase(new myDataBase);
        dbaseStyles.entries.FreeAll();
        // Entry 0 is the record the tests look at later, through its state and errorText, to see
        // whether the volume came back after a run.
        dbaseStyles.entries.Insert(0, Path("12.db4").c_str(), 0x03);
        ASSERT_EQ(dbaseStyles.AttachVolume(0, 0xFFFF, 0xFFFF), 1);
        // Read back from the attached volume, so that list entries made with it find the volume;
        // an entry with 99 finds none.
        number = AppDataBase()->VolumeNumber(AppDataBase()->GetVolume(0));
    }
    void TearDown() override {
        // The application's database goes first, while the volume files it has open still exist;
        // the base class comes last.
        CloseAppDataBase();
        dbaseStyles.entries.FreeAll();
        UpdateTest::TearDown();
    }
    void SetWord(const std::string& name, uint32_t offset, uint16_t n) {
        // The whole file is read, two bytes are replaced and all is written back, so nothing else
        // may have the file open. The file must reach at least to offset + 2, as the offset is not
        // checked.
        std::string bytes = folder.Read(name);
        byte_order::Put16(reinterpret_cast<uint8_t*>(bytes.data()) + offset, n);
        folder.Write(name, bytes);
    }
    // A package of two parts in the folder "upd".
    void Package(const std::string& name, bool badCrc = false, uint16_t to = 5) {
        const std::string stream = archive_test::BlockStream({{"PATCH", patch, {2000}, true}});
        // The one cut at half the stream gives two parts: a stream of 3000 bytes would be cut at
        // 1500. The last two values are the step the package claims to make, 4 to 5 unless the
        // caller passes another number.
        archive_test::PartOptions options{{uint32_t(stream.size() / 2)}, 0xFFFFFFFF, uint16_t(to - 1), to};
        auto parts = archive_test::BlockParts(stream, options);
        // The byte is changed after the parts are built, so the damage lies in the last part while
        // its length stays right. XOR with a nonzero mask changes the byte whatever its value was.
        if (badCrc) parts[1][parts[1].size() - 40] ^= 0x55;
        // Part 0 keeps the package's own name and the next gets a numbered extension: u12_5.UP4
        // comes with u12_5.U01.
        for (size_t i = 0; i < parts.size(); ++i)
            folder.Write("upd/" + archive_test::PartName(name, uint32_t(i)), parts[i]);
    }
    std::string Upd() const { return Path("upd"); }

    std::string patch;
    uint32_t number = 0;
};

TEST_F(UpdateRunTest, FailedPackageSkipsTheRestOfItsChain) {
    Package("u12_5.UP4");
    Package("u12_6.UP4", true);
    Package("u12_7.UP4");
    // The list is filled by hand, so the order of the chain comes from the numbers given to Append
    // and not from a search of the folder.
    NUpdArray list;
    list.Append("u12_5.UP4", number, 5, NUpdInfo::kPackage);
    list.Append("u12_6.UP4", number, 6, NUpdInfo::kPackage);
    list.Append("u12_7.UP4", number, 7, NUpdInfo::kPackage);
    // No volume 99 is attached: the first of these fails for that reason and the second is skipped
    // as the rest of its chain. A failure in one volume's chain does not stop the run from going
    // on to another volume.
    list.Append("u99_1.UP4", 99, 1, NUpdInfo::kPackage);
    list.Append("u99_2.UP4", 99, 2, NUpdInfo::kPackage);
    Notes notes;
    // The 1 before the null pointer asks for applied packages to be deleted. The result is 1
    // although both entry 1 and entry 3 fail, so it is no count of failures.
    EXPECT_EQ(RunUpdateList(list, Upd(), 1, nullptr, notes), 1);
    // Entries 1 and 3 failed and so have no line. The title is empty for these packages, which
    // leaves the space at the end of "0 ok ".
    EXPECT_EQ(notes.lines, (std::vector<std::string>{"0 ok ", "2 skipped", "4 skipped"}));
    EXPECT_EQ(list[0].error, nullptr);
    ASSERT_NE(list[1].error, nullptr);
    // A skipped entry keeps a null error, so the list alone does not tell it from an applied one;
    // only the view hears of the skip.
    EXPECT_EQ(list[2].error, nullptr);
    // The first applied and its files gone; the failed one and the skipped kept.
    EXPECT_TRUE(folder.Read("12.db4") == folder.Read("new.db4"));
    EXPECT_FALSE(folder.Exists("upd/u12_5.UP4"));
    EXPECT_TRUE(folder.Exists("upd/u12_6.UP4"));
    EXPECT_TRUE(folder.Exists("upd/u12_7.UP4"));
    // The volume is back in the set after the failure.
    ASSERT_EQ(AppDataBase()->VolumeCount(), 1u);
    EXPECT_EQ(dbaseStyles.entries[0].state, DBvolRec::kAttached);
}

// The part read last goes bad once the volume began to change.
int gCorrupt = 0;
// The hook below captures nothing, so the path and the count reach it through variables outside
// the test.
std::string gPart;

TEST_F(UpdateRunTest, FailureAfterWritingBeganLeavesTheVolumeOut) {
    Package("u12_5.UP4");
    gPart = folder.HostPath("upd/u12_5.U01");
    // Set again here because the variable outlives the test and would keep its count if the test
    // were repeated in one process.
    gCorrupt = 0;
    // The package is whole while it is tested and is damaged only when the stage whose text begins
    // with "Updating" starts. The failure thus comes after the test has passed, when the volume is
    // already being written.
    GetDataBaseHooks().beginStatusProgress = [](const char* text, const char*, uint32_t) {
        if (!text || strncmp(text, "Updating", 8) != 0) return;
        ++gCorrupt;
        std::string bytes;
        {
            // The block closes the reader before the same file is opened again for truncation.
            std::ifstream in(gPart, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // This is the same byte that Package damages with badCrc. A second pass would turn it back
        // to its old value, which is why the test checks that gCorrupt is exactly 1.
        bytes[bytes.size() - 40] ^= 0x55;
        std::ofstream(gPart, std::ios::binary | std::ios::trunc) << bytes;
    };
    NUpdArray list;
    list.Append("u12_5.UP4", number, 5, NUpdInfo::kPackage);
    Notes notes;
    EXPECT_EQ(RunUpdateList(list, Upd(), 0, nullptr, notes), 1);
    EXPECT_EQ(gCorrupt, 1);
    EXPECT_TRUE(notes.lines.empty());
    ASSERT_NE(list[0].error, nullptr);
    // Unlike a package that fails its test, one that fails halfway through writing leaves the
    // volume detached, so the half-changed data is not used. The entry carries the same text as
    // the list, for whoever looks at the volume later.
    EXPECT_EQ(AppDataBase()->VolumeCount(), 0u);
    EXPECT_EQ(dbaseStyles.entries[0].state, DBvolRec::kNotAttached);
    ASSERT_NE(dbaseStyles.entries[0].errorText, nullptr);
    EXPECT_STREQ(dbaseStyles.entries[0].errorText, list[0].error);
    EXPECT_FALSE(Log().errors.empty());
}

}  // namespace
}  // namespace update_test

namespace update_test {
namespace {

// The log hook hands out a plain pointer into this string, so the string must live longer than the
// hook's call and stay unchanged during the run.
std::string gLogName;

TEST_F(UpdateRunTest, StartUpOptionLogsDeletesAndExits) {
    // The run finds these packages in the folder by itself, so each gets its own step: 4 to 5, 5
    // to 6 and 6 to 7.
    Package("u12_5.UP4");
    Package("u12_6.UP4", true, 6);
    Package("u12_7.UP4", false, 7);
    gLogName = Path("run.log");
    // The hooks are shared by the whole process. The copy is put back right after the run, before
    // any check, so that later tests do not log into this folder.
    ErrorHooks savedHooks = GetErrorHooks();
    GetErrorHooks().logFileName = [] { return gLogName.c_str(); };
    bool quit = false;
    try {
        // "/d" deletes what was applied and "/e" makes the call end with QuitApp, thrown only
        // after the log has been written.
        QuickUpdateFromText(("Update:" + Upd() + "/d/e").c_str());
    } catch (const QuitApp&) {
        quit = true;
    }
    GetErrorHooks() = savedHooks;
    EXPECT_TRUE(quit);
    const std::string log = folder.Read("run.log");
    EXPECT_NE(log.find("u12_5.UP4 OK"), std::string::npos) << log;
    // The three outcomes differ in what follows the name: " OK" when applied, " skipped" when
    // passed over, and an immediate line end when the package failed.
    EXPECT_NE(log.find("u12_6.UP4\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("u12_7.UP4 skipped"), std::string::npos) << log;
    EXPECT_EQ(log.find("u12_7.UP4 OK"), std::string::npos) << log;
    EXPECT_FALSE(folder.Exists("upd/u12_5.UP4"));
    EXPECT_TRUE(folder.Exists("upd/u12_7.UP4"));
    EXPECT_TRUE(folder.Read("12.db4") == folder.Read("new.db4"));
    // Another option text runs nothing and does not exit.
    QuickUpdateFromText("exec:x");
}

}  // namespace
}  // namespace update_test

// ---- The "Update database" dialog ----

namespace update_test {
namespace {

// Runs dialog until it waits, then check looks at it and Close ends it.
void RunThenClose(Dialog& dialog, const std::function<void(Window*)>& check) {
    int turns = 0;
    // The hook answers false until a modal dialog with a window exists, so nothing is checked or
    // closed too early.
    platform::headless::SetIdleHook([&] {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        // The check runs on the first turn only. Should the dialog survive the first Cancel, later
        // turns still post it, so the test ends with a wrong count rather than hanging.
        if (turns++ == 0) check(modal);
        // Posted and not sent: the dialog closes from its own message loop after the hook has
        // returned.
        PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    dialog.Execute();
    // The hook refers to this function's locals and must be gone before they are.
    platform::headless::SetIdleHook(nullptr);
    EXPECT_EQ(turns, 1);
}

std::string Text(HWND dialog, int id) {
    // The buffer starts empty, so a missing control reads as ""; a text longer than 255 characters
    // is cut.
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class UpdateDlgTest : public UpdateRunTest {
protected:
    void SetUp() override {
        UpdateRunTest::SetUp();
        LoadMainResourceLibrary();
    }
};

TEST_F(UpdateDlgTest, AFailedPackageShowsItsErrorAndItsChainIsSkipped) {
    Package("u12_5.UP4");
    Package("u12_6.UP4", true, 6);
    Package("u12_7.UP4", false, 7);
    NUpdArray list;
    FindUpdatePackages(Upd().c_str(), list);
    // Six files lie in the folder, two parts for each package, yet the list has three entries:
    // further parts are not listed on their own.
    ASSERT_EQ(list.Count(), 3u);
    list.Append("u99_1.UP4", 99, 1, NUpdInfo::kPackage);
    list.Append("u99_2.UP4", 99, 2, NUpdInfo::kPackage);
    NewUpdDlg dialog(list, Upd(), 1);
    // The first idle turn comes when the run is over, so the check sees the final rows.
    RunThenClose(dialog, [&](Window*) {
        auto& proc = dialog.grid.proc;
        EXPECT_EQ(proc.FrameOf(0), NewUpdDlg::kDoneFrame);
        EXPECT_EQ(proc.FrameOf(1), NewUpdDlg::kFailedFrame);
        // A skipped row has the same frame as an applied one; the missing error and the files left
        // in the folder tell them apart.
        EXPECT_EQ(proc.FrameOf(2), NewUpdDlg::kDoneFrame) << "skipped";
        ASSERT_NE(list[1].error, nullptr);
        EXPECT_EQ(list[2].error, nullptr);
        EXPECT_EQ(std::string(dialog.grid.name.Text(0)), "\nu12_5.UP4");
        EXPECT_EQ(std::string(dialog.grid.name.Text(1)), "\nu12_6.UP4\n" + std::string(list[1].error));
        EXPECT_EQ(std::string(dialog.grid.name.Text(3)), "???\nu99_1.UP4");
        EXPECT_EQ(Text(dialog.handle, NewUpdDlg::kStateId), "Updating complete with errors");
        EXPECT_EQ(Text(dialog.handle, IDCANCEL), "Close");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog.handle, IDCANCEL)));
    });
    EXPECT_EQ(dialog.result, 1);
    EXPECT_TRUE(folder.Read("12.db4") == folder.Read("new.db4"));
    EXPECT_TRUE(folder.Exists("upd/u12_7.UP4"));
    EXPECT_EQ(dbaseStyles.entries[0].state, DBvolRec::kAttached);
    EXPECT_EQ(dbaseStyles.broadcastChange, 0);
}

TEST_F(UpdateDlgTest, CancelWhileTestingAttachesTheVolumeAgain) {
    Package("u12_5.UP4");
    const std::string before = folder.Read("12.db4");
    NUpdArray list;
    list.Append("u12_5.UP4", number, 5, NUpdInfo::kPackage);
    NewUpdDlg dialog(list, Upd(), 1);
    // The message is posted from inside the testing stage, so the run meets it before any byte of
    // the volume is changed. The hook has no captures and finds the dialog through ModalDialog.
    GetDataBaseHooks().beginStatusProgress = [](const char* text, const char*, uint32_t) {
        // Cancel pressed while the package is tested.
        Window* dialog = ModalDialog();
        if (text && strncmp(text, "Testing", 7) == 0 && dialog) PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
    };
    // The first Cancel only stops the run and leaves the dialog up with its state text; the one
    // RunThenClose posts then closes it.
    RunThenClose(dialog, [&](Window*) {
        EXPECT_EQ(Text(dialog.handle, NewUpdDlg::kStateId), "Updating cancelled");
    });
    EXPECT_EQ(dialog.result, 0);
    EXPECT_TRUE(folder.Read("12.db4") == before);
    EXPECT_TRUE(folder.Exists("upd/u12_5.UP4"));
    ASSERT_EQ(AppDataBase()->VolumeCount(), 1u);
    EXPECT_EQ(dbaseStyles.entries[0].state, DBvolRec::kAttached);
}

TEST_F(UpdateDlgTest, TheScriptsRunShowsTheQuickUpdateFilesOfItsFolder) {
    MakeVolume(Path("q.db4"), {Plain(300, "x")});
    MakeUpo("upd/A1.upo", Path("q.db4"), "A1.UPO");
    MakeUpo("upd/B2.upo", Path("q.db4"), "B2.UPO");
    RegisterUpdateDialog();
    std::vector<std::string> rows;
    // RunUpdateDlgFor makes the dialog itself, so the test can reach it only as the current modal
    // window. The row texts are copied because the dialog is gone when the call returns.
    platform::headless::SetIdleHook([&] {
        auto* dialog = dynamic_cast<NewUpdDlg*>(ModalDialog());
        if (!dialog || !dialog->handle) return false;
        for (int r = 0; r < dialog->grid.rowCount; ++r) rows.push_back(dialog->grid.name.Text(r));
        PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    RunUpdateDlgFor(Upd().c_str(), 1);
    platform::headless::SetIdleHook(nullptr);
    // The runner is shared by the process and would otherwise stay registered for the tests that
    // follow.
    SetUpdateDialogRunner(nullptr);
    ASSERT_EQ(rows.size(), 2u);
    // Each fails the update volume's test (no description): kept, with the text.
    EXPECT_EQ(rows[0].substr(0, 8), "A1.upo\n\n");
    EXPECT_GT(rows[0].size(), 8u);
    EXPECT_EQ(rows[1].substr(0, 8), "B2.upo\n\n");
    EXPECT_TRUE(folder.Exists("upd/A1.upo"));
}

}  // namespace
}  // namespace update_test

// ---- The start-up option in the real program ----

namespace update_test {
namespace {

namespace fs = std::filesystem;

TEST_F(UpdateRunTest, TheProgramStartedWithTheUpdateOptionAppliesLogsAndEnds) {
    Package("u12_5.UP4");
    Package("u12_6.UP4", true, 6);
    Package("u12_7.UP4", false, 7);
    // The test's own database must let go of 12.db4 before it is copied for the other process.
    CloseAppDataBase();
    dbaseStyles.entries.FreeAll();
    // The program's folder holds the database: the volume beside it.
    PlaceProgram(TAVRIX_PROGRAM, folder.HostPath("prog"));
    fs::copy_file(folder.HostPath("12.db4"), folder.HostPath("prog/12.db4"));
    fs::create_directories(folder.HostPath("prog/operup"));
    fs::create_directories(folder.HostPath("cfg"));
    const std::string out = folder.HostPath("").parent_path().string();
    // The program's exit code goes to rc.txt, where 124 means that timeout had to stop it. The
    // closing echo decides what the shell returns, so std::system gives 0 even when the program
    // failed.
    const std::string command = "cd '" + out + "' && TAVRIX_HEADLESS=1 XDG_CONFIG_HOME='" + out +
                                "/cfg' timeout 120 '" + out + "/prog/tavrix32' 'update:" + Upd() +
                                "/d/e' > '" + out + "/run.txt' 2>&1; echo $? > '" + out + "/rc.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(folder.Read("rc.txt"), "124\n") << "the program ended by itself\n" << folder.Read("run.txt");
    std::string log;
    // The log's name is not assumed: every log file in the program's folder is joined, and the
    // checks do not depend on their order.
    for (const auto& e : fs::directory_iterator(folder.HostPath("prog")))
        if (e.path().extension() == ".LOG" || e.path().extension() == ".log") log += folder.Read("prog/" + e.path().filename().string());
    EXPECT_NE(log.find("u12_5.UP4 OK"), std::string::npos) << log;
    EXPECT_NE(log.find("u12_6.UP4\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("u12_7.UP4 skipped"), std::string::npos) << log;
    EXPECT_FALSE(folder.Exists("upd/u12_5.UP4")) << "applied and deleted";
    EXPECT_TRUE(folder.Exists("upd/u12_6.UP4"));
    EXPECT_TRUE(folder.Read("prog/12.db4") == folder.Read("new.db4"));
}

// Without a display nobody answers a box: a message raised during the start
// goes to standard error, the run goes on and ends by itself, naming each
// package it could not apply, and fails.
TEST_F(UpdateRunTest, AHeadlessRunTellsItsMessagesNamesDamagedFilesAndFails) {
    // Both names fit the search while the contents are one repeated letter, so the files are found
    // and then fail when they are read.
    folder.Write("upd/u12_9.UP4", std::string(300, 'x'));
    folder.Write("upd/bad.upo", std::string(300, 'y'));
    CloseAppDataBase();
    dbaseStyles.entries.FreeAll();
    PlaceProgram(TAVRIX_PROGRAM, folder.HostPath("prog"));
    fs::copy_file(folder.HostPath("12.db4"), folder.HostPath("prog/12.db4"));
    fs::create_directories(folder.HostPath("cfg"));
    const std::string out = folder.HostPath("").parent_path().string();
    // An overlong profile name: a message box during the start. (The update
    // option takes the rest of the line: it comes last.)
    const std::string command = "cd '" + out + "' && TAVRIX_HEADLESS=1 XDG_CONFIG_HOME='" + out +
                                "/cfg' timeout 120 '" + out + "/prog/tavrix32' g:" + std::string(300, 'p') +
                                " 'update:" + Upd() + "/e' > '" + out + "/run.txt' 2> '" + out +
                                "/err.txt'; echo $? > '" + out + "/rc.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string rc = folder.Read("rc.txt");
    EXPECT_NE(rc, "124\n") << "the program ended by itself\n" << folder.Read("err.txt");
    EXPECT_NE(rc, "0\n") << "a run with errors fails";
    EXPECT_NE(folder.Read("err.txt").find("is too long"), std::string::npos) << folder.Read("err.txt");
    std::string log;
    for (const auto& e : fs::directory_iterator(folder.HostPath("prog")))
        if (e.path().extension() == ".LOG" || e.path().extension() == ".log") log += folder.Read("prog/" + e.path().filename().string());
    EXPECT_NE(log.find("u12_9.UP4\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bad.upo\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Updating complete with errors"), std::string::npos) << log;
    EXPECT_TRUE(folder.Exists("upd/u12_9.UP4")) << "kept";
}

TEST_F(UpdateRunTest, TheOptionWithoutFolderLooksIntoUpdateAndGoesOn) {
    UpdateOption option;
    ASSERT_TRUE(ParseUpdateOption("update:", option));
    EXPECT_EQ(option.folder, "update");
    // Without "/e" the call must return normally; a QuitApp here would end the program after each
    // such start.
    EXPECT_NO_THROW(QuickUpdateFromText("update:"));
}

}  // namespace
}  // namespace update_test
