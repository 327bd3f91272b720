// The value dialogs of a form's fields: a followed form-field link opens
// the dialog of the attribute's type, which edits the values of that
// attribute in the document's field set in memory (several strings or
// numbers, a date, linked documents, an attached file). Saving is the
// window's business; the viewer is told (WM_USER 777) when a value changed.
//
// One thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/PackedDate.h"
#include "gui/Controls.h"
#include "gui/DateEdit.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Lists.h"
#include "searchcards/Calendar.h"
#include "searchcards/LinkGrids.h"

class BinField;
class DataBase;
class DefNumField;
class Doc;
class ScreenText;
class TavrixField;

// The common part: the attribute, its definition, the field set and the
// changed flag; centred, captioned with the attribute's name.
class InpDlg : public Dialog {
public:
    // definition: borrowed, outlives the dialog.
    InpDlg(int templateId, Doc* fields, uint16_t attribute, const DefNumField* definition);

    const char* GetCaption(const char* resourceCaption) override;
    void OnCreate() override;
    // The document's database (the application's when it has none).
    DataBase* Database() const;

    const DefNumField* definition;
    Doc* fields;  // borrowed
    uint16_t attribute;
    int changed = 0;

protected:
    // "Delete" confirmed: the field leaves the document and the dialog
    // closes as set.
    template <class F>
    int RemoveFieldAndClose(F*& field);

private:
    std::string caption;
};

// Several strings or numbers, one edit each.
class InpStrDlg : public InpDlg {
public:
    static constexpr int kTemplate = 100;
    static constexpr int kFirstEdit = 1501, kEditCount = 12, kMostShown = 11, kLeastShown = 4;
    static constexpr int kUp = 1701, kDown = 1702;
    static constexpr size_t kMaxValue = 255;

    // In number mode a pasted text leaves only the number.
    class AEdit : public Edit {
    public:
        AEdit(InpStrDlg* dialog, int index);
        void SetFilteredText(const char* text) override;
        void OnSetFocus() override;
        std::string Text();
        InpStrDlg* dialog;
        int index;
    };

    // pointed: the value the user pointed at (may be null).
    InpStrDlg(Doc* fields, uint16_t attribute, const DefNumField* definition, TavrixField* pointed, bool numberMode);
    ~InpStrDlg() override;

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    // The number a pasted text stands for: the word after a leading "N" or
    // "№", the rest of a word starting with "№", else the whole text.
    static std::string NumberOfPaste(const std::string& text);
    // Swaps the focused edit's text with its neighbour's (-1 up, 1 down).
    void Move(int step);
    uint16_t FieldType() const;

    TavrixField* pointed;
    bool numberMode;
    int shown = kLeastShown;  // edits visible
    int current = 0;          // the edit that had the focus last
    std::vector<TavrixField*> values;  // the fields the edits show (at most 11)
    std::array<std::unique_ptr<AEdit>, kEditCount> edits;
    PictureButton up, down;
};

// A date with a calendar.
class InpDateDlg : public InpDlg {
public:
    static constexpr int kTemplate = 101;
    static constexpr int kEdit = 1501, kMonths = 1301, kYears = 1302, kDays = 1601, kDelete = 1702;
    static constexpr int kErrInvalidDate = 1601;

    class DateCalendar : public Calendar {
    public:
        explicit DateCalendar(InpDateDlg* dialog);
        void Pick(PackedDate date, bool shift) override;
        InpDateDlg* dialog;
    };

    InpDateDlg(Doc* fields, uint16_t attribute, const DefNumField* definition);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    TavrixField* field = nullptr;  // the document's date field, null when none
    PackedDate opened = 0;         // the date shown at opening (0 none)
    int deleting = 0;
    int following = 0;  // set while the calendar is moved by the edit
    DateEdit myDateEdit;
    DateCalendar myCalendar;
};

// Linked documents: the link lists over the documents of an area.
class InpLinkDlg : public InpDlg {
public:
    static constexpr int kTemplate = 102, kCandidates = 1102, kChosen = 1101, kAreas = 1301;
    static constexpr uint16_t kNoArea = 0xFFFF;

    class AreaCombo : public ComboBox {
    public:
        explicit AreaCombo(InpLinkDlg* dialog);
        void OnCreate() override;
        void OnSelChange() override;
        InpLinkDlg* dialog;
    };

    InpLinkDlg(Doc* fields, uint16_t attribute, const DefNumField* definition);

    void OnCreate() override;
    int OnOK() override;
    // Shows the documents of an area as candidates (nothing for the area
    // shown). Errors: the search's.
    void SetArea(uint16_t area);

    DocArray opening;  // what the attribute linked to at opening
    uint16_t shownArea = kNoArea;
    LinkGrids grids;
    AreaCombo areas;
};

// An attached file: its title, the file chosen, deletion.
class InpBinDlg : public InpDlg {
public:
    static constexpr int kTemplate = 104, kTitle = 1501, kSelect = 1701, kDelete = 1702;
    static constexpr int kFilesFilter = 30000, kFileTemplate = 2001;
    static constexpr int kErrNoTitle = 1765;
    static constexpr size_t kMaxTitle = 255;
    static constexpr uint32_t kBlock = 512;

    InpBinDlg(Doc* fields, uint16_t attribute, const DefNumField* definition);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // Reads the file into the field (made when missing). Errors: the file's
    // open and read errors; after a read error the field keeps what was read.
    void ReadFile(const std::string& path);
    BinField* Field();

    BinField* field = nullptr;  // the document's field, null when none
    int deleting = 0;
};

// Edits the value of an attribute of the document shown by the viewer that
// owns text: reference is a field anchor of the document (the value pointed
// at) or 0xFFFF0000 + the attribute number. Errors are shown.
void RunFieldValueDialog(ScreenText& text, uint32_t reference);
// Makes RunFieldValueDialog the viewer's form-field hook.
void RegisterFieldValueDialogs();
