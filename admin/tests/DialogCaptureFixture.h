// One dialog of this folder on a real X server (Xvfb) against its headless
// render. Scene shows the dialog (not run) at a fixed place in its
// constructor and offers it as the member dialog. The X side runs in a child
// under xvfb-run; the parent compares the client areas pixel by pixel and
// keeps the capture beside the build for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "database/keys/MainKeyIndex.h"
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
        ASSERT_TRUE(DumpWindows(out, {scene.dialog.handle}));
    }
    UnbindLanguage();
}

// The child's side of a scene of several windows: prepare runs first, then
// Scene is built and settled (its Settle between two pumps) and the client
// areas of its Windows() written into out with the screen.
template <class Scene>
void ShowSettledAndDump(const char* out, void (*prepare)()) {
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    prepare();
    {
        Scene scene;
        PumpFor(400);
        scene.Settle();
        PumpFor(300);
        ASSERT_TRUE(DumpWindows(out, scene.Windows()));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

// The parent's side: runs the child test filter, keeps the capture as
// screenshots/png and compares it with the same scene rendered headless;
// dark counts the black pixels of the capture's client area.
template <class Scene>
void CompareWithCapture(const std::string& folder, const std::string& filter, const std::string& png, int* dark) {
    namespace fs = std::filesystem;
    namespace headless = platform::headless;
    AreasCapture capture;
    ASSERT_TRUE(capture.Take(folder, filter, 1, kScreen));
    const RECT& x11Rect = capture.rects[0];
    const XScreen& shot = capture.screen;
    EXPECT_TRUE(capture.Keep(capture.Right() + 40, capture.Bottom() + 40, png));

    headless::SetScreenSize(800, 600);
    Scene scene;
    headless::Pump();
    UpdateWindow(scene.dialog.handle);
    EXPECT_TRUE(SameAsCapture(scene.dialog.handle, x11Rect, shot)) << capture.log;
    *dark = 0;
    for (int y = 0; y < x11Rect.bottom; ++y)
        for (int x = 0; x < x11Rect.right; ++x) *dark += shot.At(x11Rect.left + x, x11Rect.top + y) == 0;
    fs::remove_all(capture.dir);
}

// Compares each window's client area with the capture, bottom window first;
// the parts a later window covers are skipped. dark counts the capture's
// black pixels there.
inline void CompareWindows(const std::vector<HWND>& windows, const AreasCapture& capture, int* dark) {
    std::vector<RECT> frames;
    for (HWND w : windows) {
        UpdateWindow(w);
        RECT frame;
        GetWindowRect(w, &frame);
        frames.push_back(frame);
    }
    *dark = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        const std::vector<RECT> above(frames.begin() + long(i) + 1, frames.end());
        const RECT& r = capture.rects[i];
        EXPECT_TRUE(SameAsCapture(windows[i], r, capture.screen, above)) << "window " << i;
        for (int y = r.top; y < r.top + r.bottom; ++y)
            for (int x = r.left; x < r.left + r.right; ++x)
                *dark += !InAny(above, POINT{x, y}) && capture.At(x, y) == 0;
    }
}

}  // namespace admin_capture
