// The formula wizard (template 40): edits a context query in a combo of its
// own, with buttons that put the operators and wildcards where the caret was
// before the button was pressed, and writes the query back into the combo
// it was opened for. One thread.
#pragma once

#include "gui/Dialog.h"
#include "searchui/LTextCombo.h"

class FormInputDialog : public Dialog {
public:
    static constexpr int kTemplate = 40;
    static constexpr int kQuery = 1301;
    static constexpr int kFirstOperator = 1701, kLastOperator = 1708;
    static constexpr int kMaxText = 512;

    // Remembers the selection of its edit whenever it loses the focus.
    class TextCombo : public LTextCombo {
    public:
        TextCombo(Window* owner, int id) : LTextCombo(owner, id, 17) {}
        void OnKillFocus() override;
        int caret = 0;
        int selLength = 0;
    };

    explicit FormInputDialog(ComboBox* caller);

    void OnCreate() override;
    int OnOK() override;
    int OnCommand(int id) override;

    // The text a button inserts; null for another id.
    static const char* OperatorText(int id);

    ComboBox* caller;  // borrowed
    TextCombo query;
};

// Runs the wizard for caller and gives the focus back to it.
void RunFormInputDialog(ComboBox* caller);
