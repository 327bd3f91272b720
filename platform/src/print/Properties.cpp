// The printer properties sheet: what no page of the program edits.
#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/dlgtemplate.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "print/Print.h"

namespace platform::print {

namespace {

// Shows a small modal dialog that edits the duplex and colour settings of a DEVMODE_EXTRA.
// RunPropertiesSheet builds the template in memory and hands SheetProc a copy of the settings;
// SheetProc fills the boxes from it and writes them back on OK. The caller's settings change only
// then.
constexpr WORD kTwoSided = 101, kShortEdge = 102, kColour = 103;

// Each byte becomes the UTF-16 unit of the same value. The cast keeps bytes from 0x80 up from
// being sign-extended: 0xE9 gives 0x00E9, not 0xFFE9.
std::u16string Wide(const char* s) {
    std::u16string w;
    for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
    return w;
}

// The class is given by its ordinal; 0x80 is the button class, which serves check boxes and push
// buttons alike.
DialogItemTemplate Item(WORD cls, DWORD style, int16_t x, int16_t y, int16_t cx, int16_t cy, WORD id, const char* text) {
    DialogItemTemplate item;
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    item.id = id;
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = cls;
    item.title.text = Wide(text);
    return item;
}

INT_PTR CALLBACK SheetProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer, so only the later messages may use it.
    auto* extra = reinterpret_cast<DEVMODE_EXTRA*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        extra = reinterpret_cast<DEVMODE_EXTRA*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        CheckDlgButton(dialog, kTwoSided, extra->duplex != DMDUP_SIMPLEX ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kShortEdge, extra->duplex == DMDUP_HORIZONTAL ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kColour, extra->color == DMCOLOR_COLOR ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const bool two = IsDlgButtonChecked(dialog, kTwoSided) == BST_CHECKED;
            const bool shortEdge = IsDlgButtonChecked(dialog, kShortEdge) == BST_CHECKED;
            // The short edge counts only together with two-sided: with that box alone checked the
            // result is DMDUP_SIMPLEX.
            extra->duplex = !two ? DMDUP_SIMPLEX : shortEdge ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
            extra->color = IsDlgButtonChecked(dialog, kColour) == BST_CHECKED ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

// Returns true only after OK. On Cancel, or if the dialog cannot be shown, extra keeps its old
// values.
bool RunPropertiesSheet(HWND owner, const char* printer, DEVMODE_EXTRA& extra) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | kDialogSetFontStyle;
    t.cx = 170, t.cy = 78;
    t.caption = Wide(printer);
    t.pointSize = 8;
    t.faceName = u"MS Sans Serif";
    t.items.push_back(Item(0x80, BS_AUTOCHECKBOX, 8, 8, 150, 10, kTwoSided, "Two-sided"));
    t.items.push_back(Item(0x80, BS_AUTOCHECKBOX, 20, 22, 138, 10, kShortEdge, "Turn on the short edge"));
    t.items.push_back(Item(0x80, BS_AUTOCHECKBOX, 8, 36, 150, 10, kColour, "Colour"));
    t.items.push_back(Item(0x80, BS_DEFPUSHBUTTON, 50, 56, 50, 14, IDOK, "OK"));
    t.items.push_back(Item(0x80, 0, 110, 56, 50, 14, IDCANCEL, "Cancel"));
    std::vector<BYTE> bytes = WriteDialogTemplate(t);
    DEVMODE_EXTRA edited = extra;
    INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), owner, SheetProc,
                                        reinterpret_cast<LPARAM>(&edited));
    if (r != IDOK) return false;
    extra = edited;
    return true;
}

}  // namespace platform::print
