// The bases of the controls placed on toolbars, as far as the viewer's
// combos need them: a combo lists rows through its fill and item-text
// operations, marks the rows of its term set, and posts WM_USER (command +
// 1, row) to the window it works for when a row is chosen. Drawing and the
// drop-down come with the application shell.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

class Window;

class ToolBarCtl {
public:
    explicit ToolBarCtl(int command) : command(command) {}
    ToolBarCtl(const ToolBarCtl&) = delete;
    ToolBarCtl& operator=(const ToolBarCtl&) = delete;
    virtual ~ToolBarCtl() = default;

    int command;
};

class ToolbarCombo : public ToolBarCtl {
public:
    using ToolBarCtl::ToolBarCtl;
    // The row count for window's current state.
    virtual int Fill(Window* window) = 0;
    virtual const char* ItemText(int index) = 0;
    // Whether a row is marked (its number is in the term set).
    bool IsMarked(int row) const;
    // Posts WM_USER (command + 1, row) to target; false without one.
    bool Choose(int row);

    std::vector<int32_t> termSet;  // ascending
    HWND target = nullptr;
};
