// The document controls of script dialogs: "DocGrid" (a document list grid
// over a "List" whose rows the user chooses with Enter) and "DocCombo" (a
// one-line field naming one document of a list, with a drop button that
// opens the list in a modal grid dialog).
//
// Each holds one reference to its list. A grid keeps its choice, the
// selected document, the current index and the sorted flag in its own
// fields, so a window made later shows the same state. The grids list a
// copy of the list's set: the set stays the list's.
//
// Members that need a list answer undefined and change nothing without
// one. A combo's window holds one more reference to its list while it
// exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/DocArray.h"
#include "gui/Dialog.h"
#include "searchcards/DocGrid.h"
#include "ComponentVal.h"

class ClassGlobal;
class DocList;
class DisPicture;
extern ClassGlobal DocGridClass, DocComboClass;

// Lists the documents of list in grid (the list runs first) under the
// list's area, or, for a list of any area, that of its smallest document.
void ShowListInGrid(DocGrid& grid, DocList& list);
// The name of a document as the document controls show it: the value of
// its first field when that is a string field, else none; "???" when the
// document cannot be read.
std::optional<std::string> ShownName(DataBase* database, uint32_t document);
// The text of the grid's current row, fetched again when the fetch moved
// the sorted window. Errors: 600 for a grid without rows.
std::string CurrentRowText(DocGrid& grid);

class DocGridJ;

class DocGridVal : public ComponentVal {
public:
    DocGridVal(Executor& ex, DocList* list, bool multiple);
    ~DocGridVal() override;
    void CreatePeer(Window* parent, int id) override;

    // The document of the grid's current row goes into the choice or out of
    // it; then the handler gets an event of clickCount 2.
    void ToggleCurrent(DocGridJ& grid);
    DocList* List() const;

    DocArray choice;
    uint32_t selectedDocument = 0;  // the last one "setDoc" found
    int32_t current = 0;            // the last index "select" took, or the row "setDoc" found
    bool sorted = false, multiple;

protected:
    int32_t FindOwn(const char* name) override;
    bool CallOwn(int32_t id, Executor& ex) override;

private:
    // The peer while it has a window, else null.
    DocGridJ* LiveGrid() const;
    void SetList(DocList& list);
    void Repaint() const;

    Val list;  // counted; undefined until given
};

// The grid of a "DocGrid": Enter and the Enter action toggle the current
// row; the chosen rows are the highlighted ones.
class DocGridJ : public DocGrid {
public:
    DocGridJ(Window* owner, int id, DocGridVal* component) : DocGrid(owner, id), component(component) {}
    void OnChar(unsigned* key) override;
    void OnDoubleClicked() override;
    int IsCurrentRow(int row) override;

    DocGridVal* component;  // back pointer
};

// The grid of the drop-down dialog.
class DocGridJD : public DocGrid {
public:
    using DocGrid::DocGrid;
};

class DocComboDJ;

class DocComboDVal : public ComponentVal {
public:
    DocComboDVal(Executor& ex, DocList* list, std::optional<std::string> caption);
    ~DocComboDVal() override;

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void CreatePeer(Window* parent, int id) override;

    DocList* List() const;
    // The document at index of the list's set (0 past the end or without a list).
    uint32_t DocumentAt(int32_t index) const;
    DocComboDJ* Combo() const;
    // Calls the handler with an event of clickCount 2.
    void Notify();

    uint32_t currentDocument = 0;
    int32_t current = -1;  // -1 = none
    bool sorted = false;
    bool nothingChosen = true;
    std::optional<std::string> caption;  // of the drop-down dialog

protected:
    int32_t FindOwn(const char* name) override;
    bool CallOwn(int32_t id, Executor& ex) override;

private:
    Val list;  // counted; undefined until given
};

// The field of a "DocCombo": the shown name inside a frame, and the drop
// button in a strip right of the client area.
class DocComboDJ : public ChildWindow {
public:
    static constexpr int kArrowFrame = 3;  // the down arrow head of the small pictures
    static constexpr int kStateDisabled = 0x2000;

    DocComboDJ(DocComboDVal* component, Window* parent);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnDestroy() override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnKeyDown(unsigned* key) override;

    // none shows nothing, not even the frame.
    void SetText(std::optional<std::string> text);
    // Shows document (0: the one the component stands for) and makes it
    // the component's current document.
    void ShowDocument(uint32_t document);
    // Runs the drop-down dialog; a confirmed choice calls the handler.
    void DropDown();
    void DrawButton();
    // The button strip in client coordinates (right of the client area),
    // empty without the picture.
    RECT ButtonStrip();
    // The picture's frame width, 0 when it cannot be loaded.
    int PictureWidth();

    std::optional<std::string> shown;
    DisPicture* picture;  // shared; null once it failed to load
    DocComboDVal* component;  // back pointer
    int pressed = 0;
    Val heldList;  // the window's own reference to the list, given back when it goes
};

// The modal drop-down of a "DocCombo" over dialog template 3334.
class DlgGrid : public Dialog {
public:
    static constexpr int kTemplate = 3334, kGridId = 1102;

    DlgGrid(DocComboDJ* combo, std::optional<std::string> caption);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    DocGridJD grid;
    DocComboDJ* combo;
    std::optional<std::string> caption;
    int confirmed = 0;
};
