// FormInputDialog, the formula wizard: edits a context query with buttons that insert its operators.
#include "searchui/FormInputDialog.h"

#include <cstring>

#include "gui/Draw.h"
#include "platform/controls.h"

// ---- The query combo ----

void FormInputDialog::TextCombo::OnKillFocus() {
    // Runs before the base class handles the loss of focus: a click on an operator button takes
    // the focus away, and OnCommand needs the caret and selection as they were.
    if (edit && edit->handle) {
        caret = edit->GetCaret();
        selLength = edit->GetSelLength();
    }
    LTextCombo::OnKillFocus();
}

// ---- The wizard ----

FormInputDialog::FormInputDialog(ComboBox* caller_) : Dialog(kTemplate), caller(caller_), query(this, kQuery) {}

const char* FormInputDialog::OperatorText(int id) {
    // The order follows the ids: kFirstOperator gives " & ", kFirstOperator + 2 gives " % "; other
    // ids give null.
    static const char* const texts[] = {" & ", " | ", " % ", " \\ ", " - ", "*", "?", "."};
    return id >= kFirstOperator && id <= kLastOperator ? texts[id - kFirstOperator] : nullptr;
}

void FormInputDialog::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    char text[kMaxText + 1] = "";
    if (caller) caller->GetText(text, sizeof text);
    query.SetText(text);
    // Before the combo was ever left, operators go after the text.
    query.caret = int(strlen(text));
    query.selLength = 0;
}

int FormInputDialog::OnOK() {
    char text[kMaxText + 1] = "";
    query.GetText(text, sizeof text);
    if (caller) caller->SetText(text);
    return Dialog::OnOK();
}

int FormInputDialog::OnCommand(int id) {
    const char* text = OperatorText(id);
    if (!text) return Dialog::OnCommand(id);
    if (!query.edit || !query.edit->handle) return 1;
    RedrawLock lock(this);
    query.edit->SetFocus();
    // The saved selection is put back first, because the operator replaces what is selected: with
    // caret 3 and length 0 it goes in after the third character.
    query.edit->SetSel(query.caret, query.selLength);
    SendMessageA(query.edit->handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    return 1;
}

void RunFormInputDialog(ComboBox* caller) {
    {
        // The block ends the dialog's life before the focus goes back to the caller.
        FormInputDialog dialog(caller);
        dialog.Execute();
    }
    if (caller && caller->handle) caller->SetFocus();
}
