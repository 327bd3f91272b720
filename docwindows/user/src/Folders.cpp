// Folders as documents: the lookup by name, the walk up the tree, new
// folders, placing documents, and the browse button of the folder combos.
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocKinds.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/LinkField.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "search/Conditions.h"
#include "userfolders/FolderDialogs.h"
#include "userfolders/UserVolume.h"
#include "UserVolumeParts.h"

using namespace user_volume;

// Keeps the folder tree in documents and changes it. A folder or bookmark names its parent in its
// own kFolderParent link, so moving it rewrites that one field. Other documents are entered in
// array fields of the folder, one per area, numbered kFolderListBase plus the area, and can be in
// several folders at once. PlaceDocuments chooses between the two ways and checks for cycles
// before it moves folders. The browse button, last, places and frames itself beside a combo of the
// folder dialogs.
STextState& FolderHistory() {
    static STextState history(81);
    return history;
}

// Kept apart from the history of folder names. The static is made at the first call and shared by
// the dialogs that use it, so what was typed in one is offered again in the next.
STextState& ParentFolderHistory() {
    static STextState history(80);
    return history;
}

// Gives the number of the first folder found, or 0 for empty text, a missing database or no match.
// Callers rely on 0 meaning that the name is free or unknown.
uint32_t FindFolderByName(const char* text) {
    if (!text || !text[0] || !AppDataBase()) return 0;
    Template card(kFolderArea);
    auto condition = std::make_unique<StringCondition>();
    condition->SetFieldNumber(kFolderName);
    // A name containing * or ? is searched as a pattern, other text as a plain name.
    condition->SetMode(strpbrk(text, "*?") ? 4 : 0);
    condition->AddPattern(text);
    card.AddField(condition.get());
    condition.release();
    DocArray found;
    card.SearchByTemplate(found, AppDataBase(), nullptr, nullptr, nullptr);
    return found.Count() ? found.GetAt(0) : 0;
}

// Visits the folders above folder, nearest first, but not folder itself: with 5 in 3 and 3 in 1, a
// walk from 5 visits 3 and then 1. It ends when visit returns false, at a missing or zero link, or
// quietly at a document that cannot be read.
void WalkParents(uint32_t folder, const std::function<bool(uint32_t)>& visit) {
    std::set<uint32_t> met{folder};
    for (uint32_t at = folder;;) {
        try {
            Doc doc(AppDataBase());
            doc.Read(at);
            TavrixField* link = doc.FindField(kLinkFieldType, kFolderParent);
            if (!link) return;
            at = link->GetValue();
        } catch (const Error&) {
            return;
        }
        // The numbers already met end the walk if the links form a ring, which would otherwise go
        // round forever.
        if (!at || !met.insert(at).second || !visit(at)) return;
    }
}

// A parent of 0 puts the folder under the root. The name is not checked for duplicates here; that
// is up to the caller. The number comes from the kUserNumbers range when the folder is saved.
uint32_t CreateFolder(const char* name, uint32_t parent) {
    UserDoc folder(AppDataBase());
    folder.SetArea(kFolderArea);
    folder.SetStringField(kFolderName, name);
    SetLinkField(folder, kFolderParent, parent ? parent : kRootFolder);
    DocNumberRange range(kUserNumbers);
    SaveLocked(folder, &range, [] {});
    return folder.Number();
}

// Changes the folder in memory only, so it belongs inside the change step of SaveLocked. A missing
// list is created with this one document; a document that is already there leaves the list
// unmodified.
void AddToFolderList(UserDoc& folder, uint16_t area, uint32_t document) {
    const uint16_t number = uint16_t(kFolderListBase + area);
    auto* list = dynamic_cast<ArrayField*>(folder.FindField(kArrayFieldType, number));
    if (!list) {
        DocArray one;
        one.Insert(document);
        auto made = std::make_unique<ArrayField>(one, number, nullptr);
        folder.AddField(made.get());
        made.release();
        return;
    }
    if (list->Documents().Insert(document)) list->SetModified(1);
}

namespace {

ArrayField& FolderList(UserDoc& folder, uint16_t area) {
    const uint16_t number = uint16_t(kFolderListBase + area);
    // The reference returned belongs to the folder and holds as long as the field stays in it. A
    // missing list is added empty, ready to be filled.
    if (auto* list = dynamic_cast<ArrayField*>(folder.FindField(kArrayFieldType, number))) return *list;
    auto made = std::make_unique<ArrayField>(DocArray(), number, nullptr);
    folder.AddField(made.get());
    return *made.release();
}

// Moves a folder or a bookmark under target (field 6).
void Refile(uint32_t number, uint32_t target) {
    UserDoc doc(AppDataBase());
    doc.Read(number);
    SaveLocked(doc, nullptr, [&] { SetLinkField(doc, kFolderParent, target); });
}

// Moves each of documents under target; one that cannot be moved stays where
// it was and the others still move. The first failure is raised at the end.
void RefileAll(const DocArray& documents, uint32_t target) {
    std::optional<Error> failed;
    documents.ForEach([&](uint32_t n) {
        try {
            Refile(n, target);
        } catch (const Error& e) {
            if (!failed) failed = e;
        }
    });
    if (failed) throw *failed;
}

}  // namespace

bool PlaceDocuments(uint32_t target, uint16_t area, const DocArray& documents, const TermWeights* weights) {
    myDataBase* database = AppDataBase();
    if (area == kFolderArea) {
        // Neither the target nor a folder above it may be one of those moved.
        if (documents.Contains(target)) ThrowError(kMsgFolderInItself);
        // If folder 7 is to go into 12, and 12 lies in 9 and 9 in 7, the walk from 12 meets 7 and
        // the move is refused, as it would cut the ring off from the root. The walk stops at the
        // root, so the root is tested separately below. The refusal comes before RefileAll, so no
        // folder has moved yet.
        bool cycle = false;
        WalkParents(target, [&](uint32_t parent) {
            if (parent == kRootFolder) return false;
            if (documents.Contains(parent)) cycle = true;
            return !cycle;
        });
        if (cycle || documents.Contains(kRootFolder)) ThrowError(kMsgFolderInItself);
        RefileAll(documents, target);
        return true;
    }
    if (area == kBookmarkArea) {
        RefileAll(documents, target);
        return true;
    }
    UserDoc folder(database);
    folder.Read(target);
    // The documents are entered within a single save of the folder. The result false tells the
    // caller that they were added and have not left their old place.
    SaveLocked(folder, nullptr, [&] {
        const DefAreas* structure = database->Structure();
        documents.ForEach([&](uint32_t n) {
            uint16_t at = area;
            // The area 0xFFFF stands for a mixed list: each document is read to learn its own
            // area. One that cannot be read, or whose area the structure does not know, is passed
            // over.
            if (area == 0xFFFF) {
                try {
                    Doc doc(database);
                    doc.Read(n);
                    at = doc.Area();
                } catch (const Error&) {
                    return;
                }
                if (!structure->FindByNumber(at)) return;
            }
            ArrayField& list = FolderList(folder, at);
            list.Documents().Insert(n);
            if (weights) list.AddTermWeight(n, weights->Find(n));
            // Marked as changed even if the document was already listed, since its weight may be
            // new.
            list.SetModified(1);
        });
    });
    return false;
}

BrowseButton::BrowseButton(Window* owner, int id) : PictButton(owner, id, &SmallPictures(), 2) {}

// Takes the height from the combo and keeps the button's own left and right edges. A combo from
// 100 to 124 gives a button from 103 to 122. The height is at least 1. GetWindowRect answers in
// screen coordinates, while MoveWindow wants those of the dialog, hence the conversion.
void BrowseButton::FitTo(HWND combo) {
    if (!handle || !combo) return;
    RECT mine, box;
    GetWindowRect(handle, &mine);
    GetWindowRect(combo, &box);
    POINT a{mine.left, box.top + 3}, b{mine.right, box.bottom - 2};
    HWND dialog = GetParent(handle);
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    MoveWindow(handle, a.x, a.y, b.x - a.x, std::max<LONG>(b.y - a.y, 1), TRUE);
}

// The frame is drawn on the dialog's surface, so the button's rectangle is converted to the
// dialog's coordinates. A hidden button gets no frame.
void BrowseButton::PaintFrame(HDC dc) {
    if (!handle || !IsWindowVisible(handle)) return;
    RECT r;
    GetWindowRect(handle, &r);
    HWND dialog = GetParent(handle);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    RECT frame{a.x, a.y, b.x, b.y};
    DrawFrame3D(dc, &frame, -2, Sunken::Yes, Fill::No);
}
