// The split window: an MDI child showing one of several panes (held by a
// Holder and made when first shown) and, optionally, a fixed top pane above
// a horizontal splitter. Along the bottom runs a bar with four navigation
// buttons (while the tabs do not fit), one tab per pane and the horizontal
// scroll bar of the shown pane; a header window may sit above the panes.
//
// Split modes (low byte of the split word):
//   0 split: top pane above the splitter, current pane below
//   1 the top pane collapsed: the current pane alone
//   2 the current pane collapsed: the top pane alone (bar raised)
//   3 one pane: no splitter, no tab bar
//   255 while panes are being replaced
// Splitter drags (mouse or Alt+Up/Down) move between 0, 1 and 2; UpdatePanes
// sets 3 when at most one pane is visible.
//
// Records: the placement (six u16: minimized, splitter position, normal
// rectangle left, top, right, bottom), scaled on restoring by the current
// screen size over the one at saving; the split state (seven u16: splitter
// position, split word (mode 3 written as 2), partner pane, a value of the
// derived window, current pane, focus place, first visible tab).
//
// One thread; the panes belong to the window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Stream.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Gdi.h"
#include "gui/Holder.h"
#include "gui/MenuCfg.h"
#include "gui/CommandIds.h"

class SavedWindow {
public:
    SavedWindow() = default;
    SavedWindow(const SavedWindow&) = delete;
    SavedWindow& operator=(const SavedWindow&) = delete;
    virtual ~SavedWindow() = default;
    virtual void SavePlacement(Stream& stream) = 0;
    // The kind the saved desktop records ahead of the window's data (its
    // restorer's kind); 0 for a window the desktop does not keep.
    virtual uint16_t SavedKind() { return 0; }
    // The window's data in the saved desktop.
    virtual void SaveState(Stream& stream) { SavePlacement(stream); }
};

// The four pictures of the navigation buttons (first, previous, next,
// last), drawn in memory on first use and dropped when the colours change.
class ScrollBitmap : public Bitmap, public SysObject {
public:
    ScrollBitmap();
    void Load() override;
    void OnSysChange(int code) override;
};
ScrollBitmap& NavigationPictures();

class SplitWindow;

// The pane menu: one item per pane that is not hidden (11100 + index).
class HolderPopup : public Menu {
public:
    static constexpr int kFirstCommand = 11100;
    // into: a menu whose first popup gets the items and a separator (they
    // are removed again when the popup ends); null: a menu of its own.
    HolderPopup(SplitWindow& window, MenuCfg* into = nullptr);
    ~HolderPopup() override;
    HMENU Load() override;
    int CommandHelpTopic(int id) override;

    SplitWindow& window;
    MenuCfg* into;
    int added = 0;
};

class SplitWindow : public Window, public Holder, public SavedWindow {
public:
    // Split word.
    // The low byte without the header-absent flag 0x40; 255 is kept as 0xBF.
    static constexpr uint16_t kModeMask = 0xBF;
    static constexpr uint16_t kModeSplit = 0, kModeCurrent = 1, kModeTop = 2, kModeSingle = 3, kModeReplacing = 255;
    static constexpr uint16_t kNavigation = 0x100, kHeaderHiddenByUser = 0x200, kNoHeaderPossible = 0x4000,
                              kHeaderAbsent = 0x40;
    static constexpr int kHiddenPane = 4;  // PaneFlags: no tab, never shown
    static constexpr int kDivider = 5;     // width of the divider left of the bar's scroll bar
    static constexpr int kSplitterCommand = cmd::kSplit;
    static constexpr int kHeaderCommand = cmd::kInfoBar;
    static constexpr int kBarScrollId = 1, kTopScrollId = 2;
    static constexpr DWORD kStyle = 0x40CF0000;  // WS_CHILD | WS_OVERLAPPEDWINDOW

    SplitWindow(HICON icon, int savedId);
    // Restored from a placement record.
    SplitWindow(HICON icon, int savedId, Stream& placement);
    ~SplitWindow() override;

    // Layout of the shown pane (nothing while resizes are suppressed).
    virtual void Layout(int pane);
    // The pane above the splitter.
    virtual int TopPane() { return 0; }
    virtual void OnPaneChanged(int) {}
    // No pane can be shown.
    virtual void NoPane() {}
    virtual ChildObject* CreateHeader() { return nullptr; }
    // Bit 2 (4): a hidden pane.
    virtual int PaneFlags(int) { return 0; }
    // The number the derived window gives its caption (" : n"); 0 none.
    virtual int WindowNumber() { return 0; }

    void SavePlacement(Stream& stream) override;
    uint16_t SavedKind() override { return static_cast<uint16_t>(savedId); }
    void ReadSplitState(Stream& stream);
    void WriteSplitState(Stream& stream);

    void ShowPane(int index, int focus);
    void UpdatePanes();
    void ResetPanes();
    void FirstPane(int focus);
    void LastPane(int focus);
    void NextPane(int focus);
    void PrevPane(int focus);
    // Detaches the panes, leaving an empty holder.
    std::vector<ChildObject*> TakePanes();
    void DeleteAll() override;

    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnChildFocus(HWND child) override;
    void OnCancelMode() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnResize() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void OnKeyDown(unsigned* key) override;
    void OnSysKeyDown(unsigned* key) override;
    void OnSysChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;

    int Mode() const {
        const int m = splitWord & kModeMask;
        return m == kModeMask ? kModeReplacing : m;
    }
    void SetMode(int mode) { splitWord = static_cast<uint16_t>((splitWord & ~kModeMask) | (mode & kModeMask)); }
    bool PaneVisible(int i) { return i >= 0 && i < Count() && !(PaneFlags(i) & kHiddenPane); }
    int VisiblePanes();
    // Client-area geometry.
    int BarTop();
    int SplitterTop();  // -1 when there is no splitter band
    RECT TabArea();
    // The tab under a client point; -1 none.
    int TabAt(int x, int y);
    // The left edge of pane i's tab in the bar; -1 when it is not drawn.
    int TabLeft(int i);
    int NavigationButtonAt(int x, int y);
    void MeasureTabs();
    void LayoutTabs();
    void RepaintBar();
    // The splitter drag: how 1 by mouse, 2 by keyboard; the band starts on
    // the splitter.
    void BeginSplitterDrag(int how, int y);
    void MoveSplitterBand(int y);
    void EndSplitterDrag(bool apply);
    // A message seen while a keyboard drag runs; true when the drag took it.
    bool KeyboardDragMessage(const MSG& msg);

    int savedId;
    int splitPos = 0x7FFF;
    uint16_t splitWord = 0;
    int active = 0;
    int splitterHeight;
    int currentPane = 0;
    int partnerPane = -1;
    int firstTab = 0;
    int pressedButton = -1;
    std::vector<int> tabWidths;
    int widestTab = 0;
    int focusPlace = 0;
    int barHeight = 0;
    int scrollAreaWidth = 0;
    int dragState = 0;  // 0 none, 1 mouse, 2 keyboard
    int limitTop = 0, limitBottom = 0;
    int bandY = -1;     // the XOR band now; -1 none
    int startY = 0;
    int snap = 0;       // 0 none, 1 collapse top, 2 collapse bottom
    int keyStep = 0;
    int dividerDrag = 0;
    ChildObject* header = nullptr;
    int headerHeight = 0;
    Scroller barScroll{this, kBarScrollId};
    Scroller topScroll{this, kTopScrollId};
    std::unique_ptr<RECT> savedRect;  // x, y, width, height
    int minimized = 0;
    uint16_t derivedValue = 0;  // the split state's fourth value, kept for the derived window
    int barScrollShown = 0;
    int topScrollShown = 0;

private:
    void ReadPlacement(Stream& stream);
    ChildObject* PaneAt(int i) { return Get(i, 0); }
    Window* PaneWindow(int i);
    void PaneLimits(int i, int* minH, int* maxH, int withBars);
    int StepPane(int from, int direction);
    void LayoutBarScroll(ChildObject* pane);
    void SetCaption(const char* text, LPARAM lParam);
    void PaintBar(HDC dc);
    void PaintSplitter(HDC dc);
    void ComputeLimits();
};

// Caption shortening: empty -> string 9050; longer than length -> cut at the
// last blank before length - 3 (or at length - 3) and "..." appended.
void ShortenText(const char* text, char* buffer, int length);
