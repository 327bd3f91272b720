// "TextComponent", "TextField", "TextArea", "DateEdit" and "TextEdit".
#include "ToolkitText.h"

#include <cstring>

#include "DialogVal.h"
#include "ScriptValues.h"
#include "core/DateTime.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/DateObj.h"
#include "script/GlobalVars.h"

namespace {

// Implements the text, date and combo controls that scripts place in dialogs, together with the
// windows behind them. A constructor function turns the script's arguments into a value object,
// whose CreatePeer later makes a peer that points back to it. Script calls arrive in CallOwn,
// which asks the window while there is one and otherwise uses the object's own fields. What the
// user does in a text or date window flows back through the peer's handlers. Members are known by
// their place in the name tables, so the tables and the switches must change together.
const char kTextNames[] = "getText\0setText\0isEditable\0setEditable\0button\0";
const char kDateNames[] = "getDate\0setDate\0erase\0";
const char kTextEditNames[] = "getText\0setText\0addString\0putStringToHistory\0";
constexpr int32_t kTextEditBase = 40;  // "TextEdit" numbers its members 41 to 44
constexpr int32_t kButtonPosition = 5;
constexpr size_t kEmptyCapacity = 255;

void ReturnText(Executor& ex, const char* text) {
    Val v;
    v.SetString(text);
    ReturnValue(ex, v);
}

std::string OptionalText(const NativeArgs& args, uint32_t i) {
    return i < args.Count() ? std::string(TextArg(args, i).get()) : std::string();
}

// The packed day of a "Date" value. Errors: 7002 for anything else.
PackedDate PackedOf(const Val& value) { return ObjectOf<DateObj>(value).Value().ToPacked(); }

void ConstructTextComponent(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new TextComponentVal(ex));
}

// The second argument has two meanings: a number is the maximum length, while a bool, or anything
// GetInt refuses, is the password flag. A third argument overrides that flag. So ("abc", 20, true)
// gives maximum 20 with password on, ("abc", true) gives the default limit with password on, and
// ("abc", -1) gives a clear-only field.
void ConstructTextField(Executor& ex) {
    NativeArgs args(ex);
    const std::string text = OptionalText(args, 0);
    int32_t maximum = -1;
    bool password = false, clearOnly = false;
    if (args.Count() > 1) {
        const Val& second = args.Get(1);
        if (second.Tag() != kTagBool && second.GetInt(maximum)) {
            clearOnly = maximum == -1;
        } else {
            maximum = -1;
            password = args.GetBool(1) != 0;
        }
    }
    if (args.Count() > 2) password = args.GetBool(2) != 0;
    auto* field = new TextFieldVal(ex, text.c_str(), maximum, password, clearOnly);
    args.SetInstance(field);
}

void ConstructTextArea(Executor& ex) {
    NativeArgs args(ex);
    const std::string text = OptionalText(args, 0);
    const int32_t maximum = args.Count() > 1 ? args.GetInt(1) : -1;
    args.SetInstance(new TextAreaVal(ex, text.c_str(), maximum));
}

void ConstructDateEdit(Executor& ex) {
    NativeArgs args(ex);
    // 0 stands for no date; getDate later answers undefined for it.
    const PackedDate date = args.Count() > 0 ? PackedOf(args.Get(0)) : 0;
    args.SetInstance(new DateEditVal(ex, date));
}

void ConstructTextEdit(Executor& ex) {
    NativeArgs args(ex);
    const bool hasText = args.Count() > 0;
    const std::string text = OptionalText(args, 0);
    int32_t area = -1, attribute = -1;
    // Area and attribute count only as a pair: with two arguments both stay -1. The mask keeps 16
    // bits, so a passed -1 becomes 65535, which CreatePeer takes as a given area.
    if (args.Count() > 2) {
        area = args.GetInt(1) & 0xFFFF;
        attribute = args.GetInt(2) & 0xFFFF;
    }
    auto* edit = new TextEditVal(ex, text.c_str(), area, attribute);
    edit->hasText = hasText;
    args.SetInstance(edit);
}

// Width and height of n average characters and of one text line of a
// window's font.
TEXTMETRICA FontMetrics(HWND window) {
    TEXTMETRICA tm{};
    WindowDC dc(window, reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
    GetTextMetricsA(dc.dc, &tm);
    return tm;
}

}  // namespace

ClassGlobal TextComponentClass("TextComponent", MakeClassObj<ConstructTextComponent>);
// The document text field class of the same name is the host's; scripts
// make this one.
ClassGlobal ToolkitTextFieldClass("TextField", MakeClassObj<ConstructTextField>);
ClassGlobal TextAreaClass("TextArea", MakeClassObj<ConstructTextArea>);
ClassGlobal DateEditClass("DateEdit", MakeClassObj<ConstructDateEdit>);
ClassGlobal TextEditClass("TextEdit", MakeClassObj<ConstructTextEdit>);

// ---- TextComponent

TextComponentVal::TextComponentVal(ValObj* classObj, Executor& ex, const char* initial)
    : ControlVal(classObj, ex, kTextNames), text(initial), capacity(strlen(initial) + 10) {}

TextComponentVal::TextComponentVal(Executor& ex)
    : ControlVal(TextComponentClass.GetClass(), ex, kTextNames), capacity(kEmptyCapacity) {}

void TextComponentVal::Store(const char* value) {
    const size_t length = strlen(value);
    if (length > capacity) capacity = length + 10;
    text.assign(value, length);
}

void TextComponentVal::ShowState() {
    auto* edit = dynamic_cast<ButtonEdit*>(Peer());
    if (!edit || !edit->handle) return;
    if (!text.empty()) SetWindowTextA(edit->handle, text.c_str());
    edit->SetButton(button);
}

void TextComponentVal::SetMember(int32_t id, const Val& value, Executor& ex) {
    // "button" is a property: its number is kept even without a window, and ShowState hands it to
    // one made later.
    if (Position(id) == kButtonPosition) {
        int32_t n;
        if (!value.GetInt(n)) ThrowError(kErrCannotCast);
        button = n;
        if (auto* edit = dynamic_cast<ButtonEdit*>(Peer()); edit && edit->handle) edit->SetButton(n);
        return;
    }
    ControlVal::SetMember(id, value, ex);
}

bool TextComponentVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos || pos == kButtonPosition) return false;
    NativeArgs args(ex);
    auto* edit = dynamic_cast<Edit*>(Peer());
    HWND h = Handle();
    switch (pos) {
    case 1:
        // A change of the window stores at most 511 characters, so an editable field is read again
        // in full here: with 600 characters in the window, Store gets all 600. The extra byte
        // holds the terminator. A field that isn't editable answers from the stored text.
        if (editable && h) {
            const int length = GetWindowTextLengthA(h);
            std::string whole(size_t(length) + 1, '\0');
            GetWindowTextA(h, whole.data(), length + 1);
            Store(whole.c_str());
        }
        ReturnText(ex, text.c_str());
        return true;
    case 2: {
        if (args.Count() == 0) ThrowError(kErrUnknownMethod);
        // The field is stored first and the window filled from it, so without a window the text
        // waits for CreatePeer to show it.
        Store(TextArg(args, 0).get());
        if (edit && h) {
            edit->SetText(text.c_str());
            SetWindowTextA(h, text.c_str());
        }
        break;
    }
    case 3: ReturnBool(ex, editable != 0); return true;
    default:
        if (args.Count() == 0) ThrowError(kErrUnknownMethod);
        editable = args.GetBool(0) != 0;
        // The window keeps its read-only state; a later window takes the flag.
        if (h) SetWindowTextA(h, text.c_str());
        break;
    }
    ReturnValue(ex, Val::Undefined());
    return true;
}

// ---- TextField and TextArea

TextFieldVal::TextFieldVal(Executor& ex, const char* text, int32_t maximum, bool password, bool clearOnly)
    : TextComponentVal(ToolkitTextFieldClass.GetClass(), ex, text), maximum(maximum), password(password),
      clearOnly(clearOnly) {
    // A clear-only field counts as not editable: CreatePeer gives it ES_READONLY, which stops
    // typing, while EditJ's key handlers can still empty it.
    editable = clearOnly ? 0 : 1;
}

void TextFieldVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* edit = new EditJ(parent, id, this, clearOnly);
    edit->picture = &SmallPictures();
    edit->shown = 0;
    edit->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (editable ? 0 : ES_READONLY) | (password ? ES_PASSWORD : 0);
    edit->limit = maximum == -1 ? 0x7fff : maximum;
    AttachPeer(parent, edit);
    ShowState();
}

TextAreaVal::TextAreaVal(Executor& ex, const char* text, int32_t maximum)
    : TextComponentVal(TextAreaClass.GetClass(), ex, text), maximum(maximum) {
    editable = 1;
}

void TextAreaVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* edit = new EditJ(parent, id, this, false);
    edit->picture = &SmallPictures();
    edit->shown = 0;
    edit->multiLine = 1;
    edit->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | (editable ? 0 : ES_READONLY);
    edit->limit = maximum == -1 ? 0x7fff : maximum;
    AttachPeer(parent, edit);
    ShowState();
}

int EditJ::OnNotify(int code) {
    if (code == 0 && component) {
        if (auto* dialog = dynamic_cast<DialogVal*>(component->Parent())) dialog->confirmed = 1;
        return 0;  // the command goes on to the dialog, which calls the handler
    }
    return ButtonEdit::OnNotify(code);
}

void EditJ::OnTextChanged() {
    ButtonEdit::OnTextChanged();
    if (!component || !handle) return;
    char text[TextComponentVal::kChangeLimit + 1] = "";
    GetText(text, sizeof text);
    component->Store(text);
}

void EditJ::OnKeyDown(unsigned* key) {
    // Backspace arrives here as a key and again in OnChar as a character, so both handlers treat
    // it; emptying twice changes nothing. Setting the key to 0 marks it as used up.
    if (clearOnly && (*key == VK_DELETE || *key == VK_BACK)) {
        SetText("");
        *key = 0;
        return;
    }
    ButtonEdit::OnKeyDown(key);
}

void EditJ::OnChar(unsigned* key) {
    // '.' has the same code as VK_DELETE, 46, but here it is the typed full stop. The Delete key
    // sends no character and is caught in OnKeyDown.
    if (clearOnly && (*key == '.' || *key == VK_BACK)) {
        SetText("");
        *key = 0;
        return;
    }
    ButtonEdit::OnChar(key);
}

// ---- DateEdit

DateEditVal::DateEditVal(Executor& ex, PackedDate date)
    : ControlVal(DateEditClass.GetClass(), ex, kDateNames), date(date) {}

void DateEditVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* edit = new DateEditJ(parent, id, this);
    edit->style |= WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP;
    AttachPeer(parent, edit);
    if (!edit->handle) return;
    const TEXTMETRICA tm = FontMetrics(edit->handle);
    // Replaces any size set before: an average width of 7 and a height of 16 give 70 by 19, as 192
    // / 10 is cut to a whole number.
    width = 10 * tm.tmAveCharWidth;
    height = tm.tmHeight * 12 / 10;
    MoveToStored();
    EnableWindow(edit->handle, enabled);
    edit->SetDate(date);
}

bool DateEditVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos) return false;
    NativeArgs args(ex);
    auto* edit = static_cast<DateEditJ*>(Peer());
    const bool live = edit && edit->handle;
    switch (pos) {
    case 1: {
        if (live) {
            // While the window lives its text decides: an unreadable date raises the error rather
            // than falling back to the stored one.
            if (!edit->ReadDate(0)) throw Error(DateEditJ::kInvalidDate);
            date = edit->date;
        }
        if (!date) {
            ReturnValue(ex, Val::Undefined());
            return true;
        }
        int year, month, day;
        SplitPackedDate(date, &year, &month, &day);
        // SplitPackedDate counts months from 1 and DateObj from 0, so 15 March 2024 is passed as
        // 2024, 2, 15.
        ReturnObject(ex, new DateObj(year, month - 1, day, 0, 0, 0, 0));
        return true;
    }
    case 2:
        if (args.Count() == 0) ThrowError(kErrUnknownMethod);
        // Undefined clears the date as "erase" does. For a value that is no Date, PackedOf fails
        // before the old date is overwritten.
        date = args.Get(0).IsUndefined() ? 0 : PackedOf(args.Get(0));
        if (live) edit->SetDate(date);
        break;
    default:
        date = 0;
        if (live) edit->SetDate(0);
        break;
    }
    ReturnValue(ex, Val::Undefined());
    return true;
}

void DateEditJ::OnTextChanged() {
    errorShown = false;
    DateEdit::OnTextChanged();
}

void DateEditJ::OnKillFocus() {
    // With unreadable text the component keeps its former date, and no error is shown here.
    if (component && handle && ReadDate(0)) component->date = date;
    DateEdit::OnKillFocus();
}

void DateEditJ::OnKeyDown(unsigned* key) {
    if (*key == VK_RETURN && component) {
        if (!ReadDate(0)) {
            // A hidden or disabled field swallows Enter without a message. errorShown is set
            // before ShowError and stays set until the text changes, so Enter pressed again on the
            // same text isn't reported twice.
            if (IsWindowVisible(handle) && IsWindowEnabled(handle) && !errorShown) {
                errorShown = true;
                Shell().ShowError(Error(kInvalidDate));
                ::SetFocus(handle);
            }
            *key = 0;
            return;
        }
        component->date = date;
    }
    DateEdit::OnKeyDown(key);
}

LRESULT DateEditJ::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = DateEdit::HandleMessage(msg, wParam, lParam);
    // Windows sends this to learn which keys the control wants. DLGC_WANTALLKEYS brings Enter to
    // OnKeyDown, which reports the error, instead of to the default button. With a valid date the
    // answer is left alone, but the date is stored now, since the dialog may then take Enter
    // itself.
    if (msg == WM_GETDLGCODE && handle) {
        if (ReadDate(0)) {
            if (component) component->date = date;
        } else {
            answer |= DLGC_WANTALLKEYS;
        }
    }
    return answer;
}

// ---- TextEdit

TextEditVal::TextEditVal(Executor& ex, const char* initial, int32_t area, int32_t attribute)
    : ComponentVal(TextEditClass.GetClass(), ex), area(area), attribute(attribute), hasText(true), text(initial) {}

int32_t TextEditVal::FindOwn(const char* name) {
    // 0 means the name is unknown and is handed on as it is. A found number is returned less
    // kMemberIds, whereas CallOwn compares with the plain numbers 41 to 44.
    const int32_t id = FindIn(kTextEditNames, kTextEditBase, name);
    return id ? id - int32_t(kMemberIds) : 0;
}

void TextEditVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    const int mode = area == -1 ? LTextCombo::kWords : LTextCombo::kValues;
    auto* combo = new LTextComboJ(parent, id, mode, uint16_t(area), uint16_t(attribute), this);
    SetPeer(combo);
    combo->styleNumber = 1;
    combo->placeX = horizontal;
    combo->placeY = vertical;
    combo->Create(RECT{horizontal, vertical, width, height}, parent ? parent->handle : nullptr);
    if (!combo->handle) return;
    const TEXTMETRICA tm = FontMetrics(combo->handle);
    // Comes after Create because the font is asked from the window. A size set before stays; a
    // zero one gets a default: an average width of 7 and a height of 16 give 70 by 76 (768 / 10).
    if (!width) width = 10 * tm.tmAveCharWidth;
    if (!height) height = tm.tmHeight * 48 / 10;
    MoveToStored();
    EnableWindow(combo->handle, enabled);
    combo->SetText(hasText ? text.c_str() : "");
}

bool TextEditVal::CallOwn(int32_t id, Executor& ex) {
    if (id < kTextEditBase + 1 || id > kTextEditBase + 4) return false;
    NativeArgs args(ex);
    auto* combo = static_cast<LTextComboJ*>(Peer());
    const bool live = combo && combo->handle;
    switch (id - kTextEditBase) {
    case 1:
        if (live) {
            char buffer[512] = "";
            combo->GetText(buffer, sizeof buffer);
            text = buffer;
            // From here on an empty field answers empty text; undefined is left for an object that
            // has neither a window nor a text.
            hasText = true;
        }
        if (!hasText) {
            ReturnValue(ex, Val::Undefined());
            return true;
        }
        ReturnText(ex, text.c_str());
        return true;
    case 2:
        // With no argument setText empties the window and drops hasText, so getText answers
        // undefined once the window is gone, unless it was called in between.
        hasText = args.Count() > 0;
        text = OptionalText(args, 0);
        if (live) combo->SetText(text.c_str());
        break;
    case 3: {
        // The text joins the combo's list of offers.
        const std::string added(TextArg(args, 0).get());
        // Only a live combo takes the offer; it isn't kept for a window made later.
        if (live) combo->AddString(added.c_str(), -1);
        break;
    }
    default:
        if (Peer()) combo->RememberText();
        break;
    }
    ReturnValue(ex, Val::Undefined());
    return true;
}
