// Verbs of the dialog and control tests: the templates of data/dialogs.rc as
// the program's resources, modal runs driven by a script of steps (one step
// each time the run waits for input), a pump that runs queued messages
// through the library's loop, and colour helpers for the headless bitmap.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "gui/Dialog.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/moduleformat.h"
#include "platform/modules.h"
#include "platform/paint.h"

extern "C" const TavrixResourceDirectory GuiTestResources;

namespace gui_test {

class DialogTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        platform::SetProgramResources(&GuiTestResources);
    }
    void TearDown() override {
        GuiTest::TearDown();
        platform::SetProgramResources(nullptr);
        platform::gdi::SetTestFont(false);
    }

    // Each time the queue runs dry the next step runs; after the last the
    // stall guard ends a run still waiting.
    void Script(std::vector<std::function<void()>> steps) {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        headless::SetIdleHook([shared, next] {
            if (*next < shared->size()) {
                (*shared)[(*next)++]();
                return true;
            }
            return EndStalledModalRun();
        });
    }

    // Runs what is queued (timers due included) through the library's loop.
    static void Loop() {
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    }

    static void PressWithShift(UINT vk) {
        headless::KeyDown(VK_SHIFT);
        headless::PressKey(vk);
        headless::KeyUp(VK_SHIFT);
    }

    static std::string TextOf(HWND hwnd) {
        char text[512] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }

    // A pixel of a window as 0xRRGGBB, and a system colour the same way.
    static uint32_t Pixel(HWND hwnd, int x, int y) { return headless::PixelAt(hwnd, x, y) & 0xFFFFFF; }
    static uint32_t Sys(int index) {
        const COLORREF c = GetSysColor(index);
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }
};

// The X child's run of a screenshot test of dialogs: shoot (which builds
// the scene and dumps it) runs with the program's templates and strings
// loaded, given back after.
inline void ShootDialogScene(const std::function<void()>& shoot) {
    ASSERT_NO_FATAL_FAILURE(StartX11Child());
    LoadMainResourceLibrary();
    platform::SetProgramResources(&GuiTestResources);
    shoot();
    platform::SetProgramResources(nullptr);
    UnbindLanguage();
}

}  // namespace gui_test
