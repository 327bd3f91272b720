// The date entry field: it always shows the input mask of the locale's short
// date ("_" places, points kept); typed digits fill the places, a typed
// separator jumps to the next part, deleting keeps the separators, and a
// pasted text is searched for a date. Paging and arrow keys that would step
// the date go to the owner.
#pragma once

#include "core/PackedDate.h"
#include "gui/Edit.h"
#include "gui/Gdi.h"

class DateEdit : public Edit, public SysObject {
public:
    static constexpr int kDateFormatChanged = 20480;

    DateEdit(Window* owner, int id);

    void OnCreate() override;
    // Cut and copy need a selection (else the command travels on); paste
    // without one replaces the whole field.
    int OnCommand(int id) override;
    // Posts WM_COMMAND (the field's id, code 0, no window) to the owner.
    void OnTextChanged() override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    void DeleteSelection() override;
    // A date found in the text becomes the field's; otherwise the text fills
    // the selection position by position, separators kept.
    void SetFilteredText(const char* text) override;
    void OnSysChange(int code) override;

    // Shows the date (the mask for 0 or an invalid date).
    void SetDate(PackedDate date);
    // 1 valid (an empty field is a valid empty date), 0 invalid.
    int ReadDate(int reformat);

    char mask[15] = "";
    PackedDate date = 0;

private:
    bool IsPlace(int i) const;
    std::string Text();
    void Put(const std::string& text, int caret);
};
