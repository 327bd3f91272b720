// The parent's side of a screenshot test: the screen the X child dumped and
// its windows' client rectangles, held against the same windows rendered
// headless in this process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/window.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

// An xwd dump read back: pixels 0xRRGGBB at screen coordinates.
struct XScreen {
    bool Read(const std::filesystem::path& file) { return ReadXwd(file, &width, &height, &pixels); }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
    // Keeps the part (left, top, w, h) as screenshots/name for a person to look at.
    bool Keep(int left, int top, int w, int h, const std::string& name) const {
        return KeepScreenshot(pixels, width, left, top, w, h, name);
    }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// What a child run under Xvfb left in its folder: the client rectangle that
// WriteClientRect wrote (rect.txt: left, top, width, height) and the screen
// (screen.xwd).
struct ChildCapture {
    // Reads both; a failure says which is missing or out of the screen.
    ::testing::AssertionResult Read(const std::filesystem::path& dir) {
        std::ifstream(dir / "rect.txt") >> left >> top >> w >> h;
        if (w <= 0) return ::testing::AssertionFailure() << "no client rectangle";
        if (!screen.Read(dir / "screen.xwd")) return ::testing::AssertionFailure() << "no screen";
        if (left + w > screen.width || top + h > screen.height)
            return ::testing::AssertionFailure() << "the client area leaves the screen";
        return ::testing::AssertionSuccess();
    }
    // A pixel of the client area.
    uint32_t At(int x, int y) const { return screen.At(left + x, top + y); }
    bool Keep(const std::string& name) const { return screen.Keep(left, top, w, h, name); }
    int left = 0, top = 0, w = 0, h = 0;
    XScreen screen;
};

// Whether hwnd's client area sits where the child's window did (x11 as
// WriteClientRect wrote it: left, top, width, height) and every pixel of its
// headless render equals the capture. Pixels inside covered (screen
// coordinates: a popup over the window) are passed over. A failure names the
// first pixels that differ.
inline ::testing::AssertionResult SameAsCapture(HWND hwnd, const RECT& x11, const XScreen& shot,
                                                const RECT* covered = nullptr) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT c;
    GetClientRect(hwnd, &c);
    if (origin.x != x11.left || origin.y != x11.top || c.right != x11.right || c.bottom != x11.bottom)
        return ::testing::AssertionFailure() << "placed " << origin.x << "," << origin.y << " " << c.right << "x"
                                             << c.bottom << ", captured " << x11.left << "," << x11.top << " "
                                             << x11.right << "x" << x11.bottom;
    if (origin.x < 0 || origin.y < 0 || origin.x + c.right > shot.width || origin.y + c.bottom > shot.height)
        return ::testing::AssertionFailure() << "the window leaves the captured screen";
    int differ = 0;
    std::string first;
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x) {
            const POINT at{origin.x + x, origin.y + y};
            if (covered && PtInRect(covered, at)) continue;
            if ((platform::headless::PixelAt(hwnd, x, y) & 0xFFFFFF) != shot.At(at.x, at.y) && differ++ < 5)
                first += " " + std::to_string(x) + "," + std::to_string(y);
        }
    if (differ) return ::testing::AssertionFailure() << differ << " pixels differ, first at" << first;
    return ::testing::AssertionSuccess();
}
