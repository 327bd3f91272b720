// The builder of screen documents from outside files lives in a higher
// library, which registers it at start-up. Until then the insert-file
// command inserts every file as plain text.
#pragma once

#include <cstdint>

class ScreenDoc;

using OutsideFileLoader = ScreenDoc* (*)(const char* fileName, uint32_t& type, int showErrors,
                                         int picturesAndRtfOnly, int creationAllowed);
void SetOutsideFileLoader(OutsideFileLoader loader);
// Null while none is registered.
OutsideFileLoader CurrentOutsideFileLoader();
