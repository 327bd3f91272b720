// The program's start and end: WinMain's order of steps, ShowError (the one way an error reaches the user), and
// InitShell and DoneShell.
#include "shell/Program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "StartChecks.h"
#include "TestHooks.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/window.h"
#include "searchui/FindBtn.h"
#include "shell/CommandLine.h"
#include "shell/FontStyle.h"
#include "shell/Help.h"
#include "shell/HotKeys.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Splash.h"
#include "shell/StatusBar.h"
#include "shell/ToolBars.h"
#include "shell/ToolsStyle.h"
#include "viewer/ContextHits.h"

namespace {

constexpr int32_t kSettingsNotKept = 1778;  // "Settings will not be kept: ..."
constexpr UINT kSignatureRequest = 2662;
std::string gStartMessage;
UINT gRunningCopyWait = 5000;
int gClosing = 0;

class ShellApp : public ShellServices {
public:
    void ShowError(const Error& error) override { ::ShowError(error); }
    void ShowMenuHint(int id) override { ::ShowMenuHint(id); }
    void ContextHelp(HWND window, POINT point) override { ::ContextHelp(window, point); }
    void ShowHelpTopic(int topic) override { ::ShowHelpTopic(topic); }
    void SetStatusText(const char* text, int throughSetText, int repaintNow) override {
        ::SetStatusText(text, throughSetText, repaintNow);
    }
    MDIframe* MainWindow() override { return TheMainWindow(); }
    void DeleteSplash() override { ::DeleteSplash(); }
    int ConfigMode() override { return Options().config; }
    void SetClosing() override { gClosing = 1; }
    void SavedScreenSize(int* width, int* height) override {
        *width = gSavedScreenWidth;
        *height = gSavedScreenHeight;
    }
    void StartGauge(const char* text, int from, int to) override {
        gaugeFrom = from;
        BeginStatusBarProgress(text ? text : "", "", static_cast<uint32_t>(to > from ? to - from : 0));
    }
    void StepGauge(int position) override {
        StepStatusBarProgress(nullptr, static_cast<uint32_t>(position > gaugeFrom ? position - gaugeFrom : 0));
    }
    void EndGauge() override { EndStatusBarProgress(); }
    int IsProgressRunning() override { return IsStatusProgressActive(); }
    int QueryStatusProgress() override { return ::QueryStatusProgress(); }
    void ResetToolBarsOnIdle(int mode) override {
        if (ToolBars* manager = TheToolBars()) manager->ResetOnIdle(mode);
    }
    void PlaceToolBars(MDIframe& frame, RECT& rc) override {
        if (auto* owner = dynamic_cast<ToolBarOwner*>(&frame)) owner->Layout(rc);
    }
    std::vector<HWND> FloatingToolBars() override {
        std::vector<HWND> bars;
        if (ToolBarOwner* owner = MainToolBarOwner())
            for (ToolBarDef* t = owner->toolbars; t; t = t->next)
                if (t->type == 0 && t->window && t->window->handle) bars.push_back(t->window->handle);
        return bars;
    }
    void DrawToolButton(HDC dc, const RECT& rect, DisPicture* picture, int frame, int state, int disabled) override {
        ::DrawToolButton(dc, rect, picture, frame, disabled ? kToolDisabled : state, 0);
    }
    int TranslateHotKey(MSG* msg) override { return ::TranslateHotKey(msg); }
    const char* GetHotKeyText(int id) override { return ::GetHotKeyText(id); }
    LRESULT MainMenusInitMenu(UINT msg, WPARAM wParam, LPARAM lParam) override {
        MDIframe* frame = TheMainWindow();
        return frame && frame->frameMenu ? frame->frameMenu->OnInitMenu(msg, wParam, lParam) : 0;
    }
    int HelpTopicOfCommand(WPARAM id) override { return MainMenus::HelpTopic(int(id)); }
    void RebuildMainMenus() override { ::RebuildMainMenus(); }
    void SetHeaderHeight(int height) override {
        if (ToolBarOwner* owner = MainToolBarOwner()) owner->InvalidateDock(height);
    }

private:
    int gaugeFrom = 0;
};

ShellApp& App() {
    static ShellApp app;
    return app;
}

// The per-user files go to the platform's configuration folder when neither
// WIN.INI nor a profile names a Home folder, never to the current folder.
void DefaultHomeFolder() {
    if (HomeFolder().IsSet()) return;
    std::string folder = platform::ConfigFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    HomeFolder().SetFolder(folder.c_str());
}

// Brings a running copy forward; true when there was one of this product.
// The copy answers within the time limit or counts as another product, so
// a hung or stopped copy never blocks a new start.
bool ActivateRunningCopy() {
    HWND other = FindWindowA(GetMainWindowClassName(), nullptr);
    if (!other) return false;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(other, kSignatureRequest, 0, 0, SMTO_ABORTIFHUNG, gRunningCopyWait, &answer) ||
        answer != InstanceSignature(nullptr))
        return false;
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(other);
    return true;
}

}  // namespace

const char* StartMessage() { return gStartMessage.c_str(); }

UINT& RunningCopyWait() { return gRunningCopyWait; }

void ShowError(const Error& error) {
    char text[1024];
    Error::GetText(error, text, sizeof text);
    // A run without a person logs every box itself.
    if (error.Code() < 1000 && sysStyles.writeErrorLog && sysStyles.LogName() && sysStyles.LogName()[0] &&
        !platform::headless::Unattended())
        WriteLog(text, 1);
    App().ShellServices::ShowError(error);
}

void InitShell() {
    SetShellServices(&App());
    DataBaseHooks& hooks = GetDataBaseHooks();
    hooks.showError = [](const Error& error) { ::ShowError(error); };
    hooks.setSplashProgress = [](int value) {
        if (HeaderWnd* splash = Splash()) splash->SetProgress(value);
    };
    hooks.beginStatusProgress = [](const char* text, const char* right, uint32_t total) {
        BeginStatusBarProgress(text, right, total);
    };
    hooks.stepStatusProgress = [](const char* text, uint32_t done) { StepStatusBarProgress(text, done); };
    hooks.endStatusProgress = [] { EndStatusBarProgress(); };
    hooks.statusProgressActive = [] { return IsStatusProgressActive(); };
    hooks.configOption = [] { return Options().config != 0; };
}

void DoneShell() {
    SetShellServices(nullptr);
    DataBaseHooks& hooks = GetDataBaseHooks();
    hooks.showError = nullptr;
    hooks.setSplashProgress = nullptr;
    hooks.beginStatusProgress = nullptr;
    hooks.stepStatusProgress = nullptr;
    hooks.endStatusProgress = nullptr;
    hooks.statusProgressActive = nullptr;
    hooks.configOption = nullptr;
}

int WinMain(HINSTANCE, HINSTANCE, const char* commandLine, int cmdShow) {
    // 1-2. (The window library's dialogs always have the 3-D look: there is
    // no mode to switch on.)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    InitShell();
    ParseCommandLine(commandLine);
    DefaultHomeFolder();
    // 3. The routine shows its own message.
    try {
        InitResources();
    } catch (...) {
        return 1;
    }
    if (Options().refused[0]) {
        char text[128];
        snprintf(text, sizeof text, "The option \"%s\" is too long and was ignored.", Options().refused);
        ShowError(Error(0, 0, text));
    }
    // 4.
    if (ActivateRunningCopy()) return 0;
    // 6.
    if (cmdShow != SW_MINIMIZE) {
        auto* splash = new HeaderWnd;
        SetSplash(splash);
        try {
            splash->Show(SW_SHOW);
            UpdateWindow(splash->handle);
        } catch (const Error& error) {
            ShowError(error);
        }
    }
    int exitCode = 1;
    MainMenus* menus = nullptr;
    // 7. The toolbar manager exists before the layout is loaded.
    ToolBars toolbars;
    GetToolsStyle();
    GetMenuStyle();
    GetFontStyle();
    // 8.
    bool loaded = false;
    try {
        LoadConfig(3);
        loaded = true;
        // Said once: later saves of the settings fail without a word.
        if (const Error* why = SettingsNotKept()) {
            char text[512];
            ShowError(Error(kSettingsNotKept, 0, Error::GetText(*why, text, sizeof text)));
        }
    } catch (const QuitApp& quit) {
        // The start-up option asked to end after its run.
        exitCode = quit.exitCode;
    } catch (...) {
        // Only ErrCancel comes here: the language library could not be bound and said so.
    }
    if (loaded) {
        gStartMessage = NoteDatabaseAtStart();
        try {
            // 9-13.
            MainWindow main(LoadAppIcon(MAKEINTRESOURCEA(1)));
            menus = new MainMenus;
            main.frameMenu = menus;
            // 11-12. The configured toolbars and the four combos.
            main.TakeToolbars(GetSavedToolBars());
            main.removedKeys = GetSavedToolBars().removedKeys;
            FindButton(FindBtn::kCards);
            FindButton(FindBtn::kNatural);
            BackBtn back;
            CntBtn context;
            MinuteCounter counter(&main, GetTickCount());
            // 14.
            exitCode = RunMainLoop(cmdShow);
            main.frameMenu = nullptr;
        } catch (const Error& error) {
            ShowError(error);
        } catch (...) {
            // Not an Error (ErrCancel, QuitApp): the program ends.
        }
    }
    // 18.
    DeleteSplash();
    CloseAppDataBase();
    delete menus;
    return exitCode;
}
