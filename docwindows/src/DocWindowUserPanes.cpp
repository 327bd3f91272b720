// The user panes below a document's own panes: the folders that hold the
// document and the bookmarks that point into it, each an embedded list in a
// screen field of its own, hidden while empty.
#include <cstring>
#include <memory>
#include <string>

#include "DocWindowUpdate.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/LanguageBlock.h"
#include "docwindows/DocWindow.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

// Puts a generated text field with a list object in the shown document for each of two candidate
// areas and adds a pane over it. BuildUserPanes does this and, where a list is empty, files a
// listener in updateItems. When that listener finds a matching change it posts its own address,
// which OnUserPaneListener looks up to drop the entry, make the list again and reset the panes. A
// separate listener on the window removes links to deleted bookmarks. Both later steps put back
// the document's unmodified state if it had it before.
constexpr uint16_t kUserFolderArea = 1000, kUserBookmarkArea = 1001;
constexpr uint16_t kUserFolderListBase = 20, kUserBookmarkTarget = 3;
constexpr uint16_t kFirstUserPaneField = 0xF600;
// The high bit over 1001 (0x3E9) gives 0x83E9, the one area word that DocWindow::OnUpdate acts on.
constexpr uint16_t kDeletedUserBookmark = 0x8000 | kUserBookmarkArea;
constexpr UINT kUserListenerPosted = 778;

// The window's own face towards the change notifications.
class OwnListener : public Update {
public:
    explicit OwnListener(DocWindow* window) : window(window) {}
    int OnUpdate(uint32_t number, uint16_t area, Fields**) override { return window->OnUpdate(number, area); }
    DocWindow* window;
};

// An empty result tells BuildUserPanes to skip the candidate; it also guards title[0] below.
std::string UserPaneTitle(const char* areaName) {
    char plural[256] = "";
    PluralForm(areaName, 2, plural, sizeof plural);
    std::string title = plural;
    if (title.empty()) return title;
    LanguageSpecificInfo* language = CurrentLanguageInfo();
    // The table is indexed by an unsigned byte, because a plain char above 127 could be negative.
    // Without a language or a table the title keeps its first letter as it is.
    if (const uint8_t* upper = language ? language->Table(LanguageSpecificInfo::kUpperCase) : nullptr)
        title[0] = char(upper[uint8_t(title[0])]);
    return title;
}

}  // namespace

// The caller owns the returned list. Until the last line the unique_ptr holds it, so a throw
// during the setup frees it.
DocObject* DocWindow::MakeUserList(SDocTextField& field, uint16_t area, uint16_t attribute) {
    std::unique_ptr<DocObject> made(field.CreateObject(kDocObjList));
    auto* list = dynamic_cast<ScrObjList*>(made.get());
    if (!list) ThrowError(kErrInternal, kDocObjList);
    list->SetQuery(area, attribute, DocWindowUpdate::kKindLinking);
    list->SetOptions(ScrObjList::kOptEdit);
    list->SetLinkTarget(screenDoc->Number());
    list->SetDocument(screenDoc.get());
    return made.release();
}

DocWindowUpdate::DocWindowUpdate(DocWindow* window_, uint16_t area_, uint16_t kind_, uint16_t attribute_)
    : window(window_), area(area_), kind(kind_), attribute(attribute_) {}

void DocWindowUpdate::Post() {
    // Set even when there is no handle to post to, as OnUpdate uses it to turn away further
    // changes. The message carries the bare address of this listener, so the receiver has to match
    // it against updateItems before using it.
    posted = 1;
    if (window && window->handle) PostMessageA(window->handle, WM_USER, kUserListenerPosted, LPARAM(this));
}

// Returns 0 when the area or attribute isn't defined. An array attribute is tested by membership
// in its list of documents, other types by comparing link fields one by one.
int DocWindowUpdate::Refers(uint32_t number, uint32_t key, Fields** shared) {
    DataBase* database = AppDataBase();
    const DefFields* fields = database ? database->Structure()->FindByNumber(area) : nullptr;
    const DefNumField* def = fields ? fields->FindByNumber(attribute) : nullptr;
    if (!def) return 0;
    if (def->type == kArrayFieldType) {
        Doc changed(database);
        changed.Read(number);
        auto* list = dynamic_cast<ArrayField*>(changed.FindField(kArrayFieldType, attribute));
        return list && list->Documents().Contains(key);
    }
    // The document is read once and left in *shared for later use. It is released into the slot
    // only after Read succeeds, so a failed read frees it and leaves the slot null.
    if (!*shared) {
        auto read = std::make_unique<Doc>(database);
        read->Read(number);
        *shared = read.release();
    }
    // Several link fields may carry the same number, so the loop goes on past those with another
    // value.
    for (TavrixField* f = (*shared)->FirstField(); f; f = (*shared)->NextField(f))
        if (f->TypeCode() == kLinkFieldType && f->FieldNumber() == attribute && f->GetValue() == key) return 1;
    return 0;
}

// Returns 0 for changes it ignores or merely watches, and 1 once it has tried to examine the
// document, even if the reading failed.
int DocWindowUpdate::OnUpdate(uint32_t number, uint16_t areaWord, Fields** shared) {
    if (areaWord != area || posted) return 0;
    if (kind == kKindWatch) {
        Post();
        return 0;
    }
    const uint32_t key = kind == kKindAll ? uint32_t(-1) : window->Document() ? window->Document()->Number() : 0;
    try {
        Fields* mine = nullptr;
        // With a slot from the caller, the document that was read stays there for the caller;
        // without one it goes into mine and is deleted here.
        Fields** slot = shared ? shared : &mine;
        const int refers = Refers(number, key, slot);
        if (!shared) delete mine;
        if (refers) Post();
    } catch (const Error&) {
        // Unreadable: no refresh.
    }
    return 1;
}

// Starts from nothing at each call: the count and the old listeners go first, so an early return
// leaves neither behind.
void DocWindow::BuildUserPanes() {
    userPaneCount = 0;
    updateItems.clear();
    int state = 0;
    if (editMode || !screenDoc || !CommandState(2616, &state) || !(state & 1)) return;
    // The user's own folders and bookmarks show their lists themselves.
    if (screenDoc->Area() == kUserFolderArea || screenDoc->Area() == kUserBookmarkArea) return;
    DataBase* database = screenDoc->Database();
    const DefAreas* structure = database ? database->Structure() : nullptr;
    if (!structure) return;
    if (!ownListener) ownListener = std::make_unique<OwnListener>(this);
    // The folder attribute follows from the document's area: area 5 gives 5 + 20 = 25. It is held
    // in 32 bits so that a sum such as 65530 + 20 = 65550 fails the range check below instead of
    // wrapping to 14.
    const struct {
        uint16_t area;
        uint32_t attribute;
    } candidates[] = {{kUserFolderArea, uint32_t(screenDoc->Area()) + kUserFolderListBase}, {kUserBookmarkArea, kUserBookmarkTarget}};
    // Advances only when a pane is added: if the folder candidate is skipped, the bookmarks get
    // 0xF600, not 0xF601.
    uint16_t number = kFirstUserPaneField;
    for (const auto& c : candidates) {
        const DefFields* fields = structure->FindByNumber(c.area);
        if (!fields || c.attribute > 0xFFFF || !fields->FindByNumber(uint16_t(c.attribute))) continue;
        const std::string title = UserPaneTitle(fields->Name());
        if (title.empty()) continue;
        const uint16_t attribute = uint16_t(c.attribute);
        bool taken = false;
        // A viewer kept in takenPanes may already show this field; the field must then stay, with
        // its list, instead of being replaced under the viewer.
        for (ChildObject* o : takenPanes)
            if (auto* v = dynamic_cast<Viewer*>(o); v && v->Field() && v->Field()->FieldNumber() == number) taken = true;
        if (!taken) {
            if (SDocTextField* old = dynamic_cast<SDocTextField*>(screenDoc->FindField(kTextFieldType, number)))
                screenDoc->RemoveField(old);
            // The list goes in before the field is handed to the document, so AddField receives it
            // complete.
            auto field = std::make_unique<SDocTextField>(number);
            field->InsertObject(MakeUserList(*field, c.area, attribute), -1);
            screenDoc->AddField(field.release());
        }
        AddPane(number, title.c_str(), 0, -1, 0);
        Viewer* pane = PaneViewer(count - 1);
        userPaneCount++;
        auto* list = pane && pane->Field() ? dynamic_cast<ScrObjList*>(pane->Field()->ObjectAt(0)) : nullptr;
        // A list with entries needs no listener, since its pane has something to show already.
        if (list && list->IsEmpty(database))
            AddUpdateListener(new DocWindowUpdate(this, c.area, DocWindowUpdate::kKindLinking, attribute), pane);
        number++;
    }
}

void DocWindow::AddUpdateListener(DocWindowUpdate* listener, Viewer* pane) {
    // Ownership is taken before the checks, so a refused listener is freed on return.
    std::unique_ptr<DocWindowUpdate> owned(listener);
    if (!pane || !pane->Field() || pane->Field()->FieldNumber() < kFirstUserPaneField) return;
    // The field number is stored, not the pane index, and turned into a pane only when the message
    // arrives.
    updateItems.emplace_back(std::move(owned), pane->Field()->FieldNumber());
}

void DocWindow::OnUserPaneListener(DocWindowUpdate* listener) {
    for (auto it = updateItems.begin(); it != updateItems.end(); ++it) {
        // Only addresses are compared until a match is found; a listener no longer in updateItems
        // is ignored without being dereferenced.
        if (it->first.get() != listener) continue;
        const int pane = PaneOfField(it->second);
        // Copied first, because the erase destroys the listener. It also invalidates the iterator,
        // which is why the function returns inside the loop.
        const uint16_t area = listener->area, attribute = listener->attribute;
        updateItems.erase(it);
        // The pane's list is made again over the stored entries; the list
        // shows the user's volume and is no change of the document.
        const bool wasModified = screenDoc && screenDoc->IsModified();
        Viewer* v = PaneViewer(pane);
        if (v && v->Field()) try {
                // The new list is made before the old objects are deleted, so an error in making
                // it leaves the pane's contents in place.
                std::unique_ptr<DocObject> list(MakeUserList(*v->Field(), area, attribute));
                if (v->ObjectCount()) v->DeleteObjects(0, v->ObjectCount());
                v->InsertObject(list.release(), -1);
                v->Relayout();
            } catch (const Error& e) {
                Shell().ShowError(e);
            }
        if (screenDoc && !wasModified) screenDoc->ResetModified();
        ResetPanes();
        return;
    }
}

int DocWindow::OnUpdate(uint32_t number, uint16_t areaWord) {
    if (areaWord != kDeletedUserBookmark) return 0;
    // The marks of a deleted bookmark go without changing the document.
    const bool wasModified = screenDoc && screenDoc->IsModified();
    for (int i = 0; i < count; i++)
        if (Viewer* v = PaneViewer(i)) v->RemoveLinksToKey(number);
    // Changes that were pending beforehand keep the document marked as modified.
    if (screenDoc && !wasModified) screenDoc->ResetModified();
    return 0;
}
