// Combo boxes and list boxes over the system controls. They keep their own
// item count and remembered current item (an index of -1 in the item
// operations means that item; for a combo whose remembered item is -1 the
// item best matching the typed text), send every control message through a
// checked sender (an error answer throws Error 681 "List error %u" with the
// control id, an out-of-space answer Error 652), and give the program's hooks
// for selection changes, owner drawing and double clicks. A combo box's edit
// field is bound to an `EditCombo` so that its typing and focus reach the
// combo object.
#pragma once

#include <memory>

#include "gui/Edit.h"
#include "platform/combobox.h"
#include "platform/listbox.h"

class ComboBox;

// The edit field of a CBS_DROPDOWN or CBS_SIMPLE combo box (no button).
class EditCombo : public ButtonEdit {
public:
    EditCombo(ComboBox* combo, int id);

    void OnChar(unsigned* key) override;
    void OnKeyDown(unsigned* key) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnTextChanged() override;

    ComboBox* combo;  // borrowed
};

class ComboBox : public ChildWindow {
public:
    static constexpr int32_t kErrList = 681;

    ComboBox(Window* owner, int id, DWORD style = WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | WS_TABSTOP);
    ~ComboBox() override;

    // The control's answer; CB_ERRSPACE throws 652, CB_ERR 681 with the id.
    virtual LRESULT SendChecked(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnSelChange() {}
    // The text shown changed.
    virtual void OnEditChange() {}
    // An item's height; 0 keeps the default.
    virtual int MeasureItem(int) { return 0; }
    virtual void DrawItem(HDC, const RECT&, int, UINT) {}
    // The first item with the longest common prefix (without case) with the
    // typed text; 0 without an edit field.
    virtual int FindTypedItem();
    virtual std::unique_ptr<EditCombo> CreateEdit();

    void Attach(HWND hwnd) override;
    const char* ClassName() override { return "COMBOBOX"; }
    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnNotify(int code) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void OnDoubleClicked() override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;

    void Clear();
    // index -1: at the end (a sorted combo adds in order). Answers the index.
    int AddString(const char* text, int index = -1);
    void ReplaceString(const char* text, int index);
    // An empty text when there are no items; cut to size.
    void GetItemText(char* buffer, int size, int index);
    void GetText(char* buffer, int size);
    void SetText(const char* text);
    void SetCurSel(int index);
    LPARAM GetItemData(int index);
    void SetItemData(LPARAM data, int index);
    void ShowDropDown(int show);
    void SetEditSel(int start, int length);
    bool Dropped();
    int Kind();

    std::unique_ptr<EditCombo> edit;
    int reserved = 0;
    int count = 0;
    int current = -1;  // the remembered current item
    int look3D = 0;

private:
    int Resolve(int index);
    void DropEdit();
};

class ListBox : public ChildWindow {
public:
    ListBox(Window* owner, int id, DWORD style = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | WS_TABSTOP);

    virtual void OnSelChange() {}
    virtual int MeasureItem(int) { return 0; }
    virtual void DrawItem(HDC, const RECT&, int, UINT) {}
    // LB_ERRSPACE throws 652, LB_ERR 681 with the id.
    LRESULT SendChecked(UINT msg, WPARAM wParam, LPARAM lParam);

    const char* ClassName() override { return "LISTBOX"; }
    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnNotify(int code) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    void OnResize() override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;
    void Paint(HDC dc, const RECT* update) override;
    using Window::Paint;

    void Clear();
    int AddString(const char* text, int index = -1);
    void ReplaceString(const char* text, int index);
    void DeleteString(int index);
    void GetItemText(char* buffer, int size, int index);
    void SetCurSel(int index);
    LPARAM GetItemData(int index);
    void SetItemData(LPARAM data, int index);
    int GetSel(int index);
    int GetSelCount();
    // state -1 toggles.
    void SetSel(int index, int state);

    int count = 0;
    int current = -1;
    int look3D = 0;

private:
    int Resolve(int index) { return index == -1 ? current : index; }
    int ReadCurrent();
    void MoveInside();
};
