// The owner of screen objects laid out in a page of a fixed size for the
// drawing benchmarks: nothing selected, nothing to relayout or invalidate.
#pragma once

#include <vector>

#include "viewer/ScreenObj.h"

// Answers the layout's questions from two numbers, so the measured time is not mixed with window
// work.
class BenchPageOwner : public ScrObjOwner {
public:
    BenchPageOwner(DocObjOwner* list, int width, int height) : ScrObjOwner(list), width_(width), height_(height) {}
    // Together with LeftOf this leaves 10 pixels free on each side: a page 800 wide gives objects
    // 780, from 10 to 790. ClientWidth still reports the full 800.
    int AvailableWidth(ScreenObj*) override { return width_ - 20; }
    int LeftOf(ScreenObj*) override { return 10; }
    int ViewHeight(ScreenObj*) override { return height_; }
    int ClientWidth(ScreenObj*) override { return width_; }
    void InvalidateRect(const RECT&) override {}
    void Relayout() override {}
    void RelayoutObject(ScreenObj*) override {}
    // Every object counts as visible, whatever its position.
    int IsVisible(ScreenObj*) override { return 1; }
    int OpensOnClick() override { return 1; }
    // The caller's vector is emptied, so ranges left from an earlier call can't be taken for a
    // selection.
    int SelectionRanges(std::vector<SelectionEl>& ranges, int*, int) override {
        ranges.clear();
        return 0;
    }
    // Both ends are set even though the answer is 0, so the caller never reads them unset.
    int SelectionBounds(int* from, int* to, int*, int) override {
        *from = *to = kEndPosition;
        return 0;
    }
    void StartSelection(int, int, ScreenObj*, int) override {}
    void ExtendSelection(int, ScreenObj*, int) override {}
    int IsEditMode(int) override { return 0; }
    void MarkChanged() override {}
    int KeepCaretX(int x) override { return x; }
    HWND WindowHandle() override { return nullptr; }
    void ScheduleIdleDraw(int, int, int, int, int, ScreenObj*) override {}

private:
    int width_, height_;
};
