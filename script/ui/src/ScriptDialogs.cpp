// How scripts talk to the user: "FileDialog", the search-scope dialog behind "GetWhere", "Gauge", the progress box
// and "Alert".
#include "scriptui/ScriptDialogs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/FindFile.h"
#include "core/Paths.h"
#include "database/app/AppDataBase.h"
#include "database/app/Update.h"
#include "gui/FileDialog.h"
#include "gui/FolderDialogs.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "platform/commdlg.h"
#include "platform/window.h"
#include "script/ArrObj.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "search/SearchObjects.h"
#include "searchcards/WhereDlg.h"
#include "MenuScriptRunner.h"
#include "ToolbarText.h"
#include "shell/StatusBar.h"

namespace {

// Puts the program's file, folder, scope, message, progress and update dialogs at the disposal of
// scripts. Constructors and global functions read their arguments through NativeArgs, then install
// an object or push a result; the objects' methods are dispatched by id in CallMethod. A file
// dialog copies its results into the object only after the user confirms. The gauge and the
// progress box instead live as long as their objects, and the box handles its buttons whenever
// Check pumps messages.
constexpr int kFileTemplate = 2001, kFolderTemplate = 2017, kFolderText = 6503;
constexpr int32_t kErrTooManyFiles = 730, kErrCommDlg = 687, kErrNoUpdateFiles = 1608;
constexpr uint16_t kAllChanged = 0xFFFF;

// The order must match the enum, since FindMember adds the one-based position to kIdGetTitle - 1:
// "getTitle" is position 1 and "getDosCheck" position 17, which is kIdGetTitle + 16.
const char kFileDialogNames[] =
    "getTitle\0isModal\0isResizable\0setResizable\0setTitle\0show\0getDirectory\0getFile\0getFilenameFilter\0"
    "getMode\0setDirectory\0setFile\0setFilenameFilter\0isOk\0setOutDosCheck\0getIndexType\0getDosCheck\0";
// Here the position is the id itself, so "Stop" is 1, "Text" 2 and "Caption" 3.
const char kProcessDlgNames[] = "Stop\0Text\0Caption\0";

// Null until SetUpdateDialogRunner is called; RunUpdateDlgFor then checks the folder but shows
// nothing.
UpdateDialogRunner updateRunner = nullptr;

// Ends a method call: pushes the value and leaves the call. The global functions below only push.
void ReturnFromDialog(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// Keeps 255 bytes and the NUL.
void CopyField(char* field, const char* text) {
    // Null counts as empty text, so the field always ends up terminated.
    const char* from = text ? text : "";
    const size_t length = strnlen(from, FileDialogVal::kTextSize - 1);
    memmove(field, from, length);
    field[length] = 0;
}

// An "Array" (not a scope), or null.
ArrObj* ScriptArrayOf(const Val& v) {
    auto* array = v.Tag() == kTagObject ? dynamic_cast<ArrObj*>(v.Object()) : nullptr;
    return array && !array->AsVars() ? array : nullptr;
}

// The folder chooser of the scripts: a text filter and a starting folder.
class DlgOpenP : public ComDlgOpenP {
public:
    DlgOpenP(char* name, std::string textFilter, const char* title, std::string folder)
        : ComDlgOpenP(name, nullptr, title, kFolderTemplate, kFolderText),
          textFilter(std::move(textFilter)),
          folder(std::move(folder)) {}
    // Replaces the base's filter, which was given as null in the constructor.
    void BuildFilter() override { filter = textFilter; }
    void FillStruct(OPENFILENAMEA* ofn) override {
        // The base fills the structure first, so that a folder given by the script overrides its
        // starting directory; an empty one keeps the base's choice.
        ComDlgOpenP::FillStruct(ofn);
        if (!folder.empty()) {
            // The structure stores just a pointer, so the text must sit in a member that lives as
            // long as the dialog.
            initialDir = folder;
            ofn->lpstrInitialDir = initialDir.c_str();
        }
    }

    std::string textFilter, folder;
};

// ---- Constructors and global functions ----

void ConstructFileDialog(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> title(args.GetString(0));
    // Without a second argument this is an open dialog. The value is not checked here; Show does
    // nothing for modes outside 0 to 2.
    const int32_t mode = args.Count() > 1 ? args.GetInt(1) : 0;
    args.SetInstance(new FileDialogVal(title.get(), mode));
}

void ConstructGauge(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> text(args.GetString(0)), right(args.GetString(1));
    const int32_t total = args.GetInt(2);
    args.SetInstance(new GaugeVal(text.get(), right.get(), uint32_t(total)));
}

void ConstructProcessDlg(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> caption(args.GetString(0)), text(args.GetString(1));
    args.SetInstance(new ProcDlgVal(ex, caption.get(), text.get()));
}

void GetWhere(Executor& ex) {
    NativeArgs args(ex);
    int mode = 1;
    if (args.Count() > 0 && args.GetBool(0)) mode = 2;
    // Stays null when no array is passed, which the dialog can tell from an empty list.
    std::unique_ptr<WhereObjs> list;
    if (args.Count() > 1) {
        ArrObj* array = ScriptArrayOf(args.Get(1));
        if (!array) ThrowError(kErrCannotCast);
        list = std::make_unique<WhereObjs>();
        for (uint32_t i = 0; i < array->Count(); ++i) {
            int32_t number;
            // Elements that GetInt refuses are dropped without an error, so the list may be
            // shorter than the array.
            if (array->At(i).GetInt(number)) list->Add(number);
        }
    }
    Val result;
    try {
        // Gets the pointer's address and so may replace or reset the list; the loop below
        // therefore tests it again.
        RunWhereDlg(&list, mode);
        auto* chosen = new ArrObj();
        result.SetObject(chosen);
        chosen->Release();
        for (uint32_t i = 0; list && i < list->Count(); ++i) {
            Val number;
            number.SetInt((*list)[i]);
            chosen->Append(number);
        }
    } catch (const ErrCancel&) {
        // Cancelling returns undefined, while confirming without a list returns an empty array.
        result.Clear();
    }
    ex.Push(result);
}

void Alert(Executor& ex) {
    NativeArgs args(ex);
    Val result;
    // The result depends on the number of arguments. None shows no box and gives 0, one gives the
    // box's own answer, and two or more give 1 for IDYES and 0 for every other answer, IDOK
    // included.
    if (args.Count() == 0) {
        result.SetInt(0);
    } else if (args.Count() == 1) {
        std::unique_ptr<char, FreeDeleter> text(args.GetString(0));
        result.SetInt(MessageDialog::Run(text.get(), "", 0));
    } else {
        std::unique_ptr<char, FreeDeleter> text(args.GetString(0)), caption(args.GetString(1));
        const int32_t style = args.Count() > 2 ? args.GetInt(2) : 0;
        result.SetInt(MessageDialog::Run(text.get(), caption.get(), unsigned(style)) == IDYES ? 1 : 0);
    }
    ex.Push(result);
}

void ProcessOperUpdate(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> folder(args.GetString(0));
    const int32_t flag = args.GetBool(1);
    // Raises an error when the folder holds no update files, and then no document update is
    // queued.
    RunUpdateDlgFor(folder.get(), flag);
    QueueDocUpdate(0, kAllChanged);
    ex.Push(Val::Undefined());
}

}  // namespace

ClassGlobal FileDialogClass("FileDialog", MakeClassObj<ConstructFileDialog>);
ClassGlobal GaugeClass("Gauge", MakeClassObj<ConstructGauge>);
ClassGlobal ProcessDlgClass("ProcessDlg", MakeClassObj<ConstructProcessDlg>);
FuncGlobal GetWhereGlobal("GetWhere", GetWhere);
FuncGlobal AlertGlobal("Alert", Alert);
FuncGlobal ProcessOperUpdateGlobal("ProcessOperUpdate", ProcessOperUpdate);

// ---- FileDialog ----

FileDialogVal::FileDialogVal(const char* title_, int32_t mode_) : ValObj(FileDialogClass.GetClass()), mode(mode_) {
    CopyField(title, title_);
}

FileDialogVal::~FileDialogVal() { delete dialog; }

int32_t FileDialogVal::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kFileDialogNames, name)) return kIdGetTitle - 1 + pos;
    return ValObj::FindMember(name, create);
}

void FileDialogVal::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdGetTitle || id > kIdGetDosCheck) return ValObj::CallMethod(id, ex);
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    Val result;
    // Reads the argument on demand, so methods that take none never ask for it. The temporary
    // lives to the end of the statement, long enough for CopyField.
    auto text = [&] { return std::unique_ptr<char, FreeDeleter>(args.GetString(0)); };
    switch (id) {
    case kIdGetTitle: result.SetString(title); break;
    case kIdIsModal: result.SetBool(1); break;
    case kIdIsResizable: result.SetBool(0); break;
    // Accepted and ignored, in keeping with the fixed answer of "isResizable".
    case kIdSetResizable: break;
    case kIdSetTitle:
        CopyField(title, text().get());
        // Only while Show is running: the hook window is a child of the real dialog, so the title
        // belongs to its parent.
        if (dialog && dialog->hookWindow) SetWindowTextA(GetParent(dialog->hookWindow), title);
        break;
    case kIdShow: Show(); break;
    case kIdGetDirectory: result.SetString(directory); break;
    case kIdGetFile: result.SetString(file); break;
    case kIdGetFilenameFilter:
        // Without a filter the result stays undefined.
        if (filter) result.SetString(filter.get());
        break;
    case kIdGetMode: result.SetInt(mode); break;
    case kIdSetDirectory: CopyField(directory, text().get()); break;
    case kIdSetFile: CopyField(file, text().get()); break;
    case kIdSetFilenameFilter: filter = text(); break;
    case kIdIsOk: result.SetBool(ok); break;
    case kIdSetOutDosCheck: offerOem = args.GetBool(0); break;
    case kIdGetIndexType: result.SetInt(typeIndex); break;
    default: result.SetBool(oemChosen); break;
    }
    ReturnFromDialog(ex, result);
}

void FileDialogVal::Show() {
    if (mode < 0 || mode > 2) return;
    // The dialog works on a copy: a failed run leaves the fields as they were.
    char name[kTextSize];
    CopyField(name, file);
    const std::string types = filter ? SplitFilterText(filter.get()) : std::string();
    std::unique_ptr<ComDlgOpen> made;
    if (mode == 0) {
        made = std::make_unique<DlgOpen>(name, types, title, kFileTemplate, directory);
    } else if (mode == 1) {
        made = std::make_unique<DlgSave>(name, types, title, kFileTemplate, directory);
    } else {
        made = std::make_unique<DlgOpenP>(name, types, title, directory);
    }
    made->checkShown = offerOem;
    // The same bit is tested after Run: still set means the user confirmed, cleared means a cancel
    // or a failure.
    made->result |= ComDlgOpen::kSilentError;
    Val self;  // the object stays while the dialog runs
    self.SetObject(this);
    // Lets "setTitle" reach the running dialog. Both ways out of Run must reset it, because the
    // dialog is freed when this function ends and the destructor deletes whatever is left here.
    dialog = made.get();
    int answer;
    try {
        answer = made->Run();
    } catch (...) {
        dialog = nullptr;
        throw;
    }
    dialog = nullptr;
    const bool confirmed = (made->result & ComDlgOpen::kSilentError) != 0;
    // Not confirmed but not zero is an error code of the common dialog. Too small a buffer gets an
    // error of its own, others carry the code along, and zero is a plain cancel.
    if (!confirmed && answer) {
        if (answer == FNERR_BUFFERTOOSMALL) ThrowError(kErrTooManyFiles);
        ThrowError(kErrCommDlg, answer);
    }
    if (!confirmed) {
        // After a cancel, a file field holding just an underscore is emptied; any other name
        // stays.
        if (strcmp(file, "_") == 0) file[0] = 0;
        return;
    }
    // The answer counts file types from one and the script from zero: 3 becomes 2, and 0 stays 0.
    const int chosenType = answer > 0 ? answer - 1 : 0;
    if (mode == 2) {
        // A folder dialog has a single result, so both getters return the chosen folder.
        CopyField(file, name);
        CopyField(directory, name);
    } else {
        oemChosen = offerOem && made->checkState ? 1 : 0;
        // An open dialog with the box ticked keeps the earlier type index; a save dialog always
        // takes the new one.
        if (mode == 1 || !oemChosen) typeIndex = chosenType;
        // Must come before the name is cut below: for C:\docs\a.txt the file keeps the full path
        // and the directory becomes C:\docs.
        CopyField(file, name);
        const char* slash = strrchr(name, '\\');
        if (slash) {
            name[slash - name] = 0;
            CopyField(directory, name);
        } else {
            // A name without a backslash has no folder part, so the old directory must not
            // survive.
            directory[0] = 0;
        }
    }
    ok = 1;
}

// ---- Gauge ----

GaugeVal::GaugeVal(const char* text, const char* rightText, uint32_t total) : ValObj(GaugeClass.GetClass()) {
    BeginStatusBarProgress(text, rightText, total);
}

// The progress display ends with the last reference to the object; the script has no method to end
// it sooner.
GaugeVal::~GaugeVal() { EndStatusBarProgress(); }

int32_t GaugeVal::FindMember(const char* name, bool) { return strcmp(name, "Out") == 0 ? kIdOut : kIdUnknown; }

// Reading any member as a value raises an error, so "Out" can only be called.
void GaugeVal::GetMember(int32_t, Val&) { ThrowError(kErrUnknownMethod); }

void GaugeVal::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void GaugeVal::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdOut) ThrowError(kErrUnknownMethod);
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> text(args.GetString(0));
    const int32_t done = args.GetInt(1);
    StepStatusBarProgress(text.get(), uint32_t(done));
    ReturnFromDialog(ex, Val::Undefined());
}

// ---- ProcessDlg ----

CancelDlg::CancelDlg(const char* captionSource_, const char* textSource_)
    : captionSource(captionSource_ ? captionSource_ : ""), textSource(textSource_ ? textSource_ : "") {
    // Both texts point into members of this object, so the strings must not change or go away
    // while the dialog uses them.
    captionText = captionSource.c_str();
    messageText = textSource.c_str();
}

int CancelDlg::OnOK() {
    // The flag outlives the window, so a script can still read "Stop" after the box has closed.
    stopFlag = 1;
    DestroyWindow();
    return 1;
}

int CancelDlg::OnCommand(int id) {
    if (id == IDCANCEL) {
        // Set before OnCancel, which does not return.
        cancelled = 1;
        OnCancel();  // raises ErrCancel inside the pass that dispatched it
    }
    if (id == IDOK) return OnOK();
    return ProcessDlg::OnCommand(id);
}

void CancelDlg::SetText(const char* text) {
    // The copy is kept even without a window; the label is only touched once it exists.
    labelText = text ? text : "";
    if (label.handle) label.SetText(labelText.c_str());
}

void CancelDlg::SetCaption(const char* text) {
    captionCopy = text ? text : "";
    if (handle) SetWindowTextA(handle, captionCopy.c_str());
}

ProcDlgVal::ProcDlgVal(Executor& ex, const char* caption, const char* text)
    : ValObj(ProcessDlgClass.GetClass()), CheckObj(ex), dlg(caption, text) {
    dlg.SetText(caption);
    dlg.SetCaption(text);
    dlg.Show(SW_SHOW);
    dlg.BeginModal();
}

ProcDlgVal::~ProcDlgVal() {
    // Leave the modal chain while the window still exists, and only if the dialog is still on it.
    if (dlg.onChain) dlg.EndModal();
    dlg.DestroyWindow();
}

int32_t ProcDlgVal::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kProcessDlgNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void ProcDlgVal::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdStop: out.SetBool(dlg.stopFlag); break;
    case kIdText:
    case kIdCaption: out.SetString(dlg.labelText.c_str()); break;
    default: ValObj::GetMember(id, out); break;
    }
}

void ProcDlgVal::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id == kIdStop) {
        int32_t flag;
        if (!value.GetBool(flag)) ThrowError(kErrCannotCast);
        // A script can set the flag itself, and also clear it again to carry on after a stop.
        dlg.stopFlag = flag ? 1 : 0;
        return;
    }
    if (id != kIdText && id != kIdCaption) ThrowError(kErrUnknownMethod);
    std::unique_ptr<char, FreeDeleter> text(value.ToString(&ex));
    // Checked before either text is touched, so a failed conversion leaves the box as it was.
    if (!text) ThrowError(kErrCannotCast);
    if (id == kIdText) {
        dlg.SetText(text.get());
    } else {
        dlg.SetCaption(text.get());
    }
}

void ProcDlgVal::Check() {
    try {
        PumpMessage(0, nullptr);
    } catch (...) {
        // No exception gets out to the running script. The ErrCancel raised by the Cancel button
        // arrives here and becomes the stop flag, so the script learns of both buttons by reading
        // "Stop".
        dlg.stopFlag = 1;
    }
}

// ---- Updates ----

void SetUpdateDialogRunner(UpdateDialogRunner runner) { updateRunner = runner; }

void RunUpdateDlgFor(const char* folder, int flag) {
    char path[300];
    MakeProgramPath(folder, path, sizeof path);
    std::string mask = path;
    if (!mask.empty() && mask.back() != '\\') mask += '\\';
    const std::string resolved = mask;
    mask += "*.upo";
    std::vector<std::string> files;
    for (FindFile find(mask.c_str()); find.Found(); find.Next())
        if (!find.IsDirectory()) files.push_back(find.Name());
    if (files.empty()) ThrowError(kErrNoUpdateFiles);
    // Gives the runner a fixed order whatever order the search returned. Names compare by
    // character, not by number, so 10.upo comes before 2.upo.
    std::sort(files.begin(), files.end());
    if (updateRunner) updateRunner(resolved.c_str(), files, flag);
}

void LinkScriptDialogs() {
    // Naming the registrations keeps their files in the program.
    [[maybe_unused]] static const void* volatile named;
    // The target is volatile, so each store has to be made and the references to the registrations
    // remain. A new script class in a file nothing else refers to needs an entry here.
    for (const void* reg :
         {static_cast<const void*>(&FileDialogClass), static_cast<const void*>(&GaugeClass),
          static_cast<const void*>(&ProcessDlgClass), static_cast<const void*>(&GetWhereGlobal),
          static_cast<const void*>(&AlertGlobal), static_cast<const void*>(&ProcessOperUpdateGlobal),
          static_cast<const void*>(&ToolbarTextClass)})
        named = reg;
    YieldNoWaitingUserObj::Instance();
    RegisterMenuScripts();
}
