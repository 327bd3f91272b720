// The screen side shared by the benchmarks that lay out documents on the
// headless backend: every display style in 12-pixel Times New Roman (real
// faces, not the test font), and a shell whose main window is a frame of
// the benchmark's own.
#pragma once

#include <cstdio>

#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "viewer/ViewerFontMetrics.h"

namespace bench_screen {

inline void SetStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) {
        LOGFONTA lf{};
        lf.lfHeight = 12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = RUSSIAN_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Times New Roman");
        DisplayStyles().Style(s)->SetLogFont(&lf);
    }
    ViewerFontMetrics::Update();
}

class Shell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    MDIframe* frame = nullptr;
};

}  // namespace bench_screen
