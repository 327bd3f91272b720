// Dialogs in which the user names a folder rather than a file: the prompt for
// the next file of a multi-part archive (a message box with an editable
// folder), the "Update directory" prompt with its browser of update files,
// and the "Select folder" dialog with its tree of drives and folders.
//
// Paths are joined in growable strings; a result longer than the 255
// characters callers keep is refused (the box beeps and stays open).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/IdleLoop.h"
#include "gui/Bitmap.h"
#include "gui/Edit.h"
#include "gui/Grid.h"
#include "gui/FileDialog.h"
#include "gui/MessageDialog.h"

// The message box of AskNextFile: the text, then the folder in a field with
// a browse button.
class NextFileDlg : public MessageDialog {
public:
    static constexpr int kFieldId = 1501;

    NextFileDlg(const char* text, const char* caption, std::string folder, std::string fileName);

    int ExtraHeight(int maxTextHeight) override;
    const platform::DialogItemTemplate* ExtraItem(int index) override;
    void OnCreate() override;
    int OnCommand(int id) override;

    // Opens the file dialog on the folder; a chosen file's folder goes into
    // the field.
    void Browse();

    ButtonEdit field;
    std::string folder;
    std::string fileName;
    int editHeight = 0;

private:
    platform::DialogItemTemplate item;
    std::string browseTitle;
};

// The file dialog of the browse button: one file type, the mask "*" + ext.
class ComDlgOpenN : public ComDlgOpen {
public:
    ComDlgOpenN(char* name, const char* title, std::string mask);
    void BuildFilter() override;
    void SelectFilter(int index) override;

    std::string mask;
};

// Asks for the folder of the next file. path: 256 bytes, the expected file
// (its folder is offered); stringId formats the text with the file name (the
// given one, else the name part of path) and id + 1 is the caption. 1 when
// confirmed: path is then folder + "\" + name.
int AskNextFile(char* path, int stringId, const char* fileName);

// The tree of drives and folders of the "Select folder" dialog: one grid row
// per entry; a double click (or Enter) opens or closes a folder in place.
class PathTree : public Grid {
public:
    class PathTreeCol : public GridCol {
    public:
        struct DirDescr {
            std::string name;     // "C:\" or a folder name ending in "\", as the file system has it
            std::string display;  // the name shown (Windows-1251)
            unsigned level = 0;   // 0 for drives
            int picture = 0;      // 0 removable, 1 fixed, 2 CD-ROM, 3 network, 4 closed, 5 open folder
        };

        explicit PathTreeCol(PathTree* tree);

        int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
        int CellHeight(int row) override;

        std::vector<DirDescr> entries;
        Picture pictures;
    };

    PathTree(Window* owner, int id);

    void OnDoubleClicked() override;
    void DrawFocusFrame(HDC, const RECT&) override {}

    // Opens a closed folder (its subfolders listed below it) or closes an
    // open one with everything below it. Error 600 for a row out of range.
    void Toggle(int row);
    // The path of a row: the names from its drive down, joined.
    std::string PathOf(int row);

    PathTreeCol column;
};

class DirTreeDialog : public Dialog {
public:
    static constexpr int kTemplate = 2018;
    static constexpr int kTreeId = 1101;

    // folder: 256 bytes, receives the chosen path.
    explicit DirTreeDialog(char* folder);
    // Writes the current row's path; beeps and stays open when it is longer
    // than the buffer keeps.
    int OnOK() override;

    PathTree tree;
    char* folder;
    int result = 0;
};

// Runs "Select folder"; 1 when a folder was chosen into folder (256 bytes).
int ChooseFolder(char* folder);

// The open dialog used to pick a folder: the files of the folder are shown,
// the name field is hidden, and the folder of the run is the answer.
class ComDlgOpenP : public ComDlgOpen {
public:
    // textId: the text of the static 1090 (0 keeps it).
    ComDlgOpenP(char* name, const int* types, const char* title, int templateId, int textId);
    void OnCreate() override;
    UINT_PTR HookMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // name ends as the folder chosen; a cancelled run leaves it as it was.
    int Run() override;

    int textId;
};

// The 66-byte header of an update package.
struct UpdateHeader {
    static constexpr size_t kSize = 66;
    uint8_t bytes[kSize] = {};
    // The n-th 16-bit word counted from byte 50; word 1 is the update number.
    uint16_t GetWord(int n) const;
};

// Reads the header of the update package at path; throws Error when the
// file is no package. The updates part registers the reader.
using UpdateHeaderReader = void (*)(const char* path, UpdateHeader& header);
void SetUpdateHeaderReader(UpdateHeaderReader reader);
// The registered reader; without one the header stays zero, so that callers
// take the update number from the file name's "_N" suffix.
void ReadUpdateHeader(const char* path, UpdateHeader& header);

// The browser of update files: while it runs, a label tells which open
// volume the selected file updates and with which update number.
class ComDlgOpenUPD : public ComDlgOpenP, public IdleLoop {
public:
    static constexpr size_t kMaxLabelPath = 241;

    ComDlgOpenUPD(char* name, const int* types, const char* title, int templateId, int textId);
    // Follows the selection of the file list; wants no further idle time.
    int Step() override;
    // The label for an update file: the title of the volume it updates and
    // " (update No %u)"; empty when no open volume but the last matches, or
    // on any error.
    static std::string LabelFor(const std::string& path);

    Label label;
    std::string lastPath;
    int emptyLabel = 0;

private:
    void ShowLabel(const std::string& text);
};

// "Update directory" (dialog 2101): the folder, with a browse button, and
// whether update files are deleted once applied.
class DlgPath : public Dialog {
public:
    static constexpr int kTemplate = 2101;
    static constexpr int kFieldId = 1501;
    static constexpr int kDeleteId = 1201;

    DlgPath(char* folder, int* deleteFlag);
    void OnCreate() override;
    int OnOK() override;
    void OnCancel() override;
    int OnCommand(int id) override;

    CheckBox check;
    Label label;
    ButtonEdit field;
    char* folder;
    int* deleteFlag;
    int result = 0;
};

// folder: 256 bytes. 1 when confirmed: folder ends in "\" and *deleteFlag is
// the check box.
int AskUpdateDirectory(char* folder, int* deleteFlag);
