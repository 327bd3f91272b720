// "Application": the scripts' handle on the running program, its documents, windows and commands (DoCommand,
// EnableCommand), and the small classes it hands out.
#include "scriptui/AppObj.h"

#include "AppValues.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/ConfigFile.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/LangDll.h"
#include "core/UserConfig.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/documents/DocCaches.h"
#include "docwindows/DocWindow.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "script/ConfigVars.h"
#include "script/ArrObj.h"
#include "script/ClassObj.h"
#include "script/DocumentRunner.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/SelectionRanges.h"
#include "script/SearchObjectClasses.h"
#include "search/SearchObjects.h"
#include "shell/Splash.h"
#include "shell/StatusBar.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

using namespace app_values;

// The ids are kBase plus what FindMemberName returns for a name here, so the order is tied to the
// kId constants. The range tests in SetMember, GetMember and CallMethod also need "Name" to stay
// the first id and "configPath" the last.
const char kAppNames[] =
    "Name\0FindObjects\0GetCurrentList\0GetCurrentText\0Status\0Version\0OSversion\0GetFindObjects\0"
    "DoCommand\0EnableCommand\0GetCurrentDoc\0ShowDoc\0Toolbar\0DataBase\0ShowHelp\0basePath\0homePath\0"
    "Config\0PutFind\0updatePath\0operUpPath\0GetSelection\0ClearSelection\0RefreshWindows\0LanguageID\0"
    "GetCurrentRazdel\0configPath\0";
constexpr int kHistoryButton = 2210;
constexpr int kRequestCurrentList = 0x6009;

// Set by Instance and cleared by the destructor, so it is null whenever no "Application" object is
// alive.
AppObj* appInstance = nullptr;
bool processHolds = false;  // the reference Instance took for the process
AppHooks appHooks;

// The result is pushed before the call is unwound. CallMethod ends here even when a method found
// nothing, so that the script still gets a value, an unset one.
void AppReturn(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// The windows of the focus chain, the focus first; a handle without a
// window object is passed over.
template <typename F>
void WalkFocusChain(F visit) {
    // GetParent gives the owner for an owned popup, so a walk that starts in a dialog can go on
    // into the window behind it. Callers that must not get that far have to stop the walk
    // themselves by returning true.
    for (HWND h = GetFocus(); h; h = GetParent(h))
        if (Window* w = Window::FromHandle(h))
            if (visit(w, h)) return;
}

// Goes by the keyboard focus: the innermost document window around the focused control, or null
// when the focus is elsewhere. ActiveDocWindow asks the MDI client instead and so still finds a
// window while the focus is in another pane or dialog.
DocWindow* NearestDocWindow() {
    DocWindow* found = nullptr;
    WalkFocusChain([&](Window* w, HWND) { return (found = dynamic_cast<DocWindow*>(w)) != nullptr; });
    return found;
}

DocWindow* ActiveDocWindow() {
    MDIframe* frame = Shell().MainWindow();
    if (!frame || !frame->client.handle) return nullptr;
    // The client answers with the handle of its active child; a child that is no DocWindow ends as
    // null in the cast.
    auto active = reinterpret_cast<HWND>(SendMessageA(frame->client.handle, WM_MDIGETACTIVE, 0, 0));
    return dynamic_cast<DocWindow*>(Window::FromHandle(active));
}

// The window answers the notice with a pointer carried in an integer. Null goes in and comes out,
// so callers test only the viewer before they use the window as well.
Viewer* ViewerOf(DocWindow* window) {
    return window ? reinterpret_cast<Viewer*>(window->Notify(kDocNoticeCurrentPane, 0, 0)) : nullptr;
}

// The walks of "DoCommand" and "EnableCommand" end at the running modal
// dialog, and reach nothing behind it.
bool FocusInsideModal(Window* modal) {
    // Without a modal dialog there is nothing to protect, and even a missing focus passes. With
    // one, a missing focus fails, because the loop finds no window.
    if (!modal) return true;
    for (HWND h = GetFocus(); h; h = GetParent(h))
        if (h == modal->handle) return true;
    return false;
}

// Offers the command to the focused window first and then outwards, until one window takes it. Id
// 0 is refused before any window is asked.
bool DoCommand(int id) {
    Window* modal = ModalDialog();
    if (!id || !FocusInsideModal(modal)) return false;
    bool done = false;
    WalkFocusChain([&](Window* w, HWND h) {
        if (w->OnCommand(id)) return done = true;
        // Tested after OnCommand, so the modal dialog itself still gets the command. With the
        // focus in an edit field of a dialog owned by the main frame, the field and the dialog are
        // asked, the frame is not.
        return modal && h == modal->handle;
    });
    return done;
}

// The first window that knows the command decides, even when it reports the command as disabled;
// windows further out are then not asked. No answer at all counts as disabled.
bool EnableCommand(int id) {
    Window* modal = ModalDialog();
    if (!FocusInsideModal(modal)) return false;
    int state = 0;
    bool answered = false;
    WalkFocusChain([&](Window* w, HWND h) {
        if (w->CommandState(id, &state)) return answered = true;
        return modal && h == modal->handle;
    });
    // Only bit 0 means enabled: a state of 3 gives true, a state of 2 gives false.
    return answered && (state & 1);
}

}  // namespace

// Also serves "List" of a "SelectionPart". When no window answers, the list is empty or the
// library is not hooked up, out stays as the caller left it, so callers pass a cleared value.
void CurrentDocumentList(Val& out) {
    DocArray documents;
    uint16_t area = 0;
    WalkFocusChain([&](Window* w, HWND) {
        // The window fills documents through the pointer and returns the area of the list. Only
        // the low 16 bits count, and 0 means that this window has no list, so the walk goes
        // outwards.
        area = uint16_t(w->Notify(kRequestCurrentList, reinterpret_cast<intptr_t>(&documents), 0));
        return area != 0;
    });
    DataBase* database = AppDataBase();
    const DocListHooks& lists = GetDocListHooks();
    if (!area || documents.Count() == 0 || !database || !lists.fromDocuments) return;
    TakeObject(out, lists.fromDocuments(area, *database, documents));
}

namespace {

void DataBaseObject(DataBase* database, Val& out) {
    const DocumentLibraryHooks& hooks = GetDocumentLibraryHooks();
    if (database && hooks.makeDataBase) TakeObject(out, hooks.makeDataBase(*database));
}

// "Windows NT 6.1  Build 0 (Linux 6.1.0-18-amd64)".
std::string OsVersion() {
    // GetVersionExA fails unless the structure's size is set first; the zeroed rest then leaves
    // szCSDVersion empty and the suffix off.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    // On the Windows 95 family the high word of the build number repeats the version, so only the
    // low word is printed: 0x040003B6 becomes 950. On NT the whole number is the build.
    const bool nine = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    char text[64];
    snprintf(text, sizeof text, "%u.%u  Build %u", unsigned(info.dwMajorVersion), unsigned(info.dwMinorVersion),
             unsigned(nine ? info.dwBuildNumber & 0xFFFF : info.dwBuildNumber));
    std::string result = std::string(nine ? "Windows 95 " : "Windows NT ") + text;
    if (info.szCSDVersion[0]) result += std::string(" (") + info.szCSDVersion + ")";
    return result;
}

// The folder of the configuration file without its last backslash: "C:\cfg\a.ini" gives "C:\cfg",
// and a path without any backslash gives an empty string.
std::string ConfigPath() {
    std::string path = NewConfigFilePath(UserConfigFileName('S'), &HomeFolder());
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Leading blanks, a sign and digits; anything else counts as 0.
int32_t LeadingDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // strtol stops at the first character that is no digit: "12abc" gives 12, "abc" gives 0.
    return int32_t(strtol(text, nullptr, 10));
}

// Null means no object, an object that is no document, or no hook set. ShowDoc reads that as a
// document number for its first argument and as an error for its second.
Doc* DocumentOf(const Val& value) {
    const ScriptDocumentHooks& hooks = GetScriptDocumentHooks();
    ValObj* obj = value.Object();
    return obj && hooks.documentOf ? hooks.documentOf(obj) : nullptr;
}

// source copied through a text into target, which then carries number as
// its own number.
void CopyDocument(Doc& source, Doc& target, uint32_t number) {
    // The text has to be rewound between writing and reading. The number is set last because
    // reading all fields would otherwise replace it with what the source carried.
    VirtualText text;
    source.Write(text, nullptr);
    text.Seek(0);
    target.Clear();
    target.ReadAndAttach(text, ReadScope::kAllFields);
    target.SetOwnNumberField(number);
}

// Opens a window on a document object or a document number, with an optional second document as
// its form. Both documents are copied, so the window does not work on the script's own objects.
// Until the window is opened, unique_ptrs own everything, and an error raised on the way frees it.
void ShowDoc(NativeArgs& args, Val& result) {
    DataBase* database = AppDataBase();
    const Val& first = args.Get(0);
    std::unique_ptr<ScreenDoc> shown;
    Doc* source = DocumentOf(first);
    if (source) {
        shown = std::make_unique<ScreenDoc>(database);
        CopyDocument(*source, *shown, source->Number());
        if (source->VolumeNumber() != Doc::kNoVolumeNumber) shown->SetModified(1);
    } else {
        const uint32_t number = uint32_t(args.GetInt(0));
        shown = std::make_unique<ScreenDoc>(database);
        try {
            shown->Read(number);
        } catch (const Error&) {
            return;  // nothing opens; the script is not told why
        }
    }
    if (args.Count() > 1 && !args.Get(1).IsUndefined()) {
        Doc* form = DocumentOf(args.Get(1));
        if (!form) ThrowError(kErrCannotCast, 0, "Document");
        auto copy = std::make_unique<Doc>(database);
        // The form's copy takes the number of the shown document, not its own.
        CopyDocument(*form, *copy, shown->Number());
        // The document holds one reference on its shared part; it is given back before the pointer
        // is overwritten, or the old part would leak.
        if (shown->shared) shown->shared->Release();
        shown->shared = new SharedDoc(copy.release());
    }
    OpenRequest request;
    request.doc = shown.release();
    OpenDocWindow(request);
    // The call returns the same object it was given; opened by number, it returns nothing.
    if (source) result.Assign(first);
}

// Without a first argument the search runs in the database of the calling script's context. An
// argument that is given but of the wrong kind raises an error instead of falling back to that
// default.
void FindObjects(NativeArgs& args, Executor& ex, Val& result) {
    DataBase* database = ex.Context().database;
    if (args.Count() > 0 && !args.Get(0).IsUndefined()) {
        const DocumentLibraryHooks& hooks = GetDocumentLibraryHooks();
        ValObj* obj = args.Get(0).Object();
        database = obj && hooks.databaseOf ? hooks.databaseOf(obj) : nullptr;
        if (!database) ThrowError(kErrCannotCast, 0, "DataBase");
    }
    ArrObj* names = nullptr;
    if (args.Count() > 1 && !args.Get(1).IsUndefined()) {
        ValObj* obj = args.Get(1).Object();
        // Comparing the class object is what makes the static_cast below valid.
        if (!obj || obj->ClassObject() != ArrayClass.GetClass()) ThrowError(kErrCannotCast, 0, "Array");
        names = static_cast<ArrObj*>(obj);
    }
    if (!database) return;
    // The database's search objects are prepared before FindObjs is built on them.
    PrepareSearchObjects(*database, ex.Program().Library());
    TakeObject(result, new FindObjs(*database, names, &ex));
}

// Reads the member "r" of the program behind the form of the nearest document window. No window,
// form, program or member, or a value that counts as 0, leaves the result unset.
void CurrentRazdel(Val& result) {
    DocWindow* window = NearestDocWindow();
    FormProgram* program = window && window->form ? window->form->Program() : nullptr;
    if (!program || !program->ThisHasMember("r")) return;
    FormScriptValue value;
    program->GetThisMember("r", value);
    const int32_t r = Form::ResultNumber(value);
    if (r) result.SetInt(r);
}

}  // namespace

// A class object without a constructor: "new Procs" raises 7026.
ClassGlobal ProcsClass("Procs", [](const char* name) -> ValObj* { return new ClassObj(nullptr, name); });
ObjGlobal ApplicationGlobal("Application", AppObj::Instance);

// Storing the addresses in a volatile keeps the compiler from dropping the references to the two
// registration objects, whose constructors do the registering.
void LinkApplicationClasses() {
    [[maybe_unused]] static const void* volatile named;
    for (const void* reg : {static_cast<const void*>(&ApplicationGlobal), static_cast<const void*>(&ProcsClass)})
        named = reg;
    // "ToStream" of a text field exports the ranges of a "SelectionPart".
    SetSelectionRangesHook(SelVal::FirstTextPart);
}

// Returns the hooks it replaces, so that a caller can put them back.
AppHooks SetAppHooks(const AppHooks& hooks) {
    AppHooks old = appHooks;
    appHooks = hooks;
    return old;
}

AppObj::AppObj() : Vars(nullptr) {}

AppObj::~AppObj() {
    if (appInstance == this) appInstance = nullptr;
}

// The first call leaves two references, the process's and the caller's. After ReleaseInstance the
// caller's remains, and the object dies with it; the next call then builds a new one.
ValObj* AppObj::Instance() {
    if (!appInstance) {
        appInstance = new AppObj();  // the process's own reference
        processHolds = true;
    }
    appInstance->AddRef();
    return appInstance;
}

void AppObj::ReleaseInstance() {
    // Only the process's own reference: a scope still alive keeps its own.
    if (!appInstance || !processHolds) return;
    // Cleared before Release, which may destroy the object and what scripts kept on it; a nested
    // call then returns at the test above instead of releasing twice.
    processHolds = false;
    appInstance->Release();
}

// Built-in names are looked up before the variables, here and in FindVarName alike, so a script
// cannot create a variable that hides one of them.
int32_t AppObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kAppNames, name)) return int32_t(kBase) + pos;
    return Vars::FindMember(name, create);
}

int32_t AppObj::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (int32_t pos = FindMemberName(kAppNames, name)) return int32_t(kBase) + pos;
    return Vars::FindVarName(key, name, create, hint);
}

// "Status" is the one built-in that can be assigned. The other built-in ids raise an error, and
// ids outside their range are ordinary script variables.
void AppObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id == kIdStatus) {
        std::unique_ptr<char, FreeDeleter> text(value.ToString(&ex));
        SetStatusText(text ? text.get() : "", 1, 0);
        return;
    }
    if (id >= kIdName && id <= kIdConfigPath) ThrowError(kErrUnknownMethod);
    Vars::SetMember(id, value, ex);
}

// Cleared first, so that a property with nothing to give, such as "FindObjects" without a
// database, reads undefined.
void AppObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    switch (id) {
    case kIdName: out.SetString("TAVRIX"); return;
    case kIdFindObjects:
        if (DataBase* database = AppDataBase()) TakeObject(out, new FObjsVal(*database));
        return;
    // The status text can only be written; reading it gives an empty string.
    case kIdStatus: out.SetString(""); return;
    case kIdVersion: out.SetString(VersionText()); return;
    case kIdOSversion: out.SetString(OsVersion().c_str()); return;
    case kIdToolbar: TakeObject(out, new ToolbarObj()); return;
    case kIdDataBase: DataBaseObject(AppDataBase(), out); return;
    case kIdBasePath: out.SetString(DataBaseFolder().Folder() ? DataBaseFolder().Folder() : ""); return;
    case kIdHomePath: out.SetString(HomeFolder().Folder() ? HomeFolder().Folder() : ""); return;
    case kIdConfig: TakeObject(out, GetConfigVarsObject()); return;
    case kIdUpdatePath: out.SetString(appHooks.updatePath ? appHooks.updatePath() : ""); return;
    case kIdOperUpPath: out.SetString(GetUpdateFolder()); return;
    case kIdConfigPath: out.SetString(ConfigPath().c_str()); return;
    default: break;
    }
    if (id >= kIdName && id <= kIdConfigPath) return;  // a method read as a value
    Vars::GetMember(id, out);
}

// Ids outside the built-in range go to the variables. The methods fill result and meet at
// AppReturn; one that finds no window, viewer or hook just breaks and returns an unset value.
void AppObj::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdName || id > kIdConfigPath) {
        Vars::CallMethod(id, ex);
        return;
    }
    Val self;
    self.SetObject(this);  // a script may drop every other reference meanwhile
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdGetCurrentList: CurrentDocumentList(result); break;
    case kIdGetCurrentText: {
        DocWindow* window = ActiveDocWindow();
        Viewer* viewer = ViewerOf(window);
        const DocumentLibraryHooks& hooks = GetDocumentLibraryHooks();
        if (!viewer || !viewer->Field() || !hooks.makeTextField) break;
        const ScriptDocumentHooks& documents = GetScriptDocumentHooks();
        ValObj* document = documents.makeDocument && window->Document() ? documents.makeDocument(*window->Document())
                                                                          : nullptr;
        // Holds the new document object while the text field is made from it, and gives it up at
        // the end of this case.
        Val held;
        TakeObject(held, document);
        TakeObject(result, hooks.makeTextField(*viewer->Field(), document));
        break;
    }
    case kIdGetFindObjects: FindObjects(args, ex, result); break;
    case kIdDoCommand: result.SetBool(DoCommand(args.GetInt(0))); break;
    case kIdEnableCommand: result.SetBool(EnableCommand(args.GetInt(0))); break;
    case kIdGetCurrentDoc: {
        DocWindow* window = NearestDocWindow();
        const ScriptDocumentHooks& documents = GetScriptDocumentHooks();
        if (window && window->Document() && documents.makeDocument)
            TakeObject(result, documents.makeDocument(*window->Document()));
        break;
    }
    case kIdShowDoc: ShowDoc(args, result); break;
    // Called as a method, "DataBase" gives the database of the script's context; read as a
    // property, it gives the program's.
    case kIdDataBase: DataBaseObject(ex.Context().database, result); break;
    case kIdShowHelp: {
        std::unique_ptr<char, FreeDeleter> topic(args.GetString(0));
        Shell().ShowHelpTopic(LeadingDecimal(topic.get()));
        break;
    }
    case kIdPutFind:
        if (DocWindow* window = NearestDocWindow(); window && window->Document())
            RecordInSearchHistory(window->Document(), kHistoryButton, window->GetTitleText());
        break;
    case kIdGetSelection: {
        DocWindow* window = ActiveDocWindow();
        Viewer* viewer = ViewerOf(window);
        if (!viewer || viewer->SelectionIsEmpty()) break;
        SelectionPlace place;
        place.window = window->handle;
        place.viewer = viewer;
        // Range -1 and object -1 stand for the viewer as a whole rather than for one object in one
        // range.
        TakeObject(result, new SelVal(place, -1, -1));
        break;
    }
    case kIdClearSelection:
        if (Viewer* viewer = ViewerOf(ActiveDocWindow())) viewer->CollapseSelection();
        break;
    case kIdRefreshWindows:
        // Every object again: the script may have changed the text under them.
        if (Viewer* viewer = ViewerOf(ActiveDocWindow())) {
            viewer->LayOutAgain();
            // InvalidateRect with a null handle would repaint all windows on the screen, hence the
            // test. The new layout comes first, so that the repaint shows it.
            if (viewer->handle) InvalidateRect(viewer->handle, nullptr, TRUE);
        }
        break;
    case kIdLanguageID: result.SetInt(GetLanguageId()); break;
    case kIdGetCurrentRazdel: CurrentRazdel(result); break;
    default: ThrowError(kErrUnknownMethod);  // a property called as a method
    }
    AppReturn(ex, result);
}
