// "&New" (command 2107): the dialog that lists the database's areas and
// opens an empty changed document of the chosen one in edit mode. The area
// chosen last is remembered while the program runs.
#pragma once

#include <cstdint>

#include "gui/Dialog.h"
#include "gui/Lists.h"

class NewDocDlg : public Dialog {
public:
    static constexpr int kTemplate = 29;
    static constexpr int kListId = 1101;

    // A double click chooses as Create does.
    class AreaList : public ListBox {
    public:
        AreaList(Window* owner) : ListBox(owner, kListId, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP) {}
        void OnDoubleClicked() override;
    };

    NewDocDlg();
    void OnCreate() override;
    int OnOK() override;

    AreaList list{this};
    uint16_t area = 0xFFFF;  // the choice; 0xFFFF none
};

// The index remembered (0 at start).
int& RememberedNewDocArea();
void RunNewDocDlg();
