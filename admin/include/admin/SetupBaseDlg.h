// "Database contents" (dialog 11): the volume list of the application's
// database with its grid, and the commands that connect, create, detach,
// reorder and maintain the listed volumes. Changes of the set take effect
// at once; the shared list "tavrix.cfb" is written when the dialog closes
// after a change.
//
// An entry's state in the grid: 0 attached, 1 attach failed (its error
// text on the second line), 2 an unfinished copy, 3 taken out for a
// maintenance command (kInSetup).
//
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "admin/StructureDlg.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/FileDialog.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"

class DataBaseVolume;
class MenuCfg;
class SetupBaseDlg;

namespace setup_base {
constexpr uint16_t kInSetup = 3;       // entry state during a maintenance command
constexpr int kStatePictures = 106;    // state pictures: 0 copy, 2 error, 3 settings
constexpr int kFlagPictures = 104;     // 1 writable, 2 read-only, 3 update permitted
constexpr int kMenu = 112, kCopyMenu = 113;
constexpr int32_t kStateText = 6689;   // + state: "ERROR !!!", "Install", "Database settings"
}  // namespace setup_base

// 1 while the administration dialog runs.
extern int32_t DataBaseSetupOpen;
// 1 while a command of the dialog changes the database set: every change of
// the set is then announced as a change of the volume-list settings.
extern int32_t VolumeListChanging;

// Sets VolumeListChanging for a scope (on 0 it stays as it was); clears it
// on every exit.
class VolumeListChange {
public:
    explicit VolumeListChange(int on = 1);
    ~VolumeListChange();
    VolumeListChange(const VolumeListChange&) = delete;
    VolumeListChange& operator=(const VolumeListChange&) = delete;

private:
    int on;
};

// The picture strips and menus of the grid.
Bitmap& StatePictures();
Bitmap& FlagPictures();

class BaseGrid : public Grid {
public:
    class CurCol : public PictCol {
    public:
        explicit CurCol(BaseGrid* grid);
        int FrameOf(int row) override;
    };
    class StateCol : public PictCol {
    public:
        explicit StateCol(BaseGrid* grid);
        int FrameOf(int row) override;
    };
    class NameCol : public TextCol {
    public:
        explicit NameCol(BaseGrid* grid);
        const char* Text(int row) override;
        // Takes what the other columns leave: its paths are shortened to fit.
        void GetWidthLimits(int* min, int* max) override;
        int DragOp(int op, int a, int b) override;
        // Moves entry from before to (and its volume when both are attached).
        void MoveVolume(int from, int to);
    };
    class ROcol : public ClickPictCol {
    public:
        explicit ROcol(BaseGrid* grid);
        int FrameOf(int row) override;
        void Toggle(int row) override;
    };
    class UPDcol : public ClickPictCol {
    public:
        explicit UPDcol(BaseGrid* grid);
        int FrameOf(int row) override;
        void Toggle(int row) override;
    };

    BaseGrid(SetupBaseDlg* dialog, int id);
    void OnCreate() override;
    // The paths are shortened anew for the new width.
    void OnResize() override;
    // The row count anew from the list, the texts dropped, repainted.
    void Reload();
    // The row under the point becomes current: menu 113 for an unfinished
    // copy, else 112; none outside the rows.
    MenuCfg* GetContextMenu(int x, int y) override;
    // The name column's text of a row (built on first use).
    const std::string& RowText(int row);

    SetupBaseDlg* dialog;
    std::vector<std::string> texts;  // per row; empty: not built
    CurCol current{this};
    StateCol state{this};
    NameCol name{this};
    ROcol readOnly{this};
    UPDcol update{this};
};

// The text of the name column for an entry: the volume's title ("???"
// when unreadable) or the state's text and error, then the path shortened
// from the left until fits accepts it.
std::string VolumeRowText(uint32_t entry, const std::function<bool(const std::string&)>& fits);

class SetupBaseDlg : public Dialog {
public:
    static constexpr int kTemplate = 11;
    static constexpr int kGridId = 1101, kUpdateFolder = 1102, kDisconnect = 1702, kUserFolders = 1704;
    enum Command : int {
        kAttributes = 2320, kStructure = 2321, kReindex = 2325, kContinueCopy = 2326, kDetach = 2327,
        kCopyStructure = 2328
    };

    SetupBaseDlg();
    void OnCreate() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void UpdateButtons();
    void DetachCurrent();
    // The connect dialog and what it chose.
    void ConnectVolumes();
    // Create mode: a new volume file at path by the wizard, listed and
    // attached. ErrCancel when the user or the wizard refused.
    void CreateVolumeEntry(const char* path);
    // Copies (when asked or when path is an archive) into folder, then lists
    // and attaches the file with flags 3 at the end.
    void AddVolumeFile(const char* path, int copy, const std::string& folder);

    // The maintenance commands on a row.
    void EditAttributes(int row);
    void EditStructure(int row, bool copy);
    void RebuildIndexes(int row);
    void ContinueCopy(int row);
    // A maintenance command's entry shown in state 3, its volume about to
    // leave the set.
    void TakeOut(uint32_t index);
    // work on the entry's file opened alone (errors shown), then the entry
    // attached again at at (where its place maps to when not attached).
    void WorkAlone(uint32_t index, uint16_t at, const std::function<void(DataBaseVolume&)>& work);

    // The current row, -1 without rows.
    int CurrentRow() const;
    // Whether any document of the application's database is locked.
    static bool DocumentsLocked();

    // Push buttons whose clicks reach the dialog as its commands (a plain
    // Button keeps its notifications to itself).
    class CommandButton : public Button {
    public:
        using Button::Button;
        int OnNotify(int) override { return 0; }
    };

    BaseGrid grid;
    CommandButton disconnect, userFolders, updateFolder;
    int changed = 0;
};

// The connect dialog: several files, template 2004 under the system's
// controls (the selected volume's title in 1601, "Compress update files"
// 1000, "&Copy" 1704 and "&Create" 1702, which end it as OK).
class BaseOpenDlg : public ComDlgOpen {
public:
    static constexpr int kTemplate = 2004, kTitleId = 1601, kCompressId = 1000, kCopyId = 1704, kCreateId = 1702;
    static constexpr int kCaption = 9112;

    explicit BaseOpenDlg(char* name);
    void FillStruct(OPENFILENAMEA* ofn) override;
    UINT_PTR HookMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Shows the title of the selected file when it changed.
    void SelectionChanged();

    int copy = 0, create = 0, compress = 0;
    std::string lastPath;
    int titleEmpty = 1;
};

// The title of the volume an archive or volume file holds (its first
// member's header). Errors: those of the archive, 600 for no volume.
std::string ArchiveVolumeTitle(const char* path);

// "Каталог, куда копировать том" (dialog 2015): the target folder in 101,
// whose button chooses a folder.
class DirVolumeCopyDialog : public Dialog {
public:
    static constexpr int kTemplate = 2015, kFolderId = 101;
    explicit DirVolumeCopyDialog(std::string& folder);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    ButtonEdit edit;
    std::string& folder;
    int result = 0;
};

// "Database volume attributes" (dialog 13): the path (1501, browsing with
// the save dialog), edit (1201), update (1202) and start-up script (1203)
// permissions; all three disabled for a file opened read-only.
class SetupVolumeDlg : public Dialog {
public:
    static constexpr int kTemplate = 13, kPathId = 1501, kEditId = 1201, kUpdateId = 1202, kScriptId = 1203;
    static constexpr int kBrowseTitle = 9022, kBrowseTemplate = 2001;

    SetupVolumeDlg(uint32_t entry, int fileReadOnly);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    ButtonEdit path;
    CheckBox edit, update, script;
    uint32_t entry;
    int fileReadOnly;
    int applied = 0;
};

// Runs the dialog (the shell's 2301 and the database's start-up): the
// document windows must agree to close; after a change the list is written
// and the application reloads its database view.
void RunSetupBaseDlg();

// 1704 runs the user's folder setup, registered by the user materials;
// it sets *changed when it changed anything.
using UserSetupRunner = void (*)(int* changed);
void SetUserSetupRunner(UserSetupRunner runner);

// Fills the shell's 2301, the database's setup and volume-list hooks.
void RegisterSetupBaseDlg();
