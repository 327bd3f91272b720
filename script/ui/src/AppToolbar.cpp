// "Toolbar" and "TButton": the toolbars of the main window (or the saved
// set while there is none). A one-toolbar object looks its toolbar up in the
// owner's list at every access, so one kept after "Delete" reads undefined.
#include <memory>

#include "AppValues.h"
#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "gui/MDIframe.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "scriptui/AppObj.h"
#include "shell/MainMenus.h"
#include "shell/ToolBars.h"

// Gives scripts a live view of the toolbars. Every access asks ScriptToolBarOwner() again, so
// nothing here caches the list. Indexing the list object makes a TBobj that holds only a
// ToolBarDef pointer, and indexing that object builds a descriptor from a button's 16-bit code.
// Adding, deleting, showing or hiding a toolbar ends in Relayout so that the window follows the
// list.
ClassPtr ToolbarClass("Toolbar", nullptr);
ClassPtr TButtonClass("TButton", nullptr);

namespace {

using namespace app_values;

// Order matters: FindMemberName gives the one-based position, 0 for no match, and the kId
// constants must follow it. "reset" becomes 0xFFFF0001, which is -65535 as int32_t, so named
// members are negative and indexes are not.
const char kListNames[] = "reset\0Add\0Delete\0";
const char kToolbarNames[] = "Name\0Visible\0";
// Longest name in bytes taken from a script; the rest is cut off.
constexpr size_t kMaxName = 255;
constexpr int kResetAll = 255;

// Lays the owner's window out again and repaints it.
void Relayout(ToolBarOwner& owner) {
    Window* w = owner.OwnerWindow();
    // Without a live window there is nothing to lay out, but the change to the list stands.
    if (!w || !w->handle) return;
    if (auto* frame = dynamic_cast<MDIframe*>(w)) frame->LayoutClient();
    InvalidateRect(w->handle, nullptr, TRUE);
}

void SetVariable(Vars& vars, const char* name, int32_t value) {
    Val v;
    v.SetInt(value);
    vars.SetElement(uint32_t(vars.FindMember(name, true)), v);
}

// The descriptor of a button code; null for a control.
ValObj* ButtonDescriptor(uint16_t code) {
    // Read as undefined by the script, while the other buttons keep their indexes.
    if (code == kToolPlaceholder) return nullptr;
    auto* button = new VarsObj(TButtonClass.GetClass());
    // Takes over the only reference, so an error while the variables are set frees the object. The
    // AddRef at the end gives the caller a reference that outlives this holder.
    Val held;
    held.SetObject(button);
    button->Release();
    if (code == kToolSeparator) {
        SetVariable(*button, "Type", 3);
    } else {
        SetVariable(*button, "Type", 1);
        const int b = code & kToolCommandBits;
        const std::vector<DocCommandEntry>& commands = DocCommandTable();
        // Commands from kDocCommandBase up index the table: base + 2 is entry 2. A number past its
        // end is reported as a plain "Command".
        if (b >= kDocCommandBase && size_t(b - kDocCommandBase) < commands.size())
            SetVariable(*button, "Link", int32_t(commands[size_t(b - kDocCommandBase)].menuDocument));
        else
            SetVariable(*button, "Command", b);
    }
    button->AddRef();
    return button;
}

}  // namespace

ToolBarOwner& ScriptToolBarOwner() { return TargetToolBarOwner(); }

// ---- The list ----

ToolbarObj::ToolbarObj() : ValObj(ToolbarClass.GetClass()) {}

int32_t ToolbarObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kListNames, name)) return int32_t(kMemberBase) + pos;
    return ValObj::FindMember(name, create);
}

void ToolbarObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void ToolbarObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    // Only plain indexes pass; the negative ids of named members go to the base class.
    if (id < 0 || uint32_t(id) >= kMemberBase) {
        ValObj::GetMember(id, out);
        return;
    }
    if (ToolBarDef* toolbar = ScriptToolBarOwner().GetToolbar(id)) TakeObject(out, new TBobj(toolbar));
}

void ToolbarObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdReset && id != kIdAdd && id != kIdDelete) {
        ValObj::CallMethod(id, ex);
        return;
    }
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    Val result;
    ToolBarOwner& owner = ScriptToolBarOwner();
    switch (id) {
    case kIdReset:
        if (ToolBars* manager = TheToolBars()) manager->ResetOnIdle(kResetAll);
        break;
    case kIdAdd: {
        // Read before the toolbar is made, so a bad argument leaves the list unchanged.
        std::unique_ptr<char, FreeDeleter> name(args.GetString(0));
        auto* toolbar = new ToolBarDef(&owner);  // linked at the head: toolbar 0
        toolbar->type = 1;
        // A new toolbar starts hidden until the script sets "Visible".
        toolbar->visible = 0;
        toolbar->name.assign(name.get(), strnlen(name.get(), kMaxName));
        Relayout(owner);
        TakeObject(result, new TBobj(toolbar));
        break;
    }
    default: {
        // An index without a toolbar changes nothing and yields false.
        ToolBarDef* toolbar = owner.GetToolbar(args.GetInt(0));
        if (toolbar) {
            delete toolbar;
            Relayout(owner);
        }
        result.SetBool(toolbar != nullptr);
        break;
    }
    }
    ex.Push(result);
    ex.ReturnFromCall();
}

// The count is read afresh at each step; two toolbars yield 0, 1 and then the end.
bool ToolbarObj::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= uint32_t(ScriptToolBarOwner().Count())) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

// ---- One toolbar ----

TBobj::TBobj(ToolBarDef* toolbar) : ValObj(ToolbarClass.GetClass()), toolbar(toolbar) {}

// Compares addresses only and never follows the stored pointer, which may be stale. A toolbar of
// an owner other than the current one is not found either.
ToolBarDef* TBobj::Find() const {
    ToolBarOwner& owner = ScriptToolBarOwner();
    for (ToolBarDef* t = owner.toolbars; t; t = t->next)
        if (t == toolbar) return t;
    return nullptr;
}

int32_t TBobj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kToolbarNames, name)) return int32_t(kMemberBase) + pos;
    return ValObj::FindMember(name, create);
}

void TBobj::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id != kIdName && id != kIdVisible) ThrowError(kErrUnknownMethod);
    ToolBarDef* t = Find();
    if (id == kIdVisible) {
        int32_t visible;
        if (!value.GetBool(visible)) ThrowError(kErrCannotCast, 0, "Boolean");
        // Compared as truth values, so setting the state it already has causes no new layout.
        if (!t || (t->visible != 0) == (visible != 0)) return;
        t->visible = visible ? 1 : 0;
        Relayout(*t->owner);
        return;
    }
    std::unique_ptr<char, FreeDeleter> text(value.ToString(&ex));
    if (t) t->name.assign(text ? text.get() : "", text ? strnlen(text.get(), kMaxName) : 0);
}

void TBobj::GetMember(int32_t id, Val& out) {
    out.Clear();
    ToolBarDef* t = Find();
    if (id == kIdName) {
        if (t) out.SetString(t->name.c_str());
    } else if (id == kIdVisible) {
        if (t) out.SetBool(t->visible);
    } else if (id >= 0 && uint32_t(id) < kMemberBase) {
        if (t && uint32_t(id) < t->items.size()) TakeObject(out, ButtonDescriptor(t->items[size_t(id)]));
    } else {
        ValObj::GetMember(id, out);
    }
}

bool TBobj::Enumerate(uint32_t& cursor, Val& out) {
    ToolBarDef* t = Find();
    if (!t) return false;
    // Placeholders are skipped but still counted: a button, a placeholder and a separator yield 0
    // and 2.
    while (cursor < t->items.size()) {
        const uint32_t j = cursor++;
        if (t->items[j] != kToolPlaceholder) {
            out.SetInt(int32_t(j));
            return true;
        }
    }
    return false;
}
