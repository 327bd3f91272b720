// ComDlgOpen: the open and save dialogs over the system's common dialogs, their file types from the string table
// and network paths for mapped drives.
#include "gui/FileDialog.h"

#include <algorithm>
#include <cstring>

#include "StoreThrown.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/listbox.h"
#include "platform/locale.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/resources.h"

namespace {

constexpr int kErrTooManyFiles = 730;
constexpr int kErrCommonDialog = 687;

// The characters of a mask after its first "." (up to 3).
void ExtensionOfMask(const char* mask, char* out) {
    // The result is already an empty string on the early return, so a null mask or one without a
    // "." gives no extension. The caller's buffer needs four bytes.
    out[0] = 0;
    const char* dot = mask ? strchr(mask, '.') : nullptr;
    if (!dot) return;
    size_t n = 0;
    // A ";" ends the copy, so "*.txt;*.doc" gives "txt", and "*.html" is cut to "htm".
    for (const char* p = dot + 1; *p && *p != ';' && n < 3; ++p) out[n++] = *p;
    out[n] = 0;
    // "*.*" has no default extension.
    if (strcmp(out, "*") == 0) out[0] = 0;
}

}  // namespace

// Turns "Text (*.txt)|All (*.*)" into the pairs the system dialog reads: "Text (*.txt)", NUL,
// "*.txt", NUL, "All (*.*)", NUL, "*.*", NUL, and one more NUL to close the list. Null or blank
// text gives an empty string without that closing NUL.
std::string SplitFilterText(const char* text) {
    std::string out;
    if (!text) return out;
    const char* p = text;
    while (true) {
        while (*p == ' ' || *p == '\t' || *p == '|' || *p == ',') ++p;
        if (!*p) break;
        const char* open = strchr(p, '(');
        if (!open) {
            // Words with no mask after them are dropped when a complete type came before; with
            // none before, the whole text is refused. A "(" that is never closed refuses
            // everything, earlier types included.
            if (out.empty()) return {};
            break;
        }
        const char* close = strchr(open, ')');
        if (!close) return {};
        out.append(p, close + 1);
        out.push_back('\0');
        out.append(open + 1, close);
        out.push_back('\0');
        p = close + 1;
    }
    if (out.empty()) return out;
    out.push_back('\0');
    return out;
}

// Replaces a mapped drive letter by its network share: with Z: connected to \\srv\data,
// "Z:\docs\a.txt" becomes "\\srv\data\docs\a.txt". False means one thing, that the network form is
// longer than maxLength. A local drive, a failed lookup or a folder that can't be reached gives
// true, and path stays as it was in all these cases.
bool MakeNetworkPath(std::string& path, size_t maxLength) {
    if (path.size() < 2 || path[1] != ':') return true;
    const char drive[3] = {path[0], ':', 0};
    char remote[1024] = "";
    DWORD length = sizeof remote;
    if (WNetGetConnectionA(drive, remote, &length) != 0) return true;
    std::string share(remote);
    if (size_t blank = share.find(' '); blank != std::string::npos) share.resize(blank);
    if (share.compare(0, 2, "\\\\") != 0) return true;
    // The rest of the path brings its own backslash, so one at the end of the share would be
    // doubled.
    if (!share.empty() && share.back() == '\\') share.pop_back();
    const std::string full = share + path.substr(2);
    const size_t slash = full.rfind('\\');
    // A last backslash inside the share means the path had none after the drive, as in "Z:a.txt";
    // there is no folder to join, so it is left alone.
    if (slash == std::string::npos || slash < share.size()) return true;
    const std::string folder = full.substr(0, slash);
    WIN32_FIND_DATAA found;
    // The network name is adopted after its folder has been listed through it. The folder is
    // tested and not the file, because a file about to be saved need not exist yet.
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    FindClose(search);
    if (full.size() > maxLength) return false;
    path = full;
    return true;
}

// The name buffer and the type list are kept as pointers and must outlive the dialog. The buffer
// is both the starting name and the answer, and Finish may write kMaxPath characters and a NUL to
// it. The type list ends with a zero.
ComDlgOpen::ComDlgOpen(char* name_, const int* types_, const char* title_, int templateId)
    : Dialog(templateId), name(name_), types(types_), check(this, kCheckId), title(title_ ? title_ : "") {}

ComDlgOpen::~ComDlgOpen() {
    // Finish clears the handle after freeing it, so one found here comes from a FillStruct that no
    // Finish followed.
    if (hookTemplate) GlobalFree(hookTemplate);
}

// Walks the list instead of indexing it, so an index at or past the closing zero gives 0 and
// nothing behind the list is read.
int ComDlgOpen::TypeId(int index) const {
    if (!types || index < 0) return 0;
    for (int i = 0; types[i]; ++i)
        if (i == index) return types[i];
    return 0;
}

// A type takes two neighbouring strings: its name at the id and its mask at the id plus one.
// "Text" and "*.txt" become "Text (*.txt)", NUL, "*.txt", NUL. The first type sets the default
// extension until SelectFilter changes it.
void ComDlgOpen::BuildFilter() {
    filter.clear();
    defaultExt[0] = 0;
    for (int i = 0; types && types[i]; ++i) {
        const std::string typeName = LoadResString(types[i]);
        const std::string mask = LoadResString(types[i] + 1);
        filter += typeName + " (" + mask + ")";
        filter.push_back('\0');
        filter += mask;
        filter.push_back('\0');
        if (i == 0) ExtensionOfMask(mask.c_str(), defaultExt);
    }
    // The second NUL is the one c_str adds.
    filter.push_back('\0');
}

// Must run before EnterChain: the owner is taken from ModalDialog, which after EnterChain would be
// this object itself. The structure receives pointers into name, filter, title, initialDir and
// defaultExt, so those members must stay in place until the system dialog has returned.
void ComDlgOpen::FillStruct(OPENFILENAMEA* ofn) {
    *ofn = OPENFILENAMEA{};
    ofn->lStructSize = 76;
    Window* modal = ModalDialog();
    if (modal && modal->handle)
        ofn->hwndOwner = modal->handle;
    else if (MDIframe* frame = Shell().MainWindow())
        ofn->hwndOwner = frame->handle;
    ofn->hInstance = GetModuleHandleA(nullptr);
    BuildFilter();
    ofn->lpstrFilter = filter.c_str();
    // The system counts types from 1 and takes 0 for a custom filter, so an unset typeIndex
    // becomes the first type.
    ofn->nFilterIndex = static_cast<DWORD>(std::max(typeIndex, 1));

    // The name alone goes in; its folder (a network one on its mapped
    // drive) is where the dialog opens.
    char file[kMaxPath + 1];
    strncpy(file, name, kMaxPath);
    // strncpy writes no NUL when the name fills all kMaxPath characters.
    file[kMaxPath] = 0;
    initialDir.clear();
    if (strchr(file, '\\')) {
        char folder[kMaxPath + 1] = "";
        SplitPathToDriveFolder(file, folder, sizeof folder);
        initialDir = folder;
        strcpy(name, file);
    }
    ofn->lpstrFile = name;
    ofn->nMaxFile = kMaxPath;
    ofn->lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    ofn->lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn->Flags = OFN_SHOWHELP | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_NOTESTFILECREATE;
    if (explorer) ofn->Flags |= OFN_EXPLORER;
    ofn->lpstrDefExt = defaultExt;
    // ComDlgHook gets the object back from this field when the dialog is created.
    ofn->lCustData = reinterpret_cast<LPARAM>(this);
    ofn->lpfnHook = ComDlgHook;
    // A second FillStruct on the same object would otherwise lose the block of the first.
    if (hookTemplate) {
        GlobalFree(hookTemplate);
        hookTemplate = nullptr;
    }
    // The extra controls are added if their template exists; without it the system dialog runs
    // plain. With OFN_ENABLETEMPLATEHANDLE the system reads hInstance as the template in memory
    // and not as a module, which is why the value set above is replaced. The block stays locked
    // until Finish.
    if (explorer && dialogId && FindResourceData(static_cast<uint16_t>(dialogId), RT_DIALOG)) {
        hookTemplate = BuildTemplate();
        ofn->hInstance = reinterpret_cast<HINSTANCE>(GlobalLock(hookTemplate));
        ofn->Flags |= OFN_ENABLETEMPLATEHANDLE;
    }
}

// An Explorer-style hook is given a child window whose parent is the real dialog, while an
// old-style hook is given the dialog itself. Null before OnCreate and again after WM_DESTROY, so
// callers have to test it.
HWND ComDlgOpen::SystemDialog() const {
    if (!hookWindow) return nullptr;
    return explorer ? GetParent(hookWindow) : hookWindow;
}

// The index counts from 0 and typeIndex from 1. An index with no type gives id 0, which empties
// the default extension and disables the check box.
void ComDlgOpen::SelectFilter(int index) {
    typeIndex = index + 1;
    const int id = TypeId(index);
    ExtensionOfMask(id ? LoadResString(id + 1) : nullptr, defaultExt);
    if (HWND box = hookWindow ? GetDlgItem(hookWindow, kCheckId) : nullptr)
        EnableWindow(box, id == 30000 || id == 30002 || id == 30004);
}

void ComDlgOpen::OnCreate() {
    // Comes first, because SystemDialog and SelectFilter find their windows through it.
    hookWindow = handle;
    EnterChain();
    if (HWND system = SystemDialog()) CenterWindow(system);
    if (HWND box = GetDlgItem(handle, kCheckId)) {
        ShowWindow(box, checkShown ? SW_SHOW : SW_HIDE);
        SendMessageA(box, BM_SETCHECK, checkState ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    if (HWND button = GetDlgItem(handle, kParametersId); button && !callback) ShowWindow(button, SW_HIDE);
    Dialog::OnCreate();
    HWND system = SystemDialog();
    // The type box may be missing or have nothing selected; both give a negative answer, and the
    // stored typeIndex is used, with 0 counted as the first type.
    const LRESULT current = system ? SendDlgItemMessageA(system, cmb1, CB_GETCURSEL, 0, 0) : -1;
    SelectFilter(current >= 0 ? static_cast<int>(current) : std::max(typeIndex, 1) - 1);
}

LRESULT ComDlgOpen::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
        // From here SystemDialog returns null, so later calls don't reach for a window that is
        // going away.
        if (msg == WM_DESTROY) hookWindow = nullptr;
        return Dialog::HandleMessage(msg, wParam, lParam);
    }
    // The rest is the system dialog's unless the object handles it.
    if (HookMessage(handle, msg, wParam, lParam)) return TRUE;
    return DefaultProc(msg, wParam, lParam);
}

// Zero means not handled and lets the system dialog go on with the message; HandleMessage turns
// any other answer into TRUE.
UINT_PTR ComDlgOpen::HookMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const OFNOTIFYA*>(lParam);
        HWND system = SystemDialog();
        switch (note->hdr.code) {
        case CDN_INITDONE: {
            // The system has just finished arranging its controls around the extra ones, so the
            // centring done in OnCreate may no longer fit the size.
            CenterWindow(system);
            SetDlgItemTextA(system, IDCANCEL, LoadResString(2));
            static const int texts[][2] = {{pshHelp, 7774}, {stc2, 7773}, {stc3, 7772}, {stc4, 7771}};
            for (const auto& t : texts) {
                const char* s = LoadResString(t[1]);
                // An empty string in the table keeps the system's own text.
                if (s && *s) SetDlgItemTextA(system, t[0], s);
            }
            break;
        }
        case CDN_SELCHANGE: SetDlgItemTextA(system, IDOK, LoadResString(6685)); break;
        case CDN_TYPECHANGE: SelectFilter(static_cast<int>(note->lpOFN->nFilterIndex) - 1); break;
        case CDN_HELP: OnCommand(9); break;
        default: break;
        }
        // CDN_FILEOK ends here as well, and zero lets the system accept the chosen file.
        return 0;
    }
    case WM_HELP: OnCommand(9); return 1;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!item || item->CtlType != ODT_LISTBOX) return 0;
        // A list line is as high as a letter of the program's style font.
        WindowDC dc(hwnd, StyleFontOf(this));
        SIZE size{};
        GetTextExtentPoint32A(dc.dc, "A", 1, &size);
        item->itemHeight = static_cast<UINT>(size.cy);
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kCheckId) {
            // Copied at every click, since the box no longer exists when the caller looks at the
            // answer.
            checkState = IsDlgButtonChecked(hwnd, kCheckId) == BST_CHECKED;
            return 1;
        }
        if (LOWORD(wParam) == kParametersId && callback) {
            callback(callbackData, this);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// WM_INITDIALOG is the one message that carries the OPENFILENAME, and with it the object to bind
// to the new window.
UINT_PTR ComDlgHook(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    // Later messages reach the bound object before the system dialog.
    if (msg != WM_INITDIALOG) return 0;
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
    auto* dialog = ofn ? reinterpret_cast<ComDlgOpen*>(ofn->lCustData) : nullptr;
    if (!dialog) return 0;
    // Nothing may unwind through the system dialog.
    StoringThrown([&] { dialog->Attach(hwnd); });
    return 0;
}

// Called by Run and again by OnCreate. The test keeps the second call from storing this object as
// its own previousModal, which would make the chain point at itself.
void ComDlgOpen::EnterChain() {
    if (ModalDialog() != this) {
        previousModal = ModalDialog();
        SetModalDialog(this);
    }
    onChain = 1;
}

// Also works when the system dialog never opened: handle is then null and there is nothing to
// detach.
void ComDlgOpen::LeaveChain() {
    if (handle) Attach(nullptr);
    hookWindow = nullptr;
    if (onChain)
        EndModal();
}

// Gives the chosen type, counted from 1, on success, and 0 when the user cancels or after an error
// has been shown. With kSilentError set in result, a failure comes back as the system's error code
// without a message, and the flag is cleared. The chain and the template are released first, so
// they are gone even if the end of the method throws.
int ComDlgOpen::Finish(BOOL ok, OPENFILENAMEA& ofn, bool save) {
    LeaveChain();
    if (hookTemplate) {
        GlobalUnlock(hookTemplate);
        GlobalFree(hookTemplate);
        hookTemplate = nullptr;
    }
    DWORD error = 0;
    std::string single;
    std::vector<std::string> several;
    if (ok) {
        // Several files come as the folder, a NUL, then the names, with a NUL after each. For
        // "C:\d", NUL, "a.txt", nFileOffset is 5 and name[4] is NUL; with a single file a
        // backslash stands there.
        const bool multiple = !save && (ofn.Flags & OFN_ALLOWMULTISELECT) && ofn.nFileOffset > 0 &&
                              name[ofn.nFileOffset - 1] == 0;
        if (multiple) {
            std::string folder = name;
            if (!MakeNetworkPath(folder, kMaxPath)) error = FNERR_BUFFERTOOSMALL;
            const char* p = name + ofn.nFileOffset;
            while (!error && *p) {
                std::string path = folder;
                if (path.empty() || path.back() != '\\') path += '\\';
                path += p;
                // The paths gather in a local list, so one that is too long refuses the whole
                // choice and leaves chosen untouched.
                if (path.size() > kMaxPath)
                    error = FNERR_BUFFERTOOSMALL;
                else
                    several.push_back(std::move(path));
                p += strlen(p) + 1;
            }
            single = folder;
        } else {
            single = name;
            if (!MakeNetworkPath(single, kMaxPath)) error = FNERR_BUFFERTOOSMALL;
        }
        if (error) {
            // Refused rather than cut: answered like a buffer the system found too small.
            if (result & kSilentError) {
                result &= ~kSilentError;
                return static_cast<int>(error);
            }
            result = 0;
            Shell().ShowError(Error(kErrCommonDialog, static_cast<int32_t>(error), nullptr));
            return 0;
        }
        // After a multiple choice name holds the folder alone, and the full paths are appended to
        // chosen behind what it already held.
        strcpy(name, single.c_str());
        for (auto& path : several) chosen.push_back(std::move(path));
        typeIndex = static_cast<int>(ofn.nFilterIndex);
        return typeIndex;
    }
    // Zero here means the user closed or cancelled the dialog.
    error = CommDlgExtendedError();
    if (error == static_cast<DWORD>(-1)) error = CDERR_GENERALCODES;
    if (result & kSilentError) {
        result &= ~kSilentError;
        return static_cast<int>(error);
    }
    result = 0;
    if (!error) return 0;
    // When opening, a buffer that is too small is reported as too many files; when saving, the
    // same code goes on to the general error below.
    if (!save && error == FNERR_BUFFERTOOSMALL) {
        Shell().ShowError(Error(kErrTooManyFiles));
        return 0;
    }
    ThrowError(kErrCommonDialog, static_cast<int32_t>(error));
}

// FillStruct, EnterChain, the system call and Finish must keep this order, and Finish has to run
// after a failed call too, since it undoes the other two.
int ComDlgOpen::Run() {
    OPENFILENAMEA ofn;
    FillStruct(&ofn);
    EnterChain();
    const BOOL ok = GetOpenFileNameA(&ofn);
    return Finish(ok, ofn, false);
}

int ComDlgSave::Run() {
    OPENFILENAMEA ofn;
    FillStruct(&ofn);
    EnterChain();
    const BOOL ok = GetSaveFileNameA(&ofn);
    // True turns off the reading of several files and the message about too many.
    return Finish(ok, ofn, true);
}

int DlgSave::Run() {
    OPENFILENAMEA ofn;
    FillStruct(&ofn);
    EnterChain();
    const BOOL ok = GetSaveFileNameA(&ofn);
    return Finish(ok, ofn, true);
}

// --- Text filters ---

DlgOpen::DlgOpen(char* name_, std::string filter_, const char* title_, int templateId, std::string folder_)
    : ComDlgOpen(name_, nullptr, title_, templateId), textFilter(std::move(filter_)), folder(std::move(folder_)) {}

void DlgOpen::BuildFilter() {
    filter = textFilter;
    // The system form ends with two NULs; c_str adds the last.
    while (filter.size() >= 2 && filter[filter.size() - 1] == 0 && filter[filter.size() - 2] == 0) filter.pop_back();
    defaultExt[0] = 0;
    // The first type's mask follows its name.
    const size_t nameEnd = textFilter.find('\0');
    // For "Text", NUL, "*.txt" the name ends at 4, so the mask is read from 5 and gives "txt".
    if (nameEnd != std::string::npos && nameEnd + 1 < textFilter.size())
        ExtensionOfMask(textFilter.c_str() + nameEnd + 1, defaultExt);
}

// The folder given to the constructor wins over the one taken from name. It is set after the base
// call, which clears and refills initialDir.
void DlgOpen::FillStruct(OPENFILENAMEA* ofn) {
    ComDlgOpen::FillStruct(ofn);
    if (!folder.empty()) {
        initialDir = folder;
        ofn->lpstrInitialDir = initialDir.c_str();
    }
}

// Once the system dialog exists the index is ignored and the type box itself is asked, because the
// mask has to be cut out of the shown line.
void DlgOpen::SelectFilter(int index) {
    HWND system = SystemDialog();
    if (!system) {
        typeIndex = index + 1;
        return;
    }
    const LRESULT current = SendDlgItemMessageA(system, cmb1, CB_GETCURSEL, 0, 0);
    if (current < 0) {
        typeIndex = 1;
        SetDlgItemTextA(system, edt1, "*.*");
        return;
    }
    typeIndex = static_cast<int>(current) + 1;
    // The reported length leaves out the closing NUL, hence the extra byte; an error answer is
    // raised to 0.
    std::string entry(static_cast<size_t>(std::max<LRESULT>(SendDlgItemMessageA(system, cmb1, CB_GETLBTEXTLEN, static_cast<WPARAM>(current), 0), 0)) + 1, '\0');
    SendDlgItemMessageA(system, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(strlen(entry.c_str()));
    if (checkShown) {
        if (HWND box = GetDlgItem(hookWindow, kCheckId)) {
            std::string upper = entry;
            for (char& c : upper) c = platform::ToUpper1251(c);
            // The check box applies to types that can hold text: "*.txt" or a ".*" mask in either
            // case. For the others it is cleared as well as disabled, so an earlier tick doesn't
            // stay in checkState.
            const bool text = upper.find(".TXT") != std::string::npos || upper.find(".*") != std::string::npos;
            if (!text) {
                SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
                checkState = 0;
            }
            EnableWindow(box, text);
        }
    }
    const size_t open = entry.find('(');
    const size_t close = open == std::string::npos ? std::string::npos : entry.find(')', open);
    if (close != std::string::npos) {
        // In "Text (*.txt)" the brackets are at 5 and 11, so five characters from 6 are taken:
        // "*.txt". A line without both brackets leaves the name field and the default extension as
        // they were.
        const std::string mask = entry.substr(open + 1, close - open - 1);
        SetDlgItemTextA(system, edt1, mask.c_str());
        ExtensionOfMask(mask.c_str(), defaultExt);
    }
}
