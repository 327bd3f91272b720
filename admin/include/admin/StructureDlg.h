// The structure dialog ("Database", dialog 8) and the structure editor: the
// areas of a volume's structure (GridArea) beside the attributes of the
// chosen area (GridField). Both edit the structure the volume holds in
// memory; only OK of the dialog (or the end of the new-volume wizard)
// writes it. The header page (DlgBaseMain) is shared with the wizard.
//
// One thread.
#pragma once

#include <cstdint>

#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Holder.h"
#include "database/volume/VolumeFormat.h"
#include "gui/CommandIds.h"

class Bitmap;
class DataBaseVolume;
class DefAreas;
class DefFields;
class DefNumField;
class MenuCfg;

namespace structure_dlg {
constexpr int kApply = 1000;        // page notification: store the values / answer the result
constexpr int kReread = 1001;       // page notification: read the structure again
constexpr int kPrepare = 1002;      // page notification: {source, new volume}
constexpr int kCmdDelete = cmd::kDelete;
constexpr int kCmdInsert = cmd::kInsert;
constexpr uint16_t kIndexed = 0x1, kHiddenField = 0x2, kSorted = 0x4, kSortedDown = 0x8;
constexpr uint16_t kHiddenArea = 0x1;
}  // namespace structure_dlg

// The marks of the structure editor (picture 102, four frames).
Bitmap& FieldMarks();

// A volume header with its reserved block, as the dialogs edit it.
struct VolumeHeader {
    uint8_t bytes[volume_format::kHeaderSize]{};
};

// An in-place editor of numbers: digits only; any value above 65534 becomes
// 65534; empty or 0 becomes 1 unless allowed.
class NumGridEdit : public GridEdit {
public:
    NumGridEdit(Grid* grid, int allowZero) : GridEdit(grid, 0), allowZero(allowZero) {}
    int FilterChar(unsigned* ch) override;
    void OnTextChanged() override;

    int allowZero;
    int guard = 0;
};

// A picture column that a click toggles as Space and Enter do.
class ClickPictCol : public PictCol {
public:
    ClickPictCol(Grid* grid, int column);
    ClickPictCol(Grid* grid, int column, Bitmap* picture);
    int OnMouse(UINT msg, WPARAM keys, int x, int y) override;
};

class GridField;

class GridArea : public Grid {
public:
    static constexpr int kErrDuplicate = 1755, kAskDelete = 4034;

    class NumCol : public TextCol {
    public:
        explicit NumCol(GridArea* grid);
        const char* Text(int row) override;
        int SetText(const char* text, int row) override;
        Window* CreateEditor(const char* text) override;
        MenuCfg* GetContextMenu() override;
        char buffer[16]{};
    };
    class AreaCol : public TextCol {
    public:
        explicit AreaCol(GridArea* grid);
        const char* Text(int row) override;
        int SetText(const char* text, int row) override;
        MenuCfg* GetContextMenu() override;
    };
    class HiddenCol : public ClickPictCol {
    public:
        explicit HiddenCol(GridArea* grid);
        int FrameOf(int row) override;
        void Toggle(int row) override;
    };

    GridArea(Window* owner, int id, DataBaseVolume& volume, GridField& fields);

    DefAreas* Structure() const;
    DefFields* AreaAt(int row) const;
    uint16_t NumberAt(int row) const;
    // Rows again from the structure; the attributes of the current area.
    void Reload();
    void ShowFieldsOfCurrent();

    void OnCreate() override;
    void OnCurrentChanged() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    MenuCfg* GetContextMenu(int x, int y) override;

    DataBaseVolume& volume;
    GridField& fields;
    NumCol numbers{this};
    AreaCol names{this};
    HiddenCol hidden{this};
};

class GridField : public Grid {
public:
    static constexpr int kErrDuplicate = 1756, kAskDelete = 4036, kTypeNames = 16000;
    static constexpr uint16_t kTypes[7] = {1, 2, 3, 4, 6, 8, 9};

    class NumCol : public TextCol {
    public:
        explicit NumCol(GridField* grid);
        const char* Text(int row) override;
        int SetText(const char* text, int row) override;
        Window* CreateEditor(const char* text) override;
        MenuCfg* GetContextMenu() override;
        char buffer[16]{};
    };
    class NameCol : public TextCol {
    public:
        explicit NameCol(GridField* grid);
        const char* Text(int row) override;
        int SetText(const char* text, int row) override;
        MenuCfg* GetContextMenu() override;
    };
    class TypeCol : public TextListCol {
    public:
        explicit TypeCol(GridField* grid);
        const char* Text(int row) override;
        int GetIndex(int row) override;
        int SetIndex(int index, int row) override;
        const char* ValueText(int index, int row) override;
        int ValueCount(int row) override;
        int CanEdit(int) override { return 1; }
        char buffer[300]{};
    };
    class IndexCol : public ClickPictCol {
    public:
        explicit IndexCol(GridField* grid);
        int FrameOf(int row) override;
        void Toggle(int row) override;
    };
    class SortCol : public ClickPictCol {
    public:
        explicit SortCol(GridField* grid);
        int FrameOf(int row) override;
        void Toggle(int row) override;
    };
    class HiddenCol : public ClickPictCol {
    public:
        explicit HiddenCol(GridField* grid);
        int FrameOf(int row) override;
        void Toggle(int row) override;
    };
    class NFldsCol : public TextCol {
    public:
        explicit NFldsCol(GridField* grid);
        const char* Text(int row) override;
        int SetText(const char* text, int row) override;
        Window* CreateEditor(const char* text) override;
        MenuCfg* GetContextMenu() override;
        char buffer[16]{};
    };

    GridField(Window* owner, int id, DataBaseVolume& volume);

    // Shows the attributes of that area (none when it is missing).
    void SetArea(uint16_t number);
    DefFields* Area() const;
    DefNumField* FieldAt(int row) const;
    uint16_t NumberAt(int row) const;

    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    MenuCfg* GetContextMenu(int x, int y) override;

    DataBaseVolume& volume;
    uint16_t area = 0xFFFF;
    NumCol numbers{this};
    NameCol names{this};
    TypeCol types{this};
    IndexCol index{this};
    SortCol sort{this};
    HiddenCol hidden{this};
    NFldsCol further{this};
};

// The structure page (dialog 1101): the areas on 1102, the attributes on
// 1103.
class DlgBaseStruct : public ChildDialog {
public:
    static constexpr int kTemplate = 1101, kAreasId = 1102, kFieldsId = 1103;
    DlgBaseStruct(Window* owner, DataBaseVolume& volume);
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;

    DataBaseVolume& volume;
    GridField fields;
    GridArea areas;
};

// The header page (dialog 1100): file name, title, document and update
// numbers, no text index.
class DlgBaseMain : public ChildDialog {
public:
    static constexpr int kTemplate = 1100, kFileId = 1002, kTitleId = 1501, kDocumentId = 1502, kUpdateId = 1503,
                         kNoIndexId = 1211;
    DlgBaseMain(Window* owner, DataBaseVolume& volume, VolumeHeader& header);
    void OnCreate() override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;

    DataBaseVolume& volume;
    VolumeHeader& header;
    Label file;
    Edit title;
    Spin document;
    Spin update;
    CheckBox noIndex;
};

class BaseSetupDialog : public HolderDlg {
public:
    static constexpr int kTemplate = 8, kTitles = 1100, kHelp = 1140;
    explicit BaseSetupDialog(DataBaseVolume& volume);
    ~BaseSetupDialog() override;

    int Count() override { return 2; }
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int index) override;
    int ItemHelpTopic(int index) override { return kHelp + index; }
    void OnCreate() override;
    int OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    DataBaseVolume& volume;
    VolumeHeader header;
    char titles[2][100]{};
    int closed = 0;
};

// Edits volume's header and structure; OK writes them (errors pass on).
void RunStructureDialog(DataBaseVolume& volume);

// Structure edits that change an area's number or drop it: the volume gets
// a new structure without (or with the renumbered) area.
void RenumberArea(DataBaseVolume& volume, uint16_t from, uint16_t to);
void RemoveArea(DataBaseVolume& volume, uint16_t number);
