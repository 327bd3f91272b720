// The window object, its panes, edit mode, loading and its title.
#include "DocWindowUpdate.h"
#include "docwindows/DocWindow.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/DataBaseErrors.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/fields/DefAreas.h"
#include "database/volume/DataBaseVolume.h"
#include "database/fields/MarkField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/Draw.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/Mdi.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

// Goes up in OnCreate and down in OnDestroy, so a window object that was built but got no window
// on screen does not count.
int openWindows = 0;

int ShowFormError(const Error& error, DocObjOwner*, Executor*, FormDocValue*, void*) {
    Shell().ShowError(error);
    return 0;
}

// Null stands for two cases: no text field of that number, or one that is not an SDocTextField.
SDocTextField* ScreenField(ScreenDoc& doc, uint16_t number) {
    return dynamic_cast<SDocTextField*>(doc.FindField(kTextFieldType, number));
}

}  // namespace

int DocWindowCount() { return openWindows; }

// Hands out a reference so that SetEditMode can write it. It holds the mode of the window that
// last went through a switch with its handle made, not a state of all windows.
int& ProgramEditMode() {
    static int mode = 0;
    return mode;
}

// ---- ReadDocYield ----

ReadDocYield::ReadDocYield() : start(GetTickCount()) {}

// A read that finished before the delay started no gauge, so there is none to end.
ReadDocYield::~ReadDocYield() {
    if (started) Shell().EndGauge();
}

// Nothing shows until more than kDelay ms have passed since construction, so a quick read does not
// flash a gauge. The unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0
// and now 0x10 give 32.
void ReadDocYield::Progress(uint32_t, uint32_t done, uint32_t total) {
    if (!started) {
        if (GetTickCount() - start <= kDelay) return;
        started = 1;
        Shell().StartGauge(LoadResString(kMsgReading), 0, int(total));
    }
    // The gauge's range was fixed by the total of the call that started it; done is clipped so
    // that a count past the total does not overrun it.
    Shell().StepGauge(int(std::min(done, total)));
}

// ---- Construction ----

DocWindow::DocWindow(ScreenDoc* doc, uint32_t flags_, const WordAnchor* place_, TavrixFields* query)
    : SplitWindow(nullptr, kSavedKind), screenDoc(doc) {
    PaletteHandler::window = this;
    place.Assign(place_);
    // kOpenEdit is a request, not a state, so it is kept out of flags. SetEditMode acts on it at
    // the end, because it looks at both flags and screenDoc to decide whether a save has to begin.
    flags = flags_ & ~kOpenEdit;
    if (screenDoc) {
        if (query) screenDoc->SetQuery(query);
        screenDoc->MarkContextHits(screenDoc->ContextKey(), 1);
    }
    SetMode(kModeTop);
    if (flags_ & kOpenEdit) SetEditMode(1, nullptr);
}

// The viewers point at the document's fields, so the panes go before the form and the document.
// Setting deleting first keeps a Count() call during the teardown from building the panes again.
DocWindow::~DocWindow() {
    deleting = 1;
    DeletePanes();
    form.reset();
    screenDoc.reset();
    oldDocument.reset();
}

// ---- Panes ----

ChildObject* DocWindow::CreateItem(int) { ThrowError(kErrInternal, 1); }

// Panes are built on the first question about their number. The creating and deleting tests stop
// that from happening again while the form is adding panes or while they are being removed.
int DocWindow::Count() {
    if (!count && screenDoc && !creating && !deleting) CreatePanes();
    return count;
}

// Runs the form, which calls back through WndForm into AddPane and AddFieldPane, and these add the
// viewers. Returns the present count at once when panes exist or are being made. LayoutSuspended
// gets its former value back rather than 0, also on an exception, so an outer suspension survives.
int DocWindow::CreatePanes() {
    if (count || creating) return count;
    if (!screenDoc) ThrowError(kErrInternal, 3);
    const int before = LayoutSuspended;
    LayoutSuspended = 1;
    creating = 1;
    try {
        if (form) form->Generate(uint32_t(kFormIncludeHidden) | (editMode ? uint32_t(kFormEdit) : 0u), ShowFormError, nullptr);
    } catch (...) {
        LayoutSuspended = before;
        creating = 0;
        throw;
    }
    creating = 0;
    LayoutSuspended = before;
    // Without a form, or with one that added nothing, the window still needs a pane: one viewer
    // over a new kDefaultField text field. The document owns the field after AddField; raw is just
    // a way to reach it.
    if (!count) {
        auto field = std::make_unique<SDocTextField>(kDefaultField);
        SDocTextField* raw = field.get();
        screenDoc->AddField(field.release());
        auto* view = new Viewer(this, screenDoc.get(), raw, nullptr);
        view->title = new char[1]{0};
        raw->SetModified(0);
        Holder::Add(view);
    }
    return count;
}

// In edit mode no pane is hidden, and the current pane is not hidden in either mode. Otherwise a
// user pane goes by the list at the start of its field, and a form pane by whether the form calls
// its entry empty; creatorValue is the link back to that entry.
int DocWindow::PaneFlags(int index) {
    if (editMode || index == currentPane) return 0;
    if (!form) return kHiddenPane;
    Viewer* view = PaneViewer(index);
    if (!view) return kHiddenPane;
    if (IsUserPane(index)) {
        auto* list = view->Field() ? dynamic_cast<DocObject*>(view->Field()->ObjectAt(0)) : nullptr;
        return !list || list->IsEmpty(screenDoc ? screenDoc->Database() : nullptr) ? kHiddenPane : 0;
    }
    return form->IsItemEmpty(uint32_t(view->creatorValue)) ? kHiddenPane : 0;
}

// The result 0 also covers the case that no pane is visible or that there are none, so a caller
// still has to test what PaneViewer(0) returns.
int DocWindow::FirstVisiblePane() {
    for (int i = 0; i < count; i++)
        if (!(PaneFlags(i) & kHiddenPane)) return i;
    return 0;
}

const char* DocWindow::PaneTitle(int index) {
    Viewer* view = PaneViewer(index);
    return view && view->title ? view->title : "";
}

// Gives null for an index out of range and for an item that is not a Viewer. Callers rely on this
// and pass unchecked indexes, such as currentPane.
Viewer* DocWindow::PaneViewer(int index) {
    if (!made || index < 0 || index >= int(items.size())) return nullptr;
    return dynamic_cast<Viewer*>(items[size_t(index)]);
}

Viewer* DocWindow::CurrentViewer() { return PaneViewer(currentPane); }

int DocWindow::PaneOfField(uint16_t number) {
    for (int i = 0; i < count; i++)
        if (Viewer* v = PaneViewer(i); v && v->Field() && v->Field()->FieldNumber() == number) return i;
    return -1;
}

// The former value of deleting is put back because the destructor calls this with it already set.
// oldDocument is released after the viewers, which may still be showing its fields when
// ReplaceDocument gets here.
void DocWindow::DeletePanes() {
    updateItems.clear();
    userPaneCount = 0;
    const int was = deleting;
    deleting = 1;
    SplitWindow::DeleteAll();
    deleting = was;
    oldDocument.reset();
    Shell().ResetToolBarsOnIdle(4);
}

// While rebuilding, a viewer taken out earlier that shows the same field is put back instead of a
// new one being made, so it keeps its state. It leaves takenPanes then, since whatever remains in
// that list is deleted at the end. Panes come in the order in which the form adds them.
void DocWindow::AddPane(uint16_t fieldNumber, const char* title, int kind, int entry, int extra) {
    if (rebuilding)
        for (auto it = takenPanes.begin(); it != takenPanes.end(); ++it)
            if (auto* v = dynamic_cast<Viewer*>(*it); v && v->Field() && v->Field()->FieldNumber() == fieldNumber) {
                takenPanes.erase(it);
                v->Relayout();
                Holder::Add(v);
                return;
            }
    // A field already in the document keeps its content; a missing one is created empty and handed
    // to the document, which then owns it.
    SDocTextField* field = ScreenField(*screenDoc, fieldNumber);
    if (!field) {
        auto made_ = std::make_unique<SDocTextField>(fieldNumber);
        field = made_.get();
        screenDoc->AddField(made_.release());
    }
    auto* view = new Viewer(this, screenDoc.get(), field, nullptr);
    std::string text = title ? title : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    view->title = new char[text.size() + 1];
    std::memcpy(view->title, text.c_str(), text.size() + 1);
    view->viewKind = kind == kCmdForm ? 1 : kind == kCmdScript ? 2 : 0;
    // The form entry is remembered here for PaneFlags, which asks whether it is empty, and for
    // RegenerateFormPane, which resets it.
    view->creatorValue = entry;
    // The form's further value is the pane's own context menu.
    if (extra) view->defaultMenu = extra;
    Holder::Add(view);
}

// The counterpart of AddPane for a field that the form has generated itself. Panes of kCmdAutoText
// are not matched with taken viewers and get a new viewer on each run.
void DocWindow::AddFieldPane(DocTextField* given, const char* title, int kind, int entry, int extra) {
    auto* field = dynamic_cast<SDocTextField*>(given);
    if (!field) ThrowError(kErrInternal, 2);
    const uint16_t number = field->FieldNumber();
    if (kind != kCmdAutoText && rebuilding)
        for (auto it = takenPanes.begin(); it != takenPanes.end(); ++it)
            if (auto* v = dynamic_cast<Viewer*>(*it); v && v->Field() && v->Field()->FieldNumber() == number) {
                takenPanes.erase(it);
                // The reused viewer still shows its former field of the same number, so the newly
                // generated one is taken out of the document; otherwise two fields would share the
                // number.
                screenDoc->RemoveField(field);
                Holder::Add(v);
                return;
            }
    auto* view = new Viewer(this, screenDoc.get(), field, nullptr);
    // Generated text is not an edit by the user, so the field must not make the document look
    // changed.
    field->SetModified(0);
    std::string text = title ? title : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    view->title = new char[text.size() + 1];
    std::memcpy(view->title, text.c_str(), text.size() + 1);
    view->creatorValue = entry;
    Holder::Add(view);
    if (extra) view->defaultMenu = extra;
    // A new viewer over a generated field picks up the view state that WritePaneStates stored
    // under the same field number, so a rebuild does not lose the view even though the viewer
    // itself was replaced.
    if (kind != kCmdAutoText && number < 0xF800)
        for (auto& [n, bytes] : paneStates)
            if (n == number) try {
                    VirtualText s;
                    s.Write(bytes.data(), uint32_t(bytes.size()));
                    s.Seek(0);
                    view->LoadState(s);
                } catch (const Error&) {
                    // A saved view state that does not read back leaves the default view.
                }
}

DocWindow::WndForm::WndForm(DocWindow* window_, FormDocValue* value, ScreenDoc* doc)
    : Form(value, doc ? doc->shared : nullptr, nullptr), window(window_) {}

void DocWindow::WndForm::AddInputItem(uint16_t field, const char* caption, uint32_t command, uint32_t item,
                                      uint32_t popup) {
    window->AddPane(field, caption, int(command), int(item), int(popup));
}

void DocWindow::WndForm::AddTextItem(DocTextField* field, const char* caption, uint32_t command, uint32_t item,
                                     uint32_t popup) {
    window->AddFieldPane(field, caption, int(command), int(item), int(popup));
}

// The user panes are built after the base class has run, so they come behind the panes that the
// form adds.
void DocWindow::WndForm::Generate(uint32_t flags, FormErrorCallback callback, void* data) {
    Form::Generate(flags, callback, data);
    window->BuildUserPanes();
}

// Sets up the form of doc and makes it the window's form, returning the one it replaces. Null
// means failure, and then the window's previous form is still in place because the exchange
// happens after SetupVariables has succeeded. No panes are built here.
std::unique_ptr<DocWindow::WndForm> DocWindow::RunForm(ScreenDoc* doc, Stream* saved) {
    if (!doc) return nullptr;
    std::unique_ptr<WndForm> made_;
    try {
        auto* value = new FormDocHolder(doc, false);
        try {
            made_ = std::make_unique<WndForm>(this, value, doc);
        } catch (...) {
            value->Release();
            throw;
        }
        // The reference from new belongs to this function and is given up on both paths, after
        // success here and in the catch block when the form could not be built.
        value->Release();
        if (!made_->SetupVariables(nullptr, nullptr, ShowFormError, saved, nullptr)) return nullptr;
    } catch (const Error& e) {
        Shell().ShowError(e);
        return nullptr;
    }
    std::unique_ptr<WndForm> old = std::move(form);
    form = std::move(made_);
    ResetInfoBar();
    // A window that had no form yet gets a fresh, unused one to return, so that callers can take
    // null to mean failure and nothing else.
    if (!old) {
        auto* value = new FormDocHolder(doc, false);
        try {
            old = std::make_unique<WndForm>(this, value, doc);
        } catch (...) {
            value->Release();
            throw;
        }
        value->Release();
    }
    return old;
}

// Has the form fill one pane again without rebuilding the others. The view state is saved before
// and loaded after, since the objects it refers to are replaced in between. A field shown in no
// pane is passed over.
void DocWindow::RegenerateFormPane(uint16_t fieldNumber) {
    if (!form) return;
    const int pane = PaneOfField(fieldNumber);
    if (pane < 0) return;
    Viewer* view = PaneViewer(pane);
    const int wasHidden = PaneFlags(pane) & kHiddenPane;
    VirtualText state;
    view->SaveState(state);
    if (auto* field = dynamic_cast<DocTextField*>(view->Field()))
        form->ResetInputItem(*field, uint32_t(view->creatorValue), 1u | (editMode ? 2u : 0u));
    // The reset may have put new objects into the field; they need this viewer as owner before the
    // state is loaded and the pane is laid out.
    for (int i = 0; i < view->ObjectCount(); i++)
        if (ScreenObj* o = view->ObjectAt(i)) o->SetOwner(view);
    try {
        state.Seek(0);
        view->LoadState(state);
    } catch (const Error&) {
        // A saved view state that does not read back leaves the default view.
    }
    view->Relayout();
    // New content can turn an empty pane into a filled one or the reverse. The full pane reset is
    // needed just when that changed its visibility.
    if ((PaneFlags(pane) & kHiddenPane) != wasHidden) ResetPanes();
}

// ---- Edit mode ----

int DocWindow::IsEditedElsewhere(uint32_t number, const DocWindow* except) {
    // Looks for another window that has this document number in edit mode. Windows with an owner
    // window are passed over, as is the one given in except.
    for (DocWindow* w : AllDocWindows())
        if (w != except && w->editMode && w->screenDoc && w->screenDoc->Number() == number &&
            !GetWindow(w->handle, GW_OWNER))
            return 1;
    return 0;
}

// Keeps the view states of panes over generated fields, numbers 0xF000 to 0xF800. Those fields may
// be thrown away and generated anew in a rebuild, so their state is stored by field number. Fields
// below that range belong to the document and their viewers are reused whole. States of 8 bytes or
// less are dropped.
void DocWindow::WritePaneStates() {
    paneStates.clear();
    for (int i = 0; i < count; i++) {
        Viewer* v = PaneViewer(i);
        if (!v || !v->Field()) continue;
        const uint16_t n = v->Field()->FieldNumber();
        if (n < 0xF000 || n > 0xF800) continue;
        VirtualText s;
        v->SaveState(s);
        if (s.Size() <= 8) continue;
        std::vector<uint8_t> bytes(s.Size());
        s.Seek(0);
        s.Read(bytes.data(), uint32_t(bytes.size()));
        paneStates.emplace_back(n, std::move(bytes));
    }
}

// Builds the panes again from the form; panes taken out before are reused
// by field, the rest deleted with their generated fields.
void DocWindow::RebuildTakenPanes() {
    // Makes AddPane and AddFieldPane search takenPanes first. It has to be reset on both ways out,
    // or a later normal build would look for panes to reuse.
    rebuilding = 1;
    try {
        UpdatePanes();
    } catch (...) {
        rebuilding = 0;
        for (ChildObject* p : takenPanes) delete p;
        takenPanes.clear();
        throw;
    }
    rebuilding = 0;
    for (ChildObject* p : takenPanes) {
        auto* v = dynamic_cast<Viewer*>(p);
        // The field pointer is fetched while the viewer still exists; after the delete it could
        // not be asked any more.
        SDocTextField* f = v ? v->Field() : nullptr;
        delete p;
        // What is left in takenPanes was not asked for again by the form. For a pane over field
        // 0xF003 both viewer and field go; for one over field 4 just the viewer goes, because that
        // field is the document's own content.
        if (f && f->FieldNumber() >= 0xF000 && screenDoc) {
            // RemoveField would delete it too: detach, then delete once.
            screenDoc->DetachField(f);
            delete f;
        }
    }
    takenPanes.clear();
    paneStates.clear();
}

void DocWindow::RebuildPanes() {
    // The states must be written while the panes are still attached, as PaneViewer no longer finds
    // them once TakePanes has removed them.
    WritePaneStates();
    takenPanes = TakePanes();
    RebuildTakenPanes();
}

// Switches the mode, and with replacement also exchanges the document. A mode change first passes
// the checks and begins or ends the save; then, if the window exists, its panes are rebuilt for
// the new mode. A refused switch returns early with editMode as it was. The value of on is reduced
// to 0 or 1 because it is compared with editMode.
void DocWindow::SetEditMode(int on, ScreenDoc* replacement) {
    on = on ? 1 : 0;
    if (on == editMode && !replacement) return;
    if (on != editMode) {
        // Applies when entering edit mode, and just to a numbered document not bound to a file,
        // since the number is what identifies the same document in another window.
        if (!editMode && !(flags & kFileBound) && screenDoc && screenDoc->Number() &&
            IsEditedElsewhere(screenDoc->Number(), this)) {
            Shell().ShowError(Error(kMsgEditedElsewhere));
            return;
        }
        BusyCursor wait;
        // Documents of these two areas, bookmarks (1001) among them, stay in read mode without a
        // message.
        if (on && screenDoc && (screenDoc->Area() == 1000 || screenDoc->Area() == 1001)) return;
        editMode = on;
        if (!on) undoLog.Clear();
        // Editing a database document begins its save at once, with its number locked, rather than
        // when the user saves. If that fails, editMode is taken back, so the window stays in read
        // mode. File-bound documents take no part in this.
        if (on && !(flags & kFileBound) && screenDoc && !screenDoc->SaveBegun()) try {
                screenDoc->BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            } catch (const Error& e) {
                editMode = 0;
                Shell().ShowError(e);
                return;
            }
        if (!on && screenDoc && screenDoc->SaveBegun()) try {
                screenDoc->EndSave();
            } catch (const Error&) {
                // The window closes either way; a save that did not begin leaves nothing behind.
            }
    }
    // Before the window exists there are no panes to convert; CreatePanes later passes editMode on
    // to the form.
    if (handle) {
        ProgramEditMode() = editMode;
        UpdateIcon();
        // The rebuild adds and removes generated fields, which could mark the document as changed.
        // An unchanged document is therefore set back to unmodified afterwards, so that closing
        // does not ask about saving.
        const bool wasModified = screenDoc && screenDoc->IsModified();
        WritePaneStates();
        if (replacement) {
            // The old document has to outlive its panes and the form's reference to it, so it is
            // held here until DeletePanes and SetContext are done. Its viewers cannot be reused,
            // as they show its fields, hence the cleared takenPanes.
            std::unique_ptr<ScreenDoc> old = std::move(screenDoc);
            screenDoc.reset(replacement);
            takenPanes.clear();
            DeletePanes();
            if (form) {
                auto* value = new FormDocHolder(replacement, false);
                form->SetContext(value);
                value->Release();
            }
            old.reset();
        } else {
            takenPanes = TakePanes();
        }
        RebuildTakenPanes();
        if (screenDoc && !wasModified) screenDoc->ResetModified();
        ResetPanes();
    }
    Shell().ResetToolBarsOnIdle(1);
}

// ---- Loading ----

namespace {

// A bookmark: area 1001, its document in link 3, its place in mark 4 and
// the words it marks in field 7.
constexpr uint16_t kMarkArea = 1001;
constexpr uint16_t kMarkTarget = 3, kMarkPlace = 4, kMarkWords = 7;
constexpr uint16_t kSearchBodyField = 4;

// The bookmarks of the user's volume that point into the document.
DocArray BookmarksOf(ScreenDoc& doc) {
    // Stays empty for a document without a number, to which no link can point, and for one without
    // a database.
    DocArray found;
    DataBase* database = doc.Database();
    if (!doc.Number() || !database) return found;
    // No volume keeps bookmarks: nothing to search.
    bool kept = false;
    for (uint32_t i = 0; i < database->VolumeCount() && !kept; i++)
        if (DataBaseVolume* v = database->GetVolume(i); v && v->Structure() && v->Structure()->FindByNumber(kMarkArea))
            kept = true;
    if (!kept) return found;
    // The search uses a model document of area 1001 whose link 3 is a condition. For document 500
    // the target list holds 500, and the search finds the bookmarks whose link 3 leads there.
    Template card(kMarkArea);
    auto* link = new LinkCondition(kMarkTarget);
    card.AddField(link);
    link->Targets().Insert(doc.Number());
    card.SearchByTemplate(found, database, nullptr, nullptr, nullptr);
    return found;
}

}  // namespace

// Marks one bookmark in the first pane that holds its place; that pane's
// index, -1 when none does. Errors: those of reading the bookmark.
int DocWindow::MarkBookmark(uint32_t bookmark, int scroll) {
    Doc mark(screenDoc->Database());
    mark.Read(bookmark, nullptr);
    auto* place = dynamic_cast<MarkField*>(mark.FindField(kMarkFieldType, kMarkPlace));
    if (!place) return -1;
    // The word count is kept in a date field, but its value is used as a plain number; a bookmark
    // without the field counts as 0 words.
    TavrixField* words = mark.FindField(kDateFieldType, kMarkWords);
    const int wordCount = words ? int(words->GetValue()) : 0;
    for (int i = 0; i < count; i++)
        if (Viewer* v = PaneViewer(i); v && v->GoToReference(place->Anchor(), wordCount, scroll, bookmark)) {
            // The pane is brought up just when scrolling was asked for, so marking all bookmarks
            // in turn does not switch panes.
            if (scroll) ShowPane(i, 1);
            return i;
        }
    return -1;
}

// Makes a loaded document ready: panes, icon, bookmark marks, then the place to show. With
// useBookmarks the place is sought in a fixed order: the opened bookmark, then the label in place,
// or the first query hit if there is no label. With 0 the bookmarks are marked but nothing is
// scrolled to.
void DocWindow::PrepareAfterLoad(int useBookmarks) {
    const bool wasModified = screenDoc && screenDoc->IsModified();
    CreatePanes();
    UpdateIcon();
    // -1 means that no place has been found yet; the loops below stop as soon as it is 0 or more.
    paneToShow = -1;
    if (screenDoc) {
        DocArray marks;
        try {
            marks = BookmarksOf(*screenDoc);
        } catch (const Error&) {
            // A document whose bookmarks cannot be read shows none.
        }
        bool openedFound = false;
        for (int32_t k = 0; k < marks.Count(); k++) {
            const uint32_t b = marks.GetAt(uint32_t(k));
            // The opened bookmark is held back and marked last, with scrolling, once the others
            // are in. If it is not among the bookmarks found for this document, it is not tried.
            if (useBookmarks && b == openedBookmark) {
                openedFound = true;
                continue;
            }
            try {
                MarkBookmark(b, 0);
            } catch (const Error&) {
                // A bookmark that cannot be marked stays as it is.
            }
        }
        if (useBookmarks && openedFound) try {
                paneToShow = MarkBookmark(openedBookmark, 1);
            } catch (const Error&) {
                // A bookmark that cannot be shown leaves the first pane.
            }
    }
    // The bookmark counts for one load, as does place below; a later load must not jump to it
    // again.
    openedBookmark = 0;
    if (useBookmarks && screenDoc) {
        if (!place.IsEmpty()) {
            for (int i = 0; i < count && paneToShow < 0; i++)
                if (Viewer* v = PaneViewer(i); v && v->GoToLabel(place)) paneToShow = i;
            place.Clear();
        } else if (screenDoc->Query()) {
            for (int i = 0; i < count && paneToShow < 0; i++)
                if (Viewer* v = PaneViewer(i); v && v->GoToFirstContextMark()) paneToShow = i;
        }
    }
    // Pane 0 needs no switch, so this starts at 1. With focusPlace at 2, GoBack works on
    // currentPane and not on the first visible pane.
    if (paneToShow > 0) {
        currentPane = paneToShow;
        SetMode(kModeSplit);
        focusPlace = 2;
    }
    // A document of area 0 whose body starts with a query list (link lists
    // passed over) is a search window.
    if (screenDoc && screenDoc->Area() == 0)
        if (auto* body = dynamic_cast<DocTextField*>(screenDoc->FindField(kTextFieldType, kSearchBodyField)))
            for (uint32_t i = 0; i < body->Count(); i++) {
                auto* list = dynamic_cast<DocObjList*>(body->ObjectAt(i));
                if (!list) break;
                if (list->Flags() & DocObjList::kLinking) continue;
                // A field that starts with a linking list followed by a query list gets kind 1;
                // one that starts with text ends the loop at once and keeps its kind. A nonzero
                // kind makes CanSave refuse, and it selects another "untitled" string.
                flags = (flags & ~kKindMask) | 1;
                break;
            }
    if (screenDoc && !wasModified) screenDoc->ResetModified();
}

int DocWindow::CanSave() {
    return screenDoc && screenDoc->IsModified() && !(flags & kCannotSave) && !(flags & kKindMask);
}

// The result says whether the document is unmodified afterwards, not whether a save call
// succeeded: errors are shown by the shell, and a cancelled save leaves the document modified.
int DocWindow::Save() {
    if (!screenDoc) return 0;
    if (flags & kFileBound) {
        // The first save of a file-bound document goes back to the file it came from, in the same
        // format. If there is no source name either, ask becomes 1.
        if (targetFile.empty() && !sourceFile.empty()) {
            targetFile = sourceFile;
            targetFormat = sourceFormat;
        }
        const int ask = targetFile.empty();
        SaveToFile(ask, ask);
    } else {
        try {
            SaveToDatabase(screenDoc->Number() ? 0 : 1);
        } catch (const Error& e) {
            Shell().ShowError(e);
        }
    }
    return screenDoc && !screenDoc->IsModified() ? 1 : 0;
}

// Gives 1 when the window may go: nothing to save, all windows closing, the user declined to save,
// or the save succeeded. Cancelling the question arrives as ErrCancel and gives 0.
int DocWindow::MayClose() {
    if (!CanSave()) return 1;
    if (ClosingAll()) return 1;
    if (handle) {
        // Brings the window to the front first, so the user sees which document the question is
        // about.
        if (MDIframe* frame = Shell().MainWindow())
            SendMessageA(frame->client.handle, WM_MDIACTIVATE, WPARAM(handle), 0);
    }
    int answer;
    try {
        answer = AskMessage(kMsgSaveChanges, 1);
    } catch (const ErrCancel&) {
        return 0;
    }
    if (!answer) return 1;
    // Cleared beforehand so that the flag, if set after the save command, comes from this save.
    // SendMessage returns after the command has been handled, which is why the outcome can be
    // tested right behind it.
    flags &= ~kSaveAbandoned;
    SendMessageA(handle, WM_COMMAND, kDocCmdSave, 0);
    // The window goes only when the document reached the database.
    return screenDoc && !screenDoc->IsModified() && !(flags & kSaveAbandoned) ? 1 : 0;
}

// A document with neither number nor file binding is left without asking. For the others the
// notice decides, and 0 from it keeps the document.
int DocWindow::CanLeave() {
    flags &= ~kSaveAbandoned;
    if ((screenDoc && screenDoc->Number()) || (flags & kFileBound))
        if (!Notify(kDocNoticeMayClose, 0, 0)) return 0;
    return 1;
}

// The history entry comes first because it reads the document, flags, source file and title that
// the next lines clear. The form is passed in since RunForm has already put the new one in place.
// The document moves to oldDocument instead of being deleted, as the panes still show it until
// DeletePanes.
void DocWindow::ForgetDocument(Form* oldForm) {
    PushHistory(1, oldForm, nullptr);
    DropPalette();
    sourceFile.clear();
    oldDocument = std::move(screenDoc);
    SetMode(kModeTop);
    place.Clear();
    flags = 0;
    sourceFormat = targetFormat = 1;
}

// Shows another document in this window and takes ownership of doc, which is deleted if its form
// cannot be set up. In that case the old document stays on screen, though edit mode has already
// been left.
void DocWindow::ReplaceDocument(ScreenDoc* doc, uint32_t flags_, uint32_t bookmark, uint32_t contextKey) {
    std::unique_ptr<ScreenDoc> owned(doc);
    BusyCursor wait;
    // ForgetDocument wipes these three, and RenumberCopies needs them at the end to find the other
    // windows of the old document.
    const uint32_t oldNumber = screenDoc ? screenDoc->Number() : 0;
    const uint32_t oldFlags = flags;
    const std::string oldFile = sourceFile;
    if (editMode) SetEditMode(0, nullptr);
    std::unique_ptr<WndForm> old = RunForm(doc);
    if (!old) return;
    openedBookmark = bookmark;
    contextState = 0;
    ForgetDocument(old.get());
    old.reset();
    screenDoc = std::move(owned);
    if (contextKey) screenDoc->MarkContextHits(int32_t(contextKey), 0);
    flags = flags_ & ~kOpenEdit;
    // Removes the old document's viewers and then the document itself; the calls that follow build
    // panes for the new one.
    DeletePanes();
    SetEditMode(flags_ & kOpenEdit ? 1 : 0, nullptr);
    PrepareAfterLoad(1);
    try {
        ResetPanes();
        RenumberCopies(oldNumber, oldFlags, oldFile);
        SetTitle();
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

// Returns 1 when the edits were dropped and 0 when the window has to stay as it is. Without a
// number, or with a file binding, nothing is read again from the database and just edit mode ends.
int DocWindow::DropEdits() {
    if (!screenDoc) return 0;
    if (!screenDoc->Number() || (flags & kFileBound)) {
        SetEditMode(0, nullptr);
        return 1;
    }
    // The stored version is read into a separate object, so a failed read leaves the document on
    // screen untouched.
    auto fresh = std::make_unique<ScreenDoc>(screenDoc->Database());
    try {
        ReadDocYield yield;
        fresh->Read(screenDoc->Number(), &yield);
    } catch (const Error& e) {
        // The edits stay on screen, still marked changed, still in edit mode.
        Shell().ShowError(e);
        return 0;
    }
    if (screenDoc->SaveBegun()) try {
            screenDoc->EndSave();
        } catch (const Error&) {
            // The window closes either way; a save that did not begin leaves nothing behind.
        }
    // Set directly so that SetEditMode sees no change of mode and goes straight to exchanging the
    // document; the save has already been ended above.
    editMode = 0;
    SetEditMode(0, fresh.release());
    PrepareAfterLoad(0);
    return 1;
}

// ---- Title ----

namespace {
DocTitleHook titleHook = nullptr;
}  // namespace

// Without a hook, a document of area 0 gets its title like the others. If a hook is set but
// returns null, the title is the "untitled" string.
void SetDocTitleHook(DocTitleHook hook) { titleHook = hook; }

// Takes the first source that gives text: the hook for area 0, else string field 1, else the first
// line of text found in the fields, else an "untitled" string chosen by kind. Trailing blanks are
// cut after that choice, so a name made of blanks alone becomes "untitled". The limit is 256
// bytes.
std::string DocWindow::GetTitleText() {
    std::string text;
    if (screenDoc && screenDoc->Area() == 0 && titleHook) {
        if (const char* title = titleHook(*screenDoc)) text = title;
    } else if (screenDoc) {
        // The name: the document's string field 1.
        if (TavrixField* f = screenDoc->FindField(kStringFieldType, 1)) {
            char buffer[257] = {};
            try {
                f->GetText(buffer, sizeof buffer - 1);
            } catch (const Error&) {
                // A name that cannot be read leaves the title empty.
            }
            text = buffer;
        }
        if (text.empty())
            for (TavrixField* f = screenDoc->FirstField(); f && text.empty(); f = screenDoc->NextField(f))
                if (auto* t = dynamic_cast<DocTextField*>(f))
                    for (uint32_t i = 0; i < t->Count() && text.empty(); i++)
                        if (auto* p = dynamic_cast<DocObjText*>(t->ObjectAt(i))) {
                            // Leaves out control bytes and stops at the end of the line: tab,
                            // "Plan", CR, LF, "B" gives "Plan". A text object that starts with a
                            // line break gives nothing, and the search goes on with the next
                            // object.
                            for (uint8_t b : p->Bytes()) {
                                if (b == 10 || b == 13) break;
                                if (b >= 32) text += char(b);
                            }
                        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) text = LoadResString(kStrUntitled + Kind());
    if (text.size() > 256) text.resize(256);
    return text;
}

namespace {

// Two windows show the same copy when number, kind and file binding agree, and for file-bound ones
// also the file name, compared without regard to case. unnamedMatches decides for a window without
// a source file: SetTitle does not count it, RenumberCopies does.
bool SameCopy(DocWindow* w, uint32_t number, uint32_t flags, const std::string& file, bool unnamedMatches) {
    if (!w->screenDoc || w->screenDoc->Number() != number) return false;
    if ((w->flags & DocWindow::kKindMask) != (flags & DocWindow::kKindMask)) return false;
    if ((w->flags & DocWindow::kFileBound) != (flags & DocWindow::kFileBound)) return false;
    if ((flags & DocWindow::kFileBound) && !file.empty()) {
        if (w->sourceFile.empty()) return unnamedMatches;
        return strcasecmp(w->sourceFile.c_str(), file.c_str()) == 0;
    }
    return true;
}

// Here -1 stands in place of a text pointer, so this message must go just to windows whose own
// handler knows the value.
void RefreshCaption(DocWindow* w) {
    if (w->handle) SendMessageA(w->handle, WM_SETTEXT, 0, LPARAM(-1));
}

}  // namespace

// Numbers the windows that show the same document. With one window its copyNumber is 0. When a
// second opens, the first becomes 1 and the second 2; a third becomes 3. A number already above
// the others is kept.
void DocWindow::SetTitle() {
    if (screenDoc && screenDoc->Number()) {
        int highest = 0;
        for (DocWindow* w : AllDocWindows()) {
            if (w == this || !SameCopy(w, screenDoc->Number(), flags, sourceFile, false)) continue;
            if (!w->copyNumber) {
                w->copyNumber = 1;
                RefreshCaption(w);
            }
            highest = std::max(highest, w->copyNumber);
        }
        if (highest && copyNumber <= highest) copyNumber = highest + 1;
    }
    std::string caption;
    // A file-bound document has its file name without the path in front: "C:\docs\a.txt" with the
    // title "Plan" gives "a.txt : Plan".
    if ((flags & kFileBound) && !sourceFile.empty()) {
        const size_t slash = sourceFile.find_last_of("\\/");
        caption = (slash == std::string::npos ? sourceFile : sourceFile.substr(slash + 1)) + " : ";
    }
    caption += GetTitleText();
    if (caption.size() > 256) caption.resize(256);
    if (handle) SetWindowTextA(handle, caption.c_str());
}

// Closes the gap this window leaves among the copies. If copies 1, 2 and 3 are open and 2 leaves,
// 3 becomes 2; if just one window remains, it goes back to 0. The old identity is passed in
// because the window may already hold another document, but copyNumber must still be the old one.
void DocWindow::RenumberCopies(uint32_t oldNumber, uint32_t oldFlags, const std::string& oldFile) {
    if (oldNumber) {
        std::vector<DocWindow*> same;
        for (DocWindow* w : AllDocWindows())
            if (w != this && SameCopy(w, oldNumber, oldFlags, oldFile, true)) same.push_back(w);
        for (DocWindow* w : same)
            if (w->copyNumber > copyNumber && copyNumber) {
                w->copyNumber--;
                RefreshCaption(w);
            }
        if (same.size() == 1) {
            same[0]->copyNumber = 0;
            RefreshCaption(same[0]);
        }
    }
    copyNumber = 0;
}

void DocWindow::SetFileBinding(const char* name, uint32_t format) {
    // Has to run under the former binding, before the fields change; SetTitle then numbers the
    // window among the copies of the new one.
    RenumberCopies(screenDoc ? screenDoc->Number() : 0, flags, sourceFile);
    flags |= kFileBound;
    sourceFile = name ? name : "";
    sourceFormat = format;
    SetTitle();
}

// The two cached icons are shared by all document windows. If one cannot be loaded, the window
// keeps the icon it had. The messages set the large icon (1) and the small one (0).
void DocWindow::UpdateIcon() {
    static ResourceCell reading{nullptr, 2}, editing{nullptr, 3};
    HICON wanted = LoadIconCached(editMode ? editing : reading);
    if (wanted) icon = wanted;
    if (handle && icon) {
        SendMessageA(handle, WM_SETICON, 1, LPARAM(icon));
        SendMessageA(handle, WM_SETICON, 0, LPARAM(icon));
    }
}

void DocWindow::OnCreate() {
    try {
        // The panes are prepared before the base class creates its part of the window, and the
        // title is set after it, when there is a handle to receive the caption.
        PrepareAfterLoad(loadArgument);
    } catch (const Error&) {
        // The window shows what could be made ready; its document reports its own errors when read.
    }
    SplitWindow::OnCreate();
    SetTitle();
    openWindows++;
}

void DocWindow::OnDestroy() {
    openWindows--;
    // Done while the document is still there, as its number is needed to find the other copies and
    // renumber them.
    RenumberCopies(screenDoc ? screenDoc->Number() : 0, flags, sourceFile);
    SplitWindow::OnDestroy();
}
