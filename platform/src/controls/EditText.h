// The text of an edit and its lines: a Windows-1251 string broken into
// display lines at "\r\n" (or a lone "\n") and, when wrapping, at blanks
// before the line would pass the wrap width (a word longer than the line is
// cut). Positions are character offsets; x is in pixels from a line's start,
// with tabs advancing to every eighth average character width.
#pragma once

#include <string>
#include <vector>

#include "controls/Draw.h"

namespace platform::ctl {

class EditText {
public:
    struct Line {
        int start;  // first character
        int end;    // after the last shown character (before the break)
        int next;   // the next line's start (after "\r\n" or "\n"; end when wrapped)
    };

    const std::string& Text() const { return text_; }
    int Size() const { return static_cast<int>(text_.size()); }
    void Set(std::string text) { text_ = std::move(text); }
    void Replace(int from, int to, const std::string& with) {
        text_.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), with);
    }

    // Breaks the text into lines. multiLine false: one line whatever it
    // holds. wrapWidth <= 0: no wrapping. mask: shown for every character
    // (password fields), 0 for none.
    void Layout(const FontMetrics& metrics, bool multiLine, int wrapWidth, char mask);

    int LineCount() const { return static_cast<int>(lines_.size()); }
    const Line& LineAt(int line) const { return lines_[static_cast<size_t>(line)]; }
    // The line showing pos; a position where a wrapped line ends belongs to
    // the next line.
    int LineOf(int pos) const;
    // A position in a line break is moved to the end of its line.
    int Valid(int pos) const;
    int Previous(int pos) const;  // one character back, over a line break as one
    int Next(int pos) const;
    int WordLeft(int pos) const;   // Ctrl+Left: the start of this or the previous word
    int WordRight(int pos) const;  // Ctrl+Right: the start of the next word
    // The run of word characters (or of other characters) around pos, for
    // a double click.
    void WordAt(int pos, int* from, int* to) const;

    int XOf(int pos) const;  // from its line's start
    int LineWidth(int line) const;
    // The position of a line nearest to x.
    int PosAtX(int line, int x) const;
    // The advance of each character of [from, to) on one line, as drawn.
    std::vector<int> Advances(int from, int to) const;
    // The characters of [from, to) as drawn (the mask, tabs as blanks).
    std::string Shown(int from, int to) const;

private:
    int Advance(int pos, int x) const;

    std::string text_;
    std::vector<Line> lines_{Line{0, 0, 0}};
    const FontMetrics* metrics_ = nullptr;
    char mask_ = 0;
    bool multiLine_ = false;
};

}  // namespace platform::ctl
