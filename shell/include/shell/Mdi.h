// What the main window does with the document windows in its MDI client:
// the tile layouts for one to eight windows, closing all or a selection
// (asking each first), the focus child and the Window menu's list; the
// client window's own object (`MDIclient`) and the "Windows" dialog that
// lists every document window.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/Dialog.h"
#include "gui/Lists.h"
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

// A handle list for WM_USER 1002 and 1003 to the client: made with new[],
// ended by a null handle; the client frees it.
HWND* NewHandleList(const std::vector<HWND>& windows);

// The object of the frame's MDI client window. The window library's own
// client object (frame.client) keeps the same handle and hands every
// message it is given to this one.
class MDIclient : public Window {
public:
    static constexpr int kHelpTopic = 60;
    static constexpr WPARAM kTakeFocus = 0xFF00;  // WM_COMMAND from the frame
    static constexpr UINT kRelayout = WM_USER + 1;

    explicit MDIclient(MDIframe& frame);
    ~MDIclient() override;

    // Errors: 685 with the class name.
    void Create(const RECT& rect, HWND parent) override;
    void Attach(HWND hwnd) override;
    const char* ClassName() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The part of the client that no visible child covers, in the frame's
    // background.
    void Paint(HDC dc, const RECT& update) override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;

    MDIframe& frame;
    // The frame's children-maximised word, set to 1 when a maximised child
    // closes and the next one is maximised (null: none kept).
    uint16_t* childrenMaximised = nullptr;
};

// Lists the document windows and its items' heights follow their
// word-wrapped titles.
class WndListBox : public ListBox {
public:
    WndListBox(Window* owner, int id);
    // Owner-drawn with variable heights and extended selection, whatever
    // the template says.
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;
    int MeasureItem(int index) override;
    void DrawItem(HDC dc, const RECT& rect, int index, UINT state) override;
    int OnNotify(int code) override;
    // Activates, as the dialog's OK does.
    void OnDoubleClicked() override;

    int measured = 0;  // items are measured once all are in
};

// "Windows" (dialog 2000): Activate one, or Close or Tile a selection.
class MoreWindowsDialog : public Dialog {
public:
    static constexpr int kTemplate = 2000;
    static constexpr int kList = 1001, kClose = 1002, kTile = 1003;
    static constexpr int kTitleRequest = 10003;

    explicit MoreWindowsDialog(HWND client);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // Activate for exactly one selected item, Close for one or more, Tile
    // for one to eight.
    void UpdateButtons();
    // The selected windows in list order.
    std::vector<HWND> Selected();

    HWND client;
    WndListBox list;
};
