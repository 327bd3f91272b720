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

}  // namespace admin_capture
