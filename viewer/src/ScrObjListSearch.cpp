// The list's commands that lead elsewhere: its query or its documents as a
// new search document (2211, 2607), the sort dialog (2606), putting the
// selected documents into a folder (2616) and a bookmark's comment (2966).
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/ShortArray.h"
#include "database/fields/StringField.h"
#include "database/fields/TermWeights.h"
#include "database/fields/WhereCond.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/DocTextField.h"
#include "gui/ShellServices.h"
#include "search/ContextCondition.h"
#include "searchui/SortDialog.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "gui/CommandIds.h"

namespace {

// Answers the list commands that lead out of the list itself. MoreCommandState tells whether each
// command is available and MoreCommand carries it out. The query and filter commands go through
// NewSearchDocument, which has MakeSearchDocument build a search document around a copied list and
// then posts it to the viewer. Every command works from the list's shared state: its area, flags,
// template, scope, holder and current line.
constexpr int kCmdQuery = cmd::kSearchQuery, kCmdSortList = cmd::kSort, kCmdFilter = cmd::kFilter, kCmdToFolder = cmd::kPutInFolder, kCmdComment = cmd::kComment;
constexpr uint16_t kSearchBody = 4;        // the search document's text field
constexpr uint16_t kWholeText = 0xFFFE;    // a context condition over the whole text
constexpr uint16_t kParentLink = 2;        // the link to a document's parent
constexpr uint16_t kBookmarkComment = 5;   // a bookmark's text field
constexpr uint16_t kQueryName = 0;         // a search document's string field
constexpr uint16_t kBookmarkFolder = 6;    // a bookmark's link to its folder
// Compared with the whole of Flags(), so a list with any further flag set is not of this kind.
constexpr uint16_t kOfferedKind = 0x0081;

// Null until SetMakeFolderDialog is called; while it is null the folder command is reported as off
// and does nothing.
MakeFolderDialog makeFolderDialog = nullptr;

bool AreaDefined(DataBase* db, uint16_t area) {
    return db && db->Structure() && db->Structure()->FindByNumber(area) != nullptr;
}

// The area the link attribute of area names as its target; 0xFFFF none.
uint16_t LinkTargetArea(DataBase* db, uint16_t area, uint16_t attribute) {
    // A missing database, structure, area or attribute all end in 0xFFFF, so a caller comparing
    // the result with a real area simply finds them unequal.
    if (!db || !db->Structure()) return 0xFFFF;
    const DefFields* fields = db->Structure()->FindByNumber(area);
    const DefNumField* field = fields ? fields->FindByNumber(attribute) : nullptr;
    return field ? field->linkedArea : uint16_t(0xFFFF);
}

// Looks for one volume that is both a user volume and writable; empty volume slots are skipped.
bool UserVolumeOpen(DataBase* db) {
    if (!db) return false;
    for (uint32_t i = 0; i < db->VolumeCount(); i++)
        if (DataBaseVolume* v = db->GetVolume(i))
            if ((v->Flags() & kVolumeUser) && !v->ReadOnly()) return true;
    return false;
}

// A natural-language query: one context condition on the whole text,
// optionally with link conditions on the parent link.
bool NaturalQuery(const Template& query) {
    bool natural = false;
    for (TavrixField* f = query.FirstField(); f; f = query.NextField(f)) {
        // A parent link leaves the flag as it was, so it may stand before or after the context
        // condition. A query without fields is not natural.
        if (f->TypeCode() == kContextConditionType && f->FieldNumber() == kWholeText) natural = true;
        else if (!(f->TypeCode() == kLinkConditionType && f->FieldNumber() == kParentLink)) natural = false;
    }
    return natural;
}

}  // namespace

void SetMakeFolderDialog(MakeFolderDialog dialog) { makeFolderDialog = dialog; }

// Null when the list has no owner or when the owner's view is not a Viewer, so callers must test
// the result.
Viewer* ScrObjList::ShowingViewer() { return owner ? dynamic_cast<Viewer*>(owner->UndoView()) : nullptr; }

// The answer is kept in queryDecision: 0 is undecided, 1 means the query can be offered, 2 that it
// cannot. Later calls return the stored answer even if the holder or flags have changed since.
int ScrObjList::QueryDecision() {
    if (queryDecision) return queryDecision;
    queryDecision = 2;
    if (Flags() == kOfferedKind && LinkField() != kParentLink && holder &&
        LinkTargetArea(Database(), Area(), LinkField()) == holder->Area())
        queryDecision = 1;
    return queryDecision;
}

// currentLine counts from 1 and SafeRequest from 0, hence the subtraction. A bookmark that cannot
// be read counts as one without a comment, so asking for the command's state does not fail with an
// Error.
bool ScrObjList::BookmarkHasComment() {
    if (Area() != kAreaBookmarks || currentLine <= 0) return false;
    try {
        const uint32_t number = SafeRequest(currentLine - 1);
        Doc bookmark(Database());
        bookmark.Read(number);
        auto* comment = dynamic_cast<DocTextField*>(bookmark.FindField(kTextFieldType, kBookmarkComment));
        return comment && comment->Count() > 0 && comment->Text().Size() > 0;
    } catch (const Error&) {
        return false;
    }
}

// Returns 1 when the id belongs to this group, whether the command is on or off, and 0 when
// someone else must answer. The on or off goes into state, which may be null.
int ScrObjList::MoreCommandState(int id, int* state) {
    int on = 0;
    DataBase* db = Database();
    switch (id) {
    case kCmdQuery:
        // Area 0xFFFF is accepted without a lookup in the structure; any other area has to be
        // defined there.
        if (GetTemplate()) on = Area() == 0xFFFF || AreaDefined(db, Area());
        else if (Flags() & kKindLink) on = QueryDecision() == 1;
        break;
    case kCmdSortList: on = Lines() > 0 && AreaDefined(db, Area()); break;
    case kCmdFilter: on = Lines() > 0 && (Scope() || AreaDefined(db, Area())); break;
    case kCmdToFolder:
        // Without the folder dialog there is nothing to put documents with.
        on = makeFolderDialog && UserVolumeOpen(db) &&
             (Area() == 0xFFFF || Area() == kAreaFolders || Area() == kAreaBookmarks || AreaDefined(db, Area()));
        break;
    case kCmdComment: on = BookmarkHasComment(); break;
    default: return 0;
    }
    if (state) *state = on ? 1 : 0;
    return 1;
}

int ScrObjList::MoreCommand(int id) {
    switch (id) {
    case kCmdQuery:
        if (!GetTemplate() && !(Flags() & kKindLink)) return 0;
        NewSearchDocument(id);
        return 1;
    case kCmdFilter:
        if (Lines() > 0) NewSearchDocument(id);
        return 1;
    case kCmdSortList: {
        if (Lines() == 0) return 0;
        // The dialog edits a copy; its OK sorts the list by it.
        struct Sorting : SortList {
            explicit Sorting(ScrObjList& l) : list(l), fields(l.SortFields()) {}
            ShortArray& SortFields() override { return fields; }
            uint16_t Area() override { return list.Area(); }
            bool HasWeights() override { return list.Weights() != nullptr; }
            int SortBy(const ShortArray& spec) override { return list.SetListSortFields(spec); }
            ScrObjList& list;
            ShortArray fields;
        } sorting(*this);
        RunSortDialog(sorting);
        return 1;
    }
    case kCmdToFolder: {
        if (!makeFolderDialog) return 1;
        // The folder that holds this list, or 0 when the list stands elsewhere.
        const uint32_t folder = holder && holder->Area() == kAreaFolders ? holder->Number() : 0;
        DocArray chosen;
        try {
            CollectSelectedDocs(chosen);
        } catch (const Error& e) {
            Shell().ShowError(e);
            return 1;
        }
        const int mayRemove = SelectedDocuments(nullptr, 0);
        makeFolderDialog(*this, chosen, mayRemove, folder);
        return 1;
    }
    case kCmdComment: {
        // Checked again here, since the command may arrive without its state having been asked.
        if (!BookmarkHasComment()) return 1;
        try {
            const uint32_t number = SafeRequest(currentLine - 1);
            if (owner) owner->Request(0, intptr_t(number));
        } catch (const Error&) {
            // A line that cannot be read has no comment to show.
        }
        return 1;
    }
    default: return 0;
    }
}

// Returns a document the caller owns, or null when a link query cannot be built. The unique
// pointers free the half-built document and list on an early return or a throw, the list first
// because it was made for the document's body.
ScreenDoc* ScrObjList::MakeSearchDocument(int id) {
    DataBase* db = Database();
    auto doc = std::make_unique<ScreenDoc>(db);
    doc->SetArea(0);
    auto* body = dynamic_cast<SDocTextField*>(doc->GetTextField(kSearchBody, 1));
    if (!body) ThrowError(600, kSearchBody);
    std::unique_ptr<DocObject> made(CreateScrObjList(body));
    auto* list = static_cast<ScrObjList*>(made.get());
    uint16_t kind = kKindNewSearch;
    // The qualified name calls DocObjList's own version directly, not an override in the list
    // class.
    list->DocObjList::SetSortFields(SortFields());
    if (id == kCmdQuery && (Flags() & kKindLink)) {
        auto query = std::make_unique<Template>(Area());
        if (Flags() == kOfferedKind) {
            if (!holder) return nullptr;
            Doc held(db);
            held.ReadShortData(holder->Number(), 1);
            const TavrixField* parentField = held.FindField(kLinkFieldType, kParentLink);
            // 0 stands for a holder without a parent; the second condition is then left out and
            // only the link to the holder restricts the query.
            const uint32_t parent = parentField ? const_cast<TavrixField*>(parentField)->GetValue() : 0;
            if (LinkTargetArea(db, Area(), LinkField()) != holder->Area()) return nullptr;
            auto link = std::make_unique<LinkCondition>(LinkField());
            link->Targets().Insert(holder->Number());
            query->AddField(link.release());
            if (parent) {
                auto up = std::make_unique<LinkCondition>(kParentLink);
                up->Targets().Insert(parent);
                query->AddField(up.release());
            }
        }
        list->SetTemplate(query.release());
    } else if (id == kCmdQuery) {
        if (Scope()) list->SetScope(new WhereCond(*Scope()));
        if (GetTemplate()) {
            list->SetTemplate(new Template(*GetTemplate()));
            if (NaturalQuery(*GetTemplate())) kind |= kKindWeighted;
        }
    } else {
        // The filter command takes the documents as well as the query, so the new list starts from
        // the same result.
        list->Documents().Assign(Documents());
        if (Weights()) list->SetWeights(new TermWeights(*Weights()));
        if (GetTemplate()) list->SetTemplate(new Template(*GetTemplate()));
        if (Scope()) list->SetScope(new WhereCond(*Scope()));
    }
    // SetQuery keeps the query and scope and empties the result.
    DocArray documents(list->Documents());
    list->SetQuery(Area(), 0, kind);
    list->Documents().Assign(documents);
    // The body owns the list from here on; the plain pointer list is still good for the call that
    // follows.
    body->InsertObject(made.release(), -1);
    list->SetDocument(doc.get());
    // The query's name goes with it.
    if (Viewer* view = ShowingViewer()) {
        auto* shown = dynamic_cast<ScreenDoc*>(view->Document());
        if (shown && shown->Area() == 0)
            if (TavrixField* name = shown->FindField(kStringFieldType, kQueryName)) {
                // The buffer is zeroed and one byte is held back, so the name stays terminated
                // even at 1023 characters.
                char text[1024] = {};
                name->GetText(text, sizeof text - 1);
                auto copy = std::make_unique<StringField>(text, kQueryName);
                doc->AddField(copy.release());
            }
    }
    doc->ResetModified();
    return doc.release();
}

// Posts kCmdQuery whichever id was asked for; the id only decides what MakeSearchDocument puts in.
// The window is checked before building because the document is released into the request.
void ScrObjList::NewSearchDocument(int id) {
    Viewer* view = ShowingViewer();
    if (!view || !view->owner || !view->owner->handle) return;
    std::unique_ptr<ScreenDoc> doc;
    try {
        doc.reset(MakeSearchDocument(id));
    } catch (const Error& e) {
        Shell().ShowError(e);
        return;
    }
    if (!doc) return;
    // The window opens it as a search window and owns it from there.
    view->PostRequest(kCmdQuery, reinterpret_cast<intptr_t>(doc.release()));
}

// Reads the bookmark's folder link and asks the owner to open it. It returns 1 in every case, also
// when there is no folder or the bookmark cannot be read.
int ScrObjList::OpenFolderOfBookmark() {
    ::LinkTarget& t = TheLinkTarget();
    // A request on its way is left alone, as opening a line does.
    if (t.busy || Area() != kAreaBookmarks || currentLine <= 0) return 1;
    uint32_t folder = 0;
    // The catch falls through to the line that restores retry, so a failed read does not leave the
    // list with the changed value.
    const int keepRetry = retry;
    retry = 1;
    try {
        Doc bookmark(Database());
        bookmark.Read(SafeRequest(currentLine - 1));
        if (TavrixField* link = bookmark.FindField(kLinkFieldType, kBookmarkFolder)) folder = link->GetValue();
    } catch (const Error&) {
        folder = 0;
    }
    retry = keepRetry;
    if (!folder) return 1;
    // The target is shared with the other link openers, so leftovers such as a place or value are
    // cleared before busy marks it as taken.
    std::memset(&t, 0, sizeof t);
    t.busy = 1;
    t.document = folder;
    if (owner) owner->Request(kCmdOpenLink, reinterpret_cast<intptr_t>(&t));
    return 1;
}
