// The file open and save dialogs over the system's common dialogs: the file
// types come from the string table (name at the id, mask at id + 1), the
// program's own child template adds a check box (1201), a "Parameters" button
// (1703) and a label (1601), and a file chosen on a mapped network drive comes
// back as a network path so that other users of the database find it.
//
// Every path handed back is at most kMaxPath characters (what callers keep);
// a longer result is refused, never cut.
#pragma once

#include <string>
#include <vector>

#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "platform/commdlg.h"

class ComDlgOpen : public Dialog {
public:
    static constexpr int kMaxPath = 255;
    static constexpr int kCheckId = 1201;
    static constexpr int kParametersId = 1703;
    static constexpr int kExtraLabelId = 1601;
    static constexpr int kSilentError = 0x1000;  // result bit: a failed run answers the error code

    using Callback = void (*)(void* data, ComDlgOpen* dialog);

    // name: at least kMaxPath + 1 bytes, the initial file in, the chosen one
    // out. types: string ids ended by 0 (borrowed). title: copied.
    ComDlgOpen(char* name, const int* types, const char* title, int templateId);
    ~ComDlgOpen() override;

    // The filter text from the file types and the default extension.
    virtual void BuildFilter();
    virtual void FillStruct(OPENFILENAMEA* ofn);
    // index: 0-based file type.
    virtual void SelectFilter(int index);
    // The 1-based file type chosen, 0 when no file was (see kSilentError).
    virtual int Run();
    // A message of the hooked window; nonzero when it was handled (the
    // system dialog then leaves it alone).
    virtual UINT_PTR HookMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // The hooked window is bound to this object (WM_INITDIALOG): it becomes
    // the running modal dialog, its check box and "Parameters" button are
    // set up and the current file type is selected.
    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The string id of the 0-based type, 0 when there is none.
    int TypeId(int index) const;

    char* name;
    const int* types;
    std::string filter;  // "name (mask)\0mask\0...\0"
    char defaultExt[4] = "";
    CheckBox check;
    int explorer = 1;
    int result = 1;
    int typeIndex = 1;
    int checkShown = 0;
    int checkState = 0;
    Callback callback = nullptr;
    void* callbackData = nullptr;
    std::vector<std::string> chosen;  // one full path per file of a multiple selection
    std::string title;
    std::string initialDir;  // the folder the run opens in (FillStruct)
    HWND hookWindow = nullptr;  // the hooked window while the run lasts
    HGLOBAL hookTemplate = nullptr;

protected:
    // Common end of the open and save runs; ok is the system's answer.
    int Finish(BOOL ok, OPENFILENAMEA& ofn, bool save);
    // The dialog window holding the system's controls.
    HWND SystemDialog() const;
    // The object is the running modal dialog while the system dialog runs;
    // leaving unbinds the hooked window and restores the chain.
    void EnterChain();
    void LeaveChain();
};

class ComDlgSave : public ComDlgOpen {
public:
    using ComDlgOpen::ComDlgOpen;
    int Run() override;
};

// The dialog with a text filter ("name (mask) ...", see SplitFilterText),
// used by scripts: choosing a type shows its mask in the name field, and the
// check box is offered only for text types.
class DlgOpen : public ComDlgOpen {
public:
    // filter: the system form; folder: where the run opens (empty: the
    // folder of name).
    DlgOpen(char* name, std::string filter, const char* title, int templateId, std::string folder = {});

    void BuildFilter() override;
    void FillStruct(OPENFILENAMEA* ofn) override;
    void SelectFilter(int index) override;

    std::string textFilter;
    std::string folder;
};

class DlgSave : public DlgOpen {
public:
    using DlgOpen::DlgOpen;
    int Run() override;
};

// The hook given to the system dialog: binds the run's object to the hooked
// window on WM_INITDIALOG; from then on the object sees the window's
// messages first.
UINT_PTR ComDlgHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A filter text "name (mask) name (mask) ..." in the system's form
// "name (mask)\0mask\0...\0\0"; empty when the text has no "(" or a "("
// without ")".
std::string SplitFilterText(const char* text);

// The network form of a path on a mapped drive: \\server\share\rest when the
// drive is mapped to a share whose folder can be listed; else the path as it
// is. False when the network form would pass maxLength characters.
bool MakeNetworkPath(std::string& path, size_t maxLength);
