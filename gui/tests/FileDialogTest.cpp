// The file dialogs over the system's common dialog on the headless backend:
// filters from the string table, the check box following the file type,
// network paths of files on mapped drives, multiple selection, and paths
// too long for the callers' buffers.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DialogFixture.h"
#include "gui/Controls.h"
#include "gui/FileDialog.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/listbox.h"
#include "platform/paths.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the open and save dialogs over a small folder of three files and checks the path, filter
// and answer they give back. Run() blocks in the modal loop, so the steps handed to Script()
// beforehand act while the dialog is up, and the last one must close it. The name buffer carries
// the starting path in and the chosen path out, so tests fill it again before another run. The
// drive X: and the share lead to the same folder, which lets a path be checked in both forms.
class FileDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        fs::create_directories(root / "docs");
        for (const char* n : {"a.txt", "b.db4", "c.log"}) std::ofstream(root / "docs" / n) << "x";
        // X: names the share, and the share is the test folder.
        platform::MapDrive("\\\\SRV\\SHARE", root.c_str());
        platform::MapDrive("X", "\\\\SRV\\SHARE");
    }
    void TearDown() override {
        // Mappings outlive the test object, so they are taken down here, the drive before the
        // share it names.
        platform::MapDrive("X", nullptr);
        platform::MapDrive("\\\\SRV\\SHARE", nullptr);
        DialogTest::TearDown();
    }
    // Clicks line k of the file list, 4 pixels from its left edge and at half its height. With
    // ctrl the line joins the selection instead of replacing it.
    static void ClickItem(HWND dialog, int k, bool ctrl) {
        HWND list = GetDlgItem(dialog, lst1);
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r));
        POINT p = headless::ScreenPoint(list, r.left + 4, (r.top + r.bottom) / 2);
        if (ctrl) headless::KeyDown(VK_CONTROL);
        headless::Click(headless::Button::Left, p.x, p.y);
        if (ctrl) headless::KeyUp(VK_CONTROL);
        // Lets the double-click time pass, so that the next click isn't paired with this one.
        headless::AdvanceClock(1000);
    }

    // Must stay above root, whose initialiser calls it: members are built in the order they are
    // declared.
    TestFolder temp;
    fs::path root = temp.HostPath("").parent_path();
    // Room for 255 characters and the closing zero, the same limit the tests hand to
    // MakeNetworkPath.
    char name[256] = "";
};

// String ids of the file types, ended by 0: database volumes first, then logs, then all files.
const int kTypes[] = {30002, 30006, 30000, 0};

TEST_F(FileDialogTest, SplitFilterTextMakesTheSystemForm) {
    struct Case {
        const char* text;
        std::string filter;
    };
    // The system form is text, zero, mask, zero for each entry and one more zero at the end. The s
    // suffix keeps those zeros in the expected strings; a plain literal would be cut at the first.
    // One bad entry empties the whole result, even when a good one stands before it.
    const Case cases[] = {
        {"Scripts (*.sc)", "Scripts (*.sc)\0*.sc\0\0"s},
        {"Scripts (*.sc) All (*.*)", "Scripts (*.sc)\0*.sc\0All (*.*)\0*.*\0\0"s},
        {"Texts (*.txt;*.asc)", "Texts (*.txt;*.asc)\0*.txt;*.asc\0\0"s},
        {"Scripts *.sc", ""},       // no "("
        {"Scripts (*.sc", ""},      // unclosed
        {"A (*.a) B (*.b", ""},     // a later entry unclosed
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitFilterText(c.text), c.filter) << c.text;
}

TEST_F(FileDialogTest, TheFilterComesFromTheStringTable) {
    // The filter keeps this order, not that of the numbers, and the first entry's mask gives the
    // default extension.
    const int types[] = {30004, 30002, 30022, 30034, 0};
    ComDlgOpen dialog(name, types, "Open", 2006);
    dialog.BuildFilter();
    EXPECT_EQ(dialog.filter, "Text files (*.txt)\0*.txt\0Database volume (*.db4)\0*.db4\0"
              "Tavrix updating files (Version 4.x) (*.up4)\0*.up4\0"
              "Update volumes (*.udb)\0*.udb\0\0"s);
    EXPECT_STREQ(dialog.defaultExt, "txt");
}

TEST_F(FileDialogTest, TheCheckBoxFollowsTheFileTypeAndCancelAnswersZero) {
    ComDlgOpen dialog(name, kTypes, "Open", 2006);
    dialog.checkShown = 1;
    std::vector<bool> enabled;
    std::vector<std::string> extensions;
    bool parametersHidden = false;
    // Takes the state at the moment of the call; by the time Run() returns the window is gone.
    auto look = [&] {
        enabled.push_back(IsWindowEnabled(GetDlgItem(dialog.hookWindow, ComDlgOpen::kCheckId)));
        extensions.push_back(dialog.defaultExt);
    };
    // Each step looks first and then presses the key whose effect the next step sees.
    Script({[&] {
                look();
                parametersHidden = !IsWindowVisible(GetDlgItem(dialog.hookWindow, ComDlgOpen::kParametersId));
                // The type list needs the focus, or Down would not change the file type.
                SetFocus(GetDlgItem(GetParent(dialog.hookWindow), cmb1));
                headless::PressKey(VK_DOWN);  // "Log files"
            },
            [&] {
                look();
                headless::PressKey(VK_DOWN);  // "All files"
            },
            [&] {
                look();
                headless::PressKey(VK_ESCAPE);
            }});
    EXPECT_EQ(dialog.Run(), 0);
    // On for database volumes and for all files, off for logs.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(extensions, (std::vector<std::string>{"db4", "log", ""}));
    EXPECT_TRUE(parametersHidden);
    EXPECT_EQ(dialog.result, 0);
}

TEST_F(FileDialogTest, AFileOnAMappedDriveComesBackAsANetworkPath) {
    strcpy(name, "X:\\docs\\c.log");
    ComDlgOpen dialog(name, kTypes, "Open", 2006);
    Script({[] { headless::PressKey(VK_RETURN); }});
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_STREQ(name, "\\\\SRV\\SHARE\\docs\\c.log");

    // A network initial folder opens on its drive.
    std::string folderShown;
    // The dialog works on the caller's buffer, so refilling it is enough to run the same object
    // again.
    strcpy(name, "\\\\SRV\\SHARE\\docs\\c.log");
    Script({[&] {
        folderShown = TextOf(GetDlgItem(GetParent(dialog.hookWindow), stc1));
        headless::PressKey(VK_ESCAPE);
    }});
    EXPECT_EQ(dialog.Run(), 0);
    // The share is turned back into the drive mapped to it, and the file name is split off.
    EXPECT_EQ(dialog.initialDir, "X:\\docs");
    EXPECT_NE(folderShown.find("docs"), std::string::npos);
}

TEST_F(FileDialogTest, NetworkPathsOnlyForSharesThatCanBeListed) {
    std::string path = "X:\\docs\\a.txt";
    ASSERT_TRUE(MakeNetworkPath(path, 255));
    EXPECT_EQ(path, "\\\\SRV\\SHARE\\docs\\a.txt");
    // True means only that the path fits, not that it was changed: a missing folder, an unmapped
    // drive and a relative path come back as they were.
    for (const char* kept : {"X:\\gone\\a.txt", "C:\\docs\\a.txt", "relative.txt"}) {
        path = kept;
        EXPECT_TRUE(MakeNetworkPath(path, 255));
        EXPECT_EQ(path, kept);
    }
    // A share whose folder can't be listed.
    platform::MapDrive("Y", "\\\\SRV\\NOWHERE");
    path = "Y:\\docs\\a.txt";
    EXPECT_TRUE(MakeNetworkPath(path, 255));
    EXPECT_EQ(path, "Y:\\docs\\a.txt");
    // Tear-down knows only X: and its share, so this drive is removed here.
    platform::MapDrive("Y", nullptr);
}

class MultiOpen : public ComDlgOpen {
public:
    using ComDlgOpen::ComDlgOpen;
    // The base fills the structure first, and the flag is added to those it set.
    void FillStruct(OPENFILENAMEA* ofn) override {
        ComDlgOpen::FillStruct(ofn);
        ofn->Flags |= OFN_ALLOWMULTISELECT;
    }
};

TEST_F(FileDialogTest, AMultipleSelectionGivesOneFullPathPerFile) {
    // A folder with no file name, so nothing is chosen before the clicks.
    strcpy(name, "X:\\docs\\");
    const int all[] = {30000, 0};
    MultiOpen dialog(name, all, "Open", 2006);
    Script({[&] {
        HWND system = GetParent(dialog.hookWindow);
        ClickItem(system, 0, false);
        ClickItem(system, 2, true);
        headless::PressKey(VK_RETURN);
    }});
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(dialog.chosen,
              (std::vector<std::string>{"\\\\SRV\\SHARE\\docs\\a.txt", "\\\\SRV\\SHARE\\docs\\c.log"}));
}

TEST_F(FileDialogTest, APathLongerThanTheCallersBufferIsRefusedNotCut) {
    // Short enough on the drive, too long as a network path.
    const std::string share = "\\\\SRV\\" + std::string(120, 'S');
    platform::MapDrive(share.c_str(), root.c_str());
    platform::MapDrive("W", share.c_str());
    // On the drive the path has 8 + 125 = 133 characters. As a network path the share's 126
    // replace the two of "W:", which makes 257, two over the limit.
    const std::string file(125, 'f');
    std::ofstream(root / "docs" / file) << "x";
    std::string path = "W:\\docs\\" + file;
    EXPECT_FALSE(MakeNetworkPath(path, 255));
    // A refused path is left exactly as it was.
    EXPECT_EQ(path, "W:\\docs\\" + file);

    strcpy(name, path.c_str());
    const int all[] = {30000, 0};
    ComDlgOpen dialog(name, all, "Open", 2006);
    // The result field also carries this bit into the run, which then answers with the error code
    // and shows no message.
    dialog.result |= ComDlgOpen::kSilentError;
    Script({[] { headless::PressKey(VK_RETURN); }});
    EXPECT_EQ(dialog.Run(), static_cast<int>(FNERR_BUFFERTOOSMALL));
    EXPECT_EQ(std::string(name), path);  // the drive form the system gave, never a cut network path

    // Without the silent bit the user is told and the run answers 0.
    strcpy(name, path.c_str());
    std::string told;
    Script({[] { headless::PressKey(VK_RETURN); },
            [&] {
                // The message box is now the innermost modal window; its control 100 holds the
                // text.
                if (Window* box = ModalDialog()) told = TextOf(GetDlgItem(box->handle, 100));
                headless::PressKey(VK_ESCAPE);
            }});
    EXPECT_EQ(dialog.Run(), 0);
    EXPECT_NE(told.find("COMMDLG"), std::string::npos) << told;
    // The drive goes before the share, and both here, since tear-down doesn't know them.
    platform::MapDrive("W", nullptr);
    platform::MapDrive(share.c_str(), nullptr);
}

TEST_F(FileDialogTest, TheHookedWindowIsTheRunningModalDialog) {
    strcpy(name, "X:\\docs\\a.txt");
    ComDlgOpen dialog(name, kTypes, "Open", 2006);
    Window* during = nullptr;
    Window* bound = nullptr;
    UINT lineHeight = 0;
    Script({[&] {
        during = ModalDialog();
        // Read while the dialog is up, as the binding between window and object ends with the run.
        bound = Window::FromHandle(dialog.hookWindow);
        MEASUREITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = lst1;
        // Sent by hand, as the system would for an owner-drawn list; the handler fills in the
        // height.
        SendMessageA(dialog.hookWindow, WM_MEASUREITEM, lst1, reinterpret_cast<LPARAM>(&item));
        lineHeight = item.itemHeight;
        headless::PressKey(VK_ESCAPE);
    }});
    // Kept from before the run, so the check below holds whether or not another modal dialog was
    // already there.
    Window* before = ModalDialog();
    EXPECT_EQ(dialog.Run(), 0);
    EXPECT_EQ(during, &dialog);
    EXPECT_EQ(bound, &dialog);
    EXPECT_EQ(ModalDialog(), before);
    // The object has let go of its window and can run again, as it does below.
    EXPECT_EQ(dialog.handle, nullptr);
    // A list line is as high as "A" in the style font.
    WindowDC dc(nullptr, StyleFontOf(&dialog));
    SIZE size{};
    GetTextExtentPoint32A(dc.dc, "A", 1, &size);
    EXPECT_EQ(lineHeight, static_cast<UINT>(size.cy));
    EXPECT_GT(lineHeight, 0u);

    // In the older style the hooked window is the system dialog itself: its
    // OK and Cancel stay the system's.
    dialog.explorer = 0;
    bool system = false;
    Script({[&] {
        during = ModalDialog();
        // In the newer style the hooked window is a child and the list belongs to its parent; here
        // the list is found in the hooked window directly.
        system = dialog.hookWindow && GetDlgItem(dialog.hookWindow, lst1) != nullptr;
        headless::PressKey(VK_ESCAPE);
    }});
    EXPECT_EQ(dialog.Run(), 0);
    EXPECT_EQ(during, &dialog);
    EXPECT_TRUE(system);
    EXPECT_EQ(ModalDialog(), before);
}

TEST_F(FileDialogTest, ATextFilterShowsTheMaskAndOffersTheCheckBoxForTexts) {
    strcpy(name, "");
    // The capital mask shows that the test for a text type ignores case.
    const std::string filter = SplitFilterText("Logs (*.log) Texts (*.TXT) All (*.*)");
    DlgOpen dialog(name, filter, "Script", 2006, (root / "docs").string());
    dialog.checkShown = 1;
    // Starts checked, so that the first look can show the mark being cleared for logs.
    dialog.checkState = 1;
    struct Seen {
        std::string field;
        bool enabled;
        int checked;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        HWND system = GetParent(dialog.hookWindow);
        seen.push_back({TextOf(GetDlgItem(system, edt1)),
                        IsWindowEnabled(GetDlgItem(dialog.hookWindow, ComDlgOpen::kCheckId)) != 0,
                        dialog.checkState});
    };
    Script({[&] {
                look();
                SetFocus(GetDlgItem(GetParent(dialog.hookWindow), cmb1));
                headless::PressKey(VK_DOWN);
            },
            [&] {
                look();
                headless::PressKey(VK_DOWN);
            },
            [&] {
                look();
                // Replaces the mask in the name field with a file from the initial folder.
                SetWindowTextA(GetDlgItem(GetParent(dialog.hookWindow), edt1), "a.txt");
                headless::PressKey(VK_RETURN);
            }});
    // The answer is the chosen type counted from 1: two presses of Down lead from logs to the
    // third entry.
    EXPECT_EQ(dialog.Run(), 3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].field, "*.log");
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_EQ(seen[0].checked, 0);  // unchecked for a type that is no text
    EXPECT_EQ(seen[1].field, "*.TXT");
    EXPECT_TRUE(seen[1].enabled);
    EXPECT_EQ(seen[2].field, "*.*");
    EXPECT_TRUE(seen[2].enabled);
    EXPECT_EQ(dialog.initialDir, (root / "docs").string());
    // Only the end is compared, since the folder before it differs from run to run.
    EXPECT_EQ(std::string(name).substr(std::string(name).size() - 5), "a.txt");

    // The save variant answers the type and the typed name.
    strcpy(name, "");
    DlgSave save(name, filter, "Script", 2006, (root / "docs").string());
    Script({[&] {
        SetWindowTextA(GetDlgItem(GetParent(save.hookWindow), edt1), "new.log");
        headless::PressKey(VK_RETURN);
    }});
    // The type was left at logs, the first entry, hence 1.
    EXPECT_EQ(save.Run(), 1);
    EXPECT_EQ(std::string(name).substr(std::string(name).size() - 7), "new.log");
}

}  // namespace
}  // namespace gui_test
