// The "Font attributes" dialog (template 2021): the tracing (bold and
// italic), the colour, underline, crossing out, or the paragraph style's
// defaults. "&Set" stays disabled until both the tracing and the colour are
// chosen, or the defaults box is checked.
#pragma once

#include "docmodel/DocObjText.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "viewer/DialogButton.h"
#include "viewer/FontColor.h"

class FontAttrDlg;

// Common mask bits: 1 tracing, 2 colour, 4 underline, 8 strike-out are the
// same everywhere; the dialog adds 0x10 (tracing chosen) and 0x20 (colour
// chosen).
enum : int { kCommonTracing = 1, kCommonColour = 2, kCommonUnderline = 4, kCommonStrikeOut = 8,
             kTracingChosen = 0x10, kColourChosen = 0x20 };

// Clears the mask bits in which a and b differ.
void FontAttrCommonMask(int* mask, const FontRecord& a, const FontRecord& b);

class FontAttrTracing : public ComboBox {
public:
    FontAttrTracing(FontAttrDlg* dialog, int id);
    void OnSelChange() override;
    // Fills the list once: 3 bold and italic, 2 bold, 1 italic, 0 normal.
    void Fill();
    // The entry of a tracing value; -1 when missing.
    int IndexOfValue(int value);
    FontAttrDlg* dialog;
};

class FontAttrColor : public FontColor {
public:
    FontAttrColor(FontAttrDlg* dialog, int id);
    void OnSelChange() override;
    void DrawItem(HDC dc, const RECT& rect, int index, UINT state) override;
    FontAttrDlg* dialog;
    int known = 0;  // the edit part shows a colour only once one is known
};

class FontAttrDlg : public Dialog {
public:
    static constexpr int kTemplate = 2021;

    FontAttrDlg(const FontRecord& record, int mask);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    void UpdateSet();
    void EnableAttributes(bool on);
    // The colour list shows the default entry.
    int DefaultColourChosen();

    FontRecord record;
    int mask;
    int useDefault = 0;
    int accepted = 0;
    int keptDefaultColour = 0;  // the colour list's choice when OK closed it
    FontAttrTracing tracing{this, 1001};
    FontAttrColor colour{this, 1004};
    DialogButton<CheckBox> underline{this, 1201};
    DialogButton<CheckBox> crossout{this, 1202};
    DialogButton<CheckBox> setDefault{this, 1203};
    DialogButton<Button> set{this, 1701};
};
