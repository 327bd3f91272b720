// MainWindow and its base Desctop: the MDI frame around the document windows with the status bar and toolbars,
// and the shell's own commands.
#include "shell/MainWindow.h"

#include <algorithm>
#include <cstring>

#include "StartChecks.h"
#include "StartDocument.h"
#include "ToolsDialogs.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "gui/Draw.h"
#include "gui/MenuCfg.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/SetupDialog.h"
#include "gui/ShellServices.h"
#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/system.h"
#include "platform/window.h"
#include "searchui/FindBtn.h"
#include "shell/Desktop.h"
#include "shell/Help.h"
#include "shell/MainMenus.h"
#include "shell/Mdi.h"
#include "shell/Program.h"
#include "shell/Splash.h"
#include "shell/ToolsStyle.h"
#include "viewer/ViewerFontMetrics.h"
#include "gui/CommandIds.h"

namespace {

// Set by the MainWindow constructor. The destructor clears it only while it still points to the
// object being destroyed, so a frame built in the meantime keeps its place. Callers must expect
// null before and after the frame's life.
MainWindow* gMain = nullptr;
// MainWindow's constructor calls this once through MakeClipboardContent(), so a maker set later
// has no effect on a frame that exists. Without one, clipboard stays null, which is why its uses
// below test it first.
ClipboardContentMaker gClipboardMaker = nullptr;

// Bits that the CommandState methods add to *state. A command both available and ticked ends with
// 1 | 2 = 3.
constexpr int kEnabled = 1, kChecked = 2;
constexpr int kAutoSaveText = 5203;

}  // namespace

// Built on the first call and shared from then on. The hooks may be null: OnCommand tests each one
// before calling it, and CommandState leaves a command disabled while its hook is missing.
ShellCommands& GetShellCommands() {
    static ShellCommands commands;
    return commands;
}

void SetClipboardContentMaker(ClipboardContentMaker maker) { gClipboardMaker = maker; }
ClipboardContent* MakeClipboardContent() { return gClipboardMaker ? gClipboardMaker() : nullptr; }

MainWindow* TheMainWindow() { return gMain; }

// --- Desctop ---

Desctop::Desctop(HICON icon) : MDIframe(icon, nullptr, WS_OVERLAPPEDWINDOW), bar(this) {
    client.helpTopic = kHelpTopic;
    statusBar = &bar;
    SetMainToolBarOwner(this);
}

// The toolbars outlive the frame in the global saved owner. They first move to a local owner, then
// the saved owner is emptied, then they move on into it, so the set saved earlier is dropped and
// not mixed with this one. The main-owner pointer is cleared only if it is still this frame.
Desctop::~Desctop() {
    if (MainToolBarOwner() == this) SetMainToolBarOwner(nullptr);
    ToolBarOwner turned;
    turned.TakeToolbars(*this);
    ToolBarOwner& saved = GetSavedToolBars();
    saved.ClearToolbars();
    saved.TakeToolbars(turned);
    saved.removedKeys = removedKeys;
}

void Desctop::Paint(HDC dc, const RECT&) {
    if (!TheToolBars()) return;
    // A maximised document window may ask for a band above itself.
    int band = 0;
    // GW_CHILD gives the child at the top of the z-order. Only that one is asked, and only when
    // maximised; otherwise the band stays 0.
    if (HWND top = client.handle ? GetWindow(client.handle, GW_CHILD) : nullptr; top && IsZoomed(top))
        if (Window* w = FromHandle(top)) band = int(w->Notify(10004, 0, 0));
    bandHeight = band;
    RECT rc;
    GetClientRect(handle, &rc);
    // The dock is painted above the status bar only. With a client area 600 high and a visible bar
    // of 20, rc.bottom becomes 580; a hidden bar takes nothing off.
    if (bar.handle && IsWindowVisible(bar.handle)) {
        RECT b;
        GetWindowRect(bar.handle, &b);
        rc.bottom -= b.bottom - b.top;
    }
    PaintDock(dc, rc, bandHeight);
}

MenuCfg* Desctop::GetContextMenu(int x, int y) {
    // Outside the MDI client: the toolbars menu.
    POINT p{x, y};
    // GetWindowRect answers in screen coordinates, so the client point has to be converted before
    // the two can be compared.
    ClientToScreen(handle, &p);
    // Without a client window the rectangle stays empty. PtInRect is false for an empty rectangle,
    // so the whole frame then offers the toolbars menu.
    RECT mdi{0, 0, 0, 0};
    if (client.handle) GetWindowRect(client.handle, &mdi);
    if (!PtInRect(&mdi, p)) return GetToolbarsMenu();
    return MDIframe::GetContextMenu(x, y);
}

// Returns 1 when the id was dealt with and 0 when the caller should try the next handler.
// MainWindow::OnCommand relies on this to pass ids along its chain.
int Desctop::ToolbarCommand(int id) {
    ToolBars* manager = TheToolBars();
    if ((id == cmd::kQueries || id == cmd::kNaturalSearches) && manager) {
        // The control's id is the command id less 2. ToolbarCommandState looks up the button with
        // the same offset, so the two must change together.
        manager->ActivateControl(id - 2, this);
        return 1;
    }
    if (id >= cmd::kToolbarFirst && id <= cmd::kToolbarLast) {
        // Toolbar numbers are the command id less 2550: within the range, id 2553 would mean
        // toolbar 3. ToolbarCommandState uses the same mapping for the tick.
        ToggleToolbar(id - 2550);
        return 1;
    }
    if (id == cmd::kCustomizeButtons) {
        CustomizeToolbars();
        return 1;
    }
    return 0;
}

// The answer 1 means only that the id is known here. Whether the command is available is told by
// the bits in *state, so 1 with no bit added leaves it disabled.
int Desctop::ToolbarCommandState(int id, int* state) {
    if (id == cmd::kQueries || id == cmd::kNaturalSearches) {
        auto* button = dynamic_cast<FindBtn*>(ToolBarCtl::Find(id - 2));
        // All conditions must hold: there are areas to search, the control exists and is a
        // FindBtn, and Fill() reports more than 0.
        if (HasSearchableAreas() && button && button->Fill() > 0) *state |= kEnabled;
        return 1;
    }
    if (id >= cmd::kToolbarFirst && id <= cmd::kToolbarLast) {
        if (!TheToolBars()) return 0;
        if (ToolBarDef* t = GetToolbar(id - 2550)) {
            *state |= kEnabled;
            if (t->visible) *state |= kChecked;
        }
        return 1;
    }
    if (id == cmd::kCustomizeButtons) {
        *state |= kEnabled;
        return 1;
    }
    return 0;
}

void Desctop::OnCreate() {
    // The client is created before the base OnCreate runs, because attaching it also stores its
    // handle in the frame's client object. An existing client is left alone.
    if (!mdi.handle) {
        RECT rc;
        GetClientRect(handle, &rc);
        mdi.Create(RECT{0, 0, rc.right, rc.bottom}, handle);
    }
    MDIframe::OnCreate();
}

// Returns 1 when the click is used up and 0 when it must go on to normal handling. Help mode is
// switched off first, so a click ends it in either case; only a hit on a menu switches it on
// again, for the command that will be chosen there.
int Desctop::HelpModeClick(POINT point) {
    SetHelpMode(false);
    Shell().ResetToolBarsOnIdle(4);
    HWND w = WindowFromPoint(point);
    if (!w) return 1;
    // WM_NCHITTEST takes screen coordinates, which is what the caller passes. The window answers
    // for itself which of its parts was hit.
    const int hit = static_cast<int>(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)));
    if (hit == HTSYSMENU || hit == HTMENU) {
        // The menu opens; the command chosen shows its help.
        SetHelpMode(true);
        return 0;
    }
    Shell().ContextHelp(w, point);
    return 1;
}

LRESULT Desctop::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ToolBars* manager = TheToolBars()) {
        switch (msg) {
        case kToolTipGone: manager->CloseTip(false); return 0;
        case kToolTipKey: manager->CloseTip(true); return 0;
        // lParam packs two signed 16-bit coordinates. The casts to short keep positions left of or
        // above the origin negative: 0xFFF6 becomes -10 and not 65526.
        case kToolDragEnded:
            if (ToolBarDef* t = GetToolbar(int(wParam)))
                t->Place(short(LOWORD(uint32_t(lParam))), short(HIWORD(uint32_t(lParam))));
            return 0;
        default: break;
        }
    }
    if (HelpMode()) {
        switch (msg) {
        case WM_NCLBUTTONDOWN:
        case WM_LBUTTONDOWN: {
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // WM_NCLBUTTONDOWN already carries screen coordinates, while WM_LBUTTONDOWN carries
            // client ones. Converting both would shift clicks on the caption and border.
            if (msg == WM_LBUTTONDOWN) ClientToScreen(handle, &p);
            // On 0 the message falls through to MDIframe below, which is what lets the clicked
            // menu open.
            if (HelpModeClick(p)) return 0;
            break;
        }
        case WM_NCRBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // A right click leaves help mode without showing help. It is consumed, so no context
            // menu follows from it.
            SetHelpMode(false);
            Shell().ResetToolBarsOnIdle(4);
            return 0;
        default: break;
        }
    }
    return MDIframe::HandleMessage(msg, wParam, lParam);
}

// --- MainWindow ---

MainWindow::MainWindow(HICON icon) : Desctop(icon), clipboard(MakeClipboardContent()) {
    helpTopic = kHelpTopic;
    gMain = this;
    // The client gets the address of the frame's own flag and writes to it when it keeps the
    // workspace maximised, so placement must live as long as the client handles messages.
    mdi.childrenMaximised = &placement.childrenMaximised;
    // A second copy asks for the signature from its own process.
    platform::AcceptForeignMessage(kSignatureRequest);
}

MainWindow::~MainWindow() {
    if (gMain == this) gMain = nullptr;
    // Destroyed here, while the members still exist: messages sent during the destruction still
    // reach HandleMessage, which uses clipboard and bar.
    if (handle) ::DestroyWindow(handle);
}

void MainWindow::OnCreate() {
    Desctop::OnCreate();
    // Only after the base call is there an MDI client to lay out.
    LayoutClient();
}

void MainWindow::AfterStart() {
    ViewerFontMetrics::Update();
    SetWindowTextA(handle, LoadResString(kTitle));
    ShowWindow(handle, SW_SHOW);
    UpdateWindow(handle);
    ::SetFocus(handle);
    // No dialog may stay registered as modal at this point: HandleMessage would ignore WM_CLOSE
    // and send the focus to that dialog.
    SetModalDialog(nullptr);
    if (ToolBars* manager = TheToolBars()) {
        manager->PlaceControls();
        manager->ResetOnIdle(255);
    }
    if (StartMessage()[0]) SetStatusText(StartMessage(), 1, 1);
    ReportDatabaseAtStart();
    // The saved windows come back while the splash counts from 50 to 100.
    RestoreSavedWindows(desktopReader.get(), noSavedDesktop, 1);
    // The reader is needed only for the restore above and is released once that has returned.
    desktopReader.reset();
    ::DeleteSplash();
    // The frame is already on screen, so a failed check is shown as a message and does not end the
    // start.
    try {
        CheckIncompleteVolumeCopies();
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOVE:
    case WM_SIZE: {
        // 3 stands for maximised and 1 for normal. Minimising changes nothing, so the state the
        // window had before is what gets remembered.
        if (msg == WM_SIZE && !IsIconic(handle)) placement.showState = IsZoomed(handle) ? 3 : 1;
        // The rectangle is recorded only in the normal state, so the size to return to survives
        // maximising. A window from (100, 50) to (900, 650) gives left 100 and top 50 on a move,
        // width 800 and height 600 on a size change.
        if (!IsIconic(handle) && !IsZoomed(handle)) {
            RECT w;
            GetWindowRect(handle, &w);
            if (msg == WM_MOVE) {
                placement.left = static_cast<int16_t>(w.left);
                placement.top = static_cast<int16_t>(w.top);
            } else {
                placement.width = static_cast<int16_t>(w.right - w.left);
                placement.height = static_cast<int16_t>(w.bottom - w.top);
            }
        }
        LRESULT r = Desctop::HandleMessage(msg, wParam, lParam);
        if (msg == WM_SIZE && bar.handle) bar.FitHeight();
        return r;
    }
    case WM_SETFOCUS:
        // A dialog that is going hands the focus back to the frame itself.
        if (Window* modal = ModalDialog(); modal && !modal->destroyed && modal->handle && IsWindow(modal->handle)) {
            ::SetFocus(modal->handle);
            return 0;
        }
        break;
    // Closing is refused while a modal dialog is up. The desktop is saved before the message goes
    // on to the base, while the document windows still exist to be recorded. An Error from
    // SaveConfig() is shown and the closing continues.
    case WM_CLOSE:
        if (ModalDialog()) return 0;
        if (clipboard) clipboard->CloseOwner(handle);
        if (sysStyles.saveWindowsOnExit) SaveDesktop(0);
        try {
            SaveConfig();
        } catch (const Error& error) {
            Shell().ShowError(error);
        }
        break;
    case WM_MOUSEACTIVATE:
        // Clicks on the frame go to no window while a modal dialog is active: MA_NOACTIVATEANDEAT
        // discards the mouse message. MA_NOACTIVATE, used during customisation, still delivers it
        // without activating the frame.
        if (ModalDialog() && ActivateModalDialog(handle)) {
            // The toolbars take part in the customisation's drags.
            if (IsCustomizingToolbars()) return MA_NOACTIVATE;
            MessageBeep(0);
            return MA_NOACTIVATEANDEAT;
        }
        break;
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
    case WM_DESTROYCLIPBOARD: {
        // The default answer is 1 for WM_DESTROYCLIPBOARD and 0 for the two render messages. The
        // clipboard object may replace it through the pointer.
        LRESULT answer = msg == WM_DESTROYCLIPBOARD;
        if (clipboard) clipboard->HandleOwnerMessage(msg, wParam, &answer);
        return answer;
    }
    case WM_USER:
        // wParam holds a command. CloseAllWindows() sends the original-state and reload commands
        // here once its windows are closed, so these cases fill a workspace that has just been
        // cleared.
        switch (wParam) {
        case cmd::kSearchQuery:
        case cmd::kNaturalSearchRow:
            if (auto open = GetShellCommands().openHistorySearch)
                open(wParam == cmd::kSearchQuery ? cmd::kNewSearch : cmd::kNaturalSearch, static_cast<int>(lParam), GetKeyState(VK_SHIFT) < 0);
            return 0;
        case cmd::kOriginalState: RestoreSavedWindows(nullptr, 1, 0); return 0;
        case cmd::kReloadDesktop:
        case cmd::kReloadDesktopKeep: ReloadDesktop(*this, wParam == cmd::kReloadDesktopKeep); return 0;
        default: return 1;
        }
    case kSignatureRequest: return static_cast<LRESULT>(InstanceSignature(nullptr));
    case WM_INITMENUPOPUP: {
        // The Window menu (the popup holding 2401) ends with the list of windows.
        const LRESULT r = Desctop::HandleMessage(msg, wParam, lParam);
        HMENU popup = reinterpret_cast<HMENU>(wParam);
        // A nonzero high word marks the system menu, which gets no list. GetMenuState answers -1
        // when the popup has no item 2401.
        if (!HIWORD(lParam) && mdi.handle && GetMenuState(popup, 2401, MF_BYCOMMAND) != static_cast<UINT>(-1))
            WindowMenuList(mdi.handle, popup);
        return r;
    }
    default: break;
    }
    return Desctop::HandleMessage(msg, wParam, lParam);
}

// Commands with a hook return 1 even when the hook is null, so they are not offered to later
// handlers. Ids not found in the switch go to the MDI client, the toolbars, the main menu and then
// the base, and the first one that answers 1 ends the search.
int MainWindow::OnCommand(int id) {
    ShellCommands& commands = GetShellCommands();
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (id) {
    case cmd::kOpen:
        if (commands.openFile) commands.openFile();
        return 1;
    // Sent as WM_CLOSE, so leaving by the menu runs the same saving as the close box.
    case cmd::kExit: SendMessageA(handle, WM_CLOSE, 0, 0); return 1;
    case cmd::kNew:
        if (commands.newDocument) commands.newDocument();
        return 1;
    case cmd::kPrinterSetup:
        if (commands.printerSetup && commands.noPrinter && !commands.noPrinter()) commands.printerSetup();
        return 1;
    // Posted by MinuteCounter::Tick(). The status text is set before the save and cleared after
    // it; the busy cursor lasts until the block ends.
    case kAutoSave: {
        BusyCursor busy;
        SetStatusText(LoadResString(kAutoSaveText), 1, 1);
        SaveDesktop(0);
        SetStatusText(nullptr, 1, 1);
        return 1;
    }
    case cmd::kNewSearch:
    case cmd::kNaturalSearch:
        if (commands.openSearchWindow && HasSearchableAreas()) commands.openSearchWindow(shift, id == cmd::kNaturalSearch);
        return 1;
    case cmd::kDatabaseSetup:
        if (commands.runSetupBaseDlg) commands.runSetupBaseDlg();
        return 1;
    case cmd::kUpdate:
        if (commands.runUpdateDlg) commands.runUpdateDlg();
        return 1;
    case cmd::kImport: return 1;
    case cmd::kCustomize: ShowSetupDialog(); return 1;
    case cmd::kForms:
        if (commands.runTemplDlg) commands.runTemplDlg();
        return 1;
    // Without help these say which file is missing.
    case cmd::kHelpContents: Shell().ShowHelpTopic(kTopicContents); return 1;
    case cmd::kHelpSearch: Shell().ShowHelpTopic(-1); return 1;
    case cmd::kAbout: RunAboutDlg(); return 1;
    case cmd::kHelp:
        // The same command starts and leaves help mode; CommandState shows the mode as a tick.
        SetHelpMode(!HelpMode());
        Shell().ResetToolBarsOnIdle(4);
        return 1;
    case cmd::kCustomFolders:
    case cmd::kNewFolder:
    case cmd::kReviewedDocuments:
        if (commands.userVolumeCommand && commands.userVolumeReady && commands.userVolumeReady())
            commands.userVolumeCommand(id);
        return 1;
    case cmd::kToolbars: ShowSetupPage(ToolsStyle::kId, 0); return 1;
    default: break;
    }
    // The Window menu's commands, also while the focus is outside the client.
    if (mdi.handle && mdi.OnCommand(id)) return 1;
    if (ToolbarCommand(id)) return 1;
    // The cast yields null when there is no menu or it is of another type, and the command then
    // goes on to the base.
    if (auto* menus = dynamic_cast<MainMenus*>(frameMenu); menus && menus->ExecCommand(id)) return 1;
    return Desctop::OnCommand(id);
}

// Counterpart of OnCommand: the conditions here should match those tested there, and the handlers
// after the switch are asked in the same order, so that the one that reports on an id is the one
// that runs it.
int MainWindow::CommandState(int id, int* state) {
    ShellCommands& commands = GetShellCommands();
    // Returns 1 in either case, since the id is known. With false, no bit is added and the command
    // stays disabled.
    auto enable = [state](bool on) {
        if (on) *state |= kEnabled;
        return 1;
    };
    switch (id) {
    case cmd::kOpen: return enable(commands.openFile != nullptr);
    case cmd::kExit:
    case cmd::kToolbars:
    case cmd::kImport:
    case cmd::kCustomize:
    case cmd::kOriginalState:
    case cmd::kAbout: return enable(true);
    case cmd::kHelp:
        *state |= kEnabled;
        if (HelpMode()) *state |= kChecked;
        return 1;
    case cmd::kNew: return enable(commands.newDocument != nullptr);
    case cmd::kPrinterSetup: return enable(commands.printerSetup && commands.noPrinter && !commands.noPrinter());
    case cmd::kNewSearch:
    case cmd::kNaturalSearch: return enable(commands.openSearchWindow && HasSearchableAreas());
    case cmd::kDatabaseSetup: return enable(commands.runSetupBaseDlg != nullptr);
    case cmd::kUpdate: return enable(commands.runUpdateDlg != nullptr);
    case cmd::kForms: return enable(commands.runTemplDlg != nullptr);
    case cmd::kHelpContents:
    case cmd::kHelpSearch: return enable(true);
    case cmd::kCustomFolders:
    case cmd::kNewFolder:
    case cmd::kReviewedDocuments: return enable(commands.userVolumeReady && commands.userVolumeReady());
    default: break;
    }
    if (mdi.CommandState(id, state)) return 1;
    if (ToolbarCommandState(id, state)) return 1;
    if (auto* menus = dynamic_cast<MainMenus*>(frameMenu); menus && menus->QueryCommand(id, state)) return 1;
    return Desctop::CommandState(id, state);
}

void MainWindow::GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) {
    Desctop::GetMinMaxInfo(minW, minH, maxW, maxH);
    *minW = std::max(*minW, 3 * GetSystemMetrics(SM_CXHSCROLL));
    // Room for three scroll bar arrows plus the visible status bar. With arrows 17 high and a bar
    // of 20 that is 51 + 20 = 71, before GetMinHeight() adjusts it for the width, which must be
    // settled first.
    int height = 3 * GetSystemMetrics(SM_CYVSCROLL);
    if (bar.handle && IsWindowVisible(bar.handle)) height += bar.GetHeight();
    GetMinHeight(*minW, &height);
    *minH = std::max(*minH, height);
}

void MainWindow::OnStyleChanged(int code, intptr_t number) {
    if (code == 1000 && handle) {
        RedrawLock lock(this);
        HWND first = client.handle ? GetWindow(client.handle, GW_CHILD) : nullptr;
        const bool maximised = placement.childrenMaximised && first;
        // While a child is maximised, its system menu and buttons sit in the frame's menu bar. It
        // is restored before that bar is replaced and maximised again at the end; the redraw lock
        // hides the steps in between.
        if (maximised) SendMessageA(client.handle, WM_MDIRESTORE, reinterpret_cast<WPARAM>(first), 0);
        if (frameMenu) {
            // The menu is detached before it is deleted, so the window never refers to a destroyed
            // one.
            SetMenu(handle, nullptr);
            delete frameMenu;
            frameMenu = new MainMenus;
            SetMenu(handle, frameMenu->GetHandle());
            DrawMenuBar(handle);
        }
        SetWindowTextA(handle, LoadResString(kTitle));
        if (maximised) SendMessageA(client.handle, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(first), 0);
    } else if (code == 1001) {
        ViewerFontMetrics::Update();
    } else if (code == 33) {
        // The database's volumes changed: the menu documents with them.
        RebuildMainMenus();
    }
    Desctop::OnStyleChanged(code, number);
}

intptr_t MainWindow::Notify(int code, intptr_t a, intptr_t b) {
    // Both codes hand out pointers as numbers, or 0 without a clipboard object. The object of
    // 25636 stays owned by this window.
    if (code == 25635) return reinterpret_cast<intptr_t>(clipboard ? clipboard->GetDocText() : nullptr);
    if (code == 25636) return reinterpret_cast<intptr_t>(clipboard.get());
    return Desctop::Notify(code, a, b);
}

// --- MinuteCounter ---

MinuteCounter::MinuteCounter(Window* frame_, uint32_t now) : frame(frame_), lastMinute(now) {}

int MinuteCounter::Step() {
    Tick(GetTickCount());
    return 0;
}

// Counts elapsed minutes and requests a save when enough have passed. With an interval of 5, the
// first four counted minutes only raise the counter; the fifth resets it to 0 and posts the
// command.
void MinuteCounter::Tick(uint32_t now) {
    // Read as a signed 16-bit value, so 65535 becomes -1 and counts as off, as 0 does.
    const int interval = static_cast<int16_t>(sysStyles.autosaveMinutes);
    if (!sysStyles.autosaveOn || interval <= 0) return;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFF000 to 0x0000F000 is
    // 0x10000, or 65536 ms, which is more than a minute.
    if (static_cast<uint32_t>(now - lastMinute) <= 60000) return;
    // Taken from now and not advanced by 60000, so a late call counts as one minute however long
    // the gap was.
    lastMinute = now;
    if (++minutes < interval) return;
    minutes = 0;
    // Posted, so the save runs later from the message loop and not inside this step.
    if (frame && frame->handle) PostMessageA(frame->handle, WM_COMMAND, MainWindow::kAutoSave, 0);
}

// --- Clipboard and search history ---

VirtualText* GetClipboardText() {
    // Null when there is no main window or it has no clipboard object, so callers must check the
    // result.
    MainWindow* main = TheMainWindow();
    return main && main->clipboard ? main->clipboard->NewPlainText() : nullptr;
}

int AddSearchToHistory(void* searchDocument, int controlId) {
    auto* button = dynamic_cast<FindBtn*>(ToolBarCtl::Find(controlId));
    if (!button || !searchDocument) return 0;
    // The void pointer must have been made from a HistoryDocument pointer: the static_cast cannot
    // check it or adjust it from another type.
    return button->AddSearch(*static_cast<HistoryDocument*>(searchDocument));
}
