// The program's own message box (dialog 5001 of the language library),
// sized to its text, the one-call question by string id, and the 3-D
// painting of the frame statics of dialogs.
//
// Style word: the low 4 bits choose the buttons, bits 4-7 the icon.
//   0  one button (Cancel labelled "Continue")  answers 2 (Enter 1)
//   1  "Continue" (6), "Cancel" (7)             6, 7 (Enter 6, Esc 7)
//   3  Yes, No, Cancel                           6, 7, 2 (Enter 6)
//   4  Yes, No                                   6, 7 (Enter 6, Esc 7)
//   icon 0x10 error, 0x20 question, 0x40 information, other bits warning.
#pragma once

#include "gui/Controls.h"
#include "gui/Dialog.h"

enum : unsigned {
    kBoxContinue = 0,
    kBoxContinueCancel = 1,
    kBoxYesNoCancel = 3,
    kBoxYesNo = 4,
    kBoxError = 0x10,
    kBoxQuestion = 0x20,
    kBoxWarning = 0x30,
    kBoxInformation = 0x40,
};

class MessageDialog : public Dialog {
public:
    static constexpr int kTemplate = 5001;
    static constexpr int kLabelId = 100;
    static constexpr int kFrameId = 1100;

    // text and caption are borrowed.
    MessageDialog(const char* text, const char* caption, unsigned style);

    // The height of what a derived box places under the text (0 here).
    virtual int ExtraHeight(int maxTextHeight);

    // Shows the box modally; answers the button that ended it (6, 7 or 2;
    // 1 for Enter in style 0).
    static int Run(const char* text, const char* caption, unsigned style);
    // Replaces the text (borrowed) and lays the box out again.
    void SetText(const char* text);

    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    int OnCommand(int id) override;

    // Sizes the box, the label, the frame and the buttons to the text.
    void Layout();

    const char* message;
    const char* caption;
    unsigned boxStyle;
    Label label;
    int result;
    int iconY = 0;
    HICON boxIcon = nullptr;  // null: the system icon of the style
};

// The string of id formatted with the arguments, asked in a question box
// captioned by string id + 1 (else string 9005). Yes 1, No 0; Cancel (with
// withCancel) throws ErrCancel.
int AskMessage(int id, int withCancel, ...);

// Subclasses the STATIC children of kinds 4, 6, 7 and 9 with Frame3DProc.
void Subclass3DFrames(HWND dialog);
// Kinds 4 and 7 paint a sunken ring, 6 and 9 a raised one; WM_DESTROY puts
// the previous procedure back.
LRESULT Frame3DProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
