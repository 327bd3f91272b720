// The find dialog after "Cannot find the string" on a real X server under
// openbox, every key through the server (xdotool): a search for a missing
// word raises the error box, which is transient for the find dialog; Enter
// closes it and gives the dialog its input back, so a new search finds,
// and after another miss Esc closes the dialog. The X side runs in a child
// under xvfb-run and writes one "name value" line per finding; every wait
// is on a condition, within a bound. The screen with the box up is kept as
// screenshots/viewer-find-box-openbox.png.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "SearchDlg.h"
#include "ViewerWindowFixture.h"
#include "gui/MessageLoop.h"
#include "testsupport/WindowManager.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/FindText.h"

namespace fs = std::filesystem;

namespace viewer_find_x11_test {
namespace {

using namespace viewer_window_test;

// The program's own pump, for the dialogs' keys.
void Pump() {
    for (int i = 0; i < 4; ++i) PumpMessage(0, nullptr);
    Sleep(5);
}

bool PumpUntil(const std::function<bool()>& condition) {
    for (DWORD start = GetTickCount(); !condition();) {
        if (GetTickCount() - start > 20000) return false;
        Pump();
    }
    return true;
}

void Keys(const std::string& keys) { std::system(("xdotool key --delay 40 " + keys).c_str()); }

// What a shell command printed.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The server as another client sees it, through xdotool and xprop.
class Server {
public:
    // The shown X window whose name is name (a dialog's caption); 0 when none.
    unsigned long Shown(const std::string& name) {
        return std::strtoul(Output("xdotool search --onlyvisible --name '^" + name + "$'").c_str(), nullptr, 10);
    }
    unsigned long TransientFor(unsigned long xid) {
        const std::string text = Output("xprop -id " + std::to_string(xid) + " WM_TRANSIENT_FOR");
        const size_t at = text.find("# ");
        return xid && at != std::string::npos ? std::strtoul(text.c_str() + at + 2, nullptr, 16) : 0;
    }
};

// Runs check once inside the next modal loop (the error box's): at the
// first timer tick after the loop started.
std::function<void()> gInModal;
void CALLBACK ModalTick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    std::function<void()> run;
    run.swap(gInModal);
    if (run) run();
}
void InModal(std::function<void()> check) {
    gInModal = std::move(check);
    SetTimer(nullptr, 0, 100, ModalTick);
}

TEST(ViewerFindBoxX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by FindBoxX11Test";
    ASSERT_FALSE(headless::Active());
    const fs::path dir(out);
    std::ofstream result(dir / "result.txt");
    auto note = [&](const std::string& name, const std::string& value) {
        result << name << " " << value << std::endl;
    };
    auto yes = [&](const std::string& name, bool value) { note(name, value ? "yes" : "no"); };

    Server s;
    const pid_t manager = StartOpenbox(dir / "openbox");
    ASSERT_NE(manager, 0);
    yes("manager", true);

    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    RegisterScreenFieldTypes();
    for (int style = 1; style <= 16; style++) SetStyle(style, 10, 0, false, "Times New Roman");
    ViewerFontMetrics::Update();
    {
        Frame frame;
        FrameShell shell;
        frame.Create(RECT{0, 0, 700, 500}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        DocPane pane(frame);
        pane.Create(RECT{0, 0, 600, 400}, nullptr);
        TavrixFields document;
        auto* text = new SDocTextField(5);
        document.AddField(text);
        auto* p = new ScrObjText(text, 0);
        text->InsertObject(static_cast<DocObjText*>(p), -1);
        p->SetStyle(kAlignLeftText);
        StringsUser& bytes = p->Text();
        bytes.Seek(bytes.Length());
        bytes.Write("abc qwe abc", 11);
        auto view = std::make_unique<Viewer>(&pane, &document, text, nullptr);
        pane.currentViewer = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
        SendMessageA(frame.client.handle, WM_MDIACTIVATE, WPARAM(pane.handle), 0);
        const std::string boxCaption = LoadResString(9001);

        // One miss: the box, its owner on X, then Enter closes it.
        auto miss = [&](const std::string& tag, bool keep) {
            SearchDlg* d = ShowSearchDialog();
            unsigned long findX = 0;
            PumpUntil([&] { return (findX = s.Shown("Find")) != 0; });
            yes(tag + "-find-shown", findX != 0);
            bool boxShown = false, transient = false;
            InModal([&] {
                unsigned long box = 0;
                boxShown = PumpUntil([&] { return (box = s.Shown(boxCaption)) != 0; });
                transient = PumpUntil([&] { return s.TransientFor(box) == findX; });
                if (keep) {
                    PumpFor(300);
                    DumpScreen(dir / "box.xwd");
                }
                Keys("Return");
            });
            d->SetText("");
            PumpUntil([&] {
                HWND f = GetFocus();
                return f && IsChild(d->combo.handle, f) && GetActiveWindow() == d->handle;
            });
            Keys("q w e r t y Return");
            PumpUntil([&] { return !gInModal && !ModalDialog(); });
            yes(tag + "-box-shown", boxShown);
            yes(tag + "-box-transient-for-find", transient);
            yes(tag + "-find-stays", OpenSearchDialog() == d);
            const bool back = PumpUntil([&] {
                HWND f = GetFocus();
                return OpenSearchDialog() && f && (f == d->handle || IsChild(d->handle, f));
            });
            yes(tag + "-focus-back", back);
        };

        // A new search after the box finds.
        miss("first", true);
        // A box here would mean the search missed: it is closed and told.
        bool missed = false;
        InModal([&] {
            missed = ModalDialog() != nullptr;
            if (missed) Keys("Return");
        });
        if (SearchDlg* d = OpenSearchDialog()) {
            d->SetText("");
            PumpUntil([&] {
                HWND f = GetFocus();
                return f && IsChild(d->combo.handle, f) && GetActiveWindow() == d->handle;
            });
        }
        Keys("a b c Return");
        const bool found = PumpUntil([&] {
            SelectionEl* e = view->selection.Current();
            return e && e->startObject == 0 && e->startOffset == 1 && e->endOffset == 4;
        });
        yes("new-search-finds", found && !missed);

        // Esc after the box closes the dialog.
        miss("second", false);
        Keys("Escape");
        yes("esc-closes", PumpUntil([&] { return OpenSearchDialog() == nullptr && !s.Shown("Find"); }));

        if (SearchDlg* d = OpenSearchDialog()) d->DestroyWindow();
        view.reset();
        pane.DestroyWindow();
        document.DeleteAll();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    UnbindLanguage();
    StopOpenbox(manager);
}

TEST(FindBoxX11Test, UnderOpenboxTheBoxBelongsToFindAndFindWorksAfterIt) {
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    for (const char* tool : {"xvfb-run", "xwd", "xdotool", "openbox"})
        if (!InPath(tool)) {
            if (ci) FAIL() << "missing " << tool;
            GTEST_SKIP() << "needs " << tool;
        }
    const fs::path dir = XvfbRunFolder("viewer_find_box_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ViewerFindBoxX11Child.DISABLED_Run", &log, "900x700x24"), 0) << log;
    std::map<std::string, std::string> found;
    std::ifstream in(dir / "result.txt");
    for (std::string name, value; in >> name >> value;) found[name] = value;
    const std::map<std::string, std::string> wanted = {
        {"manager", "yes"},
        {"first-find-shown", "yes"},
        {"first-box-shown", "yes"},
        {"first-box-transient-for-find", "yes"},
        {"first-find-stays", "yes"},
        {"first-focus-back", "yes"},
        {"new-search-finds", "yes"},
        {"second-box-shown", "yes"},
        {"second-box-transient-for-find", "yes"},
        {"second-focus-back", "yes"},
        {"esc-closes", "yes"},
    };
    for (const auto& [name, value] : wanted) EXPECT_EQ(found[name], value) << name << "\n" << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "box.xwd", &width, &height, &screen)) << log;
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "viewer-find-box-openbox.png"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace viewer_find_x11_test
