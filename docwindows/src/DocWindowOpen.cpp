// How documents reach windows: by number, as a ready screen document, or
// into a window that may be reused; and what the shell is given.
#include <memory>
#include <utility>

#include "NewDocDlg.h"
#include "core/Error.h"
#include "database/DataBaseErrors.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "docwindows/DocWindow.h"
#include "docwindows/SaveDocument.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "search/ContextCondition.h"
#include "searchui/FindBtn.h"
#include "shell/MainWindow.h"
#include "shell/Mdi.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

// Turns a document number, a ready ScreenDoc or a new search into a visible document window.
// OpenDocumentByNumber and OpenSearchWindow each build a document and pass it in an OpenRequest to
// OpenDocWindow, which follows bookmarks, runs the search card, and then replaces the content of a
// reusable window or makes a new one. ShowScreenDocInWindow makes the same choice for documents
// tied to a file name. Documents change hands as raw pointers, and the receiver at once wraps them
// in a unique_ptr. RegisterDocWindows must run before the shell commands set there can reach this
// code.
SearchCardHook searchCard = nullptr;

constexpr uint16_t kBookmarkArea = 1001;
constexpr uint16_t kBookmarkLink = 3;

DocWindow* DocWindowOf(HWND hwnd) { return dynamic_cast<DocWindow*>(Window::FromHandle(hwnd)); }

// MakeSearchScreenDoc puts its list into this field and IsSearchDocument looks for it there, so
// both must use the same number.
constexpr uint16_t kSearchBody = 4;
constexpr uint16_t kWholeText = 0xFFFE;
constexpr uint16_t kQueryList = ScrObjList::kKindNewSearch;
constexpr uint16_t kNaturalList = ScrObjList::kKindNewSearch | ScrObjList::kKindWeighted;

// A document of area 0 whose body holds a query list: its search card runs
// before it is shown.
bool IsSearchDocument(ScreenDoc& doc) {
    // A search document has no number yet; a numbered document of area 0 is shown without a card.
    if (doc.Area() != 0 || doc.Number()) return false;
    auto* body = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kSearchBody));
    if (!body) return false;
    for (uint32_t i = 0; i < body->Count(); i++)
        if (auto* list = dynamic_cast<DocObjList*>(body->ObjectAt(i)); list && !(list->Flags() & DocObjList::kLinking))
            return true;
    return false;
}

}  // namespace

void SetSearchCardHook(SearchCardHook hook) { searchCard = hook; }

std::vector<DocWindow*> AllDocWindows() {
    std::vector<DocWindow*> found;
    MDIframe* frame = Shell().MainWindow();
    if (!frame || !frame->client.handle) return found;
    // GetWindow walks the children from the top of the Z order down, so the first entry found is
    // the topmost document window. GetReusableDocWindow relies on this order.
    for (HWND h = GetWindow(frame->client.handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (DocWindow* w = DocWindowOf(h)) found.push_back(w);
    return found;
}

void DestroyDocWindowsUnasked() {
    ClosingAll() = 1;
    // The list is complete before the first window goes, because destroying a window while walking
    // the sibling chain would lose the next handle.
    for (DocWindow* w : AllDocWindows()) ::DestroyWindow(w->handle);
    ClosingAll() = 0;
}

int TooManyWindows() {
    if (DocWindowCount() > DocWindow::kMaxWindows) {
        Shell().ShowError(Error(kMsgTooManyWindows));
        return 1;
    }
    return 0;
}

// Null tells the caller to make a new window. A focused child decides alone: if it is minimised,
// is no document window, or answers the edit notice with nonzero, no other window is tried.
DocWindow* GetReusableDocWindow(int newWindow) {
    if (newWindow) return nullptr;
    MDIframe* frame = Shell().MainWindow();
    if (!frame || !frame->client.handle) return nullptr;
    if (HWND child = GetFocusChild(frame->client.handle)) {
        DocWindow* w = DocWindowOf(child);
        if (w && !IsIconic(child) && !w->Notify(kNoticeEditAvailable, 0, 0)) return w;
        return nullptr;
    }
    // No focus in a child: the top document window, unless it is being edited.
    for (DocWindow* w : AllDocWindows()) return w->editMode ? nullptr : w;
    return nullptr;
}

// Takes over r.doc and r.query whatever the outcome. A result of 0 means that nothing was opened;
// 1 is also returned when the reused window refuses to give up its document.
int OpenDocWindow(OpenRequest r) {
    std::unique_ptr<ScreenDoc> doc(r.doc);
    // The exchange leaves r.query null, so from here the query has one owner and is freed on an
    // early return.
    std::unique_ptr<TavrixFields> query(std::exchange(r.query, nullptr));
    if (!doc) return 0;
    uint32_t bookmark = 0;
    try {
        if (doc->Area() == kBookmarkArea) {
            bookmark = doc->Number();
            // A bookmark is only a pointer: the value of its link field is the number of the
            // document to show. With a missing field or a value of 0 there is nothing to open.
            TavrixField* link = doc->FindField(kLinkFieldType, kBookmarkLink);
            const uint32_t target = link ? link->GetValue() : 0;
            if (!target) return 0;
            auto read = std::make_unique<ScreenDoc>(doc->Database());
            {
                ReadDocYield yield;
                read->Read(target, &yield);
            }
            // The target replaces the bookmark document below, so what the caller set on the
            // latter must be carried over by hand.
            read->openerWord = doc->openerWord;
            if (query) read->SetQuery(query.release());
            if (r.contextKey) read->MarkContextHits(int32_t(r.contextKey), 0);
            doc = std::move(read);
        }
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 0;
    }
    // The query goes with the document, into a new window or a reused one.
    if (query) doc->SetQuery(query.release());
    // Without the search cards every card counts as cancelled.
    if (!(r.flags & DocWindow::kNoSearchCard) && IsSearchDocument(*doc))
        if (!searchCard || searchCard(doc.get(), r.searchArg, &r.newWindow)) return 0;
    try {
        BusyCursor wait;
        // The choice of window waits until after the search card, which received the address of
        // r.newWindow and may have changed it.
        if (DocWindow* reuse = GetReusableDocWindow(r.newWindow)) {
            if (reuse->CanLeave()) reuse->ReplaceDocument(doc.release(), r.flags, bookmark, r.contextKey);
            return 1;
        }
        if (!r.parent) {
            if (MDIframe* frame = Shell().MainWindow())
                if (HWND child = GetFocusChild(frame->client.handle)) r.parent = DocWindowOf(child);
        }
        if (r.contextKey) doc->MarkContextHits(int32_t(r.contextKey), 0);
        if (TooManyWindows()) return 0;
        auto* window = new DocWindow(doc.release(), r.flags, r.place, r.query);
        // Until the release below, a return or an Error destroys the half-built window together
        // with its document.
        std::unique_ptr<DocWindow> owned(window);
        if (!window->RunForm(window->Document()) && !window->form) return 0;
        if (r.parent) {
            // The new window carries the parent's way here plus the parent itself.
            VirtualText& from = r.parent->history;
            const uint32_t before = from.Size();
            // The parent's own entry is added only for the copy and then cut off again. With 100
            // bytes of history and an entry of 40, the new window gets 140 bytes, and the parent
            // drops the 40 from offset 100 on.
            r.parent->PushHistory(0, r.parent->form.get(), nullptr);
            const uint32_t size = from.Size();
            if (size) {
                std::vector<uint8_t> bytes(size);
                from.Seek(0);
                from.Read(bytes.data(), size);
                window->history.Write(bytes.data(), size);
            }
            from.Seek(before);
            from.Erase(size - before);
        }
        window->openedBookmark = bookmark;
        owned.release();
        window->Show(SW_SHOW);
        return 1;
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
    return 0;
}

// One shared set, returned by reference so that hooks can be assigned through it. Callers test
// each hook before use, since it may be unset.
UserMaterialHooks& GetUserMaterialHooks() {
    static UserMaterialHooks hooks;
    return hooks;
}

int OpenDocumentByNumber(int newWindow, uint32_t number, uint32_t flags, const WordAnchor* place,
                         DocWindow* parent, uint32_t contextKey, TavrixFields* query, uint16_t neighbourFlags,
                         int searchArg) {
    auto doc = std::make_unique<ScreenDoc>(AppDataBase());
    try {
        ReadDocYield yield;
        doc->Read(number, &yield);
    } catch (const Error& e) {
        if (e.Code() == kErrRecordNotFound)
            Shell().ShowError(Error(kMsgMissingDocument));
        else
            Shell().ShowError(e);
        // OpenDocWindow, which would have taken the query over, is not reached on this path.
        delete query;
        return 0;
    }
    doc->openerWord = neighbourFlags;
    if (auto record = GetUserMaterialHooks().recordVisit) record(doc->Number(), doc->Area());
    OpenRequest r;
    r.newWindow = newWindow;
    r.doc = doc.release();
    r.flags = flags;
    r.place = place;
    r.parent = parent;
    r.contextKey = contextKey;
    r.query = query;
    r.searchArg = searchArg;
    return OpenDocWindow(r);
}

void ShowScreenDocInWindow(int newWindow, ScreenDoc* given, uint32_t flags, const char* fileName,
                           uint32_t format) {
    std::unique_ptr<ScreenDoc> doc(given);
    try {
        if (DocWindow* reuse = GetReusableDocWindow(newWindow)) {
            // A changed document is asked about first, as every replacement is.
            if (!reuse->CanLeave()) return;
            reuse->ReplaceDocument(doc.release(), flags, 0, 0);
            reuse->SetFileBinding(fileName, format);
            return;
        }
        if (TooManyWindows()) return;
        // The new window is built without the file flag; its file name and format follow through
        // SetFileBinding once the form has run.
        auto window = std::make_unique<DocWindow>(doc.release(), flags & ~DocWindow::kFileBound, nullptr, nullptr);
        if (!window->RunForm(window->Document()) && !window->form) return;
        window->SetFileBinding(fileName, format);
        window.release()->Show(SW_SHOW);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

ScreenDoc* MakeSearchScreenDoc(int natural, const char* text) {
    auto doc = std::make_unique<ScreenDoc>(AppDataBase());
    doc->SetArea(0);
    auto* body = dynamic_cast<SDocTextField*>(doc->GetTextField(kSearchBody, 1));
    if (!body) ThrowError(kErrInternal, kSearchBody);
    std::unique_ptr<DocObject> made(body->CreateObject(kDocObjList));
    auto* list = dynamic_cast<ScrObjList*>(made.get());
    if (!list) ThrowError(kErrInternal, kDocObjList);
    list->SetQuery(list->Area(), 0, natural ? kNaturalList : kQueryList);
    // The text is used only for a natural search; otherwise the list starts without a template,
    // and the text is ignored.
    if (natural && text && *text) {
        auto card = std::make_unique<Template>(kAnyArea);
        auto words = std::make_unique<ContextCondition>();
        words->SetFieldNumber(kWholeText);
        words->AddPattern(text);
        card->AddField(words.get());
        // Ownership is given up only after AddField has returned, so the condition is still freed
        // if that call throws.
        words.release();
        list->SetTemplate(card.release());
    }
    body->InsertObject(made.release(), -1);
    list->SetDocument(doc.get());
    // Filling in the list must not make the fresh document look edited.
    doc->ResetModified();
    return doc.release();
}

int OpenSearchWindow(int newWindow, int natural, const char* text) {
    ScreenDoc* doc;
    try {
        doc = MakeSearchScreenDoc(natural, text);
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 0;
    }
    OpenRequest r;
    r.newWindow = newWindow;
    r.doc = doc;
    r.searchArg = 1;
    return OpenDocWindow(r);
}

void RegisterDocWindows() {
    // The restorer is a function-local static, so a repeated call does not create a second one.
    RegisterDocWindowRestorer();
    ShellCommands& commands = GetShellCommands();
    commands.openSearchWindow = [](int shift, int natural) { OpenSearchWindow(shift, natural, nullptr); };
    commands.openHistorySearch = [](int button, int n, int newWindow) { OpenSearchFromHistory(button, n, newWindow); };
    // OpenSearchFromHistory accepts only the type this factory makes; with any other entry it
    // returns 0 and opens nothing.
    SetHistoryDocumentFactory(MakeHistoryScreenDoc);
    commands.newDocument = RunNewDocDlg;
    commands.openDocument = [](ScreenDoc* doc, int newWindow) {
        OpenRequest r;
        r.doc = doc;
        r.newWindow = newWindow;
        OpenDocWindow(r);
    };
    RegisterSaveSpelling();
}
