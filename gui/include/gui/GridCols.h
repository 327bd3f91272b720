// The column classes every grid builds on: texts (editable in place, with
// an optional drop-down button), small pictures toggled by Enter or Space,
// and texts chosen from a list of values.
#pragma once

#include "gui/Grid.h"

class Bitmap;

class TextCol : public GridCol {
public:
    // Flags on top of those of GridObj.
    static constexpr unsigned kHighlight = 0x40, kWrap = 0x100, kEditable = 0x200, kSkipZero = 0x400;

    TextCol(Grid* grid, int column);

    int OnChar(unsigned* key) override;
    int OnKeyDown(unsigned* key) override;
    int OnSysKeyDown(unsigned* key) override;
    int StoreEdit(Window* editor, int row) override;
    int OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void SetWidth(int width) override;
    int CanResize(int row, int inFixedArea) override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    MenuCfg* GetContextMenu() override;
    int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
    void Reset() override;
    int CellHeight(int row) override;
    int Width() override;
    void GetWidthLimits(int* min, int* max) override;

    // Null leaves the cell to the grid's fill.
    virtual const char* Text(int row) = 0;
    // Nonzero when stored.
    virtual int SetText(const char* text, int row);
    virtual int CanEdit(int row);
    virtual int HasDropDown(int row);
    virtual void OpenDropDown();
    virtual Window* CreateEditor(const char* text);

    // The drop-down button: a frame of the small pictures + 5 pixels.
    static int ButtonWidth();

    int minWidth = 0;   // measured; 0 = not yet
    int maxWidth = 0;
    int pressedRow = -1;
    int column;

protected:
    void OpenEditor(const char* text);
    // A new editor over the cell, given message msg, then stored.
    void EditThrough(UINT msg);
    void Measure();
};

class PictCol : public GridCol {
public:
    PictCol(Grid* grid, int column, Bitmap* picture);

    int OnChar(unsigned* key) override;
    int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
    int CellHeight(int row) override;
    int Width() override;

    // -1: none.
    virtual int FrameOf(int row) = 0;
    virtual void Toggle(int row);

    Bitmap* picture;  // borrowed
};

class TextListCol : public TextCol {
public:
    class ListEdit;
    class DropDown;

    TextListCol(Grid* grid, int column);

    int OnChar(unsigned* key) override;
    int StoreEdit(Window* editor, int row) override;
    const char* Text(int row) override;
    int HasDropDown(int) override { return 1; }
    void OpenDropDown() override;

    // Negative: none.
    virtual int GetIndex(int row) = 0;
    virtual int SetIndex(int index, int row) = 0;
    virtual const char* ValueText(int index, int row) = 0;
    virtual int ValueCount(int row) = 0;

    // The first value whose first letter is ch (compared in upper case), or
    // -1.
    int FindByLetter(unsigned ch, int row);
    // The list editor over the current cell; null when it may not be edited.
    ListEdit* OpenListEditor();
    int Offset() const { return (flags & kSkipZero) ? 0 : 1; }
};

class TextListCol::ListEdit : public GridEdit {
public:
    explicit ListEdit(TextListCol* column);

    void OnButton() override;
    void OnKeyDown(unsigned* key) override;
    void OnSysKeyDown(unsigned* key) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void ShowList();
    void HideList();
    bool ListVisible();

    TextListCol* column;  // borrowed
    int maxListHeight;
    int chosen = -1;
    int start = -1;
};

class TextListCol::DropDown : public Grid {
public:
    class Col : public TextCol {
    public:
        Col(DropDown* list);
        const char* Text(int row) override;
        DropDown* list;
    };

    DropDown(TextListCol* column, ListEdit* editor);
    ~DropDown() override;

    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnCurrentChanged() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;

    TextListCol* column;  // borrowed
    ListEdit* listEdit;   // borrowed
    Col col;
    int offset;
    int ownerRow;         // the owning grid's row
    int seenRow = -1;     // the row last told to the editor
};
