// The test printer of the printing tests and benchmarks: A4 at 300 dpi,
// one paper, the default device.
#pragma once

#include <cstdio>

#include "platform/print.h"

inline platform::print::TestDevice TestLaser300() {
    platform::print::TestDevice d;
    d.name = "Laser";
    d.isDefault = true;
    d.papers = {DMPAPER_A4};
    d.paperSizes = {{2100, 2970}};
    d.paperNames = {"A4"};
    d.resolutions = {{300, 300}};
    DEVMODEA& m = d.devMode;
    std::snprintf(m.dmDeviceName, sizeof m.dmDeviceName, "Laser");
    m.dmSize = sizeof(DEVMODEA);
    m.dmPaperSize = DMPAPER_A4;
    m.dmPrintQuality = 300;
    m.dmYResolution = 300;
    return d;
}
