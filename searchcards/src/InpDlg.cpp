// InpDlg and its kinds: the value dialogs a form field link opens, editing the values of one attribute of the
// form's document by the attribute's type.
#include "InpDlg.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/File.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "database/wordindex/SplitWords.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "docmodel/Form.h"
#include "gui/Bitmap.h"
#include "gui/FileDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/window.h"
#include "InpListDlg.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScreenObj.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"

// Named: the folder is built as one unit, and its other files have their
// own constants.
namespace inpdlg {

// Edits the values one attribute has in a form's document, through a modal dialog chosen by the
// attribute's defined type. RunFieldValueDialog is the entry: it finds the viewer, document and
// definition behind a clicked link, runs the matching InpDlg kind and, if the dialog's changed
// flag is set, posts a message to the viewer. The string, date and link dialogs load the fields in
// OnCreate and write them back in OnOK, while the file dialog writes to its field as soon as a
// file is read. New fields pass to the document through AddField and are released from their
// unique_ptr only after it returns.
constexpr unsigned char kNumberSign = 0xB9;  // "№" in Windows-1251
// All upper 16 bits set mark a reference to an attribute without a field, whose number is in the
// lower half: 0xFFFF0012 means attribute 0x12, or 18.
constexpr uint32_t kMissingField = 0xFFFF0000u;
constexpr WPARAM kFieldChanged = 777;

// The two frames of the move buttons, made once.
DisPicture& MovePictures() {
    // A function-local static is built on the first call and then shared by the up and down
    // buttons of every string dialog.
    static DisPicture pictures(108, 2);
    return pictures;
}

// Blanks and control characters off both ends.
std::string Trimmed(std::string text) {
    // The casts to unsigned matter: letters above 0x7F would be negative as signed char, count as
    // control characters and be cut off. A text of blanks alone gives an empty string.
    size_t a = 0, b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) <= 32) ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32) --b;
    return text.substr(a, b - a);
}

std::string FieldText(TavrixField* field) {
    char text[InpStrDlg::kMaxValue * 4 + 1] = "";
    field->GetText(text, sizeof text - 1);
    return text;
}

// The fields of a type and number in set order.
std::vector<TavrixField*> FieldsOf(Doc& doc, uint16_t type, uint16_t number) {
    // The walk stops at the first field of another type or number, so it counts on equal fields
    // standing together. The pointers still belong to the document; collecting them first lets
    // callers remove fields without disturbing the walk.
    std::vector<TavrixField*> out;
    for (TavrixField* f = doc.FindField(type, number); f && f->TypeCode() == type && f->FieldNumber() == number;
         f = doc.NextField(f))
        out.push_back(f);
    return out;
}

}  // namespace inpdlg

// ---- The base ----

InpDlg::InpDlg(int templateId, Doc* fields_, uint16_t attribute_, const DefNumField* definition_)
    : Dialog(templateId), definition(definition_), fields(fields_), attribute(attribute_) {}

const char* InpDlg::GetCaption(const char* resourceCaption) {
    if (!definition || !definition->Name()) return resourceCaption;
    // Kept in a member because the returned pointer must outlive this call.
    caption = definition->Name();
    return caption.c_str();
}

void InpDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
}

DataBase* InpDlg::Database() const {
    return fields && fields->Database() ? fields->Database() : AppDataBase();
}

// ---- Strings and numbers ----

InpStrDlg::AEdit::AEdit(InpStrDlg* dialog_, int index_)
    : Edit(dialog_, kFirstEdit + index_), dialog(dialog_), index(index_) {}

std::string InpStrDlg::AEdit::Text() {
    if (!handle) return "";
    // One byte more than the length for the terminating zero; the string is then cut to what was
    // really read.
    std::string text(size_t(GetLength()) + 1, '\0');
    GetText(text.data(), int(text.size()));
    text.resize(strlen(text.c_str()));
    return text;
}

void InpStrDlg::AEdit::SetFilteredText(const char* text) {
    if (!dialog->numberMode) {
        Edit::SetFilteredText(text);
        return;
    }
    // In number mode a paste replaces the whole text with the number found in it and selects it,
    // and the change is reported by hand.
    SetText(NumberOfPaste(text ? text : "").c_str());
    SetSel(0, -1);
    OnTextChanged();
}

void InpStrDlg::AEdit::OnSetFocus() {
    Edit::OnSetFocus();
    // The move buttons may take the focus when clicked, so the last edit that had it is remembered
    // here for Move to act on.
    dialog->current = index;
}

InpStrDlg::InpStrDlg(Doc* fields_, uint16_t attribute_, const DefNumField* definition_, TavrixField* pointed_,
                     bool numberMode_)
    : InpDlg(kTemplate, fields_, attribute_, definition_),
      pointed(pointed_),
      numberMode(numberMode_),
      up(this, kUp, &inpdlg::MovePictures(), 0),
      down(this, kDown, &inpdlg::MovePictures(), 1) {
    for (int i = 0; i < kEditCount; ++i) edits[size_t(i)] = std::make_unique<AEdit>(this, i);
}

InpStrDlg::~InpStrDlg() = default;

uint16_t InpStrDlg::FieldType() const { return numberMode ? kNumberFieldType : kStringFieldType; }

// Takes the number out of a pasted phrase. "N 123 a" gives "123", since a lone sign is followed by
// the next word; the number sign joined to "45 a" gives "45". Anything else comes back trimmed but
// whole, so "N45" and "12 34" stay as they are.
std::string InpStrDlg::NumberOfPaste(const std::string& text) {
    const std::string whole = inpdlg::Trimmed(text);
    size_t end = 0;
    while (end < whole.size() && static_cast<unsigned char>(whole[end]) > 32) ++end;
    const std::string first = whole.substr(0, end);
    if (first == "N" || first == std::string(1, char(inpdlg::kNumberSign))) {
        std::string rest = inpdlg::Trimmed(whole.substr(end));
        size_t next = 0;
        while (next < rest.size() && static_cast<unsigned char>(rest[next]) > 32) ++next;
        return rest.substr(0, next);
    }
    if (!first.empty() && static_cast<unsigned char>(first[0]) == inpdlg::kNumberSign) return first.substr(1);
    return whole;
}

void InpStrDlg::OnCreate() {
    InpDlg::OnCreate();
    const std::vector<TavrixField*> all = inpdlg::FieldsOf(*fields, FieldType(), attribute);
    // At most kMostShown fields are taken; the position in values is also the index of the edit
    // that shows the field.
    values.assign(all.begin(), all.begin() + std::min<size_t>(all.size(), kMostShown));
    int focus = -1;
    for (size_t i = 0; i < values.size(); ++i) {
        edits[i]->SetText(inpdlg::FieldText(values[i]).c_str());
        if (values[i] == pointed) focus = int(i);
    }
    // Two edits more than there are values leave room to add some, within the limits: three values
    // show five edits unless kLeastShown is higher.
    shown = std::clamp(int(values.size()) + 2, kLeastShown, kMostShown);
    for (int i = shown; i < kEditCount; ++i) ShowWindow(edits[size_t(i)]->handle, SW_HIDE);
    // Without a pointed field among the shown ones the first empty edit gets the focus, and the
    // first edit of all when none is empty.
    if (focus < 0)
        for (int i = 0; i < shown && focus < 0; ++i)
            if (edits[size_t(i)]->GetLength() == 0) focus = i;
    if (focus < 0) focus = 0;

    // Shrink by the hidden edits' spacing; the buttons follow.
    RECT first, second, frame;
    GetWindowRect(edits[0]->handle, &first);
    GetWindowRect(edits[1]->handle, &second);
    GetWindowRect(handle, &frame);
    const int spacing = second.top - first.top;
    // The height of the hidden edits: with four hidden and a spacing of 20 pixels, the buttons
    // move up and the frame shrinks by 80.
    const int lift = (kMostShown - shown) * spacing;
    if (lift > 0) {
        for (int id : {IDOK, IDCANCEL}) {
            HWND button = GetDlgItem(handle, id);
            RECT r;
            GetWindowRect(button, &r);
            // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
            // client coordinates.
            POINT p{r.left, r.top - lift};
            ScreenToClient(handle, &p);
            SetWindowPos(button, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SetWindowPos(handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - lift,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The move buttons as a pair, centred vertically.
    RECT client, upRect, downRect;
    // Read after the frame has shrunk, so that the pair is centred in the final height.
    GetClientRect(handle, &client);
    GetWindowRect(up.handle, &upRect);
    GetWindowRect(down.handle, &downRect);
    const int upHeight = upRect.bottom - upRect.top, downHeight = downRect.bottom - downRect.top;
    POINT at{upRect.left, upRect.top};
    ScreenToClient(handle, &at);
    const int top = (client.bottom - upHeight - downHeight) / 2;
    SetWindowPos(up.handle, nullptr, at.x, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(down.handle, nullptr, at.x, top + upHeight, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred again, because the base class did so at the full height and the resize kept the top
    // left corner.
    CenterWindow(handle);

    current = focus;
    ::SetFocus(edits[size_t(focus)]->handle);
}

// Swaps the texts of the current edit and its neighbour and lets the focus follow the moved text,
// so repeated clicks carry it on. The fields stay untouched until OnOK. At either end of the shown
// edits nothing happens.
void InpStrDlg::Move(int step) {
    const int other = current + step;
    if (current < 0 || current >= shown || other < 0 || other >= shown) return;
    AEdit& a = *edits[size_t(current)];
    AEdit& b = *edits[size_t(other)];
    const std::string textA = a.Text(), textB = b.Text();
    a.SetText(textB.c_str());
    b.SetText(textA.c_str());
    ::SetFocus(b.handle);
    current = other;
}

int InpStrDlg::OnCommand(int id) {
    switch (id) {
    case kUp: Move(-1); return 1;
    case kDown: Move(1); return 1;
    default: return InpDlg::OnCommand(id);
    }
}

// Takes the pointer by reference so that the dialog's own member is cleared with the field. It
// calls the base OnOK directly, which skips the derived checks of date or title; a null field just
// closes the dialog without a change.
template <class F>
int InpDlg::RemoveFieldAndClose(F*& field) {
    if (field) {
        fields->RemoveField(field);
        field = nullptr;
        changed = 1;
    }
    return Dialog::OnOK();
}

int InpStrDlg::OnOK() {
    // Only the fields the edits showed take part; values past the eleventh
    // were never shown and stay as they are.
    size_t next = 0;
    // Non-empty texts are packed into the existing fields in order. If A, B and C were shown and B
    // was cleared, the first field keeps A, the second is set to C and the third is removed by the
    // loop below.
    for (int i = 0; i < shown; ++i) {
        std::string text = edits[size_t(i)]->Text();
        if (text.size() > kMaxValue) text.resize(kMaxValue);
        text = inpdlg::Trimmed(text);
        if (text.empty()) continue;
        if (next < values.size()) {
            // Compared first, so that pressing OK without an edit leaves changed unset.
            if (inpdlg::FieldText(values[next]) != text) {
                values[next]->SetText(text.c_str());
                changed = 1;
            }
            ++next;
            continue;
        }
        std::unique_ptr<TavrixField> field;
        if (numberMode)
            field = std::make_unique<NumberField>(text.c_str(), attribute);
        else
            field = std::make_unique<StringField>(text.c_str(), attribute);
        fields->AddField(field.get());
        field.release();
        changed = 1;
    }
    for (size_t i = next; i < values.size(); ++i) {
        fields->RemoveField(values[i]);
        changed = 1;
    }
    // Some of these pointers may name fields already removed, so none are kept.
    values.clear();
    return InpDlg::OnOK();
}

// ---- Dates ----

InpDateDlg::DateCalendar::DateCalendar(InpDateDlg* dialog_)
    : Calendar(dialog_, kDays, kMonths, kYears), dialog(dialog_) {}

void InpDateDlg::DateCalendar::Pick(PackedDate date, bool) {
    // While the dialog itself moves the calendar, a pick is ignored; otherwise the edit and the
    // calendar would keep setting each other.
    if (dialog->following) return;
    dialog->myDateEdit.SetDate(date);
}

InpDateDlg::InpDateDlg(Doc* fields_, uint16_t attribute_, const DefNumField* definition_)
    : InpDlg(kTemplate, fields_, attribute_, definition_), myDateEdit(this, kEdit), myCalendar(this) {}

void InpDateDlg::OnCreate() {
    InpDlg::OnCreate();
    field = fields ? fields->FindField(kDateFieldType, attribute) : nullptr;
    opened = 0;
    if (field) {
        opened = field->GetValue();
        // A stored date the short format cannot carry opens as today.
        char text[40] = "";
        // The date is written as text and read back; if it comes back different, zero or not at
        // all, today is shown instead. The field keeps its value until OK, which stores whatever
        // date the edit then holds.
        PackedDateToText(opened, text, sizeof text);
        PackedDate back = 0;
        try {
            back = PackedDateFromMaskText(text);
        } catch (const Error&) {
            back = 0;
        }
        if (back == 0 || back != opened) opened = TodayPacked();
    }
    // Guards both ways: OnCommand ignores the edit's change and Pick ignores the calendar's while
    // the two are set to the same date.
    following = 1;
    myDateEdit.SetDate(opened);
    myCalendar.SetDate(opened);
    if (opened) myCalendar.grid.SetSelection(opened, 0);
    following = 0;
    EnableWindow(GetDlgItem(handle, kDelete), field ? TRUE : FALSE);
    ::SetFocus(myDateEdit.handle);
}

int InpDateDlg::OnCommand(int id) {
    if (id == kEdit) {
        // A valid date typed moves the calendar to it.
        if (!following && myDateEdit.ReadDate(0) && myDateEdit.date) {
            following = 1;
            myCalendar.SetDate(myDateEdit.date);
            myCalendar.grid.SetSelection(myDateEdit.date, 0);
            following = 0;
        }
        return 1;
    }
    if (id == kDelete) {
        deleting = 1;
        // Posted rather than called, so the dialog closes after this button command has finished;
        // OnOK then sees deleting and removes the field.
        PostMessageA(handle, WM_COMMAND, IDOK, 0);
        return 1;
    }
    return InpDlg::OnCommand(id);
}

int InpDateDlg::OnOK() {
    if (deleting) return RemoveFieldAndClose(field);
    // An unreadable date keeps the dialog open with the focus back in the edit.
    if (!myDateEdit.ReadDate(0)) {
        Shell().ShowError(Error(kErrInvalidDate));
        ::SetFocus(myDateEdit.handle);
        return 1;
    }
    const PackedDate date = myDateEdit.date;
    // An emptied edit means no value, so the field is removed rather than stored with a zero date.
    if (!date) {
        if (field) {
            fields->RemoveField(field);
            field = nullptr;
            changed = 1;
        }
    } else if (!field) {
        auto made = std::make_unique<DateField>(attribute, date);
        fields->AddField(made.get());
        field = made.release();
        changed = 1;
    } else if (field->GetValue() != date) {
        field->SetValue(date);
        changed = 1;
    }
    return InpDlg::OnOK();
}

// ---- Links ----

InpLinkDlg::AreaCombo::AreaCombo(InpLinkDlg* dialog_) : ComboBox(dialog_, kAreas), dialog(dialog_) {}

void InpLinkDlg::AreaCombo::OnCreate() {
    ComboBox::OnCreate();
    DataBase* database = dialog->Database();
    const DefAreas* structure = database ? database->Structure() : nullptr;
    for (uint32_t i = 0; structure && i < structure->Count(); ++i) {
        const DefFields* area = structure->AreaAt(i);
        const int at = AddString(area && area->Name() ? area->Name() : "");
        // The area number travels with the item, at the position AddString returned, so selection
        // never depends on the order of the list.
        SetItemData(LPARAM(structure->NumberAt(i)), at);
    }
}

void InpLinkDlg::AreaCombo::OnSelChange() {
    const int at = int(SendMessageA(handle, CB_GETCURSEL, 0, 0));
    if (at < 0) return;
    try {
        dialog->SetArea(uint16_t(GetItemData(at)));
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

InpLinkDlg::InpLinkDlg(Doc* fields_, uint16_t attribute_, const DefNumField* definition_)
    : InpDlg(kTemplate, fields_, attribute_, definition_), grids(this, kCandidates, kChosen), areas(this) {}

void InpLinkDlg::OnCreate() {
    InpDlg::OnCreate();
    // Remembers the documents linked at the start, leaving out empty links; OnOK compares the
    // final choice with this set.
    for (TavrixField* f : inpdlg::FieldsOf(*fields, kLinkFieldType, attribute))
        if (const uint32_t target = f->GetValue()) opening.Insert(target);
    const uint16_t target = definition ? definition->linkedArea : kNoArea;
    for (int i = 0; i < areas.count; ++i)
        if (uint16_t(areas.GetItemData(i)) == target) areas.SetCurSel(i);
    // Called directly because setting a combo box selection from code sends no change notification
    // in Windows.
    SetArea(target);
    ::SetFocus(grids.candidatesGrid.handle);
}

void InpLinkDlg::SetArea(uint16_t area) {
    if (area == shownArea) return;
    Template card(area);
    AddListCandidateRule(card, *fields, attribute);
    DocArray found;
    {
        BusyCursor busy;
        card.SearchByTemplate(found, Database(), nullptr, nullptr, nullptr);
    }
    // Set only after the search has succeeded; after an error the old area stays recorded, and
    // choosing the new one again repeats the search instead of returning early.
    shownArea = area;
    grids.SetCandidates(area, found);
    grids.AddChosen(opening);
}

int InpLinkDlg::OnOK() {
    DocArray chosen(grids.Chosen());
    if (chosen.Equals(opening)) return InpDlg::OnOK();
    const std::vector<TavrixField*> links = inpdlg::FieldsOf(*fields, kLinkFieldType, attribute);
    // Works out the difference between the two sets. With 3 and 5 linked at the start and 5 and 9
    // chosen, the link to 3 goes, 5 is struck from chosen and keeps its field, and the 9 left over
    // gets a new link below.
    for (int32_t i = 0; i < opening.Count(); ++i) {
        const uint32_t document = opening.GetAt(uint32_t(i));
        if (chosen.Contains(document)) {
            chosen.Remove(document);
            continue;
        }
        for (TavrixField* f : links)
            if (f->GetValue() == document) {
                fields->RemoveField(f);
                break;
            }
    }
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        auto link = std::make_unique<LinkField>(attribute, chosen.GetAt(uint32_t(i)));
        fields->AddField(link.get());
        link.release();
    }
    changed = 1;
    return InpDlg::OnOK();
}

// ---- Attached files ----

InpBinDlg::InpBinDlg(Doc* fields_, uint16_t attribute_, const DefNumField* definition_)
    : InpDlg(kTemplate, fields_, attribute_, definition_) {}

// Creates the field on first need and adds it to the document at once, so call it only when
// something is about to be written.
BinField* InpBinDlg::Field() {
    if (!field) {
        auto made = std::make_unique<BinField>(attribute);
        fields->AddField(made.get());
        field = made.release();
    }
    return field;
}

void InpBinDlg::OnCreate() {
    InpDlg::OnCreate();
    field = fields ? dynamic_cast<BinField*>(fields->FindField(kBinFieldType, attribute)) : nullptr;
    if (field && field->StoredTitle()) SetDlgItemTextA(handle, kTitle, field->StoredTitle());
    if (!field) ShowWindow(GetDlgItem(handle, kDelete), SW_HIDE);
}

void InpBinDlg::ReadFile(const std::string& path) {
    File file;
    // Opened before the field is touched, so an error here neither creates a field nor clears the
    // old bytes.
    file.Open(path.c_str(), 1);
    BinField* target = Field();
    target->Bytes().Clear();
    // The content goes straight into the document's field, not on OK, so the change is recorded
    // here.
    changed = 1;
    char block[kBlock];
    for (;;) {
        // A short block ends the loop: two and a half blocks take three reads. A file of exactly
        // two blocks needs a third read that returns 0.
        const uint32_t n = file.Read(block, kBlock, MustFill::No);
        if (n == 0) break;
        target->Bytes().Seek(target->Bytes().Size());
        target->Bytes().Write(block, n);
        if (n < kBlock) break;
    }
    // The colon counts as a separator too, so "C:a.txt" gives "a.txt" just as "C:\docs\a.txt"
    // does.
    const size_t slash = path.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    target->SetFileName(name.c_str());
    uint16_t dosTime = 0, dosDate = 0;
    file.GetTime(dosTime, dosDate);
    // The DOS date fills the upper 16 bits and the time the lower, so a later file time is also
    // the larger number.
    target->SetFileTime((uint32_t(dosDate) << 16) | dosTime);
    char title[kMaxTitle + 1] = "";
    GetDlgItemTextA(handle, kTitle, title, sizeof title);
    // The file name is offered as title only when the box is empty; a title already typed stays.
    if (!title[0]) SetDlgItemTextA(handle, kTitle, name.c_str());
}

int InpBinDlg::OnCommand(int id) {
    switch (id) {
    case kSelect: {
        char name[ComDlgOpen::kMaxPath + 1] = "";
        // The copy leaves the last byte of the zero-filled buffer alone, so the name stays
        // terminated even when it is cut.
        if (field && field->FileName()) strncpy(name, field->FileName(), ComDlgOpen::kMaxPath);
        const int types[] = {kFilesFilter, 0};
        ComDlgOpen dialog(name, types, "", kFileTemplate);
        if (dialog.Run() && name[0]) {
            try {
                ReadFile(name);
            } catch (const Error& e) {
                Shell().ShowError(e);
            }
        }
        return 1;
    }
    case kDelete:
        deleting = 1;
        PostMessageA(handle, WM_COMMAND, IDOK, 0);
        return 1;
    default: return InpDlg::OnCommand(id);
    }
}

int InpBinDlg::OnOK() {
    if (deleting) return RemoveFieldAndClose(field);
    char title[1024] = "";
    GetDlgItemTextA(handle, kTitle, title, sizeof title);
    std::string text = title;
    if (text.size() > kMaxTitle) text.resize(kMaxTitle);
    // A title is required, but a file is not: without one, Field() below creates a field that has
    // just the title.
    if (text.empty()) {
        Shell().ShowError(Error(kErrNoTitle));
        ::SetFocus(GetDlgItem(handle, kTitle));
        return 1;
    }
    Field()->SetTitle(text.c_str());
    changed = 1;
    return InpDlg::OnOK();
}

// ---- Choosing the dialog ----

void RunFieldValueDialog(ScreenText& text, uint32_t reference) {
    Viewer* viewer = nullptr;
    ScrObjOwner* o = text.owner;
    // Climbs from the text through the owners of enclosing screen objects to the viewer. It gives
    // up after eight levels, or at an owner that is neither a viewer nor a screen object.
    for (int depth = 0; o && depth < 8 && !viewer; ++depth) {
        viewer = dynamic_cast<Viewer*>(o);
        if (viewer) break;
        auto* outer = dynamic_cast<ScreenObj*>(o);
        o = outer ? outer->owner : nullptr;
    }
    if (!viewer) return;
    auto* doc = dynamic_cast<Doc*>(viewer->Document());
    if (!doc) return;
    TavrixField* pointed = nullptr;
    uint16_t attribute;
    if ((reference & inpdlg::kMissingField) == inpdlg::kMissingField) {
        attribute = uint16_t(reference & 0xFFFF);
    } else {
        // A reference to an existing field supplies the attribute number; the field itself is used
        // by the string and number dialog to place the focus.
        pointed = FieldOfAnchor(*doc, reference);
        if (!pointed) return;
        attribute = pointed->FieldNumber();
    }
    DataBase* database = doc->Database() ? doc->Database() : AppDataBase();
    const DefAreas* structure = database ? database->Structure() : nullptr;
    const DefFields* area = structure ? structure->FindByNumber(doc->Area()) : nullptr;
    const DefNumField* definition = area ? area->FindByNumber(attribute) : nullptr;
    if (!definition) return;

    int changed = 0;
    try {
        std::unique_ptr<InpDlg> dialog;
        switch (definition->type) {
        case kDateFieldType: dialog = std::make_unique<InpDateDlg>(doc, attribute, definition); break;
        case kStringFieldType:
        case kNumberFieldType:
            dialog = std::make_unique<InpStrDlg>(doc, attribute, definition, pointed,
                                                 definition->type == kNumberFieldType);
            break;
        case kLinkFieldType: dialog = std::make_unique<InpLinkDlg>(doc, attribute, definition); break;
        case kBinFieldType: dialog = std::make_unique<InpBinDlg>(doc, attribute, definition); break;
        default: return;
        }
        dialog->Execute();
        // Copied out because the dialog is destroyed at the end of this block.
        changed = dialog->changed;
    } catch (const Error& e) {
        Shell().ShowError(e);
        return;
    }
    // The viewer's window may have gone while the dialog ran its own message loop.
    if (!changed || !viewer->handle) return;
    if (auto* body = dynamic_cast<DocTextField*>(viewer->Field()))
        PostMessageA(viewer->handle, WM_USER, inpdlg::kFieldChanged, LPARAM(body->FieldNumber()));
}

// Hands the entry function to the hook; this has to run before a form field link can open one of
// these dialogs through it.
void RegisterFieldValueDialogs() { SetInputFieldValueHook(RunFieldValueDialog); }
