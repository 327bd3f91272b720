// The file open and save dialogs (commdlg.h): our own template, the folder
// and file lists filled from the drive map through the file layer, and the
// hook protocol.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/OsHelpers.h"
#include "platform/combobox.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dlgtemplate.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/input.h"
#include "platform/listbox.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/system.h"

namespace platform::commdlg {

namespace {

// Cleared at the start of each Run and read by CommDlgExtendedError. A plain cancel leaves it 0,
// which is how the caller tells it from a failure.
DWORD lastError = 0;

constexpr DWORD kSystemStructSize = 76;  // the layout the system was written for

// One entry of the type box: the text shown and the masks it stands for, such as "Text files" with
// "*.txt" and "*.doc".
struct Filter {
    std::string name;
    std::vector<std::string> masks;
};

// All that one running dialog knows. It lives on Run's stack for as long as the modal dialog does;
// the window keeps a pointer to it in DWLP_USER, where the dialog procedures find it.
struct FileDialog {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    bool explorer = false;
    std::vector<Filter> filters;
    int type = 0;             // the chosen filter
    std::string typedMask;    // masks typed into the name field, in place of the type's
    std::string folder;       // the current folder, system form ("T:\docs", "T:\")
    std::string initialName;  // the name field's first text
    std::string defExt;
    HWND dlg = nullptr;
    HWND hook = nullptr;  // the hook's child dialog (explorer style)
    std::vector<BYTE> hookTemplate;
    const DLGTEMPLATE* hookTemplateIn = nullptr;  // used as given when it can't be read safely
    HINSTANCE hookInstance = nullptr;
};

// Null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier must be let
// through unhandled.
FileDialog* Of(HWND dlg) { return reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dlg, DWLP_USER)); }

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Splits at semicolons and drops empty parts: "*.txt; *.doc;" gives "*.txt" and "*.doc". The start
// moves past the text's end after the last part, which ends the loop.
std::vector<std::string> SplitMasks(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string m = Trim(text.substr(start, end - start));
        if (!m.empty()) out.push_back(m);
        start = end + 1;
    }
    return out;
}

// Reads pairs of strings, name then masks, up to an empty string: "Text\0*.txt\0\0" is one filter.
// Null gives no filters.
std::vector<Filter> ReadFilters(const char* text) {
    std::vector<Filter> out;
    if (!text) return out;
    while (*text) {
        Filter f;
        f.name = text;
        text += f.name.size() + 1;
        // A name with no masks after it is dropped, and the list ends there.
        if (!*text) break;
        f.masks = SplitMasks(text);
        text += std::strlen(text) + 1;
        out.push_back(std::move(f));
    }
    return out;
}

bool HasDrive(const std::string& p) { return p.size() >= 2 && p[1] == ':'; }
bool IsUnc(const std::string& p) {
    return p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
}

// The folder with "." and ".." applied, never above its root.
std::string Normalize(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    // The root is set apart first, so that ".." can only remove parts below it. For a drive it is
    // "T:\", for a network path the server and share: "\\srv\share\a\.." becomes "\\srv\share\".
    std::string root;
    size_t i = 0;
    if (HasDrive(p)) {
        root = p.substr(0, 2) + "\\";
        i = 2;
    } else if (IsUnc(p)) {
        size_t server = p.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        root = p.substr(0, share == std::string::npos ? p.size() : share) + "\\";
        i = share == std::string::npos ? p.size() : share;
    }
    std::vector<std::string> parts;
    while (i < p.size()) {
        size_t j = p.find('\\', i);
        if (j == std::string::npos) j = p.size();
        std::string e = p.substr(i, j - i);
        // At the root there is nothing left to remove and ".." is ignored: "T:\a\..\..\b" becomes
        // "T:\b".
        if (e == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!e.empty() && e != ".") {
            parts.push_back(e);
        }
        i = j + 1;
    }
    std::string out = root;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "\\" : "") + parts[k];
    // Only a relative path can end up empty, and "." keeps it a usable name for the current
    // folder.
    if (out.empty()) out = ".";
    return out;
}

// Resolves a typed name against the folder. A name with a drive or a network root stands alone;
// one starting with a single slash keeps the folder's drive, so "\x" in "T:\docs" gives "T:\x";
// anything else is appended. "..\x" works too, through Normalize.
std::string Combine(const std::string& folder, const std::string& name) {
    if (HasDrive(name) || IsUnc(name)) return Normalize(name);
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return Normalize(folder.substr(0, 2) + name);
    std::string f = folder;
    if (!f.empty() && f.back() != '\\') f += '\\';
    return Normalize(f + name);
}

bool IsFolder(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The part before the last slash, without that slash except at a drive's root: "T:\docs\a.txt"
// gives "T:\docs", "T:\a.txt" gives "T:\". A bare name gives an empty string, which callers take
// to mean that no folder was named.
std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return HasDrive(path) ? path.substr(0, 2) + "\\" : std::string();
    std::string f = path.substr(0, cut);
    if (f.size() == 2 && HasDrive(f)) f += '\\';
    return f;
}

// The colon also ends the folder part, so "T:a.txt" gives "a.txt".
std::string NameOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Reads a control's text, cut to what the buffer holds: 1023 characters.
std::string Text(HWND dlg, int id) {
    char buffer[1024];
    UINT n = GetDlgItemTextA(dlg, id, buffer, sizeof buffer);
    return std::string(buffer, n);
}

// Sends a notification to the hook's child dialog and returns its answer. Without explorer style
// or before the child exists it answers 0, which callers take as no objection.
LRESULT Notify(FileDialog& d, UINT code) {
    if (!d.explorer || !d.hook) return 0;
    OFNOTIFYA n{{d.dlg, 0, code}, d.ofn, nullptr};
    return SendMessageA(d.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// ---- The lists ----

std::vector<std::string> CurrentMasks(const FileDialog& d) {
    // Typed masks win over the chosen type until another type is chosen, which clears them.
    if (!d.typedMask.empty()) return SplitMasks(d.typedMask);
    if (d.type >= 0 && static_cast<size_t>(d.type) < d.filters.size())
        return d.filters[static_cast<size_t>(d.type)].masks;
    // With no filters given, the list shows every file.
    return {"*.*"};
}

// Rebuilds both lists, the folder label and the drive box from the folder and the masks. Whoever
// changes d.folder, d.type or d.typedMask calls this afterwards.
void Refresh(FileDialog& d) {
    HWND files = GetDlgItem(d.dlg, lst1), folders = GetDlgItem(d.dlg, lst2);
    if (files) SendMessageA(files, LB_RESETCONTENT, 0, 0);
    if (folders) SendMessageA(folders, LB_RESETCONTENT, 0, 0);
    SetDlgItemTextA(d.dlg, stc1, d.folder.c_str());
    std::vector<std::string> masks = CurrentMasks(d);
    // A drive's root such as "T:\" has at most three characters; it has no parent, so ".." is not
    // shown there.
    bool root = d.folder.size() <= 3 && HasDrive(d.folder);
    WIN32_FIND_DATAA data;
    std::string pattern = Combine(d.folder, "*.*");
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // Folders are listed whatever the masks say; the masks pick files only.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (name == "." || (name == ".." && root)) continue;
                // Command strips these brackets again when a folder is double-clicked, so the two
                // places must agree.
                std::string shown = "[" + name + "]";
                if (folders) SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
                continue;
            }
            bool match = std::any_of(masks.begin(), masks.end(), [&](const std::string& m) {
                return platform::detail::MatchMask(m.c_str(), name.c_str());
            });
            if (match && files) SendMessageA(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        } while (FindNextFileA(search, &data));
        FindClose(search);
    }
    if (HWND drives = GetDlgItem(d.dlg, cmb2)) {
        // The box holds lower-case letters with a colon, so "T:\docs" is looked up as "t:".
        // Setting the 0x20 bit makes an ASCII letter lower-case.
        std::string drive = HasDrive(d.folder) ? std::string(1, static_cast<char>(d.folder[0] | 0x20)) + ":" : "";
        // The entry is found by its text, as its index depends on which drives are mapped. For a
        // network folder the selection is cleared with -1.
        SendMessageA(
            drives, CB_SETCURSEL,
            static_cast<WPARAM>(drive.empty() ? -1
                                              : SendMessageA(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                             reinterpret_cast<LPARAM>(drive.c_str()))),
            0);
    }
}

// Changes the folder and tells the hook only after the lists are filled, so the hook sees the new
// state if it asks for the folder path.
void GoTo(FileDialog& d, const std::string& folder) {
    d.folder = Normalize(folder);
    Refresh(d);
    Notify(d, CDN_FOLDERCHANGE);
}

// The names chosen in the file list, into the name field.
void OnFileSelection(FileDialog& d) {
    HWND files = GetDlgItem(d.dlg, lst1);
    std::vector<int> chosen;
    // The list box is made with extended selection under this same flag, and the two kinds answer
    // different messages.
    if (d.ofn->Flags & OFN_ALLOWMULTISELECT) {
        int n = static_cast<int>(SendMessageA(files, LB_GETSELCOUNT, 0, 0));
        // An error answer is negative and counts as nothing chosen.
        chosen.resize(static_cast<size_t>(std::max(n, 0)));
        if (n > 0) SendMessageA(files, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(chosen.data()));
    } else {
        LRESULT k = SendMessageA(files, LB_GETCURSEL, 0, 0);
        if (k >= 0) chosen.push_back(static_cast<int>(k));
    }
    std::string text;
    char name[MAX_PATH];
    for (int k : chosen) {
        SendMessageA(files, LB_GETTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(name));
        // One name goes in bare, several are quoted with a space between, as in "a.txt" "b.txt"
        // with the quotes. NamesIn takes that form apart again.
        text += chosen.size() > 1 ? (text.empty() ? "\"" : " \"") + std::string(name) + "\"" : std::string(name);
    }
    // With nothing chosen the name field keeps what the user typed.
    if (!chosen.empty()) SetDlgItemTextA(d.dlg, edt1, text.c_str());
    Notify(d, CDN_SELCHANGE);
}

void OnTypeChange(FileDialog& d) {
    LRESULT k = SendDlgItemMessageA(d.dlg, cmb1, CB_GETCURSEL, 0, 0);
    // No selection, as when the caller gave no filters: the type stays as it was.
    if (k < 0) return;
    d.type = static_cast<int>(k);
    d.typedMask.clear();
    // The caller's index counts from 1, d.type from 0. It is written before the notification, so
    // the hook can read the new type from the structure.
    d.ofn->nFilterIndex = static_cast<DWORD>(k + 1);
    Refresh(d);
    Notify(d, CDN_TYPECHANGE);
}

// ---- Ending with a file ----

std::vector<std::string> NamesIn(const std::string& text) {
    std::vector<std::string> out;
    // Without quotes the whole text is one name, so a name with spaces needs none.
    if (text.find('"') == std::string::npos) {
        out.push_back(Trim(text));
        return out;
    }
    size_t i = 0;
    while ((i = text.find('"', i)) != std::string::npos) {
        size_t j = text.find('"', i + 1);
        // An opening quote without its partner ends the reading; what was found before it still
        // counts.
        if (j == std::string::npos) break;
        if (j > i + 1) out.push_back(text.substr(i + 1, j - i - 1));
        i = j + 1;
    }
    return out;
}

// Shows a message under the dialog's own caption. It is true only for Yes, so the callers that use
// MB_OK for a plain notice ignore the answer.
bool Ask(FileDialog& d, const std::string& text, UINT type) {
    char caption[256];
    GetWindowTextA(d.dlg, caption, sizeof caption);
    return MessageBoxA(d.dlg, text.c_str(), caption, type | MB_ICONWARNING) == IDYES;
}

// Writes the result into the caller's structure; false when it doesn't fit.
bool Store(FileDialog& d, const std::string& result, WORD offset, WORD extension, const std::string& title) {
    OPENFILENAMEA* ofn = d.ofn;
    // One more than the length, for the closing zero: "T:\docs\a.txt" has 13 characters and needs
    // 14. On failure the rest of the structure is left as it was.
    if (result.size() + 1 > ofn->nMaxFile) {
        // The size needed, as the system leaves it.
        if (ofn->nMaxFile >= 2) {
            WORD need = static_cast<WORD>(std::min<size_t>(result.size() + 1, 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        return false;
    }
    // Copied by length and not as a C string, because a result of several files has zeros inside.
    std::memcpy(ofn->lpstrFile, result.data(), result.size());
    ofn->lpstrFile[result.size()] = 0;
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    ofn->nFilterIndex = static_cast<DWORD>(d.type + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        // The title is cut to fit, which is not a failure, and is closed with a zero in either
        // case.
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    // Both flags are results here, so what the caller passed in is cleared first. OnOk sets
    // OFN_EXTENSIONDIFFERENT after this call, otherwise it would be lost.
    ofn->Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    if (IsDlgButtonChecked(d.dlg, chx1) == BST_CHECKED) ofn->Flags |= OFN_READONLY;
    return true;
}

void Finish(FileDialog& d) {
    // The result is already in the caller's structure at this point, so the hook can look at it
    // before it agrees.
    if (Notify(d, CDN_FILEOK)) return;  // the hook keeps the dialog open
    EndDialog(d.dlg, IDOK);
}

// Handles OK, Enter and a double click on a file. A mask or a folder in the name field only
// changes what is listed; a file name is completed, checked against the caller's flags, stored and
// ends the dialog. Each refused check returns with the dialog still open.
void OnOk(FileDialog& d) {
    std::string text = Trim(Text(d.dlg, edt1));
    if (text.empty()) return;
    std::vector<std::string> names = NamesIn(text);
    if (names.empty()) return;
    if (names.size() == 1) {
        const std::string& name = names[0];
        if (name.find_first_of("*?") != std::string::npos) {
            // A mask: list by it.
            std::string folder = FolderOf(name);
            // A mask may carry a folder: "sub\*.txt" moves to the subfolder and lists by "*.txt"
            // there.
            if (!folder.empty()) d.folder = Combine(d.folder, folder);
            d.typedMask = NameOf(name);
            Refresh(d);
            return;
        }
        std::string path = Combine(d.folder, name);
        // Checked before the default extension is added, so a typed folder name opens the folder
        // and isn't taken for a file.
        if (IsFolder(path)) {
            SetDlgItemTextA(d.dlg, edt1, "");
            GoTo(d, path);
            return;
        }
        std::string file = NameOf(path);
        // Any dot in the name counts as an extension: "report" becomes "report.txt" with the
        // default "txt", while "report." stays as typed.
        if (file.find('.') == std::string::npos && !d.defExt.empty()) {
            path += "." + d.defExt;
            file = NameOf(path);
        }
        DWORD flags = d.ofn->Flags;
        // Asked after the extension is added, so the prompts speak of the file that would really
        // be used.
        bool exists = Exists(path);
        // Requiring the file implies requiring its folder, so a missing folder is reported first
        // with its own message.
        if (((flags & OFN_PATHMUSTEXIST) || (flags & OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(path))) {
            Ask(d, path + "\nPath does not exist.\nCheck the path and try again.", MB_OK);
            return;
        }
        if (!d.save && (flags & OFN_FILEMUSTEXIST) && !exists) {
            Ask(d, path + "\nFile not found.\nCheck the file name and try again.", MB_OK);
            return;
        }
        if (!d.save && (flags & OFN_CREATEPROMPT) && !exists &&
            !Ask(d, path + "\nThis file does not exist.\nCreate the file?", MB_YESNO))
            return;
        if (d.save && (flags & OFN_OVERWRITEPROMPT) && exists &&
            !Ask(d, path + " already exists.\nDo you want to replace it?", MB_YESNO))
            return;
        // Both offsets count from the start of the path. For "T:\docs\a.txt" the name starts at 8
        // and the extension at 8 + 1 + 1 = 10; without a dot the extension offset points at the
        // closing zero.
        WORD offset = static_cast<WORD>(path.size() - file.size());
        size_t dot = file.rfind('.');
        WORD extension = static_cast<WORD>(dot == std::string::npos ? path.size() : offset + dot + 1);
        if (!Store(d, path, offset, extension, file)) {
            // The dialog ends as if cancelled, but with the error set, so the caller sees a
            // failure and can read the needed size from its buffer.
            lastError = FNERR_BUFFERTOOSMALL;
            EndDialog(d.dlg, IDCANCEL);
            return;
        }
        if (!d.defExt.empty() && dot != std::string::npos) {
            std::string ext = file.substr(dot + 1);
            // The default extension is used as the mask here and the name's own extension as the
            // text.
            if (!platform::detail::MatchMask(d.defExt.c_str(), ext.c_str())) d.ofn->Flags |= OFN_EXTENSIONDIFFERENT;
        }
        Finish(d);
        return;
    }
    // Several files of the current folder: "folder\0name\0name\0\0".
    std::string result = d.folder;
    // Added as a character, since a zero inside a string literal would end it.
    result += '\0';
    for (const std::string& name : names) {
        if (d.ofn->Flags & OFN_FILEMUSTEXIST && !Exists(Combine(d.folder, name))) {
            Ask(d, Combine(d.folder, name) + "\nFile not found.\nCheck the file name and try again.", MB_OK);
            return;
        }
        result += name;
        result += '\0';
    }
    // The last name already brings one zero and Store adds the second, which ends the list. The
    // first name starts after the folder and its zero: at 8 for "T:\docs". No single extension
    // applies, so that offset is 0.
    if (!Store(d, result, static_cast<WORD>(d.folder.size() + 1), 0, names[0])) {
        lastError = FNERR_BUFFERTOOSMALL;
        EndDialog(d.dlg, IDCANCEL);
        return;
    }
    Finish(d);
}

// ---- The dialog ----

LRESULT CopyAnswer(const std::string& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (out && size > text.size()) {
        std::memcpy(out, text.c_str(), text.size() + 1);
    } else if (out && size > 0) {
        std::memcpy(out, text.data(), size - 1);
        out[size - 1] = 0;
    }
    return static_cast<LRESULT>(text.size() + 1);
}

// A dialog procedure's return value only says that the message was handled; the real answer goes
// through DWLP_MSGRESULT.
INT_PTR Answer(HWND dlg, LRESULT value) {
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, value);
    return TRUE;
}

// Passes the child dialog's messages to the caller's hook. It finds the dialog's state through the
// parent window, so DialogProc must store the pointer before the child is made.
INT_PTR CALLBACK HookChildProc(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam) {
    FileDialog* d = Of(GetParent(hook));
    if (!d || !d->ofn->lpfnHook) return FALSE;
    // The hook expects the caller's structure with this message.
    if (msg == WM_INITDIALOG) lParam = reinterpret_cast<LPARAM>(d->ofn);
    return static_cast<INT_PTR>(d->ofn->lpfnHook(hook, msg, wParam, lParam));
}

// Places the hook's child dialog below the controls and grows the dialog.
void MakeHookChild(FileDialog& d) {
    HWND child = nullptr;
    // The rewritten template is preferred; the one taken as given is used only when there is none.
    if (!d.hookTemplate.empty())
        child = CreateDialogIndirectParamA(d.hookInstance, reinterpret_cast<const DLGTEMPLATE*>(d.hookTemplate.data()),
                                           d.dlg, HookChildProc, reinterpret_cast<LPARAM>(d.ofn));
    else if (d.hookTemplateIn)
        child = CreateDialogIndirectParamA(d.hookInstance, d.hookTemplateIn, d.dlg, HookChildProc,
                                           reinterpret_cast<LPARAM>(d.ofn));
    // Without a child the dialog still works; d.hook stays null and Notify sends nothing.
    if (!child) return;
    d.hook = child;
    RECT client, own;
    GetClientRect(d.dlg, &client);
    GetWindowRect(child, &own);
    int cw = own.right - own.left, ch = own.bottom - own.top;
    // The child starts at the old bottom edge of the client area, so its height is what the dialog
    // has to gain.
    MoveWindow(child, 0, client.bottom, cw, ch, TRUE);
    RECT want{0, 0, std::max<LONG>(client.right, cw), client.bottom + ch};
    // Turns the wanted client area into a window size with frame and caption. The size must come
    // from here, because SetWindowPos works on the whole window.
    AdjustWindowRectEx(&want, static_cast<DWORD>(GetWindowLongA(d.dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(d.dlg, GWL_EXSTYLE)));
    SetWindowPos(d.dlg, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(child, SW_SHOWNA);
}

// Fills the controls once the window exists. The drive box has to be filled before Refresh, which
// selects the current drive in it; the hook's child comes last, when the dialog is complete.
void Init(FileDialog& d) {
    OPENFILENAMEA* ofn = d.ofn;
    if (ofn->lpstrTitle) SetWindowTextA(d.dlg, ofn->lpstrTitle);
    if (HWND types = GetDlgItem(d.dlg, cmb1)) {
        for (const Filter& f : d.filters)
            SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
        // Selecting from code sends no CBN_SELCHANGE, so OnTypeChange doesn't run here.
        SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(d.type), 0);
    }
    if (HWND drives = GetDlgItem(d.dlg, cmb2)) {
        for (char c = 'a'; c <= 'z'; ++c) {
            std::string root = std::string(1, c) + ":\\";
            // A letter that maps to no host folder is left out of the box.
            if (!platform::ToHostPath(root.c_str()).empty()) {
                std::string shown = std::string(1, c) + ":";
                SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
            }
        }
    }
    if (ofn->Flags & OFN_READONLY) CheckDlgButton(d.dlg, chx1, BST_CHECKED);
    SetDlgItemTextA(d.dlg, edt1, d.initialName.c_str());
    Refresh(d);
    if (d.explorer && (ofn->Flags & OFN_ENABLEHOOK)) MakeHookChild(d);
}

// Acts on the controls' notifications. TRUE means the control is one of the dialog's own, even
// when the particular code needs no action.
INT_PTR Command(FileDialog& d, WORD id, WORD code) {
    switch (id) {
    case IDOK: OnOk(d); return TRUE;
    case IDCANCEL: EndDialog(d.dlg, IDCANCEL); return TRUE;
    case pshHelp:
        if (code == BN_CLICKED) Notify(d, CDN_HELP);
        return TRUE;
    case lst1:
        if (code == LBN_SELCHANGE) OnFileSelection(d);
        if (code == LBN_DBLCLK) OnOk(d);
        return TRUE;
    case lst2:
        if (code == LBN_DBLCLK) {
            LRESULT k = SendDlgItemMessageA(d.dlg, lst2, LB_GETCURSEL, 0, 0);
            char name[MAX_PATH + 2];
            // The text's length includes the two brackets, so anything above 2 has a name inside.
            // The buffer has two extra bytes for them.
            if (k >= 0 && SendDlgItemMessageA(d.dlg, lst2, LB_GETTEXT, static_cast<WPARAM>(k),
                                              reinterpret_cast<LPARAM>(name)) > 2) {
                std::string folder(name + 1, std::strlen(name) - 2);  // without the brackets
                GoTo(d, Combine(d.folder, folder));
            }
        }
        return TRUE;
    case cmb1:
        if (code == CBN_SELCHANGE) OnTypeChange(d);
        return TRUE;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            LRESULT k = SendDlgItemMessageA(d.dlg, cmb2, CB_GETCURSEL, 0, 0);
            char drive[8];
            // An entry is exactly a letter and a colon; the slash added makes it the drive's root.
            if (k >= 0 && SendDlgItemMessageA(d.dlg, cmb2, CB_GETLBTEXT, static_cast<WPARAM>(k),
                                              reinterpret_cast<LPARAM>(drive)) == 2)
                GoTo(d, std::string(drive) + "\\");
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // In WM_INITDIALOG the state comes with the message, as DWLP_USER isn't set yet.
    FileDialog* d = msg == WM_INITDIALOG ? reinterpret_cast<FileDialog*>(lParam) : Of(dlg);
    if (!d) return FALSE;
    // An old-style hook has no child dialog: it sees the main dialog's own messages. An explorer
    // hook gets its messages through HookChildProc instead.
    LPOFNHOOKPROC oldHook = !d->explorer && (d->ofn->Flags & OFN_ENABLEHOOK) ? d->ofn->lpfnHook : nullptr;
    if (msg == WM_INITDIALOG) {
        // Stored before Init, which may create the hook's child, whose procedure looks the state
        // up here.
        SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
        d->dlg = dlg;
        Init(*d);
        SetFocus(GetDlgItem(dlg, edt1));
        if (oldHook) oldHook(dlg, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(d->ofn));
        // Sent when the controls are filled and the child exists, so the hook can already use the
        // CDM_ messages.
        Notify(*d, CDN_INITDONE);
        // FALSE keeps the focus set above; TRUE would let the system move it to the first control.
        return FALSE;
    }
    // The old-style hook comes first, and a nonzero answer keeps the message from the dialog.
    if (oldHook && oldHook(dlg, msg, wParam, lParam)) return TRUE;
    switch (msg) {
    case WM_COMMAND: return Command(*d, LOWORD(wParam), HIWORD(wParam));
    case CDM_GETSPEC: return Answer(dlg, CopyAnswer(Text(dlg, edt1), wParam, lParam));
    // Gives the path as it would be with the name field's present text; nothing is checked and no
    // extension is added.
    case CDM_GETFILEPATH: return Answer(dlg, CopyAnswer(Combine(d->folder, Trim(Text(dlg, edt1))), wParam, lParam));
    case CDM_GETFOLDERPATH: return Answer(dlg, CopyAnswer(d->folder, wParam, lParam));
    case CDM_SETCONTROLTEXT:
        SetDlgItemTextA(dlg, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
        return Answer(dlg, 0);
    case CDM_HIDECONTROL: ShowWindow(GetDlgItem(dlg, static_cast<int>(wParam)), SW_HIDE); return Answer(dlg, 0);
    case CDM_SETDEFEXT: d->defExt = lParam ? reinterpret_cast<const char*>(lParam) : ""; return Answer(dlg, 0);
    }
    return FALSE;
}

// ---- The template ----

std::u16string Wide(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

// Adds one control, placed in dialog units. The order of the calls is the tab order, and an
// accelerator in a label leads to the next control that takes the focus.
void AddItem(DialogTemplate& t, DWORD style, int x, int y, int cx, int cy, int id, WORD cls, const char* text) {
    DialogItemTemplate item;
    item.style = WS_CHILD | style;
    item.x = static_cast<int16_t>(x);
    item.y = static_cast<int16_t>(y);
    item.cx = static_cast<int16_t>(cx);
    item.cy = static_cast<int16_t>(cy);
    item.id = static_cast<WORD>(id);
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = cls;
    item.title.text = Wide(text);
    t.items.push_back(std::move(item));
}

std::vector<BYTE> MainTemplate(const FileDialog& d) {
    // The numbers by which a dialog template names the predefined window classes.
    enum : WORD { kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kList = 0x83, kCombo = 0x85 };
    DWORD flags = d.ofn->Flags;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
    t.pointSize = 8;
    t.faceName = u"MS Sans Serif";
    t.cx = 283;
    t.cy = 162;
    t.caption = Wide(d.save ? "Save As" : "Open");
    const DWORD v = WS_VISIBLE, tab = WS_TABSTOP;
    AddItem(t, v | SS_LEFT, 7, 8, 40, 8, stc4, kStatic, "Look &in:");
    AddItem(t, v | tab | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 50, 6, 60, 80, cmb2, kCombo, "");
    AddItem(t, v | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 116, 8, 160, 8, stc1, kStatic, "");
    // Extended selection goes with OFN_ALLOWMULTISELECT, the same flag by which OnFileSelection
    // chooses its messages.
    AddItem(t,
            v | tab | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY |
                ((flags & OFN_ALLOWMULTISELECT) ? DWORD{LBS_EXTENDEDSEL} : 0u),
            7, 20, 150, 84, lst1, kList, "");
    AddItem(t, v | tab | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 163, 20, 113, 84, lst2, kList, "");
    AddItem(t, v | SS_LEFT, 7, 110, 52, 8, stc3, kStatic, "File &name:");
    AddItem(t, v | tab | WS_BORDER | ES_AUTOHSCROLL, 60, 108, 150, 12, edt1, kEdit, "");
    AddItem(t, v | tab | BS_DEFPUSHBUTTON, 216, 107, 60, 14, IDOK, kButton, d.save ? "&Save" : "&Open");
    AddItem(t, v | SS_LEFT, 7, 128, 52, 8, stc2, kStatic, "Files of &type:");
    AddItem(t, v | tab | WS_VSCROLL | CBS_DROPDOWNLIST, 60, 126, 150, 80, cmb1, kCombo, "");
    AddItem(t, v | tab | BS_PUSHBUTTON, 216, 125, 60, 14, IDCANCEL, kButton, "Cancel");
    // Hidden and not left out, so Init and Store can use the box without asking whether it exists.
    AddItem(t, ((flags & OFN_HIDEREADONLY) ? 0u : v) | tab | BS_AUTOCHECKBOX, 60, 144, 100, 10, chx1, kButton,
            "&Read only");
    AddItem(t, ((flags & OFN_SHOWHELP) ? v : 0u) | tab | BS_PUSHBUTTON, 216, 143, 60, 14, pshHelp, kButton, "&Help");
    return WriteDialogTemplate(t);
}

// Reads the hook's template and makes it a child dialog; false when the
// template was asked for and is missing.
bool PrepareHookTemplate(FileDialog& d) {
    OPENFILENAMEA* ofn = d.ofn;
    // Only an explorer-style hook gets a child dialog; for all others there is nothing to prepare.
    if (!d.explorer || !(ofn->Flags & OFN_ENABLEHOOK)) return true;
    const void* data = nullptr;
    size_t size = 0;
    if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) {
        if (!ofn->hInstance) {
            lastError = CDERR_NOHINSTANCE;
            return false;
        }
        // A global memory block holding the template, or the template itself.
        if ((size = GlobalSize(ofn->hInstance)) != 0)
            data = GlobalLock(ofn->hInstance);
        else
            d.hookTemplateIn = reinterpret_cast<const DLGTEMPLATE*>(ofn->hInstance);
    } else if (ofn->Flags & OFN_ENABLETEMPLATE) {
        HRSRC res = FindResourceA(ofn->hInstance, ofn->lpTemplateName, RT_DIALOG);
        if (!res) {
            lastError = CDERR_FINDRESFAILURE;
            return false;
        }
        data = LockResource(LoadResource(ofn->hInstance, res));
        size = SizeofResource(ofn->hInstance, res);
        d.hookInstance = ofn->hInstance;
    }
    // When the hook brings no template this stays empty, and the hook still gets a child window to
    // receive its notifications.
    DialogTemplate t;
    if (data) {
        bool ok = ParseDialogTemplate(data, size, t);
        // Unlocked before the result is looked at, so a template that can't be parsed doesn't
        // leave the block locked.
        if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) GlobalUnlock(ofn->hInstance);
        if (!ok) {
            lastError = CDERR_NOTEMPLATE;
            return false;
        }
    } else if (d.hookTemplateIn) {
        return true;
    }
    // The extras live inside the dialog, whatever style their template had.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD |
              DS_CONTROL | WS_CLIPSIBLINGS;
    // Lets the Tab key move between the dialog's controls and those of the child.
    t.exStyle |= WS_EX_CONTROLPARENT;
    d.hookTemplate = WriteDialogTemplate(t);
    return true;
}

// Checks the caller's structure, works out the starting state, runs the modal dialog and turns its
// end into TRUE or FALSE. A failed check leaves its reason in lastError and shows no dialog.
BOOL Run(OPENFILENAMEA* ofn, bool save) {
    lastError = 0;
    // Both the older, shorter layout and the full structure are accepted by their size; any other
    // size is refused before further fields are read.
    if (!ofn || (ofn->lStructSize != kSystemStructSize && ofn->lStructSize != sizeof(OPENFILENAMEA))) {
        lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // Two bytes is the least that can take the needed size when the result doesn't fit.
    if (!ofn->lpstrFile || ofn->nMaxFile < 2) {
        lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        lastError = CDERR_NOHOOK;
        return FALSE;
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.explorer = ofn->Flags & OFN_EXPLORER;
    d.filters = ReadFilters(ofn->lpstrFilter);
    // The caller counts from 1, and 0 or a number too high is pulled into range: with three
    // filters 0 gives the first and 9 the third.
    d.type = d.filters.empty()
                 ? 0
                 : std::clamp<int>(static_cast<int>(ofn->nFilterIndex) - 1, 0, static_cast<int>(d.filters.size()) - 1);
    if (!d.filters.empty()) ofn->nFilterIndex = static_cast<DWORD>(d.type + 1);
    d.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    // The starting folder: the one given, else the initial name's, else the current one.
    std::string initial(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    std::string nameFolder = initial.find_first_of("\\/:") != std::string::npos ? FolderOf(initial) : std::string();
    char current[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    // The name's folder counts only when it exists, while the one given by the caller is taken
    // unchecked.
    std::string folder = ofn->lpstrInitialDir && *ofn->lpstrInitialDir ? ofn->lpstrInitialDir
                         : !nameFolder.empty() && IsFolder(nameFolder)
                             ? nameFolder
                             : std::string(current, n < sizeof current ? n : 0);
    d.folder = Normalize(folder);
    // An initial name that is itself a folder is opened, with the name field left empty. The test
    // for an empty name matters because combining it gives the folder itself, which would pass as
    // one.
    if (IsFolder(Combine(d.folder, initial)) && !initial.empty()) {
        d.folder = Combine(d.folder, initial);
    } else {
        d.initialName = nameFolder.empty() ? initial : NameOf(initial);
    }
    if (!PrepareHookTemplate(d)) return FALSE;
    std::vector<BYTE> main = MainTemplate(d);
    // Returns only when the dialog has ended, so the template and the state on this stack stay
    // valid throughout.
    INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(main.data()), ofn->hwndOwner,
                                        DialogProc, reinterpret_cast<LPARAM>(&d));
    if (r == -1) {
        lastError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    return r == IDOK ? TRUE : FALSE;
}

}  // namespace

}  // namespace platform::commdlg

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return platform::commdlg::Run(ofn, false); }

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return platform::commdlg::Run(ofn, true); }

// Holds the reason of the last dialog's failure until the next one starts; 0 after a success or a
// plain cancel.
DWORD CommDlgExtendedError() { return platform::commdlg::lastError; }
