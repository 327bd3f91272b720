// Copy and paste between a viewer and another X client (xclip) on a real X
// server: the viewer's copy is read as UTF-8 text and listed with its RTF
// target, and text that client offers pastes into the paragraph as
// Windows-1251. The viewer's side runs in a child under xvfb-run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ViewerWindowFixture.h"
#include "gui/Edit.h"
#include "platform/clipboard.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/EditUndo.h"
#include "viewer/ViewerClipboard.h"

namespace fs = std::filesystem;

namespace viewer_clipboard_x11_test {
namespace {

using namespace viewer_window_test;

TEST(ViewerClipboardX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ViewerClipboardX11Test";
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetTestStyles();
    RegisterScreenFieldTypes();
    EditUndo::Init();
    std::ofstream result(fs::path(out) / "result.txt", std::ios::binary);
    {
        Frame frame;
        FrameShell shell;
        frame.Create(RECT{0, 0, 600, 400}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        DocPane pane{frame};
        pane.Create(RECT{0, 0, 500, 300}, nullptr);
        pane.edit = 1;
        SDocTextField text{5};
        // "Закон о праве" in Windows-1251.
        auto* p = new ScrObjText(&text, 0);
        text.InsertObject(static_cast<DocObjText*>(p), -1);
        StringsUser& c = p->Text();
        // "о" bold, "праве" a link: their runs' markers stay out of the text.
        p->Fonts().Insert(0, 1);
        p->Fonts()[0] = FontRecord{1, 0, 0, 0};
        p->Markers().InsertAt(0, 2);
        p->Markers()[0] = DocMarker{uint16_t(kRunMarker | kMarkFont), 0};
        p->Markers()[1] = DocMarker{kLinkKind, 5};
        const std::string law = std::string("\xC7\xE0\xEA\xEE\xED ") + '\0' + "\xEE\1 " + '\0' + "\xEF\xF0\xE0\xE2\xE5\1";
        c.Write(law.data(), uint32_t(law.size()));
        {
            Viewer view(&pane, nullptr, &text, nullptr);
            view.MoveChild(RECT{0, 0, 400, 200});
            ShowWindow(view.handle, SW_SHOW);
            SetFocus(view.handle);
            PumpFor(200);
            view.StartSelection(1, view.ObjectAt(0)->PositionCount(), p, 0);
            SendMessageA(view.handle, WM_COMMAND, kCmdCopy, 0);
            result << "utf8=" << RunXclip({"-o", "-t", "UTF8_STRING"}, "") << "\n";
            result << "targets=" << RunXclip({"-o", "-t", "TARGETS"}, "") << "\n";
            // Another client's text pastes at the caret.
            RunXclip({"-i"}, " и порядке");
            PumpFor(300);
            view.selection.Clear();
            view.SetCurrent(0);
            p->SetCaret(view.ObjectAt(0)->PositionCount(), 0);
            SendMessageA(view.handle, WM_COMMAND, kCmdPaste, 0);
            std::string bytes;
            for (uint8_t b : p->Bytes())
                if (b > 1) bytes += char(b);
            result << "pasted=" << bytes << "\n";
            frame.clipboard.Clear();
        }
        text.DeleteAll();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    UnbindLanguage();
}

TEST(ViewerClipboardX11Test, OtherXClientsReadTheCopyAndTheirTextPastes) {
    if (!InPath("xvfb-run") || !InPath("xclip")) GTEST_SKIP() << "needs xvfb-run and xclip";
    const fs::path dir = XvfbRunFolder("viewer_clipboard_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ViewerClipboardX11Child.DISABLED_Run", &log), 0) << log;
    std::ifstream in(dir / "result.txt", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("utf8=Закон о праве\n"), std::string::npos) << all;
    EXPECT_NE(all.find("text/rtf"), std::string::npos) << all;
    const std::string pasted = "\xC7\xE0\xEA\xEE\xED \xEE \xEF\xF0\xE0\xE2\xE5 \xE8 \xEF\xEE\xF0\xFF\xE4\xEA\xE5";
    EXPECT_NE(all.find("pasted=" + pasted + "\n"), std::string::npos) << all;
}

}  // namespace
}  // namespace viewer_clipboard_x11_test
