// The group change of an attribute (command 2377): "Group attribute
// setting" (dialog 55) chooses the attribute, the kind of change and the
// value in a panel of the attribute's type; a progress box then changes
// every document.
//
// One thread; the dialog runs its own modal loop so that the panel follows
// the chosen attribute.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ListRuns.h"
#include "core/DocArray.h"
#include "gui/DateEdit.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Holder.h"
#include "gui/Lists.h"
#include "gui/ProcessDlg.h"
#include "searchcards/Calendar.h"
#include "searchcards/LinkGrids.h"

class DataBase;

// A dialog page shown inside another dialog.
class ChildDialogI : public ChildDialog {
public:
    ChildDialogI(Window* owner, int dialogId) : ChildDialog(owner, dialogId, dialogId) {}
};

// A value panel: puts its value into values or text; false when it refuses
// it (the panel has told the user).
class MassValuePanel : public ChildDialogI {
public:
    using ChildDialogI::ChildDialogI;
    virtual bool TakeValue(DocArray& values, std::string& text) = 0;
};

class DlgMassStr : public MassValuePanel {
public:
    static constexpr int kTemplate = 56, kEditId = 1501;
    explicit DlgMassStr(Window* owner);
    void OnCreate() override;
    bool TakeValue(DocArray& values, std::string& text) override;
    Edit edit;
};

class DlgMassLink : public MassValuePanel {
public:
    static constexpr int kTemplate = 57, kCandidatesId = 1102, kChosenId = 1101, kNumberId = 1501;
    DlgMassLink(Window* owner, DataBase& database);
    void OnCreate() override;
    // The documents of the linked area become the candidates.
    void LoadCandidates(uint16_t area);
    bool TakeValue(DocArray& values, std::string& text) override;
    DataBase& database;
    LinkGrids grids;
    Spin number;
};

class DlgMassDate : public MassValuePanel {
public:
    static constexpr int kTemplate = 58, kDaysId = 1601, kMonthsId = 1301, kYearsId = 1302, kEditId = 1501,
                         kButtonId = 1702;
    static constexpr int kErrInvalidDate = 1601;

    class myCalendar : public Calendar {
    public:
        explicit myCalendar(DlgMassDate* panel) : Calendar(panel, kDaysId, kMonthsId, kYearsId), panel(panel) {}
        void Pick(PackedDate date, bool shift) override;
        DlgMassDate* panel;
    };
    class myDateEdit : public DateEdit {
    public:
        explicit myDateEdit(DlgMassDate* panel) : DateEdit(panel, kEditId) {}
    };

    explicit DlgMassDate(Window* owner);
    void OnCreate() override;
    bool TakeValue(DocArray& values, std::string& text) override;
    myDateEdit edit;
    myCalendar calendar;
};

class DlgMassOper : public Dialog, public Holder, public HolderFocus {
public:
    static constexpr int kTemplate = 55, kAttributeId = 1301, kOperationId = 1302;
    enum PanelKind : int { kNone = -1, kText = 0, kLink = 1, kDate = 2 };

    class ComboBoxAr : public ComboBox {
    public:
        explicit ComboBoxAr(DlgMassOper* box) : ComboBox(box, kAttributeId), box(box) {}
        void OnSelChange() override;
        DlgMassOper* box;
    };

    DlgMassOper(DataBase& database, const DocArray& set, uint16_t area);
    ~DlgMassOper() override;

    // Holder: the three value panels, made on first use.
    int Count() override { return 3; }
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int) override { return ""; }
    MassValuePanel* CreatePanel(int kind);

    void OnCreate() override;
    int RunModal() override;
    int OnOK() override;

    // The chosen attribute's panel: none (and Start disabled) for a type
    // without one.
    void SwitchPanel();
    void ShowPanel(int kind);
    MassValuePanel* Panel() const;
    // The kind of run the operation combo stands for (while it is shown).
    MassKind Operation();

    DataBase& database;
    DocArray set;
    uint16_t area;
    uint16_t attribute = 0;
    std::string attributeName;
    std::string text;
    DocArray values;
    int kind = kNone;
    int lastAttribute = -1;
    int pendingSwitch = 0;
    uint16_t linkArea = 0;
    RECT panelRect{};
    int started = 0;
    MassKind operation = MassKind::kReplace;  // taken at Start
    ComboBoxAr attributes;
    ComboBox operations;
    std::unique_ptr<HolderHook> hook;
};

// The progress box of the run (6581, 6582).
class massCopyLinkProcessDlg : public ProcessDlg {
public:
    massCopyLinkProcessDlg(DataBase& database, const DlgMassOper& choice);
    // ApplyMassFieldOperation; each failing document is shown and the run
    // goes on; Stop ends it after the document in hand.
    int RunModal() override;

    DataBase& database;
    DocArray set, values;
    std::string text;
    uint16_t attribute;
    MassKind kind;
    std::string name;
};

// The command over the documents of set, of area.
void RunMassFieldOperation(const DocArray& set, uint16_t area);
