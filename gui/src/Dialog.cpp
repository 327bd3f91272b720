// Dialog: a dialog box built from a template of the resource libraries, with extra items, modal and modeless
// runs, OK and Cancel, and keyboard focus moving between its controls.
#include "gui/Dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "StoreThrown.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/locale.h"
#include "platform/modules.h"

namespace {

// Builds a dialog's window from a resource template and runs it modal or modeless. Create has
// BuildTemplate copy the template, letting child objects alter their items, and Attach then binds
// the new controls to those objects by id. Execute clears pending input, puts the dialog on the
// chain linked by previousModal, pumps messages while running is set, and finally leaves the chain
// and destroys the window. ChildDialog is a page inside another window: it hands keys it has no
// use for to its owner, and a focus catcher item marks the end of its Tab order.
constexpr int32_t kErrCreateDialog = 688;
constexpr DWORD kDialogStyle = 0x80CC0000;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME
constexpr UINT kCtl3dQuery = 0x11F0;        // may a 3-D control library subclass the dialog
constexpr int kHelpButton = 9;
constexpr int kCaptionMax = 255;

bool Absent(const platform::TemplateName& name) { return !name.isOrdinal && name.text.empty(); }

std::u16string Wide(const char* text) {
    std::u16string out;
    if (!text) return out;
    // Length -1 makes the count include the terminating NUL, which is converted too and then
    // removed. A failed call gives 0 and so an empty string.
    const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, out.data(), n);
    if (!out.empty()) out.pop_back();  // the NUL
    return out;
}

std::string Narrow(const std::u16string& text, size_t max) {
    std::string out(text.size(), '\0');
    if (!text.empty())
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr);
    if (out.size() > max) out.resize(max);
    return out;
}

bool IsKeyMessage(UINT msg) {
    return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR;
}

// Keys and mouse messages, client and non-client.
bool IsInputMessage(UINT msg) {
    return (msg >= WM_KEYDOWN && msg <= 0x109) || (msg >= 0x200 && msg <= 0x20E) || (msg >= 0xA0 && msg <= 0xA9);
}

bool IsButtonClass(HWND hwnd) {
    char name[16] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return strcasecmp(name, "BUTTON") == 0;
}

// The focus catcher of every page: STATIC, visible tab stop, 1 x 1 at (-1, -1).
const platform::DialogItemTemplate& FocusCatcherItem() {
    // Built at first use and shared by the pages; BuildItem works on its own copy.
    static const platform::DialogItemTemplate item = [] {
        platform::DialogItemTemplate t;
        t.style = 0x50010000;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP
        t.x = -1;
        t.y = -1;
        t.cx = 1;
        t.cy = 1;
        t.id = Dialog::kFocusCatcher;
        t.windowClass.isOrdinal = true;
        t.windowClass.ordinal = 0x82;
        return t;
    }();
    return item;
}

// A Tab that the platform's navigation put on a page's focus catcher: from
// outside the page, Shift+Tab enters at the page's last tab stop and Tab
// moves on past it.
void LeaveFocusCatcher(HWND dialog, bool backward) {
    HWND focus = GetFocus();
    if (!focus || GetDlgCtrlID(focus) != Dialog::kFocusCatcher) return;
    auto* page = dynamic_cast<ChildDialog*>(Window::FromHandle(GetParent(focus)));
    if (!page) return;
    // Without a tab stop in the page this fails, and the focus moves on past the page instead.
    if (backward && page->FocusChildFrom(true)) return;
    if (HWND next = GetNextDlgTabItem(dialog, focus, backward)) ::SetFocus(next);
}

}  // namespace

Dialog::Dialog(int dialogId_) : Window(nullptr, nullptr, kDialogStyle), dialogId(dialogId_) { styleNumber = 1; }

Dialog::~Dialog() {
    // The chain must not keep a pointer to a dialog that is going away. Inside this destructor
    // virtual calls stop at Dialog, so overrides in derived classes no longer run.
    if (onChain) EndModal();
    DestroyWindow();
}

void Dialog::AdjustTemplate(DLGTEMPLATE*) {}

const char* Dialog::GetCaption(const char* resourceCaption) { return text ? text : resourceCaption; }

const platform::DialogItemTemplate* Dialog::ExtraItem(int) { return nullptr; }

int Dialog::OnOK() {
    DestroyWindow();
    return 1;
}

// Ends a modal run by unwinding: Execute catches ErrCancel, closes the dialog and reports no
// error.
void Dialog::OnCancel() { throw ErrCancel(); }

// OnDestroy clears running, so the loop ends with the window, however it was closed.
int Dialog::RunModal() {
    while (running) PumpMessage(1, &running);
    return 0;
}

// With a template, null leaves the class out and the system's dialog class is used.
const char* Dialog::ClassName() { return dialogId ? nullptr : "TavrixWin"; }

// --- Templates ---

HGLOBAL Dialog::BuildTemplate() {
    uint32_t size = 0;
    HGLOBAL resource = FindResourceData(static_cast<uint16_t>(dialogId), RT_DIALOG, &size);
    const void* data = LockResource(resource);
    platform::DialogTemplate source;
    if (!data || !platform::ParseDialogTemplate(data, size, source)) ThrowError(kErrNoResource, dialogId);
    // A template that names its own menu or window class is refused; the copy takes its class from
    // ClassName alone.
    if (!Absent(source.menu) || !Absent(source.windowClass)) ThrowError(kErrNoResource, dialogId);

    platform::DialogTemplate copy;
    // The font comes from the display style, never from the template.
    DLGTEMPLATE header{(source.style & ~(WS_VISIBLE | DS_SETFONT)) | DS_3DLOOK, source.exStyle, 0,
                       source.x, source.y, source.cx, source.cy};
    AdjustTemplate(&header);
    // DS_SETFONT is masked out again because AdjustTemplate may have set it.
    copy.style = header.style & ~DS_SETFONT;
    copy.exStyle = header.dwExtendedStyle;
    copy.x = header.x;
    copy.y = header.y;
    copy.cx = header.cx;
    copy.cy = header.cy;
    if (const char* name = ClassName()) copy.windowClass.text = Wide(name);
    const std::string caption = Narrow(source.caption, kCaptionMax);
    copy.caption = Wide(GetCaption(caption.c_str()));

    for (const auto& item : source.items) BuildItem(item, copy);
    // Controls are created in this order, which is also the Tab order, so extra items come after
    // those of the template. ChildDialog counts on that for its focus catcher.
    for (int i = 0; const platform::DialogItemTemplate* extra = ExtraItem(i); ++i) BuildItem(*extra, copy);

    std::vector<BYTE> bytes = platform::WriteDialogTemplate(copy);
    bytes.push_back(0);
    // Never written past the block: a template that does not fit is refused.
    if (bytes.size() > static_cast<size_t>(kTemplateSize)) ThrowError(kErrNoResource, dialogId);
    // Allocated after the size check, so a refused template leaves nothing to free. The block goes
    // to the caller unlocked; Create keeps it in templateBlock and DestroyWindow frees it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTemplateSize);
    if (!block) ThrowError(kErrNoMemory);
    void* out = GlobalLock(block);
    if (!out) {
        GlobalFree(block);
        ThrowError(kErrNoMemory);
    }
    memcpy(out, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Takes the item by value because it is altered for the copy. Returns false, leaving the control
// out of the dialog, when the object's TemplateClass gives null.
bool Dialog::BuildItem(platform::DialogItemTemplate item, platform::DialogTemplate& copy) {
    // 0xFFFF is -1 in 16 bits, the id shared by items that nobody addresses, so those are copied
    // unbound.
    if (item.id != 0xFFFF) {
        for (ChildObject* c = childObjects; c; c = c->next) {
            if (c->controlId == -1 || static_cast<WORD>(c->controlId) != item.id) continue;
            DLGITEMTEMPLATE header{item.style, item.exStyle, item.x, item.y, item.cx, item.cy, item.id};
            const char* name = c->TemplateClass(&header);
            if (!name) return false;
            item.style = header.style;
            item.exStyle = header.dwExtendedStyle;
            item.x = header.x;
            item.y = header.y;
            item.cx = header.cx;
            item.cy = header.cy;
            item.windowClass = platform::TemplateName();
            // A value below 0x10000 is no address but a class ordinal packed into a pointer, and
            // it is written as a number.
            if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
                item.windowClass.isOrdinal = true;
                item.windowClass.ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
            } else {
                item.windowClass.text = Wide(name);
            }
            // Read by nobody: the control is bound to its object by id.
            item.creationData.assign(2, 0);
            break;
        }
    }
    copy.items.push_back(std::move(item));
    return true;
}

// --- Creation and binding ---

INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    if (msg != WM_INITDIALOG) return 0;
    // This is the pointer that Create passed as the creation parameter.
    auto* dialog = reinterpret_cast<Dialog*>(lParam);
    if (!dialog) return 0;
    // Nothing may unwind through the window manager.
    StoringThrown([&] { dialog->Attach(hwnd); });
    // For WM_INITDIALOG 0 tells the system not to set the focus itself; in a modal run BeginModal
    // does that.
    return 0;
}

namespace {

// The modeless dialog the user is working in (a top-level dialog of the
// program that has the activation), or null.
HWND ActiveModelessDialog(const Dialog* except) {
    HWND active = GetActiveWindow();
    auto* dialog = dynamic_cast<Dialog*>(Window::FromHandle(active));
    // Dialogs on the modal chain do not count as modeless.
    if (!dialog || dialog == except || dialog->onChain || !IsWindowVisible(active)) return nullptr;
    if (GetWindowLongA(active, GWL_STYLE) & WS_CHILD) return nullptr;
    return active;
}

}  // namespace

void Dialog::Create(const RECT& rect, HWND parent) {
    // An owner is looked for only when none is given: the current modal dialog first, then, for a
    // modal run, the active modeless dialog, and last the main window.
    if (!parent) {
        Window* modal = ModalDialog();
        if (modal && modal->handle && modal != this)
            parent = modal->handle;
        else if (HWND modeless = onChain ? ActiveModelessDialog(this) : nullptr)
            // A modal run started from a modeless dialog (an error box of
            // Find) belongs to it: it stays above it and gives it back the
            // focus when it ends.
            parent = modeless;
        else if (MDIframe* frame = Shell().MainWindow())
            parent = frame->handle;
    }
    if (!dialogId) {
        Window::Create(rect, parent);
        return;
    }
    HGLOBAL block = BuildTemplate();
    // Stays allocated and locked for as long as the window lives.
    templateBlock = block;
    auto* locked = static_cast<const DLGTEMPLATE*>(GlobalLock(block));
    HWND hwnd = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), locked, parent, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    if (!hwnd) {
        GlobalUnlock(block);
        GlobalFree(block);
        // Cleared so that a later DestroyWindow does not free the block twice.
        templateBlock = nullptr;
        ThrowError(kErrCreateDialog, dialogId);
    }
    // DialogProc normally binds the window while it is being created; this catches the case where
    // it did not.
    if (handle != hwnd) Attach(hwnd);
    // A failure while the controls were bound was stored, since nothing may
    // unwind through the window manager; the dialog never finished its
    // creation, so it surfaces here rather than at some later pump, after a
    // run that ended at once.
    if (!running) FlushDeferred();
}

// Walks the real child windows and binds each to the first child object with its id. OnCreate runs
// last, so overrides find their controls already live.
void Dialog::Attach(HWND hwnd) {
    if (!dialogId || !hwnd) {
        Window::Attach(hwnd);
        return;
    }
    if (handle) Window::Attach(nullptr);
    BindHandle(hwnd);
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        // The id of an unnamed item can come back as -1 or as 0xFFFF, so both are skipped.
        if (id == -1 || id == 0xFFFF) continue;
        for (ChildObject* c = childObjects; c; c = c->next) {
            if (c->controlId != id) continue;
            if (Window* w = c->GetWindow()) {
                w->Attach(child);
                if (threeD) c->Notify(kDrawBorder, 0, 0);
            }
            break;
        }
    }
    OnCreate();
}

void Dialog::OnCreate() {
    Window::OnCreate();
    if (threeD) {
        Subclass3DFrames(handle);
        const LONG live = GetWindowLongA(handle, GWL_STYLE);
        if (!(live & DS_3DLOOK)) SetWindowLongA(handle, GWL_STYLE, live | static_cast<LONG>(DS_3DLOOK));
    }
    SetChildFonts();
    // Set last: if an earlier step throws, running stays 0 and Create knows that the dialog was
    // not finished.
    running = 1;
}

void Dialog::OnDestroy() { running = 0; }

void Dialog::SetChildFonts() {
    if (!handle) return;
    SysFont* font = DisplayStyles().Style(styleNumber ? styleNumber : 1);
    if (!font || !font->handle) return;
    // Reaches only controls without a Window object of their own; bound ones see to their font
    // themselves.
    for (HWND child = ::GetWindow(handle, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (!FromHandle(child)) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font->handle), TRUE);
}

void CenterWindow(HWND hwnd) {
    RECT desk, r;
    GetWindowRect(GetDesktopWindow(), &desk);
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // On a desktop of 1024 x 768 a window of 400 x 300 goes to x 312, y 234. A window larger than
    // the desktop gets a negative offset and sticks out evenly on both sides.
    const int x = desk.left + ((desk.right - desk.left) - w) / 2;
    const int y = desk.top + ((desk.bottom - desk.top) - h) / 2;
    MoveWindow(hwnd, x, y, w, h, TRUE);
}

Dialog* ThreeDDialog(Window* owner) {
    auto* dialog = dynamic_cast<Dialog*>(owner);
    return dialog && dialog->threeD ? dialog : nullptr;
}

// --- Messages ---

LRESULT Dialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (dialogId && threeD && msg == WM_ERASEBKGND) return DefaultProc(msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        if (onChain) {
            // previousModal is read before EndModal clears it. The focus moves while this window
            // still exists, so the system does not have to pick the next active window itself,
            // perhaps one of another program.
            HWND to = previousModal ? previousModal->handle : nullptr;
            // The window it was raised from: a modeless dialog that owns it.
            if (HWND owner = ::GetWindow(handle, GW_OWNER);
                !to && owner && IsWindowVisible(owner) && IsWindowEnabled(owner))
                to = owner;
            if (!to)
                if (MDIframe* frame = Shell().MainWindow()) to = frame->handle;
            if (to) ::SetFocus(to);
            EndModal();
        }
        break;
    case WM_CLOSE:
        destroyed = 1;
        DefaultProc(msg, wParam, lParam);
        DestroyWindow();
        return 0;
    case WM_ACTIVATEAPP: SetAppActive(static_cast<int>(wParam)); break;
    case WM_MOUSEACTIVATE:
        // While another modal dialog has precedence, the click is eaten so that it does nothing in
        // this window.
        if (ActivateModalDialog(handle)) {
            MessageBeep(0);
            return MA_NOACTIVATEANDEAT;
        }
        break;
    case WM_SYSCOMMAND:
        // Close in the system menu acts as Cancel. The system uses the low four bits of the
        // command itself, hence the mask.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PostMessageA(handle, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        break;
    case kCtl3dQuery:
        // No such library exists here; the answer cell still says no
        // without the 3-D flag.
        if (!threeD && lParam) *reinterpret_cast<int*>(lParam) = 0;
        break;
    default: break;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}

int Dialog::OnCommand(int id) {
    switch (id) {
    case IDOK: OnOK(); return 1;
    // OnCancel throws by default, so the return is reached only through an override that comes
    // back.
    case IDCANCEL: OnCancel(); return 1;
    case kHelpButton: {
        RECT r;
        GetWindowRect(handle, &r);
        Shell().ContextHelp(handle, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return 1;
    }
    default: return 0;
    }
}

// Dialog 130 without a topic of its own gives 20130.
int Dialog::HelpTopic(POINT*) { return helpTopic ? helpTopic : 20000 + dialogId; }

void Dialog::OnKeyDown(unsigned* key) {
    if (*key != VK_TAB || !handle) return;
    // A negative key state means that Shift is down, which turns the direction round.
    if (HWND next = GetNextDlgTabItem(handle, GetFocus(), GetKeyState(VK_SHIFT) < 0)) ::SetFocus(next);
    *key = 0;
}

void Dialog::PostButton(int id) {
    // The button's whole handle: its low 16 bits may name another window.
    PostMessageA(handle, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(GetDlgItem(handle, id)));
}

void Dialog::OnChar(unsigned* key) {
    if ((*key != VK_RETURN && *key != VK_ESCAPE) || !handle) return;
    const int id = *key == VK_RETURN ? IDOK : IDCANCEL;
    // Without such a button the key stays in *key, and the caller can still use it.
    if (!GetDlgItem(handle, id)) return;
    PostButton(id);
    *key = 0;
}

bool Dialog::WantsAllKeys(HWND control) {
    if (!control) return false;
    return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS) != 0;
}

int Dialog::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (!handle) return 0;
    if (msg->message == WM_COMMAND) return 0;
    if (msg->message == WM_CHAR && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // A control that claims all keys, as ChildWindow does by default, keeps Enter and Escape
        // for itself.
        if (WantsAllKeys(msg->hwnd)) return 0;
        PostButton(msg->wParam == VK_RETURN ? IDOK : IDCANCEL);
        return 1;
    }
    if (GetWindowLongA(handle, GWL_STYLE) & WS_CHILD) {
        // A page: its parents may take keys first, then the dialog manager
        // navigates from the innermost page.
        if (Window::PreTranslate(msg, handled, fromHook)) return 1;
        if (IsKeyMessage(msg->message))
            for (HWND h = GetParent(handle); h; h = GetParent(h))
                if (Window* w = FromHandle(h); w && w->handle && w->PreTranslate(msg, handled, fromHook)) return 1;
        // IsDialogMessage calls the message filter hooks itself, so it is left out when this call
        // already comes from a hook.
        if (!fromHook && dialogId && IsDialogMessageA(handle, msg)) return 1;
        return 0;
    }
    if (Shell().TranslateHotKey(msg)) return 1;
    if (msg->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        // Key presses are swallowed while the focused button is held down, so the focus cannot
        // move away in the middle of a click.
        if (focus && IsButtonClass(focus) && (SendMessageA(focus, BM_GETSTATE, 0, 0) & BST_PUSHED)) return 1;
    }
    if (!fromHook && dialogId) {
        const bool tab = msg->message == WM_KEYDOWN && msg->wParam == VK_TAB;
        // Read before IsDialogMessage, which handles the key and moves the focus.
        const bool backward = GetKeyState(VK_SHIFT) < 0;
        if (IsDialogMessageA(handle, msg)) {
            if (tab) LeaveFocusCatcher(handle, backward);
            return 1;
        }
    }
    return 0;
}

// Can be called again, as happens when Execute follows an OnOK that already closed the window: the
// handle and the block are null by then.
void Dialog::DestroyWindow() {
    destroyed = 1;
    if (handle) {
        // WM_DESTROY ends the run and leaves the chain; WM_NCDESTROY unbinds.
        HWND hwnd = handle;
        ::DestroyWindow(hwnd);
        // Unbinds by hand if the destruction did not clear the handle.
        if (handle) Window::Attach(nullptr);
    }
    if (templateBlock) {
        GlobalUnlock(templateBlock);
        GlobalFree(templateBlock);
        templateBlock = nullptr;
    }
}

// --- Modal runs ---

void Dialog::Execute() {
    // A window holding the capture would go on getting the mouse in place of the new dialog.
    if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
    // Typed-ahead keys and clicks meant for the window below never reach
    // the new dialog. Other posted messages (requests, commands) are not
    // input: they are put back in their order rather than lost.
    std::vector<MSG> kept;
    bool quit = false;
    int quitCode = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        const bool mouse = m.message >= 0x200 && m.message <= 0x209;
        if (m.message == WM_QUIT) {
            // Held back and posted again after the loop, so the dialog's own message pump still
            // sees the quit.
            quit = true;
            quitCode = static_cast<int>(m.wParam);
        } else if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) {
            DispatchMessageA(&m);
        } else if (!IsInputMessage(m.message) && m.message != WM_PAINT && m.message != WM_TIMER) {
            kept.push_back(m);
        }
        // Removing WM_PAINT from the queue does not validate the window, so the same message would
        // come back without end. The loop therefore stops there, and also after a mouse message.
        if (mouse || m.message == WM_PAINT) break;
    }
    // Posted only after the loop; inside it they would be fetched again at once.
    for (const MSG& k : kept) PostMessageA(k.hwnd, k.message, k.wParam, k.lParam);
    if (quit) PostQuitMessage(quitCode);
    // Set ahead of Show because Create reads it when it chooses the owner window.
    onChain = 1;
    try {
        Show(SW_SHOW);
        BeginModal();
        RunModal();
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    } catch (...) {
        EndModal();
        DestroyWindow();
        throw;
    }
    // If the window is already gone, WM_DESTROY has taken the dialog off the chain, and both calls
    // find nothing left to do.
    EndModal();
    DestroyWindow();
}

void Dialog::BeginModal() {
    // Without this test a second call would link the dialog to itself, and walking the chain would
    // never end.
    if (ModalDialog() != this) previousModal = ModalDialog();
    SetModalDialog(this);
    if (handle) {
        HWND focus = GetFocus();
        // A focus already inside the dialog, set perhaps during creation, is left alone.
        if (focus != handle && !IsChild(handle, focus)) ::SetFocus(handle);
    }
    onChain = 1;
}

// Dialogs above this one leave the chain with it. If C was raised over B and B over A, ending A
// clears the links of C and B and makes A's predecessor the current modal dialog, so no link to a
// finished dialog remains.
void Dialog::EndModal() {
    if (!onChain) return;
    Window* top = ModalDialog();
    while (top && top != this) {
        auto* above = dynamic_cast<Dialog*>(top);
        if (!above) break;
        top = above->previousModal;
        above->previousModal = nullptr;
        above->onChain = 0;
    }
    SetModalDialog(previousModal);
    previousModal = nullptr;
    onChain = 0;
}

// --- Pages ---

ChildDialog::ChildDialog(Window* owner_, int dialogId_, int controlId_)
    : Dialog(dialogId_), ChildObject(owner_, controlId_) {
    style = WS_CHILD | WS_VISIBLE;
}

LRESULT ChildDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes past the modal check in Dialog; a page leaves activation to the window around it.
    if (msg == WM_MOUSEACTIVATE) return Window::HandleMessage(msg, wParam, lParam);
    if (msg == WM_GETDLGCODE) return DLGC_WANTTAB;
    return Dialog::HandleMessage(msg, wParam, lParam);
}

// The parent argument is ignored: a page sits in its owner's window.
void ChildDialog::Create(const RECT& rect, HWND) { Dialog::Create(rect, ChildObject::owner ? ChildObject::owner->handle : nullptr); }

void ChildDialog::OnSetFocus() {
    if (ChildObject::owner) ChildObject::owner->OnChildFocus(handle);
}

void ChildDialog::OnChildFocus(HWND) {
    if (ChildObject::owner) ChildObject::owner->OnChildFocus(handle);
}

void ChildDialog::OnKeyDown(unsigned* key) {
    if (*key != VK_TAB || !handle) {
        Dialog::OnKeyDown(key);
        return;
    }
    // Kept so that a backward Tab can put the focus back before the owner is asked.
    HWND from = GetFocus();
    Dialog::OnKeyDown(key);
    HWND focus = GetFocus();
    // The step stayed within the page unless it landed on the page's own focus catcher.
    if (!focus || GetDlgCtrlID(focus) != kFocusCatcher || GetParent(focus) != handle) return;
    // Past the page's end (or, backward, before its start): the owner takes
    // the Tab from where it left the page.
    if (GetKeyState(VK_SHIFT) < 0 && from && from != focus) ::SetFocus(from);
    unsigned ownerKey = VK_TAB;
    if (ChildObject::owner) ChildObject::owner->OnKeyDown(&ownerKey);
    // The owner did not take the Tab, so the page wraps round: one more step from the catcher
    // leads to its first or, backward, its last tab stop.
    if (ownerKey) {
        if (GetFocus() != focus) ::SetFocus(focus);
        unsigned again = VK_TAB;
        Dialog::OnKeyDown(&again);
    }
    *key = 0;
}

bool ChildDialog::HasButton(int id) { return handle && GetDlgItem(handle, id) != nullptr; }

int ChildDialog::OnCommand(int id) {
    // A page without the button reports the command as not handled, so OK of the surrounding
    // dialog does not close the page.
    if ((id == IDOK || id == IDCANCEL || id == kHelpButton) && !HasButton(id)) return 0;
    return Dialog::OnCommand(id);
}

void ChildDialog::OnChar(unsigned* key) {
    if ((*key == VK_RETURN && !HasButton(IDOK)) || (*key == VK_ESCAPE && !HasButton(IDCANCEL))) {
        // Without the matching button Enter and Escape belong to the owner, which may have one.
        if (ChildObject::owner) ChildObject::owner->OnChar(key);
        return;
    }
    Dialog::OnChar(key);
}

int ChildDialog::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        unsigned key = VK_TAB;
        OnKeyDown(&key);
        if (!key) return 1;
    }
    if (msg->message == WM_CHAR && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        const int id = msg->wParam == VK_RETURN ? IDOK : IDCANCEL;
        if (!HasButton(id) || (msg->hwnd && (SendMessageA(msg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS)))
            return 0;
        // Dialog::PreTranslate asks msg->hwnd whether it wants all keys. The page answers
        // DLGC_WANTTAB alone, so the button command is posted.
        msg->hwnd = handle;
    }
    return Dialog::PreTranslate(msg, handled, fromHook);
}

void ChildDialog::AdjustTemplate(DLGTEMPLATE* header) {
    // Marks the page as a dialog inside another one, so that Tab can move among its controls.
    header->style |= DS_CONTROL;
    header->dwExtendedStyle |= 0x80;
}

const platform::DialogItemTemplate* ChildDialog::ExtraItem(int index) {
    // Null at index 1 ends the loop in BuildTemplate.
    return index == 0 ? &FocusCatcherItem() : nullptr;
}

intptr_t ChildDialog::Notify(int code, intptr_t a, intptr_t b) { return Dialog::Notify(code, a, b); }

Window* ChildDialog::GetWindow() { return this; }

void ChildDialog::MoveChild(const RECT& rect) {
    if (!handle) ShowChild(ChildWindow::kShowAsStyle);
    if (handle) MoveWindow(handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

int ChildDialog::FocusChild() { return FocusChildFrom(false); }

// Starts at the catcher, the last item: forward wraps to the page's first tab stop, backward gives
// its last. Coming back to the catcher means that there is no other stop, and 0 tells the caller
// that the focus did not move.
int ChildDialog::FocusChildFrom(bool backward) {
    if (!handle) return 0;
    HWND catcher = GetDlgItem(handle, kFocusCatcher);
    HWND c = GetNextDlgTabItem(handle, catcher, backward);
    if (!c || c == catcher) return 0;
    ::SetFocus(c);
    return 1;
}

void ChildDialog::ShowChild(int cmdShow) {
    if (cmdShow == ChildWindow::kShowAsStyle) cmdShow = (style & WS_VISIBLE) ? SW_SHOW : SW_HIDE;
    Show(cmdShow);
}
