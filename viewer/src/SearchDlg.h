// The find dialog: one modeless dialog for the whole program (template 6
// "Find"), made on first use and kept until the user closes it. Its
// flags live in the settings record 16; its combo shows the query-text
// history 17.
#pragma once

#include "core/Saved.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/STextCombo.h"
#include "viewer/DialogButton.h"

class Viewer;

// The find flags of the dialog (settings record 16: one u16). Only the
// bits 0x87 are loaded; nothing is written with the option "config".
class SFlagState : public Saved {
public:
    SFlagState() : Saved(16) {}
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    uint16_t flags = 0x01;
};
SFlagState& SearchFlags();

class SearchDlg : public Dialog {
public:
    static constexpr int kTemplate = 6;
    static constexpr int kRequestCurrentViewer = 25600;  // to the document window

    SearchDlg();

    void OnCreate() override;
    int OnCommand(int id) override;
    // Searches in the current viewer of the active document window; the
    // dialog stays open.
    int OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    // Puts text into the combo and focuses it.
    void SetText(const char* text);
    // Moves off the screen rows top..bottom when they cross the dialog.
    void MoveAwayFrom(int top, int bottom);

    STextCombo combo{this, 1301, 0, &queryTextHistory};
    DialogButton<CheckBox> ignoreCase{this, 1201};
    DialogButton<CheckBox> wordStart{this, 1202};
    DialogButton<CheckBox> wholeWord{this, 1203};
    DialogButton<RadioButton> forward{this, 1401};
    DialogButton<RadioButton> backward{this, 1402};
};

// The open find dialog, or null.
SearchDlg* OpenSearchDialog();
// Makes the dialog when there is none, shows and focuses it.
SearchDlg* ShowSearchDialog();
// The open dialog moves off the screen rows top..bottom.
void MoveFindDialogAway(int top, int bottom);
