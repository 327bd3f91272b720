// The small modal dialogs of the table commands. Each centres itself, shows
// its starting values, and on its default button stores the results and
// sets `confirmed`; Cancel and Close only close it.
//
// One thread.
#pragma once

#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "viewer/DialogButton.h"

// "Insert table": columns x rows are kept at 8191 or less while either
// field changes.
class InsTableDlg : public Dialog {
public:
    static constexpr int kTemplate = 2012;
    static constexpr int kMaxCells = 8191;
    // A size field that hands its changes to the dialog's check.
    class SizeSpin : public Spin {
    public:
        SizeSpin(InsTableDlg* dialog, int id) : Spin(dialog, id), dialog(dialog) {}
        void OnTextChanged() override;

    private:
        InsTableDlg* dialog;
    };

    InsTableDlg();
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // The other field falls to 8191 / the changed one when their product
    // passes 8191.
    void KeepProduct(int changedId);

    int confirmed = 0;
    int columns = 2, rows = 2, width = 30, gapValue = 2, grid = 1;

private:
    SizeSpin columnsSpin{this, 1501};
    SizeSpin rowsSpin{this, 1502};
    Spin widthSpin{this, 1503};
    CheckBox gridBox{this, 1201};
    bool checking = false;
};

// "Insert rows" (placement 2 after the rows, 3 before them) and "Insert
// columns" (placement 0 to the right, 1 to the left): a count of at most 20
// and two radio buttons.
class InsCountDlg : public Dialog {
public:
    InsCountDlg(int templateId, int count, int firstPlacement, int checkedPlacement);
    void OnCreate() override;
    int OnOK() override;

    int confirmed = 0;
    int count;
    int placement;

private:
    int firstPlacement;
    Spin countSpin{this, 1501};
    RadioButton first{this, 1401};
    RadioButton second{this, 1402};
};

class InsRowsDlg : public InsCountDlg {
public:
    static constexpr int kTemplate = 2016;
    explicit InsRowsDlg(int count) : InsCountDlg(kTemplate, count, 2, 3) {}
};

class InsColsDlg : public InsCountDlg {
public:
    static constexpr int kTemplate = 2014;
    explicit InsColsDlg(int count) : InsCountDlg(kTemplate, count, 0, 0) {}
};

// "Insert cells": choice 1 shift right, 3 shift down, 4 a row, 5 a column.
class InsCellsDlg : public Dialog {
public:
    static constexpr int kTemplate = 2013;
    InsCellsDlg() : Dialog(kTemplate) {}
    void OnCreate() override;
    int OnOK() override;

    int confirmed = 0;
    int choice = 1;

private:
    RadioButton buttons[4] = {{this, 1401}, {this, 1402}, {this, 1403}, {this, 1404}};
};

// "Change grid": the four border bits of a cell, or 0x10 set every border
// of the table, 0x20 clear them all.
class TableGridsDlg : public Dialog {
public:
    static constexpr int kTemplate = 2020;
    enum : int { kSetAll = 0x10, kClearAll = 0x20 };
    TableGridsDlg(int flags, int currentObject) : Dialog(kTemplate), flags(flags), currentObject(currentObject) {}
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    int confirmed = 0;
    int flags;

private:
    void EnableBorders();
    int currentObject;
    // left, right, top, bottom, set all, clear all
    DialogButton<CheckBox> boxes[6] = {{this, 1201}, {this, 1202}, {this, 1203},
                                       {this, 1204}, {this, 1205}, {this, 1206}};
};

// "Setting space between collumns": twice the gap, 0 to 300.
class RowGapsDlg : public Dialog {
public:
    static constexpr int kTemplate = 2019;
    explicit RowGapsDlg(int value) : Dialog(kTemplate), value(value) {}
    void OnCreate() override;
    int OnOK() override;

    int confirmed = 0;
    int value;

private:
    Spin valueSpin{this, 1501};
};
