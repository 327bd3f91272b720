// How scripts talk to the user: the file and folder chooser "FileDialog",
// the search-scope dialog behind "GetWhere", the message box behind
// "Alert", the status-bar progress "Gauge", the modeless stop dialog
// "ProcessDlg" that a long script polls, and "ProcessOperUpdate", which
// installs update packages.
//
// The dialogs pump window messages inside a running script, so commands,
// timers and other scripts may run re-entrantly meanwhile. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FreeDeleter.h"
#include "gui/ProcessDlg.h"
#include "script/Executor.h"
#include "script/ValObj.h"

class ClassGlobal;
class ComDlgOpen;
class FuncGlobal;

extern ClassGlobal FileDialogClass;   // "FileDialog"
extern ClassGlobal GaugeClass;        // "Gauge"
extern ClassGlobal ProcessDlgClass;   // "ProcessDlg"
extern FuncGlobal GetWhereGlobal, AlertGlobal, ProcessOperUpdateGlobal;

class FileDialogVal : public ValObj {
public:
    static constexpr size_t kTextSize = 256;  // 255 bytes and the NUL
    enum : int32_t {
        kIdGetTitle = 81, kIdIsModal, kIdIsResizable, kIdSetResizable, kIdSetTitle, kIdShow, kIdGetDirectory,
        kIdGetFile, kIdGetFilenameFilter, kIdGetMode, kIdSetDirectory, kIdSetFile, kIdSetFilenameFilter, kIdIsOk,
        kIdSetOutDosCheck, kIdGetIndexType, kIdGetDosCheck,
    };

    FileDialogVal(const char* title, int32_t mode);
    ~FileDialogVal() override;

    // The members, then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // Errors: 7002 for an argument of the wrong kind, 730 and 687 from
    // "show" (the fields stay as they were), 7010 for other ids.
    void CallMethod(int32_t id, Executor& ex) override;

    // Runs the dialog of the mode; nothing for a mode other than 0-2.
    void Show();

    char title[kTextSize] = "";
    int32_t mode = 0;           // 0 open a file, 1 save a file, 2 choose a folder
    char directory[kTextSize] = "";
    char file[kTextSize] = "";
    std::unique_ptr<char, FreeDeleter> filter;  // "name (mask)..." or none
    int32_t ok = 0;             // set by a confirmed run, never cleared
    int32_t offerOem = 0;       // the "OEM encoding" box is offered
    int32_t oemChosen = 0;      // its state after a confirmed run
    int32_t typeIndex = 0;      // 0-based type chosen
    ComDlgOpen* dialog = nullptr;  // the running dialog, only inside Show
};

class GaugeVal : public ValObj {
public:
    enum : int32_t { kIdOut = 1 };
    // Starts the status-bar progress.
    GaugeVal(const char* text, const char* rightText, uint32_t total);
    // Ends it.
    ~GaugeVal() override;

    // "Out" only; every other name is -1.
    int32_t FindMember(const char* name, bool create) override;
    // 7010 for every id.
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // "Out"(text, done); 7002 without an integer count; 7010 otherwise.
    void CallMethod(int32_t id, Executor& ex) override;
};

// The stop dialog of "ProcessDlg": Stop raises ErrCancel inside the message
// pass that dispatches it; command 1 sets the stop flag and closes.
class CancelDlg : public ProcessDlg {
public:
    CancelDlg(const char* captionSource, const char* textSource);
    int OnOK() override;
    int OnCommand(int id) override;

    // The label text, shown in the label once the window exists.
    void SetText(const char* text);
    // The window title.
    void SetCaption(const char* text);

    int32_t stopFlag = 0;  // set by command 1 and by a Stop seen by the check
    std::string labelText;
    std::string captionCopy;

private:
    std::string captionSource, textSource;  // what the window shows when it is made
};

class ProcDlgVal : public ValObj, public CheckObj {
public:
    enum : int32_t { kIdStop = 1, kIdText, kIdCaption };

    // Links the check into ex, shows the dialog and makes it the running
    // modal window.
    ProcDlgVal(Executor& ex, const char* caption, const char* text);
    // Leaves the modal chain and destroys the window; the check unlinks.
    ~ProcDlgVal() override;

    int32_t FindMember(const char* name, bool create) override;
    // "Stop" a Boolean; "Text" and "Caption" the label text.
    void GetMember(int32_t id, Val& out) override;
    // Errors: 7002 for a value of the wrong kind, 7010 for other ids.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // One pass of the message pump without waiting; whatever it raises
    // sets the stop flag.
    void Check() override;

    CancelDlg dlg;
};

// The least form of the update dialog's entry: folder resolved against the
// program's folder, its "*.upo" files in sorted order (1608 when there is
// none), then handed with the flag to the registered dialog, if any.
void RunUpdateDlgFor(const char* folder, int flag);
using UpdateDialogRunner = void (*)(const char* folder, const std::vector<std::string>& files, int flag);
// Registered by the database administration; null: nothing more happens.
void SetUpdateDialogRunner(UpdateDialogRunner runner);

// Pulls the dialog, progress and toolbar-text classes into a program and
// registers the menus' script runner.
void LinkScriptDialogs();
