// Connecting volume files to the administration dialog's list: the open
// dialog with the selected volume's title, the folder a copy goes to, new
// volumes made by the wizard, and files attached in place or copied first.
#include <cstring>
#include <vector>

#include "CompressUpdates.h"
#include "LongCopy.h"
#include "NewVolumeDlg.h"
#include "VolumeStructure.h"
#include "admin/Archive.h"
#include "admin/SetupBaseDlg.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"
#include "gui/FolderDialogs.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/listbox.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

// Lets the user pick volume files and enters them in the list that dbaseStyles keeps.
// ConnectVolumes runs the open dialog, whose Copy and Create buttons leave flags that choose the
// path: CreateVolumeEntry for new files, or AddVolumeFile for existing ones, after
// DirVolumeCopyDialog has asked for a folder if they are to be copied. ArchiveVolumeTitle supplies
// the title shown as the selection moves. An Error caught for one file is shown on the spot, and
// the loop goes on with the next.
constexpr int kVolumeType = 30002;     // "Database volume", mask string 30003
constexpr int kAskReplace = 4012;      // "The file %s\nalready exist.\nReplace existing file?" (caption 4013)
constexpr uint32_t kPlainFile = 1;     // DetectArchiveType: no archive
constexpr uint32_t kConnectedFlags = kVolumeReadOnly | kVolumeWritable;
constexpr char kVolumeExtension[] = ".DB4";
constexpr uint32_t kPathSize = 260;

// Keeps the trailing backslash so that a name or mask can be appended directly: "C:\data\law.db4"
// gives "C:\data\", a bare "law.db4" an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file-name part of path with its extension replaced by ".DB4".
std::string VolumeFileName(const std::string& path) {
    // Only the last dot counts: "C:\in\law.old.arc" becomes "law.old.DB4".
    std::string name = FileNamePart(path.c_str());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + kVolumeExtension;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Steps to the archive's first entry and reads only its header, which is enough for the title.
// Having no entry is error 600, so callers must expect an Error.
std::string ArchiveVolumeTitle(const char* path) {
    Archive archive(path, 0);
    char member[archive_format::kNameSize];
    if (!archive.NextEntry(member)) ThrowError(600);
    uint8_t header[volume_format::kHeaderSize];
    archive.ReadExact(header, sizeof header);
    return VolumeTitleFromHeader(header);
}

// ---- BaseOpenDlg ----

namespace {
const int kVolumeTypes[] = {kVolumeType, 0};
}

BaseOpenDlg::BaseOpenDlg(char* name) : ComDlgOpen(name, kVolumeTypes, LoadResString(kCaption), kTemplate) {}

void BaseOpenDlg::FillStruct(OPENFILENAMEA* ofn) {
    ComDlgOpen::FillStruct(ofn);
    ofn->Flags |= OFN_ALLOWMULTISELECT;
}

UINT_PTR BaseOpenDlg::HookMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        // Read while the check box still exists; ConnectVolumes looks at compress after the dialog
        // has closed.
        compress = IsDlgButtonChecked(hwnd, kCompressId) == BST_CHECKED;
        const int id = LOWORD(wParam);
        if (id == kCopyId || id == kCreateId) {
            // Each button sets its own flag and clears the other, so the two exclude each other.
            copy = id == kCopyId;
            create = id == kCreateId;
            // Both end the run as OK does.
            if (HWND system = SystemDialog()) PostMessageA(system, WM_COMMAND, IDOK, 0);
            return 1;
        }
    }
    const UINT_PTR answer = ComDlgOpen::HookMessage(hwnd, msg, wParam, lParam);
    if (msg == WM_NOTIFY && reinterpret_cast<const OFNOTIFYA*>(lParam)->hdr.code == CDN_SELCHANGE) SelectionChanged();
    return answer;
}

void BaseOpenDlg::SelectionChanged() {
    HWND system = SystemDialog();
    if (!system || !hookWindow) return;
    HWND files = GetDlgItem(system, lst1);
    LRESULT k = SendMessageA(files, LB_GETCARETINDEX, 0, 0);
    // With multiple selection the caret can rest on a row that is not selected; LB_GETCURSEL is
    // asked then. If k is still negative, path stays empty and the title is blanked.
    if (k < 0 || SendMessageA(files, LB_GETSEL, WPARAM(k), 0) <= 0) k = SendMessageA(files, LB_GETCURSEL, 0, 0);
    std::string path;
    if (k >= 0) {
        char folder[kPathSize] = "", file[kPathSize] = "";
        GetDlgItemTextA(system, stc1, folder, sizeof folder);
        // LB_GETTEXT takes no buffer size, so the length is checked first: 259 characters and the
        // ending zero just fit, a longer name is left out.
        if (SendMessageA(files, LB_GETTEXTLEN, WPARAM(k), 0) < LRESULT(sizeof file))
            SendMessageA(files, LB_GETTEXT, WPARAM(k), reinterpret_cast<LPARAM>(file));
        path = folder;
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += file;
    }
    // Repeated notifications for the same file stop here, so it is not opened and read again.
    if (path == lastPath) return;
    lastPath = path;
    std::string title;
    try {
        if (!path.empty()) title = ArchiveVolumeTitle(path.c_str());
    } catch (const Error&) {
        // A header that cannot be read leaves the title out; the rest still shows.
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    // An empty title is put once.
    if (title.empty() && titleEmpty) return;
    titleEmpty = title.empty();
    SetDlgItemTextA(hookWindow, kTitleId, title.c_str());
}

// ---- DirVolumeCopyDialog ----

DirVolumeCopyDialog::DirVolumeCopyDialog(std::string& folder_)
    : Dialog(kTemplate), edit(this, kFolderId), folder(folder_) {}

void DirVolumeCopyDialog::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    edit.SetText(folder.c_str());
}

int DirVolumeCopyDialog::OnCommand(int id) {
    if (id != kFolderId) return Dialog::OnCommand(id);
    char chosen[256] = "";
    edit.GetText(chosen, sizeof chosen);
    if (ChooseFolder(chosen)) edit.SetText(chosen);
    return 1;
}

int DirVolumeCopyDialog::OnOK() {
    char text[256] = "";
    edit.GetText(text, sizeof text);
    // Writes through the constructor's reference into ConnectVolumes' own string. Without result
    // set, ConnectVolumes returns before any file is added.
    folder = text;
    result = 1;
    return Dialog::OnOK();
}

// ---- Connecting ----

void SetupBaseDlg::ConnectVolumes() {
    VolumeListChange changing;
    char name[ComDlgOpen::kMaxPath + 1];
    const std::string start = std::string(dbaseStyles.lastFolder ? dbaseStyles.lastFolder.get() : "") + "*.db4";
    snprintf(name, sizeof name, "%s", start.c_str());
    BaseOpenDlg dialog(name);
    const int type = dialog.Run();
    if (!type) return;
    std::vector<std::string> paths = dialog.chosen;
    // With chosen left empty the single path is in name; paths therefore has a front() for the
    // next line.
    if (paths.empty()) paths.push_back(name);
    dbaseStyles.lastFolder.reset(StrDup(FolderOf(paths.front()).c_str()));
    InvalidateRect(handle, nullptr, TRUE);
    try {
        if (dialog.create) {
            for (const std::string& path : paths) {
                // The inner try lets the loop go on after a refused or failed file; the outer one
                // would skip the remaining paths and the compression step.
                try {
                    CreateVolumeEntry(path.c_str());
                } catch (const ErrCancel&) {
                    // Cancelled by the user, or by a step that told the user: nothing to add.
                }
            }
        } else {
            char program[kPathSize];
            // The program folder is the default target. It is needed even when no copy was asked
            // for, because AddVolumeFile may still decide to copy.
            std::string folder = MakeProgramPath("", program, sizeof program);
            const int copy = dialog.copy || type != 1;
            if (copy) {
                DirVolumeCopyDialog target(folder);
                target.Execute();
                if (!target.result) return;
                if (!folder.empty() && folder.back() != '\\') folder += '\\';
            }
            for (size_t i = 0; i < paths.size(); ++i) {
                // Only the last file's changes are announced.
                VolumeListChanging = i + 1 == paths.size();
                AddVolumeFile(paths[i].c_str(), copy, folder);
                UpdateWindow(handle);
            }
        }
        if (dialog.compress) RunUpdateCompressDlg();
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}

// Clears the way for a new volume at path, first the listed entry, then the file, and enters the
// new one last in the list. Errors are shown here and become ErrCancel, so the caller moves on
// without a second message.
void SetupBaseDlg::CreateVolumeEntry(const char* path) {
    try {
        const uint16_t listed = dbaseStyles.FindEntry(path);
        myDataBase* database = AppDataBase();
        if (listed != kNoEntry) {
            const uint16_t at = dbaseStyles.VolumeIndexOfEntry(listed);
            if (at != kNoVolume && database) {
                // The volume leaves the database before its entry and file go. Note the two
                // indexes: at counts open volumes, listed counts entries.
                database->ReleaseSortKeys();
                database->RemoveVolume(at);
            }
            dbaseStyles.entries.RemoveEntry(listed);
            changed = 1;
            grid.Reload();
        }
        if (FileExists(path)) {
            if (!AskMessage(kAskReplace, 0, path)) throw ErrCancel();
            DeleteFileA(path);
        }
        // The place after the last volume without kVolumeUser, counted only now because
        // RemoveVolume shifts the indexes. Volumes plain, plain, user give 2; no database or only
        // user volumes give 0.
        uint16_t position = 0;
        for (uint32_t p = 0; database && p < database->VolumeCount(); ++p)
            if (!(database->GetVolume(p)->Flags() & kVolumeUser)) position = uint16_t(p + 1);
        if (!CreateNewVolumeFile(path)) throw ErrCancel();
        dbaseStyles.entries.Insert(dbaseStyles.entries.Count(), path, 0);
        changed = 1;
        dbaseStyles.AttachVolume(dbaseStyles.entries.Count() - 1, position, kNextNumber);
        grid.Reload();
    } catch (const Error& e) {
        ShowErrorBox(e);
        throw ErrCancel();
    }
}

void SetupBaseDlg::AddVolumeFile(const char* path, int copy, const std::string& folder) {
    std::string source = path;
    if (!strchr(FileNamePart(source.c_str()), '.')) source += kVolumeExtension;
    if (!copy) {
        try {
            File file;
            file.Open(source.c_str(), 1);
            // Only a plain file is connected in place. Any other type turns copying on, and folder
            // is then the caller's default.
            if (DetectArchiveType(file) != kPlainFile) copy = 1;
        } catch (const Error&) {
            // A file that cannot be opened here is connected as named: attaching it says what is wrong.
        }
    }
    std::string connected = source;
    if (copy) {
        const std::string target = folder + VolumeFileName(source);
        try {
            // An entry already listed under the target path goes first, so that the insertion
            // below does not list it twice.
            if (dbaseStyles.RemoveEntry(target.c_str())) {
                changed = 1;
                grid.Reload();
            }
        } catch (const Error& e) {
            ShowErrorBox(e);
            return;
        }
        // If the file already lies at the target there is nothing to copy, and it goes straight on
        // to be connected.
        if (!SameVolumePath(target.c_str(), source.c_str())) {
            dbaseStyles.entries.Insert(dbaseStyles.entries.Count(), target.c_str(), kConnectedFlags);
            const uint32_t added = dbaseStyles.entries.Count() - 1;
            // Inserted before the copy starts, so the list shows the file as incomplete meanwhile.
            // A failed or cancelled copy takes the entry out again by the index added.
            dbaseStyles.entries[added].state = DBvolRec::kIncomplete;
            grid.Reload();
            int copied = 0;
            try {
                copied = RunLongCopy(source.c_str(), target.c_str());
            } catch (const Error& e) {
                ShowErrorBox(e);
            } catch (const ErrCancel&) {
                // Cancelled by the user, or by a step that told the user: nothing to add.
            }
            if (!copied) {
                dbaseStyles.entries.RemoveEntry(added);
                grid.Reload();
                return;
            }
        }
        connected = target;
    }
    {
        DataBaseBusyCursor busy;
        try {
            // Both ways meet here: connected is the target path after a copy, otherwise the source
            // as named.
            dbaseStyles.MoveEntry(connected.c_str(), kAppend, kConnectedFlags);
        } catch (const Error& e) {
            ShowErrorBox(e);
        }
    }
    changed = 1;
    grid.Reload();
}
