// The toolbar settings: the page of the settings dialog listing the main
// window's toolbars (ToolsDialog, template 1011), the name dialog of a new
// or renamed toolbar (NewToolDlg, template 22), and the customisation
// dialog (CustomizeDlg, template 21), in which buttons are dragged (drag
// type 88) between a palette of command groups and the toolbars.
#pragma once

#include <string>
#include <vector>

#include "core/IdleLoop.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "shell/ToolBars.h"

constexpr int kToolDragType = 88;

class NewToolDlg : public Dialog {
public:
    static constexpr int kTemplate = 22, kNameEdit = 1501, kRenameCaption = 7300;
    // A rename starts with the present name.
    explicit NewToolDlg(const char* present = nullptr);
    void OnCreate() override;
    // An empty name beeps and keeps the dialog open.
    int OnOK() override;

    Edit edit{this, kNameEdit};
    std::string name;
    int rename;
    int accepted = 0;
};

class ToolsDialog : public ChildDialog {
public:
    static constexpr int kTemplate = 1011, kGrid = 1101;
    static constexpr int kNew = 1701, kDelete = 1702, kCustomize = 1703, kRename = 1704;

    class tbGrid : public Grid {
    public:
        class tbCur : public PictCol {
        public:
            explicit tbCur(tbGrid* g) : PictCol(g, 0, &SmallPictures()) {}
            int FrameOf(int row) override { return row == grid->currentRow ? 5 : -1; }
        };
        class tbShow : public PictCol {
        public:
            explicit tbShow(tbGrid* g) : PictCol(g, 1, &SmallPictures()) {}
            int FrameOf(int row) override;
        };
        class tbName : public TextCol {
        public:
            explicit tbName(tbGrid* g) : TextCol(g, 2) { flags |= kStretch; }
            const char* Text(int row) override;
        };
        explicit tbGrid(ToolsDialog* page);
        void OnKeyDown(unsigned* key) override;
        void OnCurrentChanged() override;
        tbCur cur{this};
        tbShow show{this};
        tbName name{this};
        int seenRow = 0;
    };

    explicit ToolsDialog(Window* owner);
    void OnCreate() override;
    int OnCommand(int id) override;
    void Refresh();
    ToolBarOwner* Owner();

    tbGrid grid{this};
    Button deleteButton{this, kDelete};
};

class CustomizeDlg : public Dialog, public IdleLoop {
public:
    static constexpr int kTemplate = 21, kGroups = 1101, kPalette = 1602, kLabel = 1601, kMaxButtons = 40;

    class ButtonsPlace : public ChildWindow {
    public:
        explicit ButtonsPlace(CustomizeDlg* dialog);
        using ChildObject::Paint;
        void Paint(HDC dc, const RECT& update) override;
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
        int OnMouseRepeat(int phase, int x, int y) override;
        int OnDragOver(uint32_t item, int phase, int x, int y) override;
        void SetGroup(int group);
        // The command at a client point (0 none) and its button's top-left.
        int ItemAt(int x, int y, POINT* corner);
        RECT ButtonRect(int index);
        int Columns();

        CustomizeDlg* dialog;
        std::vector<int> ids;
        int group = -1;
        int columns = 1;
        int pressed = 0;
    };
    class GroupGrid : public Grid {
    public:
        class GrpCurCol : public PictCol {
        public:
            explicit GrpCurCol(GroupGrid* g) : PictCol(g, 0, &SmallPictures()) {}
            int FrameOf(int row) override { return row == grid->currentRow ? 5 : -1; }
        };
        class GrpNameCol : public TextCol {
        public:
            explicit GrpNameCol(GroupGrid* g) : TextCol(g, 1) { flags |= kStretch; }
            const char* Text(int row) override;
            std::string text;
        };
        explicit GroupGrid(CustomizeDlg* dialog);
        void OnCurrentChanged() override;
        CustomizeDlg* dialog;
        GrpCurCol cur{this};
        GrpNameCol name{this};
    };

    explicit CustomizeDlg(ToolBarOwner* owner);
    ~CustomizeDlg() override;
    void OnCreate() override;
    int Step() override;  // Describe
    int RunModal() override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    // Shows the status hint of the dragged command or the one under the
    // pointer.
    void Describe();

    ToolBarOwner* owner;
    int groupCount = 0;
    GroupGrid groups{this};
    ButtonsPlace palette{this};
    Label label{this, kLabel};
    int described = 0;
};

// Command 2549: the customisation over the main window's toolbars.
void CustomizeToolbars();
