// WindowManager: openbox started for a test and waited for until it really
// manages windows, not only until it has announced itself.
#include "testsupport/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

bool HasState(Display* d, Window w, Atom wmState) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d, w, wmState, 0, 2, False, wmState, &type, &format, &n, &left, &data) ==
                         Success &&
                     type == wmState && n > 0;
    if (data) XFree(data);
    return has;
}

// Maps a probe window until the manager gives it WM_STATE. The manager
// announces itself before it handles requests, and a map request made in
// between can be lost, so the map is asked again until it is answered.
bool ManagesWindows(Display* d) {
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    bool managed = false;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; !managed && std::chrono::steady_clock::now() - start < std::chrono::seconds(20); ++round) {
        if (round % 20 == 0) XMapWindow(d, probe);
        XSync(d, False);
        managed = HasState(d, probe, wmState);
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return managed;
}

}  // namespace

pid_t StartOpenbox(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    std::ofstream(home / "rc.xml") << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                      "<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                                      "<desktops><number>1</number></desktops><keyboard></keyboard><mouse></mouse>\n"
                                      "</openbox_config>\n";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        if (!freopen((home / "openbox.log").c_str(), "w", stdout) ||
            !freopen((home / "openbox.log").c_str(), "a", stderr))
            _exit(126);
        execlp("openbox", "openbox", "--sm-disable", "--config-file", (home / "rc.xml").c_str(), nullptr);
        _exit(127);
    }
    Display* d = pid > 0 ? XOpenDisplay(nullptr) : nullptr;
    const bool ready = d && ManagesWindows(d);
    if (d) XCloseDisplay(d);
    if (pid > 0 && !ready) StopOpenbox(pid);
    return ready ? pid : 0;
}

void StopOpenbox(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
