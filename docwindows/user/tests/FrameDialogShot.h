// A frame with a dialog in front of it on a real X server (Xvfb) against
// the same scene built headless: the child dumps the screen and the two
// client rectangles, the parent keeps the capture as a PNG and compares
// both windows pixel by pixel (the frame outside the dialog).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "core/LangDll.h"
#include "core/Resources.h"
#include "gui/Gui.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace user_test {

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
            shot = DumpWindows(out, {scene.frame.handle, d->handle});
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

// The two windows as the child captured them.
struct XCapture : AreasCapture {
    // Runs the child test under Xvfb and keeps the part of the capture the
    // two windows cover as png. False (with a failure) when it can't.
    bool Take(const char* folder, const char* childTest, const char* png) {
        const ::testing::AssertionResult taken = AreasCapture::Take(folder, childTest, 2, "1024x768x24");
        if (!taken) {
            ADD_FAILURE() << taken.message();
            return false;
        }
        EXPECT_TRUE(Keep(Right() + 10, Bottom() + 10, png));
        return true;
    }

    // The headless frame and dialog equal the capture.
    void ExpectSame(HWND frame, HWND dialog) {
        RECT over;
        GetWindowRect(dialog, &over);
        // The frame under the dialog is compared as the dialog.
        EXPECT_TRUE(SameAsCapture(frame, rects[0], screen, &over)) << "the frame";
        EXPECT_TRUE(SameAsCapture(dialog, rects[1], screen)) << "the dialog";
    }
};

// The parent's whole run: the child's capture taken and kept as png, then
// the same scene built headless; with its dialog up, checks looks at both
// before the two windows are held against the capture.
template <class Scene, class Dialog>
void CompareFrameAndDialog(const char* folder, const char* childTest, const char* png, void (*setStyles)(),
                           const std::function<void(Scene&, Dialog*)>& checks) {
    XCapture capture;
    ASSERT_TRUE(capture.Take(folder, childTest, png));

    platform::headless::SetScreenSize(1024, 768);
    setStyles();
    Scene scene;
    ASSERT_NE(scene.window, nullptr);
    EXPECT_TRUE(scene.shell.errors.empty());
    platform::headless::Pump();
    scene.Settle();
    bool compared = false;
    scene.Run([&](Dialog* d) {
        platform::headless::Pump();
        UpdateWindow(scene.frame.handle);
        UpdateWindow(d->handle);
        checks(scene, d);
        if (::testing::Test::HasFatalFailure()) return;
        capture.ExpectSame(scene.frame.handle, d->handle);
        compared = true;
    });
    EXPECT_TRUE(compared);
    std::filesystem::remove_all(capture.dir);
}

}  // namespace user_test
