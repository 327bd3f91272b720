// A frame with a dialog in front of it on a real X server (Xvfb) against
// the same scene built headless: the child dumps the screen and the two
// client rectangles, the parent keeps the capture as a PNG and compares
// both windows pixel by pixel (the frame outside the dialog).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/LangDll.h"
#include "core/Resources.h"
#include "gui/Gui.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace user_test {

// The X side: answers whether the screen was dumped.
inline bool DumpFrameAndDialog(const std::filesystem::path& out, HWND frame, HWND dialog) {
    std::ofstream rects(out / "rects.txt");
    WriteClientRect(rects, frame);
    WriteClientRect(rects, dialog);
    rects.close();
    return DumpScreen(out / "screen.xwd");
}

// The child's whole run: Scene shows the frame, and its Run(ready) the
// dialog in front of it; skipped unless the parent test named by parent
// started it under xvfb-run.
template <class Scene, class Dialog>
void ShootFrameAndDialog(const char* parent, void (*setStyles)()) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by " << parent;
    ASSERT_FALSE(platform::headless::Active());
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    setStyles();
    {
        Scene scene;
        ASSERT_NE(scene.window, nullptr);
        PumpFor(300);
        scene.Settle();
        bool shot = false;
        scene.Run([&](Dialog* d) {
            PumpFor(500);
            shot = DumpFrameAndDialog(out, scene.frame.handle, d->handle);
        });
        ASSERT_TRUE(shot);
    }
    UnbindLanguage();
}

// The parent's side: the same scene built headless in a fresh state.
class FrameDialogShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Reset();
        BindLanguage(0);
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
    }
    void TearDown() override {
        UnbindLanguage();
        platform::headless::Reset();
    }
};

struct XCapture {
    std::filesystem::path dir;
    std::string log;
    RECT rects[2]{};
    int width = 0, height = 0;
    std::vector<uint32_t> screen;

    // Runs the child test under Xvfb and keeps the part of the capture the
    // two windows cover as png. False (with a failure) when it can't.
    bool Take(const char* folder, const char* childTest, const char* png) {
        dir = XvfbRunFolder(folder);
        if (RunUnderXvfb(dir, childTest, &log, "1024x768x24") != 0) {
            ADD_FAILURE() << log;
            return false;
        }
        if (!ReadRects(dir / "rects.txt", rects, 2) || !ReadXwd(dir / "screen.xwd", &width, &height, &screen)) {
            ADD_FAILURE() << log;
            return false;
        }
        const int keepW =
            std::min(width, int(std::max(rects[0].left + rects[0].right, rects[1].left + rects[1].right) + 10));
        const int keepH =
            std::min(height, int(std::max(rects[0].top + rects[0].bottom, rects[1].top + rects[1].bottom) + 10));
        EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, keepW, keepH, png));
        return true;
    }

    // The headless frame and dialog equal the capture.
    void ExpectSame(HWND frame, HWND dialog) {
        auto x11 = [&](int x, int y) { return screen[size_t(y) * size_t(width) + size_t(x)]; };
        const HWND windows[2] = {frame, dialog};
        for (int i = 0; i < 2; ++i) {
            POINT origin{0, 0};
            ClientToScreen(windows[i], &origin);
            RECT c;
            GetClientRect(windows[i], &c);
            ASSERT_EQ(origin.x, rects[i].left) << i << log;
            ASSERT_EQ(origin.y, rects[i].top) << i;
            ASSERT_EQ(c.right, rects[i].right) << i;
            ASSERT_EQ(c.bottom, rects[i].bottom) << i;
            RECT over;
            GetWindowRect(dialog, &over);
            int differ = 0;
            for (int y = 0; y < c.bottom; ++y)
                for (int x = 0; x < c.right; ++x) {
                    const int sx = origin.x + x, sy = origin.y + y;
                    if (i == 0 && sx >= over.left && sx < over.right && sy >= over.top && sy < over.bottom)
                        continue;  // under the dialog, compared on its own
                    const uint32_t here = platform::headless::PixelAt(windows[i], x, y) & 0xFFFFFF;
                    if (here != (x11(sx, sy) & 0xFFFFFF) && differ++ < 5)
                        ADD_FAILURE() << "window " << i << " differs at " << x << "," << y;
                }
            EXPECT_EQ(differ, 0) << i;
        }
    }
};

}  // namespace user_test
