// "Shell": starts programs, opens documents and URLs, and answers whether a name can be opened and the user's
// network name.
#include "scriptui/ShellObj.h"

#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/Paths.h"
#include "platform/registry.h"
#include "platform/shellexec.h"
#include "platform/window.h"
#include "script/Executor.h"
#include "scriptui/AppObj.h"
#include "ClipboardObj.h"
#include "scriptui/ScriptDialogs.h"
#include "Sockets.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"

namespace {

// A name's one-based position in this list becomes its member id, so the order has to match
// kIdExecute to kIdMachineName; CanExecute, for instance, is 2.
const char kShellNames[] = "Execute\0CanExecute\0MachineName\0";
constexpr size_t kMaxPath = 260;

// Holds no reference of its own: Create hands out references to this object and the destructor
// clears the pointer, so a Create after the last release builds a new one.
ShellObj* instance = nullptr;

void Return(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// ShellExecute and FindExecutable return a number dressed as an HINSTANCE: above 32 means success,
// while 2, file not found, gives false.
bool Started(HINSTANCE result) { return reinterpret_cast<uintptr_t>(result) > 32; }

bool Execute(const char* command, const char* directory) {
    std::string file = command, parameters;
    // The first blank divides program from parameters: "notepad a.txt b.txt" runs "notepad" with
    // "a.txt b.txt".
    const size_t blank = file.find(' ');
    if (blank != std::string::npos) {
        parameters = file.substr(blank + 1);
        file.resize(blank);
    }
    // Declared outside the if because directory may point into it until ShellExecuteA returns.
    char folder[kMaxPath];
    if (!directory) directory = MakeProgramPath(".", folder, sizeof folder);
    MainWindow* main = TheMainWindow();
    HWND owner = main ? main->handle : nullptr;
    return Started(ShellExecuteA(owner, nullptr, file.c_str(), blank == std::string::npos ? nullptr : parameters.c_str(),
                                 directory, SW_SHOW));
}

bool CanExecute(const char* name) {
    if (const char* colon = strchr(name, ':')) {
        const std::string scheme(name, size_t(colon - name));
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char value[kMaxPath];
            LONG size = sizeof value;
            bool found = RegQueryValueA(key, "Shell\\Open\\Command", value, &size) == ERROR_SUCCESS;
            // The query also fails when the command is longer than the buffer; the presence of the
            // key is then enough for a yes.
            if (!found) {
                HKEY command = nullptr;
                if (RegOpenKeyExA(key, "Shell\\Open\\Command", 0, KEY_READ, &command) == ERROR_SUCCESS) {
                    found = true;
                    RegCloseKey(command);
                }
            }
            RegCloseKey(key);
            // Once the class exists its answer is final, and FindExecutableA is not asked.
            return found;
        }
    }
    char result[kMaxPath];
    return Started(FindExecutableA(name, nullptr, result));
}

}  // namespace

ObjGlobal ShellGlobal("Shell", ShellObj::Create);

void LinkScriptUiClasses() {
    LinkApplicationClasses();
    // Naming the registrations keeps their files in the program.
    [[maybe_unused]] static const void* volatile named;
    // Writes to a volatile cannot be optimised away, so each address stays referenced.
    for (const void* reg : {static_cast<const void*>(&ShellGlobal), static_cast<const void*>(&SocketClass),
                            static_cast<const void*>(&INetAddrClass), static_cast<const void*>(&ClipboardClass)})
        named = reg;
    LinkScriptDialogs();
}

void EndScriptUi() {
    AppObj::ReleaseInstance();
    sockets::Shutdown();
}

ShellObj::ShellObj() : ValObj(nullptr) {}

ShellObj::~ShellObj() {
    if (instance == this) instance = nullptr;
}

ValObj* ShellObj::Create() {
    if (instance) {
        instance->AddRef();
        return instance;
    }
    instance = new ShellObj();
    return instance;
}

int32_t ShellObj::FindMember(const char* name, bool) {
    int32_t pos = FindMemberName(kShellNames, name);
    return pos ? pos : kIdUnknown;
}

void ShellObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void ShellObj::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdExecute || id > kIdMachineName) ThrowError(kErrUnknownMethod);
    // Holds a reference for the whole call, in case the script's own is dropped meanwhile.
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdExecute: {
        std::unique_ptr<char, FreeDeleter> command(args.GetString(0));
        std::unique_ptr<char, FreeDeleter> directory(args.Count() > 1 ? args.GetString(1) : nullptr);
        result.SetBool(Execute(command.get(), directory.get()));
        break;
    }
    case kIdCanExecute: {
        std::unique_ptr<char, FreeDeleter> name(args.GetString(0));
        result.SetBool(CanExecute(name.get()));
        break;
    }
    // After the range check only kIdMachineName gets here; a failed query gives an empty string.
    default: {
        char user[130] = {};
        result.SetString(GetNetworkUserName(user) ? user : "");
        break;
    }
    }
    Return(ex, result);
}
