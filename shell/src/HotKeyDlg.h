// The settings page of the keyboard shortcuts (dialog 1012): a command
// group (resource type 90 ids 1, 2, ...: u16 command ids ended by 0; named
// by strings 7500 + group), a command of it, its shortcuts in a grid, and a
// key to assign. Label 1603 lists the commands that use the chosen key.
// Every change acts on the live table at once.
//
// Keys typed on the page choose their item of the key list: the presses of
// A-Z, F2-F9, Backspace, Insert and Delete are swallowed, and on release the
// item of (Alt for a system key, Ctrl, Shift) with that key is selected.
#pragma once

#include <vector>

#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Lists.h"
#include "shell/HotKeys.h"
#include "viewer/DialogButton.h"

class HotKeyDlg : public ChildDialog {
public:
    static constexpr int kTemplate = 1012, kGroups = 1301, kCommands = 1302, kKeys = 1303, kGrid = 1101,
                         kInUse = 1603, kAssign = 1701, kUnassign = 1702, kReset = 1703;
    static constexpr int kGroupNames = 7500;

    class GroupCombo : public ComboBox {
    public:
        explicit GroupCombo(HotKeyDlg* page) : ComboBox(page, kGroups), page(page) {}
        void OnSelChange() override;
        HotKeyDlg* page;
    };
    class CmdCombo : public ComboBox {
    public:
        explicit CmdCombo(HotKeyDlg* page) : ComboBox(page, kCommands), page(page) {}
        void OnSelChange() override;
        // The commands of group g; the first is chosen.
        void Fill(int group);
        HotKeyDlg* page;
        int filling = 0;
    };
    class HotKeyCombo : public ComboBox {
    public:
        explicit HotKeyCombo(HotKeyDlg* page) : ComboBox(page, kKeys), page(page) {}
        void OnSelChange() override;
        void Fill();
        // The item with data (modifiers << 16 | key); -1 when none.
        int Find(LPARAM data);
        HotKeyDlg* page;
        int filling = 0;
    };
    class HotKeyList : public Grid {
    public:
        class KeysCol : public TextCol {
        public:
            explicit KeysCol(HotKeyList* g) : TextCol(g, 0) { flags |= kStretch; }
            const char* Text(int row) override;
        };
        explicit HotKeyList(HotKeyDlg* page);
        KeysCol keys{this};
        std::vector<HotKeyDef> set;  // the chosen command's shortcuts
    };

    explicit HotKeyDlg(Window* owner);
    void OnCreate() override;
    int OnCommand(int id) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;

    // The shortcuts of the chosen command into the grid.
    void FillAssignments();
    // The chosen key's data, 0 for none.
    LPARAM ChosenKey();
    int ChosenCommand();
    // Label 1603 and the Assign button for the chosen key.
    void KeyChosen();

    GroupCombo groups{this};
    CmdCombo commands{this};
    HotKeyCombo keys{this};
    HotKeyList grid{this};
    // Their clicks reach OnCommand (a plain button object keeps them).
    DialogButton<Button> assign{this, kAssign};
    DialogButton<Button> unassign{this, kUnassign};
};

// The command ids of group g (resource type 90 id g + 1); empty when the
// group does not exist.
std::vector<uint16_t> CommandGroup(int group);
