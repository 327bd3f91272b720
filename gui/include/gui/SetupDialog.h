// The settings dialog "Customize" (template 7): one tab per settings record
// that has a page, in list order, titled by the record's id and helped by
// id + 40. OK applies every created page (command 24586) and saves the
// configuration; Cancel loads the records with pages again, undoing what
// the pages changed, and ends with ErrCancel. The last page is kept in
// SetupDlgState (id 7).
//
// Also here: the page of the system settings (dialog 1000), which the core
// library's SysStyles makes through the maker InitGui registers.
#pragma once

#include <string>
#include <vector>

#include "gui/Controls.h"
#include "gui/Edit.h"
#include "gui/Holder.h"
#include "gui/Lists.h"

class SysStyles;

constexpr int kSetupDialogId = 7;
constexpr int kApplyPage = 24586;  // the command OK sends every created page

class SetupDialog : public HolderDlg {
public:
    SetupDialog();

    int Count() override;
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int index) override;
    int ItemHelpTopic(int index) override;
    int OnOK() override;
    void OnCancel() override;

private:
    std::vector<std::string> titles;  // copies of the shared string buffer
};

extern HolderDlgState SetupDlgState;
// The argument ShowSetupPage gave for the page it opened.
extern intptr_t SetupPageArgument;

// Saves the configuration, then runs the settings dialog.
void ShowSetupDialog();
// The same opened on the page of the record id (when it has one).
void ShowSetupPage(int id, intptr_t argument);

// The language choice: the language libraries by their names (string 65280).
class LangCombo : public ComboBox {
public:
    LangCombo(Window* owner, int id) : ComboBox(owner, id) {}
    void Fill();
    // The id of the chosen library; 0 when none.
    int32_t Chosen();
};

// The page of the system settings (dialog 1000).
class StyleLangDialog : public ChildDialog {
public:
    static constexpr int kTemplate = 1000;
    static constexpr char kDefaultLog[] = "TAVRIX.LOG";

    StyleLangDialog(SysStyles& styles, Window* owner);

    void OnCreate() override;
    int OnCommand(int id) override;
    // Copies the fields into the controls.
    void Init();
    void Apply();
    void Browse();

    SysStyles& styles;
    CheckBox saveWindows{this, 1201};
    CheckBox autosave{this, 1202};
    CheckBox admin{this, 1203};
    CheckBox writeLog{this, 1204};
    ButtonEdit logName;
    Spin minutes{this, 1503};
    LangCombo language{this, 1301};
};

// Registers the page maker with the core library (InitGui calls it).
void RegisterSetupPages();
