// The date panel of the search card (InputDate) with its text date fields and calendar, and InputEmpty, the
// "Select an attribute" panel, which holds no value.
#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/SearchHooks.h"
#include "gui/Gdi.h"
#include "gui/ShellServices.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/globalmem.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "search/Conditions.h"
#include "InputPanels.h"

namespace {

// The mode's format, "%s" where the dates stand.
std::string FormatOf(int mode) { return LoadResString(InputDate::kFormats + std::clamp(mode, 0, 4)); }

// The format with every "%s" replaced by what.
std::string FillFormat(const std::string& format, const std::string& a, const std::string& b) {
    // The first "%s" takes a and any later one takes b, so "between %s and %s" with "X" and "Y"
    // gives "between X and Y". In a format with a single "%s", b is unused. A "%" not followed by
    // "s" is copied as it stands.
    std::string out;
    int n = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            out += n++ == 0 ? a : b;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

// ---- The empty panel ----

InputEmpty::InputEmpty(Window* owner, PanelOwner* card_) : InputDlg(owner, card_, kTemplate, kTemplate) {}

// ---- The date field ----

InputDate::FieldEdit::FieldEdit(TextDateEdit* field_, int id) : DateEdit(field_, id), field(field_) {}

int InputDate::FieldEdit::OnCommand(int id) {
    // A paste is read as a whole condition first; cut and copy only
    // without a selection.
    if (handle && (id == kCmdPaste || ((id == kCmdCut || id == kCmdCopy) && GetSelLength() == 0)) &&
        field->panel->ClipboardCommand(id))
        return 1;
    // Reached too when ClipboardCommand declines a paste, so a text that matches no mode's words
    // still gets the edit's own paste.
    return DateEdit::OnCommand(id);
}

InputDate::TextDateEdit::TextDateEdit(InputDate* panel_, int id)
    : ChildWindow(panel_, WS_TABSTOP, id), panel(panel_), first(this, kFirstEdit), second(this, kSecondEdit) {}

const char* InputDate::TextDateEdit::TemplateClass(DLGITEMTEMPLATE* item) {
    // The low 16 bits of a window style belong to the control class. Those from the resource
    // template were meant for another class, so they are dropped, while the general bits in the
    // high half stay.
    item->style = (item->style & ~0xFFFFu) | WS_TABSTOP;
    return ClassName();
}

void InputDate::TextDateEdit::OnCreate() {
    ChildWindow::OnCreate();
    for (DateEdit* edit : {&first, &second}) {
        // The edits start hidden and without a size, because their place depends on the mode's
        // format; Layout places them and shows those the mode needs.
        edit->style &= ~WS_VISIBLE;
        edit->Create(RECT{}, handle);
    }
    Layout();
}

// Places the edits inside the mode's words. The member text gets the format with a run of blanks
// for each date, Paint draws it, and the edits lie over those blanks. It has to run again whenever
// the mode, the date mask or the font changes, as every position is measured from them.
void InputDate::TextDateEdit::Layout() {
    if (!handle) return;
    RECT client;
    GetClientRect(handle, &client);
    WindowDC dc(handle, StyleFontOf(this));
    auto width = [&](const char* s) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc.dc, s, int(strlen(s)), &size);
        return int(size.cx);
    };
    // A date field is as wide as the mask or its digits, whichever is the
    // wider, plus room for the caret.
    char mask[32] = "";
    DateMaskText(mask, sizeof mask);
    std::string digits = mask;
    std::replace(digits.begin(), digits.end(), '_', '0');
    const int fieldWidth = std::max(width(mask), width(digits.c_str())) + width("000");
    // Rounded up so that the gap is never narrower than the edit: with an edit of 80 pixels and a
    // blank of 4, 80 / 4 + 1 = 21 blanks make 84 pixels. The max keeps a failed measurement of 0
    // from dividing by zero.
    const int blanks = fieldWidth / std::max(1, width(" ")) + 1;
    const std::string gap(size_t(blanks), ' ');
    const std::string format = FormatOf(panel->mode);
    text = FillFormat(format, gap, gap);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc.dc, &metrics);
    const int height = std::min<int>(client.bottom, metrics.tmHeight + 4);
    const int top = (client.bottom - height) / 2;
    const size_t at = format.find("%s");
    // Formats with one date have no second "%s"; at2 is then npos and the second edit is hidden
    // below.
    const size_t at2 = at == std::string::npos ? at : format.find("%s", at + 2);
    if (at != std::string::npos) {
        const int x = width(format.substr(0, at).c_str());
        first.placeX = x;
        MoveWindow(first.handle, x, top, fieldWidth, height, TRUE);
        ShowWindow(first.handle, SW_SHOW);
    }
    if (at2 != std::string::npos) {
        // The first gap counts in the measured width, so the second edit starts where Paint ends
        // the words between the dates.
        const std::string before = FillFormat(format.substr(0, at2), gap, gap);
        const int x = width(before.c_str());
        MoveWindow(second.handle, x, top, fieldWidth, height, TRUE);
        ShowWindow(second.handle, SW_SHOW);
    } else {
        ShowWindow(second.handle, SW_HIDE);
    }
    InvalidateRect(handle, nullptr, TRUE);
}

void InputDate::TextDateEdit::Paint(HDC dc, const RECT&) {
    RECT client;
    GetClientRect(handle, &client);
    FillRect(dc, &client, SysColorBrush(COLOR_BTNFACE).handle);
    HGDIOBJ old = SelectObject(dc, StyleFontOf(this));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // DT_NOPREFIX keeps an ampersand in the format from being drawn as an underline, which would
    // also shift the words against the measured positions.
    DrawTextA(dc, text.c_str(), int(text.size()), &client, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
}

int InputDate::TextDateEdit::OnCommand(int id) {
    // The edits are children of this window, not of the panel, so their commands are handed on
    // here; the panel reads the typed dates from them.
    if (id == kFirstEdit || id == kSecondEdit) return panel->OnCommand(id);
    return ChildWindow::OnCommand(id);
}

void InputDate::TextDateEdit::OnSetFocus() {
    // This window has no input of its own, so focus reached by the Tab key goes on to the first
    // date.
    if (first.handle) ::SetFocus(first.handle);
}

void InputDate::TextDateEdit::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    if (msg == WM_LBUTTONDOWN && first.handle) ::SetFocus(first.handle);
    ChildWindow::OnMouse(msg, keys, x, y);
}

void InputDate::TextDateEdit::OnSysChange(int code) {
    if (code == 1001) Layout();
}

// ---- The date panel ----

class InputDate::Listener : public SysObject {
public:
    explicit Listener(InputDate* panel_) : panel(panel_) {}
    void OnSysChange(int code) override {
        // The radio texts contain the date mask and go stale when the date format changes.
        if (code == DateEdit::kDateFormatChanged) panel->SetRadioTexts();
    }
    InputDate* panel;
};

InputDate::InputDate(Window* owner, PanelOwner* card_, Template* cardTemplate_, uint16_t attribute_)
    : InputDlg(owner, card_, kTemplate, kTemplate),
      attribute(attribute_),
      cardTemplate(cardTemplate_),
      held(cardTemplate_ ? dynamic_cast<DateCondition*>(cardTemplate_->FindField(kDateConditionType, attribute_))
                         : nullptr),
      field(this, kField),
      calendar(this),
      listener(std::make_unique<Listener>(this)) {
    // Radio ids are consecutive and their offset from kFirstRadio is the mode, 0 to 4.
    // SetRadioTexts, OnCommand and the CheckRadioButton calls depend on this.
    for (int i = 0; i < 5; ++i) radios[size_t(i)] = std::make_unique<DialogButton<RadioButton>>(this, kFirstRadio + i);
}

InputDate::~InputDate() = default;

InputDate::InpCalendar::InpCalendar(InputDate* panel_)
    : Calendar(panel_, kCalendarGrid, kMonthCombo, kYearCombo), panel(panel_) {}

void InputDate::InpCalendar::Pick(PackedDate date, bool shift) { panel->Pick(date, shift); }

void InputDate::SetRadioTexts() {
    if (!handle) return;
    char mask[32] = "";
    DateMaskText(mask, sizeof mask);
    for (int i = 0; i < 5; ++i) {
        std::string text = FillFormat(FormatOf(i), mask, mask), rest;
        const HWND radio = GetDlgItem(handle, kFirstRadio + i);
        if (radio) {
            // A text wider than its line is cut at the last blank that
            // fits; the label under the button shows the rest.
            RECT r;
            GetClientRect(radio, &r);
            WindowDC dc(radio, StyleFontOf(this));
            auto width = [&](size_t n) {
                SIZE size{0, 0};
                GetTextExtentPoint32A(dc.dc, text.c_str(), int(n), &size);
                return int(size.cx);
            };
            const int room = r.right - 20;  // less the round box
            if (width(text.size()) > room) {
                // Steps back blank by blank until the part before it fits. The test for cut > 0
                // also keeps cut - 1 from wrapping round. When no blank fits, the text stays whole
                // on the button and the label is emptied.
                size_t cut = text.rfind(' ');
                while (cut != std::string::npos && cut > 0 && width(cut) > room) cut = text.rfind(' ', cut - 1);
                if (cut != std::string::npos && cut > 0) {
                    rest = text.substr(cut + 1);
                    text.resize(cut);
                }
            }
        }
        SetDlgItemTextA(handle, kFirstRadio + i, text.c_str());
        SetDlgItemTextA(handle, kFirstLabel + i, rest.c_str());
    }
}

void InputDate::OnCreate() {
    InputDlg::OnCreate();
    SetRadioTexts();
    if (held) {
        attribute = held->FieldNumber();
        mode = std::clamp(int(held->GetMode()), 0, 4);
        firstDate = held->FirstDate();
        // A held condition may carry 0xFFFFFFFF as its second date; the panel treats that as no
        // date, which it writes as 0.
        secondDate = held->SecondDate() == 0xFFFFFFFF ? 0 : held->SecondDate();
    }
    calendar.SetDate(firstDate);
    ShowDates();
    UpdateState();
}

// Brings the edits, radio buttons and calendar selection into line with mode, firstDate and
// secondDate. Code that changes these members directly calls it afterwards.
void InputDate::ShowDates() {
    // While this is set, OnCommand ignores the edits' change commands. Otherwise writing the first
    // edit could read the pair back half updated and overwrite secondDate with the old text of the
    // second edit.
    updating = 1;
    if (field.first.handle) field.first.SetDate(firstDate);
    if (field.second.handle) field.second.SetDate(mode >= 3 ? secondDate : 0);
    updating = 0;
    field.Layout();
    empty = firstDate == 0 && secondDate == 0;
    valid = 1;
    if (handle) CheckRadioButton(handle, kFirstRadio, kFirstRadio + 4, kFirstRadio + mode);
    calendar.grid.SetSelection(firstDate, mode >= 3 ? secondDate : 0);
    UpdateState();
}

// Changes the mode but leaves the stored dates alone; a second date left over from a two-date mode
// is dropped at the next successful reading of the edits.
void InputDate::SetMode(int value) {
    mode = std::clamp(value, 0, 4);
    field.Layout();
    if (handle) CheckRadioButton(handle, kFirstRadio, kFirstRadio + 4, kFirstRadio + mode);
    UpdateState();
}

// Reduces a two-date mode to a one-date mode when one date is missing, and puts two different
// dates in ascending order. Mode 3 with only the first date becomes mode 2, with only the second
// it becomes mode 1 and the date moves to a; mode 4 maps the other way round. With neither date
// the mode stays.
void InputDate::Normalise(int& mode, PackedDate& a, PackedDate& b) {
    if (mode == 3 || mode == 4) {
        if (a && !b) {
            mode = mode == 3 ? 2 : 1;
        } else if (!a && b) {
            a = b;
            b = 0;
            mode = mode == 3 ? 1 : 2;
        } else if (a && b && a == b) {
            mode = 0;
            b = 0;
        } else if (a && b && ComparePackedDates(a, b) > 0) {
            std::swap(a, b);
        }
    }
    // One-date modes carry no second date, whatever the caller passed.
    if (mode < 3) b = 0;
}

// Reads the edits into the members, normalised, and returns 1 when there is a date and 0 when both
// are blank. A date that can't be read takes the focus and throws kErrInvalidDate, leaving
// firstDate, secondDate and mode as they were. Without a window the stored first date decides.
int InputDate::ReadDates() {
    if (!handle) return firstDate != 0;
    if (!field.first.ReadDate(0)) {
        MessageBeep(0);
        ::SetFocus(field.first.handle);
        valid = 0;
        ThrowError(kErrInvalidDate);
    }
    PackedDate a = field.first.date, b = 0;
    if (mode >= 3) {
        if (!field.second.ReadDate(0)) {
            MessageBeep(0);
            ::SetFocus(field.second.handle);
            valid = 0;
            ThrowError(kErrInvalidDate);
        }
        b = field.second.date;
    }
    valid = 1;
    // Blank edits are no error: the panel is valid and empty, and the chosen mode is kept.
    if (!a && !b) {
        empty = 1;
        firstDate = secondDate = 0;
        return 0;
    }
    int m = mode;
    Normalise(m, a, b);
    mode = m;
    firstDate = a;
    secondDate = b;
    // Normalise may have moved a date or changed the mode, so the user is shown what will really
    // be used.
    ShowDates();
    return 1;
}

int InputDate::OnCommand(int id) {
    if (id >= kFirstRadio && id < kFirstRadio + 5) {
        SetMode(id - kFirstRadio);
        return 1;
    }
    if ((id == kFirstEdit || id == kSecondEdit) && !updating) {
        // Typing: both edits are read as they stand.
        const int a = field.first.ReadDate(0);
        // The second edit is hidden in one-date modes, so its text must not make the input
        // invalid.
        const int b = mode >= 3 ? field.second.ReadDate(0) : 1;
        valid = a && b;
        if (valid) {
            const PackedDate d1 = field.first.date, d2 = mode >= 3 ? field.second.date : 0;
            empty = d1 == 0 && d2 == 0;
            firstDate = d1;
            secondDate = d2;
        } else {
            // An unreadable text still counts as input: the stored dates keep their last good
            // values, and UpdateState reports a value, so that half-typed input isn't taken for a
            // blank panel. The order of the dates is left alone until ReadDates, so nothing jumps
            // while the user types.
            empty = 0;
        }
        UpdateState();
        return 1;
    }
    return InputDlg::OnCommand(id);
}

void InputDate::OnKeyDown(unsigned* key) {
    const HWND focus = GetFocus();
    // The two edits behave like one line for the arrow keys: Left at the start of the second goes
    // to the first, and Right at the end of the first goes to the second if the mode shows it.
    // Setting the key to 0 marks it as used, so the edit doesn't also move its caret.
    if (*key == VK_LEFT && focus == field.second.handle && field.second.GetCaret() == 0) {
        ::SetFocus(field.first.handle);
        *key = 0;
        return;
    }
    if (*key == VK_RIGHT && focus == field.first.handle && mode >= 3 &&
        field.first.GetCaret() >= GetWindowTextLengthA(field.first.handle)) {
        ::SetFocus(field.second.handle);
        *key = 0;
        return;
    }
    InputDlg::OnKeyDown(key);
}

void InputDate::UpdateState() {
    // A shift pick in the calendar needs a first date to span from, so the hint appears once there
    // is one.
    if (handle) ShowWindow(GetDlgItem(handle, kShiftHint), firstDate ? SW_SHOW : SW_HIDE);
    // No value is reported only when the edits are both blank and readable; invalid input counts
    // as a value.
    ReportValue(!(empty && valid));
}

// Turns the exception of ReadDates into a message and a result of 0. A blank panel passes, since
// it is valid.
int InputDate::Validate() {
    try {
        ReadDates();
    } catch (const Error& error) {
        Shell().ShowError(error);
        return 0;
    }
    if (handle) CheckRadioButton(handle, kFirstRadio, kFirstRadio + 4, kFirstRadio + mode);
    return valid;
}

// Adds a date condition to the target, or nothing when the panel is blank or has no window.
// ReadDates may throw here, so callers either validate first or handle the error.
void InputDate::PutCondition(Template* target) {
    if (!handle || !target) return;
    if (!ReadDates() || empty) return;
    auto condition = std::make_unique<DateCondition>();
    condition->SetFieldNumber(attribute);
    condition->SetMode(uint16_t(mode));
    condition->SetFirstDate(firstDate);
    condition->SetSecondDate(secondDate);
    target->AddField(condition.get());
    // Released only after AddField returns, so the condition is still freed if the call throws.
    condition.release();
}

void InputDate::ClearInput() {
    mode = 0;
    firstDate = secondDate = 0;
    ShowDates();
    // The condition already in the card is blanked as well, but not removed from it.
    if (held) {
        held->SetMode(0);
        held->SetFirstDate(0);
        held->SetSecondDate(0);
    }
}

void InputDate::EnableInput(int enable) {
    if (!handle) return;
    EnableWindow(field.handle, enable);
    // Disabling the parent window stops input to the edits but doesn't draw them as disabled, so
    // each is disabled itself.
    EnableWindow(field.first.handle, enable);
    EnableWindow(field.second.handle, enable);
    for (int i = 0; i < 5; ++i) {
        EnableWindow(GetDlgItem(handle, kFirstRadio + i), enable);
        EnableWindow(GetDlgItem(handle, kFirstLabel + i), enable);
    }
}

void InputDate::Pick(PackedDate date, bool shift) {
    if (mode >= 3) {
        (shift ? secondDate : firstDate) = date;
        // Keeps the pair ascending: with days 5 and 10 set, a plain click on 15 replaces the 5,
        // and the swap leaves 10 and 15.
        if (firstDate && secondDate && ComparePackedDates(firstDate, secondDate) > 0) std::swap(firstDate, secondDate);
    } else if (shift && firstDate) {
        // A shift click in a one-date mode makes a span of the two dates: with the 10th set, shift
        // and the 3rd give mode 3 from the 3rd to the 10th.
        mode = 3;
        secondDate = date;
        if (ComparePackedDates(secondDate, firstDate) < 0) std::swap(firstDate, secondDate);
    } else {
        firstDate = date;
    }
    ShowDates();
}

std::string InputDate::ConditionText() {
    auto textOf = [](DateEdit& edit) {
        char buffer[16] = "";
        if (edit.handle) GetWindowTextA(edit.handle, buffer, 15);
        return std::string(buffer);
    };
    return FillFormat(FormatOf(mode), textOf(field.first), textOf(field.second));
}

// Returns true when the command is done with, false when the edit should handle it itself, which
// happens for a paste without usable text.
bool InputDate::ClipboardCommand(int id) {
    if (id == kCmdPaste) {
        if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(handle)) return false;
        std::string text;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const char* bytes = static_cast<const char*>(GlobalLock(data)))
                text.assign(bytes, strnlen(bytes, std::min<size_t>(GlobalSize(data), 255)));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return PasteText(text.c_str());
    }
    // Copy and cut take the whole condition in the mode's words.
    const std::string text = ConditionText();
    // When the clipboard can't be opened the command ends here, so a cut doesn't clear dates that
    // were never copied.
    if (!OpenClipboard(handle)) return true;
    EmptyClipboard();
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        // The clipboard owns the block from here on, so it is not freed.
        SetClipboardData(CF_TEXT, block);
    }
    CloseClipboard();
    if (id == kCmdCut) {
        firstDate = secondDate = 0;
        ShowDates();
    }
    return true;
}

// Recognises the mode by the words before the first digit or mask blank, then hands the dates to
// the edits. Returns false, with nothing changed, when no mode fits.
bool InputDate::PasteText(const char* pasted) {
    const std::string text(pasted ? pasted : "");
    const size_t digit = text.find_first_of("0123456789_");
    if (digit == std::string::npos) return false;
    const std::string prefix = text.substr(0, digit), rest = text.substr(digit);
    // The mode's words must begin with the pasted prefix, not equal it. An empty prefix therefore
    // fits the first mode tried, and a bare date selects mode 0.
    auto begins = [&](const std::string& s) { return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0; };
    auto put = [](DateEdit& edit, const std::string& value) {
        if (edit.handle) edit.SetFilteredText(value.c_str());
    };
    for (int m = 0; m < 3; ++m) {
        if (!begins(FillFormat(FormatOf(m), "", ""))) continue;
        SetMode(m);
        put(field.first, rest);
        return true;
    }
    for (int m = 3; m < 5; ++m) {
        const std::string format = FormatOf(m);
        const size_t at = format.find("%s");
        const size_t at2 = format.find("%s", at + 2);
        if (at == std::string::npos || at2 == std::string::npos) continue;
        if (!begins(format.substr(0, at))) continue;
        // The words between the dates split the rest. For a format such as "between %s and %s",
        // the text "between 01.02.2020 and 05.02.2020" has " and " at 10 in the rest; the first
        // edit gets those 10 characters and the second what follows from 15.
        const std::string between = format.substr(at + 2, at2 - at - 2);
        const size_t where = rest.find(between);
        if (between.empty() || where == std::string::npos) continue;
        // The mode comes first, so that the second edit is shown and counts when the texts arrive.
        SetMode(m);
        put(field.first, rest.substr(0, where));
        put(field.second, rest.substr(where + between.size()));
        return true;
    }
    return false;
}
