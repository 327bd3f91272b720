// What the main window does with the document windows in its MDI client:
// the tile layouts for one to eight windows, closing all or a selection
// (asking each first), the focus child and the Window menu's list.
#pragma once

#include <vector>

#include "gui/Window.h"
#include "platform/menus.h"

class MDIframe;

struct TileCell {
    int x, y, w, h;
};
struct TileLayout {
    int columns, rows;
    TileCell cells[8];
};
// The layout of n windows; null unless 1 <= n <= 8.
const TileLayout* TileLayoutFor(int n);

constexpr int kWindowListFirst = 10100;
constexpr int kWindowListMax = 9;
constexpr int kIsDocWindow = 0x6008;
constexpr UINT kCloseSelected = 1002, kTileSelected = 1003;

// 1 while several windows are closed in a row (document windows then skip
// their save question).
int& ClosingAll();

// The client's child that holds or contains the focus, or null.
HWND GetFocusChild(HWND client);
// Tiles windows in their order; more than eight are left as they are.
void TileWindows(HWND client, const std::vector<HWND>& windows);
// 2403, 2450, 2451: asks every window, then closes (2403: all; 2450/2451:
// those without an object or that say they are document windows) and tells
// the frame. A window that stays open after WM_CLOSE ends the loop: the
// rest stay and the frame is not told. Answers 1 when the frame was told.
int CloseAllWindows(MDIframe& frame, int command);
// WM_USER 1002: every listed window must agree, then each is closed.
int CloseSelectedWindows(const std::vector<HWND>& windows);
// WM_USER 2403 sent to the client: closes the first child while it has an
// object, without asking and without telling the frame.
void CloseFirstChildren(HWND client);
// Rebuilds items 10100-10108 at the end of menu.
void WindowMenuList(HWND client, HMENU menu);
// The client's children without an owner, top of the Z order first.
std::vector<HWND> ListedChildren(HWND client);
