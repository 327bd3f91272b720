// The splash: its placement, the progress marks (none in a strip too low to
// hold them), a message in their place, and the About box's lines.
#include "ShellFixture.h"
#include "platform/window.h"
#include "shell/Splash.h"

namespace shell_test {
namespace {

class SplashTest : public ShellTest {};

TEST(SplashLayout, PlacementAndMarks) {
    // The rectangle's right and bottom hold a width and a height, not corners. The left edge
    // centres the 300 wide picture: (1024 - 300) / 2 = 362.
    RECT r = SplashPlacement(1024, 768, 300, 200, 16);
    EXPECT_EQ(r.left, 362);
    EXPECT_EQ(r.top, 275);
    EXPECT_EQ(r.right, 302);   // width
    EXPECT_EQ(r.bottom, 220);  // height
    // With 50 taken for the text, (300 - 50 - 4) / 12 = 246 / 12 gives 20 whole marks.
    EXPECT_EQ(SplashMarkCount(300, 16, 50), (300 - 50 - 4) / 12);
    for (int h : {8, 5, 4, 0, -2}) EXPECT_EQ(SplashMarkCount(300, h, 50), 0) << h;
    // A text wider than the strip makes the same sum negative, (40 - 50 - 4) / 12 = -1, so the
    // count has to stop at 0.
    EXPECT_EQ(SplashMarkCount(40, 16, 50), 0);
    EXPECT_NE(std::string(VersionText()).find(" bit)"), std::string::npos);
}

TEST_F(SplashTest, ProgressMarksAndMessage) {
    LoadMainResourceLibrary();
    LoadResDll();
    HeaderWnd splash;
    splash.Show(SW_SHOW);
    Pump();
    ASSERT_NE(splash.handle, nullptr);
    // The last case repeats progress 50 with a message: the marks must vanish although the
    // progress alone would fill some of them.
    struct Case {
        int progress;
        const char* message;
        bool allFilled, noneFilled, marks;
    } cases[] = {{0, "", false, true, true}, {50, "", false, false, true}, {100, "", true, false, true},
                 {50, "Opening the database", false, true, false}};
    for (const Case& c : cases) {
        splash.SetMessage(c.message);
        splash.SetProgress(c.progress);
        Pump();
        EXPECT_EQ(splash.marksShown > 0, c.marks) << c.progress;
        if (c.allFilled) {
            EXPECT_EQ(splash.marksFilled, splash.marksShown);
        }
        if (c.noneFilled) {
            EXPECT_EQ(splash.marksFilled, 0);
        }
        // Partial progress is checked only as strictly between none and all, so the exact number
        // of marks does not matter.
        if (!c.allFilled && !c.noneFilled) {
            EXPECT_GT(splash.marksFilled, 0);
            EXPECT_LT(splash.marksFilled, splash.marksShown);
        }
    }
    EXPECT_TRUE(GetWindowLongA(splash.handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(SplashTest, AboutBoxLines) {
    LoadMainResourceLibrary();
    LoadResDll();
    struct Probe : AboutDlg {
        // The texts are read after the base class has done its own creation work. The OK is
        // posted, not sent, so it is handled only after this method has returned.
        void OnCreate() override {
            AboutDlg::OnCreate();
            char text[256];
            GetDlgItemTextA(handle, 1000, text, sizeof text);
            product = text;
            GetDlgItemTextA(handle, 1001, text, sizeof text);
            version = text;
            GetWindowTextA(handle, text, sizeof text);
            caption = text;
            PostMessageA(handle, WM_COMMAND, IDOK, 0);
        }
        std::string product, version, caption;
    } about;
    // Execute may leave by ErrCancel when the box closes; the texts were already kept in OnCreate,
    // so the checks below still hold.
    try {
        about.Execute();
    } catch (const ErrCancel&) {
    }
    EXPECT_EQ(about.caption, "About");
    EXPECT_EQ(about.product, std::string(LoadResString(9004)) + " \"Tavrix\"");
    EXPECT_EQ(about.version, std::string("Version ") + VersionText());
}

}  // namespace
}  // namespace shell_test
