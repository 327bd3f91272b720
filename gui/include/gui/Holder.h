// Layout holders: a lazily created list of elements (dialog pages, panes of
// a split window) of which one is shown at a time in a page rectangle.
//
// HolderDlg is a dialog with its own tab strip (HolderCtrl, id 900) that
// can show several rows of tabs stacked like cards: the front (bottom) row
// starts with the first visible tab, the rows behind continue the sequence.
// The template marks the page area with a static of id 999 (HolderHook),
// which then stands invisible in the tab order where the page is.
//
// WizardDlg shows its pages one after another with Back (1701), "Next >>"
// or "OK" (IDOK) and Cancel.
//
// One thread; elements belong to their holder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Saved.h"
#include "gui/Dialog.h"

// Shows an element: one that was made hidden (laid out before it was shown)
// is made visible for good.
void ShowElement(ChildObject* element);

class Holder {
public:
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    virtual ~Holder();

    virtual int Count() = 0;
    virtual ChildObject* CreateItem(int index) = 0;
    // The tab text; a '&' marks the mnemonic letter.
    virtual const char* ItemName(int index) = 0;
    virtual int ItemHelpTopic(int) { return 0; }
    // from | to << 16: the element moves, those between shift.
    virtual void Move(int fromTo);
    // Deletes every created element; the array is gone, count 0.
    virtual void DeleteAll();
    // The element at index (beyond the count: 0), created unless
    // onlyExisting; null when there are no elements.
    virtual ChildObject* Get(int index, int onlyExisting);

    // Appends an element (the array grows by one).
    void Add(ChildObject* element);
    // Deletes a created element and clears its place.
    void DeleteItem(int index);

    std::vector<ChildObject*> items;  // null until created
    int count = 0;
    bool made = false;                // the array exists
};

class HolderFocus {
public:
    // The current element's first (backward: last) tab stop; 0 without one.
    int FocusCurrent(int backward);

    ChildObject* current = nullptr;
    Dialog* dialog = nullptr;
};

class HolderDlgState;
class HolderFrame;

// The tab strip.
class HolderCtrl : public ChildWindow {
public:
    static constexpr int kId = 900;
    static constexpr int kRowShift = 12;  // each row behind starts this much further right
    static constexpr UINT kHelpAtPoint = 0x5004;

    HolderCtrl(Dialog* owner, HolderFrame* frame);

    void Select(int index);
    // The tab under a client point, -1 outside every tab.
    int HitTest(int x, int y);
    void Measure();
    // The client rectangle of the tab at row r (0 front) and column c.
    RECT TabRect(int r, int c) const;

    const char* ClassName() override { return "TavrixWin"; }
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;
    void OnKeyDown(unsigned* key) override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnCancelMode() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    int HelpTopic(POINT* point) override;

    uint16_t* currentIndex;
    uint16_t* firstVisible;
    HolderFrame* frame;
    int rows = 0;
    int perRow = 1;
    int tabHeight = 0;
    int tabWidth = 0;
    int tracking = 0;
};

// The page area's static, taken over: an invisible tab stop.
class HolderHook : public ChildWindow {
public:
    static constexpr int kId = 999;
    HolderHook(Dialog* owner, HolderFocus* focus);

    const char* ClassName() override { return "TavrixWin"; }
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;
    void Attach(HWND hwnd) override;
    void OnSetFocus() override;
    void Paint(HDC, const RECT&) override {}
    using ChildObject::Paint;

    HolderFocus* focusFace;
    RECT page{};  // the template's rectangle, in the dialog's client coordinates
};

class HolderFrame : public Holder, public HolderFocus {
public:
    HolderFrame(Dialog* dialog, HolderDlgState* state);

    void NotifyAll(int code, intptr_t a);
    RECT PageRect();
    void ShowCurrent();
    void Init();
    void LayoutTabs();
    void PaintFrame(HDC dc);
    void SelectByMnemonic(unsigned* key);
    // Tab inside the current page: on to the tab stop after (Shift: before)
    // the hook.
    void OnTab(unsigned* key);
    // The strip's height: three borders and the rows.
    int StripHeight() const;

    HolderCtrl tabs;
    HolderHook hook;
    int clientWidth = 0, clientHeight = 0;  // the dialog's client as created
    int shifted = 0;                        // how far the controls were moved down
    uint16_t currentIndex = 0, firstVisible = 0;
};

// The saved choice of a tabbed dialog: {u16 current tab, u16 first visible}.
class HolderDlgState : public Saved {
public:
    explicit HolderDlgState(uint16_t id) : Saved(id) {}
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    uint16_t currentTab = 0;
    uint16_t firstVisible = 0;
};

class HolderDlg : public Dialog, public HolderFrame {
public:
    HolderDlg(int dialogId, HolderDlgState* state = nullptr);
    ~HolderDlg() override;

    const platform::DialogItemTemplate* ExtraItem(int index) override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    int HelpTopic(POINT* point) override;
    void OnKeyDown(unsigned* key) override;
    void OnSysChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    void DestroyWindow() override;

    int keepPages = 0;  // set while the pages apply: a settings change deletes none
};

class WizardDlg : public Dialog, public Holder, public HolderFocus {
public:
    static constexpr int kBackButton = 1701;

    explicit WizardDlg(int dialogId);
    ~WizardDlg() override;

    // 1 when the current index changed.
    virtual int NextPage();
    virtual int PrevPage();
    virtual int CanGoBack();

    void ShowPage();
    bool OnLastPage();

    void OnCreate() override;
    int OnCommand(int id) override;
    int HelpTopic(POINT* point) override;
    int ItemHelpTopic(int index) override;
    void DestroyWindow() override;

    int shownPage = -1;
    int currentPage = 0;
    RECT pageRect{};
    int finished = 0;
};
