// The X side of a screenshot test, run in the child: let the windows settle,
// then dump the whole screen for the parent to compare.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "platform/settle.h"
#include "platform/system.h"

// Dispatches whatever arrives for ms milliseconds (paints, timers, the
// window manager's answers).
inline void PumpFor(DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(10)) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
}

// Runs xclip on the clipboard selection with input, pumping this process's
// messages meanwhile so that it can answer xclip itself.
inline std::string RunXclip(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "<pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        std::vector<std::string> all = {"xclip", "-selection", "clipboard"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("xclip", argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (write(in[1], input.data(), input.size()) != ssize_t(input.size())) return "<write>";
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string got;
    int status = 0;
    bool exited = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000;) {
        PumpFor(10);
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
        exited = exited || waitpid(pid, &status, WNOHANG) == pid;
        // "-i" leaves a copy of itself serving the selection.
        if (exited && (n == 0 || !input.empty())) break;
    }
    close(out[0]);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return got;
}

// A caret that blinks slower than this is held on by its test for the
// capture; a faster one is captured off.
constexpr UINT kHeldCaretBlink = 60000;

// Writes the root window as an xwd dump to file once the windows settled,
// so that the capture is the same under any load: every message and paint
// handled, a blinking caret taken off (the headless render has none) and
// the display holding all that was drawn. False when xwd failed.
inline bool DumpScreen(const std::filesystem::path& file) {
    const bool caretOff = GetCaretBlinkTime() < kHeldCaretBlink && HideCaret(nullptr);
    platform::SettlePaints(10000);
    platform::SyncDisplay();
    const std::string shot = "xwd -silent -root -out '" + file.string() + "'";
    const bool taken = std::system(shot.c_str()) == 0;
    if (caretOff) ShowCaret(nullptr);
    return taken;
}

// The screen position and size of hwnd's client area as one line
// "left top width height", for the parent to compare with its own.
inline void WriteClientRect(std::ostream& out, HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    out << origin.x << " " << origin.y << " " << c.right << " " << c.bottom << "\n";
}

// The screen position and size of hwnd's client area as a RECT holding
// left, top, width and height, the way the rectangle files hold them.
inline RECT ClientArea(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return RECT{origin.x, origin.y, c.right, c.bottom};
}

// A screen rectangle given by its corners as left, top, width, height.
inline RECT AreaOf(const RECT& corners) {
    return RECT{corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top};
}

// The X child's shot: each area (left, top, width, height, e.g. from
// ClientArea) as a line of out/rects.txt, then the screen as out/screen.xwd
// once settled. False when the screen was not dumped.
inline bool DumpAreas(const std::filesystem::path& out, const std::vector<RECT>& areas) {
    {
        std::ofstream rects(out / "rects.txt");
        for (const RECT& r : areas) rects << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
    }
    return DumpScreen(out / "screen.xwd");
}

// DumpAreas for the client areas of windows.
inline bool DumpWindows(const std::filesystem::path& out, const std::vector<HWND>& windows) {
    std::vector<RECT> areas;
    for (HWND w : windows) areas.push_back(ClientArea(w));
    return DumpAreas(out, areas);
}

// The X child's shot of one window: its client area as out/rect.txt (as
// WriteClientRect writes it) and the screen as out/screen.xwd once settled,
// as ChildCapture reads them. False when the screen was not dumped.
inline bool DumpWindow(const std::filesystem::path& out, HWND hwnd) {
    {
        std::ofstream rect(out / "rect.txt");
        WriteClientRect(rect, hwnd);
    }
    return DumpScreen(out / "screen.xwd");
}

// Reads n rectangles, four numbers each as the child wrote them (e.g. by
// WriteClientRect), from file; false when the file holds fewer.
inline bool ReadRects(const std::filesystem::path& file, RECT* rects, size_t n) {
    std::ifstream in(file);
    for (size_t i = 0; i < n; ++i) in >> rects[i].left >> rects[i].top >> rects[i].right >> rects[i].bottom;
    return static_cast<bool>(in);
}

// Keeps the part (left, top, w, h) of a screen read from an xwd dump as
// screenshots/name beside the test programs, for a person to look at.
inline bool KeepScreenshot(const std::vector<uint32_t>& screen, int width, int left, int top, int w, int h,
                           const std::string& name) {
    std::vector<uint32_t> shown;
    shown.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shown.push_back(0xFF000000u | screen[static_cast<size_t>(top + y) * width + static_cast<size_t>(left + x)]);
    HBITMAP keep = CreateBitmap(w, h, 1, 32, shown.data());
    const std::filesystem::path dir =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    const bool saved = platform::gdi::SaveBitmapPng(keep, (dir / name).string());
    DeleteObject(keep);
    return saved;
}
