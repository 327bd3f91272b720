// The program's main window for the clipboard tests: it holds the clipboard
// content and the shell reports it as the main frame while the object lives.
#pragma once

#include <memory>

#include "gui/ShellServices.h"
#include "platform/window.h"
#include "shell/MainWindow.h"

namespace librarytest {

class ClipboardMainWindow : public ShellServices {
public:
    ClipboardMainWindow() {
        SetClipboardContentMaker([]() { return new ClipboardContent; });
        SetShellServices(this);
        main = std::make_unique<::MainWindow>(nullptr);
        // The frame alone: no saved desktop is read.
        main->MDIframe::Create(RECT{0, 0, 400, 300}, nullptr);
    }
    ~ClipboardMainWindow() override {
        if (main->handle) ::DestroyWindow(main->handle);
        main.reset();
        // The frame's end posts the quit message.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SetShellServices(nullptr);
        SetClipboardContentMaker(nullptr);
    }
    ClipboardMainWindow(const ClipboardMainWindow&) = delete;
    ClipboardMainWindow& operator=(const ClipboardMainWindow&) = delete;
    MDIframe* MainWindow() override { return main.get(); }

    std::unique_ptr<::MainWindow> main;
};

}  // namespace librarytest
