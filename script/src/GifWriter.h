// Writes an 8-bit indexed image as a GIF file (87a, or 89a with one
// transparent colour) with the variable-width LZW of the format.
#pragma once

#include <cstdint>
#include <functional>

struct GifImage {
    uint16_t width = 0, height = 0;
    const uint8_t* palette = nullptr;  // 256 entries of red, green, blue
    uint8_t background = 0;            // also the transparent index in 89a
    bool transparent = false;          // 89a with the graphic control extension
    bool interlaced = false;           // rows in the four passes of the format
    // Fills width indices of picture row r (0 = top).
    std::function<void(uint32_t r, uint8_t* indices)> row;
};

// Hands every byte of the file to sink in order.
void WriteGif(const GifImage& image, const std::function<void(const uint8_t*, uint32_t)>& sink);
