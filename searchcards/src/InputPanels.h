// The field panels of the search card: the empty panel, the date panel and
// the two text panels (string values and context queries). Each shows the
// condition the card's template already holds for its attribute.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/PackedDate.h"
#include "gui/Controls.h"
#include "gui/DateEdit.h"
#include "searchcards/Calendar.h"
#include "InputDlg.h"
#include "searchui/LTextCombo.h"
#include "viewer/DialogButton.h"

class ConditionWithString;
class DateCondition;
class StringCondition;
class Template;

// "Select an attribute": no value, writes nothing.
class InputEmpty : public InputDlg {
public:
    static constexpr int kTemplate = 600;
    InputEmpty(Window* owner, PanelOwner* card);
};

class InputDate : public InputDlg {
public:
    static constexpr int kTemplate = 602;
    static constexpr int kField = 1501, kFirstEdit = 1502, kSecondEdit = 1503;
    static constexpr int kFirstRadio = 1401, kFirstLabel = 1601, kShiftHint = 1606;
    static constexpr int kFormats = 5500;
    static constexpr int kErrInvalidDate = 1601;
    static constexpr int kCalendarGrid = 1801, kMonthCombo = 1802, kYearCombo = 1803;

    // The panel's calendar: a picked day goes to the panel.
    class InpCalendar : public Calendar {
    public:
        explicit InpCalendar(InputDate* panel);
        void Pick(PackedDate date, bool shift) override;
        InputDate* panel;
    };

    class TextDateEdit;
    // A date edit whose clipboard commands without a selection act on the
    // whole condition.
    class FieldEdit : public DateEdit {
    public:
        FieldEdit(TextDateEdit* field, int id);
        int OnCommand(int id) override;
        TextDateEdit* field;
    };

    // The date field: the mode's format text with the two date edits where
    // the dates stand.
    class TextDateEdit : public ChildWindow, public SysObject {
    public:
        TextDateEdit(InputDate* panel, int id);
        const char* ClassName() override { return "TavrixWin"; }
        const char* TemplateClass(DLGITEMTEMPLATE* item) override;
        void OnCreate() override;
        void Paint(HDC dc, const RECT& update) override;
        using ChildObject::Paint;
        int OnCommand(int id) override;
        void OnSetFocus() override;
        void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
        void OnSysChange(int code) override;
        // Places the edits for the mode and redraws.
        void Layout();

        InputDate* panel;
        FieldEdit first, second;
        std::string text;  // the format with blanks where the dates stand
    };

    // card: told of the value; card template: read for the attribute's
    // date condition (borrowed).
    InputDate(Window* owner, PanelOwner* card, Template* cardTemplate, uint16_t attribute);
    ~InputDate() override;

    void OnCreate() override;
    int OnCommand(int id) override;
    void OnKeyDown(unsigned* key) override;

    int Validate() override;
    void EnableInput(int enable) override;
    void PutCondition(Template* target) override;
    void UpdateState() override;
    void ClearInput() override;
    int IsEmpty() override { return empty; }

    // Reads both edits and normalises the mode; answers 0 when nothing was
    // entered. Errors: 1601 with the focus on the faulty edit.
    int ReadDates();
    // Normalises mode and dates as a reading does (also for tests).
    static void Normalise(int& mode, PackedDate& a, PackedDate& b);
    // Shows the dates and the mode.
    void ShowDates();
    void SetMode(int value);
    void SetRadioTexts();
    // A date picked from the calendar (shift: as the second date).
    void Pick(PackedDate date, bool shift);
    // The condition in the mode's words, as copied to the clipboard.
    std::string ConditionText();
    // Parses a pasted text into the mode and edits; false when no mode's
    // words begin it.
    bool PasteText(const char* text);
    // The clipboard commands of the field without a selection; false when
    // the edit is to act itself.
    bool ClipboardCommand(int id);

    uint16_t attribute;
    Template* cardTemplate;       // borrowed
    DateCondition* held;          // the template's condition; borrowed
    int mode = 0;
    PackedDate firstDate = 0, secondDate = 0;
    int valid = 1, empty = 1, updating = 0;
    TextDateEdit field;
    std::array<std::unique_ptr<DialogButton<RadioButton>>, 5> radios;
    InpCalendar calendar;

private:
    class Listener;
    std::unique_ptr<Listener> listener;
};

// A text combo of a panel: every change tells the panel.
class TextCombo : public LTextCombo {
public:
    TextCombo(InputDlg* panel, int id);
    void OnEditChange() override;
    void OnSelChange() override;
    std::string Text();

    InputDlg* panel;
    int empty = 1;
};

// The four combos joined by "or".
class InputStringForSearch : public InputDlg {
public:
    static constexpr int kFirstCombo = 1301;

    InputStringForSearch(Window* owner, PanelOwner* card, int dialogId, ConditionWithString* held);

    void OnCreate() override;
    void UpdateState() override;
    void ClearInput() override;
    void EnableInput(int enable) override;
    int IsEmpty() override;

    // The first text replaces the condition's patterns, the others are
    // added; each is remembered in the history.
    void ReadPatterns(ConditionWithString& condition);

    std::array<std::unique_ptr<TextCombo>, 4> combos;
    ConditionWithString* held;  // the template's condition; borrowed
};

class InputString : public InputStringForSearch {
public:
    static constexpr int kTemplate = 601;
    static constexpr int kWhole = 1401, kBeginning = 1402, kSubstring = 1403;

    InputString(Window* owner, PanelOwner* card, Template* cardTemplate, uint16_t attribute, uint16_t area);

    void OnCreate() override;
    int OnCommand(int id) override;
    void EnableInput(int enable) override;
    void PutCondition(Template* target) override;
    // The mode of the checked button.
    int CheckedMode();

    uint16_t attribute;
    uint16_t area;
    int mode = 3;
    std::array<std::unique_ptr<DialogButton<RadioButton>>, 3> radios;
};

class ContextString : public InputStringForSearch {
public:
    static constexpr int kTemplate = 605;
    static constexpr int kAdvanced = 1305;
    static constexpr int kCaption = 727;

    // field: -1 the text, 1 the name, else the attribute.
    ContextString(Window* owner, PanelOwner* card, Template* cardTemplate, int field);

    int OnCommand(int id) override;
    int Validate() override;
    void PutCondition(Template* target) override;

    uint16_t field;
};
