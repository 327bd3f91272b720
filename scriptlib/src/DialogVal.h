// The script "Dialog": a window of the program's empty dialog template 3333
// made hidden at `new`, that the script fills with components and shows,
// modally or not.
//
// A modal "show" centres the window (auto-centre), runs it until its window
// is destroyed ("dispose", Escape, the close box, an error) and then lets
// every component go, whatever ended the run; the components keep their
// state in their own fields. Enter posts the default button's command and
// sets the confirmed flag; Escape clears it and cancels.
//
// A modeless dialog outlives the script that showed it: when that run ends
// and its caller keeps nothing of it, the dialog keeps the run (program and
// executor) while it has a window and lets it go once the window is
// destroyed. A run that cannot be left to it closes the dialog at its end,
// and no handler runs after that.
//
// States of the window: none --new--> hidden --show--> shown --dispose,
// close, end of a modal run, end of an unkept run--> gone. A dialog whose
// window is gone does nothing on "show".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ComponentVal.h"
#include "gui/Dialog.h"

struct KeptRun;
class DialogVal;
extern ClassGlobal DialogClass;

// The peer of a "Dialog": commands go to the components with the control
// id, then OK and Cancel become Enter and Escape, then to the dialog.
class DialogJ : public Dialog {
public:
    static constexpr int kTemplate = 3333;

    explicit DialogJ(DialogVal* owner) : Dialog(kTemplate), dialog(owner) {}
    ~DialogJ() override;

    int OnCommand(int id) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    // Throws ErrCancel in a modal run; a modeless dialog closes instead.
    void OnCancel() override;
    void OnDestroy() override;

    DialogVal* dialog;  // back pointer, null once the dialog is gone

private:
    // Enter and Escape; false for any other key.
    bool OnDialogKey(unsigned key);
};

class DialogVal : public WindowVal {
public:
    static constexpr size_t kTitleSize = 256;  // 255 characters and the NUL

    // Makes the hidden window. Errors: 688 from the window library, 7010
    // when no window resulted.
    DialogVal(Executor& ex, const char* title, bool modal);
    ~DialogVal() override;

    // Shows or hides a modeless dialog; runs a modal one (see above).
    // Errors: the run's, after the components are let go.
    void Show(bool visible);
    // The control id of the default button, found on first need (0: none).
    int DefaultButton();
    DialogJ* Peer() const { return static_cast<DialogJ*>(ComponentVal::Peer()); }

    std::string title;        // at most 255 characters
    int32_t modal, resizable = 1, autoCenter = 1;
    int defaultButton = 0;    // 0 = not known yet
    int32_t confirmed = 0;    // "isOk"

    // The window is being destroyed: a kept run is let go once no script
    // runs any more.
    void WindowGone();
    // Whether this dialog keeps run: made on its executor, modeless, with a
    // visible window.
    bool WantsRun(const Executor* executor) const;
    void KeepRun(const std::shared_ptr<KeptRun>& run) { keptRun = run; }
    // The run ended without being kept: the window closes.
    void OnRunEnded() override;
    // Registers the adopter of finished document runs (at start-up).
    static void RegisterRunAdopter();

protected:
    int32_t FindOwn(const char* name) override;
    bool CallOwn(int32_t id, Executor& ex) override;

private:
    void SetTitle(const char* text);

    std::shared_ptr<KeptRun> keptRun;  // the run this modeless window keeps, or null
};
