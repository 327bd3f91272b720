// The component model of script dialogs: "Component", "Container" and
// "Window". A component is a scope (its script may give it members of its
// own) with a stored rectangle, visible and enabled flags, a handler and,
// once it is added to a dialog that has a window, a native window (its
// peer) owned by the component.
//
// Member ids of the classes' own members are 0xF0000000 plus a class base
// plus the 1-based position in the class's list: "Component" base 0,
// "Container" and the controls base 40, "Window" base 70, "Dialog" base 80.
// A class looks its own list up first, then its parent's; "Component" ends
// with the component's variables.
//
// Ownership: a component owns its peer; a container owns one reference to
// each of its components, which know their container without one; a
// container that lets a component go (remove, the end of a modal run, its
// own destruction) clears that component's container. Handlers run on the
// executor that made the component; once that run has ended they no longer
// run at all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/Executor.h"
#include "platform/wintypes.h"
#include "script/Vars.h"

class ContainerVal;
class Window;
class ClassGlobal;
extern ClassGlobal ComponentClass, ContainerClass, WindowClass;

class ComponentVal : public Vars {
public:
    static constexpr uint32_t kMemberIds = 0xF0000000u;
    static constexpr int32_t kBaseComponent = 0, kBaseContainer = 40, kBaseControl = 40, kBaseWindow = 70,
                             kBaseDialog = 80;
    // The member id of position pos in a list with class base base.
    static constexpr int32_t MemberId(int32_t base, int32_t pos) { return int32_t(kMemberIds + uint32_t(base + pos)); }

    // Made by a native on ex, whose run its handlers use; classObj counted.
    ComponentVal(ValObj* classObj, Executor& ex);
    // Destroys the peer's window and the peer, releases handler and variables.
    ~ComponentVal() override;

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // Makes the component's native window as a child of parent under id.
    // The base deletes the old peer and stores id; it makes no window.
    virtual void CreatePeer(Window* parent, int id);
    // Calls the handler with event; true when it answered the boolean true
    // or the component has no window any more. Errors: the handler's.
    virtual bool HandleEvent(const Val& event);
    // Stores the rectangle and moves the window there.
    virtual void Reshape(int32_t horizontal, int32_t vertical, int32_t width, int32_t height);

    // Whether this is a "Button" made as its dialog's default button.
    virtual bool IsDefaultButton() const { return false; }
    // The run that made the component has ended; the base does nothing.
    virtual void OnRunEnded() {}

    Window* Peer() const { return peer.get(); }
    // The peer's window, or null.
    HWND Handle() const;
    int ControlId() const { return controlId; }
    ContainerVal* Parent() const { return parent; }
    void SetParent(ContainerVal* container) { parent = container; }
    // The executor of the run that made it while that run lives, else null.
    Executor* Run() const { return run.Owner(); }

    int32_t height = 0, width = 0, vertical = 0, horizontal = 0;  // "height", "width", "x", "y"
    int32_t visible = 1, enabled = 1;

protected:
    // Looks name up in a class's list with base; 0 when absent.
    static int32_t FindIn(const char* names, int32_t base, const char* name);
    // The lookup of the class's own lists before the component's; 0 when
    // none knows name.
    virtual int32_t FindOwn(const char*) { return 0; }
    // A class's own methods; false for an id that is none.
    virtual bool CallOwn(int32_t, Executor&) { return false; }
    // A class's own readable members; false for an id that is none.
    virtual bool GetOwn(int32_t, Val&) { return false; }
    // Takes window as the peer, creates it inside parent at the stored
    // rectangle in display style 1 and applies the enabled flag.
    void AttachPeer(Window* parent, Window* window);
    // Replaces the peer (the old one deleted with its window).
    void SetPeer(Window* window);
    // The rectangle as MoveWindow wants it, on the window when there is one.
    void MoveToStored();
    // The text of "toString".
    void Describe(Val& out) const;

    int controlId = 0;  // the window's id inside its parent, 0 before

private:
    // Links the component to the run that made it, to know when it ends.
    struct RunLink : CheckObj {
        RunLink(Executor& ex, ComponentVal* component) : CheckObj(ex), component(component) {}
        void Check() override {}
        void RunEnded() override { component->OnRunEnded(); }
        ComponentVal* component;
    };

    bool CallComponent(int32_t id, Executor& ex);

    std::unique_ptr<Window> peer;     // owned; null until CreatePeer makes one
    Val handler;                      // "handleEvent"
    RunLink run;                      // the executor that ran "new"
    ContainerVal* parent = nullptr;   // not counted
};

class ContainerVal : public ComponentVal {
public:
    ContainerVal(ValObj* classObj, Executor& ex);
    // Lets every component go.
    ~ContainerVal() override;

    // Inserts component at index (-1: at the end), gives it a window when
    // this container's peer has one, and the next control id. Errors: 600
    // for an index beyond the count (the component's container is set).
    void Add(ComponentVal& component, int32_t index);
    // Lets the first occurrence of component go; false when it is absent.
    bool Remove(ComponentVal& component);
    // Lets every component go and empties the list.
    void ReleaseAll();
    const std::vector<ComponentVal*>& Components() const { return components; }

protected:
    int32_t FindOwn(const char* name) override;
    bool CallOwn(int32_t id, Executor& ex) override;

    std::vector<ComponentVal*> components;  // each holds one reference
    int nextControlId = 300;
};

class WindowVal : public ContainerVal {
public:
    WindowVal(ValObj* classObj, Executor& ex) : ContainerVal(classObj, ex) {}

protected:
    int32_t FindOwn(const char* name) override;
    bool CallOwn(int32_t id, Executor& ex) override;
};
