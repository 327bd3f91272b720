// DocWindow::SaveToDatabase and SaveBaseDlg: the form and article choices of a save, the spell check before
// saving, the SaveDocParam setting, and the document file read and write.
#include <cstring>
#include <memory>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "docwindows/SaveDocument.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/window.h"
#include "search/Conditions.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

// Saves a window's document into the database and runs the dialog that picks its name, form and
// articles. DocWindow::SaveToDatabase opens the save through SaveEnder, shows SaveBaseDlg when
// asked to or when the name or a needed article link is absent, passes the panes through the
// spelling and compile hooks, and stores last. The dialog writes its choices straight into the
// document's fields and leaves accepted and formChanged for the window to read. The hooks are
// shared function pointers, null until a setter installs them, so their users test them first.
// SaveDocSettings holds the one shared page width and save-as-new choice.
PaneSpellCheck& SpellHook() {
    static PaneSpellCheck hook = nullptr;
    return hook;
}
SpellBeforeSaving& SpellOption() {
    static SpellBeforeSaving option = nullptr;
    return option;
}
CompileTextHook& CompileHook() {
    static CompileTextHook hook = nullptr;
    return hook;
}
ArticleBrowser& BrowserHook() {
    static ArticleBrowser hook = nullptr;
    return hook;
}

// Ends the save a call began, whatever way the call leaves.
class SaveEnder {
public:
    explicit SaveEnder(Doc* doc) : doc(doc) {}
    ~SaveEnder() { End(); }
    // Joins a save that is already open: begun stays false, so End leaves closing to whoever
    // opened it. SaveBaseDlg::OnOK relies on this, because SaveToDatabase has begun the save
    // before it runs the dialog.
    void Begin() {
        if (doc->SaveBegun()) return;
        doc->BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        begun = true;
    }
    void End() {
        if (!begun) return;
        // Cleared before EndSave, so the destructor that follows an explicit End does nothing
        // more.
        begun = false;
        if (doc->SaveBegun()) try {
                doc->EndSave();
            } catch (const Error&) {
                // A destructor must not throw: what it releases goes as far as it can.
            }
    }
    // A copy would carry begun along, and two guards would then try to end the same save.
    SaveEnder(const SaveEnder&) = delete;
    SaveEnder& operator=(const SaveEnder&) = delete;

private:
    Doc* doc;
    bool begun = false;
};

// Gives the text of a string field, or an empty string when the field is absent or cannot be read;
// callers cannot tell these cases apart. The buffer starts zeroed and its last byte is not offered
// to GetText, so the result stays terminated and holds at most 1023 bytes.
std::string StringFieldText(TavrixFields& doc, uint16_t number) {
    TavrixField* f = doc.FindField(kStringFieldType, number);
    if (!f) return {};
    char buffer[1024] = "";
    try {
        f->GetText(buffer, sizeof buffer - 1);
    } catch (const Error&) {
        return {};
    }
    return buffer;
}

// Cuts bytes up to 32, control characters included, from both ends. Two spaces, "ab", a space and
// a tab make 6 bytes: a stops at 2, b at 4, and "ab" remains. Text of blanks alone, or null, gives
// an empty string. The cast to uint8_t keeps bytes from 128 up from counting as negative and being
// cut.
std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    size_t a = 0, b = s.size();
    while (a < b && uint8_t(s[a]) <= 32) a++;
    while (b > a && uint8_t(s[b - 1]) <= 32) b--;
    return s.substr(a, b - a);
}

void AddLink(Doc& doc, uint16_t field, uint32_t value) {
    std::unique_ptr<TavrixField> link(doc.CreateField(kLinkFieldType));
    link->SetFieldNumber(field);
    link->SetValue(value);
    doc.AddField(link.get());
    // Released only after AddField has returned: until then an exception frees the field here,
    // afterwards the document holds it.
    link.release();
}

// The documents of area a card with one condition (none: all) finds.
void Search(DataBase* database, uint16_t area, ConditionField* condition, DocArray& found) {
    Template card(area);
    // Callers pass a condition fresh from new, so it is owned here until the card has taken it.
    std::unique_ptr<ConditionField> owned(condition);
    if (owned) {
        card.AddField(owned.get());
        owned.release();
    }
    card.SearchByTemplate(found, database, nullptr, nullptr, nullptr);
}

}  // namespace

void SetPaneSpellCheck(PaneSpellCheck check) { SpellHook() = check; }
void SetSpellBeforeSaving(SpellBeforeSaving option) { SpellOption() = option; }
void SetCompileTextHook(CompileTextHook hook) { CompileHook() = hook; }
void SetArticleBrowser(ArticleBrowser browser) { BrowserHook() = browser; }

// ---- SaveDocParam ----

SaveDocParam& SaveDocSettings() {
    static SaveDocParam settings;
    return settings;
}

// Resets the width alone and leaves saveAsNew as it is. The 1 it returns also becomes Load's
// answer for a record of another length.
int SaveDocParam::SetDefaults() {
    pageWidth = kDefaultWidth;
    return 1;
}

int SaveDocParam::Load(const SavedHeader& header, Stream& stream) {
    // A record of any other length is not read at all; the default width takes its place.
    if (header.length != sizeof(SavedHeader) + 2) return SetDefaults();
    uint8_t bytes[2];
    stream.Read(bytes, 2);
    // Low byte first, the order Save writes: bytes 44 and 1 give 44 + 256 = 300.
    pageWidth = uint16_t(bytes[0] | bytes[1] << 8);
    return 1;
}

int SaveDocParam::Save(SavedHeader&, Stream& stream) {
    const uint8_t bytes[2] = {uint8_t(pageWidth), uint8_t(pageWidth >> 8)};
    stream.Write(bytes, 2);
    return 1;
}

// ---- The dialog ----

SaveBaseDlg::SaveBaseDlg(Doc& doc, const char* defaultName)
    : Dialog(kTemplate), doc(doc), defaultName(defaultName ? defaultName : "") {
    article.SetButton(1);
}

// Follows database, structure, area and field definition in turn, and answers 0 as soon as one is
// missing. A field with the right number still does not count unless it is a link into
// kArticleArea. It needs no dialog object, so SaveToDatabase can ask it when deciding whether to
// show one.
int SaveBaseDlg::AreaHasArticles(Doc& doc) {
    DataBase* database = doc.Database();
    DefAreas* structure = database ? database->Structure() : nullptr;
    DefFields* fields = structure ? structure->FindByNumber(doc.Area()) : nullptr;
    DefNumField* attribute = fields ? fields->FindByNumber(kArticleLink) : nullptr;
    return attribute && attribute->type == kLinkFieldType && attribute->linkedArea == kArticleArea;
}

void SaveBaseDlg::FillForms() {
    DataBase* database = doc.Database();
    const uint32_t area = doc.Area();
    auto* condition = new LinkCondition(kFormAreaLink);
    condition->Targets().Insert(area);
    condition->Targets().Insert(kAreaBase + area);
    DocArray found;
    Search(database, kFormArea, condition, found);
    TavrixField* link = doc.FindField(kLinkFieldType, kFormLink);
    const uint32_t linked = link ? link->GetValue() : 0;
    int chosen = -1;
    for (uint32_t i = 0; i < uint32_t(found.Count()); i++) {
        const uint32_t number = found.GetAt(i);
        std::string title;
        try {
            Doc form(database);
            form.Read(number);
            title = StringFieldText(form, kNameField);
        } catch (const Error&) {
            // A header that cannot be read leaves the title out; the rest still shows.
        }
        if (title.empty()) title = "????";
        const int at = int(SendMessageA(forms.handle, CB_ADDSTRING, 0, LPARAM(title.c_str())));
        SendMessageA(forms.handle, CB_SETITEMDATA, WPARAM(at), LPARAM(number));
        // With a form link in the document, the entry of the linked number is preselected. Without
        // one, an entry numbered above kAreaBase is taken, and the last such entry wins.
        if (link ? number == linked : number > kAreaBase) chosen = at;
    }
    // When no entry matched, a default entry is added. Its item data is kAreaBase plus the area,
    // the value OnOK treats as "no form link".
    if (chosen < 0) {
        const char* text = LoadResString(kStrDefaultForm);
        const int at = int(SendMessageA(forms.handle, CB_ADDSTRING, 0, LPARAM(text ? text : "Default")));
        SendMessageA(forms.handle, CB_SETITEMDATA, WPARAM(at), LPARAM(kAreaBase + area));
        chosen = 0;
    }
    SendMessageA(forms.handle, CB_SETCURSEL, WPARAM(chosen), 0);
}

// Proposes an article title in two steps: first that of the linked article, then, if there is no
// link or it yields no title, the first titled article lying in the volume the document is to be
// saved to.
void SaveBaseDlg::FillArticle() {
    DataBase* database = doc.Database();
    std::string title;
    if (TavrixField* link = doc.FindField(kLinkFieldType, kArticleLink)) try {
            Doc target(database);
            target.Read(link->GetValue());
            title = StringFieldText(target, kNameField);
        } catch (const Error&) {
            // A header that cannot be read leaves the title out; the rest still shows.
        }
    if (title.empty()) try {
            // A volume set as target goes before the one the document would choose itself.
            DataBaseVolume* volume = doc.TargetVolume() ? doc.TargetVolume() : doc.VolumeForSave();
            const uint32_t volumeNumber = volume ? database->VolumeNumber(volume) : 0xFFFF;
            DocArray all;
            Search(database, kArticleArea, nullptr, all);
            for (uint32_t i = 0; i < uint32_t(all.Count()) && title.empty(); i++) {
                const uint32_t number = all.GetAt(i);
                if (!database->IsDocumentInVolume(number, volumeNumber)) continue;
                Doc target(database);
                target.Read(number);
                title = StringFieldText(target, kNameField);
            }
        } catch (const Error&) {
            // A header that cannot be read leaves the title out; the rest still shows.
        }
    article.SetText(title.c_str());
}

void SaveBaseDlg::OnCreate() {
    CenterWindow(handle);
    Dialog::OnCreate();
    FillForms();
    const std::string own = StringFieldText(doc, kNameField);
    // The document's own name wins; defaultName, the text selected in the focused viewer, only
    // fills in for an unnamed document.
    name.SetText(own.empty() ? defaultName.c_str() : own.c_str());
    uint32_t block = 0;
    uint16_t volumeNumber = 0;
    DataBase* database = doc.Database();
    // Stored means that the document has a number and the database can tell its volume. Otherwise
    // the box below is checked and locked, as the document can only be saved as new.
    const bool stored = doc.Number() && database && database->VolumeOfDocument(doc.Number(), block, volumeNumber);
    saveNew.SetCheck(stored ? 0 : 1);
    EnableWindow(saveNew.handle, stored ? TRUE : FALSE);
    if (AreaHasArticles(doc)) {
        FillArticle();
    } else {
        // The caption keeps the system's static (its mnemonic is drawn).
        ShowWindow(GetDlgItem(handle, kArticleLabelId), SW_HIDE);
        ShowWindow(article.handle, SW_HIDE);
    }
}

int SaveBaseDlg::OnCommand(int id) {
    if (id == kArticleId) {
        if (ArticleBrowser browse = BrowserHook()) {
            char chosen[257] = "";
            // The text changes only when the browser reports a choice, so leaving it keeps what
            // was typed.
            if (browse(this, chosen, sizeof chosen)) article.SetText(chosen);
        }
        return 1;
    }
    return Dialog::OnCommand(id);
}

// The string condition's mode of patterns with * and ?.
constexpr uint16_t kMaskMode = 4;

// Makes the document's article links equal to the set of articles matching the typed pattern. With
// links 5 and 7 and matches 7 and 9, 7 is struck from found, 5 becomes stale, then 5 is removed
// and 9 added. Both errors are thrown before any field is touched.
void SaveBaseDlg::LinkArticles() {
    char text[257] = "";
    article.GetText(text, sizeof text);
    const std::string pattern = Trimmed(text);
    if (pattern.empty()) ThrowError(kMsgNoArticleName);
    auto* condition = new StringCondition();
    condition->SetFieldNumber(kNameField);
    condition->SetMode(kMaskMode);
    condition->SetPattern(pattern.c_str());
    DocArray found;
    Search(doc.Database(), kArticleArea, condition, found);
    if (!found.Count()) ThrowError(kMsgArticleNotFound);
    std::vector<TavrixField*> stale;
    // The walk ends at the first field of another number or type, so it counts on links of the
    // same number being neighbours. A second link to the same article finds its target already
    // struck from found and is dropped as stale.
    for (TavrixField* f = doc.FindField(kLinkFieldType, kArticleLink); f && f->FieldNumber() == kArticleLink &&
                                                                        f->TypeCode() == kLinkFieldType;
         f = doc.NextField(f)) {
        const uint32_t target = f->GetValue();
        if (found.Contains(target)) found.Remove(target);
        else stale.push_back(f);
    }
    // Removal waits for the end of the walk, because NextField needs the current field still in
    // the document.
    for (TavrixField* f : stale) doc.RemoveField(f);
    for (uint32_t i = 0; i < uint32_t(found.Count()); i++) AddLink(doc, kArticleLink, found.GetAt(i));
}

// Puts the dialog's choices into the document. On a name that is too long or an error, it shows
// the message and returns 0 with accepted unset, which SaveToDatabase takes as no save. The name
// is written last, once the links have succeeded.
int SaveBaseDlg::OnOK() {
    char text[513] = "";
    name.GetText(text, sizeof text);
    const std::string title = Trimmed(text);
    if (title.size() > kMaxName) {
        Shell().ShowError(Error(kMsgNameTooLong));
        return 0;
    }
    SaveEnder save(&doc);
    try {
        save.Begin();
        // The chosen form counts only when it serves this very area.
        uint32_t chosenForm = 0;
        const LRESULT at = SendMessageA(forms.handle, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected; the number is then 0 and no form is
        // chosen.
        const uint32_t number = at >= 0 ? uint32_t(SendMessageA(forms.handle, CB_GETITEMDATA, WPARAM(at), 0)) : 0;
        if (number && number != kAreaBase + doc.Area()) try {
                Doc form(doc.Database());
                form.Read(number);
                TavrixField* area = form.FindField(kLinkFieldType, kFormAreaLink);
                if (area && area->GetValue() == doc.Area()) chosenForm = number;
            } catch (const Error&) {
                // A form that cannot be read is not offered.
            }
        // The article first: an error leaves the form links as they were.
        if (AreaHasArticles(doc)) LinkArticles();
        formChanged = 0;
        std::vector<TavrixField*> other;
        bool present = false;
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f)) {
            if (f->TypeCode() != kLinkFieldType || f->FieldNumber() != kFormLink) continue;
            // Splits the form links into the chosen one and the rest. With links 12 and 20 and 20
            // chosen, 12 is removed and nothing added; with chosenForm 0 every form link goes.
            // formChanged is set only if a link was removed or added.
            if (chosenForm && f->GetValue() == chosenForm) present = true;
            else other.push_back(f);
        }
        for (TavrixField* f : other) doc.RemoveField(f);
        if (!other.empty()) formChanged = 1;
        if (chosenForm && !present) {
            AddLink(doc, kFormLink, chosenForm);
            formChanged = 1;
        }
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 0;
    }
    save.End();
    SaveDocSettings().saveAsNew = uint16_t(saveNew.GetCheck() ? 1 : 0);
    doc.SetStringField(kNameField, title.c_str());
    accepted = 1;
    return Dialog::OnOK();
}

// ---- The window's save ----

int DocWindow::SaveToDatabase(int showDialog) {
    if (!screenDoc) return 0;
    ScreenDoc& doc = *screenDoc;
    // Asked before the save begins and outside the try block, so the error from a refusal goes to
    // the caller instead of being shown here.
    if (!FontAttrsEnabled() && HasFontAttributes(doc) && !AskMessage(kMsgKeepFontAttrs, 0))
        ThrowError(kMsgFontAttrsCanceled);
    // Declared outside the try block so that each early return, and the catch below, still ends
    // the save.
    SaveEnder save(&doc);
    try {
        save.Begin();
        uint32_t formChanged = 0;
        const bool ranDialog = showDialog || StringFieldText(doc, SaveBaseDlg::kNameField).empty() ||
                               (SaveBaseDlg::AreaHasArticles(doc) &&
                                !doc.FindField(kLinkFieldType, SaveBaseDlg::kArticleLink));
        if (ranDialog) {
            char selected[256] = "";
            if (auto* focused = dynamic_cast<Viewer*>(Window::FromHandle(GetFocus()))) focused->GetSelectedText(selected);
            SaveBaseDlg dialog(doc, selected);
            try {
                dialog.Execute();
            } catch (const ErrCancel&) {
                // Cancelled by the user, or by a step that told the user: nothing to add.
            }
            if (!dialog.accepted) return 0;
            formChanged = dialog.formChanged;
        }
        BusyCursor wait;
        // ranDialog is tested because saveAsNew keeps its value from an earlier dialog and must
        // not affect a save that showed none. Clearing the number and setting newDocument makes
        // markAll true below.
        if (ranDialog && SaveDocSettings().saveAsNew && doc.VolumeNumber() != Doc::kNoVolumeNumber) {
            doc.SetOwnNumberField(0);
            doc.newDocument = 1;
        }
        const bool markAll = doc.newDocument || !doc.Number() || (flags & kFileBound);

        if (SpellHook() && SpellOption() && SpellOption()())
            for (int i = 0; i < count; i++) {
                Viewer* v = PaneViewer(i);
                if (!v) continue;
                try {
                    SpellHook()(v);
                } catch (const ErrCancel&) {
                    // Agreeing skips the remaining panes' spell check and goes on with the save.
                    // Refusing brings the pane forward, sets kSaveAbandoned and leaves before
                    // anything is stored.
                    if (AskMessage(kMsgSpellingStopped, 0)) break;
                    ShowPane(i, 1);
                    flags |= kSaveAbandoned;
                    return 0;
                }
            }
        if (CompileTextHook compile = CompileHook())
            for (int i = 0; i < count; i++) {
                Viewer* v = PaneViewer(i);
                if (!v || v->viewKind != 2) continue;
                int from = 0, to = 0;
                if (int code = compile(doc, v, &from, &to)) {
                    ShowPane(i, 1);
                    // The hook reports a start and an end, while the range wants a length: 12 and
                    // 20 become start 12, length 8. The struct lives on the stack, so its address
                    // holds only during Notify.
                    ScriptErrorRange range{code, from, to - from};
                    v->Notify(kRequestScriptError, intptr_t(&range), 0);
                    flags |= kSaveAbandoned;
                    return 0;
                }
            }

        // Marks fields nobody edited as modified too, for a document that is new, has no number or
        // is bound to a file.
        if (markAll)
            for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f)) f->SetModified(1);
        try {
            doc.Store(nullptr);
        } catch (const Error& e) {
            // Only an out-of-date text object is worth a second try: it is refreshed and the store
            // repeated once. Other errors, and a second failure, reach the outer catch with the
            // modified marks still in place.
            if (e.Code() != kMsgTextObjectOutOfDate) throw;
            RefreshTextObjects(doc, e.Argument());
            doc.Store(nullptr);
        }
        save.End();
        doc.newDocument = 0;
        doc.ResetModified();
        undoLog.Clear();
        Shell().ResetToolBarsOnIdle(4);
        flags &= ~kFileBound;
        if (formChanged) {
            RunForm(screenDoc.get());
            RebuildPanes();
            // Running the form and rebuilding the panes comes after the first reset, so marks set
            // by them are cleared again.
            doc.ResetModified();
        }
        ResetPanes();
        // Storing may have rewritten the text under the panes' lines.
        for (int i = 0; i < count; i++)
            if (Viewer* v = PaneViewer(i)) v->LayOutAgain();
        SetTitle();
        return 1;
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 0;
    }
}
