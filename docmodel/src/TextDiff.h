// Differences between two texts: Compare writes a difference that rebuilds a
// new text from a base text, Apply rebuilds it.
//
// A difference is a run of commands, each opened by one byte
// (little-endian values):
//   'S' (0x53)  u32 n, then n bytes       the bytes, appended as they are
//   'M' (0x4D)  u32 offset, u32 length    length bytes of the base from
//                                         offset, appended (length 0 is fine)
// Any other command byte is passed over.
//
// Compare walks both texts once. It keeps a window of the last W bytes of
// each text (W grows slowly with the base's size) and looks for one text's
// window among the last 5000 bytes the other has read (and among up to
// 5000 bytes pushed out of those); a window found starts a copy from the
// base that lasts while the bytes agree. It gives up, writing the rest of
// the new text as it is, after length(N) / 5 bytes without a match and
// when the difference grows past the new text read so far plus 50 bytes.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Stream.h"

class TextDiff {
public:
    static constexpr uint8_t kLiteral = 'S';
    static constexpr uint8_t kCopy = 'M';

    // Writes into output the difference that rebuilds newText from base.
    // Both texts are read from their start; afterwards they stand at their
    // start again. Errors: the streams'.
    static void Compare(Stream& output, Stream& base, Stream& newText);
    // Appends to output the text that difference rebuilds from base, from
    // the start of both. A literal cut by the difference's end keeps what
    // there is; a header cut by it ends the text. Errors: a copy past the
    // base's end raises the base's end of data; the streams'.
    static void Apply(Stream& difference, Stream& base, Stream& output);

    // The window for a base of that length: 120 below 110 bytes, else
    // 9 + 40 sqrt((length - 110) x 0.00002).
    static uint32_t WindowFor(uint32_t baseLength);
};
