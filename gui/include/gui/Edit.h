// Text fields: `Edit` over the system "EDIT" control with a character
// filter, the program-wide insert/overwrite mode, the clipboard commands
// and their states, the shared context menu 200 and the 3-D look;
// `ButtonEdit` with a push button in the non-client area at the right end;
// `Spin`, a numeric field with arrows that repeat while held.
//
// In a 3-D dialog a field sits 2 pixels inside its template place and its
// owner draws the sunken border in that ring.
#pragma once

#include <memory>

#include "gui/Window.h"
#include "gui/CommandIds.h"

class DisPicture;
class MenuCfg;

// Edit command ids; their menu texts are strings at id + 1000.
enum : int { kCmdCut = cmd::kCut, kCmdCopy = cmd::kCopy, kCmdPaste = cmd::kPaste, kCmdDelete = cmd::kDelete, kCmdSelectAll = cmd::kSelectAll };
constexpr int kEditMenuId = 200;

// 1 insert (at start), 0 overwrite; shared with the document editor.
extern int InsertMode;
// 1 while an Edit has the focus.
extern int EditFocus;
// The edit context menu (menu 200), made on first use and kept.
MenuCfg& EditContextMenu();

class Edit : public ChildWindow {
public:
    Edit(Window* owner, int id, DWORD style = WS_TABSTOP | 0x0080 /* ES_AUTOHSCROLL */);

    virtual void OnTextChanged();
    // 0 accept (the character may be changed), nonzero reject, 2 reject and
    // stop.
    virtual int FilterChar(unsigned* ch);
    virtual void DeleteSelection();
    // Filters text, collapses blanks (and in one line control characters)
    // to one, replaces the selection and selects the result.
    virtual void SetFilteredText(const char* text);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    const char* ClassName() override { return "EDIT"; }
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnDestroy() override;
    int OnNotify(int code) override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;
    void Paint(HDC dc, const RECT* update) override;
    using Window::Paint;

    int GetLength();
    void GetText(char* buffer, int size);
    void SetText(const char* text);
    // length -1: to the end.
    void SetSel(int start, int length);
    int GetCaret();
    int GetSelLength();
    int GetModified();
    void ClearModified();
    bool ReadOnly();

    int inset = 1;       // shrunk by 2 pixels for the 3-D border
    int multiLine = 0;
    int limit = 0x7fff;
    int look3D = 0;      // the owner draws the 3-D border

protected:
    void MoveInside();
    unsigned swallowChar = 0;  // Enter or Esc already given to the owner at key-down
    int holdsFocus = 0;        // set EditFocus, which a closing dialog must clear
};

class ButtonEdit : public Edit {
public:
    ButtonEdit(Window* owner, int id, DisPicture* picture = nullptr, int frame = 0);
    ~ButtonEdit() override;

    // Posts WM_COMMAND (control id, the field) to the owner.
    virtual void OnButton();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnKeyDown(unsigned* key) override;
    int OnNotify(int code) override;

    // n > 0 shows the button with frame n - 1, 0 hides it.
    void SetButton(int n);
    void ShowButton(int on);
    // The button's strip in window coordinates.
    RECT ButtonRect();
    void PaintButton();

    int pressed = 0;
    std::unique_ptr<DisPicture> ownedPicture;
    DisPicture* picture;
    int frame;
    int shown = 1;
    int frameInParent = 0;
    int inner = 0;

protected:
    void RecalcFrame();
    int StripWidth();
    void ReleaseButton();
};

class Spin : public Edit {
public:
    Spin(Window* owner, int id, DWORD style = WS_TABSTOP | 0x0080 /* ES_AUTOHSCROLL */);

    // 1 clamped to the maximum, -1 to the minimum.
    virtual void OnClamp(int direction);
    virtual void ShowValue();

    int FilterChar(unsigned* ch) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnTextChanged() override;
    void OnKeyDown(unsigned* key) override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;

    // 1 when v was within [minimum, maximum] (compared unsigned).
    int SetValue(int v);
    // Up (1) or down (-1) by one, then the whole text selected.
    void Step(int direction);
    // The arrow strip in window coordinates.
    RECT ArrowRect();
    void PaintArrows();

    int pressedArrow = 0;  // 0 none, 1 up, 2 down
    int firstRepeat = 0;
    int value = 0;
    unsigned maximum = 0x7fff;
    unsigned minimum = 0;

private:
    void ReleaseArrow();
    int ArrowAt(POINT windowPoint);
    void RecalcFrame();
};
