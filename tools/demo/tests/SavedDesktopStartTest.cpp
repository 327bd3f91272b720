// The saved desktop across real starts: three acts of the demo database are
// opened in document windows here (headless) and the desktop is saved into
// an empty Home; the real program then starts twice under Xvfb on that Home
// and database. Both starts show the same screen, and the first rewrote the
// desktop file when it closed. The screens are kept as
// screenshots/saved-desktop-N.png. Skipped without xvfb-run, xwd or xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProgramParts.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "demo/DemoDatabase.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "XSteps.h"
#include "viewer/ScreenDoc.h"

namespace {

namespace fs = std::filesystem;

// Opens three acts in document windows of a headless main window and saves
// the desktop into home.
void SaveThreeWindows(const fs::path& dbFolder, const std::string& home, uint32_t start) {
    platform::headless::Reset();
    RegisterAppClasses(GetModuleHandleA(nullptr));
    // The program's own registrations: the acts hold tables and pictures.
    RegisterProgramParts();
    InitShell();
    HomeFolder().SetFolder(home.c_str());
    auto database = std::make_unique<myDataBase>();
    database->AddVolume(platform::ToSystemPath((dbFolder / demo::kVolumeName).string()).c_str(), kAppend,
                        kNextNumber, OpenAccess::kReadOnly, 0);
    SetAppDataBase(database.get());
    {
        MainWindow main{nullptr};
        main.Show(SW_SHOWNORMAL);
        platform::headless::Pump();
        // The start document and two acts, cascaded.
        int opened = 0;
        uint16_t area = 0;
        for (uint32_t n = start; n < start + 200 && opened < 3; n++) {
            try {
                // Acts lie in the start document's area.
                Doc probe(database.get());
                probe.Read(n);
                if (n == start) area = probe.Area();
                if (probe.Area() != area) continue;
            } catch (const Error&) {
                continue;
            }
            if (!OpenDocumentByNumber(1, n, 0, nullptr, nullptr, 0, nullptr, 0, 0)) continue;
            platform::headless::Pump();
            MoveWindow(AllDocWindows().front()->handle, 20 + 60 * opened, 10 + 50 * opened, 600, 400, TRUE);
            opened++;
        }
        platform::headless::Pump();
        EXPECT_EQ(DocWindowCount(), 3);
        main.SaveDesktop(0);
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        ::DestroyWindow(main.handle);
    }
    SetAppDataBase(nullptr);
    database.reset();
    DoneShell();
    ReleaseProgramParts();
    HomeFolder().SetFolder(nullptr);
    platform::headless::Reset();
}

TEST(SavedDesktop, TwoStartsShowTheSameSavedWindows) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xwd or xdotool";
    TestFolder folder;
    BindLanguage(0);
    const demo::DemoSummary made = demo::MakeDemoDatabase(folder.HostPath("db").string(), 12, 3);
    ASSERT_GT(made.documents, 3u);
    const fs::path out = folder.HostPath("");
    const fs::path home = out / "cfg/tavrix";
    fs::create_directories(home);
    std::ofstream(home / "win.ini") << "[Tavrix]\nBase=" << (out / "db").string() << "\n";
    SaveThreeWindows(out / "db", platform::ToSystemPath(home.string()), made.startDocument);
    const std::string desktop = UserConfigFileName('W');
    UnbindLanguage();
    ASSERT_TRUE(fs::exists(home / desktop)) << desktop;
    // Older than any write of the program.
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(home / desktop, before);

    std::ofstream script(out / "run.sh");
    script << "cd '" << out.string() << "'\n"
           << XStepsShell()
           << "run() {\n"
           << "  XDG_CONFIG_HOME='" << out.string() << "/cfg' '" << TAVRIX_PROGRAM
           << "' > program$1.out 2> program$1.err &\n"
           << "  pid=$!\n"
           << "  frame $1\n"
           << "  shot start$1\n"
           << "  close_program $1\n"
           << "}\n"
           << "run 1\n"
           << "cp '" << (home / desktop).string() << "' desktop-after-first.bin\n"
           << "run 2\n";
    script.close();
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" +
                                (out / "run.sh").string() + "' > '" + (out / "xvfb.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out / "xvfb.log");

    EXPECT_EQ(ReadAll(out / "waits.log"), "") << ReadAll(out / "titles.txt");
    std::vector<std::vector<uint32_t>> screens;
    for (int run = 1; run <= 2; run++) {
        const std::string n = std::to_string(run);
        ASSERT_FALSE(ReadAll(out / ("windows" + n + ".txt")).empty())
            << ReadAll(out / ("program" + n + ".err")) << ReadAll(out / ("hang" + n + ".txt"));
        int width = 0, height = 0;
        std::vector<uint32_t> screen;
        ASSERT_TRUE(ReadXwd(out / ("start" + n + ".xwd"), &width, &height, &screen)) << run;
        EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "saved-desktop-" + n + ".png"));
        for (uint32_t& pixel : screen) pixel &= 0xFFFFFF;
        screens.push_back(std::move(screen));
        EXPECT_EQ(ReadAll(out / ("exit" + n + ".txt")), "0\n") << run;
        EXPECT_EQ(ReadAll(out / ("program" + n + ".err")), "") << run;
    }
    EXPECT_EQ(screens[0], screens[1]);
    // The first start wrote the desktop again when it closed.
    EXPECT_GT(fs::last_write_time(home / desktop), before);
    EXPECT_GT(ReadAll(out / "desktop-after-first.bin").size(), 18u);
}

}  // namespace
