// Fixture of the dialog and control tests: the headless backend with the
// fixed-metric test font (the system font's cells are 8 x 16 pixels, so a
// dialog unit is 2 pixels each way), the templates of data/dialogs.rc as
// the program's resources, a parent window that records what its controls
// report, and a pump that runs messages through a dialog as a modal loop
// does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/resources.h"
#include "platform/scrollbars.h"
#include "platform/window.h"

extern "C" const TavrixResourceDirectory PlatformTestResources;

namespace hl = platform::headless;

class DialogTest : public ::testing::Test {
protected:
    // What the parent window or the dialog procedure does first; an answer
    // ends the message there.
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
    static inline Handler onMessage;

    void SetUp() override {
        hl::Reset();
        onMessage = nullptr;
        platform::gdi::SetTestFont(true);
        platform::SetProgramResources(&PlatformTestResources);
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "Parent";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        onMessage = nullptr;
        hl::Reset();
        platform::SetProgramResources(nullptr);
        platform::gdi::SetTestFont(false);
    }

    static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (onMessage)
            if (std::optional<LRESULT> r = onMessage(hwnd, msg, wParam, lParam)) return *r;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (onMessage)
            if (std::optional<LRESULT> r = onMessage(hwnd, msg, wParam, lParam)) return *r;
        return FALSE;
    }

    static const DLGTEMPLATE* Template(int id) {
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_DIALOG);
        return found ? static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, found))) : nullptr;
    }
    static HWND Dialog(int id, HWND parent = nullptr, LPARAM param = 0) {
        return CreateDialogIndirectParamA(nullptr, Template(id), parent, DialogProc, param);
    }
    // A shown, active top-level window to hold controls.
    static HWND Parent(int width = 400, int height = 300) {
        HWND p = CreateWindowExA(0, "Parent", "parent", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                 nullptr, nullptr);
        SetActiveWindow(p);
        return p;
    }
    static HWND Control(HWND parent, const char* cls, const char* text, DWORD style, RECT r, int id) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               nullptr);
    }

    // Every ready message, through the dialog's keyboard handling.
    static void Pump(HWND dialog) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
            PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    static void Key(HWND dialog, UINT vk, bool shift = false) {
        if (shift) hl::KeyDown(VK_SHIFT);
        hl::PressKey(vk);
        if (shift) hl::KeyUp(VK_SHIFT);
        Pump(dialog);
    }

    // The (id, code) of every WM_COMMAND a window received, in order.
    static std::vector<std::pair<int, int>> Commands(HWND hwnd) {
        std::vector<std::pair<int, int>> out;
        for (const MSG& m : hl::Received(hwnd))
            if (m.message == WM_COMMAND) out.emplace_back(LOWORD(m.wParam), HIWORD(m.wParam));
        return out;
    }
    static int FocusId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
    static std::string Text(HWND hwnd) {
        char buffer[512];
        GetWindowTextA(hwnd, buffer, sizeof buffer);
        return buffer;
    }
    static DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
    // A point of a control's client area on the screen.
    static POINT At(HWND hwnd, int x, int y) { return hl::ScreenPoint(hwnd, x, y); }
    static void Click(HWND hwnd, int x, int y) {
        POINT p = At(hwnd, x, y);
        hl::Click(hl::Button::Left, p.x, p.y);
    }
};
