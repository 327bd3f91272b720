// "Clipboard" against another X client (xclip) on a real X server: text the
// client offers arrives as Windows-1251, and text a script offers comes out
// of the client as UTF-8. The script's side runs in a child under xvfb-run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "platform/modules.h"
#include "scriptui/ShellObj.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ViewerClipboard.h"

namespace fs = std::filesystem;

namespace {

// xclip on the clipboard selection; the message loop keeps running so that
// this process can answer it. "-i" leaves a copy serving the selection.
std::string Xclip(std::vector<std::string> args, const std::string& input) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "<pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        args.insert(args.begin(), {"xclip", "-selection", "clipboard"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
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
        if (exited && (n == 0 || !input.empty())) break;
    }
    close(out[0]);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return got;
}

TEST(ClipboardObjX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ClipboardObjX11Test";
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    LinkScriptUiClasses();
    std::ofstream result(fs::path(out) / "result.txt", std::ios::binary);
    {
        librarytest::SourceRun run;
        // "Закон" in Windows-1251, written by the script.
        run.Text("var s = new Clipboard().GetOutputStream('TEXT'); s.write('\xC7\xE0\xEA\xEE\xED'); return 0;");
        result << "offered=" << Xclip({"-o", "-t", "UTF8_STRING"}, "") << "\n";
        // Another client takes the selection over from the script.
        Xclip({"-i"}, "привет");
        PumpFor(500);
        if (run.Fails("var r = new Clipboard().GetInputStream('TEXT').readLine();"))
            result << "error=" << run.error.Code() << "\n";
        else
            result << "read=" << run.Text("return r;") << "\n";
        // Nothing held: closing the owner asks nothing.
        HeldClipboardCopy().Clear();
        CloseClipboardOwner();
    }
    UnbindLanguage();
}

TEST(ClipboardObjX11Test, TextCrossesToAndFromAnotherClient) {
    if (!InPath("xvfb-run") || !InPath("xclip")) GTEST_SKIP() << "needs xvfb-run and xclip";
    const fs::path dir = XvfbRunFolder("clipboard_obj_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ClipboardObjX11Child.DISABLED_Run", &log), 0) << log;
    std::ifstream in(dir / "result.txt", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("read=\xEF\xF0\xE8\xE2\xE5\xF2\n"), std::string::npos) << all;
    EXPECT_NE(all.find("offered=Закон\n"), std::string::npos) << all;
}

}  // namespace
