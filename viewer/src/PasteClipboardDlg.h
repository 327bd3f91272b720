// "Insert Object" (template 1301): the clipboard's pasteable formats in the
// clipboard's order, each item keeping its format, with the chosen
// format's description below. "&Insert" is disabled while nothing is
// selected.
#pragma once

#include "gui/Dialog.h"
#include "gui/Lists.h"

class PasteClipboardDlg : public Dialog {
public:
    static constexpr int kTemplate = 1301;
    static constexpr int kListId = 1101;
    static constexpr int kDescriptionId = 1601;

    class PasteListBox : public ListBox {
    public:
        explicit PasteListBox(PasteClipboardDlg* dialog)
            : ListBox(dialog, kListId, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP), dialog(dialog) {}
        void OnSelChange() override;
        void OnDoubleClicked() override;
        PasteClipboardDlg* dialog;
    };

    PasteClipboardDlg();
    void OnCreate() override;
    int OnOK() override;
    // "&Insert" and the description follow the selection.
    void SelectionChanged();

    PasteListBox list{this};
    unsigned format = 0;  // the choice; 0 none
};

// Runs the dialog; the chosen format, 0 when closed without one.
unsigned ChoosePasteFormat();
