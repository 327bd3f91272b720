// Forms (area 1002): FormDoc and FormScreenDoc save a form into every usable volume that serves its area
// (ReplicateForm), and the forms dialog TemplDlg lists, adds and deletes them.
#include "admin/FormDocs.h"

#include <cstdio>

#include "FieldOps.h"
#include "NewVolumeFill.h"
#include "admin/BuiltinDocs.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/FormHash.h"
#include "docwindows/DocWindow.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "platform/input.h"
#include "shell/MainWindow.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"


namespace {

// Keeps copies of a form in the volumes that can serve it, and runs the dialogs that pick forms
// and fields. Storing a FormDoc or FormScreenDoc goes through StoreAndReplicate, which writes one
// volume and then has ReplicateForm bring the others into line. TemplDlg adds forms by that same
// path but deletes them volume by volume through DeleteFormDoc; RunTemplDlg opens the chosen one.
// FieldDlg picks an attribute, the object number or a whole area, and FieldReference turns the
// choice into text for a form or script pane.
constexpr uint32_t kUnusable = kVolumeReadOnly | kVolumeUser | kVolumeProgramFolder;
constexpr int kErrNoSaveVolume = 695;
constexpr int kErrNoSaveVolumeLocked = 697;  // only a read-only volume holds it

// The range test must come before the cast: ServedArea's 0xFFFFFFFF for a missing link would
// otherwise be cut to area 65535.
bool Knows(const DataBaseVolume& volume, uint32_t area) {
    const DefAreas* structure = volume.Structure();
    return structure && area <= 0xFFFF && structure->FindByNumber(form_docs::kArea) &&
           structure->FindByNumber(uint16_t(area));
}

// The last usable volume that knows area 1002 and the served area.
DataBaseVolume* FormVolume(Doc& form) {
    DataBase* database = form.Database();
    TavrixField* link = form.FindField(kLinkFieldType, form_docs::kAreaLink);
    if (!database || !link) return nullptr;
    const uint32_t area = link->GetValue() & 0xFFFF;
    // The test runs before the decrement, so the unsigned index can reach 0: three volumes are
    // tried as 2, 1, 0, and the highest that fits wins.
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (IsFormVolume(*volume) && Knows(*volume, area)) return volume;
    }
    return nullptr;
}

template <class Store>
void StoreAndReplicate(Doc& form, const Store& store) {
    // Noted before storing, so that ReplicateForm can pass over the volume this form itself was
    // written to.
    DataBaseVolume* written = form.TargetVolume();
    store();
    // The form's own save has to end first, because ReplicateForm reads the form back by its
    // number and opens saves for the copies.
    form.EndSave();
    ReplicateForm(form, written);
    // Opens a save again for the caller, which, like AddForm, still calls EndSave after Store.
    form.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
}

}  // namespace

bool IsFormVolume(const DataBaseVolume& volume) { return (volume.Flags() & kUnusable) == 0; }

uint32_t ServedArea(Doc& form) {
    TavrixField* link = form.FindField(kLinkFieldType, form_docs::kAreaLink);
    if (!link) return 0xFFFFFFFF;
    const uint32_t value = link->GetValue();
    // A default form's link is kDefaultFlag plus the area: kDefaultFlag + 7 gives 7, and a plain 7
    // stays 7.
    return value > form_docs::kDefaultFlag ? value - form_docs::kDefaultFlag : value;
}

DataBaseVolume* FormDoc::VolumeForSave() { return FormVolume(*this); }

void FormDoc::Store(Locks* lockSet) {
    // Doc::Store is named in full; a plain Store would call this override again without end.
    StoreAndReplicate(*this, [&] { Doc::Store(lockSet); });
}

// Deletion goes to the volume that holds the form, not to the one that would serve its area. Null
// means there is no holder or it is read-only.
DataBaseVolume* DeleteFormDoc::VolumeForSave() {
    DataBase* database = Database();
    uint32_t block = 0;
    uint16_t number = 0;
    DataBaseVolume* holder = database ? database->VolumeOfDocument(Number(), block, number) : nullptr;
    return holder && !(holder->Flags() & kVolumeReadOnly) ? holder : nullptr;
}

DataBaseVolume* FormScreenDoc::VolumeForSave() { return FormVolume(*this); }

void FormScreenDoc::Store(Locks* lockSet) {
    StoreAndReplicate(*this, [&] { ScreenDoc::Store(lockSet); });
}

// A usable volume that lacks area 1002 or the served area has the form deleted; the others get a
// copy, except written, which has it already. The try stands inside the loop so that one volume's
// failure does not stop the rest.
void ReplicateForm(Doc& form, DataBaseVolume* written) {
    DataBase* database = form.Database();
    if (!database) return;
    const uint32_t area = ServedArea(form);
    const uint32_t number = form.Number();
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (!IsFormVolume(*volume)) continue;
        try {
            CopyVolumeDoc copy(database);
            // The target is set by volume number, which is not the same as the index i.
            copy.SetTargetVolumeNumber(uint16_t(database->VolumeNumberAt(i)));
            if (!Knows(*volume, area)) {
                // Nothing is read into copy on this branch, so its number must be set by hand.
                copy.SetNumber(number);
                DeleteDocument(number, database, &copy, nullptr, 1);
            } else if (volume != written) {
                copy.Read(number);
                copy.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
                copy.Store(nullptr);
                copy.EndSave();
            }
        } catch (const Error&) {
            // A locked or closed volume keeps its copy as it was.
        }
    }
}

std::string StripParentheses(const char* text) {
    // Null counts as an empty name. "Price (net)" gives "Price net", which leaves the pair
    // FieldReference adds as the only parentheses in a form reference.
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != '(' && *p != ')') out += *p;
    return out;
}

std::string FieldReference(uint32_t number, const char* name, bool script) {
    const std::string clean = StripParentheses(name);
    char buffer[600];
    if (script) snprintf(buffer, sizeof buffer, "%u /* %s */", number, clean.c_str());
    else snprintf(buffer, sizeof buffer, "%%%u(%s)", number, clean.c_str());
    return buffer;
}

// ---- The forms dialog ----

void TemplDlg::TGrid::WriteDocumentField(uint32_t document, uint16_t valueCode, Stream& out) {
    // No volume stores the pseudo row, so its text is written here for any valueCode instead of
    // leaving it to DocGrid.
    if (document == form_docs::kPseudoDefault) {
        const char* text = LoadResString(kDefaultText);
        out.Write(text, uint32_t(strlen(text)));
        return;
    }
    DocGrid::WriteDocumentField(document, valueCode, out);
}

TemplDlg::AreaCombo::AreaCombo(TemplDlg* box)
    : ComboBox(box, kAreaId, WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP), box(box) {}

void TemplDlg::AreaCombo::OnSelChange() {
    // The box is sorted, so a row's position does not tell the area; OnCreate stored the area
    // number as item data at the position AddString answered.
    if (current >= 0) box->ShowFormsOfArea(uint16_t(GetItemData(current)));
}

TemplDlg::TemplDlg(DataBase& database) : Dialog(kTemplate), database(database), grid(this), areas(this) {}

void TemplDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    if (DefAreas* structure = database.Structure())
        for (uint32_t i = 0; i < structure->Count(); ++i) {
            const int at = areas.AddString(structure->AreaAt(i)->Name());
            areas.SetItemData(LPARAM(structure->NumberAt(i)), at);
        }
    if (areas.count > 0) areas.SetCurSel(0);
}

// Lists the forms linked to area plus at most one default: the built-in document numbered
// kNumberBase + area if a volume holds it, else the first form linked to area + kDefaultFlag. The
// pseudo row appears only when all this finds nothing, so the list is never empty. AddForm and
// DeleteForm need force, because the forms changed while the area did not.
void TemplDlg::ShowFormsOfArea(uint16_t area, bool force) {
    if (area == shownArea && !force) return;
    shownArea = area;
    DocArray forms = DocumentsLinkingTo(database, form_docs::kArea, form_docs::kAreaLink, area);
    uint32_t block = 0;
    uint16_t volume = 0;
    if (database.VolumeOfDocument(builtin_docs::kNumberBase + area, block, volume)) {
        forms.Insert(builtin_docs::kNumberBase + area);
    } else {
        const DocArray defaults =
            DocumentsLinkingTo(database, form_docs::kArea, form_docs::kAreaLink, area + form_docs::kDefaultFlag);
        if (defaults.Count() > 0) forms.Insert(defaults.GetAt(0));
    }
    if (forms.Count() == 0) forms.Insert(form_docs::kPseudoDefault);
    listed = forms;
    grid.SetDocuments(new DocArray(forms), nullptr, form_docs::kArea);
    grid.MoveToRow(0, 0);
    grid.Refresh();
}

// An unreadable form answers an empty name. That cannot clash in AddForm, since NewTemplDlg
// accepts no empty entry.
std::string TemplDlg::NameOf(uint32_t document) {
    if (document == form_docs::kPseudoDefault) return LoadResString(kDefaultText);
    try {
        Doc form(&database);
        form.Read(document);
        TavrixField* name = form.FindField(kStringFieldType, form_docs::kName);
        char buffer[300] = "";
        if (name) name->GetText(buffer, sizeof buffer);
        return buffer;
    } catch (const Error&) {
        return {};
    }
}

int TemplDlg::OnOK() {
    const uint32_t document = grid.GetCurrentDocument();
    if (!document) return 0;
    chosen = document;
    return Dialog::OnOK();
}

int TemplDlg::OnCommand(int id) {
    switch (id) {
    case kAddId: AddForm(); return 1;
    case kDeleteId: DeleteForm(); return 1;
    default: return Dialog::OnCommand(id);
    }
}

void TemplDlg::AddForm() {
    NewTemplDlg ask;
    ask.Execute();
    if (!ask.entered) return;
    // Names are compared only within the shown area's list, and case counts: "Letter" and "letter"
    // may stand side by side.
    for (uint32_t i = 0; i < uint32_t(listed.Count()); ++i)
        if (NameOf(listed.GetAt(i)) == ask.name) {
            ShowErrorBox(Error(kErrExists));
            return;
        }
    const uint32_t current = grid.GetCurrentDocument();
    try {
        BusyCursor busy(0);
        FormDoc form(&database);
        // The new form starts as a copy of the current row; for the pseudo row there is nothing to
        // read, so the default form is built in memory.
        if (current == form_docs::kPseudoDefault) BuildDefaultForm(form, shownArea, nullptr);
        else form.Read(current);
        if (!form.FindField(kLinkFieldType, form_docs::kAreaLink)) AddFieldValue(form, form_docs::kAreaLink, shownArea);
        // A new number: the copy is a document of its own.
        form.SetOwnNumberField(0);
        TavrixField* link = form.FindField(kLinkFieldType, form_docs::kAreaLink);
        // The copy of a default form becomes an ordinary form of its area: kDefaultFlag + 7 turns
        // into 7.
        if (link && link->GetValue() > 0xFFFF) link->SetValue(link->GetValue() - form_docs::kDefaultFlag);
        SetFieldText(form, form_docs::kName, ask.name.c_str());
        form.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        form.Store(nullptr);
        form.EndSave();
        // The list is reloaded first, since the new form is not in it before. The posted IDOK then
        // leads to OnOK, which takes the grid's current form as chosen.
        ShowFormsOfArea(shownArea, true);
        grid.GoToDocument(form.Number());
        PostMessageA(handle, WM_COMMAND, IDOK, 0);
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
}

void TemplDlg::DeleteForm() {
    const uint32_t current = grid.GetCurrentDocument();
    if (!current) return;
    try {
        if (current != form_docs::kPseudoDefault) {
            Doc form(&database);
            form.Read(current);
            TavrixField* link = form.FindField(kLinkFieldType, form_docs::kAreaLink);
            if (link && link->GetValue() > form_docs::kDefaultFlag) ThrowError(kErrDefaultForm);
        } else {
            ThrowError(kErrDefaultForm);
        }
        char word[100] = "";
        char plural[100] = "";
        if (DefFields* forms = database.Structure()->FindByNumber(form_docs::kArea)) snprintf(word, sizeof word, "%s", forms->Name());
        PluralForm(word, 1, plural, sizeof plural);
        char argument[200];
        snprintf(argument, sizeof argument, "%lu %s", 1ul, plural);
        if (!AskMessage(kAskDelete, 0, argument)) return;
        // Replication can leave the form in several volumes. Each pass deletes it from the holder
        // found and asks again, until no volume holds it or an error is thrown.
        for (;;) {
            uint32_t block = 0;
            uint16_t volume = 0;
            if (!database.VolumeOfDocument(current, block, volume)) break;
            DeleteFormDoc form(&database);
            form.Read(current);
            try {
                DeleteDocument(current, &database, &form, nullptr, 1);
            } catch (const Error& e) {
                // These two codes become kErrNotAllVolumes; other errors pass on unchanged.
                if (e.Code() == kErrNoSaveVolume || e.Code() == kErrNoSaveVolumeLocked) ThrowError(kErrNotAllVolumes);
                throw;
            }
        }
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
    // Also runs after an error, because some volumes may have lost the form before it came.
    ShowFormsOfArea(shownArea, true);
}

NewTemplDlg::NewTemplDlg(const char* initial) : Dialog(kTemplate), edit(this, kEditId), initial(initial ? initial : "") {}

void NewTemplDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    edit.SetText(initial.c_str());
}

// An empty name keeps the dialog open. A text equal to initial closes it without setting entered,
// and AddForm then adds nothing.
int NewTemplDlg::OnOK() {
    char text[256] = "";
    edit.GetText(text, sizeof text);
    if (!*text) {
        ::SetFocus(edit.handle);
        return 0;
    }
    if (initial != text) {
        name = text;
        entered = 1;
    }
    return Dialog::OnOK();
}

void RunTemplDlg() {
    DataBase* database = AppDataBase();
    if (!database) return;
    // Sampled before the dialog runs, so the key counts as it was at the command and not when the
    // dialog closes.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    TemplDlg dialog(*database);
    dialog.Execute();
    if (!dialog.chosen) return;
    try {
        // The unique_ptr frees the form if building or reading throws; release() hands it to the
        // request only after that.
        auto form = std::make_unique<FormScreenDoc>(database);
        if (dialog.chosen == form_docs::kPseudoDefault) BuildDefaultForm(*form, dialog.shownArea, nullptr);
        else form->Read(dialog.chosen);
        OpenRequest request;
        request.newWindow = shift;
        request.doc = form.release();
        OpenDocWindow(request);
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
}

// ---- The field picker ----

void FieldDlg::AreaCombo::OnSelChange() {
    if (current >= 0) box->ShowArea(uint16_t(GetItemData(current)));
}

FieldDlg::FieldList::FieldList(FieldDlg* box) : Grid(box, kListId), box(box) {
    columnCount = 1;
    col.flags |= GridObj::kStretch;
}

void FieldDlg::FieldList::OnDoubleClicked() { PostMessageA(box->handle, WM_COMMAND, IDOK, 0); }

const char* FieldDlg::FieldList::FieldCol::Text(int row) {
    // An area with 5 attributes shows 6 rows: 0 to 4 are the attributes, row 5 is the object
    // number. ShowArea and OnOK rely on the same extra row.
    const DefFields* area = list->box->Area();
    if (!area || row < 0) return "";
    if (uint32_t(row) < area->Count()) return area->AttributeAt(uint32_t(row))->Name();
    return LoadResString(kObjectNumberText);
}

FieldDlg::FieldDlg(DataBase& database, uint16_t area)
    : Dialog(kTemplate), database(database), areas(this), fields(this), area(area) {}

// Looked up from the number on each call, so it follows the selected area. Null without a
// structure or for an unknown number; callers test for it.
const DefFields* FieldDlg::Area() const {
    DefAreas* structure = database.Structure();
    return structure ? structure->FindByNumber(area) : nullptr;
}

void FieldDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    int select = 0;
    if (DefAreas* structure = database.Structure())
        for (uint32_t i = 0; i < structure->Count(); ++i) {
            const int at = areas.AddString(structure->AreaAt(i)->Name());
            areas.SetItemData(LPARAM(structure->NumberAt(i)), at);
            if (structure->NumberAt(i) == area) select = at;
        }
    if (areas.count > 0) areas.SetCurSel(select);
}

void FieldDlg::ShowArea(uint16_t number) {
    area = number;
    const DefFields* fieldsOf = Area();
    fields.rowCount = fieldsOf ? int(fieldsOf->Count()) + 1 : 0;
    fields.currentRow = 0;
    if (fields.handle) fields.Refresh();
}

int FieldDlg::OnOK() {
    const DefFields* fieldsOf = Area();
    if (!fieldsOf || fields.currentRow < 0) return 0;
    result = uint32_t(fields.currentRow) < fieldsOf->Count() ? fieldsOf->NumberAt(uint32_t(fields.currentRow))
                                                              : form_docs::kObjectNumber;
    return Dialog::OnOK();
}

int FieldDlg::OnCommand(int id) {
    if (id == kAreaButton) {
        if (!Area()) return 1;
        result = form_docs::kWholeArea;
        // Calls the base class directly, because FieldDlg::OnOK would overwrite result with the
        // current row.
        return Dialog::OnOK();
    }
    return Dialog::OnCommand(id);
}

bool RunFieldDlg(DataBase& database, uint16_t area, bool script, std::string& text) {
    FieldDlg dialog(database, area);
    dialog.Execute();
    // Taken from the dialog, not from the area passed in, as the user may have switched areas.
    // When false is returned, text is left as it was.
    const DefFields* fields = dialog.Area();
    if (!dialog.result || !fields) return false;
    if (dialog.result == form_docs::kWholeArea) {
        text = FieldReference(dialog.area, fields->Name(), script);
    } else if (dialog.result == form_docs::kObjectNumber) {
        text = FieldReference(form_docs::kObjectNumber, LoadResString(FieldDlg::kObjectNumberText), script);
    } else {
        const DefNumField* field = fields->FindByNumber(uint16_t(dialog.result));
        text = FieldReference(dialog.result, field ? field->Name() : "", script);
    }
    return true;
}

namespace {

// The picker of form (kind 1) and script (kind 2) panes, for the area in
// the edited document's attribute 3.
class FormFieldPicker : public FieldPicker {
public:
    bool Available(ScrObjOwner* owner) override {
        auto* viewer = dynamic_cast<Viewer*>(owner);
        return viewer && (viewer->viewKind == 1 || viewer->viewKind == 2) && AppDataBase();
    }
    bool Run(ScrObjOwner* owner, std::string* reference) override {
        auto* viewer = dynamic_cast<Viewer*>(owner);
        DataBase* database = AppDataBase();
        if (!viewer || !database) return false;
        // Stays 65535 when the document has no area link; unless the structure has an area of that
        // number, FieldDlg then starts on its first row.
        uint16_t area = 0xFFFF;
        if (TavrixFields* document = viewer->Document())
            if (TavrixField* link = document->FindField(kLinkFieldType, form_docs::kAreaLink))
                area = uint16_t(link->GetValue() & 0xFFFF);
        return RunFieldDlg(*database, area, viewer->viewKind == 2, *reference);
    }
};

// Has to live as long as the program, because SetFieldPicker is given its address.
FormFieldPicker picker;

}  // namespace

void RegisterFormDialogs() {
    GetShellCommands().runTemplDlg = RunTemplDlg;
    SetFieldPicker(&picker);
}
