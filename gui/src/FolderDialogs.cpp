#include "gui/FolderDialogs.h"

#include <cstring>

#include "core/Resources.h"
#include "core/SysStyles.h"
#include "gui/Gdi.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/modules.h"

namespace {

constexpr size_t kMaxPath = ComDlgOpen::kMaxPath;

// folder + "\" (when missing) + name.
std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + name;
}

}  // namespace

unsigned GetNameSuffixNumber(const char* path) {
    if (!path) return 0;
    const char* slash = strrchr(path, '\\');
    const char* base = slash ? slash + 1 : path;
    const char* underscore = strrchr(base, '_');
    if (!underscore) return 0;
    unsigned n = 0;
    for (const char* p = underscore + 1; *p >= '0' && *p <= '9'; ++p) n = n * 10 + static_cast<unsigned>(*p - '0');
    return n;
}

// --- The next file ---

NextFileDlg::NextFileDlg(const char* text, const char* caption_, std::string folder_, std::string fileName_)
    : MessageDialog(text, caption_, kBoxContinueCancel),
      field(this, kFieldId),
      folder(std::move(folder_)),
      fileName(std::move(fileName_)) {
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    item.cx = 150;
    item.cy = 12;
    item.id = kFieldId;
    item.windowClass = platform::TemplateName{true, 0x81, {}};
    static HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5));
    boxIcon = icon;
}

const platform::DialogItemTemplate* NextFileDlg::ExtraItem(int index) { return index == 0 ? &item : nullptr; }

int NextFileDlg::ExtraHeight(int) {
    if (!editHeight) {
        WindowDC dc(handle, StyleFontOf(&field));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc.dc, &tm);
        editHeight = tm.tmHeight;
    }
    return editHeight + 12;
}

void NextFileDlg::OnCreate() {
    MessageDialog::OnCreate();
    if (label.handle && field.handle) {
        RECT r;
        GetWindowRect(label.handle, &r);
        POINT topLeft{r.left, r.bottom};
        ScreenToClient(handle, &topLeft);
        MoveWindow(field.handle, topLeft.x, topLeft.y + 5, r.right - r.left, editHeight + 7, TRUE);
    }
    field.SetText(folder.c_str());
    if (sysStyles.warningBeep) MessageBeep(MB_ICONWARNING);
}

int NextFileDlg::OnCommand(int id) {
    if (id == kFieldId) {
        Browse();
        return 1;
    }
    if (id == IDOK || id == 6) {
        char text[1024] = "";
        field.GetText(text, sizeof text);
        std::string typed = text;
        // Refused rather than cut: the caller keeps 255 characters.
        if (JoinPath(typed, fileName).size() > kMaxPath) {
            MessageBeep(MB_ICONWARNING);
            return 1;
        }
        folder = typed;
    }
    return MessageDialog::OnCommand(id);
}

void NextFileDlg::Browse() {
    char text[1024] = "";
    field.GetText(text, sizeof text);
    const std::string start = JoinPath(text, fileName);
    if (start.size() > kMaxPath) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    char name[kMaxPath + 1];
    strcpy(name, start.c_str());
    const char* dot = strrchr(fileName.c_str(), '.');
    browseTitle = FormatResString(6681, fileName.c_str());
    ComDlgOpenN dialog(name, browseTitle.c_str(), std::string("*") + (dot ? dot : ""));
    if (!dialog.Run()) return;
    if (char* slash = strrchr(name, '\\')) {
        *slash = 0;
        field.SetText(name);
    }
}

ComDlgOpenN::ComDlgOpenN(char* name_, const char* title_, std::string mask_)
    : ComDlgOpen(name_, nullptr, title_, 2005), mask(std::move(mask_)) {}

void ComDlgOpenN::BuildFilter() {
    filter = " (" + mask + ")";
    filter.push_back('\0');
    filter += mask;
    filter.push_back('\0');
    filter.push_back('\0');
    defaultExt[0] = 0;
}

void ComDlgOpenN::SelectFilter(int index) {
    typeIndex = index + 1;
    if (HWND box = hookWindow ? GetDlgItem(hookWindow, kCheckId) : nullptr) EnableWindow(box, FALSE);
}

int AskNextFile(char* path, int stringId, const char* fileName) {
    const std::string full = path;
    const size_t slash = full.rfind('\\');
    std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash);
    std::string name = fileName ? fileName : slash == std::string::npos ? full : full.substr(slash + 1);
    const std::string text = FormatResString(stringId, name.c_str());
    std::string caption = LoadResString(stringId + 1);
    if (caption.size() > 79) caption.resize(79);
    NextFileDlg box(text.c_str(), caption.c_str(), folder, name);
    box.Execute();
    if (box.result != 6) return 0;
    const std::string joined = JoinPath(box.folder, name);
    if (joined.size() > kMaxPath) return 0;
    strcpy(path, joined.c_str());
    return 1;
}
