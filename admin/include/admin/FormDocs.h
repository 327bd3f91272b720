// Forms (documents of area 1002: attribute 1 the name, link attribute 3 the
// area served, plus 65536 for the area's default form): their save rules
// (a form goes into every usable volume that knows area 1002 and the area
// it serves, and leaves the usable volumes that do not), the forms dialog
// (command 2308) and the field picker of form and script panes.
//
// Usable volumes have none of the access flags 0x1, 0x4 and 0x8.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/documents/Doc.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Lists.h"
#include "searchcards/DocGrid.h"
#include "viewer/ScreenDoc.h"

class DataBase;
class DataBaseVolume;
class DefFields;

namespace form_docs {
constexpr uint16_t kArea = 1002;
constexpr uint16_t kName = 1;
constexpr uint16_t kAreaLink = 3;
constexpr uint32_t kDefaultFlag = 0x10000;
constexpr uint32_t kPseudoDefault = 1;     // the list's entry for a default form still to be built
constexpr uint32_t kObjectNumber = 32766;  // the picker's document number
constexpr uint32_t kWholeArea = 0xFFFE;    // the picker's area itself
}  // namespace form_docs

// Whether forms are kept in volume.
bool IsFormVolume(const DataBaseVolume& volume);
// The served area of a form: attribute 3 without the default flag, 0xFFFFFFFF
// when the form has none.
uint32_t ServedArea(Doc& form);

// A form: saved into the last usable volume that knows 1002 and the served
// area, and copied into (or deleted from) the other usable volumes.
class FormDoc : public Doc {
public:
    using Doc::Doc;
    DataBaseVolume* VolumeForSave() override;
    // Stores into the chosen volume, ends the save, brings every other
    // usable volume in line (a failing volume is skipped) and begins a new
    // save so that the form stays locked.
    void Store(Locks* lockSet) override;
};

// A form to delete: from the volume holding its current version, none when
// that volume is read-only.
class DeleteFormDoc : public FormDoc {
public:
    using FormDoc::FormDoc;
    DataBaseVolume* VolumeForSave() override;
};

// A form opened in a document window.
class FormScreenDoc : public ScreenDoc {
public:
    using ScreenDoc::ScreenDoc;
    DataBaseVolume* VolumeForSave() override;
    void Store(Locks* lockSet) override;
};

// The copies of form's number in the usable volumes other than written:
// made where the volume knows 1002 and the served area, deleted elsewhere.
void ReplicateForm(Doc& form, DataBaseVolume* written);

// text without '(' and ')'.
std::string StripParentheses(const char* text);
// The text the picker inserts for number and name: "%u /* %s */" in a
// script, "%%%u(%s)" in a form (the name without parentheses).
std::string FieldReference(uint32_t number, const char* name, bool script);

// ---- The forms dialog ----

class TemplDlg : public Dialog {
public:
    static constexpr int kTemplate = 24, kGridId = 1101, kAreaId = 1301, kAddId = 1703, kDeleteId = 1704;
    static constexpr int kErrDefaultForm = 1757, kErrNotAllVolumes = 1758, kErrExists = 1759;
    static constexpr int kAskDelete = 4032, kDefaultText = 6633;

    class TGrid : public DocGrid {
    public:
        explicit TGrid(TemplDlg* box) : DocGrid(box, kGridId) {}
        // The pseudo entry reads "Default".
        void WriteDocumentField(uint32_t document, uint16_t valueCode, Stream& out) override;
    };
    class AreaCombo : public ComboBox {
    public:
        explicit AreaCombo(TemplDlg* box);
        void OnSelChange() override;
        TemplDlg* box;
    };

    explicit TemplDlg(DataBase& database);
    void OnCreate() override;
    int OnOK() override;
    int OnCommand(int id) override;

    void ShowFormsOfArea(uint16_t area, bool force = false);
    void AddForm();
    void DeleteForm();
    // The name of the form of a row ("Default" for the pseudo entry).
    std::string NameOf(uint32_t document);

    DataBase& database;
    TGrid grid;
    AreaCombo areas;
    uint16_t shownArea = 0xFFFF;
    uint32_t chosen = 0;
    DocArray listed;  // what the grid lists
};

class NewTemplDlg : public Dialog {
public:
    static constexpr int kTemplate = 111, kEditId = 1501;
    explicit NewTemplDlg(const char* initial = nullptr);
    void OnCreate() override;
    int OnOK() override;

    Edit edit;
    std::string initial;
    std::string name;
    int entered = 0;
};

// Command 2308: the forms dialog; the chosen form opens in a document
// window (a new one with Shift held).
void RunTemplDlg();

// ---- The field picker ----

class FieldDlg : public Dialog {
public:
    static constexpr int kTemplate = 26, kListId = 1101, kAreaId = 1301, kAreaButton = 1701;
    static constexpr int kObjectNumberText = 6683;

    class AreaCombo : public ComboBox {
    public:
        explicit AreaCombo(FieldDlg* box) : ComboBox(box, kAreaId), box(box) {}
        void OnSelChange() override;
        FieldDlg* box;
    };
    class FieldList : public Grid {
    public:
        class FieldCol : public TextCol {
        public:
            explicit FieldCol(FieldList* list) : TextCol(list, 0), list(list) {}
            const char* Text(int row) override;
            FieldList* list;
        };
        explicit FieldList(FieldDlg* box);
        // Enter or a double click inserts the field.
        void OnDoubleClicked() override;
        FieldDlg* box;
        FieldCol col{this};
    };

    FieldDlg(DataBase& database, uint16_t area);
    void OnCreate() override;
    int OnOK() override;
    int OnCommand(int id) override;
    void ShowArea(uint16_t area);
    const DefFields* Area() const;

    DataBase& database;
    AreaCombo areas;
    FieldList fields;
    uint16_t area;
    uint32_t result = 0;  // 0: none
};

// The text to insert for a pick in area (0xFFFF: the first area); false
// when the dialog was closed.
bool RunFieldDlg(DataBase& database, uint16_t area, bool script, std::string& text);

// Registers the forms dialog with the shell and the picker with the viewer.
void RegisterFormDialogs();
