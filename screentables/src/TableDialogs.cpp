// The table commands' dialogs.
#include "TableDialogs.h"

// ---- Insert table ----

InsTableDlg::InsTableDlg() : Dialog(kTemplate) {
    // The field limits alone do not bound the table: 31 columns by 999 rows would be 30969 cells,
    // so KeepProduct has to hold the product down as well.
    columnsSpin.maximum = 31;
    rowsSpin.maximum = 999;
    widthSpin.maximum = 500;
}

void InsTableDlg::SizeSpin::OnTextChanged() {
    Spin::OnTextChanged();
    dialog->OnCommand(controlId);
}

void InsTableDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    // With the flag up, a change notice reaching KeepProduct returns at once, so the starting
    // numbers are shown as given and no field corrects another that is not filled yet.
    checking = true;
    columnsSpin.SetValue(columns);
    rowsSpin.SetValue(rows);
    widthSpin.SetValue(width);
    checking = false;
    gridBox.SetCheck(grid);
}

int InsTableDlg::OnCommand(int id) {
    if (id == 1501 || id == 1502) {
        KeepProduct(id);
        return 1;
    }
    return Dialog::OnCommand(id);
}

void InsTableDlg::KeepProduct(int changedId) {
    if (checking) return;
    // Setting the other field can come back here through OnTextChanged and OnCommand; the flag
    // stops that second round.
    checking = true;
    Spin& changed = changedId == 1501 ? static_cast<Spin&>(columnsSpin) : rowsSpin;
    Spin& other = changedId == 1501 ? static_cast<Spin&>(rowsSpin) : columnsSpin;
    // Multiplied in 64 bits, so large typed values cannot overflow before they are compared.
    const long long product = static_cast<long long>(unsigned(changed.value)) * unsigned(other.value);
    if (changed.value > 0 && product > kMaxCells) {
        // The division rounds down: 20 columns with 500 rows make 10000 cells, so the rows fall to
        // 8191 / 20 = 409, which is 8180 cells. The test for a value above 0 also keeps this from
        // dividing by zero.
        other.SetValue(kMaxCells / changed.value);
        if (other.handle) other.SetSel(0, -1);
    }
    checking = false;
}

int InsTableDlg::OnOK() {
    columns = columnsSpin.value;
    rows = rowsSpin.value;
    width = widthSpin.value;
    grid = gridBox.GetCheck() ? 1 : 0;
    confirmed = 1;
    return Dialog::OnOK();
}

// ---- Insert rows, insert columns ----

InsCountDlg::InsCountDlg(int templateId, int count_, int firstPlacement_, int checkedPlacement)
    : Dialog(templateId), count(count_), placement(checkedPlacement), firstPlacement(firstPlacement_) {
    countSpin.maximum = 20;
}

void InsCountDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    countSpin.SetValue(count);
    first.SetCheck(placement == firstPlacement);
    // Any placement other than the first one checks the second button, so exactly one of the two
    // starts checked.
    second.SetCheck(placement != firstPlacement);
}

int InsCountDlg::OnOK() {
    count = countSpin.value;
    placement = second.GetCheck() ? firstPlacement + 1 : firstPlacement;
    confirmed = 1;
    return Dialog::OnOK();
}

// ---- Insert cells ----

void InsCellsDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    buttons[0].SetCheck(1);
}

int InsCellsDlg::OnOK() {
    static const int kChoices[] = {1, 3, 4, 5};
    // With no button checked, the earlier choice stays.
    for (int i = 0; i < 4; i++)
        if (buttons[i].GetCheck()) choice = kChoices[i];
    confirmed = 1;
    return Dialog::OnOK();
}

// ---- Change grid ----

namespace {
const int kBorderBits[] = {2, 8, 1, 4};  // left, right, top, bottom
}

void TableGridsDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    for (int i = 0; i < 4; i++) boxes[i].SetCheck((flags & kBorderBits[i]) != 0);
    boxes[4].SetCheck((flags & kSetAll) != 0);
    boxes[5].SetCheck((flags & kClearAll) != 0);
    EnableBorders();
}

void TableGridsDlg::EnableBorders() {
    // The single borders can be edited only with a current object and while neither table-wide box
    // is checked.
    const bool on = currentObject != -1 && !boxes[4].GetCheck() && !boxes[5].GetCheck();
    for (int i = 0; i < 4; i++)
        if (boxes[i].handle) EnableWindow(boxes[i].handle, on);
}

int TableGridsDlg::OnCommand(int id) {
    if (id != 1205 && id != 1206) return Dialog::OnCommand(id);
    EnableBorders();
    // The control ids run in step with the array, so 1205 is boxes[4] and 1206 is boxes[5].
    CheckBox& clicked = boxes[id - 1201];
    if (clicked.GetCheck()) {
        boxes[id == 1205 ? 5 : 4].SetCheck(0);
        EnableBorders();
    }
    return 1;
}

int TableGridsDlg::OnOK() {
    // Both table-wide bits are dropped first so that at most one comes back. When one is chosen
    // the border bits keep their old values: 0x0A with "set all" becomes 0x1A.
    flags &= ~(kSetAll | kClearAll);
    if (boxes[4].GetCheck()) {
        flags |= kSetAll;
    } else if (boxes[5].GetCheck()) {
        flags |= kClearAll;
    } else {
        for (int i = 0; i < 4; i++) {
            if (boxes[i].GetCheck()) flags |= kBorderBits[i];
            else flags &= ~kBorderBits[i];
        }
    }
    confirmed = 1;
    return Dialog::OnOK();
}

// ---- Space between columns ----

void RowGapsDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    valueSpin.maximum = 300;
    valueSpin.SetValue(value);
}

int RowGapsDlg::OnOK() {
    value = valueSpin.value;
    confirmed = 1;
    return Dialog::OnOK();
}
