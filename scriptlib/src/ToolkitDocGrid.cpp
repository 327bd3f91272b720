// "DocGrid" and what the document controls share.
#include <cstring>

#include "ScriptValues.h"
#include "ToolkitDocs.h"
#include "ToolkitGeometry.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/StringField.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "scriptlib/DocList.h"
#include "searchcards/LinkGrids.h"

namespace {

// Backs the script object that shows a document list in a grid and lets the user gather a choice
// of documents. Script calls arrive by member id in CallOwn, which changes the fields of
// DocGridVal and, while a window exists, mirrors the change into the DocGridJ peer. The list, the
// sort flag and the selected place live in the object, and CreatePeer replays them into a new
// window. Keys travel the other way: the peer passes Enter and double clicks to ToggleCurrent,
// which edits the choice and then calls the script handler. Painting asks the same choice which
// rows to highlight.
const char kGridNames[] =
    "setList\0getSelectedIndex\0getSelectedND\0getSelected\0select\0setDoc\0sort\0getSelectedList\0"
    "setSelectedList\0deselect\0getList\0getCurrentND\0";
// The values follow the order of kGridNames, counted from 1: "setDoc" is the sixth name and
// kGdSetDoc is 6. A name added or moved in one must be added or moved in the other.
enum GridMember : int32_t {
    kGdSetList = 1, kGdGetSelectedIndex, kGdGetSelectedND, kGdGetSelected, kGdSelect, kGdSetDoc, kGdSort, kGdGetSelectedList,
    kGdSetSelectedList, kGdDeselect, kGdGetList, kGdGetCurrentND,
};
constexpr int32_t kGridBase = 40;  // members 41 to 52, without the class bits
constexpr DWORD kGdPeerStyle = WS_VISIBLE | WS_BORDER | WS_TABSTOP | 0x80;

void ConstructDocGrid(Executor& ex) {
    NativeArgs args(ex);
    DocList* list = nullptr;
    if (args.Count() > 0) list = &ObjectOf<DocList>(args.Get(0));
    // Multiple choice needs a real boolean as second argument; a number there leaves the grid with
    // a single choice.
    const bool multiple = args.Count() > 1 && args.Get(1).Tag() == kTagBool && args.Get(1).Int() != 0;
    args.SetInstance(new DocGridVal(ex, list, multiple));
}

// The position of document in the ascending order of set, -1 when absent.
int32_t PositionIn(const DocArray& set, uint32_t document) {
    // Document 0 means no document, so a grid without a current one yields -1.
    if (!document || !set.Contains(document)) return -1;
    int32_t below = 0;
    // Counting the smaller numbers gives the position whatever order ForEach visits them in: in
    // {3, 7, 9}, document 7 has one below it and is at 1.
    set.ForEach([&](uint32_t n) { below += n < document ? 1 : 0; });
    return below;
}

}  // namespace

ClassGlobal DocGridClass("DocGrid", MakeClassObj<ConstructDocGrid>);

void ShowListInGrid(DocGrid& grid, DocList& list) {
    // The set is fetched before the area because this runs the list.
    const DocArray& set = list.Docs();
    uint16_t area = list.Area();
    if (area == kAnyArea && set.Count() > 0) {
        try {
            Doc smallest(list.Database());
            smallest.ReadShortData(set.GetAt(0), 1);
            area = smallest.Area();
        } catch (const Error&) {
            area = kAnyArea;
        }
    }
    grid.SetDocuments(new DocArray(set), nullptr, int16_t(area));
}

std::string CurrentRowText(DocGrid& grid) {
    // The fetch can move the sorted rows under the caller, so it gets three attempts; after the
    // third the internal error is raised. Other exceptions pass through at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            grid.GetRowEntry(grid.currentRow);
            const char* text = grid.Column().Text(grid.currentRow);
            return text ? text : "";
        } catch (const SortRebuild&) {
            grid.FlushPending();
        } catch (const SortBorder&) {
            // The sorted rows moved meanwhile: the caller looks again.
        }
    }
    ThrowError(kErrInternal);
}

std::optional<std::string> ShownName(DataBase* database, uint32_t document) {
    if (!database) return "???";
    try {
        Doc doc(database);
        doc.ReadShortData(document, 1);
        // The cast alone would also accept a class derived from StringField, so the type code is
        // compared as well. A string field without text gives "", which differs from the empty
        // optional of a field of another type.
        auto* name = dynamic_cast<StringField*>(doc.FirstField());
        if (!name || name->TypeCode() != kStringFieldType) return std::nullopt;
        return std::string(name->Text() ? name->Text() : "");
    } catch (const Error&) {
        return "???";
    }
}

// ---- DocGridVal

DocGridVal::DocGridVal(Executor& ex, DocList* given, bool multiple)
    : ComponentVal(DocGridClass.GetClass(), ex), multiple(multiple) {
    if (given) list.SetObject(given);
}

DocGridVal::~DocGridVal() {
    SetPeer(nullptr);  // the peer points back here
    choice.Clear();
}

DocList* DocGridVal::List() const { return ListOf(list); }

DocGridJ* DocGridVal::LiveGrid() const {
    // The cast relies on CreatePeer attaching nothing but a DocGridJ.
    auto* grid = static_cast<DocGridJ*>(Peer());
    return grid && grid->handle ? grid : nullptr;
}

void DocGridVal::Repaint() const {
    if (DocGridJ* grid = LiveGrid()) grid->Invalidate(nullptr, 0);
}

int32_t DocGridVal::FindOwn(const char* name) {
    // FindIn's 0 for an unknown name is kept as 0; for known names the class bits are taken off,
    // which gives the ids 41 to 52 that CallOwn accepts.
    const int32_t id = FindIn(kGridNames, kGridBase, name);
    return id ? id - int32_t(kMemberIds) : 0;
}

void DocGridVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* grid = new DocGridJ(parent, id, this);
    grid->style |= kGdPeerStyle;
    AttachPeer(parent, grid);
    if (!grid->handle) return;
    // Order matters from here: the rows must exist before they are sorted, and the sort must be
    // done before a row is looked up or made current.
    if (DocList* shown = List()) ShowListInGrid(*grid, *shown);
    EnableWindow(grid->handle, enabled);
    if (sorted) grid->Resort(1);
    // A document found by "setDoc" wins over a row number, since its row depends on the sort. Row
    // 0 needs no step of its own.
    if (selectedDocument) {
        grid->GoToDocument(selectedDocument);
    } else if (current != 0 && current < grid->rowCount) {
        grid->currentRow = current;
        grid->Invalidate(nullptr, 0);
    }
}

void DocGridVal::SetList(DocList& given) {
    Val keep;  // the new list may be the old one
    keep.SetObject(&given);
    list.Clear();
    // The old choice names documents of the old list, so it does not carry over.
    choice.Clear();
    list.SetObject(&given);
    if (DocGridJ* grid = LiveGrid()) ShowListInGrid(*grid, given);
}

void DocGridVal::ToggleCurrent(DocGridJ& grid) {
    const int row = grid.currentRow;
    // A row that is out of range or not settled leaves the choice alone, but the handler below is
    // called all the same.
    if (row >= 0 && row < grid.rowCount && RowIsSettled(grid, row)) {
        if (const uint32_t document = grid.GetCurrentDocument()) {
            if (choice.Contains(document)) {
                choice.Remove(document);
            } else {
                // With a single choice, {5} chosen and 8 current, this leaves {8}; a second Enter
                // on 8 leaves the choice empty.
                if (!multiple) choice.Clear();
                choice.Insert(document);
            }
        }
        grid.Invalidate(nullptr, 0);
    }
    Val event;
    MakeEvent(event, 2);
    HandleEvent(event);
}

bool DocGridVal::CallOwn(int32_t id, Executor& ex) {
    // False hands the id back to the caller as not one of this class. For its own ids, result
    // stays undefined unless a case sets it.
    if (id <= kGridBase || id > kGridBase + kGdGetCurrentND) return false;
    NativeArgs args(ex);
    DocList* shown = List();
    DocGridJ* grid = LiveGrid();
    Val result;
    switch (id - kGridBase) {
    case kGdSetList: SetList(ObjectOf<DocList>(args.Get(0))); break;
    case kGdGetSelectedIndex:
        if (!grid) {
            result.SetInt(0);
        } else if (shown) {
            // The answer is the position in the list's set, not the row on screen. A current
            // document outside the set gives 0, as does a missing window.
            const int32_t at = PositionIn(shown->Docs(), grid->GetCurrentDocument());
            result.SetInt(at < 0 ? 0 : at);
        }
        break;
    case kGdGetSelectedND:
    case kGdGetCurrentND:
        // An attached peer is asked even without a window; the first chosen document answers when
        // there is no peer at all.
        if (auto* peer = static_cast<DocGridJ*>(Peer()))
            result.SetInt(int32_t(peer->GetCurrentDocument()));
        else if (choice.Count() > 0)
            result.SetInt(int32_t(choice.GetAt(0)));
        break;
    case kGdGetSelected:
        if (!grid) {
            result.SetString("");
        } else {
            result.SetString(CurrentRowText(*grid).c_str());
        }
        break;
    case kGdSelect: {
        const int32_t index = args.GetInt(0);
        // An index outside the set changes nothing and raises no error.
        if (!shown || index < 0 || index >= shown->Docs().Count()) break;
        current = index;
        if (!multiple) choice.Clear();
        choice.Insert(shown->Docs().GetAt(uint32_t(index)));
        if (grid) {
            grid->currentRow = index;
            grid->Invalidate(nullptr, 0);
        }
        break;
    }
    case kGdSetDoc: {
        if (args.Count() == 0) ThrowError(kErrUnknownMethod);
        const uint32_t document = uint32_t(args.GetInt(0));
        if (!grid) break;
        const int row = grid->GoToDocument(document);
        // A document the grid cannot find leaves the choice and the remembered place as they were.
        if (row < 0) break;
        if (!multiple) choice.Clear();
        choice.Insert(document);
        selectedDocument = document;
        current = row;
        grid->currentRow = row;
        grid->Invalidate(nullptr, 0);
        break;
    }
    case kGdSort:
        // The flag is kept even without a window, so that CreatePeer can sort later.
        sorted = true;
        if (grid) grid->Resort(1);
        break;
    case kGdGetSelectedList:
        if (shown) TakeObject(result, new DocList(shown->Area(), shown->Database(), &choice, nullptr));
        break;
    case kGdSetSelectedList:
        // The given documents join the choice; those chosen earlier stay in it.
        choice.Union(ObjectOf<DocList>(args.Get(0)).Docs());
        Repaint();
        break;
    case kGdDeselect:
        // Without an argument the whole choice goes; with one, just the document at that index,
        // and an index out of range is ignored.
        if (args.Count() == 0) {
            choice.Clear();
            Repaint();
        } else if (const int32_t index = args.GetInt(0); shown && index >= 0 && index < shown->Docs().Count()) {
            choice.Remove(shown->Docs().GetAt(uint32_t(index)));
            Repaint();
        }
        break;
    case kGdGetList:
        if (shown) result.SetObject(shown);
        break;
    default: break;
    }
    ReturnValue(ex, result);
    return true;
}

// ---- DocGridJ

void DocGridJ::OnChar(unsigned* key) {
    if (*key != VK_RETURN || !component) {
        DocGrid::OnChar(key);
        return;
    }
    *key = 0;
    // The key is already cleared at this point, so Enter is used up before the script handler
    // runs.
    component->ToggleCurrent(*this);
}

void DocGridJ::OnDoubleClicked() {
    // A double click takes the path of Enter, so both toggle the row and report the same event.
    unsigned key = VK_RETURN;
    OnChar(&key);
}

int DocGridJ::IsCurrentRow(int row) {
    // Testing for an empty choice first avoids fetching row entries during a paint that highlights
    // nothing. With multiple choice, several rows can answer yes.
    if (!component || component->choice.Count() == 0 || row < 0 || row >= rowCount) return 0;
    uint32_t document;
    memcpy(&document, GetRowEntry(row), 4);  // a moved window reaches the paint's retry
    return component->choice.Contains(document);
}
