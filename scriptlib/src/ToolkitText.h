// The controls of script dialogs that take typed input: "TextComponent"
// (the base, never a window), "TextField" and "TextArea" (edits with an
// optional drop button), "DateEdit" (one date) and "TextEdit" (a text combo
// with the search history and word checking or value completion).
//
// Like the other controls they keep their value in their own fields and
// answer from them once the window is gone. A field keeps its text current
// while its window lives (at most 511 characters per change); a date field
// stores its date on focus loss, Enter and "getDate"; a text combo stores
// its text only on "getText" and "setText".
#pragma once

#include <cstdint>
#include <string>

#include "ToolkitControls.h"
#include "core/PackedDate.h"
#include "gui/DateEdit.h"
#include "gui/Edit.h"
#include "searchui/LTextCombo.h"

class ClassGlobal;
extern ClassGlobal TextComponentClass, ToolkitTextFieldClass, TextAreaClass, DateEditClass, TextEditClass;

class TextComponentVal : public ControlVal {
public:
    static constexpr size_t kChangeLimit = 511;  // what one change of the window stores

    TextComponentVal(ValObj* classObj, Executor& ex, const char* text);
    explicit TextComponentVal(Executor& ex);
    ~TextComponentVal() override { SetPeer(nullptr); }  // a peer points back here

    void SetMember(int32_t id, const Val& value, Executor& ex) override;

    // Stores text, growing the buffer to length + 10 when it does not fit.
    void Store(const char* text);

    int32_t button = 0;  // picture number, 0 = none
    int32_t editable = 0;

protected:
    bool CallOwn(int32_t id, Executor& ex) override;
    // The window's text and button after the peer is made.
    void ShowState();

private:
    std::string text;
    size_t capacity;
};

class EditJ;

class TextFieldVal : public TextComponentVal {
public:
    // maximum -1: the default limit.
    TextFieldVal(Executor& ex, const char* text, int32_t maximum, bool password, bool clearOnly);
    void CreatePeer(Window* parent, int id) override;

    int32_t maximum;
    bool password, clearOnly;
};

class TextAreaVal : public TextComponentVal {
public:
    TextAreaVal(Executor& ex, const char* text, int32_t maximum);
    void CreatePeer(Window* parent, int id) override;

    int32_t maximum;
};

// The edit of a text field or area: the drop button (or F4) confirms a
// script dialog and goes on as a command; every change is stored; in
// clear-only mode Delete, Backspace and '.' empty the field.
class EditJ : public ButtonEdit {
public:
    EditJ(Window* owner, int id, TextComponentVal* component, bool clearOnly)
        : ButtonEdit(owner, id), component(component), clearOnly(clearOnly) {}
    int OnNotify(int code) override;
    void OnTextChanged() override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;

    TextComponentVal* component;  // back pointer
    bool clearOnly;
};

class DateEditVal : public ControlVal {
public:
    DateEditVal(Executor& ex, PackedDate date);
    ~DateEditVal() override { SetPeer(nullptr); }
    void CreatePeer(Window* parent, int id) override;

    PackedDate date = 0;

protected:
    bool CallOwn(int32_t id, Executor& ex) override;
};

class DateEditJ : public DateEdit {
public:
    static constexpr int kInvalidDate = 1601;

    DateEditJ(Window* owner, int id, DateEditVal* component) : DateEdit(owner, id), component(component) {}
    void OnTextChanged() override;
    void OnKillFocus() override;
    void OnKeyDown(unsigned* key) override;
    // While the text is no date the field keeps Enter from the dialog.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    DateEditVal* component;  // back pointer
    bool errorShown = false;
};

class TextEditVal : public ComponentVal {
public:
    TextEditVal(Executor& ex, const char* text, int32_t area, int32_t attribute);
    ~TextEditVal() override { SetPeer(nullptr); }
    void CreatePeer(Window* parent, int id) override;

    int32_t area, attribute;  // 16 bits each, -1 = none
    bool hasText;
    std::string text;

protected:
    int32_t FindOwn(const char* name) override;
    bool CallOwn(int32_t id, Executor& ex) override;
};

class LTextComboJ : public LTextCombo {
public:
    LTextComboJ(Window* owner, int id, int mode, uint16_t area, uint16_t attribute, TextEditVal* component)
        : LTextCombo(owner, id, kHistory, mode, nullptr, 0, area, attribute), component(component) {}
    static constexpr int kHistory = 17;  // the query texts

    TextEditVal* component;  // back pointer
};
