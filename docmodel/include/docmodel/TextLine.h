// Document texts as plain text: the line maker that lays collected text
// into lines of a width with a paragraph's alignment.
//
// Laying out one collected line at width W:
//   - preformatted (style bit 15): right alignment writes W - length
//     blanks first, centring half of that, when the text is shorter than W;
//     the text then goes out unchanged;
//   - otherwise the leading blanks stay on the first line (which then has
//     that much less room); words (runs between blanks, tabs and line ends)
//     fill lines with one blank between them; a word too long for an empty
//     line is cut at the line's room. Each line is aligned in its free space
//     f: right f blanks first, centred f / 2, justified (not the last line)
//     f blanks spread over the gaps from the left with an error term; the
//     first line's first gap stays single, and a first line of at most two
//     words is not stretched.
// Every output line ends in CR LF; an empty collected line gives CR LF.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/StringsText.h"

class Stream;

class TextLine : public TextWalkContext {
public:
    // Alignment codes in the low 2 bits of a paragraph's style word.
    static constexpr uint16_t kLeft = 0, kRight = 1, kCentre = 2, kJustify = 3;
    static constexpr uint16_t kPreformatted = 0x8000;

    // No wrapping: every collected line goes out as it stands, unaligned.
    static constexpr uint32_t kNoWrap = 0xFFFFFFFF;

    // output: where finished lines go (not owned); a width of 0 counts as 1.
    TextLine(Stream& output, uint16_t style, uint32_t width);

    // Lays the collected line into output lines and empties it.
    // Errors: the output's.
    void Layout();
    // Adds bytes to the collected line.
    void Append(const char* bytes, uint32_t length) { line.append(bytes, length); }
    void Append(char c) { line.push_back(c); }

    // The string walk's callback (MapStringsUser::ForEachString): plain
    // bytes are collected, marker bytes add nothing, a text mark of code 4
    // stops the walk.
    static int Callback(const uint8_t* bytes, uint32_t length, TextWalkContext* context, int event);

private:
    void WriteBlanks(uint32_t n);
    void Put(const char* bytes, uint32_t n);

    Stream* output;    // not owned
    std::string line;  // collected since the last line end
    uint16_t style;    // alignment in the low 2 bits, bit 15 preformatted; 0 for lists
    uint32_t width;    // characters per line
};
