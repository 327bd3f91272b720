// SetupDialog, "Customize": a tab for each settings record with a page, and StyleLangDialog with LangCombo choosing
// the language library.
#include "gui/SetupDialog.h"

#include <cstring>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "gui/Bitmap.h"
#include "gui/FileDialog.h"
#include "core/File.h"
#include "core/Paths.h"
#include "platform/modules.h"
#include "platform/resources.h"

// Runs the settings dialog, where a tab stands for a settings record that has a page, and the
// system settings page with its language list. ShowSetupDialog and ShowSetupPage save the
// configuration and run the dialog; CreateItem then asks the record behind a tab for its page. OK
// sends kApplyPage to the pages made so far and saves, while Cancel reloads the styles and throws
// ErrCancel. SetupDlgState outlives a single dialog, so ShowSetupPage can choose the tab before
// the dialog exists.
HolderDlgState SetupDlgState(kSetupDialogId);
intptr_t SetupPageArgument = 0;

// --- The dialog ---

SetupDialog::SetupDialog() : HolderDlg(kSetupDialogId, &SetupDlgState) {}

int SetupDialog::Count() { return CountSetupPages(); }

ChildObject* SetupDialog::CreateItem(int index) {
    auto* style = dynamic_cast<Style*>(SavedByPageIndex(index));
    Window* page = style ? style->CreatePage(this) : nullptr;
    // A record that is not a Style gives no page: the cast above yields null, which passes through
    // here.
    return dynamic_cast<ChildObject*>(page);
}

const char* SetupDialog::ItemName(int index) {
    const int n = Count();
    // The titles are kept as strings because callers get bare pointers into them. A changed page
    // count rebuilds the list, which ends the life of pointers handed out before.
    if (static_cast<int>(titles.size()) != n) {
        titles.clear();
        for (int i = 0; i < n; ++i) {
            Saved* s = SavedByPageIndex(i);
            titles.emplace_back(s ? s->Title() : "");
        }
    }
    return index >= 0 && index < n ? titles[index].c_str() : "";
}

int SetupDialog::ItemHelpTopic(int index) {
    Saved* s = SavedByPageIndex(index);
    return s ? s->id + 40 : 0;
}

int SetupDialog::OnOK() {
    // A page that switches the language tells every window; the pages not
    // yet applied must stay until they are (the dialog closes right after).
    struct Keep {
        explicit Keep(int& flag_) : flag(flag_) { flag = 1; }
        // Runs also when applying a page throws, so that the flag does not stay set.
        // HolderDlg::OnOK below still runs with it set.
        ~Keep() { flag = 0; }
        int& flag;
    } keep(keepPages);
    // made is tested on each turn, as applying a page can run code that changes the items. A null
    // entry is a tab without a page made, with nothing to apply.
    for (size_t i = 0; made && i < items.size(); ++i)
        if (ChildObject* page = items[i])
            if (Window* w = page->GetWindow()) w->OnCommand(kApplyPage);
    SaveConfig();
    return HolderDlg::OnOK();
}

void SetupDialog::OnCancel() {
    // StyleLangDialog::OnCommand writes the check boxes into the record at once, so leaving
    // without OK has to bring the old values back.
    ReloadStyles();
    throw ErrCancel();
}

void ShowSetupDialog() {
    SaveConfig();
    SetupDialog dialog;
    dialog.Execute();
}

void ShowSetupPage(int id, intptr_t argument) {
    SaveConfig();
    if (Saved* s = FindSaved(static_cast<uint16_t>(id)); s && s->HasSetupPage()) {
        const int index = s->PageIndex();
        // An unknown id, a record without a page or a negative index leaves the tab and
        // SetupPageArgument as they were; the dialog opens all the same.
        if (index >= 0) {
            SetupDlgState.currentTab = static_cast<uint16_t>(index);
            SetupPageArgument = argument;
        }
    }
    SetupDialog dialog;
    dialog.Execute();
}

// --- The language choice ---

namespace {

struct Languages {
    LangCombo* combo;
    int32_t current;
    int selected = -1;
};

int AddLanguage(HMODULE module, int32_t id, void* user) {
    auto* list = static_cast<Languages*>(user);
    char name[256] = "";
    LoadStringA(module, 65280, name, sizeof name);
    const int at = list->combo->AddString(name);
    list->combo->SetItemData(id, at);
    if (id == list->current) list->selected = at;
    return 0;  // none is kept: the bound one stays bound
}

}  // namespace

void LangCombo::Fill() {
    Clear();
    Languages list{this, GetLanguageId()};
    EnumLanguageLibraries(AddLanguage, &list);
    if (list.selected >= 0) SetCurSel(list.selected);
    // One library or none leaves nothing to choose.
    EnableWindow(handle, count >= 2);
}

// Zero means no choice: no window, an empty list or a negative result from CB_GETCURSEL.
int32_t LangCombo::Chosen() {
    if (!handle || count <= 0) return 0;
    const LRESULT at = SendMessageA(handle, CB_GETCURSEL, 0, 0);
    if (at < 0) return 0;
    return static_cast<int32_t>(GetItemData(static_cast<int>(at)));
}

// --- The system settings page ---

StyleLangDialog::StyleLangDialog(SysStyles& styles_, Window* owner_)
    : ChildDialog(owner_, kTemplate, kTemplate), styles(styles_), logName(this, 1501, &SmallPictures(), 2) {
    minutes.maximum = 120;
}

void StyleLangDialog::OnCreate() {
    ChildDialog::OnCreate();
    Init();
}

void StyleLangDialog::Init() {
    saveWindows.SetCheck(styles.saveWindowsOnExit != 0);
    autosave.SetCheck(styles.autosaveOn != 0);
    admin.SetCheck(styles.adminMode != 0);
    writeLog.SetCheck(styles.writeErrorLog != 0);
    logName.SetText(styles.LogName() ? styles.LogName() : kDefaultLog);
    EnableWindow(logName.handle, styles.writeErrorLog != 0);
    // With autosave off the field shows 0, but autosaveMinutes keeps its stored value, since Apply
    // writes it back only while autosave is on.
    minutes.SetValue(styles.autosaveOn ? styles.autosaveMinutes : 0);
    language.Fill();
}

int StyleLangDialog::OnCommand(int id) {
    switch (id) {
    case 1201: styles.saveWindowsOnExit = static_cast<uint16_t>(saveWindows.GetCheck() != 0); return 1;
    case 1202:
        styles.autosaveOn = static_cast<uint16_t>(autosave.GetCheck() != 0);
        if (!styles.autosaveOn) minutes.SetValue(0);
        return 1;
    case 1203: styles.adminMode = static_cast<uint16_t>(admin.GetCheck() != 0); return 1;
    case 1204:
        styles.writeErrorLog = static_cast<uint16_t>(writeLog.GetCheck() != 0);
        EnableWindow(logName.handle, styles.writeErrorLog != 0);
        return 1;
    case 1501: Browse(); return 1;
    case kApplyPage: Apply(); return 1;
    default: return ChildDialog::OnCommand(id);
    }
}

void StyleLangDialog::Browse() {
    static const int types[] = {30006, 30000, 0};
    char name[ComDlgOpen::kMaxPath + 1] = "";
    logName.GetText(name, sizeof name);
    char title[256];
    LoadResStringTo(9008, title, sizeof title);
    ComDlgSave dialog(name, types, title, 0);
    if (dialog.Run() > 0) {
        logName.SetText(name);
        styles.SetLogName(name);
    }
}

void StyleLangDialog::Apply() {
    if (styles.writeErrorLog) {
        char name[ComDlgOpen::kMaxPath + 1] = "";
        logName.GetText(name, sizeof name);
        // Tried where the log will be written (a bare name in the program's
        // folder), without truncating: an existing log keeps its lines.
        bool made = false;
        char path[256];
        if (name[0]) try {
                MakeProgramPath(name, path, sizeof path);
                File probe;
                probe.Create(path, 0);
                made = true;
            } catch (const Error&) {
                // A log that cannot be made there: the default name is kept, and the dialog shows it.
            }
        // The name is kept as typed, not the full path built for the test, so a bare name stays
        // tied to the program's folder.
        const char* kept = made ? name : kDefaultLog;
        styles.SetLogName(kept);
        logName.SetText(kept);
    }
    if (styles.autosaveOn) styles.autosaveMinutes = static_cast<uint16_t>(minutes.value);
    // Zero from Chosen and the language already in use both skip the switch.
    if (const int32_t id = language.Chosen(); id && id != GetLanguageId()) SwitchLanguage(id);
}

namespace {

Window* MakeSysStylesPage(SysStyles& styles, Window* parent) { return new StyleLangDialog(styles, parent); }

}  // namespace

void RegisterSetupPages() { SetSysStylesPageMaker(MakeSysStylesPage); }
