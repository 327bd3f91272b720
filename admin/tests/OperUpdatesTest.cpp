// Operative updates: the test of an update volume against a database, the
// quick update kept as a new update volume under safe names, the update
// volumes attached from their folder, and the folder's dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "database/app/AppDataBase.h"
#include "database/volume/AllOpenVolums.h"
#include "testsupport/RaisedBy.h"

namespace update_test {
namespace {

namespace headless = platform::headless;
namespace fs = std::filesystem;

// Lists everything below dir by path relative to it, subfolders included as entries of their own.
// A set makes two listings comparable whatever order the file system gives.
std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// The helpers turn a refusal into a value, an error code from Test and a text from Apply, so a
// case can be checked by plain comparison.
class OperTest : public UpdateTest {
protected:
    // The update volume of docs as file name in the test folder.
    std::string UpdateVolume(const std::string& name, const std::vector<DocSpec>& docs) {
        MakeVolume(Path(name), docs);
        return Path(name);
    }
    int32_t Test(const std::string& path) {
        VolumeHandle handle(path.c_str(), OpenAccess::kReadWrite, 0);
        return CodeOf([&] { TestUpdateVolume(handle.Get(), database.get(), nullptr); });
    }
    // Applies the quick update; answers the entry's error text ("" none).
    std::string Apply(const std::string& upo, int deleteFile = 1) {
        // ApplyQuickUpdate writes its outcome into the list entry, so a list of one stands in for
        // the dialog's. The entry's name x.upo is not the file applied; upo gives that.
        NUpdArray list;
        list.Append("x.upo", 0, 0, NUpdInfo::kQuickUpdate);
        // The call answers 1 for a refused update too; only the entry's error tells success from
        // refusal.
        EXPECT_EQ(ApplyQuickUpdate(nullptr, upo.c_str(), list[0], deleteFile, database.get()), 1);
        return list[0].error ? list[0].error : "";
    }
};

TEST_F(OperTest, TestOfUpdateVolumes) {
    struct Case {
        const char* title;
        std::vector<DocSpec> main;  // beside the sections
        std::vector<DocSpec> update;
        int32_t code;
    };
    // 791 is a missing or incomplete description, 792 a section that is too new, 793 an update
    // already held, 794 no section in common. Section 10 is compared by date: number 1 passes on
    // Day(1, 11), while number 9 fails on Day(1, 9). Section 11 has no date, so the number
    // decides: 4 fails and 5 passes. An equal date is refused, an equal number accepted.
    const Case cases[] = {
        {"no description", {}, {Plain(300, "x")}, 791},
        {"no number", {}, {Description(5000, "", Day(2, 1), {10})}, 791},
        {"no date", {}, {Description(5000, "4", 0, {10})}, 791},
        {"section dated the same day", {}, {Description(5000, "4", Day(1, 10), {10})}, 792},
        {"section dated later", {}, {Description(5000, "9", Day(1, 9), {10})}, 792},
        {"dated after the section", {}, {Description(5000, "1", Day(1, 11), {10})}, 0},
        {"undated section of a higher number", {}, {Description(5000, "4", Day(1, 11), {11})}, 792},
        {"undated section of the same number", {}, {Description(5000, "5", Day(1, 11), {11})}, 0},
        {"description held already", {Plain(5000, "held")}, {Description(5000, "4", Day(2, 1), {10})}, 793},
        {"same sections and date applied",
         {Description(6000, "7", Day(2, 1), {10})},
         {Description(5000, "8", Day(2, 1), {10})},
         793},
        {"same sections, another date", {Description(6000, "7", Day(2, 1), {10})},
         {Description(5000, "8", Day(2, 2), {10})}, 0},
        {"no section held", {}, {Description(5000, "4", Day(2, 1), {77, 78})}, 794},
        {"the first section held decides", {}, {Description(5000, "6", Day(2, 1), {77, 11, 10})}, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        // The previous case's database must be closed before OpenMain builds the next one.
        database.reset();
        OpenMain(c.main);
        // The counter gives each case a file of its own: u0.db4, u1.db4 and so on.
        const std::string path = UpdateVolume("u" + std::to_string(k++) + ".db4", c.update);
        EXPECT_EQ(Test(path), c.code) << c.title;
    }
}

TEST_F(OperTest, KeptUnderTheNextCountedNameAndNotTwice) {
    OpenMain();
    // Any file occupies a name, volume or not. With OPER1.udb taken the counted names start at
    // AAAAAAA; that is taken as well, and as the first letter counts fastest the next one is
    // BAAAAAA.
    folder.Write("operup/OPER1.udb", "taken");
    folder.Write("operup/AAAAAAA.udb", "taken");
    const std::string volume = UpdateVolume("u.db4", {Description(5000, "4", Day(2, 1), {10}), Plain(101, "updated")});
    const std::string upo = MakeUpo("OPER1.UPO", volume, "OPER1.UPO");
    EXPECT_EQ(Apply(upo), "");
    EXPECT_TRUE(folder.Exists("operup/BAAAAAA.udb"));
    // Apply asks for deletion by default, so the user's file goes once the update is kept.
    EXPECT_FALSE(folder.Exists("OPER1.UPO"));
    ASSERT_EQ(VolumeNames().back(), "BAAAAAA.udb");
    EXPECT_TRUE(database->GetVolume(database->VolumeCount() - 1)->Flags() & kVolumeUpdate);
    // Document 101 is in both volumes and the one attached last wins; 102 is missing from the
    // update and still comes from the main volume.
    EXPECT_EQ(NameOf(101), "updated");
    EXPECT_EQ(NameOf(102), "main 102");

    // The same update again: recorded as processed, nothing changes.
    const auto files = FilesIn(folder.HostPath("operup"));
    const auto names = VolumeNames();
    // The first run deleted the file, so it has to be made again with the same content.
    MakeUpo("OPER1.UPO", volume, "OPER1.UPO");
    EXPECT_EQ(Apply(upo), "Update file was processed, skipping...");
    EXPECT_EQ(FilesIn(folder.HostPath("operup")), files);
    EXPECT_EQ(VolumeNames(), names);
    // A skipped update keeps its file even though deletion was asked for.
    EXPECT_TRUE(folder.Exists("OPER1.UPO"));
}

// A damaged update volume is told under the name of the user's file, never
// under the temporary copy it was checked in.
TEST_F(OperTest, ADamagedUpdateIsNamedByTheUsersFile) {
    OpenMain();
    const std::string volume = UpdateVolume("u.db4", {Description(5000, "4", Day(2, 1), {10}), Plain(101, "updated")});
    // The damage has to be done before MakeUpo packs the volume, or the quick update would carry
    // the intact bytes.
    std::string bytes = folder.Read("u.db4");
    bytes[0] = 'X';  // no volume mark
    folder.Write("u.db4", bytes);
    // The file and its member get different names, so the search below can tell which of them the
    // error text uses.
    const std::string upo = MakeUpo("DAMAGED.UPO", volume, "OPER1.UPO");
    const std::string error = Apply(upo, 0);
    EXPECT_NE(error.find("DAMAGED.UPO"), std::string::npos) << error;
    EXPECT_EQ(error.find(fs::temp_directory_path().string()), std::string::npos) << error;
    EXPECT_TRUE(folder.Exists("DAMAGED.UPO"));
}

TEST_F(OperTest, MemberNamesLandInTheUpdateFolder) {
    const std::string dir = Path("operup");
    struct Case {
        const char* member;
        const char* kept;
    };
    // Both kinds of slash separate folders, and only the last part counts, with its extension
    // replaced: a/b\c gives c and is kept as c.udb. A part that is empty, made of dots, or holding
    // a colon or a control character gives way to the first counted name.
    const Case cases[] = {{"..\\..\\x.db4", "x.udb"}, {"/tmp/x", "x.udb"},      {"C:x", "AAAAAAA.udb"},
                          {"a/b\\c", "c.udb"},        {"", "AAAAAAA.udb"},      {"..", "AAAAAAA.udb"},
                          {".", "AAAAAAA.udb"},       {"a\x01.db4", "AAAAAAA.udb"}, {"OPER2.DB4", "OPER2.udb"}};
    for (const Case& c : cases)
        EXPECT_EQ(UpdateVolumeTarget(dir.c_str(), c.member), Path(std::string("operup\\") + c.kept)) << c.member;

    // Whole quick updates with the names an archive can carry.
    int k = 0;
    for (const Case& c : cases) {
        // The empty name is checked only through UpdateVolumeTarget above.
        if (!*c.member) continue;
        database.reset();
        // Several cases end in the same name, such as x.udb for the first two. A file left by an
        // earlier case would push the next one to a counted name, so the folder is emptied, after
        // the database that had the volume attached is closed.
        fs::remove_all(folder.HostPath("operup"));
        fs::create_directories(folder.HostPath("operup"));
        OpenMain();
        const std::string volume = UpdateVolume("u" + std::to_string(k++) + ".db4", {Description(5000, "4", Day(2, 1), {10})});
        const auto before = FilesIn(folder.HostPath(""));
        EXPECT_EQ(Apply(MakeUpo("q.upo", volume, c.member)), "") << c.member;
        EXPECT_EQ(FilesIn(folder.HostPath("operup")), (std::set<std::string>{c.kept})) << c.member;
        // The whole test folder is compared, not just operup, so a member that climbed out of the
        // update folder would show up as an extra entry. The kept volume is the one permitted
        // addition.
        auto after = FilesIn(folder.HostPath(""));
        after.erase(std::string("operup/") + c.kept);
        auto expected = before;
        expected.erase("q.upo");
        EXPECT_EQ(after, expected) << c.member;
    }
    // This path lies outside the test folder, where the listings above could not show it.
    EXPECT_FALSE(fs::exists("/tmp/x.udb"));
    EXPECT_FALSE(fs::exists(folder.HostPath("x.udb")));
}

// A stop of the user while the update's volume is copied in ends the quick
// update with the cancel, and its temporary copy goes all the same.
TEST_F(OperTest, ACancelledQuickUpdateLeavesNoTemporaryFile) {
    OpenMain();
    const std::string volume = UpdateVolume("u.db4", {Description(5000, "4", Day(2, 1), {10})});
    const std::string upo = MakeUpo("q.upo", volume, "u.db4");
    fs::create_directories(folder.HostPath("tmp"));
    const char* oldTemp = getenv("TMPDIR");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string keptTemp = oldTemp ? oldTemp : "";
    // With TMPDIR pointing to an empty folder of the test, any temporary file left behind can be
    // seen in a listing.
    setenv("TMPDIR", folder.HostPath("tmp").c_str(), 1);
    auto& hooks = GetDataBaseHooks();
    const auto oldStep = hooks.stepStatusProgress;
    // The first progress step raises the cancel, so the stop comes while the work is under way.
    hooks.stepStatusProgress = [](const char*, uint32_t) { throw ErrCancel(); };
    NUpdArray list;
    list.Append("x.upo", 0, 0, NUpdInfo::kQuickUpdate);
    // A cancel leaves the call as an exception, unlike other failures, which end as text in the
    // entry.
    EXPECT_THROW(ApplyQuickUpdate(nullptr, upo.c_str(), list[0], 0, database.get()), ErrCancel);
    hooks.stepStatusProgress = oldStep;
    // A variable that was not set is removed again, not set to an empty text, as later tests in
    // this process share the environment.
    if (oldTemp) {
        setenv("TMPDIR", keptTemp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_EQ(FilesIn(folder.HostPath("tmp")), std::set<std::string>{});
    EXPECT_EQ(FilesIn(folder.HostPath("operup")), std::set<std::string>{});
}

TEST_F(OperTest, AllCountedNamesTaken) {
    OpenMain();
    char name[] = "AAAAAAA";
    int count = 0;
    // Writes the names in counting order. The first letter that is not Z goes up by one and the
    // Z's before it stay, so ZAAAAAA is followed by ZBAAAAA. That makes 1 + 7 * 25 = 176 names,
    // and the loop ends at ZZZZZZZ, where p reaches the closing zero.
    for (;;) {
        folder.Write(std::string("operup/") + name + ".udb", "taken");
        ++count;
        char* p = name;
        while (*p == 'Z') ++p;
        if (!*p) break;
        ++*p;
    }
    EXPECT_EQ(count, 176);
    folder.Write("operup/OPER1.udb", "taken");
    // With the wanted name and each counted name taken there is nothing left to offer, and 671 is
    // raised.
    EXPECT_EQ(CodeOf([&] { UpdateVolumeTarget(Path("operup").c_str(), "OPER1.UPO"); }), 671);
    const std::string volume = UpdateVolume("u.db4", {Description(5000, "4", Day(2, 1), {10})});
    const uint32_t volumes = database->VolumeCount();
    EXPECT_NE(Apply(MakeUpo("OPER1.UPO", volume, "OPER1.UPO")), "");
    // The update was not kept, so its file stays in spite of the deletion asked for.
    EXPECT_TRUE(folder.Exists("OPER1.UPO"));
    EXPECT_EQ(database->VolumeCount(), volumes);
    // The 176 counted names and OPER1.udb, with no partial volume beside them.
    EXPECT_EQ(FilesIn(folder.HostPath("operup")).size(), 177u);
}

TEST_F(OperTest, QuickUpdateFilesListedByName) {
    for (const char* name : {"operup/b.upo", "operup/A.UPO", "operup/c.txt", "operup/a_very_long_name1.upo"})
        folder.Write(name, "x");
    NUpdArray list;
    // An entry already in the list is sorted in with the files found.
    list.Append("u12_6.UP4", 3, 6, NUpdInfo::kPackage);
    ListUpoFiles(Path("operup").c_str(), list);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.Count(); ++i) names.push_back(list[i].name);
    // Case does not matter for the extension or the order, c.txt is passed over, and a long name
    // is cut to 14 characters.
    EXPECT_EQ(names, (std::vector<std::string>{"A.UPO", "a_very_long_na", "b.upo", "u12_6.UP4"}));
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (names[i] != "u12_6.UP4") {
            EXPECT_EQ(list[i].kind, 1u) << names[i];
        }
    }
}

// --- Attaching ---

void SetTime(const fs::path& path, int minutes) {
    // Larger minutes mean a newer file: 1 lies 599 minutes back and 20 lies 580 back, so the times
    // stay in the past.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(600 - minutes));
}

TEST_F(OperTest, AttachedOldestFirstThenByName) {
    OpenMain();
    for (const char* name : {"b.udb", "a.udb", "c.udb", "d.udb"})
        MakeVolume(Upd(name), {Plain(400, name)});
    // A file that is no volume is left out without an error in the log.
    folder.Write("operup/bad.udb", "no volume");
    SetTime(folder.HostPath("operup/d.udb"), 1);
    SetTime(folder.HostPath("operup/c.udb"), 10);
    SetTime(folder.HostPath("operup/a.udb"), 10);
    SetTime(folder.HostPath("operup/b.udb"), 20);
    SetTime(folder.HostPath("operup/bad.udb"), 5);
    // The second round shows that attaching replaces the update volumes of the first and does not
    // add them again.
    for (int twice = 0; twice < 2; ++twice) {
        AttachUpdateVolumes(database.get());
        EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4", "d.udb", "a.udb", "c.udb", "b.udb"}));
        for (uint32_t i = 1; i < database->VolumeCount(); ++i)
            EXPECT_TRUE(database->GetVolume(i)->Flags() & kVolumeUpdate);
        // Document 400 is in each volume under that volume's file name, so its name tells which
        // volume wins: the newest, attached last.
        EXPECT_EQ(NameOf(400), "b.udb");
    }
    EXPECT_TRUE(Log().errors.empty());

    // A missing folder logs 719 once, and the volumes attached before are dropped while the main
    // volume stays.
    dbaseStyles.SetUpdateFolder(Path("missing").c_str());
    AttachUpdateVolumes(database.get());
    EXPECT_EQ(VolumeNames(), (std::vector<std::string>{"main.db4"}));
    EXPECT_EQ(Log().errors, (std::vector<int32_t>{719}));
}

TEST_F(OperTest, SetupDialogTakesAnExistingFolderOnly) {
    OpenMain();
    auto* app = new myDataBase;
    SetAppDataBase(app);
    app->AddVolume(Path("main.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    fs::create_directories(folder.HostPath("other"));
    MakeVolume(Path("other\\x.udb"), {Plain(400, "x")});
    const std::string missing = Path("missing");
    const std::string other = Path("other");
    std::vector<std::string> shown;
    int step = 0;
    // RunOperSetupDlg blocks until the dialog closes, so the typing is done from the idle hook. It
    // answers false as long as there is no dialog window to work on.
    headless::SetIdleHook([&] {
        Window* dialog = ModalDialog();
        if (!dialog || !dialog->handle) return false;
        HWND edit = GetDlgItem(dialog->handle, OperSetupDlg::kFolderId);
        char text[300] = "";
        GetWindowTextA(edit, text, sizeof text);
        // Noted before anything is typed, so the second entry shows that the refused folder is
        // still in the edit field.
        shown.push_back(text);
        switch (step++) {
        case 0:
            SetWindowTextA(edit, missing.c_str());
            headless::PressKey(VK_RETURN);
            return true;
        case 1:
            SetWindowTextA(edit, other.c_str());
            headless::PressKey(VK_RETURN);
            return true;
        default:
            // A third call means the existing folder was not accepted; destroying the window lets
            // the modal loop end instead of hanging the test.
            ADD_FAILURE() << "the dialog stays open";
            ::DestroyWindow(dialog->handle);
            return true;
        }
    });
    RunOperSetupDlg();
    EXPECT_EQ(step, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], Path("operup"));
    EXPECT_EQ(shown[1], missing);
    EXPECT_EQ(Log().errors, (std::vector<int32_t>{719}));
    EXPECT_STREQ(GetUpdateFolder(), other.c_str());
    // The main volume and x.udb: accepting the folder attaches its volumes at once.
    ASSERT_EQ(app->VolumeCount(), 2u);
    EXPECT_TRUE(app->GetVolume(1)->Flags() & kVolumeUpdate);
    CloseAppDataBase();
}

}  // namespace
}  // namespace update_test
