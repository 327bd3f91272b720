// The least list of text lines inside a document text, which the contents
// object stands on until the embedded document lists of the screen-tables
// work replace it: a line table of 12-byte entries {u32 text position, u16
// length, 6 bytes kept for the list} in 4 KB pages, the line text those
// entries point into, and a current line (its current link, counted from
// 1) that Up, Down and clicks move. Enter and a double click open the
// current line (command 2601). Lines are painted in display style 5.
#pragma once

#include <cstdint>
#include <string>

#include "core/PagedArray.h"
#include "core/VirtualText.h"
#include "viewer/ScreenObj.h"

class ScrObjList : public ScreenObj {
public:
    static constexpr uint32_t kLineEntry = 12;
    static constexpr int kStyleList = 5;
    static constexpr int kCmdOpen = 2601;

    ScrObjList() : lines(kLineEntry) {}

    // The number of lines and the text of line i (from 0).
    virtual int ListLineCount() = 0;
    virtual std::string ListLineText(int line) = 0;
    // Makes the line table when it is not made.
    virtual void BuildLines() {}

    // Puts line i's text into the line text and its entry; answers its
    // length. Errors: 604 past the line table.
    uint32_t BringLine(int line);

    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int LineCount() override { return ListLineCount(); }
    int LineHeight() override;
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override { return line * LineHeight(); }
    int YOfPosition(int position, int bottom, int fromLine) override;
    int LineOfPosition(int position, int) override;
    int CurrentLink() override { return currentLine; }
    void SetCurrentLink(int link) override;
    int NextLink(int forward) override;
    int LinkCount() override { return ListLineCount(); }
    void LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) override;
    int LinkInBand(int firstLine, int top, int bottom, int backwards) override;
    void KeyDown(int* key) override;
    int Mouse(int message, int x, int y) override;
    int PositionCount() override { return ListLineCount() + 1; }
    int CanSelectAt(int, int) override { return 0; }
    int CanPlaceCaretAt(int, int) override { return 0; }
    int Invalidate(int kind, intptr_t a, intptr_t b) override;

    PagedRecords lines;    // the line table
    VirtualText lineText;  // the text the entries point into
    int currentLine = 0;   // from 1; 0 none
};
