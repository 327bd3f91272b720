// The field panels of the search card: a page over a dialog of the language
// library, placed in the card's panel area. The card asks a panel to check
// its entry, to enable its input, to write its condition into a template,
// to re-read whether it holds a value, to clear itself and to re-read its
// data; a panel reports whether it holds a value through ReportValue.
//
// This is the contract the panels share; the card and its panels build on
// it.
#pragma once

#include "gui/Dialog.h"

class InputDlg;
class Template;

// The card as its panels see it.
class PanelOwner {
public:
    virtual ~PanelOwner() = default;
    // A panel gained (hasValue nonzero) or lost its value.
    virtual void SetPanelState(InputDlg* panel, int hasValue) = 0;
    // A key pressed inside the panel (Enter, Tab) that the card may take;
    // nonzero when it did.
    virtual int PanelKey(InputDlg*, unsigned) { return 0; }
};

class InputDlg : public ChildDialog {
public:
    // owner: the window the page lives in; card: told of the panel's value
    // (may be null).
    InputDlg(Window* owner, PanelOwner* card, int dialogId, int controlId);

    // False when the entry is not usable (the panel has told the user).
    virtual int Validate() { return 1; }
    // Enables or disables the input controls while a search runs.
    virtual void EnableInput(int) {}
    // Adds the panel's condition(s) to a template when it holds a value.
    virtual void PutCondition(Template*) {}
    // Re-reads whether the panel holds a value and reports it.
    virtual void UpdateState() {}
    virtual void ClearInput() {}
    // Re-reads the panel's data.
    virtual void Refresh() {}

    // The is-empty question of the child-object face: a panel that answers
    // nonzero may be deleted while hidden and built again later.
    int StateQuery() override { return IsEmpty(); }
    virtual int IsEmpty() { return 0; }

    // Passes the answer to the card.
    void ReportValue(int hasValue);

    // Enter and Tab go to the card first: Enter (also as a field's OK) runs
    // its search, Tab leaves the panel.
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    int OnCommand(int id) override;

    PanelOwner* card;  // borrowed
};
