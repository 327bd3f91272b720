// The file dialog over a test folder reached through a mapped drive: the
// listing by type, the hook's notifications, and the results.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dlgtemplate.h"
#include "platform/globalmem.h"
#include "platform/listbox.h"
#include "platform/paths.h"
#include "WindowFixture.h"
#include "testsupport/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Drives the open and save dialogs with simulated keys and clicks, then checks the listing, the
// hook's notifications and the returned buffer. SetUp maps drive T: to a fresh folder and fills
// ofn; a test adjusts ofn and hands Run a list of steps, which run inside the modal call as the
// dialog goes idle. Hook stores what it receives in static members, because a plain callback has
// no fixture object to write to, and SetUp resets them so that no test sees another's
// notifications.
class FileDialogTest : public WindowTest {
protected:
    static inline std::vector<UINT> codes;         // CDN_ codes the hook got
    static inline std::vector<DWORD> typeIndexes;  // nFilterIndex at each CDN_TYPECHANGE
    static inline HWND hookWindow = nullptr;
    static inline LPARAM hookInit = 0;

    static UINT_PTR CALLBACK Hook(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
        if (msg == WM_INITDIALOG) {
            hookWindow = hwnd;
            hookInit = lParam;
        }
        if (msg == WM_NOTIFY) {
            auto* n = reinterpret_cast<OFNOTIFYA*>(lParam);
            codes.push_back(n->hdr.code);
            // The index is copied at once because the structure goes on changing; at this point it
            // already holds the newly chosen type.
            if (n->hdr.code == CDN_TYPECHANGE) typeIndexes.push_back(n->lpOFN->nFilterIndex);
        }
        return 0;
    }

    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directories(folder / "docs" / "sub");
        for (const char* name : {"a.txt", "B.TXT", "c.log"}) std::ofstream(folder / "docs" / name) << "x";
        platform::MapDrive("T", folder.c_str());
        owner = Top(50, 50, 300, 200);
        SetFocus(owner);
        codes.clear();
        typeIndexes.clear();
        hookWindow = nullptr;
        hookInit = 0;
        ofn = OPENFILENAMEA{};
        ofn.lStructSize = 76;
        ofn.hwndOwner = owner;
        // Label and pattern alternate, each ended by a NUL, and an empty string ends the list: the
        // last written \0 plus the literal's own terminator. nFilterIndex counts the pairs from 1,
        // so 1 is *.txt and 3 is *.*.
        ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0Log files (*.log)\0*.log\0All files (*.*)\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = "T:\\docs";
        ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
        ofn.lpfnHook = Hook;
    }
    void TearDown() override {
        platform::MapDrive("T", nullptr);
        WindowTest::TearDown();
    }
    // Runs each step as the dialog waits for input.
    BOOL Run(std::vector<std::function<void(HWND dialog)>> steps, bool save = false) {
        size_t next = 0;
        // A modal dialog sends its owner WM_ENTERIDLE when its queue runs empty, with its own
        // handle in lParam. Each such message runs one step, so a step sees the finished effect of
        // the keys pressed by the one before. The last step has to close the dialog, or the modal
        // call would not return.
        onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (hwnd == owner && msg == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && next < steps.size())
                steps[next++](reinterpret_cast<HWND>(lParam));
            return std::nullopt;
        };
        BOOL r = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
        // The handler refers to next and steps, which end with this call, so it must not outlive
        // it.
        onMessage = nullptr;
        return r;
    }
    static std::vector<std::string> Items(HWND dialog, int id) {
        std::vector<std::string> out;
        char text[MAX_PATH];
        for (LRESULT k = 0, n = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0); k < n; ++k) {
            SendDlgItemMessageA(dialog, id, LB_GETTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    static void ClickItem(HWND dialog, int k, bool ctrl) {
        HWND list = GetDlgItem(dialog, lst1);
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r));
        // The item rectangle is in the list's client coordinates, while the click takes screen
        // ones. The point lies just inside the left edge, halfway down the row.
        POINT p = hl::ScreenPoint(list, r.left + 4, (r.top + r.bottom) / 2);
        if (ctrl) hl::KeyDown(VK_CONTROL);
        hl::Click(hl::Button::Left, p.x, p.y);
        if (ctrl) hl::KeyUp(VK_CONTROL);
        // Lets a second pass so that the next click is not taken as the second half of a
        // double-click.
        hl::AdvanceClock(1000);
    }
    TestFolder temp;                                 // what drive T: stands for
    // Initialised from temp, so it must stay declared after it.
    fs::path folder = temp.HostPath("").parent_path();
    HWND owner = nullptr;
    OPENFILENAMEA ofn{};
    char file[256] = "";
};

TEST_F(FileDialogTest, ListsByTheChosenTypeAndTellsTheHook) {
    std::vector<std::string> texts, logs, folders;
    EXPECT_FALSE(Run({[&](HWND dialog) {
                          texts = Items(dialog, lst1);
                          folders = Items(dialog, lst2);
                          SetFocus(GetDlgItem(dialog, cmb1));
                          hl::PressKey(VK_DOWN);  // the next type
                      },
                      [&](HWND dialog) {
                          logs = Items(dialog, lst1);
                          hl::PressKey(VK_ESCAPE);
                      }}));
    // Cancelling also returns FALSE; only the zero error code tells it from a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);  // cancelled
    EXPECT_EQ(texts, (std::vector<std::string>{"a.txt", "B.TXT"}));
    EXPECT_EQ(logs, (std::vector<std::string>{"c.log"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"[..]", "[sub]"}));
    EXPECT_EQ(hookInit, reinterpret_cast<LPARAM>(&ofn));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), static_cast<UINT>(CDN_INITDONE));
    // One entry only: the Down key moved the type from 1 to 2, and opening the dialog with type 1
    // reported no change.
    EXPECT_EQ(typeIndexes, (std::vector<DWORD>{2}));
}

TEST_F(FileDialogTest, SeveralFilesComeAsFolderThenNames) {
    ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    ofn.nFilterIndex = 3;
    // With *.* the list is a.txt, B.TXT, c.log, so rows 0 and 2 are a.txt and c.log. Ctrl on the
    // second click adds to the selection instead of replacing it.
    auto chooseTwo = [](HWND dialog) {
        ClickItem(dialog, 0, false);
        ClickItem(dialog, 2, true);
        hl::PressKey(VK_RETURN);
    };
    ASSERT_TRUE(Run({chooseTwo}));
    // The result takes 7 + 1 + 5 + 1 + 5 + 1 + 1 = 21 bytes, counting the empty string that ends
    // it. The length 22 also takes in the literal's own terminator, and four more zeros make up
    // the 26 compared.
    EXPECT_EQ(std::string(file, 26), std::string("T:\\docs\0a.txt\0c.log\0\0", 22) + std::string(4, '\0'));
    EXPECT_EQ(ofn.nFileOffset, 8);
    EXPECT_EQ(ofn.nFilterIndex, 3u);
    EXPECT_NE(std::find(codes.begin(), codes.end(), CDN_SELCHANGE), codes.end());
    EXPECT_EQ(codes.back(), static_cast<UINT>(CDN_FILEOK));

    // Too small a buffer: the size needed in its first two bytes.
    ofn.nMaxFile = 12;
    EXPECT_FALSE(Run({chooseTwo}));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    WORD need;
    std::memcpy(&need, file, 2);
    // The same 21 bytes as above, against the 12 offered.
    EXPECT_EQ(need, 21);
}

TEST_F(FileDialogTest, TemplateExtrasBecomeTheHooksChildAndTypedNamesGetTheExtension) {
    // A template with one check box, handed over in a global memory block.
    platform::DialogTemplate extra;
    extra.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    extra.cx = 100;
    extra.cy = 20;
    platform::DialogItemTemplate box;
    box.style = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
    box.cx = 80;
    box.cy = 10;
    box.id = 1201;
    // A predefined class is given by number instead of name; 0x80 is the button class.
    box.windowClass = platform::TemplateName{true, 0x80, {}};
    box.title.text = u"&MS-DOS Text";
    extra.items.push_back(box);
    std::vector<BYTE> bytes = platform::WriteDialogTemplate(extra);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    // With OFN_ENABLETEMPLATEHANDLE this field carries the memory block and not a module, so the
    // block must live until the last Run is over.
    ofn.hInstance = static_cast<HINSTANCE>(block);
    ofn.Flags |= OFN_ENABLETEMPLATEHANDLE | OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = "txt";
    HWND dialog = nullptr, extraBox = nullptr, hookParent = nullptr;
    ASSERT_TRUE(Run({[&](HWND d) {
                        dialog = d;
                        hookParent = GetParent(hookWindow);
                        extraBox = GetDlgItem(hookWindow, 1201);
                        SetDlgItemTextA(d, edt1, "report");
                        hl::PressKey(VK_RETURN);
                    }},
                    true));
    EXPECT_NE(extraBox, nullptr);
    EXPECT_EQ(hookParent, dialog);
    EXPECT_STREQ(file, "T:\\docs\\report.txt");
    EXPECT_EQ(ofn.nFileOffset, 8);
    // "T:\docs\" is 8 characters and "report." 7 more, so the extension starts at 15.
    EXPECT_EQ(ofn.nFileExtension, 15);

    // An existing file asks before it is replaced; "No" keeps the dialog open.
    hl::QueueMessageBoxReply(IDNO);
    EXPECT_FALSE(Run({[](HWND d) {
                          SetDlgItemTextA(d, edt1, "a");
                          hl::PressKey(VK_RETURN);
                      },
                      [](HWND) { hl::PressKey(VK_ESCAPE); }},
                     true));
    ASSERT_EQ(hl::MessageBoxes().size(), 1u);
    EXPECT_NE(hl::MessageBoxes()[0].text.find("a.txt already exists"), std::string::npos);
    GlobalFree(block);
}

}  // namespace
