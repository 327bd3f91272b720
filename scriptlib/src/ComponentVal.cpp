// ComponentVal, the component model of script dialogs: "Component", "Container" and "Window", each a scope with
// its own handlers and a window peer once shown.
#include "ComponentVal.h"

#include <cstdio>
#include <cstring>

#include "ScriptValues.h"
#include "ToolkitGeometry.h"
#include "gui/Window.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/GlobalVars.h"

namespace {

// Gives scripts components with a stored place and size, which reach a real window only while a
// peer is held. A name lookup tries the derived class's own names, then the common ones, then the
// script's variables; the id found drives the later read, write or call. Assigning a coordinate
// only stores it, and Reshape or AttachPeer carries the stored numbers to the window. Containers
// hold one counted reference per list entry and hand out control ids, and windows add closing.
// Events go the other way, from the host through HandleEvent into the script's handler.
const char kComponentNames[] =
    "width\0height\0y\0x\0reshape\0move\0resize\0size\0show\0hide\0enable\0disable\0location\0bounds\0"
    "handleEvent\0requestFocus\0";
const char kContainerNames[] = "add\0countComponents\0getComponent\0locate\0remove\0removeAll\0";
const char kWindowNames[] = "dispose\0";

// Values are 1-based positions in kComponentNames, since a position of 0 means not found. A name
// added to the list needs its enumerator at the same place, or every later id shifts to the wrong
// member.
enum ComponentMember : int32_t {
    kCmWidth = 1, kCmHeight, kCmY, kCmX, kCmReshape, kCmMove, kCmResize, kCmSize, kCmShow, kCmHide, kCmEnable, kCmDisable, kCmLocation,
    kCmBounds, kCmHandleEvent, kCmRequestFocus,
};
enum ContainerMember : int32_t { kCmAdd = 1, kCmCountComponents, kCmGetComponent, kCmLocate, kCmRemove, kCmRemoveAll };

// Ids of one base are consecutive, so subtracting Id(0) gives the enum position back, as the
// switch in CallComponent does.
constexpr int32_t Id(int32_t pos) { return ComponentVal::MemberId(ComponentVal::kBaseComponent, pos); }
constexpr int32_t ContainerId(int32_t pos) { return ComponentVal::MemberId(ComponentVal::kBaseContainer, pos); }

void ConstructComponent(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new ComponentVal(ComponentClass.GetClass(), ex));
}
void ConstructContainer(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new ContainerVal(ContainerClass.GetClass(), ex));
}
void ConstructWindow(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new WindowVal(WindowClass.GetClass(), ex));
}

// The optional boolean of "show" and "enable": true unless exactly one
// argument is given.
bool FlagArgument(const NativeArgs& args) { return args.Count() == 1 ? args.GetBool(0) != 0 : true; }

}  // namespace

ClassGlobal ComponentClass("Component", MakeClassObj<ConstructComponent>);
ClassGlobal ContainerClass("Container", MakeClassObj<ConstructContainer>);
ClassGlobal WindowClass("Window", MakeClassObj<ConstructWindow>);

// ---- ComponentVal

ComponentVal::ComponentVal(ValObj* classObj, Executor& ex) : Vars(classObj), run(ex, this) {}

// The peer goes in the destructor's body, while the handler and the variables still exist. A
// container has released its components by then, because its own destructor runs first.
ComponentVal::~ComponentVal() { peer.reset(); }

HWND ComponentVal::Handle() const { return peer ? peer->handle : nullptr; }

// For example, "height" is second in kComponentNames, so it gives MemberId(base, 2); an unlisted
// name gives 0.
int32_t ComponentVal::FindIn(const char* names, int32_t base, const char* name) {
    const int32_t pos = FindMemberName(names, name);
    return pos ? MemberId(base, pos) : 0;
}

// Built-in names win over script variables, so create can never make a variable called "width" or
// "toString".
int32_t ComponentVal::FindMember(const char* name, bool create) {
    if (const int32_t id = FindOwn(name)) return id;
    if (const int32_t id = FindIn(kComponentNames, kBaseComponent, name)) return id;
    if (strcmp(name, "toString") == 0) return kIdToString;
    return Vars::FindMember(name, create);
}

// Must keep the same order as FindMember, or one name would mean different members in the two
// lookups. A built-in name leaves hint untouched.
int32_t ComponentVal::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (const int32_t id = FindOwn(name)) return id;
    if (const int32_t id = FindIn(kComponentNames, kBaseComponent, name)) return id;
    if (strcmp(name, "toString") == 0) return kIdToString;
    return Vars::FindVarName(key, name, create, hint);
}

void ComponentVal::GetMember(int32_t id, Val& out) {
    if (GetOwn(id, out)) return;
    switch (id) {
    case Id(kCmWidth): out.SetInt(width); return;
    case Id(kCmHeight): out.SetInt(height); return;
    case Id(kCmY): out.SetInt(horizontal); return;
    case Id(kCmX): out.SetInt(vertical); return;
    case Id(kCmHandleEvent): out.Assign(handler); return;
    default: break;
    }
    // Ids from kMemberIds up to 0xFFFF0000 belong to the components; those on either side are left
    // to Vars.
    if (uint32_t(id) >= kMemberIds && uint32_t(id) < 0xFFFF0000u) {
        out.Clear();  // a method read as a value
        return;
    }
    Vars::GetMember(id, out);
}

void ComponentVal::SetMember(int32_t id, const Val& value, Executor& ex) {
    // The order must follow the ids from kCmWidth to kCmX, because the id's distance from the
    // first is the index: kCmHeight gives 1, the height.
    int32_t* const fields[] = {&width, &height, &horizontal, &vertical};
    if (id >= Id(kCmWidth) && id <= Id(kCmX)) {
        // Stored only: the window moves at the next reshape, move or resize.
        int32_t v;
        if (!value.GetInt(v)) ThrowError(kErrCannotCast);
        *fields[id - Id(kCmWidth)] = v;
        return;
    }
    if (id == Id(kCmHandleEvent)) {
        // Any value is accepted here; HandleEvent checks at each event whether it is script code.
        handler.Assign(value);
        return;
    }
    if (uint32_t(id) >= kMemberIds && uint32_t(id) < 0xFFFF0000u) ThrowError(kErrUnknownMethod);
    Vars::SetMember(id, value, ex);
}

void ComponentVal::CallMethod(int32_t id, Executor& ex) {
    // The object lives on while its method runs, whatever the method lets go.
    Val self;
    self.SetObject(this);
    if (CallOwn(id, ex) || CallComponent(id, ex)) return;
    if (id == kIdToString) {
        NativeArgs args(ex);
        Val text;
        Describe(text);
        ReturnValue(ex, text);
        return;
    }
    if (uint32_t(id) < Count()) {
        // A function the script stored in the component runs with it as this.
        CodePos pos;
        NativeFunc fn;
        // Only a slot holding a script or native function changes the this-object; other values go
        // to Vars with it as it was.
        if (At(uint32_t(id)).GetCode(pos) || At(uint32_t(id)).GetNative(fn)) ex.SetThis(this);
    }
    Vars::CallMethod(id, ex);
}

// Answers false, with nothing returned to the script, for an id outside the common members, so
// that CallMethod can try further.
bool ComponentVal::CallComponent(int32_t id, Executor& ex) {
    if (id < Id(kCmWidth) || id > Id(kCmRequestFocus)) return false;
    NativeArgs args(ex);
    Val result;
    switch (id - Id(0)) {
    case kCmReshape: {
        int32_t* const fields[] = {&horizontal, &vertical, &width, &height};
        // Missing arguments keep their stored values and extra ones are ignored: reshape(10, 20)
        // moves the component and leaves its size.
        for (uint32_t i = 0; i < args.Count() && i < 4; ++i) *fields[i] = args.GetInt(i);
        MoveToStored();
        break;
    }
    case kCmMove:
        horizontal = args.GetInt(0);
        vertical = args.GetInt(1);
        MoveToStored();
        break;
    case kCmResize: {
        int32_t w, h;
        // Both numbers go to locals first, so the stored size stays whole when only one converts
        // and the argument is then taken as a dimension object.
        if (args.Get(0).GetInt(w) && args.Get(1).GetInt(h)) {
            width = w;
            height = h;
        } else {
            const DimensionVal& size = ObjectOf<DimensionVal>(args.Get(0));
            width = size.width;
            height = size.height;
        }
        MoveToStored();
        break;
    }
    case kCmSize: TakeObject(result, new DimensionVal(width, height)); break;
    case kCmShow:
    case kCmHide: {
        // "hide" gives false whatever its arguments. show() and show(true) give true, show(false)
        // gives false, and two arguments count as none.
        visible = id == Id(kCmShow) && FlagArgument(args);
        if (HWND h = Handle()) ShowWindow(h, visible ? SW_SHOW : SW_HIDE);
        break;
    }
    case kCmEnable:
    case kCmDisable:
        // The state is kept even without a window; AttachPeer applies it when one is made.
        enabled = id == Id(kCmEnable) && FlagArgument(args);
        if (HWND h = Handle()) EnableWindow(h, enabled);
        break;
    case kCmLocation: TakeObject(result, new PointVal(horizontal, vertical)); break;
    case kCmBounds: TakeObject(result, new RectangleVal(horizontal, vertical, width, height)); break;
    case kCmHandleEvent:
        // As a method it only puts the window back; the handler is not called.
        ObjectOf<EventVal>(args.Get(0));
        MoveToStored();
        result.SetBool(0);
        break;
    case kCmRequestFocus:
        if (HWND h = Handle()) ::SetFocus(h);
        break;
    // The ids of width, height, y and x fall in the range but are data, so calling them ends here.
    default: ThrowError(kErrUnknownMethod);
    }
    ReturnValue(ex, result);
    return true;
}

void ComponentVal::Describe(Val& out) const {
    char text[64];
    // Place 10, 20 with size 300 by 200 gives "(10,20)(300,200)". Four 32-bit numbers of at most
    // 11 characters, 6 signs and the ending zero need 51 bytes, within the 64.
    snprintf(text, sizeof text, "(%ld,%ld)(%ld,%ld)", long(horizontal), long(vertical), long(width), long(height));
    out.SetString(text);
}

// The plain component makes no window: it drops the old peer and notes the id, so Handle() is null
// afterwards.
void ComponentVal::CreatePeer(Window*, int id) {
    SetPeer(nullptr);
    controlId = id;
}

// Takes ownership of window and deletes the former peer, so window must not be the one already
// held.
void ComponentVal::SetPeer(Window* window) { peer.reset(window); }

void ComponentVal::AttachPeer(Window* parent, Window* window) {
    // Ownership comes first, so the window is not lost if a later step throws.
    SetPeer(window);
    if (auto* child = dynamic_cast<ChildWindow*>(window)) {
        child->placeX = horizontal;
        child->placeY = vertical;
        child->placeWidth = width;
        child->placeHeight = height;
    }
    window->styleNumber = 1;
    // The last two members of the RECT carry width and height here, not the right and bottom
    // edges.
    window->Create(RECT{horizontal, vertical, width, height}, parent ? parent->handle : nullptr);
    if (window->handle) EnableWindow(window->handle, enabled);
}

// Answers false without an executor or when the handler is not script code; a native function does
// not count.
bool ComponentVal::HandleEvent(const Val& event) {
    CodePos pos;
    Executor* ex = Run();
    if (!ex || !handler.GetCode(pos)) return false;
    Val self;  // the handler may drop the script's last reference
    self.SetObject(this);
    auto* args = new Args(1);
    Val arg;
    TakeObject(arg, args);
    args->Set(0, event);
    // The call moves the executor's position, so it is put back on both ways out, before an error
    // travels on too.
    const CodePos saved = ex->GetPosition();
    Val result;
    try {
        ex->CallFunction(arg, pos, this, result, NewLocals::kYes);
    } catch (...) {
        ex->RestorePosition(saved);
        throw;
    }
    ex->RestorePosition(saved);
    // A window that is gone after the call counts as handled. Otherwise only a boolean true does;
    // a handler returning the number 1 answers false.
    return !Handle() || (result.Tag() == kTagBool && result.Int() != 0);
}

// The numbers are stored even without a window, ready for AttachPeer.
void ComponentVal::Reshape(int32_t h, int32_t v, int32_t w, int32_t hgt) {
    horizontal = h;
    vertical = v;
    width = w;
    height = hgt;
    if (HWND handle = Handle()) MoveWindow(handle, horizontal, vertical, width, height, TRUE);
}

void ComponentVal::MoveToStored() { Reshape(horizontal, vertical, width, height); }

// ---- ContainerVal

ContainerVal::ContainerVal(ValObj* classObj, Executor& ex) : ComponentVal(classObj, ex) {}

ContainerVal::~ContainerVal() { ReleaseAll(); }

int32_t ContainerVal::FindOwn(const char* name) { return FindIn(kContainerNames, kBaseContainer, name); }

void ContainerVal::Add(ComponentVal& component, int32_t index) {
    component.SetParent(this);
    // With three components, 3 still appends and 4 raises the error. Only -1 means the end; -2
    // turns into a huge unsigned number and fails the check.
    const uint32_t at = index == -1 ? uint32_t(components.size()) : uint32_t(index);
    if (at > components.size()) ThrowError(kErrInternal);
    components.insert(components.begin() + at, &component);
    component.AddRef();
    // A component gets its peer here only if the container already has a window.
    if (Peer() && Peer()->handle) {
        component.CreatePeer(Peer(), nextControlId);
        if (HWND h = component.Handle()) SetWindowLongA(h, GWL_ID, nextControlId);
    }
    // The id advances for each component added, with or without a window, and Remove does not give
    // it back.
    nextControlId += 10;
}

// Takes out the first matching entry only. The parent is cleared only if it is still this
// container, since the component may have been added to another one since.
bool ContainerVal::Remove(ComponentVal& component) {
    for (auto it = components.begin(); it != components.end(); ++it) {
        if (*it != &component) continue;
        components.erase(it);
        if (component.Parent() == this) component.SetParent(nullptr);
        // Comes last because it may delete the component.
        component.Release();
        return true;
    }
    return false;
}

void ContainerVal::ReleaseAll() {
    std::vector<ComponentVal*> gone;
    // The list is emptied before any release, so code run by a component's destruction finds no
    // half-released entries.
    gone.swap(components);
    for (ComponentVal* c : gone) {
        if (c->Parent() == this) c->SetParent(nullptr);
        c->Release();
    }
}

bool ContainerVal::CallOwn(int32_t id, Executor& ex) {
    if (id < ContainerId(kCmAdd) || id > ContainerId(kCmRemoveAll)) return false;
    if (id == ContainerId(kCmLocate) || id == ContainerId(kCmRemoveAll)) ThrowError(kErrUnknownMethod);
    NativeArgs args(ex);
    Val result;
    switch (id - ContainerId(0)) {
    case kCmAdd: {
        ComponentVal& component = ObjectOf<ComponentVal>(args.Get(0));
        // A missing or undefined index appends.
        const int32_t index = args.Count() > 1 && !args.Get(1).IsUndefined() ? args.GetInt(1) : -1;
        Add(component, index);
        result.SetObject(&component);
        break;
    }
    case kCmCountComponents: result.SetInt(int32_t(components.size())); break;
    case kCmGetComponent: {
        // A negative index becomes a large unsigned number and fails the range test, so no
        // component is returned.
        const uint32_t index = uint32_t(args.GetInt(0));
        if (index < components.size()) result.SetObject(components[index]);
        break;
    }
    case kCmRemove: Remove(ObjectOf<ComponentVal>(args.Get(0))); break;
    default: break;
    }
    ReturnValue(ex, result);
    return true;
}

// ---- WindowVal

int32_t WindowVal::FindOwn(const char* name) {
    if (const int32_t id = FindIn(kWindowNames, kBaseWindow, name)) return id;
    return ContainerVal::FindOwn(name);
}

bool WindowVal::CallOwn(int32_t id, Executor& ex) {
    // Position 1 is "dispose", the only name in kWindowNames; other ids go on to the container.
    if (id != MemberId(kBaseWindow, 1)) return ContainerVal::CallOwn(id, ex);
    NativeArgs args(ex);
    // SendMessageA returns only after the window has processed the close, so its effects come
    // before the script continues.
    if (HWND h = Handle()) SendMessageA(h, WM_CLOSE, 0, 0);
    ReturnValue(ex, Val::Undefined());
    return true;
}
