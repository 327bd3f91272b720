// The parent's side of a screenshot test: the screen the X child dumped and
// its windows' client rectangles, held against the same windows rendered
// headless in this process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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
    // Runs childTest under Xvfb (screenSize as width x height x depth) in a
    // fresh folder named by folder and reads back what it left; a failure
    // carries what the child printed.
    ::testing::AssertionResult Take(const std::string& folder, const std::string& childTest,
                                    const std::string& screenSize = "640x480x24") {
        dir = XvfbRunFolder(folder);
        if (RunUnderXvfb(dir, childTest, &log, screenSize) != 0) return ::testing::AssertionFailure() << log;
        const ::testing::AssertionResult read = Read(dir);
        if (!read) return ::testing::AssertionFailure() << read.message() << "\n" << log;
        return ::testing::AssertionSuccess();
    }
    // A pixel of the client area.
    uint32_t At(int x, int y) const { return screen.At(left + x, top + y); }
    bool Keep(const std::string& name) const { return screen.Keep(left, top, w, h, name); }
    int left = 0, top = 0, w = 0, h = 0;
    XScreen screen;
    std::filesystem::path dir;
    std::string log;
};

// Whether hwnd's client area has the size of the captured one and every
// pixel of its headless render equals the capture, wherever the headless
// window sits on its screen. A failure names the first pixels that differ.
inline ::testing::AssertionResult SameAsChildCapture(HWND hwnd, const ChildCapture& shot) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (client.right != shot.w || client.bottom != shot.h)
        return ::testing::AssertionFailure() << "the client area is " << client.right << "x" << client.bottom
                                             << ", captured " << shot.w << "x" << shot.h;
    int differ = 0;
    std::string first;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x)
            if ((platform::headless::PixelAt(hwnd, x, y) & 0xFFFFFF) != shot.At(x, y) && differ++ < 5)
                first += " " + std::to_string(x) + "," + std::to_string(y);
    if (differ) return ::testing::AssertionFailure() << differ << " pixels differ, first at" << first;
    return ::testing::AssertionSuccess();
}

// What a child left with DumpAreas or DumpWindows: its rectangles (left,
// top, width, height) and the screen.
struct AreasCapture {
    // Runs childTest under Xvfb (screenSize as width x height x depth) in a
    // fresh folder named by folder and reads count rectangles and the screen
    // back; a failure carries what the child printed.
    ::testing::AssertionResult Take(const std::string& folder, const std::string& childTest, size_t count,
                                    const std::string& screenSize = "640x480x24") {
        dir = XvfbRunFolder(folder);
        if (RunUnderXvfb(dir, childTest, &log, screenSize) != 0) return ::testing::AssertionFailure() << log;
        rects.assign(count, RECT{});
        if (!ReadRects(dir / "rects.txt", rects.data(), count))
            return ::testing::AssertionFailure() << "no rectangles\n" << log;
        if (!screen.Read(dir / "screen.xwd")) return ::testing::AssertionFailure() << "no screen\n" << log;
        return ::testing::AssertionSuccess();
    }
    uint32_t At(int x, int y) const { return screen.At(x, y); }
    // The right and bottom edge of all the rectangles together.
    int Right() const {
        int right = 0;
        for (const RECT& r : rects) right = std::max<int>(right, r.left + r.right);
        return right;
    }
    int Bottom() const {
        int bottom = 0;
        for (const RECT& r : rects) bottom = std::max<int>(bottom, r.top + r.bottom);
        return bottom;
    }
    // Keeps the screen's top left part, w by h as far as the screen goes, as
    // screenshots/name for a person to look at.
    bool Keep(int w, int h, const std::string& name) const {
        return screen.Keep(0, 0, std::min(w, screen.width), std::min(h, screen.height), name);
    }
    std::filesystem::path dir;
    std::string log;
    std::vector<RECT> rects;
    XScreen screen;
};

// Whether at lies inside one of rects (corners).
inline bool InAny(const std::vector<RECT>& rects, POINT at) {
    for (const RECT& r : rects)
        if (PtInRect(&r, at)) return true;
    return false;
}

// Whether the headless area placed (left, top, width, height on the screen)
// sits where the captured x11 did and every pixel hwnd rendered there
// equals the capture; hwnd's pixels are found through ScreenToClient, so
// the area may be a popup's outline rather than a client area. Pixels
// inside any of covered (screen corners: popups over the window) are passed
// over. A failure names the first pixels that differ.
inline ::testing::AssertionResult SameAreaAsCapture(HWND hwnd, const RECT& placed, const RECT& x11,
                                                    const XScreen& shot, const std::vector<RECT>& covered) {
    if (placed.left != x11.left || placed.top != x11.top || placed.right != x11.right ||
        placed.bottom != x11.bottom)
        return ::testing::AssertionFailure() << "placed " << placed.left << "," << placed.top << " " << placed.right
                                             << "x" << placed.bottom << ", captured " << x11.left << "," << x11.top
                                             << " " << x11.right << "x" << x11.bottom;
    if (placed.left < 0 || placed.top < 0 || placed.left + placed.right > shot.width ||
        placed.top + placed.bottom > shot.height)
        return ::testing::AssertionFailure() << "the window leaves the captured screen";
    int differ = 0;
    std::string first;
    for (int y = 0; y < placed.bottom; ++y)
        for (int x = 0; x < placed.right; ++x) {
            const POINT at{placed.left + x, placed.top + y};
            if (InAny(covered, at)) continue;
            POINT local = at;
            ScreenToClient(hwnd, &local);
            if ((platform::headless::PixelAt(hwnd, local.x, local.y) & 0xFFFFFF) != shot.At(at.x, at.y) &&
                differ++ < 5)
                first += " " + std::to_string(x) + "," + std::to_string(y);
        }
    if (differ) return ::testing::AssertionFailure() << differ << " pixels differ, first at" << first;
    return ::testing::AssertionSuccess();
}

// Whether hwnd's client area sits where the child's window did (x11 as
// WriteClientRect wrote it: left, top, width, height) and every pixel of its
// headless render equals the capture. Pixels inside covered (screen
// coordinates: a popup over the window) are passed over. A failure names the
// first pixels that differ.
inline ::testing::AssertionResult SameAsCapture(HWND hwnd, const RECT& x11, const XScreen& shot,
                                                const std::vector<RECT>& covered) {
    return SameAreaAsCapture(hwnd, ClientArea(hwnd), x11, shot, covered);
}

// The same with at most one popup over the area.
inline ::testing::AssertionResult SameAreaAsCapture(HWND hwnd, const RECT& placed, const RECT& x11,
                                                    const XScreen& shot, const RECT* covered = nullptr) {
    return SameAreaAsCapture(hwnd, placed, x11, shot, covered ? std::vector<RECT>{*covered} : std::vector<RECT>{});
}
inline ::testing::AssertionResult SameAsCapture(HWND hwnd, const RECT& x11, const XScreen& shot,
                                                const RECT* covered = nullptr) {
    return SameAreaAsCapture(hwnd, ClientArea(hwnd), x11, shot, covered);
}
