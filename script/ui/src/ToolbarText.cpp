// "ToolbarText": a toolbar text field set by a script or drawn by its "onDraw" handler, and the yield object
// YieldNoWaitingUserObj.
#include "ToolbarText.h"

#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "docwindows/DocWindow.h"
#include "platform/window.h"
#include "script/ClassObj.h"
#include "script/ErrorVM.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "shell/MainWindow.h"
#include "shell/ToolBars.h"

namespace {

constexpr size_t kErrorTextSize = 512;

void ConstructToolbarText(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new SToolbarText());
}

}  // namespace

ClassGlobal ToolbarTextClass("ToolbarText", MakeClassObj<ConstructToolbarText>);
ClassPtr WaitYieldClass("WaitYield", nullptr);

// ---- ToolbarText ----

SToolbarText::SToolbarText() : Vars(ToolbarTextClass.GetClass()), ToolbarTextCtl(0) {
    // Without a toolbar manager the object still works as a script value; it is just not placed on
    // a toolbar.
    if (ToolBars* toolbars = TheToolBars()) {
        toolbars->ResetPicture(id);
        toolbars->ReplaceInToolbars(id, uint32_t(id), 0);
    }
}

int32_t SToolbarText::FindMember(const char* name, bool create) {
    // The two ids are negative as int32_t, kIdText being -268435455, so they cannot collide with
    // the slot numbers Vars gives its variables.
    if (strcmp(name, "Text") == 0) return kIdText;
    if (strcmp(name, "Width") == 0) return kIdWidth;
    return Vars::FindMember(name, create);
}

int32_t SToolbarText::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    // Lookups by variable key come through here and not through FindMember; without this test they
    // would go past the two built-in members.
    if (strcmp(name, "Text") == 0 || strcmp(name, "Width") == 0) return FindMember(name, create);
    return Vars::FindVarName(key, name, create, hint);
}

void SToolbarText::GetMember(int32_t id, Val& out) {
    if (id == kIdText) return out.SetString(GetText());
    if (id == kIdWidth) return out.SetInt(width);
    Vars::GetMember(id, out);
}

void SToolbarText::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id == kIdText) {
        std::unique_ptr<char, FreeDeleter> text(value.ToString(&ex));
        if (!text) ThrowError(kErrCannotCast);
        SetText(text.get());
        return;
    }
    if (id == kIdWidth) {
        // No conversion here, unlike "Text": a width given as a string raises an error.
        if (value.Tag() != kTagInt) ThrowError(kErrCannotCast);
        width = value.Int();
        return;
    }
    Vars::SetMember(id, value, ex);
}

int SToolbarText::Draw() {
    // Looked up without creating, so a missing handler adds no variable and the pass ends with the
    // text unchanged.
    const int32_t slot = Vars::FindMember("onDraw", false);
    if (slot < 0 || uint32_t(slot) >= Count()) return 1;
    // A copy, so the function stays referenced even if the handler assigns a new "onDraw" while
    // running.
    const Val handler = At(uint32_t(slot));
    CodePos pos;
    if (!handler.GetCode(pos)) return 1;
    Val self;  // the run may drop the script's own reference
    self.SetObject(static_cast<Vars*>(this));
    ScriptProgram program(this, GetGlobalScope());
    VirtualText empty;
    program.AddUnit(empty, 0, nullptr, 0);
    RunContext context;
    context.database = AppDataBase();
    Executor ex(program, context);
    // Output from the handler goes to the stream whose Flush raises 666, which lets a waiting key
    // or an editing user end a long run.
    ex.SetOutput(YieldNoWaitingUserObj::Instance());
    auto* args = new Args(0);
    Val arg;
    arg.SetObject(args);
    // SetObject took its own reference; releasing the one from new leaves arg as the owner, which
    // frees the arguments on every way out.
    args->Release();
    try {
        Val result;
        // The function runs with this object as its own, so it sets "Text" itself; result is
        // dropped.
        ex.CallFunction(arg, pos, this, result, NewLocals::kYes);
    } catch (const Error& error) {
        // The error must not escape into the toolbar pass, so its text is shown in the field.
        char text[kErrorTextSize];
        SetText(Error::GetText(error, text, sizeof text));
    }
    return 1;
}

// ---- WaitYield ----

YieldNoWaitingUserObj::YieldNoWaitingUserObj() : StreamObj(WaitYieldClass.GetClass()) {}

YieldNoWaitingUserObj* YieldNoWaitingUserObj::Instance() {
    // Lives to the end of the process, as the program's one stream of its kind.
    static YieldNoWaitingUserObj* instance = new YieldNoWaitingUserObj();
    return instance;
}

void YieldNoWaitingUserObj::Flush() {
    if (MainWindow* main = TheMainWindow()) {
        for (DocWindow* window : AllDocWindows()) {
            // Only windows placed directly in the main window's client area count; closed ones,
            // those elsewhere and, below, those with an owner cannot end the run.
            if (!window->handle || GetParent(window->handle) != main->client.handle) continue;
            if (GetWindow(window->handle, GW_OWNER)) continue;
            if (window->editMode) ThrowError(kErrAborted);
        }
    }
    // Tested even when there is no main window.
    if (KeyPressed()) ThrowError(kErrAborted);
}
