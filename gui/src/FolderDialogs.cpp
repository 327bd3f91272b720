// Dialogs that name a folder rather than a file: NextFileDlg asking for the next part of an archive
// (AskNextFile), the "Update directory" prompt with its file browser, and DirTreeDialog with its PathTree of folders.
#include "gui/FolderDialogs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/Error.h"
#include "core/NameSuffix.h"
#include "core/Resources.h"
#include "core/SysStyles.h"
#include "database/app/AppDataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/VolumeFormat.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "platform/controls.h"
#include "platform/listbox.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/paint.h"
#include "platform/paths.h"
#include "platform/fonts.h"
#include "platform/modules.h"

namespace {

// Shared with ComDlgOpen, so a buffer of kMaxPath + 1 bytes here can hold whatever its Finish
// writes.
constexpr size_t kMaxPath = ComDlgOpen::kMaxPath;

// folder + "\" (when missing) + name.
std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the bare name and not "\name", so the result stays relative.
    std::string path = folder;
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + name;
}

}  // namespace

// The browse button's picture: this frame of the small-picture strip.
constexpr int kBrowseFrame = 2;

// --- The next file ---

NextFileDlg::NextFileDlg(const char* text, const char* caption_, std::string folder_, std::string fileName_)
    : MessageDialog(text, caption_, kBoxContinueCancel),
      field(this, kFieldId, &SmallPictures(), kBrowseFrame),
      folder(std::move(folder_)),
      fileName(std::move(fileName_)) {
    // Describes the folder field as an extra dialog item, handed over by ExtraItem. Its place and
    // size here are provisional; OnCreate moves it under the label.
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    item.cx = 150;
    item.cy = 12;
    item.id = kFieldId;
    // 0x81 is the predefined number of the edit control class in dialog templates.
    item.windowClass = platform::TemplateName{true, 0x81, {}};
    // Loaded by the first box and shared by all later ones.
    static HICON icon = LoadAppIcon(MAKEINTRESOURCEA(5));
    boxIcon = icon;
}

const platform::DialogItemTemplate* NextFileDlg::ExtraItem(int index) { return index == 0 ? &item : nullptr; }

// Room for the field below the message. The font is measured once and kept in editHeight, which
// OnCreate uses too. The 12 is the gap of 5 above the field plus the 7 its frame adds to a
// letter's height: a 16 pixel font asks for 28, a gap of 5 and a field of 23. Change these numbers
// together with those in OnCreate.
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
    // The label's size is known only after the base has created the controls. Its rectangle comes
    // in screen coordinates, while MoveWindow expects those of the parent's client area. The
    // field's height relies on ExtraHeight having run before.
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
        // The length is tested with the file name joined on, as AskNextFile will do. Returning
        // here without calling the base leaves the box open with the typed text, and folder keeps
        // its old value.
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

// Lets the user find the file itself but keeps just its folder; the name that was picked is
// dropped, since AskNextFile joins on the one it asked for.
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
    // The mask is the last extension of the wanted file: "arc.002" gives "*.002", and a name
    // without a dot gives "*".
    ComDlgOpenN dialog(name, browseTitle.c_str(), std::string("*") + (dot ? dot : ""));
    if (!dialog.Run()) return;
    // "C:\x.002" leaves "C:", to which JoinPath later adds the backslash again.
    if (char* slash = strrchr(name, '\\')) {
        *slash = 0;
        field.SetText(name);
    }
}

ComDlgOpenN::ComDlgOpenN(char* name_, const char* title_, std::string mask_)
    : ComDlgOpen(name_, nullptr, title_, 2005), mask(std::move(mask_)) {}

// The dialog has no type list, so its one type is built from the mask: "*.002" gives " (*.002)",
// NUL, "*.002" and the closing NULs.
void ComDlgOpenN::BuildFilter() {
    filter = " (" + mask + ")";
    filter.push_back('\0');
    filter += mask;
    filter.push_back('\0');
    filter.push_back('\0');
    defaultExt[0] = 0;
}

// Replaces the base's lookup of type ids, as there are none here. The check box stays disabled and
// the default extension empty.
void ComDlgOpenN::SelectFilter(int index) {
    typeIndex = index + 1;
    if (HWND box = hookWindow ? GetDlgItem(hookWindow, kCheckId) : nullptr) EnableWindow(box, FALSE);
}

// Asks for the folder of the next part and rewrites path in place, so the buffer needs kMaxPath +
// 1 bytes. With "D:\a\x.001" and fileName "x.002" the box starts at "D:\a"; if the user types
// "E:\", path becomes "E:\x.002" and the answer is 1. A null fileName asks for path's own name
// again. On 0 path is unchanged. The message is string stringId and the caption is the next one.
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

// --- The folder tree ---

namespace {


// A file-system name (UTF-8) as the program shows it (Windows-1251); bytes
// that are no UTF-8 are kept.
std::string DisplayName(const std::string& name) {
    std::u16string wide;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        char32_t u = 0;
        size_t n = 0;
        if (c < 0x80) {
            u = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < name.size() && (name[i + 1] & 0xC0) == 0x80) {
            u = static_cast<char32_t>((c & 0x1F) << 6 | (name[i + 1] & 0x3F));
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < name.size() && (name[i + 1] & 0xC0) == 0x80 &&
                   (name[i + 2] & 0xC0) == 0x80) {
            u = static_cast<char32_t>((c & 0x0F) << 12 | (name[i + 1] & 0x3F) << 6 | (name[i + 2] & 0x3F));
            n = 3;
        } else {
            // One bad, cut-off or four-byte sequence gives back the whole name as it was, never a
            // half-converted one.
            return name;
        }
        wide.push_back(static_cast<char16_t>(u));
        i += n;
    }
    std::string out(wide.size() + 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr);
    // Counts on the system's ANSI code page using one byte for a character; the spare byte
    // allocated above is cut off here.
    out.resize(wide.size());
    return out;
}

// Case-insensitive order of shown names (Windows-1251 letters included).
int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(platform::ToUpper1251(a[i]));
        const auto y = static_cast<unsigned char>(platform::ToUpper1251(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

// The tree is kept as a flat list in display order: a row's number is its index in entries, level
// is its depth, and a folder's children follow it directly. A name ends with a backslash, so names
// can be joined into a path as they are. The list starts with the drives present at this moment,
// all at the same level.
PathTree::PathTreeCol::PathTreeCol(PathTree* tree) : GridCol(tree, 0), pictures(109, 6) {
    flags |= kStretch;
    vertLine = 0;
    horzLine = 0;
    const DWORD drives = GetLogicalDrives();
    for (int n = 0; n < 26; ++n) {
        // Bit 0 stands for A:, so a mask of 0x0C gives C: and D:.
        if (!(drives & (1u << n))) continue;
        DirDescr e;
        e.name = std::string(1, static_cast<char>('A' + n)) + ":\\";
        e.display = e.name;
        switch (GetDriveTypeA(e.name.c_str())) {
        case DRIVE_REMOVABLE: e.picture = 0; break;
        case DRIVE_REMOTE: e.picture = 3; break;
        case DRIVE_CDROM: e.picture = 2; break;
        // Fixed disks share this picture with drives of unknown kind. Numbers 0 to 3 are for
        // drives; 4 and 5 are the two states of a folder, which Toggle swaps.
        default: e.picture = 1; break;
        }
        entries.push_back(std::move(e));
    }
}

int PathTree::PathTreeCol::CellHeight(int row) {
    if (row < 0 || row >= static_cast<int>(entries.size())) return 0;
    pictures.Load();
    const DirDescr& e = entries[static_cast<size_t>(row)];
    // The width left for text must match what DrawCell leaves: its 12 before the picture, 2 after
    // it and 1 on either side of the text make the 16. At level 2, in a column of 200 with a
    // picture of 16, that is 200 - 16 - 16 - 16 = 152. If the two disagree, long names wrap
    // differently from how they were measured and are clipped.
    const int width = std::max(10, Width() - static_cast<int>(e.level) * 8 - pictures.frameWidth - 16);
    RECT r{0, 0, width, 0};
    WindowDC dc(grid->handle, grid->Font());
    DrawTextA(dc.dc, e.display.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // A row is never lower than its picture, with one pixel above and one below.
    return std::max(static_cast<int>(r.bottom - r.top), pictures.height) + 2;
}

int PathTree::PathTreeCol::DrawCell(HDC dc, int row, const RECT& cell, const RECT&, HBRUSH brush) {
    FillRect(dc, &cell, brush);
    if (row < 0 || row >= static_cast<int>(entries.size())) return 1;
    const DirDescr& e = entries[static_cast<size_t>(row)];
    pictures.Load();
    const int left = cell.left + static_cast<int>(e.level) * 8 + 12;
    RECT pic{left, cell.top + 1, left + pictures.frameWidth, cell.top + 1 + pictures.height};
    pictures.Draw(dc, pic, e.picture, 0);
    RECT text{pic.right + 2, cell.top, std::max(static_cast<int>(cell.right), static_cast<int>(pic.right) + 12),
              cell.bottom};
    const bool current = row == grid->currentRow;
    if (current) {
        HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
        // The text is measured first so that the highlight covers the name and not the whole row;
        // it stops at the cell's edge.
        RECT measured{text.left + 1, text.top + 1, text.right - 1, text.bottom - 1};
        DrawTextA(dc, e.display.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        RECT back{text.left, text.top, std::min(text.right, measured.right + 1), text.bottom};
        FillRect(dc, &back, highlight);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(current ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT inner{text.left + 1, text.top + 1, text.right - 1, text.bottom - 1};
    DrawTextA(dc, e.display.c_str(), -1, &inner, DT_WORDBREAK | DT_NOPREFIX);
    return 1;
}

PathTree::PathTree(Window* owner_, int id) : Grid(owner_, id), column(this) {
    columnCount = 1;
    // The column has already listed the drives when this runs. rowCount is a copy of the list's
    // size and must be set again whenever entries changes.
    rowCount = static_cast<int>(column.entries.size());
}

void PathTree::OnDoubleClicked() { Toggle(currentRow); }

// Walks upwards and puts each nearest row of a smaller level in front: below "C:\" and "Docs\",
// the row "Old\" gives "C:\Docs\Old\". The result ends with a backslash, which Toggle relies on
// for its search mask. A row outside the list gives an empty path.
std::string PathTree::PathOf(int row) {
    auto& entries = column.entries;
    if (row < 0 || row >= static_cast<int>(entries.size())) return {};
    std::string path = entries[static_cast<size_t>(row)].name;
    unsigned level = entries[static_cast<size_t>(row)].level;
    for (int i = row - 1; i >= 0 && level > 0; --i) {
        if (entries[static_cast<size_t>(i)].level < level) {
            path = entries[static_cast<size_t>(i)].name + path;
            level = entries[static_cast<size_t>(i)].level;
        }
    }
    return path;
}

// Opens or closes a row. Rows of a deeper level right below it mean it is open, and all of them
// are removed, so folders opened further down are forgotten. Otherwise its subfolders are read
// from the disk again, which picks up changes made in the meantime.
void PathTree::Toggle(int row) {
    auto& entries = column.entries;
    if (row < 0 || row >= static_cast<int>(entries.size())) ThrowError(kErrInternal, row, "PathTree");
    const auto at = static_cast<size_t>(row);
    if (entries[at].picture == 4)
        entries[at].picture = 5;
    else if (entries[at].picture == 5)
        entries[at].picture = 4;
    // Stops at the first row that is not deeper, so end is one past the whole subtree and equals
    // at + 1 when nothing is open.
    size_t end = at + 1;
    while (end < entries.size() && entries[end].level > entries[at].level) ++end;
    if (end > at + 1) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at + 1), entries.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
        const std::string path = PathOf(row);
        std::vector<PathTreeCol::DirDescr> found;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA((path + "*.*").c_str(), &data);
        // A drive without a disk or a folder that may not be read just adds no rows.
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
                const std::string name = data.cFileName;
                if (name == "." || name == "..") continue;
                PathTreeCol::DirDescr e;
                // The real name is kept for paths and the converted one for showing and sorting,
                // as the converted form might not be found on the disk.
                e.name = name + "\\";
                e.display = DisplayName(name);
                e.level = entries[at].level + 1;
                e.picture = 4;
                // The new rows are kept sorted while they are read; lower_bound works only as long
                // as each insertion uses this same order.
                auto place = std::lower_bound(found.begin(), found.end(), e, [](const auto& a, const auto& b) {
                    return CompareNoCase(a.display, b.display) < 0;
                });
                // Names that look the same apart from case appear once, and the first one found
                // stays.
                if (place != found.end() && CompareNoCase(place->display, e.display) == 0) continue;
                found.insert(place, std::move(e));
            } while (FindNextFileA(search, &data));
            FindClose(search);
        }
        // Inserted after the search is over, so entries[at] stays valid throughout the loop.
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at + 1), found.begin(), found.end());
    }
    rowCount = static_cast<int>(entries.size());
    // Before the window exists only the list and its count change.
    if (handle) {
        ClampPositions();
        Refresh();
    }
}

DirTreeDialog::DirTreeDialog(char* folder_) : Dialog(kTemplate), tree(this, kTreeId), folder(folder_) {}

// The caller's buffer needs kMaxPath + 1 bytes. With no row selected, or a path that is too long,
// it is left alone and the base isn't called, so the dialog isn't closed. The path handed back
// ends with a backslash.
int DirTreeDialog::OnOK() {
    const std::string path = tree.PathOf(tree.currentRow);
    if (path.empty() || path.size() > kMaxPath) {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    strcpy(folder, path.c_str());
    result = 1;
    return Dialog::OnOK();
}

// Answers 1 when OnOK stored a path; after any other ending folder is as the caller passed it.
int ChooseFolder(char* folder) {
    DirTreeDialog dialog(folder);
    dialog.Execute();
    return dialog.result;
}

// --- The update folder ---

ComDlgOpenP::ComDlgOpenP(char* name_, const int* types_, const char* title_, int templateId, int textId_)
    : ComDlgOpen(name_, types_, title_, templateId), textId(textId_) {}

// The base call has to come first, because it sets the window that SystemDialog starts from.
void ComDlgOpenP::OnCreate() {
    ComDlgOpen::OnCreate();
    HWND system = SystemDialog();
    if (!system) return;
    if (textId) SetDlgItemTextA(system, stc3, LoadResString(textId));
    if (HWND nameField = GetDlgItem(system, edt1)) {
        RECT r;
        GetWindowRect(nameField, &r);
        // Hidden but kept: the system still takes its answer from this field, and HookMessage
        // writes to it.
        ShowWindow(nameField, SW_HIDE);
        // The file list takes the name field's place.
        if (HWND list = GetDlgItem(system, lst1)) {
            RECT l;
            GetWindowRect(list, &l);
            // The list grows upwards and its lower edge stays. With the list from 60 to 200 and
            // the field at 30, it ends up at 30 with a height of 170.
            POINT top{l.left, std::min(r.top, l.top)};
            ScreenToClient(system, &top);
            MoveWindow(list, top.x, top.y, l.right - l.left, l.bottom - std::min(r.top, l.top), TRUE);
        }
    }
}

// The base acts first; after a change of type the "_" that Run started with is put back in the
// hidden field, so that OK still has a name to answer with.
UINT_PTR ComDlgOpenP::HookMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const UINT_PTR answer = ComDlgOpen::HookMessage(hwnd, msg, wParam, lParam);
    HWND system = SystemDialog();
    if (msg == WM_NOTIFY && system && reinterpret_cast<const OFNOTIFYA*>(lParam)->hdr.code == CDN_TYPECHANGE)
        SetDlgItemTextA(system, edt1, "_");
    return answer;
}

int ComDlgOpenP::Run() {
    std::string start = name;
    if (start.empty() || start.back() != '\\') start += '\\';
    start += '_';
    if (start.size() > kMaxPath) {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    // FillStruct shortens name to the part without its folder, so a cancelled dialog has to put
    // the caller's text back from this copy.
    const std::string before = name;
    strcpy(name, start.c_str());
    const int type = ComDlgOpen::Run();
    if (type) {
        if (char* slash = strrchr(name, '\\')) *slash = 0;
    } else {
        strcpy(name, before.c_str());
    }
    return type;
}

namespace {
UpdateHeaderReader updateHeaderReader = nullptr;
}

// Words start at byte 50, low byte first: word 1 is bytes 52 and 53, and 34 12 in hexadecimal
// reads as 0x1234. A number outside the header gives 0.
uint16_t UpdateHeader::GetWord(int n) const {
    const size_t at = 50 + static_cast<size_t>(n) * 2;
    if (n < 0 || at + 1 >= kSize) return 0;
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void SetUpdateHeaderReader(UpdateHeaderReader reader) { updateHeaderReader = reader; }

// The header is reset first, so without an installed reader the caller gets a fresh one and not
// the remains of an earlier file.
void ReadUpdateHeader(const char* path, UpdateHeader& header) {
    header = UpdateHeader{};
    if (updateHeaderReader) updateHeaderReader(path, header);
}

ComDlgOpenUPD::ComDlgOpenUPD(char* name_, const int* types_, const char* title_, int templateId, int textId_)
    : ComDlgOpenP(name_, types_, title_, templateId, textId_), label(this, kExtraLabelId) {}

void ComDlgOpenUPD::ShowLabel(const std::string& text) {
    // Remembered even without a label window; Step uses it to avoid clearing an empty label again
    // and again.
    emptyLabel = text.empty();
    if (label.handle) label.SetText(text.c_str());
}

// Finds the volume an update file belongs to by its number and gives that volume's title, followed
// by the update's number if there is one. Any miss, and any Error thrown on the way, gives an
// empty text, so a damaged or foreign file in the list doesn't disturb the browsing.
std::string ComDlgOpenUPD::LabelFor(const std::string& path) {
    try {
        const size_t slash = path.rfind('\\');
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        // The volume's number follows the update file's first character.
        if (file.size() < 2 || !isdigit(static_cast<unsigned char>(file[1]))) return {};
        unsigned long number = 0;
        size_t digits = 1;
        // Starts behind the first character and takes at most nine digits, so the number can't
        // overflow 32 bits. "u12.003" gives 12.
        while (digits < file.size() && isdigit(static_cast<unsigned char>(file[digits])) && digits < 10)
            number = number * 10 + static_cast<unsigned long>(file[digits++] - '0');
        DataBase* database = AppDataBase();
        if (!database || database->VolumeCount() < 2) return {};
        DataBaseVolume* found = nullptr;
        // The last volume is the user's own, which takes no updates.
        for (uint32_t i = 0; i + 1 < database->VolumeCount() && !found; ++i) {
            DataBaseVolume* volume = database->GetVolume(i);
            if (!volume || !volume->Name()) continue;
            const char* vname = volume->Name();
            // Volume names may use either kind of slash, so the base name is what follows the last
            // of both.
            const char* base = strrchr(vname, '\\');
            base = base ? base + 1 : vname;
            if (const char* unix = strrchr(base, '/')) base = unix + 1;
            if (!isdigit(static_cast<unsigned char>(*base))) continue;
            unsigned long own = 0;
            for (int k = 0; k < 10 && isdigit(static_cast<unsigned char>(base[k])); ++k)
                own = own * 10 + static_cast<unsigned long>(base[k] - '0');
            // Compared as numbers, so leading zeros make no difference: "007" matches 7.
            if (own == number) found = volume;
        }
        if (!found) return {};
        UpdateHeader header;
        ReadUpdateHeader(path.c_str(), header);
        unsigned update = header.GetWord(1);
        // The number in the file's name is used when both words of the header are 0. If only word
        // 1 is 0, the title is shown without an update number.
        if (header.GetWord(0) == 0 && update == 0) update = GetNameSuffixNumber(path.c_str());
        // Reads just as far as the end of the title, not the whole volume.
        uint8_t head[volume_format::kOffTitle + volume_format::kTitleSize] = {};
        DataBaseVolumeIO io(found, 0, static_cast<uint32_t>(sizeof head));
        io.ReadAt(head, static_cast<uint32_t>(sizeof head));
        char title[volume_format::kTitleSize + 1] = "";
        DataBaseVolume::TitleFromHeader(head, title);
        std::string text = title;
        if (update) text += FormatResString(6632, update);
        return text;
    } catch (const Error&) {
        return {};
    }
}

// Compares the selected line with lastPath and works out a new label when it has changed, because
// LabelFor reads from the volume and the update file. It can be called as often as wished for the
// same selection.
int ComDlgOpenUPD::Step() {
    HWND system = SystemDialog();
    if (!system) return 0;
    const LRESULT selected = SendDlgItemMessageA(system, lst1, LB_GETCURSEL, 0, 0);
    if (selected < 0) {
        if (!emptyLabel) ShowLabel({});
        // Forgetting the path makes the same file get its label again when it is selected once
        // more.
        lastPath.clear();
        return 0;
    }
    char folderText[1024] = "";
    GetDlgItemTextA(system, stc1, folderText, sizeof folderText);
    const LRESULT length = SendDlgItemMessageA(system, lst1, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    // The length comes without the closing NUL, hence the extra byte, and an error answer counts
    // as 0.
    std::string file(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    SendDlgItemMessageA(system, lst1, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(file.data()));
    file.resize(strlen(file.c_str()));
    const std::string path = JoinPath(folderText, file);
    if (path.size() > kMaxLabelPath) {
        if (!emptyLabel) ShowLabel({});
        lastPath.clear();
        return 0;
    }
    if (path == lastPath) return 0;
    lastPath = path;
    ShowLabel(LabelFor(path));
    return 0;
}

// The caller's folder and flag are kept as pointers and must outlive the dialog. They are written
// in OnOK alone, so cancelling changes neither. deleteFlag may be null.
DlgPath::DlgPath(char* folder_, int* deleteFlag_)
    : Dialog(kTemplate),
      check(this, kDeleteId),
      label(this, 200),
      field(this, kFieldId, &SmallPictures(), kBrowseFrame),
      folder(folder_),
      deleteFlag(deleteFlag_) {}

void DlgPath::OnCreate() {
    Dialog::OnCreate();
    field.SetText(folder);
    check.SetCheck(deleteFlag && *deleteFlag ? 1 : 0);
    CenterWindow(handle);
}

int DlgPath::OnOK() {
    char text[1024] = "";
    field.GetText(text, sizeof text);
    std::string path = text;
    // The empty test must come first, since back() may not be called on an empty string.
    if (path.empty() || path.back() != '\\') path += '\\';
    // The added backslash counts too, so a path that fits as typed can still be refused. Nothing
    // has been written to the caller at this point.
    if (path.size() > kMaxPath) {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    strcpy(folder, path.c_str());
    if (deleteFlag) *deleteFlag = check.GetCheck();
    result = 1;
    return Dialog::OnOK();
}

void DlgPath::OnCancel() {
    result = 0;
    Dialog::OnCancel();
}

int DlgPath::OnCommand(int id) {
    if (id != kFieldId) return Dialog::OnCommand(id);
    // Exactly the size that ComDlgOpenP may fill, as it works directly in this buffer.
    char text[kMaxPath + 1] = "";
    field.GetText(text, sizeof text);
    // The closing zero is what BuildFilter and TypeId stop at.
    static const int kUpdateTypes[] = {30032, 30022, 30020, 0};
    const std::string title = LoadResString(6501);
    ComDlgOpenUPD browse(text, kUpdateTypes, title.c_str(), 2006, 6503);
    // Any chosen type is a nonzero answer. After a cancel the field keeps what the user had typed.
    if (browse.Run()) {
        field.SetText(text);
        field.ClearModified();
    }
    return 1;
}

// Answers 1 when the user confirmed; folder, which needs kMaxPath + 1 bytes, then ends with a
// backslash.
int AskUpdateDirectory(char* folder, int* deleteFlag) {
    DlgPath dialog(folder, deleteFlag);
    dialog.Execute();
    return dialog.result;
}
