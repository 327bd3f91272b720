// The controls of script dialogs that show a text or let the user pick:
// "Label", "Button", "Checkbox" with "CheckboxGroup", "Choice" (a drop-down
// list) and "Listbox".
//
// Each control keeps its state (text, check state, items, selection) in its
// own fields, reads from its window what the user can change, and answers
// from its fields once the window is gone, so that a script reads the
// user's choices after a modal dialog has closed.
//
// Sorted lists show their items in sorted order; each window item carries
// the index of its item in the control's own list as item data, and every
// index the members take or give is an index of that list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ComponentVal.h"
#include "gui/Controls.h"
#include "gui/Lists.h"
#include "script/NativeArgs.h"

class ClassGlobal;
extern ClassGlobal LabelClass, ButtonClass, CheckboxClass, CheckboxGroupClass, ChoiceClass, ListboxClass;

// What the controls share: their own member list with class base 40.
class ControlVal : public ComponentVal {
protected:
    ControlVal(ValObj* classObj, Executor& ex, const char* names) : ComponentVal(classObj, ex), names(names) {}
    int32_t FindOwn(const char* name) override { return FindIn(names, kBaseControl, name); }
    // The 1-based position of id in the control's list, 0 for another id.
    int32_t Position(int32_t id) const;

private:
    const char* names;  // the control's member-name list
};

class LabelVal : public ControlVal {
public:
    LabelVal(Executor& ex, const char* text, int32_t alignment);
    void CreatePeer(Window* parent, int id) override;

    std::string text;
    int32_t alignment;  // 1 centred, 2 left, 3 right

protected:
    bool CallOwn(int32_t id, Executor& ex) override;

private:
    DWORD AlignStyle() const;
};

class ButtonVal : public ControlVal {
public:
    ButtonVal(Executor& ex, const char* text, bool isDefault);
    ~ButtonVal() override { SetPeer(nullptr); }  // the peer points back here
    void CreatePeer(Window* parent, int id) override;
    bool IsDefaultButton() const override { return isDefault; }

    std::string text;
    bool isDefault;

protected:
    bool CallOwn(int32_t id, Executor& ex) override;
};

// A button's peer: a default button's click confirms its dialog; the click
// goes on as a command either way.
class ButtonJ : public Button {
public:
    ButtonJ(Window* owner, int id, ButtonVal* button) : Button(owner, id), button(button) {}
    int ButtonStyle() override;
    int OnNotify(int code) override;

    ButtonVal* button;  // back pointer
};

class CheckboxGroupVal;

class CheckboxVal : public ControlVal {
public:
    // Joins group (counted; may be null) at the end of its list.
    CheckboxVal(Executor& ex, const char* text, CheckboxGroupVal* group, bool state);
    // Leaves the group.
    ~CheckboxVal() override;
    void CreatePeer(Window* parent, int id) override;

    // The state, first read from the window when there is one.
    bool ReadState();
    // Stores state and checks or unchecks the window.
    void SetState(bool on);

    std::string text;
    int32_t state;               // boolean word
    CheckboxGroupVal* group;     // counted, or null

protected:
    bool CallOwn(int32_t id, Executor& ex) override;
};

// The peer of a checkbox: the state follows the window at every
// notification; a click goes to the handler first and, unless it answers
// true, on as a command.
template <class Base>
class CheckPeer : public Base {
public:
    CheckPeer(Window* owner, int id, CheckboxVal* box) : Base(owner, id), box(box) {}
    int OnNotify(int code) override;

    CheckboxVal* box;  // back pointer
};
class CheckBoxJ : public CheckPeer<CheckBox> {
    using CheckPeer::CheckPeer;
};
class RadioButtonJ : public CheckPeer<RadioButton> {
    using CheckPeer::CheckPeer;
};

// Checkboxes made with a group are its members, in the order they were
// made; a destroyed one leaves the list.
class CheckboxGroupVal : public VarsObj {
public:
    CheckboxGroupVal();

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void CallMethod(int32_t id, Executor& ex) override;

    std::vector<CheckboxVal*> members;  // not counted
    int32_t current = 0;
};

class ChoiceVal : public ControlVal {
public:
    ChoiceVal(Executor& ex, bool sorted);
    ~ChoiceVal() override { SetPeer(nullptr); }  // the peer points back here
    void CreatePeer(Window* parent, int id) override;

    // The window's selection as an item index (-1: none).
    int32_t WindowSelection();

    std::vector<std::string> items;
    int32_t selected = -1;  // remembered index, -1 = none
    bool sorted;

protected:
    bool CallOwn(int32_t id, Executor& ex) override;

private:
    void Select(const NativeArgs& args);
    // Selects item index in the window; -1 keeps the window's selection or
    // picks the first item.
    void SelectInWindow(int32_t index);
};

class ComboBoxJ : public ComboBox {
public:
    ComboBoxJ(Window* owner, int id, DWORD style, ChoiceVal* choice) : ComboBox(owner, id, style), choice(choice) {}
    int OnNotify(int code) override;
    // Enter on a closed list is the dialog's, as on any other control.
    void OnKeyDown(unsigned* key) override;

    ChoiceVal* choice;  // back pointer
};

class ListVal : public ControlVal {
public:
    ListVal(Executor& ex, int32_t rows, bool multiple, bool sorted);
    ~ListVal() override { SetPeer(nullptr); }  // the peer points back here
    void CreatePeer(Window* parent, int id) override;

    // Copies the window's selection into the flags (multiple selection).
    void ReadFlags();
    // The window's current item as an item index (-1: none).
    int32_t WindowCurrent();

    std::vector<std::string> items;
    std::vector<int32_t> flags;  // selection flags, one per item
    int32_t current = 0;         // remembered index
    bool multiple, sorted;
    int32_t rows;                // given to the constructor, no further use

protected:
    bool CallOwn(int32_t id, Executor& ex) override;

private:
    void AddItem(const NativeArgs& args);
    void Select(const NativeArgs& args);
    void Remove(int32_t from, int32_t to);
    // The item indexes the window or the flags show selected.
    std::vector<int32_t> SelectedIndexes();
};

class ListBoxJ : public ListBox {
public:
    ListBoxJ(Window* owner, int id, DWORD style, ListVal* list) : ListBox(owner, id, style), list(list) {}
    void OnSelChange() override;
    int OnNotify(int code) override;

    ListVal* list;  // back pointer
};
