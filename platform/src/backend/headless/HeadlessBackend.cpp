// The headless backend and the test interface of headless.h.
#include "platform/headless.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "controls/Controls.h"
#include "platform/input.h"
#include "platform/window.h"
#include "window/Manager.h"

namespace platform::win {

namespace {

// Reset puts the clock back to this tick, so a test sees the same times however long earlier ones
// ran.
constexpr DWORD kClockStart = 10000;
constexpr size_t kRecordLimit = 100000;  // messages kept per window
constexpr DWORD kWatchMs = 10000;        // a timer this far off waits with the user

// Stands in for a display: time is a counter, beeps and messages are kept in lists, and message
// boxes are answered from a script. The functions in platform::headless reach straight into its
// fields through H(), so most test calls only set or read state that Wait, MessageBox and Record
// use later.
class Headless : public Backend {
public:
    Headless() { InstallClock(); }

    // Windows and timers run on virtual time: GetTickCount answers it and
    // Sleep moves it on. Sleep waits in real time as well: it is how a lock's
    // retries wait for another process, which virtual time does not hurry.
    // Installed again by Reset, as a test may have put its own clock in the
    // meantime.
    void InstallClock() {
        // Both functions hold this object's address, so the clock can be used only while this
        // backend lives.
        platform::SetClock([this] { return now_.load(); },
                           [this](DWORD ms) {
                               now_ += ms;
                               std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                           });
    }

    SIZE ScreenSize() override { return screen_; }

    // True sends the caller back to look for work, false ends its loop as WM_QUIT would. The order
    // of the cases matters: with 9999 ms to go the clock jumps at once, with 10000 ms the idle
    // hook is asked first.
    bool Wait(DWORD timeout) override {
        // A timer due soon is the program settling and runs first; one far
        // off is a watch (printers, autosave), and a program that waits on
        // it alone waits for the user, so the hook gets its turn before the
        // clock jumps. Else a periodic watch would starve the hook for ever.
        if (timeout != kForever && timeout < kWatchMs) {
            now_ += timeout;
            return true;
        }
        // A hook that answers true has supplied something to do, so the clock stays where it is.
        if (idleHook_ && idleHook_()) return true;
        // Tested before the far timer below, so that a periodic watch alone can't keep an
        // unattended run alive.
        if (unattended_) {
            // Only a person could go on from here, and there is none: the
            // loop ends (a dialog's loop ends unconfirmed). A loop that asks
            // on and on regardless ends the process.
            if (!endTold_) std::fprintf(stderr, "tavrix32: nothing is left to do without a display; ending\n");
            endTold_ = true;
            // The first 10000 calls that get here answer false; the next one ends the process with
            // status 3. _Exit runs no destructors and flushes no streams, hence the fflush before
            // it.
            if (++endings_ > kMostEndings) {
                std::fprintf(stderr, "tavrix32: a loop does not end without a person; ending\n");
                std::fflush(nullptr);
                std::_Exit(3);
            }
            return false;
        }
        if (timeout != kForever) {
            now_ += timeout;
            return true;
        }
        std::fprintf(stderr, "headless: the queue is empty and no timer is set; answering WM_QUIT\n");
        return false;
    }

    void Beep(UINT type) override { beeps_.push_back(type); }

    // A scripted reply wins over a real dialog, and the default button answers when neither
    // applies. The box is recorded once its reply is known, so a box opened while a dialog runs
    // comes before the outer one in the list.
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
        int reply;
        if (!replies_.empty()) {
            reply = replies_.front();
            replies_.erase(replies_.begin());
        } else if (showBoxes_ && !unattended_) {
            reply = platform::ctl::RunMessageBox(owner, text, caption, type);
        } else {
            reply = DefaultButton(type);
        }
        // The whole icon field is compared, because MB_ICONWARNING (0x30) contains the bit of
        // MB_ICONHAND (0x10) and would otherwise count as an error.
        if (unattended_) headless::NoteUnattendedBox(caption, text, (type & MB_ICONMASK) == MB_ICONHAND);
        boxes_.push_back(headless::MessageBoxRecord{owner, text, caption, type, reply});
        return reply;
    }

    void Record(const MSG& msg) override {
        // Bounded, so that a long headless run does not grow without end.
        std::vector<MSG>& list = received_[msg.hwnd];
        // At 100000 messages the oldest 50000 go at once, so the cost of shifting the list is paid
        // rarely; the newest are kept.
        if (list.size() >= kRecordLimit) list.erase(list.begin(), list.begin() + kRecordLimit / 2);
        list.push_back(msg);
    }

    void Reset() override {
        now_ = kClockStart;
        InstallClock();
        screen_ = SIZE{1024, 768};
        beeps_.clear();
        boxes_.clear();
        replies_.clear();
        received_.clear();
        idleHook_ = nullptr;
        showBoxes_ = false;
        unattended_ = false;
        unattendedErrors_ = 0;
        endings_ = 0;
        endTold_ = false;
    }

    static int DefaultButton(UINT type) {
        // Rows follow the button type, columns the default button; types with fewer than three
        // buttons repeat their last one. MB_YESNO | MB_DEFBUTTON2 is 0x0104, which gives row 4,
        // column 1: IDNO.
        static const int buttons[][3] = {{IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL},
                                         {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                         {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
        UINT kind = type & MB_TYPEMASK;
        // An unknown type is answered as MB_OK, and a default beyond the third button counts as
        // the third, so the index stays inside the table.
        if (kind > 5) kind = 0;
        UINT which = std::min<UINT>((type & MB_DEFMASK) >> 8, 2);
        return buttons[kind][which];
    }

    std::atomic<DWORD> now_{kClockStart};  // lock retries sleep on any thread
    SIZE screen_{1024, 768};
    std::vector<UINT> beeps_;
    std::vector<headless::MessageBoxRecord> boxes_;
    std::vector<int> replies_;
    // Window handles are not reused within a run, so the messages of a destroyed window can still
    // be read under its old handle.
    std::map<HWND, std::vector<MSG>> received_;
    std::function<bool()> idleHook_;
    bool showBoxes_ = false;  // boxes without a scripted reply run as dialogs
    bool unattended_ = false;
    int unattendedErrors_ = 0;
    static constexpr int kMostEndings = 10000;  // WM_QUIT answers of one unattended run
    int endings_ = 0;
    bool endTold_ = false;
};

// The cast is unchecked: call this only while the headless backend is installed. Functions that
// may run with another backend test Active() first.
Headless& H() { return static_cast<Headless&>(*M().backend); }

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<Headless>(); }

}  // namespace platform::win

namespace platform::headless {

using namespace platform::win;

bool Active() { return dynamic_cast<Headless*>(M().backend.get()) != nullptr; }

// Brings the window manager and the backend back to a fresh start between tests. Windows go first,
// while their classes and the rest of the state still exist for the messages that destruction
// sends.
void Reset() {
    Manager& m = M();
    std::vector<HWND> tops;
    // Handles are collected beforehand because DestroyWindow changes the list of children. It also
    // destroys owned windows, so a later handle may be dead already; the call then just fails.
    for (Window* t : m.desktop->children) tops.push_back(t->handle);
    for (HWND h : tops) DestroyWindow(h);
    for (size_t i = 0; i < m.serviceHooks.size(); ++i)
        if (m.serviceHooks[i].reset) m.serviceHooks[i].reset();
    m.posted.clear();
    m.quitPosted = false;
    m.input.clear();
    m.timers.clear();
    m.translated.clear();
    m.dcs.clear();
    m.callDepth = 0;
    FlushGraveyard();
    m.classes.erase(std::remove_if(m.classes.begin(), m.classes.end(), [](auto& c) { return !c->system; }),
                    m.classes.end());
    m.atoms.clear();
    std::fill(std::begin(m.asyncKeys), std::end(m.asyncKeys), 0);
    std::fill(std::begin(m.syncKeys), std::end(m.syncKeys), 0);
    m.layout = platform::win::Layout::Latin;
    m.cursorPos = POINT{0, 0};
    m.clipOn = false;
    m.focus = m.active = m.capture = nullptr;
    m.appActive = false;
    m.lastClick = LastClick{};
    m.doubleClickTime = 500;
    m.cursor = nullptr;
    m.caret = platform::win::Caret{};
    m.caretBlinkTime = 530;
    m.createdTopLevels = 0;
    // Comes after the windows are destroyed, so that the messages recorded on their way out are
    // cleared too. The desktop's size is read only after this, as the call restores the 1024 by
    // 768 screen.
    m.backend->Reset();
    SIZE s = m.backend->ScreenSize();
    m.desktop->rect = m.desktop->client = RECT{0, 0, s.cx, s.cy};
    m.desktop->backing.reset();
    RegisterStandardClasses();
}

DWORD Now() { return H().now_; }

// Only the number moves: nothing is dispatched here, and no real time passes.
void AdvanceClock(DWORD milliseconds) { H().now_ += milliseconds; }

void SetScreenSize(int width, int height) {
    H().screen_ = SIZE{width, height};
    // The desktop window keeps its own copy of the size, which has to change together with the
    // backend's.
    M().desktop->rect = M().desktop->client = RECT{0, 0, width, height};
}

void SetKeyboardLayout(Layout layout) {
    // The test interface has its own Layout type, so the value is translated by name and not cast.
    M().layout = layout == Layout::Russian ? platform::win::Layout::Russian : platform::win::Layout::Latin;
}

void KeyDown(UINT vk, int repeat) { InjectKey(vk, true, repeat, -1); }

void KeyUp(UINT vk) { InjectKey(vk, false, 1, -1); }

void PressKey(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

// Looks for a key that gives the character, in the current layout first and then in the other,
// each without and with Shift. The keyboard layout itself is not switched.
void TypeChar(unsigned char ch, int repeat) {
    Manager& m = M();
    static const UINT keys[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q',
                                'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7',
                                '8', '9', VK_SPACE, VK_RETURN, VK_TAB, VK_BACK, VK_ESCAPE, VK_OEM_1, VK_OEM_PLUS,
                                VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD, VK_OEM_2, VK_OEM_3, VK_OEM_4, VK_OEM_5,
                                VK_OEM_6, VK_OEM_7};
    platform::win::Layout layouts[2] = {m.layout, m.layout == platform::win::Layout::Latin
                                                      ? platform::win::Layout::Russian
                                                      : platform::win::Layout::Latin};
    BYTE state[256] = {};
    // The real Caps Lock state enters the search, so the Shift state found is the one that gives
    // the wanted case with Caps Lock as it stands.
    state[VK_CAPITAL] = m.asyncKeys[VK_CAPITAL] & 1;
    for (platform::win::Layout layout : layouts)
        for (int shift = 0; shift < 2; ++shift)
            for (UINT vk : keys) {
                state[VK_SHIFT] = shift ? 0x80 : 0;
                if (CharForKey(vk, state, layout) != ch) continue;
                bool held = m.asyncKeys[VK_SHIFT] & 0x80;
                // Shift is touched only when its real state differs from the one needed. If it is
                // held and the character needs it up, it is released for this key and pressed
                // again afterwards.
                bool toggle = held != static_cast<bool>(shift);
                if (toggle) InjectKey(VK_SHIFT, !held, 1, -1);
                // The character goes along with the key, since the key may have been found in the
                // layout that is not the current one.
                InjectKey(vk, true, repeat, ch);
                InjectKey(vk, false, 1, -1);
                if (toggle) InjectKey(VK_SHIFT, held, 1, -1);
                return;
            }
    // No listed key gives this character, so it is sent as VK_PACKET, which carries the character
    // itself.
    InjectKey(VK_PACKET, true, repeat, ch);
    InjectKey(VK_PACKET, false, 1, -1);
}

void TypeText(const char* text) {
    for (; text && *text; ++text) TypeChar(static_cast<unsigned char>(*text));
}

namespace {
UINT ButtonKey(Button b) { return b == Button::Left ? VK_LBUTTON : b == Button::Right ? VK_RBUTTON : VK_MBUTTON; }
}  // namespace

void MouseMove(int x, int y) { InjectMouse(InputEvent::Kind::MouseMove, 0, POINT{x, y}, 0); }

void MouseDown(Button button, int x, int y) {
    InjectMouse(InputEvent::Kind::MouseDown, ButtonKey(button), POINT{x, y}, 0);
}

void MouseUp(Button button, int x, int y) { InjectMouse(InputEvent::Kind::MouseUp, ButtonKey(button), POINT{x, y}, 0); }

void Click(Button button, int x, int y) {
    MouseDown(button, x, y);
    MouseUp(button, x, y);
}

void Wheel(int delta, int x, int y) { InjectMouse(InputEvent::Kind::Wheel, 0, POINT{x, y}, delta); }

POINT ScreenPoint(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

// Dispatches what is waiting and answers how many messages that was. Each is looked at before it
// is removed, so that WM_QUIT stays in the queue for the program's own loop and is not counted.
int Pump() {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) break;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++n;
    }
    return n;
}

void SetIdleHook(std::function<bool()> hook) { H().idleHook_ = std::move(hook); }

std::vector<MSG> Received(HWND hwnd) {
    // find and not operator[], so that asking about a window with no messages adds no empty entry.
    auto it = H().received_.find(hwnd);
    return it == H().received_.end() ? std::vector<MSG>{} : it->second;
}

// Both ends of the range are included; order and repeats are kept as received.
std::vector<UINT> ReceivedIds(HWND hwnd, UINT first, UINT last) {
    std::vector<UINT> ids;
    for (const MSG& m : Received(hwnd))
        if (m.message >= first && m.message <= last) ids.push_back(m.message);
    return ids;
}

void ClearReceived() { H().received_.clear(); }

std::vector<RECT> UpdateRects(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return {};
    // Clipping is done on a copy, so asking does not alter what the window still has to paint.
    Region r = w->update;
    r.Intersect(ClientLocal(w));
    return r.Rects();
}

// Takes client coordinates and reads the top-level window's bitmap, where children paint too. With
// the window at (10, 20) in its root and its client area at (3, 22), point (0, 0) is pixel (13,
// 42).
DWORD PixelAt(HWND hwnd, int x, int y) {
    Window* w = Get(hwnd);
    if (!w || w == M().desktop) return 0;
    POINT o = OriginInRoot(w);
    return Root(w)->backing->Pixel(o.x + w->client.left + x, o.y + w->client.top + y);
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
    Window* w = Get(hwnd);
    if (!w || w == M().desktop) return false;
    POINT o = OriginInRoot(w);
    // Cuts out the whole window rectangle, frame included, unlike PixelAt, which counts from the
    // client area.
    return Root(w)->backing->SavePng(path, RECT{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)});
}

CaretState Caret() {
    Manager& m = M();
    const platform::win::Caret& c = m.caret;
    if (!c.owner) return CaretState{nullptr, RECT{}, 0, false, false};
    RECT r{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
    DWORD blink = std::max<UINT>(m.caretBlinkTime, 1);
    // Shown during even blink periods: at 530 ms, from 0 to 529 on, from 530 to 1059 off, then on
    // again. The period is held to at least 1 above, to avoid dividing by zero.
    bool on = c.hideCount == 0 && ((GetTickCount() - c.blinkStart) / blink) % 2 == 0;
    return CaretState{c.owner, r, c.hideCount, on, c.bitmap == reinterpret_cast<HBITMAP>(1)};
}

bool CaretInverts(int x, int y) {
    const CaretState c = Caret();
    if (!c.owner || x < c.rect.left || x >= c.rect.right || y < c.rect.top || y >= c.rect.bottom) return false;
    // A grey caret inverts every other pixel, as on a chessboard counted from its own corner:
    // offsets (0, 0) and (1, 1) yes, (1, 0) no. Blinking and hiding play no part in the answer.
    return !c.grey || (x - c.rect.left + y - c.rect.top) % 2 == 0;
}

// Replies are used up in the order queued, one per box, and are not checked against the buttons
// the box has.
void QueueMessageBoxReply(int reply) { H().replies_.push_back(reply); }

// Has no effect on an unattended run, where boxes without a scripted reply take their default
// button.
void ShowMessageBoxes(bool on) { H().showBoxes_ = on; }

void SetUnattended(bool on) { H().unattended_ = on; }

bool Unattended() { return Active() && H().unattended_; }

void NoteUnattendedBox(const char* caption, const char* text, bool error) {
    // Windows-1251 as it is: a log reader knows the code page.
    std::fprintf(stderr, "tavrix32: %s: %s\n", caption && *caption ? caption : "Message", text ? text : "");
    // Flushed at once, so the line is in the log even if the process ends abruptly.
    std::fflush(stderr);
    if (error) ++H().unattendedErrors_;
}

int UnattendedErrors() { return Active() ? H().unattendedErrors_ : 0; }

std::vector<MessageBoxRecord> MessageBoxes() { return H().boxes_; }

std::vector<UINT> Beeps() { return H().beeps_; }

}  // namespace platform::headless
