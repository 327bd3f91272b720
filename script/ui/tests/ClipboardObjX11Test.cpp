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

#include "ClipboardMainWindow.h"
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

TEST(ClipboardObjX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ClipboardObjX11Test";
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    LinkScriptUiClasses();
    std::ofstream result(fs::path(out) / "result.txt", std::ios::binary);
    {
        librarytest::ClipboardMainWindow frame;
        librarytest::SourceRun run;
        // "Закон" in Windows-1251, written by the script.
        run.Text("var s = new Clipboard().GetOutputStream('TEXT'); s.write('\xC7\xE0\xEA\xEE\xED'); return 0;");
        result << "offered=" << RunXclip({"-o", "-t", "UTF8_STRING"}, "") << "\n";
        // Another client takes the selection over from the script.
        RunXclip({"-i"}, "привет");
        PumpFor(500);
        if (run.Fails("var r = new Clipboard().GetInputStream('TEXT').readLine();"))
            result << "error=" << run.error.Code() << "\n";
        else
            result << "read=" << run.Text("return r;") << "\n";
        // Another client took the clipboard: closing asks nothing.
        frame.main->clipboard->CloseOwner(frame.main->handle);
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
