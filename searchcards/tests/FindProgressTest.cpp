// The search's progress in the main window's status bar: opened with
// "Searching documents" on the first report with a total, stepped with the
// percentage (large totals halved so that the arithmetic fits 32 bits),
// and closed when the progress callback goes.
#include "GuiFixture.h"
#include "gui/MDIframe.h"
#include "platform/headless.h"
#include "CondDlg.h"
#include "shell/StatusBar.h"

namespace searchcards_test {
namespace {

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

class FindProgressTest : public gui_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        frame.Create(RECT{0, 0, 700, 500}, nullptr);
        bar.Create(RECT{0, 440, 680, 464}, frame.handle);
    }
    void TearDown() override {
        if (bar.handle) ::DestroyWindow(bar.handle);
        if (frame.handle) frame.DestroyWindow();
        GuiTest::TearDown();
    }
    std::string Message() {
        char text[200] = "";
        GetWindowTextA(bar.handle, text, sizeof text);
        return text;
    }

    Frame frame;
    StatusBar bar{&frame};
};

TEST_F(FindProgressTest, TheStatusBarShowsThePercentageUntilTheSearchEnds) {
    struct Case {
        uint32_t done, total;
        const char* percent;
    };
    const Case cases[] = {
        {50, 200, "25 %"},
        {3000000, 3000000, "100 %"},
        {0x7FFFFFFF, 0xFFFFFFFE, "49 %"},  // both halved 13 times, rounded down
        {1, 0xFFFFFFF0, "0 %"},
    };
    for (const Case& c : cases) {
        {
            FindYield yield(nullptr);
            // Nothing to show yet: no total, or the end-of-search report.
            yield.ShowProgress(0, 0, 0);
            yield.ShowProgress(0, 0xFFFFFFFF, 0xFFFFFFFF);
            EXPECT_EQ(bar.count, -1);
            yield.ShowProgress(7, c.done, c.total);
            EXPECT_EQ(Message(), "Searching documents");
            EXPECT_EQ(bar.gauge.total, c.total);
            EXPECT_EQ(bar.progressText, c.percent) << c.done << "/" << c.total;
            EXPECT_EQ(uint32_t(bar.count), c.done);
        }
        EXPECT_EQ(bar.count, -1);
        EXPECT_EQ(Message(), "");
        EXPECT_EQ(bar.progressText, "");
    }
}

}  // namespace
}  // namespace searchcards_test
