// The colour palette a document or help window merges its pictures'
// colours into, with the HPALETTE made on first use, and the guard that
// selects a palette into a context for one drawing.
#pragma once

#include <vector>

#include "platform/gdi.h"

class Palette {
public:
    explicit Palette(int count = 0);  // count black entries; none for 0
    // Copies the other's entries and takes over its handle.
    Palette(Palette& other);
    Palette& operator=(const Palette&) = delete;
    ~Palette() { Free(); }

    HPALETTE GetHandle();
    // Adds the other's colours that this lacks; 1 when this changed. Past
    // the display's palette size only as many as it has are kept.
    int Merge(const Palette& other);
    void Free();

    std::vector<PALETTEENTRY> entries;
    bool hasBlock = false;          // false: no palette at all
    HPALETTE handle = nullptr;      // owned
    HDC lastDc = nullptr;           // where it was last selected
};

enum class Background { No, Yes };

class PaletteGuard {
public:
    PaletteGuard() = default;
    PaletteGuard(const PaletteGuard&) = delete;
    PaletteGuard& operator=(const PaletteGuard&) = delete;
    ~PaletteGuard() { Restore(); }
    // Null palette: nothing.
    void Select(Palette* palette, HDC dc, Background background = Background::No);
    void Restore();

private:
    HPALETTE previous = nullptr;
    HDC dc = nullptr;
};
