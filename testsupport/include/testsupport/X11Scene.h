// The X side of a screenshot test, run in the child: let the windows settle,
// then dump the whole screen for the parent to compare.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/messages.h"
#include "platform/system.h"

// Dispatches whatever arrives for ms milliseconds (paints, timers, the
// window manager's answers).
inline void PumpFor(DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(10)) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
}

// Writes the root window as an xwd dump to file; false when xwd failed.
inline bool DumpScreen(const std::filesystem::path& file) {
    const std::string shot = "xwd -silent -root -out '" + file.string() + "'";
    return std::system(shot.c_str()) == 0;
}
