// The folder prompts on the headless backend: the next-file box with its
// folder field, the "Update directory" prompt, and the folder tree.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DataBaseFixture.h"
#include "DialogFixture.h"
#include "core/Resources.h"
#include "core/SysStyles.h"
#include "database/app/AppDataBase.h"
#include "gui/FolderDialogs.h"
#include "platform/files.h"
#include "platform/listbox.h"
#include "platform/paths.h"
#include "testsupport/ResourceGuard.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

namespace fs = std::filesystem;

// Exercises the modal folder prompts headlessly. A test queues steps with Script and then calls
// the blocking prompt; the steps run while its dialogs are open, read controls, press keys and
// copy what they saw into locals that are checked after the call returns. Where real folders are
// needed, MapDrive points drive letters at parts of a TestFolder. Those mappings, the beep
// setting, the current database and the header reader outlive a single test, so whatever sets them
// must also put them back. The derived fixtures add a drive tree and a pair of open volumes.
class FolderDialogsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        LoadMainResourceLibrary();  // the browse buttons' picture
    }
    void TearDown() override {
        // The tests below switch this global off, so it goes back to 1 for whatever runs next.
        sysStyles.warningBeep = 1;
        DialogTest::TearDown();
    }
    TestFolder temp;
    // Initialised from temp, so temp must stay declared above it.
    fs::path root = temp.HostPath("").parent_path();
};

TEST_F(FolderDialogsTest, AskNextFileJoinsTheTypedFolderAndTheName) {
    for (int beep : {1, 0}) {
        sysStyles.warningBeep = static_cast<uint16_t>(beep);
        char path[256] = "C:\\disk1\\arch_2.arj";
        std::string shown, message;
        // The beep list keeps growing across both passes of the loop, so only the difference from
        // this count belongs to the current box.
        const size_t beepsBefore = headless::Beeps().size();
        size_t beepsShown = 0;
        // Queued before AskNextFile, which does not return until the box has closed. The values
        // seen are copied out because the controls are gone by the time they are compared.
        Script({[&] {
            Window* box = ModalDialog();
            ASSERT_NE(box, nullptr);
            beepsShown = headless::Beeps().size() - beepsBefore;
            shown = TextOf(GetDlgItem(box->handle, NextFileDlg::kFieldId));
            message = TextOf(GetDlgItem(box->handle, MessageDialog::kLabelId));
            // Typed without a trailing backslash: the prompt has to supply the separator itself to
            // give D:\disk2\arch_2.arj. With a null third argument the file name comes from the
            // path passed in.
            SetWindowTextA(GetDlgItem(box->handle, NextFileDlg::kFieldId), "D:\\disk2");
            headless::PressKey(VK_RETURN);
        }});
        EXPECT_EQ(AskNextFile(path, 6681, nullptr), 1);
        EXPECT_STREQ(path, "D:\\disk2\\arch_2.arj");
        EXPECT_EQ(shown, "C:\\disk1");
        EXPECT_NE(message.find("arch_2.arj"), std::string::npos) << message;
        EXPECT_EQ(beepsShown, beep ? 1u : 0u);
    }
    // The prompt stands alone here: the caption after it is none of ours.
    DrainMadeUpResources({"string 6682"});
}

TEST_F(FolderDialogsTest, AskNextFileRefusesAnOverlongPathAndCancelKeepsThePath) {
    sysStyles.warningBeep = 0;
    char path[256] = "C:\\disk1\\arch_2.arj";
    // 3 + 245 = 248 characters; with a backslash and the ten of "arch_3.arj" the joined path is
    // 259, too long for the 256-byte buffer.
    const std::string longFolder = "D:\\" + std::string(245, 'd');
    bool stillOpen = false;
    size_t beeps = 0;
    Script({[&] {
                SetWindowTextA(GetDlgItem(ModalDialog()->handle, NextFileDlg::kFieldId), longFolder.c_str());
                // Holds the count before Enter here and becomes the difference in the next step,
                // so a beep made while the box opened could not be counted as the refusal.
                beeps = headless::Beeps().size();
                headless::PressKey(VK_RETURN);
            },
            [&] {
                // Runs after Enter was handled; a box that had accepted the path would be gone by
                // now. Escape then ends the call, which would otherwise keep waiting.
                stillOpen = ModalDialog() != nullptr;
                beeps = headless::Beeps().size() - beeps;
                headless::PressKey(VK_ESCAPE);
            }});
    // The proposed name differs from the one in the path, so the unchanged "arch_2.arj" below
    // shows that neither the folder nor the new name was written on cancel.
    EXPECT_EQ(AskNextFile(path, 6681, "arch_3.arj"), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(beeps, 1u);
    EXPECT_STREQ(path, "C:\\disk1\\arch_2.arj");
    DrainMadeUpResources({"string 6682"});
}

class FolderTreeTest : public FolderDialogsTest {
protected:
    void SetUp() override {
        FolderDialogsTest::SetUp();
        LoadMainResourceLibrary();  // the tree's pictures
        // Created out of alphabetical order and in mixed case, so the order the tree shows has to
        // come from its own sorting. The names are UTF-8, and the char8_t cast makes the path
        // class read them as such.
        for (const char* d : {"Base/\u042e\u0440\u0438\u0441\u0442", "Base/\u0430\u0440\u0445\u0438\u0432",
                              "Base/\u0410\u043a\u0442\u044b/2024/Q1", "Base/\u0410\u043a\u0442\u044b/2023",
                              "Base/beta", "Base/Alpha", "media"})
            fs::create_directories(root / fs::path(reinterpret_cast<const char8_t*>(d)));
        // A plain file beside the folders; the expected rows have no entry for it.
        std::ofstream(root / "Base" / "file.txt") << "x";
        platform::SetRemovableMountPoints({(root / "media").string()});
        // The test compares the whole drive list, so a Z: entry would break the match.
        platform::UnmapDrive("Z");
        platform::MapDrive("C", (root / "Base").c_str());
        platform::MapDrive("E", (root / "media" / "usb").c_str());  // nothing inserted
        // G: leads to the share name, which in turn leads to the folder. This makes it a network
        // drive, and its picture is expected to differ from those of C: and E:.
        platform::MapDrive("\\\\SRV\\DATA", root.c_str());
        platform::MapDrive("G", "\\\\SRV\\DATA");
    }
    void TearDown() override {
        // A null target drops the test's own mapping. Left in place, these would point into a
        // temporary folder that belongs to this test alone.
        for (const char* d : {"C", "E", "G", "\\\\SRV\\DATA", "Z"}) platform::MapDrive(d, nullptr);
        platform::SetRemovableMountPoints({"/media", "/run/media"});
        FolderDialogsTest::TearDown();
    }
    // Two spaces per level, so comparing the strings checks nesting as well as names: "    2023"
    // is a row at level 2.
    static std::vector<std::string> Shown(PathTree& tree) {
        std::vector<std::string> out;
        for (const auto& e : tree.column.entries) out.push_back(std::string(e.level * 2, ' ') + e.display);
        return out;
    }
    // Rows shift whenever a folder opens or closes, so callers look a row up again after each
    // change. Matches the displayed text, not the path, and gives -1 when nothing matches.
    static int RowOf(PathTree& tree, const std::string& display) {
        for (size_t i = 0; i < tree.column.entries.size(); ++i)
            if (tree.column.entries[i].display == display) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(FolderTreeTest, DrivesFoldersAndTheChosenPath) {
    // Displayed names use one byte per letter, four here, while the path checked at the end holds
    // the same name in UTF-8 with two bytes per letter. The tree must therefore keep both forms.
    const std::string acts = "\xC0\xEA\xF2\xFB";          // Акты
    const std::string archive = "\xE0\xF0\xF5\xE8\xE2";   // архив
    const std::string lawyer = "\xDE\xF0\xE8\xF1\xF2";    // Юрист
    std::vector<std::string> drives, expanded, deeper, collapsed, removable;
    std::vector<int> pictures;
    int rowsBefore = 0;
    char folder[256] = "";
    Script({[&] {
        auto* dialog = dynamic_cast<DirTreeDialog*>(ModalDialog());
        ASSERT_NE(dialog, nullptr);
        PathTree& tree = dialog->tree;
        drives = Shown(tree);
        for (const auto& e : tree.column.entries) pictures.push_back(e.picture);
        tree.SetCurrentCell(0, 0, 0);
        tree.OnDoubleClicked();  // C:
        expanded = Shown(tree);
        tree.Toggle(RowOf(tree, acts));
        tree.Toggle(RowOf(tree, "2024"));
        deeper = Shown(tree);
        tree.SetCurrentCell(0, RowOf(tree, acts), 0);
        tree.OnDoubleClicked();  // closes Акты with 2023, 2024 and Q1
        collapsed = Shown(tree);
        // Taken from the grid's own row count and later compared with the number of entries, so
        // the two must agree at eight rows after the folder closes.
        rowsBefore = tree.rowCount;
        // E: has no folder behind it. Opening it must add no rows and leave the dialog usable.
        tree.Toggle(RowOf(tree, "E:\\"));
        removable = Shown(tree);
        tree.SetCurrentCell(0, RowOf(tree, acts), 0);
        // Posted rather than sent, so this step finishes before the dialog handles OK and closes.
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(ChooseFolder(folder), 1);
    EXPECT_EQ(drives, (std::vector<std::string>{"C:\\", "E:\\", "G:\\"}));
    EXPECT_EQ(pictures, (std::vector<int>{1, 0, 3}));
    // Case is ignored: a plain byte comparison would put the capitalised third Cyrillic name
    // (0xDE) ahead of the lower-case second one (0xE0).
    EXPECT_EQ(expanded, (std::vector<std::string>{"C:\\", "  Alpha", "  beta", "  " + acts, "  " + archive,
                                                  "  " + lawyer, "E:\\", "G:\\"}));
    EXPECT_EQ(deeper, (std::vector<std::string>{"C:\\", "  Alpha", "  beta", "  " + acts, "    2023", "    2024",
                                                "      Q1", "  " + archive, "  " + lawyer, "E:\\", "G:\\"}));
    EXPECT_EQ(collapsed, expanded);
    EXPECT_EQ(removable, expanded);
    EXPECT_EQ(static_cast<int>(removable.size()), rowsBefore);
    // The path keeps the file system's own name, so it opens.
    EXPECT_EQ(std::string(folder), "C:\\\xD0\x90\xD0\xBA\xD1\x82\xD1\x8B\\");
    EXPECT_NE(GetFileAttributesA(folder), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FolderTreeTest, AFolderPathLongerThanTheBufferBeepsAndTheDialogStaysOpen) {
    const std::string longName(250, 'L');
    fs::create_directories(root / "Base" / longName / "child12345");
    char folder[256] = "unchanged";
    bool stillOpen = false;
    size_t beeps = 0;
    Script({[&] {
                PathTree& tree = dynamic_cast<DirTreeDialog*>(ModalDialog())->tree;
                tree.Toggle(0);
                const int row = RowOf(tree, longName);
                tree.Toggle(row);
                // The long folder has a single child, so once opened that child is the very next
                // row.
                tree.SetCurrentCell(0, row + 1, 0);
                EXPECT_EQ(tree.PathOf(row + 1).size(), 265u);  // built whole, never cut
                beeps = headless::Beeps().size();
                PostMessageA(ModalDialog()->handle, WM_COMMAND, IDOK, 0);
            },
            [&] {
                stillOpen = dynamic_cast<DirTreeDialog*>(ModalDialog()) != nullptr;
                beeps = headless::Beeps().size() - beeps;
                headless::PressKey(VK_ESCAPE);
            }});
    EXPECT_EQ(ChooseFolder(folder), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(beeps, 1u);
    EXPECT_STREQ(folder, "unchanged");
}

TEST_F(FolderDialogsTest, AskUpdateDirectoryGivesTheFolderWithItsBackslashAndTheCheckBox) {
    fs::create_directories(root / "docs");
    // Here C: is the root itself, unlike in the tree tests, so that C:\docs exists for the file
    // dialog to open in.
    platform::MapDrive("C", root.c_str());
    char folder[256] = "C:\\upd";
    int remove = 0;
    int buttonWidth = 0;
    std::string shown, browsed;
    Script({[&] {
                auto* dialog = dynamic_cast<DlgPath*>(ModalDialog());
                ASSERT_NE(dialog, nullptr);
                shown = TextOf(dialog->field.handle);
                dialog->field.SetText("C:\\docs");
                dialog->check.SetCheck(1);
                // The browse button is there, and a click on it browses.
                RECT w, b = dialog->field.ButtonRect();
                // The button's rectangle is taken as relative to the field, so the field's screen
                // position is added to reach the middle of the button.
                GetWindowRect(dialog->field.handle, &w);
                buttonWidth = b.right - b.left;
                headless::Click(headless::Button::Left, w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2);
            },
            [&] { headless::PressKey(VK_RETURN); },  // the file dialog opened in C:\docs
            [&] {
                // Back in the prompt, the browsed folder still has no trailing backslash; that is
                // added only to the result given to the caller.
                browsed = TextOf(dynamic_cast<DlgPath*>(ModalDialog())->field.handle);
                headless::PressKey(VK_RETURN);
            }});
    EXPECT_EQ(AskUpdateDirectory(folder, &remove), 1);
    EXPECT_EQ(shown, "C:\\upd");
    EXPECT_GT(buttonWidth, 4);
    EXPECT_EQ(browsed, "C:\\docs");
    EXPECT_STREQ(folder, "C:\\docs\\");
    EXPECT_EQ(remove, 1);

    // Cancel changes nothing.
    Script({[] { headless::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(AskUpdateDirectory(folder, &remove), 0);
    EXPECT_STREQ(folder, "C:\\docs\\");
    EXPECT_EQ(remove, 1);
    // This fixture's TearDown does not touch drive mappings, so the test clears its own.
    platform::MapDrive("C", nullptr);
}

// Two open volumes, "12.db4" titled and the user's own last one, and a
// folder of update files for the first and for a volume that is not open.
class UpdateBrowserTest : public FolderDialogsTest {
protected:
    void SetUp() override {
        FolderDialogsTest::SetUp();
        MakeVolumeFile(temp.SystemPath("12.db4"));
        {
            // Opened for reading and writing together because opening for output alone would empty
            // the volume file just made. The title is patched in before AddVolume is given the
            // file.
            std::fstream volume(temp.HostPath("12.db4"), std::ios::in | std::ios::out | std::ios::binary);
            volume.seekp(161);
            volume.write(kTitle, sizeof kTitle);  // with its NUL
        }
        MakeVolumeFile(temp.SystemPath("user.db4"));
        database = std::make_unique<myDataBase>();
        database->AddVolume(temp.SystemPath("12.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        database->AddVolume(temp.SystemPath("user.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        fs::create_directories(root / "upd");
        for (const char* n : {"a12_3.upo", "a77_1.upo"}) std::ofstream(root / "upd" / n) << "x";
    }
    void TearDown() override {
        // The reader and the global database pointer are cleared before the database is destroyed,
        // so neither is left in use with an object that has gone.
        SetUpdateHeaderReader(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        FolderDialogsTest::TearDown();
    }
    std::string Upd(const std::string& file) { return temp.SystemPath("upd") + "\\" + file; }

    // An array rather than a pointer, so sizeof in SetUp gives all seven bytes: six letters and
    // the NUL.
    static constexpr char kTitle[] = "\xC7\xE0\xEA\xEE\xED\xFB";  // Законы
    std::unique_ptr<myDataBase> database;
};

TEST_F(UpdateBrowserTest, TheLabelNamesTheVolumeAndTheUpdateNumber) {
    const std::string title = kTitle;
    struct Case {
        std::string file;
        std::string label;
    };
    // LabelFor gets only a path, and most of these files do not exist, so the label comes from the
    // name. In a12_3.upo, 12 picks the volume 12.db4 and 3 is the update number; in b0012_15.up4
    // the leading zeros are ignored, so 0012 picks the same volume.
    const Case cases[] = {
        {"a12_3.upo", title + " (update No 3)"},
        {"b0012_15.up4", title + " (update No 15)"},  // the number, not its digits
        {"a12.upo", title},                             // no update number
        {"a77_1.upo", ""},                              // no such volume
        {"a1.upo", ""},                                 // the last volume is no candidate
        {"ax12_3.upo", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ComDlgOpenUPD::LabelFor(Upd(c.file)), c.label) << c.file;

    // A registered reader's header wins over the name; its errors empty the label.
    SetUpdateHeaderReader([](const char* path, UpdateHeader& header) {
        if (strstr(path, "bad")) throw Error(605);
        // The file name says 3, so a label with 5 can only have come from the header.
        header.bytes[52] = 5;
    });
    EXPECT_EQ(ComDlgOpenUPD::LabelFor(Upd("a12_3.upo")), title + " (update No 5)");
    EXPECT_EQ(ComDlgOpenUPD::LabelFor(Upd("a12_bad.upo")), "");
    SetUpdateHeaderReader([](const char*, UpdateHeader& header) { header.bytes[50] = 1; });
    EXPECT_EQ(ComDlgOpenUPD::LabelFor(Upd("a12_3.upo")), title);  // a header, with update number 0
}

TEST_F(UpdateBrowserTest, TheBrowserLabelFollowsTheSelectedFile) {
    char folder[256];
    strcpy(folder, temp.SystemPath("upd").c_str());
    int remove = 0;
    std::vector<std::string> labels;
    // Set once the file dialog is up and valid only until Escape closes it, so just the steps in
    // between may use it.
    ComDlgOpenUPD* browser = nullptr;
    auto click = [&](int k) {
        // The hook window is a child of the system's file dialog, and the file list belongs to
        // that parent, while the label read below sits in the hook window.
        HWND system = GetParent(browser->hookWindow);
        HWND list = GetDlgItem(system, lst1);
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r));
        POINT p = headless::ScreenPoint(list, r.left + 4, (r.top + r.bottom) / 2);
        headless::Click(headless::Button::Left, p.x, p.y);
        // Moves past the usual double-click time, so that two clicks in a row stay separate.
        headless::AdvanceClock(1000);
    };
    auto label = [&] { labels.push_back(TextOf(GetDlgItem(browser->hookWindow, ComDlgOpen::kExtraLabelId))); };
    // Posted so that this step can return: the command opens a nested modal dialog, and the next
    // step has to run inside it.
    Script({[&] { PostMessageA(ModalDialog()->handle, WM_COMMAND, DlgPath::kFieldId, 0); },
            [&] {
                browser = dynamic_cast<ComDlgOpenUPD*>(ModalDialog());
                ASSERT_NE(browser, nullptr);
                label();
                click(0);
            },
            [&] {
                label();
                click(1);
            },
            [&] {
                label();
                headless::PressKey(VK_ESCAPE);
            },
            [] { headless::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(AskUpdateDirectory(folder, &remove), 0);
    // Before any selection, then a12_3.upo, then a77_1.upo. The last empty string shows that the
    // label is cleared for a file without an open volume instead of keeping the previous text.
    EXPECT_EQ(labels, (std::vector<std::string>{"", std::string(kTitle) + " (update No 3)", ""}));
}

}  // namespace
}  // namespace gui_test
