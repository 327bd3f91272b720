// "Label", "Button", "Checkbox" and "CheckboxGroup".
#include <algorithm>
#include <cstring>

#include "DialogVal.h"
#include "ScriptValues.h"
#include "ToolkitControls.h"
#include "ToolkitGeometry.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "script/StringObj.h"

namespace {

// The order is part of the code: a name's 1-based place becomes its member id, and CallOwn
// switches on that number, so here "setAlignment" is 3. The literal's own closing zero follows the
// last \0 and forms the empty name that ends the list.
const char kLabelNames[] = "getAlignment\0getText\0setAlignment\0setText\0";
const char kButtonNames[] = "getText\0setText\0";
const char kCheckboxNames[] = "getText\0setText\0getState\0setState\0";
const char kGroupNames[] = "getCurrent\0setCurrent\0";

// The optional text argument i of a constructor ("" when missing).
// Errors: 7002 when it has no text form.
std::string TextOrEmpty(const NativeArgs& args, uint32_t i) {
    if (i >= args.Count()) return {};
    return TextArg(args, i).get();
}

// The text of "setText", which must be given. Errors: 7010 without it.
std::string NewText(const NativeArgs& args) {
    if (args.Count() == 0) ThrowError(kErrUnknownMethod);
    return TextArg(args, 0).get();
}

void ReturnText(Executor& ex, const std::string& text) {
    Val v;
    v.SetString(text.c_str());
    ReturnValue(ex, v);
}

void ConstructLabel(Executor& ex) {
    NativeArgs args(ex);
    const std::string text = TextOrEmpty(args, 0);
    const int32_t alignment = args.Count() > 1 ? args.GetInt(1) : 2;
    args.SetInstance(new LabelVal(ex, text.c_str(), alignment));
}

void ConstructButton(Executor& ex) {
    NativeArgs args(ex);
    const std::string text = TextOrEmpty(args, 0);
    args.SetInstance(new ButtonVal(ex, text.c_str(), OptionalBool(args, 1, false)));
}

void ConstructCheckbox(Executor& ex) {
    NativeArgs args(ex);
    const std::string text = TextOrEmpty(args, 0);
    const Val& second = args.Get(1);
    // Anything but a CheckboxGroup object gives a null group, and the box is then made without one
    // instead of failing.
    auto* group = second.Tag() == kTagObject ? dynamic_cast<CheckboxGroupVal*>(second.Object()) : nullptr;
    args.SetInstance(new CheckboxVal(ex, text.c_str(), group, OptionalBool(args, 2, false)));
}

void ConstructCheckboxGroup(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new CheckboxGroupVal());
}

}  // namespace

ClassGlobal LabelClass("Label", MakeClassObj<ConstructLabel>);
ClassGlobal ButtonClass("Button", MakeClassObj<ConstructButton>);
ClassGlobal CheckboxClass("Checkbox", MakeClassObj<ConstructCheckbox>);
ClassGlobal CheckboxGroupClass("CheckboxGroup", MakeClassObj<ConstructCheckboxGroup>);

// Counts the names to find the valid range, then takes the class base off id. With the four names
// of a label, base + 3 gives 3, while base + 0 and base + 5 give 0, which makes CallOwn answer
// false.
int32_t ControlVal::Position(int32_t id) const {
    int32_t count = 0;
    for (const char* n = names; *n; n += strlen(n) + 1) ++count;
    const int32_t pos = id - MemberId(kBaseControl, 0);
    return pos >= 1 && pos <= count ? pos : 0;
}

// ---- Label

LabelVal::LabelVal(Executor& ex, const char* text, int32_t alignment)
    : ControlVal(LabelClass.GetClass(), ex, kLabelNames), text(text), alignment(alignment) {}

// Any number but 1 and 3 counts as left, including one the constructor took unchecked.
DWORD LabelVal::AlignStyle() const { return alignment == 1 ? SS_CENTER : alignment == 3 ? SS_RIGHT : 0; }

void LabelVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* label = new Label(parent, id, AlignStyle());
    AttachPeer(parent, label);
    // The peer can be left without a window after AttachPeer, so the handle is tested. The text
    // then stays in the field alone.
    if (label->handle) label->SetText(text.c_str());
}

bool LabelVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos) return false;
    NativeArgs args(ex);
    // Null while there is no peer; the cases below use it only after Handle() has shown that a
    // window exists.
    auto* label = static_cast<Label*>(Peer());
    switch (pos) {
    case 1: {
        Val v;
        v.SetInt(alignment);
        ReturnValue(ex, v);
        return true;
    }
    case 2: ReturnText(ex, text); return true;
    case 3: {
        const int32_t a = args.GetInt(0);
        // Checked before anything is stored, so a bad number leaves both the field and the window
        // as they were.
        if (a < 1 || a > 3) ThrowError(kErrCannotCast);
        alignment = a;
        if (HWND h = Handle()) {
            const bool shown = IsWindowVisible(h);
            if (shown) ShowWindow(h, SW_HIDE);
            const DWORD style = DWORD(GetWindowLongA(h, GWL_STYLE));
            // Both alignment bits are cleared before the new one is set. Going from right (2) to
            // centred (1) without that would give 3, which is SS_ICON, another kind of static
            // control.
            SetWindowLongA(h, GWL_STYLE, LONG((style & ~(SS_CENTER | SS_RIGHT)) | AlignStyle()));
            if (shown) {
                ShowWindow(h, SW_SHOW);
                label->SetText(text.c_str());
            }
        }
        break;
    }
    default:
        // Position lets through 1 to 4 only, so this is "setText". NewText throws before the
        // assignment, and the old text then survives.
        text = NewText(args);
        if (Handle()) label->SetText(text.c_str());
        break;
    }
    ReturnValue(ex, Val::Undefined());
    return true;
}

// ---- Button

ButtonVal::ButtonVal(Executor& ex, const char* text, bool isDefault)
    : ControlVal(ButtonClass.GetClass(), ex, kButtonNames), text(text), isDefault(isDefault) {}

void ButtonVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* button = new ButtonJ(parent, id, this);
    AttachPeer(parent, button);
    if (button->handle) SetWindowTextA(button->handle, text.c_str());
}

bool ButtonVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos) return false;
    NativeArgs args(ex);
    if (pos == 1) {
        ReturnText(ex, text);
        return true;
    }
    text = NewText(args);
    if (HWND h = Handle()) SetWindowTextA(h, text.c_str());
    ReturnValue(ex, Val::Undefined());
    return true;
}

int ButtonJ::ButtonStyle() { return button->isDefault ? int(BS_DEFPUSHBUTTON) : 0; }

// Returns 1 for every code but a click and 0 for a click. The dialog's confirmed mark is set
// before returning, so it is already there when the click goes on as a command. A parent that is
// no dialog, or none at all, makes the cast null and sets nothing.
int ButtonJ::OnNotify(int code) {
    Button::OnNotify(code);
    if (code != BN_CLICKED) return 1;
    if (auto* dialog = dynamic_cast<DialogVal*>(button->Parent()); dialog && button->isDefault) dialog->confirmed = 1;
    return 0;
}

// ---- Checkbox

CheckboxVal::CheckboxVal(Executor& ex, const char* text, CheckboxGroupVal* group, bool state)
    : ControlVal(CheckboxClass.GetClass(), ex, kCheckboxNames), text(text), state(state), group(group) {
    if (!group) return;
    // The box holds a counted reference to its group while the group lists the box uncounted.
    // Counting both ways would keep the two alive for good.
    group->AddRef();
    group->members.push_back(this);
}

CheckboxVal::~CheckboxVal() {
    // The peer goes first because it points back to this box. The box must also leave the list
    // before Release, which may destroy the group and the list with it.
    SetPeer(nullptr);
    if (!group) return;
    auto& members = group->members;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
    group->Release();
}

void CheckboxVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    // Membership decides the look: a box with a group becomes a radio button, one without a plain
    // check box.
    Button* button = group ? static_cast<Button*>(new RadioButtonJ(parent, id, this))
                           : static_cast<Button*>(new CheckBoxJ(parent, id, this));
    AttachPeer(parent, button);
    if (!button->handle) return;
    SetWindowTextA(button->handle, text.c_str());
    button->SetCheck(state);
}

bool CheckboxVal::ReadState() {
    // Overwrites the field, so the last state read stays available once the window is gone.
    if (Handle()) state = static_cast<Button*>(Peer())->GetCheck() != 0;
    return state != 0;
}

void CheckboxVal::SetState(bool on) {
    state = on;
    if (!Handle()) return;
    static_cast<Button*>(Peer())->SetCheck(state);
    SetWindowTextA(Handle(), text.c_str());
}

bool CheckboxVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos) return false;
    NativeArgs args(ex);
    Val result;
    switch (pos) {
    case 1: result.SetString(text.c_str()); break;
    case 2:
        text = NewText(args);
        if (HWND h = Handle()) SetWindowTextA(h, text.c_str());
        break;
    case 3: result.SetBool(ReadState()); break;
    default: SetState(args.GetBool(0) != 0); break;
    }
    ReturnValue(ex, result);
    return true;
}

template <class Base>
int CheckPeer<Base>::OnNotify(int code) {
    Val keep;  // the handler may drop the script's last reference
    keep.SetObject(box);
    // Stored before the handler runs, so a script that asks for the state inside its handler gets
    // the new one.
    box->state = this->GetCheck() != 0;
    if (code != BN_CLICKED) return Base::OnNotify(code);
    // The radio buttons of a dialog uncheck one another as one group without
    // telling the others: their states are read again now.
    if (box->group && box->Parent())
        for (ComponentVal* c : box->Parent()->Components())
            if (auto* other = dynamic_cast<CheckboxVal*>(c)) other->ReadState();
    Val event;
    MakeEvent(event, 1);
    return box->HandleEvent(event) ? 1 : 0;
}

// The body of OnNotify stands in this source file and not in the header, so each base in use is
// instantiated here. A peer on a further base needs its own line.
template class CheckPeer<CheckBox>;
template class CheckPeer<RadioButton>;

// ---- CheckboxGroup

CheckboxGroupVal::CheckboxGroupVal() : VarsObj(CheckboxGroupClass.GetClass()) {}

int32_t CheckboxGroupVal::FindMember(const char* name, bool create) {
    // The group's own names are looked up before the script variables, so a variable called
    // "getCurrent" cannot hide the method. The ids use the numbering of the components, although
    // the group is not one.
    if (const int32_t pos = FindMemberName(kGroupNames, name))
        return ComponentVal::MemberId(ComponentVal::kBaseControl, pos);
    return VarsObj::FindMember(name, create);
}

int32_t CheckboxGroupVal::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (const int32_t pos = FindMemberName(kGroupNames, name))
        return ComponentVal::MemberId(ComponentVal::kBaseControl, pos);
    return VarsObj::FindVarName(key, name, create, hint);
}

void CheckboxGroupVal::CallMethod(int32_t id, Executor& ex) {
    const int32_t pos = id - ComponentVal::MemberId(ComponentVal::kBaseControl, 0);
    if (pos != 1 && pos != 2) {
        VarsObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val result;
    if (pos == 1) {
        // One checked member at most: the first that is on keeps its state.
        int32_t kept = -1;
        for (size_t i = 0; i < members.size(); ++i) {
            CheckboxVal* box = members[i];
            // ReadState stands first so that it runs for every member, even after one is kept.
            // With the states off, on, on, the second box gives kept = 1, and the third is read as
            // on, gets on = false and is unchecked.
            const bool on = box->ReadState() && kept < 0;
            if (on) kept = int32_t(i);
            if (!on && box->state) box->SetState(false);
        }
        // With no member on, the remembered index stays, so the box last made current is still the
        // answer.
        if (kept >= 0) current = kept;
        // The cast turns a negative index into a huge one, so one comparison covers both ends. An
        // empty group fails it too, and no object is returned.
        if (uint32_t(current) < members.size()) result.SetObject(members[size_t(current)]);
    } else {
        const Val& x = args.Get(0);
        auto* chosen = x.Tag() == kTagObject ? dynamic_cast<CheckboxVal*>(x.Object()) : nullptr;
        const auto at = std::find(members.begin(), members.end(), chosen);
        // Only a checkbox of this very group is accepted, and the test comes before any state
        // changes.
        if (!chosen || at == members.end()) ThrowError(kErrCannotCast);
        current = int32_t(at - members.begin());
        for (CheckboxVal* box : members) box->SetState(box == chosen);
    }
    ReturnValue(ex, result);
}
