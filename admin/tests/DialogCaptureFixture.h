// One dialog of this folder on a real X server (Xvfb) against its headless
// render. Scene shows the dialog (not run) at a fixed place in its
// constructor and offers it as the member dialog. The X side runs in a child
// under xvfb-run; the parent compares the client areas pixel by pixel and
// keeps the capture beside the build for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"

namespace admin_capture {

constexpr const char* kScreen = "800x600x24";

// The child's side: the dialog's client rectangle and the screen dump
// written into out.
template <class Scene>
void ShowAndDump(const char* out) {
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    {
        Scene scene;
        PumpFor(600);
        std::ofstream rects(std::filesystem::path(out) / "rects.txt");
        WriteClientRect(rects, scene.dialog.handle);
        rects.close();
        ASSERT_TRUE(DumpScreen(std::filesystem::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

// The parent's side: runs the child test filter, keeps the capture as
// screenshots/png and compares it with the same scene rendered headless;
// dark counts the black pixels of the capture's client area.
template <class Scene>
void CompareWithCapture(const std::string& folder, const std::string& filter, const std::string& png, int* dark) {
    namespace fs = std::filesystem;
    namespace headless = platform::headless;
    const fs::path dir = XvfbRunFolder(folder);
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, filter, &log, kScreen), 0) << log;
    RECT x11Rect{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", &x11Rect, 1)) << log;
    XScreen shot;
    ASSERT_TRUE(shot.Read(dir / "screen.xwd")) << log;
    EXPECT_TRUE(shot.Keep(0, 0, std::min(shot.width, int(x11Rect.left + x11Rect.right + 40)),
                          std::min(shot.height, int(x11Rect.top + x11Rect.bottom + 40)), png));

    headless::SetScreenSize(800, 600);
    Scene scene;
    headless::Pump();
    UpdateWindow(scene.dialog.handle);
    EXPECT_TRUE(SameAsCapture(scene.dialog.handle, x11Rect, shot)) << log;
    *dark = 0;
    for (int y = 0; y < x11Rect.bottom; ++y)
        for (int x = 0; x < x11Rect.right; ++x) *dark += shot.At(x11Rect.left + x, x11Rect.top + y) == 0;
    fs::remove_all(dir);
}

// Compares each window's client area with the capture, bottom window first;
// the parts a later window covers are skipped. dark counts the capture's
// black pixels there.
inline void CompareWindows(const std::vector<HWND>& windows, const RECT* x11Rects, const std::vector<uint32_t>& screen,
                           int width, const std::string& log, int* dark) {
    namespace headless = platform::headless;
    std::vector<RECT> onScreen, frames;
    for (HWND w : windows) {
        UpdateWindow(w);
        RECT frame;
        GetWindowRect(w, &frame);
        frames.push_back(frame);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        RECT c;
        GetClientRect(w, &c);
        onScreen.push_back(RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom});
    }
    *dark = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        const RECT& r = onScreen[i];
        ASSERT_EQ(r.left, x11Rects[i].left) << i << log;
        ASSERT_EQ(r.top, x11Rects[i].top) << i;
        ASSERT_EQ(r.right - r.left, x11Rects[i].right) << i;
        ASSERT_EQ(r.bottom - r.top, x11Rects[i].bottom) << i;
        int differ = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                bool covered = false;
                for (size_t j = i + 1; j < windows.size(); ++j)
                    covered |= x >= frames[j].left && x < frames[j].right && y >= frames[j].top && y < frames[j].bottom;
                if (covered) continue;
                const uint32_t p = screen[size_t(y) * size_t(width) + size_t(x)];
                *dark += p == 0;
                if ((headless::PixelAt(windows[i], x - r.left, y - r.top) & 0xFFFFFF) != p && differ++ < 5)
                    ADD_FAILURE() << "window " << i << " differs at " << x - r.left << "," << y - r.top;
            }
        EXPECT_EQ(differ, 0) << i;
    }
}

}  // namespace admin_capture
