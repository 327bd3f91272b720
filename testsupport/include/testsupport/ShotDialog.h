// Modal dialogs in a screenshot scene: a dialog that hands itself to the
// scene once it is up and then goes, and its placement beside the frame.
// Header-only over any dialog class that has a handle, OnCreate and
// HandleMessage, so that it needs none of the libraries above platform.
#pragma once

#include <functional>
#include <type_traits>

#include "platform/messages.h"
#include "platform/window.h"

// Moves hwnd's outer top left corner to x, y keeping its size.
inline void MoveWindowTo(HWND hwnd, int x, int y) {
    RECT r;
    GetWindowRect(hwnd, &r);
    MoveWindow(hwnd, x, y, r.right - r.left, r.bottom - r.top, TRUE);
}

// Base run modally for a scene: once created it posts itself kReady, which
// calls ready with the dialog up and then cancels it through Closer() (the
// dialog itself unless a subclass names the window that ends the run).
// ready sees the dialog as Self, the subclass when there is one.
template <class Base, UINT kReady = WM_APP + 9, class Self = void>
class ReadyThenCancel : public Base {
    using Shown = std::conditional_t<std::is_void_v<Self>, ReadyThenCancel, Self>;

public:
    using Base::Base;
    void OnCreate() override {
        Base::OnCreate();
        PostMessageA(this->handle, kReady, 0, 0);
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kReady) {
            if (ready) ready(static_cast<Shown*>(this));
            PostMessageA(Closer(), WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        return Base::HandleMessage(msg, wParam, lParam);
    }
    std::function<void(Shown*)> ready;

protected:
    virtual HWND Closer() const { return this->handle; }
};
