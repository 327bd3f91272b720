// DateEdit: a date field that always shows the locale's short-date input mask, typed digits filling its places,
// with pasting through DateInText.
#include "gui/DateEdit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/wordindex/SplitWords.h"
#include "database/app/AppDataBase.h"
#include "database/wordindex/TextWordSearch.h"
#include "platform/controls.h"
#include "platform/input.h"

// Edits a date inside a mask such as "__.__.__", where '_' is a place to fill and other characters
// stand fixed. The key handlers read the field through Text, change places in that copy and write
// the whole back, which keeps the mask's length. Typing does not touch the packed date; SetDate
// and ReadDate do, so ReadDate must run before the date is used. Pasted text is searched for a
// date first, and failing that its digits are poured into the places.
DateEdit::DateEdit(Window* owner_, int id) : Edit(owner_, id) {
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    inset = 0;
    limit = 0x7fff;
}

void DateEdit::OnCreate() {
    Edit::OnCreate();
    DateMaskText(mask, sizeof mask);
    // A date set before the window existed was only remembered; here it gets shown.
    SetDate(date);
}

// Checks the range itself, so the key handlers may ask about -1 or one past the end.
bool DateEdit::IsPlace(int i) const { return i >= 0 && i < static_cast<int>(strlen(mask)) && mask[i] == '_'; }

std::string DateEdit::Text() {
    char text[64] = "";
    GetText(text, sizeof text);
    std::string s = text;
    // The field always has the mask's length.
    s.resize(strlen(mask), '_');
    return s;
}

void DateEdit::Put(const std::string& text, int caret) {
    SetText(text.c_str());
    SetSel(caret, 0);
}

void DateEdit::SetDate(PackedDate value) {
    date = value;
    char text[64];
    PackedDateToText(value, text, sizeof text);
    if (handle) SetText(text);
}

// Returns 0 only if the text holds digits that do not make a date. An untouched "__.__.__" counts
// as a valid empty field: date 0, result 1. On failure date is 0 in both cases, so the result has
// to be looked at.
int DateEdit::ReadDate(int reformat) {
    const std::string text = Text().substr(0, 19);
    try {
        date = PackedDateFromMaskText(text.c_str());
        if (reformat) SetDate(date);
        return 1;
    } catch (const Error&) {
        date = 0;
        for (char c : text)
            if (std::isdigit(static_cast<unsigned char>(c))) return 0;
        return 1;
    }
}

// Each path sets *key to 0, so the system edit control never inserts or removes a character itself
// and cannot break the mask.
void DateEdit::OnChar(unsigned* key) {
    const unsigned ch = *key;
    if (ch == VK_TAB) {
        *key = 0;
        return;
    }
    if (ch == VK_RETURN || ch == VK_ESCAPE) {
        if (owner) owner->OnChar(key);
        *key = 0;
        return;
    }
    DWORD start = 0, end = 0;
    SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::string text = Text();
    const int n = static_cast<int>(text.size());
    *key = 0;
    if (ch == VK_BACK) {
        if (end > start) {
            // Only places are blanked; fixed characters inside the selection stay.
            for (DWORD i = start; i < end; ++i)
                if (IsPlace(static_cast<int>(i))) text[i] = '_';
            Put(text, static_cast<int>(start));
            return;
        }
        // Backspace steps over fixed characters: in "12.__.__" with the caret at 3 it passes the
        // dot, clears the 2 and leaves "1_.__.__" with the caret at 1.
        int i = static_cast<int>(start) - 1;
        while (i >= 0 && !IsPlace(i)) --i;
        if (i < 0) {
            MessageBeep(MB_ICONWARNING);
            Put(text, 0);
            return;
        }
        text[static_cast<size_t>(i)] = '_';
        Put(text, i);
        return;
    }
    // Letters are let into the places as well as digits; whether the result is a date is settled
    // later by ReadDate.
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch >= 0xC0) {
        std::string changed = text;
        // The selection is blanked in the copy only. If no place follows the caret, the method
        // returns before Put and the field stays as it was.
        for (DWORD i = start; i < end; ++i)
            if (IsPlace(static_cast<int>(i))) changed[i] = '_';
        int i = static_cast<int>(start);
        while (i < n && !IsPlace(i)) ++i;
        if (i >= n) {
            MessageBeep(MB_ICONWARNING);
            return;
        }
        changed[static_cast<size_t>(i)] = static_cast<char>(ch);
        Put(changed, i + 1);
        return;
    }
    // A typed separator jumps past the next matching one: in "1_.__.__" with the caret at 1, a dot
    // moves it to 3, so one-digit days need no filler.
    if (end == start) {
        for (int i = static_cast<int>(start); i < n; ++i)
            if (!IsPlace(i) && mask[i] == static_cast<char>(ch)) {
                SetSel(i + 1, 0);
                return;
            }
    }
    MessageBeep(MB_ICONWARNING);
}

void DateEdit::OnKeyDown(unsigned* key) {
    // Bit 0x8000 marks a key release; the lower 15 bits are the key.
    const unsigned k = *key & 0x7FFF;
    const bool release = (*key & 0x8000) != 0;
    DWORD start = 0, end = 0;
    if (handle) SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Left and Right go to the owner only without a selection and at the very start or end, so the
    // caret can leave the field there. F4 is passed on for press and release.
    const bool toOwner = (!release && (k == VK_PRIOR || k == VK_NEXT || k == VK_UP || k == VK_DOWN || k == VK_F4)) ||
                         (release && k == VK_F4) ||
                         (!release && start == end && k == VK_LEFT && start == 0) ||
                         (!release && start == end && k == VK_RIGHT && start == strlen(mask));
    if (toOwner) {
        if (owner) owner->OnKeyDown(key);
        *key = 0;
        return;
    }
    if (!release && k == VK_DELETE) {
        *key = 0;
        if (end > start) {
            unsigned back = VK_BACK;
            OnChar(&back);
            return;
        }
        std::string text = Text();
        int i = static_cast<int>(start);
        if (!IsPlace(i)) return;
        // Delete closes the gap within its own group of places: in "12.05.1998" with the caret at
        // 6 the result is "12.05.998_", and the caret stays.
        int last = i;
        while (IsPlace(last + 1)) ++last;
        for (int j = i; j < last; ++j) text[static_cast<size_t>(j)] = text[static_cast<size_t>(j + 1)];
        text[static_cast<size_t>(last)] = '_';
        Put(text, i);
        return;
    }
    Edit::OnKeyDown(key);
}

void DateEdit::DeleteSelection() {
    DWORD start = 0, end = 0;
    SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::string text = Text();
    // Copying the mask blanks the places and restores the separators in one go.
    for (DWORD i = start; i < end && i < text.size(); ++i) text[i] = mask[i];
    SetText(text.c_str());
    SendMessageA(handle, EM_SETSEL, start, end);
}

namespace {

// The first date of a text, by the word rules of the open database; without
// one (no language data yet) the first word that reads as a date.
PackedDate DateInText(const std::string& text) {
    PackedDate found = 0;
    if (const LanguageSpecificInfo* language = CurrentLanguageInfo()) {
        VirtualText words;
        words.Write(text.data(), static_cast<uint32_t>(text.size()));
        words.Seek(0);
        // With language data this search is final: a miss returns 0 and the plain word scan below
        // is not tried.
        if (FindDateInText(words, *language, &found) && found) return found;
        return 0;
    }
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        const std::string word = text.substr(i, j - i);
        // Only words that start with a digit are tried, so "on 3.5.98" asks WordAsDate about
        // "3.5.98" alone.
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
            if ((found = WordAsDate(word.c_str()))) return found;
        i = j;
    }
    return 0;
}

}  // namespace

void DateEdit::SetFilteredText(const char* pasted) {
    if (!handle) return;
    const std::string all = pasted ? pasted : "";
    // A date found in the pasted text replaces the whole field, whatever was selected.
    if (PackedDate found = DateInText(all)) {
        SetDate(found);
        SendMessageA(handle, EM_SETSEL, 0, static_cast<LPARAM>(-1));
        return;
    }
    DWORD start = 0, end = 0;
    SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::string text = Text();
    // Without a selection the whole field is filled.
    if (start == end) {
        start = 0;
        end = static_cast<DWORD>(text.size());
    }
    end = std::min<DWORD>(end, static_cast<DWORD>(text.size()));
    size_t p = 0;
    const auto digitOrPlace = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '_'; };
    // Fixed characters keep the groups in step. When no date was found in "1-2-98", mask
    // "__.__.__" takes the 1, leaves the next place blank at the dash, skips the dash at its own
    // dot, and ends as "1_.2_.98".
    for (DWORD i = start; i < end; ++i) {
        if (IsPlace(static_cast<int>(i))) {
            if (p < all.size() && digitOrPlace(all[p]))
                text[i] = all[p++];
            else
                text[i] = '_';
        } else {
            text[i] = mask[i];
            while (p < all.size() && !digitOrPlace(all[p])) ++p;
        }
    }
    SetText(text.c_str());
    SendMessageA(handle, EM_SETSEL, start, static_cast<LPARAM>(end));
}

int DateEdit::OnCommand(int id) {
    if ((id == kCmdCut || id == kCmdCopy || id == kCmdPaste) && handle && GetSelLength() == 0) {
        // With nothing selected, cut and copy have nothing to take, while paste is given the whole
        // field.
        if (id != kCmdPaste) return 0;
        SetSel(0, -1);
    }
    return Edit::OnCommand(id);
}

void DateEdit::OnTextChanged() {
    // Posted, so the owner reads the field after the edit is complete.
    if (owner && owner->handle) PostMessageA(owner->handle, WM_COMMAND, MAKEWPARAM(controlId, 0), 0);
}

void DateEdit::OnSysChange(int code) {
    if (code != kDateFormatChanged) return;
    // The text has to be read before the mask changes, since Text fits it to the mask's length.
    ReadDate(0);
    DateMaskText(mask, sizeof mask);
    SetDate(date);
}
