// The string panels of the search card: InputStringForSearch with its TextCombo of patterns, and InputString with
// its matching modes.
#include <cstring>
#include <memory>
#include <string>

#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "search/Conditions.h"
#include "search/ContextCondition.h"
#include "InputPanels.h"
#include "searchui/FormInputDialog.h"
#include "platform/controls.h"

namespace {

// Takes up to four alternative texts for one field and writes them into a template as a single
// condition. Each combo carries an empty flag, and the panel holds a value while at least one flag
// is clear. OnCreate fills the combos from the condition the template already holds; PutCondition
// builds a new condition, with ReadPatterns copying the texts into it and into the history. The
// string panel adds a matching mode, the context panel a trial compile in Validate.
constexpr int kHelpAdvanced = 601;
constexpr int kEditPicture = 7;  // the pencil of the small pictures

}  // namespace

// ---- The combos ----

TextCombo::TextCombo(InputDlg* panel_, int id) : LTextCombo(panel_, id, 17), panel(panel_) {}

std::string TextCombo::Text() {
    // Starts as an empty string, so a combo without a window answers an empty text.
    char text[256] = "";
    if (handle) GetText(text, sizeof text);
    return text;
}

void TextCombo::OnEditChange() {
    // The flag has to be set before the panel is told, because UpdateState works out its answer
    // from the flags.
    empty = Text().empty() ? 1 : 0;
    panel->UpdateState();
}

void TextCombo::OnSelChange() { OnEditChange(); }

// ---- The shared base ----

InputStringForSearch::InputStringForSearch(Window* owner, PanelOwner* card_, int dialogId, ConditionWithString* held_)
    : InputDlg(owner, card_, dialogId, dialogId), held(held_) {
    // The combos exist from here on, before any window, so that derived constructors can configure
    // them. Their ids run from 1301 to 1304, and the index is recovered from the id elsewhere.
    for (int i = 0; i < 4; ++i) combos[size_t(i)] = std::make_unique<TextCombo>(this, kFirstCombo + i);
}

void InputStringForSearch::OnCreate() {
    InputDlg::OnCreate();
    for (int i = 0; i < 4; ++i) {
        TextCombo& combo = *combos[size_t(i)];
        const char* pattern = held ? held->GetPattern(uint32_t(i)) : nullptr;
        combo.SetText(pattern ? pattern : "");
        // Set directly from the pattern, so the flag does not depend on a change notice from
        // SetText.
        combo.empty = pattern && *pattern ? 0 : 1;
    }
}

// Goes by the flags and not by the window texts, so it can be asked while the combos have no
// windows.
int InputStringForSearch::IsEmpty() {
    for (const auto& combo : combos)
        if (!combo->empty) return 0;
    return 1;
}

void InputStringForSearch::UpdateState() { ReportValue(!IsEmpty()); }

void InputStringForSearch::ClearInput() {
    for (const auto& combo : combos) {
        if (combo->handle) combo->SetText("");
        combo->empty = 1;
    }
    UpdateState();
    // The condition in the card's template loses its patterns too; otherwise a panel built again
    // from it would show the old texts.
    if (held) held->ClearPatterns();
}

void InputStringForSearch::EnableInput(int enable) {
    for (const auto& combo : combos)
        if (combo->handle) EnableWindow(combo->handle, enable);
}

void InputStringForSearch::ReadPatterns(ConditionWithString& condition) {
    // Old patterns go first, so the condition ends up with just the texts now in the combos. Empty
    // combos leave no gap: texts in the first and third become patterns 0 and 1.
    condition.ClearPatterns();
    for (const auto& combo : combos) {
        const std::string text = combo->Text();
        if (text.empty()) continue;
        condition.AddPattern(text.c_str());
        combo->RememberText();
    }
}

// ---- String values ----

InputString::InputString(Window* owner, PanelOwner* card_, Template* cardTemplate, uint16_t attribute_, uint16_t area_)
    : InputStringForSearch(owner, card_, kTemplate,
                           cardTemplate ? dynamic_cast<ConditionWithString*>(
                                              cardTemplate->FindField(kStringConditionType, attribute_))
                                        : nullptr),
      attribute(attribute_),
      area(area_) {
    // Taken over before the window exists; CheckedMode answers this value until there are buttons
    // to ask.
    if (held) mode = held->GetMode();
    // Values of the attribute's index complete the text; a pasted text
    // keeps the number it names.
    for (const auto& combo : combos) {
        combo->SetMode(LTextCombo::kValues);
        combo->area = area;
        combo->attribute = held ? held->FieldNumber() : attribute;
        combo->numbers = 1;
    }
    for (int i = 0; i < 3; ++i) radios[size_t(i)] = std::make_unique<DialogButton<RadioButton>>(this, kWhole + i);
}

void InputString::OnCreate() {
    InputStringForSearch::OnCreate();
    if (held) attribute = held->FieldNumber();
    // The mode numbers do not follow the button order: 0 is the whole value, 1 the substring
    // (button 1403), and other values, such as the default 3, the beginning (button 1402).
    const int button = mode == 0 ? kWhole : mode == 1 ? kSubstring : kBeginning;
    CheckRadioButton(handle, kWhole, kSubstring, button);
    UpdateState();
}

int InputString::CheckedMode() {
    if (!handle) return mode;
    if (IsDlgButtonChecked(handle, kWhole) == BST_CHECKED) return 0;
    if (IsDlgButtonChecked(handle, kSubstring) == BST_CHECKED) return 1;
    if (IsDlgButtonChecked(handle, kBeginning) == BST_CHECKED) return 3;
    return 0;
}

int InputString::OnCommand(int id) {
    if (id >= kWhole && id <= kSubstring) {
        // The button is checked before CheckedMode reads it back, so the comparison below sees the
        // new choice; a click on the button already chosen reports nothing.
        CheckRadioButton(handle, kWhole, kSubstring, id);
        const int now = CheckedMode();
        if (now != mode) {
            mode = now;
            UpdateState();
        }
        return 1;
    }
    return InputStringForSearch::OnCommand(id);
}

void InputString::EnableInput(int enable) {
    InputStringForSearch::EnableInput(enable);
    if (!handle) return;
    for (int id = kWhole; id <= kSubstring; ++id) EnableWindow(GetDlgItem(handle, id), enable);
}

void InputString::PutCondition(Template* target) {
    if (!target || IsEmpty()) return;
    auto condition = std::make_unique<StringCondition>(attribute);
    ReadPatterns(*condition);
    // IsEmpty went by the flags, while ReadPatterns reads the texts themselves; this second test
    // keeps a condition without patterns out of the template.
    if (!condition->GetPatternCount()) return;
    condition->SetMode(uint16_t(CheckedMode()));
    target->AddField(condition.get());
    // Ownership is given up only after AddField has returned, so an exception before that frees
    // the condition.
    condition.release();
}

// ---- Context queries ----

ContextString::ContextString(Window* owner, PanelOwner* card_, Template* cardTemplate, int field_)
    : InputStringForSearch(owner, card_, kTemplate,
                           cardTemplate ? dynamic_cast<ConditionWithString*>(cardTemplate->FindField(
                                              kContextConditionType, uint16_t(field_)))
                                        : nullptr),
      field(uint16_t(field_)) {
    // Words are checked as they are typed; the edit button opens the wizard.
    for (const auto& combo : combos) {
        combo->SetMode(LTextCombo::kWords);
        combo->pictures = &SmallPictures();
        combo->pictureIndex = kEditPicture;
    }
}

int ContextString::OnCommand(int id) {
    if (id >= kFirstCombo && id < kFirstCombo + 4) {
        // The id gives the combo the wizard works on: 1303 - 1301 picks combos[2].
        RunFormInputDialog(combos[size_t(id - kFirstCombo)].get());
        return 1;
    }
    if (id == kAdvanced) {
        Shell().ShowHelpTopic(kHelpAdvanced);
        return 1;
    }
    return InputStringForSearch::OnCommand(id);
}

int ContextString::Validate() {
    if (IsEmpty()) return 1;
    // A throwaway condition takes the trial compile, so checking changes neither the template nor
    // the history.
    ContextCondition probe;
    // The field number has 16 bits, so the -1 that stands for the text is 65535 here, the same
    // number the constructor searched the template for.
    probe.SetFieldNumber(field);
    for (const auto& combo : combos) {
        const std::string text = combo->Text();
        if (!text.empty()) probe.AddPattern(text.c_str());
    }
    try {
        probe.Compile(AppDataBase());
    } catch (const ParcerError& error) {
        std::string text;
        // The error's index counts the probe's patterns, not the combos. With only the first and
        // third combos filled, index 1 means the third combo's text, so the text is fetched from
        // the probe. For 0xFFFF no pattern is quoted and the message starts with the line break.
        if (error.pattern != 0xFFFF && probe.GetPattern(error.pattern)) text = probe.GetPattern(error.pattern);
        text += "\n";
        text += LoadResString(error.id);
        const std::string caption = LoadResString(kCaption);
        MessageDialog::Run(text.c_str(), caption.c_str(), 0x10);
        return 0;
    }
    return 1;
}

void ContextString::PutCondition(Template* target) {
    if (!target || IsEmpty()) return;
    auto condition = std::make_unique<ContextCondition>();
    // The field number is set as in Validate, so the condition written is built like the one that
    // was compiled there.
    condition->SetFieldNumber(field);
    ReadPatterns(*condition);
    if (!condition->GetPatternCount()) return;
    target->AddField(condition.get());
    condition.release();
}
