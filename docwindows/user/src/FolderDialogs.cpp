// The four folder dialogs.
#include "userfolders/FolderDialogs.h"

#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocKinds.h"
#include "database/fields/FieldTypes.h"
#include "docwindows/DocWindow.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "userfolders/UserVolume.h"
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"
#include "UserVolumeParts.h"

using namespace user_volume;

namespace {
// Lets the user pick a folder, create one, or put documents into one. Folders are typed by name in
// a combo and turned into a number by FindFolderByName, with 0 meaning that no such folder exists.
// FolderComboDlg holds what three of the dialogs share: its browsed pointer, set in their
// constructors, names the combo that the browse button fills through BrowserDlg. OnOK checks the
// input first, and a refusal shows a message, puts the focus back and returns 0. Changes are made
// after these checks, so a refused entry leaves the folders as they were.
constexpr size_t kNameSize = 256;  // a folder name: at most 255 characters
}  // namespace

// Prefers the kFolderName field and falls back to the document's general name text, or an empty
// string. Reading the document can throw, so callers that can do without a name catch the error.
std::string NameOfFolder(uint32_t number) {
    Doc doc(AppDataBase());
    doc.Read(number);
    const char* name = doc.GetNameText(0);
    TavrixField* f = doc.FindField(kStringFieldType, kFolderName);
    char text[kNameSize] = "";
    if (f) f->GetText(text, sizeof text - 1);
    return f ? std::string(text) : std::string(name ? name : "");
}

std::string ComboText(STextCombo& combo) {
    char text[kNameSize] = "";
    combo.GetText(text, sizeof text);
    return text;
}

namespace {

// The message comes first and the focus after it, so that the user is back in the combo to be
// corrected once the message is closed.
void RefuseIn(STextCombo& combo, int message, const char* text = nullptr) {
    Shell().ShowError(Error(message, 0, text));
    ::SetFocus(combo.handle);
}

}  // namespace

// ---- BrowserDlg ----

BrowserDlg::BrowserDlg(HWND field_, uint16_t area_, int captionId_)
    : Dialog(kTemplate), grid(this, kGridId), field(field_), area(area_), captionId(captionId_) {
    // A caption id of 0 leaves the caption alone, as when the browse button opens this dialog.
    if (captionId) {
        LoadResStringTo(captionId, caption, sizeof caption);
        SetCaption(caption);
    }
}

// Fills the grid with the documents of the area and, for folders, with the one whose name is
// already in the calling field. A failed search is shown, and the grid still gets its two lists,
// empty or partly filled.
void BrowserDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    auto all = std::make_unique<DocArray>();
    auto matching = std::make_unique<DocArray>();
    try {
        Template card(area);
        card.SearchByTemplate(*all, AppDataBase(), nullptr, nullptr, nullptr);
        char text[kNameSize] = "";
        if (field) GetWindowTextA(field, text, sizeof text);
        if (text[0] && area == kFolderArea)
            if (uint32_t found = FindFolderByName(text)) matching->Insert(found);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
    // The grid takes over both lists here; until then the unique_ptrs would free them.
    grid.SetDocuments(all.release(), matching.release(), area);
}

// Takes the name of the current row as the result and writes it into the calling field. With no
// rows, no current document or an unreadable name, chosen stays as it was and the dialog closes
// all the same.
int BrowserDlg::OnOK() {
    if (grid.rowCount > 0) {
        if (const uint32_t document = grid.GetCurrentDocument()) {
            try {
                chosen = NameOfFolder(document);
                if (field) SetWindowTextA(field, chosen.c_str());
            } catch (const Error& e) {
                Shell().ShowError(e);
            }
        }
    }
    return Dialog::OnOK();
}

// The result tells whether a name was chosen. The caller's string is overwritten in either case,
// so after a cancel it is empty.
int RunBrowserDlg(HWND field, uint16_t area, int captionId, std::string* chosen) {
    BrowserDlg dialog(field, area, captionId);
    dialog.Execute();
    if (chosen) *chosen = dialog.chosen;
    return !dialog.chosen.empty();
}

// ---- FolderComboDlg ----

FolderComboDlg::FolderComboDlg(int templateId) : Dialog(templateId), browse(this, kBrowseId) {}

void FolderComboDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    // The button is fitted here and not in the constructor because FitTo measures the windows of
    // the button and the combo, which exist only after creation.
    if (browsed) browse.FitTo(browsed->handle);
}

int FolderComboDlg::OnCommand(int id) {
    if (id != kBrowseId || !browsed) return Dialog::OnCommand(id);
    // The chosen name has to land in the combo's edit window when there is one, as that is a
    // window of its own; otherwise the combo itself takes it.
    RunBrowserDlg(browsed->edit ? browsed->edit->handle : browsed->handle, kFolderArea, 0);
    return 1;
}

// Has three outcomes. Empty text is refused and gives 0; a known name gives 1 and the folder's
// number; an unknown name gives 1 with folder at 0, which tells the caller to create it.
int FolderComboDlg::TypedFolder(std::string& text, uint32_t& folder) {
    text = ComboText(*browsed);
    if (text.empty()) {
        RefuseIn(*browsed, kMsgNoFolderName);
        return 0;
    }
    folder = FindFolderByName(text.c_str());
    browsed->RememberText();
    return 1;
}

void FolderComboDlg::Paint(HDC dc, const RECT& update) {
    Dialog::Paint(dc, update);
    browse.PaintFrame(dc);
}

// ---- NewFolderDlg ----

NewFolderDlg::NewFolderDlg(uint32_t parent_, int newWindow_)
    : FolderComboDlg(kTemplate),
      name(this, kNameId, 0, &FolderHistory()),
      newWindowBox(this, kNewWindowId),
      parentCombo(this, kParentId, 1, &ParentFolderHistory()),
      parent(parent_),
      newWindow(newWindow_) {
    // The browse button serves the parent combo, not the name, since the new folder's name must
    // not be one that exists.
    browsed = &parentCombo;
}

void NewFolderDlg::ProposeRoot() {
    try {
        parentCombo.SetText(NameOfFolder(kRootFolder).c_str());
    } catch (const Error&) {
        // No root folder name: the combo stays as it is.
    }
}

void NewFolderDlg::OnCreate() {
    FolderComboDlg::OnCreate();
    // The value 2 means there is no choice: the box is ticked and disabled, and newWindow becomes
    // the plain 1. The values 0 and 1 just preset the box.
    if (newWindow == 2) {
        newWindowBox.SetCheck(1);
        EnableWindow(newWindowBox.handle, FALSE);
        newWindow = 1;
    } else {
        newWindowBox.SetCheck(newWindow);
    }
    if (parent) {
        try {
            parentCombo.SetText(NameOfFolder(parent).c_str());
        } catch (const Error&) {
            // No parent folder name: the combo stays as it is.
        }
    }
    const std::string text = ComboText(parentCombo);
    // Whatever the combo shows by now must lead to a folder. An empty or unknown name is replaced
    // by the root's, so the dialog opens with a usable parent.
    if (text.empty() || !FindFolderByName(text.c_str())) ProposeRoot();
}

// Checks the parent first, then the new name, and creates the folder once both have passed. An
// unknown parent is reported with the typed text, which is then replaced by the root's name.
int NewFolderDlg::OnOK() {
    const std::string parentText = ComboText(parentCombo);
    const uint32_t found = parentText.empty() ? 0 : FindFolderByName(parentText.c_str());
    if (!found) {
        RefuseIn(parentCombo, kMsgFolderNotFound, parentText.c_str());
        ProposeRoot();
        return 0;
    }
    // The lookup accepts the wildcards * and ?, so the typed text may be a pattern. It is replaced
    // by the real name of the folder found, and that is what RememberText then stores in the
    // history.
    parentCombo.SetText(NameOfFolder(found).c_str());
    const std::string folderName = ComboText(name);
    if (folderName.empty()) {
        RefuseIn(name, kMsgNoFolderName);
        return 0;
    }
    // Names serve as keys for the folder dialogs, so a second folder of the same name could not be
    // told apart by typing.
    if (FindFolderByName(folderName.c_str())) {
        RefuseIn(name, kMsgFolderExists);
        return 0;
    }
    name.RememberText();
    parentCombo.RememberText();
    created = CreateFolder(folderName.c_str(), found);
    newWindow = newWindowBox.GetCheck();
    return Dialog::OnOK();
}

// Asks for a folder and opens it. Without a reusable window the choice is fixed at 2, a new
// window; otherwise holding Shift presets 1 and not holding it 0. The dialog hands back the user's
// final choice in newWindow, and nothing is opened unless a folder was created.
void RunNewFolderDlg(uint32_t parent) {
    int newWindow = 2;
    if (GetReusableDocWindow(0)) newWindow = (GetKeyState(VK_SHIFT) & 0x8080) ? 1 : 0;
    NewFolderDlg dialog(parent, newWindow);
    dialog.Execute();
    if (dialog.created)
        OpenDocumentByNumber(dialog.newWindow, dialog.created, 0, nullptr, nullptr, 0, nullptr, 0, 0);
}

// ---- AddFolderDlg ----

AddFolderDlg::AddFolderDlg(uint32_t document_, uint16_t area_)
    : FolderComboDlg(kTemplate), folder(this, kFolderId, 1, &FolderHistory()), document(document_), area(area_) {
    browsed = &folder;
}

int AddFolderDlg::OnOK() {
    std::string text;
    uint32_t target = 0;
    if (!TypedFolder(text, target)) return 0;
    // A folder goes neither into itself nor below itself; the root nowhere.
    bool refused = document == kRootFolder || target == document;
    if (target && !refused) {
        // The walk starts at the target's parent, which is why the target itself is compared
        // beforehand. It stops at the first match. If 12 lies in 9 and 9 in 7, adding 7 to 12 is
        // refused.
        WalkParents(target, [&](uint32_t parent) {
            refused = parent == document;
            return !refused;
        });
    }
    if (refused) {
        Shell().ShowError(Error(kMsgFolderInItself));
        // Unlike an empty name, this refusal closes the dialog: another folder name would not help
        // when the root is to be added.
        return Dialog::OnOK();
    }
    // The folder is created after the refusal check, so adding the root under a new name leaves no
    // empty folder behind.
    if (!target) target = CreateFolder(text.c_str(), kRootFolder);
    UserDoc holder(AppDataBase());
    holder.Read(target);
    SaveLocked(holder, nullptr, [&] { AddToFolderList(holder, area, document); });
    return Dialog::OnOK();
}

// A document without a number cannot be entered in a folder's list, so no dialog appears for it.
void RunAddFolderDlg(ScreenDoc* doc) {
    if (!doc || !doc->Number()) return;
    AddFolderDlg dialog(doc->Number(), doc->Area());
    dialog.Execute();
}

// ---- MakeFolderDlg ----

MakeFolderDlg::MakeFolderDlg(ScrObjList& list_, const DocArray& selection_, int mayRemove_, uint32_t currentFolder_)
    : FolderComboDlg(kTemplate),
      folder(this, kFolderId, 1, &FolderHistory()),
      full(this, kFullId),
      selected(this, kSelectionId),
      weights(this, kWeightsId),
      move(this, kMoveId),
      list(list_),
      moveFlag(mayRemove_),
      currentFolder(currentFolder_),
      mayRemove(mayRemove_) {
    browsed = &folder;
    selection.Assign(selection_);
}

// Sets the boxes to fit what there is: without a selection only the full list can be taken, and
// without weights their box is hidden.
void MakeFolderDlg::OnCreate() {
    FolderComboDlg::OnCreate();
    if (!selection.Count()) {
        EnableWindow(selected.handle, FALSE);
        full.SetCheck(1);
    } else {
        selected.SetCheck(1);
    }
    if (!list.Weights()) ShowWindow(weights.handle, SW_HIDE);
    // Folders and bookmarks are moved by PlaceDocuments anyway, so a separate move button has no
    // use for them.
    if (list.Area() == kFolderArea || list.Area() == kBookmarkArea) moveFlag = 0;
    if (!moveFlag) ShowWindow(move.handle, SW_HIDE);
    // Up to here moveFlag says whether moving is allowed; from now on it says whether the user
    // asked for it.
    moveFlag = 0;
}

// The move button is an OK with moveFlag set. Posting IDOK sends it through the usual OK handling,
// so the checks in OnOK apply to it as well.
int MakeFolderDlg::OnCommand(int id) {
    if (id != kMoveId) return FolderComboDlg::OnCommand(id);
    moveFlag = 1;
    PostMessageA(handle, WM_COMMAND, IDOK, 0);
    return 1;
}

int MakeFolderDlg::OnOK() {
    std::string text;
    uint32_t target = 0;
    if (!TypedFolder(text, target)) return 0;
    if (target && target == currentFolder) {
        RefuseIn(folder, kMsgAlreadyInFolder);
        // After a refusal the dialog stays open, so the flag is cleared; otherwise a later plain
        // OK would also take the lines out of the list.
        moveFlag = 0;
        return 0;
    }
    DocArray documents;
    {
        BusyCursor wait;
        if (full.GetCheck()) {
            list.AddRangeDocs(documents, 0, 0);
        } else {
            documents.Assign(selection);
        }
    }
    // Weights are passed on only if the list has them and the box is ticked; a null pointer means
    // the documents go in without any.
    const TermWeights* chosenWeights = list.Weights() && weights.GetCheck() ? list.Weights() : nullptr;
    try {
        if (!target) target = CreateFolder(text.c_str(), kRootFolder);
        // True means that the documents changed their place in the tree, as folders and bookmarks
        // do, so the list has to be brought up to date even if the user did not press move.
        if (PlaceDocuments(target, list.Area(), documents, chosenWeights)) moveFlag = 1;
    } catch (const Error& e) {
        // PlaceDocuments raises this code before it moves anything, so the user can simply name
        // another folder. Other errors are passed on.
        if (e.Code() != kMsgFolderInItself) {
            // Some may have moved before the failure: the tree shows where
            // they are now.
            if (list.Area() == kFolderArea || list.Area() == kBookmarkArea) list.Refresh();
            throw;
        }
        Shell().ShowError(e);
        moveFlag = 0;
        return 0;
    }
    if (moveFlag) {
        if (list.Area() == kFolderArea || list.Area() == kBookmarkArea) {
            list.Refresh();
        } else if (Viewer* viewer = list.ShowingViewer()) {
            // The lines of the given selection leave the list, last first.
            for (int line = list.Lines(); line-- > 0;)
                if (selection.Contains(list.DocumentAt(line))) list.DeleteLines(line, line, 0);
            viewer->Invalidate(nullptr, 0);
        }
    }
    return Dialog::OnOK();
}

void RunMakeFolderDlg(ScrObjList& list, const DocArray& selection, int mayRemove, uint32_t currentFolder) {
    MakeFolderDlg dialog(list, selection, mayRemove, currentFolder);
    dialog.Execute();
}
