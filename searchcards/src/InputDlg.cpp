#include "searchcards/InputDlg.h"

InputDlg::InputDlg(Window* owner, PanelOwner* card_, int dialogId, int controlId)
    : ChildDialog(owner, dialogId, controlId), card(card_) {}

void InputDlg::ReportValue(int hasValue) {
    if (card) card->SetPanelState(this, hasValue);
}
