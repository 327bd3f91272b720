// The user's folders: documents of area 1000 in the user volume forming a
// tree under "Main folder" (2000000000) through their parent link (field
// 6), each holding per area A the documents of its link list 20 + A. The
// four dialogs: choosing a folder from a list, creating one, putting the
// shown document into one, and putting documents of a list into one.
//
// Stored folders may hold a cycle of parents; every walk up the tree keeps
// the folders it met and stops at a repeat.
//
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/DocArray.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/STextCombo.h"
#include "searchcards/DocGrid.h"

class ScreenDoc;
class ScrObjList;
class UserDoc;

// Strings of the folder dialogs.
enum : int {
    kMsgNoFolderName = 1614,
    kMsgFolderNotFound = 1615,
    kMsgFolderInItself = 1720,
    kMsgFolderExists = 1721,
    kMsgAlreadyInFolder = 1754,
};

// The histories of the folder combos: 81 the folder of "Place in folder",
// "Place document in folder" and the name of "Create folder"; 80 the parent
// of "Create folder" and the folder of the bookmark dialogs.
STextState& FolderHistory();
STextState& ParentFolderHistory();

// The first folder, in number order, whose name matches text (exact, or a
// pattern with "*" and "?"); 0 when none.
uint32_t FindFolderByName(const char* text);
// Calls visit for each parent of folder going up through field 6 (not for
// folder itself), until a folder without parent, one that can't be read, a
// repeat, or visit answering false.
void WalkParents(uint32_t folder, const std::function<bool(uint32_t)>& visit);
// A new folder of that name under parent, stored; its number.
uint32_t CreateFolder(const char* name, uint32_t parent);
// The stored name of a folder (field 1). Errors: those of reading it.
std::string NameOfFolder(uint32_t number);
// The text of a combo, at most 255 characters.
std::string ComboText(STextCombo& combo);

// The browse button of a folder combo: fitted to the combo (its top + 3 to
// its bottom - 2 in dialog coordinates, its own left and width), with a
// sunken frame of two lines just outside it that the dialog paints.
class BrowseButton : public PictButton {
public:
    BrowseButton(Window* owner, int id);
    void FitTo(HWND combo);
    void PaintFrame(HDC dialogDc);
};

// "Choose folder" (dialog 19): the documents of an area in a grid; Choose
// writes the current row's name into the field to fill.
class BrowserDlg : public Dialog {
public:
    static constexpr int kTemplate = 19, kGridId = 1101;
    BrowserDlg(HWND field, uint16_t area, int captionId);
    void OnCreate() override;
    int OnOK() override;

    DocGrid grid;
    HWND field;          // may be null
    std::string chosen;  // the name chosen
    uint16_t area;
    int captionId;
    char caption[256] = "";
};
// Runs BrowserDlg over area for the text field (may be null); 1 when a row
// was chosen, its name then in *chosen when asked.
int RunBrowserDlg(HWND field, uint16_t area, int captionId, std::string* chosen = nullptr);

// A dialog with a folder combo and its browse button 1701, which runs
// BrowserDlg over the folders into the combo.
class FolderComboDlg : public Dialog {
public:
    static constexpr int kBrowseId = 1701;
    explicit FolderComboDlg(int templateId);
    // Centres the dialog and fits the button to browsed.
    void OnCreate() override;
    int OnCommand(int id) override;
    void Paint(HDC dc, const RECT& update) override;
    // The name typed into browsed and the folder of that name (0: none),
    // remembered in its history; 0 after refusing an empty name (1614).
    int TypedFolder(std::string& text, uint32_t& folder);

    BrowseButton browse;
    STextCombo* browsed = nullptr;  // the combo the button fills
};

// "Create folder" (dialog 28).
class NewFolderDlg : public FolderComboDlg {
public:
    static constexpr int kTemplate = 28, kNameId = 1301, kParentId = 1302, kNewWindowId = 1201;
    NewFolderDlg(uint32_t parent, int newWindow);
    void OnCreate() override;
    int OnOK() override;
    void ProposeRoot();

    STextCombo name;
    CheckBox newWindowBox;
    STextCombo parentCombo;
    uint32_t parent;
    uint32_t created = 0;
    int newWindow;  // 0, 1, or 2: no window can be reused
};
void RunNewFolderDlg(uint32_t parent);

// "Place document in folder" (dialog 27).
class AddFolderDlg : public FolderComboDlg {
public:
    static constexpr int kTemplate = 27, kFolderId = 1301;
    AddFolderDlg(uint32_t document, uint16_t area);
    int OnOK() override;

    STextCombo folder;
    uint32_t document;
    uint16_t area;
};
void RunAddFolderDlg(ScreenDoc* doc);

// "Place in folder" (dialog 18) over documents of a list.
class MakeFolderDlg : public FolderComboDlg {
public:
    static constexpr int kTemplate = 18, kFolderId = 1301, kFullId = 1401, kSelectionId = 1402, kWeightsId = 1201,
                         kMoveId = 1703;
    MakeFolderDlg(ScrObjList& list, const DocArray& selection, int mayRemove, uint32_t currentFolder);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    STextCombo folder;
    RadioButton full;
    RadioButton selected;
    CheckBox weights;
    Button move;
    ScrObjList& list;
    DocArray selection;
    int moveFlag;
    uint32_t currentFolder;
    int mayRemove;
};
void RunMakeFolderDlg(ScrObjList& list, const DocArray& selection, int mayRemove, uint32_t currentFolder);

// Places documents (all of area, or any areas with area 0xFFFF) into the
// folder target, as "Place in folder" does; weights (may be null) give
// their weights. For area 1000 the folders move under target: Error 1720
// when target is one of them or lies below one. A folder or bookmark that
// cannot be moved stays where it was: the others move, then the first
// failure is raised. Answers whether folders or bookmarks were moved.
bool PlaceDocuments(uint32_t target, uint16_t area, const DocArray& documents, const TermWeights* weights);
// Puts document of area into the folder's link list 20 + area (once).
void AddToFolderList(UserDoc& folder, uint16_t area, uint32_t document);
