// InputDlg, the base of the search card's field panels: a page over a dialog of the language library that reports
// whether it holds a value.
#include "InputDlg.h"

#include "platform/input.h"

InputDlg::InputDlg(Window* owner, PanelOwner* card_, int dialogId, int controlId)
    : ChildDialog(owner, dialogId, controlId), card(card_) {}

void InputDlg::ReportValue(int hasValue) {
    if (card) card->SetPanelState(this, hasValue);
}

int InputDlg::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (card && msg->message == WM_KEYDOWN && (msg->wParam == VK_TAB || msg->wParam == VK_RETURN) &&
        GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 && card->PanelKey(this, unsigned(msg->wParam))) {
        *handled = 1;
        return 1;
    }
    return ChildDialog::PreTranslate(msg, handled, fromHook);
}

int InputDlg::OnCommand(int id) {
    // OK of a panel without its own button goes on to the card (commands
    // pass from the focus upwards); taking it here and posting it to the
    // card again would bring it back to this panel for ever.
    return ChildDialog::OnCommand(id);
}
