// The progress box of long operations: a caption, a message of one or more
// lines, a six-frame animation stepped by timer 1 every 100 ms while the
// operation pumps messages, and a Stop button that sets the cancel flag.
// Operations derive their own boxes from it. The box is modeless; it cannot
// be moved or closed through its system menu, and it is deleted through
// DeleteLater (Close).
#pragma once

#include "gui/Controls.h"
#include "gui/Dialog.h"

class ProcessDlg;

// Stop: runs the box's command 2 (IDCANCEL), which sets its cancel flag
// unless the box takes the command itself.
class StopButton : public Button {
public:
    StopButton(ProcessDlg* box_, int id);
    int OnClicked() override;
    ProcessDlg* box;
};

class ProcessDlg : public Dialog {
public:
    static constexpr int kTemplate = 14;
    static constexpr int kLabelId = 100;
    static constexpr int kFrameId = 1100;
    static constexpr int kAnimationId = 1602;
    static constexpr UINT_PTR kTimer = 1;
    static constexpr UINT kStepMs = 100;

    // captionId 0: the caption and message texts given are shown.
    explicit ProcessDlg(int captionId = 0);
    ~ProcessDlg() override;

    void OnCreate() override;
    void OnDestroy() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int id) override;

    // Destroys the box and queues the object for deletion.
    void Close();

    intptr_t arguments[2] = {0, 0};  // of the message format (string captionId + 1)
    int frameCounter = 0;            // 0 background only, 1-6 frames 5 to 0
    Animation animation;
    Label label;
    int captionId;
    const char* captionText = nullptr;  // borrowed
    const char* messageText = nullptr;  // borrowed
    StopButton stop;
    int cancelled = 0;  // set by Stop

private:
    char caption[256] = "";
    char message[512] = "";
};
