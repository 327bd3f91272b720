// Fixture of the window tests: the headless backend reset around each test,
// two registered classes and one procedure whose behaviour a test supplies.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace hl = platform::headless;

class WindowTest : public ::testing::Test {
protected:
    // What the test procedure does before the default: an answer ends the
    // message there.
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
    static inline Handler onMessage;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (onMessage)
            if (std::optional<LRESULT> r = onMessage(hwnd, msg, wParam, lParam)) return *r;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    void SetUp() override {
        hl::Reset();
        onMessage = nullptr;
        Register("TestWin", CS_DBLCLKS);
        Register("PlainWin", 0);
    }
    void TearDown() override {
        onMessage = nullptr;
        hl::Reset();
    }

    static void Register(const char* name, UINT style) {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = Proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    static HWND Top(int x, int y, int width, int height, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                    const char* cls = "TestWin") {
        return CreateWindowExA(0, cls, "top", style, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    static HWND Child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, const char* cls = "TestWin") {
        return CreateWindowExA(0, cls, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // The messages of one kind a window received, in order.
    static std::vector<MSG> Got(HWND hwnd, UINT first, UINT last) {
        std::vector<MSG> out;
        for (const MSG& m : hl::Received(hwnd))
            if (m.message >= first && m.message <= last) out.push_back(m);
        return out;
    }
};
