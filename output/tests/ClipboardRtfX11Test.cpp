// The RTF of a viewer's copy as another X client reads it: a Russian
// paragraph with a bold word and a link, copied in a viewer under xvfb-run,
// comes back from xclip's text/rtf target with the bold run as a bold group
// and the link run as its text.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ViewerWindowFixture.h"
#include "gui/Edit.h"
#include "output/RtfWriter.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/EditUndo.h"
#include "viewer/ViewerClipboard.h"

namespace fs = std::filesystem;

namespace clipboard_rtf_x11_test {
namespace {

using namespace viewer_window_test;

TEST(ClipboardRtfX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ClipboardRtfX11Test";
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetTestStyles();
    RegisterScreenFieldTypes();
    EditUndo::Init();
    RegisterRtfOutput();
    std::ofstream result(fs::path(out) / "rtf.txt", std::ios::binary);
    {
        Frame frame;
        FrameShell shell;
        frame.Create(RECT{0, 0, 600, 400}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        DocPane pane{frame};
        pane.Create(RECT{0, 0, 500, 300}, nullptr);
        SDocTextField text{5};
        // "Закон о праве" in Windows-1251: "о" bold, "праве" a link.
        auto* p = new ScrObjText(&text, 0);
        text.InsertObject(static_cast<DocObjText*>(p), -1);
        p->Fonts().Insert(0, 1);
        p->Fonts()[0] = FontRecord{1, 0, 0, 0};
        p->Markers().InsertAt(0, 2);
        p->Markers()[0] = DocMarker{uint16_t(kRunMarker | kMarkFont), 0};
        p->Markers()[1] = DocMarker{kLinkKind, 5};
        const std::string law = std::string("\xC7\xE0\xEA\xEE\xED ") + '\0' + "\xEE\1 " + '\0' + "\xEF\xF0\xE0\xE2\xE5\1";
        p->Text().Write(law.data(), uint32_t(law.size()));
        {
            Viewer view(&pane, nullptr, &text, nullptr);
            view.MoveChild(RECT{0, 0, 400, 200});
            ShowWindow(view.handle, SW_SHOW);
            SetFocus(view.handle);
            PumpFor(200);
            view.StartSelection(1, view.ObjectAt(0)->PositionCount(), p, 0);
            SendMessageA(view.handle, WM_COMMAND, kCmdCopy, 0);
            result << RunXclip({"-o", "-t", "text/rtf"}, "") << std::flush;
            // Another client takes the clipboard, so closing asks nothing.
            RunXclip({"-i"}, "x");
            PumpFor(300);
            frame.clipboard.CloseOwner(frame.handle);
        }
        text.DeleteAll();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    UnbindLanguage();
}

TEST(ClipboardRtfX11Test, TheCopysRtfCarriesTheBoldAndTheLinkRuns) {
    if (!InPath("xvfb-run") || !InPath("xclip")) GTEST_SKIP() << "needs xvfb-run and xclip";
    const fs::path dir = XvfbRunFolder("clipboard_rtf_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ClipboardRtfX11Child.DISABLED_Run", &log), 0) << log;
    std::ifstream in(dir / "rtf.txt", std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("\\ansicpg1251"), std::string::npos) << rtf;
    // "Закон " plain, "о" in a bold group, then the link's text "праве"
    // plain, the Cyrillic escaped.
    const size_t plain = rtf.find("\\'c7\\'e0\\'ea\\'ee\\'ed ");
    const size_t bold = rtf.find("{\\b \\'ee}");
    const size_t link = rtf.find("\\'ef\\'f0\\'e0\\'e2\\'e5");
    ASSERT_NE(plain, std::string::npos) << rtf;
    ASSERT_NE(bold, std::string::npos) << rtf;
    ASSERT_NE(link, std::string::npos) << rtf;
    EXPECT_LT(plain, bold);
    EXPECT_LT(bold, link);
    EXPECT_EQ(rtf.substr(bold + 9, link - bold - 9), " ") << rtf;  // the link is not bold
}

}  // namespace
}  // namespace clipboard_rtf_x11_test
