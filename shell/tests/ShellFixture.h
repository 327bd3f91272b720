// Shell tests run on the headless backend with the language library bound
// and the shell's services registered; the profile store and the Home folder
// point at a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/DBaseStyles.h"
#include "gui/Gui.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "searchui/FindBtn.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "testsupport/TestFolder.h"

namespace shell_test {

namespace headless = platform::headless;

// An MDI child that may refuse to close (request 10005) or ignore WM_CLOSE.
class Child : public ChildWindow {
public:
    Child(MDIframe& frame, const char* title) : ChildWindow(&frame.client, WS_OVERLAPPEDWINDOW, 0) {
        text = title;
    }
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return DefMDIChildProcA(handle, msg, wParam, lParam);
    }
    void Create(const RECT& rect, HWND) override { CreateHandle(WS_EX_MDICHILD, rect, owner->handle, nullptr); }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CLOSE && stayOpen) return 0;
        return ChildWindow::HandleMessage(msg, wParam, lParam);
    }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code == kMayClose) return mayClose;
        if (code == 0x6008) return 1;
        return ChildWindow::Notify(code, a, b);
    }
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override {
        ChildWindow::GetMinMaxInfo(minW, minH, maxW, maxH);
        if (minWidth) *minW = minWidth;
    }
    int mayClose = 1;
    bool stayOpen = false;
    int minWidth = 0;
};

class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        headless::Reset();
        platform::SetConfigFolder(folder.HostPath("").string());
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        InitShell();
        Options() = ProgramOptions{};
        HomeFolder().SetFolder(nullptr);
        DataBaseFolder().SetFolder(nullptr);
    }
    void TearDown() override {
        SetModalDialog(nullptr);
        SetHelpMode(false);
        // Writing the desktop makes the find buttons, whose commands then
        // count as present on every later toolbar.
        DropFindButtons();
        DoneShell();
        for (int i = 0; i < 4; ++i) {
            try {
                FlushDeferred();
            } catch (...) {
            }
        }
        headless::Reset();
        platform::SetConfigFolder("");
    }
    static void Pump() { headless::Pump(); }

    TestFolder folder;
};

}  // namespace shell_test
