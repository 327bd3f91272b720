// The blit engine behind BitBlt, StretchBlt, StretchDIBits and the
// metafile player: copies a source rectangle of a bitmap onto a context's
// device rectangle through a raster operation, stretching by picking
// pixels and converting between monochrome and colour.
#pragma once

#include "gdi/Dc.h"

namespace platform::gdi {

struct BlitSource {
    const Bitmap* pixels = nullptr;
    // How source pixels become destination pixels.
    enum class Colours {
        Device,  // a context's bitmap: the monochrome/colour rules apply
        Fixed,   // a DIB's own colours: only a monochrome target changes them
    } colours = Colours::Device;
    bool mono = false;        // a monochrome source
    uint32_t background = 0;  // the source context's background (colour to monochrome)
    bool holes = false;       // source pixels with alpha 0 leave the destination alone
};

// The device rectangle is x, y, width, height (negative extents mirror);
// the source rectangle is in the source bitmap's pixels, top row first.
// Source pixels outside the source bitmap leave the destination alone.
void Blit(Dc& dest, int x, int y, int width, int height, const BlitSource* source, int sx, int sy, int sw, int sh,
          DWORD rop);

}  // namespace platform::gdi
