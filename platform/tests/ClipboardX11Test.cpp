// The clipboard on a real X server: text the program copies is read by
// another X client (xclip) as UTF-8, and text that client offers pastes
// into an EDIT as Windows-1251, line ends turning from CR LF to LF and
// back; a clipboard manager (a small one of the test's own) takes the
// content through SAVE_TARGETS. The test starts its own Xvfb and runs the
// program's side in a child process of this test program, which then
// picks the X11 backend.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/messages.h"
#include "platform/window.h"

// Xlib after the platform headers: its macros would rename their words.
#include <X11/Xlib.h>

namespace {

constexpr char kChildMarker[] = "TAVRIX_X11_CLIPBOARD_CHILD";

bool Runnable(const char* path) { return access(path, X_OK) == 0; }

pid_t Spawn(const std::vector<std::string>& args, int in, int out, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // Only 0, 1 and 2 go along: a pipe end left open would keep xclip's input from ending.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// ---- The program's side, in the child ----

bool destroyed = false;  // the owner heard WM_DESTROYCLIPBOARD

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROYCLIPBOARD) destroyed = true;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void PumpFor(int milliseconds, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs xclip with the given input while the program keeps answering.
std::string Xclip(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "<pipe>";
    std::vector<std::string> argv = {"/usr/bin/xclip", "-selection", "clipboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = Spawn(argv, in[0], out[1], {});
    close(in[0]);
    close(out[1]);
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return "<write>";
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string got;
    int status = 0;
    bool exited = false;
    PumpFor(5000, [&] {
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
        exited = exited || waitpid(pid, &status, WNOHANG) == pid;
        // "-i" leaves a copy of itself serving the selection, holding the pipe.
        return exited && (n == 0 || !input.empty());
    });
    close(out[0]);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return got;
}

void PutText(HWND owner, const std::string& text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// A clipboard manager of the smallest kind, in a process of its own: it
// owns CLIPBOARD_MANAGER, says so on the pipe (one byte), and on a
// SAVE_TARGETS request reads the clipboard's UTF8_STRING from its owner,
// writes it to the pipe and answers the request as done.
void RunClipboardManager(int pipeOut) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const ::Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False),
                 save = XInternAtom(d, "SAVE_TARGETS", False), clipboard = XInternAtom(d, "CLIPBOARD", False),
                 utf8 = XInternAtom(d, "UTF8_STRING", False), data = XInternAtom(d, "MANAGER_DATA", False);
    XSetSelectionOwner(d, manager, w, CurrentTime);
    XSync(d, False);
    if (write(pipeOut, "r", 1) != 1) return;
    for (int guard = 0; guard < 1000; ++guard) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest || e.xselectionrequest.selection != manager ||
            e.xselectionrequest.target != save)
            continue;
        const XSelectionRequestEvent request = e.xselectionrequest;
        XConvertSelection(d, clipboard, utf8, data, w, CurrentTime);
        XEvent reply;
        do XNextEvent(d, &reply);
        while (reply.type != SelectionNotify);
        if (reply.xselection.property != None) {
            ::Atom type;
            int format;
            unsigned long count, left;
            unsigned char* bytes = nullptr;
            XGetWindowProperty(d, w, data, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &left, &bytes);
            if (bytes && write(pipeOut, bytes, count) != static_cast<ssize_t>(count)) return;
            if (bytes) XFree(bytes);
        }
        XSelectionEvent done{};
        done.type = SelectionNotify;
        done.requestor = request.requestor;
        done.selection = request.selection;
        done.target = request.target;
        done.property = request.property != None ? request.property : request.target;
        done.time = request.time;
        XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&done));
        XSync(d, False);
        break;
    }
    close(pipeOut);
    XCloseDisplay(d);
}

TEST(ClipboardX11Child, TextCrossesBothWays) {
    if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs inside ClipboardX11Test";
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ClipOwner";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND owner = CreateWindowExA(0, "ClipOwner", "clip", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);

    // "Привет, мир №1" in Windows-1251.
    const std::string hello =
        "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 \xB9"
        "1";
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, hello.size() + 1);
    std::memcpy(GlobalLock(block), hello.c_str(), hello.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    EXPECT_EQ(Xclip({"-o"}, ""), "Привет, мир №1");
    // STRING is Latin-1: « » § keep their bytes, Cyrillic has none.
    const std::string quoted = "\xAB\xCF\xBB \xA7 1";
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, quoted.size() + 1);
    std::memcpy(GlobalLock(block), quoted.c_str(), quoted.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    EXPECT_EQ(Xclip({"-o", "-target", "STRING"}, ""), "\xAB?\xBB \xA7 1");
    EXPECT_EQ(Xclip({"-o"}, ""), "«П» § 1");
    destroyed = false;  // emptied by its own owner above

    // Another client takes the selection: our owner is told, and its text pastes.
    Xclip({"-i"}, "Мир № 5");
    PumpFor(5000, [] { return destroyed; });
    EXPECT_TRUE(destroyed);
    HWND edit = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 150, 20, owner,
                                reinterpret_cast<HMENU>(intptr_t(1)), nullptr, nullptr);
    SendMessageA(edit, WM_PASTE, 0, 0);
    char text[64] = "";
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), "\xCC\xE8\xF0 \xB9 5");

    // Taking the selection back lets the other client end.
    OpenClipboard(owner);
    EmptyClipboard();
    CloseClipboard();
    PumpFor(200, [] { return false; });

    // Line ends: CR LF here, LF for the other client, both ways.
    PutText(owner, "one\r\ntwo\r\n3");
    EXPECT_EQ(Xclip({"-o"}, ""), "one\ntwo\n3");
    destroyed = false;
    Xclip({"-i"}, "four\nfive");
    PumpFor(5000, [] { return destroyed; });
    ASSERT_TRUE(OpenClipboard(owner));
    HANDLE pasted = GetClipboardData(CF_TEXT);
    EXPECT_EQ(std::string(pasted ? static_cast<const char*>(GlobalLock(pasted)) : ""), "four\r\nfive");
    if (pasted) GlobalUnlock(pasted);
    EmptyClipboard();
    CloseClipboard();
    PumpFor(200, [] { return false; });

    // Without a clipboard manager nothing can keep the content.
    PutText(owner, "kept\r\nline");
    EXPECT_FALSE(ClipboardKeeperPresent());
    EXPECT_FALSE(KeepClipboardContent());
    // With one, the content is handed over through SAVE_TARGETS.
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    pid_t manager = fork();
    if (manager == 0) {
        close(saved[0]);
        RunClipboardManager(saved[1]);
        _exit(0);
    }
    close(saved[1]);
    char ready = 0;
    ASSERT_EQ(read(saved[0], &ready, 1), 1);
    EXPECT_TRUE(ClipboardKeeperPresent());
    EXPECT_TRUE(KeepClipboardContent());
    std::string kept;
    char buffer[256];
    for (ssize_t n; (n = read(saved[0], buffer, sizeof buffer)) > 0;) kept.append(buffer, size_t(n));
    close(saved[0]);
    waitpid(manager, nullptr, 0);
    EXPECT_EQ(kept, "kept\nline");
}

// ---- The test proper ----

TEST(ClipboardX11Test, TextCrossesToAndFromAnotherXClient) {
    if (std::getenv(kChildMarker)) GTEST_SKIP();
    if (!Runnable("/usr/bin/Xvfb") || !Runnable("/usr/bin/xclip")) GTEST_SKIP() << "needs Xvfb and xclip";
    // A display number no server uses now.
    struct stat st;
    int number = 100 + static_cast<int>(getpid() % 800);
    while (stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &st) == 0 ||
           stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &st) == 0)
        ++number;
    std::string display = ":" + std::to_string(number);
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    pid_t server = Spawn({"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", "640x480x24"}, -1, -1, {});
    for (int k = 0; k < 600 && stat(socket.c_str(), &st) != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(stat(socket.c_str(), &st), 0) << "Xvfb did not start";

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    pid_t child = fork();
    if (child == 0) {
        unsetenv("TAVRIX_HEADLESS");
        setenv("DISPLAY", display.c_str(), 1);
        setenv(kChildMarker, "1", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the X libraries keep what they allocate
        execl(self, self, "--gtest_filter=ClipboardX11Child.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program's side failed: status " << status;
}

}  // namespace
