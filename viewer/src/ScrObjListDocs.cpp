// The embedded list's documents: building, sorting, the line of a document
// and following document changes.
#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/IdleLoop.h"
#include "database/app/Update.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/ShortArray.h"
#include "database/fields/TermWeights.h"
#include "docmodel/DocObject.h"
#include "docmodel/Form.h"
#include "search/Conditions.h"
#include "search/ContextCondition.h"
#include "search/SortDocs.h"
#include "database/app/SearchHooks.h"
#include "viewer/ScreenDoc.h"
#include "database/fields/WhereCond.h"
#include "gui/MessageLoop.h"
#include "searchui/SortDialog.h"
#include "core/Resources.h"
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"

// The list's sorter: a partial sort that stops once its window of final
// entries is full (state 0 with the real state saved) and goes on in idle
// steps while it runs. Entries it reserves or drops reach the line table.
class SortListDocs : public SortPartDocs, public IdleLoop {
public:
    SortListDocs(ScrObjList& list, const ShortArray* fields, DocArray* documents, TermWeights* weights,
                 DataBase* database, const SortAnchor* anchor)
        : SortPartDocs(fields, documents, weights, database, anchor, 0), list(list) {}

    // The whole order is final.
    bool Finished() const {
        return State() == kUnsorted || SavedState() == kUnsorted || (State() == kIdle && SavedState() == kIdle);
    }
    // Stopped at its window with more to sort.
    bool Paused() const { return State() == kIdle && !Finished(); }
    // Runs until the window is full or the order final.
    void FillWindow() {
        Guard guard(list);
        while (State() != kIdle && State() != kUnsorted) Refresh();
    }
    // Runs the sort to its end; line changes meanwhile only mark a refresh.
    void Finish() {
        Guard guard(list);
        window = 0xFFFFFFFFu;
        SortMore();
        while (!Finished()) Refresh();
    }
    // Goes on towards a position the window does not reach yet.
    void Continue() {
        if (Paused()) SortMore();
    }
    // The window size the list asks for: the steps take it and the window
    // grows to it.
    void SetWindow(uint32_t size) {
        windowStep = size;
        if (window && window < size) window = size;
    }
    void Insert(uint32_t n) override {
        SortPartDocs::Insert(n);
        list.OnLinesInserted(n);
    }
    void Remove(uint32_t position, uint32_t n) override {
        SortPartDocs::Remove(position, n);
        list.OnLinesRemoved(int32_t(position), n);
    }
    void Reset(const SortAnchor* anchor) override {
        SortPartDocs::Reset(anchor);
        list.windowFixed = 0;
    }
    int Step() override {
        if (State() == kIdle || State() == kUnsorted) return 0;
        list.busy++;
        try {
            Refresh();
        } catch (const Error&) {
            list.busy--;
            list.LeaveBusy();
            return 0;
        }
        list.busy--;
        list.LeaveBusy();
        if (State() != kIdle && State() != kUnsorted) return kPollAgain;
        EndListWait();
        list.UpdateViewer(-1, 1);
        return 0;
    }

private:
    struct Guard {
        explicit Guard(ScrObjList& l) : l(l) { l.busy++; }
        ~Guard() { l.busy--; }
        ScrObjList& l;
    };
    ScrObjList& list;
};

namespace {

// The one wait cursor of every list while a window is sorted anew; made
// on the first re-anchoring of a walking sort, ended when a window is full.
BusyCursor* listWait = nullptr;

}  // namespace

template <class F>
void ScrObjList::WhileBusy(F&& step) {
    busy++;
    try {
        step();
    } catch (const Error&) {
        busy--;
        LeaveBusy();
        throw;
    }
    busy--;
    LeaveBusy();
}

void StartListWait() {
    if (!listWait) listWait = new BusyCursor(BusyCursor::kWait);
}

void EndListWait() {
    delete listWait;
    listWait = nullptr;
}

bool ListWaitShown() { return listWait != nullptr; }

namespace {

constexpr int kErrBadIndex = 600;
constexpr int kErrNoEntry = 604;
// A list shorter than this is sorted whole before it is shown.
constexpr uint32_t kSortAtOnce = 200;

}  // namespace

// Follows saved documents for one list: every notification of the change
// queue reaches the list, with the batch's shared document. While the list
// handles one the listener is detached from it, so a list that ends
// meanwhile leaves the running listener alone; that listener then asks to
// be deleted at the batch's end.
class UpdateList : public Update {
public:
    explicit UpdateList(ScrObjList& list) : list(&list) {}
    int OnUpdate(uint32_t number, uint16_t area, Fields** shared) override {
        if (!list) return 1;
        ScrObjList& l = *list;
        l.listener.release();
        l.detachedListener = this;
        struct Reattach {
            UpdateList* u;
            ~Reattach() {
                if (!u->list) return;
                u->list->listener.reset(u);
                u->list->detachedListener = nullptr;
            }
        } reattach{this};
        Doc* given = shared && *shared ? dynamic_cast<Doc*>(*shared) : nullptr;
        if (!shared || (*shared && !given)) {
            l.OnDocumentChanged(number, area);
            return 0;
        }
        std::unique_ptr<Doc> slot(given);
        *shared = nullptr;
        try {
            l.OnDocumentChanged(number, area, &slot);
        } catch (...) {
            *shared = slot.release();
            throw;
        }
        *shared = slot.release();
        return 0;
    }
    // The list ended while this listener ran.
    void Orphan() { list = nullptr; }

private:
    ScrObjList* list;
};

DocObject* CreateScrObjList(DocObjOwner* owner) {
    auto* list = new ScrObjList(owner);
    list->listener = std::make_unique<UpdateList>(*list);
    return list;
}

namespace {
// Lists are real lists wherever the viewer is linked.
DocObjectRegistry gListEntry(kDocObjList, CreateScrObjList, DocObjectRegistry::ScreenList());
}  // namespace

void RegisterScrObjList() {
    static DocObjectRegistry entry(kDocObjList, CreateScrObjList, DocObjectRegistry::ScreenList());
}

ScrObjList::ScrObjList(DocObjOwner* owner) : DocObjList(owner) {
    currentLine = 0;
    positions = &positionsStore;
}

ScrObjList::~ScrObjList() {
    if (detachedListener) detachedListener->Orphan();
    listener.reset();
    sort = nullptr;
    sorter.reset();
}

void ScrObjList::Load(Stream& objects, StringsUser*& previous) {
    DocObjList::Load(objects, previous);
    built = sorted = false;
}

void ScrObjList::SetDocument(TavrixFields* document) {
    DocObjList::SetDocument(document);
    holder = dynamic_cast<Doc*>(document);
    if (holder) base = holder->Database();
}

DataBase* ScrObjList::Database() { return base ? base : static_cast<DataBase*>(AppDataBase()); }

int ScrObjList::IsEmpty(DataBase*) {
    if (Options() & kOptFill) return 0;
    DataBase* db = Database();
    if (!built && !(Flags() & kKindLink) && db) return db->HasAnyDocumentOf(Documents()) ? 0 : 1;
    try {
        EnsureBuilt();
    } catch (const Error&) {
        // A list that cannot be built counts as not empty.
    }
    return Documents().Count() == 0;
}

void ScrObjList::EnsureBuilt() {
    if (built) return;
    sorted = false;
    DataBase* db = Database();
    if (!db && (Flags() & kKindLink)) ThrowError(kErrBadIndex);
    if (Flags() & kKindLink) {
        Documents().Clear();
        Build(*db);
        if (removed) Documents().Subtract(*removed);
        if (added) Documents().Union(*added);
        if (builtOnce && Documents().Count() == 0 && !IsEditable()) PostEmptied();
        builtOnce = true;
    } else {
        if (removed) Documents().Subtract(*removed);
        if (added) Documents().Union(*added);
    }
    // Without a database the result stays as it was given.
    if (db) {
        DocArray existing;
        db->SelectExistingDocuments(existing, Documents());
        Documents().Assign(existing);
    }
    built = true;
}

void ScrObjList::PostEmptied() {
    auto* view = owner ? dynamic_cast<Viewer*>(owner->UndoView()) : nullptr;
    if (!view || !view->handle) return;
    const HWND parent = GetParent(view->handle);
    const int field = view->Field() ? int(view->Field()->FieldNumber()) : 0;
    if (parent) PostMessageA(parent, WM_USER, kNotifyEmptied, field);
}

void ScrObjList::EnsureSorted() {
    if (sorted) return;
    EnsureBuilt();
    sorted = true;
    ShortArray fields(SortFields());
    if (!Weights()) fields.Compact();
    // Weights order a ranked list whatever its area, a list over several
    // areas included.
    if (fields.Count() == 0 && Weights()) fields.Append(ShortArray::kByWeight);
    else if (fields.Count() == 0 && Area() != 0xFFFF) LoadSortOrderOfArea(&fields, Area());
    if (fields.area == ShortArray::kAnyArea) fields.area = Area();
    DocObjList::SetSortFields(fields);
    sort = nullptr;
    sorter.reset();
    ClearLineCache();
    lines.RemoveRange(0, -1);
    // Entries the sorter reserves meanwhile only reach the line table.
    busy++;
    struct Lower {
        ScrObjList* l;
        ~Lower() { l->busy--; }
    } lower{this};
    // Without fields there is nothing to window: the top anchor.
    if (!SortFields().Count()) anchor = kHeadAnchor;
    sorter = std::make_unique<SortListDocs>(*this, SortFields().Count() ? &SortFields() : nullptr, &Documents(),
                                            Weights(), Database(), &anchor);
    sort = sorter.get();
    sorter->Refresh();
    if (sorter->State() == SortDocs::kUnsorted) anchor = kHeadAnchor;
    if (!SortFields().Count() || uint32_t(Documents().Count()) <= kSortAtOnce ||
        sorter->State() == SortDocs::kPlacingResult)
        sorter->Finish();
    SortWindowSize();
    // A restored visible range is at hand at once.
    if (positionsStore.lastVisible > positionsStore.firstVisible && !sorter->Finished()) {
        sorter->SetWindow(uint32_t(positionsStore.lastVisible - positionsStore.firstVisible + 1));
        sorter->FillWindow();
    }
    SyncLines();
}

void ScrObjList::SyncLines() {
    if (!sorter) return;
    const uint32_t n = uint32_t(CountLines());
    if (lines.total < n) lines.InsertAt(anchor.fromEnd ? 0 : lines.total, n - lines.total);
    else if (lines.total > n) lines.RemoveRange(anchor.fromEnd ? 0 : n, int32_t(lines.total - n));
}

int ScrObjList::CountLines() {
    if (!sorter) return 0;
    if (sorter->Finished()) return int(sorter->Count());
    return std::max<int>(int(sorter->Count()), Documents().Count());
}

int64_t ScrObjList::PositionOf(int line) {
    if (!sorter || sorter->Finished()) return line;
    if (sorter->Anchor() == kTailAnchor) return int64_t(line) - (CountLines() - int64_t(sorter->Count()));
    return int64_t(line) - rowOffset;
}

void ScrObjList::OnLinesInserted(uint32_t n) {
    // Entries reserved in front move sorted position 0 up the lines.
    if (sorter && sorter->Anchor().fromEnd && !(sorter->Anchor() == kTailAnchor)) rowOffset -= int32_t(n);
    SyncLines();
    if (busy) pendingRefresh = 1;
    else UpdateViewer(-1, 0);
}

void ScrObjList::OnLinesRemoved(int32_t from, uint32_t) {
    SyncLines();
    // Entries dropped at an end while the key walk runs: the window is
    // anchored there again before the next document is handed out.
    if (sorter && sorter->State() == SortDocs::kWalking && (from == 0 || from == -1))
        SortPartUser::OnSortChanged(from);
}

void ScrObjList::LeaveBusy() {
    if (busy == 0 && pendingRefresh) {
        pendingRefresh = 0;
        UpdateViewer(-1, 0);
    }
}

void ScrObjList::CheckPendingAnchor() {
    if (!positionsStore.pendingRefresh) return;
    positionsStore.pendingRefresh = 0;
    // A finished sort has every position: nothing to anchor again, and the
    // anchor stays the one it was made with.
    if (!sorter || sorter->Finished()) {
        if (sorter) anchor = sorter->Anchor();
        return;
    }
    SetSortAnchor(anchor, -1);
    ShowCurrent();
    ThrowError(kErrBadIndex);
}

int ScrObjList::SortWindowSize() {
    int size = 10;
    if (windowFixed) {
        if (sorter) sorter->SetWindow(uint32_t(windowFixed));
        return windowFixed;
    }
    if (windowReentry) return size;
    windowReentry++;
    try {
        auto* view = owner ? dynamic_cast<Viewer*>(owner->UndoView()) : nullptr;
        if (estimate > 1 && view && view->handle) {
            RECT r{};
            GetClientRect(view->handle, &r);
            if (r.bottom > r.top) {
                size = std::max(size, 3 * int(r.bottom - r.top) / estimate);
                windowFixed = size;
                if (sorter) sorter->SetWindow(uint32_t(size));
            }
        }
    } catch (const Error&) {
        // A size that cannot be counted keeps the last one.
    }
    windowReentry--;
    return size;
}

int ScrObjList::SetSortAnchor(const SortAnchor& to, int position) {
    anchor = to;
    positionsStore.firstVisible = positionsStore.lastVisible = 0;
    busy = 0;
    try {
        Unsort();
        const bool edge = to == kHeadAnchor || to == kTailAnchor;
        rowOffset = edge || position < 0 ? 0 : position - to.position;
        EnsureSorted();
        if (lines.total == 0) ThrowError(kErrNoEntry);
        if (rowOffset == 0 && !anchor.fromEnd) {
            sorter->FillWindow();
            SyncLines();
        }
        return 1;
    } catch (const Error&) {
        anchor = kHeadAnchor;
        rowOffset = 0;
        Unsort();
        return 0;
    }
}

void ScrObjList::Resort(const SortAnchor* to, int32_t position) { SetSortAnchor(to ? *to : anchor, position); }

void ScrObjList::Redraw() { UpdateViewer(-1, 1); }

void ScrObjList::ShowCurrent() {
    if (currentLine > 0 && positionsStore.currentDocument) {
        const int32_t at = Locate();
        const int n = CountLines();
        if (at >= 0) currentLine = at + 1;
        else currentLine = std::min(currentLine + 1, n);
    }
    UpdateViewer(currentLine > 0 ? currentLine - 1 : -1, 1);
}

bool ScrObjList::SortFinished() const { return !sorter || sorter->Finished(); }

void ScrObjList::FinishSort() {
    if (!sorter) return;
    sorter->Finish();
    SyncLines();
}

int ScrObjList::Lines() {
    EnsureSorted();
    SyncLines();
    return CountLines();
}

void ScrObjList::Reanchor(const SortAnchor& to, int position) {
    if (sorter && sorter->SavedState() == SortDocs::kWalking) StartListWait();
    if (!SetSortAnchor(to, position)) {
        SetSortAnchor(kHeadAnchor, -1);
        if (sorter) sorter->Finish();
        SyncLines();
    }
}

uint32_t ScrObjList::DocumentAt(int line, uint16_t* order) {
    EnsureSorted();
    if (line < 0 || line >= Lines()) ThrowError(kErrBadIndex, line);
    if (order) *order = 0;
    if (sorter->State() == SortDocs::kUnsorted || sorter->SavedState() == SortDocs::kUnsorted)
        return sorter->Documents().GetAt(uint32_t(line));
    const int n = Lines();
    if (!sorter->Finished() && SortFields().Count() && !searching) {
        // Far ends are sorted from their own end: the window moves there.
        const int third = SortWindowSize() / 3;
        const bool top = line < third, bottom = line >= n - third;
        if ((top && !(anchor == kHeadAnchor)) || (bottom && !top && !(anchor == kTailAnchor))) {
            Reanchor(top ? kHeadAnchor : kTailAnchor, -1);
            ShowCurrent();
            ThrowError(kErrBadIndex, line);
        }
    }
    if (!sorter->Finished() && !LineAtHand(line)) {
        // Within a window's length past the end the sort fills towards, the
        // sort goes on to the line.
        int32_t low = 0, high = 0;
        const int size = SortWindowSize();
        if (FinalRows(low, high) >= 0) {
            const bool near = sorter->Anchor().fromEnd ? line < low && low - line <= size
                                                       : line > high && line - high <= size;
            if (near) {
                WhileBusy([&] {
                    while (!LineAtHand(line) && !sorter->Finished()) {
                        sorter->Continue();
                        sorter->Refresh();
                    }
                });
                SyncLines();
            }
        }
    }
    if (!sorter->Finished() && !LineAtHand(line)) {
        // A line near the final entries moves the window there; one far
        // from them makes a new window.
        SortAnchor copy = anchor;
        int32_t target = line;
        const int page = std::max(1, SortWindowSize() / 3);
        const int32_t first = std::max(0, line - page + 1);
        if (Scroll(copy, &Documents(), first, first + page - 1, target, 0)) {
            if (sorter && sorter->SavedState() == SortDocs::kWalking) StartListWait();
            SyncLines();
            ShowCurrent();
            ThrowError(kErrBadIndex, line);
        }
        // The sort runs on towards the line while the window lets it.
        auto outside = [&] {
            const int64_t p = PositionOf(line);
            return p < 0 || p >= int64_t(sorter->Count()) || !sorter->PlacedAt(uint32_t(p));
        };
        WhileBusy([&] {
            while (outside() && sorter->State() != SortDocs::kIdle && sorter->State() != SortDocs::kUnsorted)
                sorter->Refresh();
        });
        SyncLines();
    }
    const int64_t position = PositionOf(line);
    bool outside = position < 0 || position >= int64_t(sorter->Count());
    uint32_t document = 0;
    if (!outside) {
        busy++;
        try {
            document = sorter->GetDocument(uint32_t(position));
        } catch (const Error& e) {
            // A paused sort that cannot reach the position.
            if (e.Code() != kErrBadIndex) {
                busy--;
                LeaveBusy();
                throw;
            }
        }
        busy--;
        LeaveBusy();
        outside = !document;
    }
    if (outside) {
        // Outside the cached window: anchor the window at the line.
        SortAnchor around{n / 2, SortAnchor::kStart, 0, 0, 0};
        if (line < Documents().Count()) around.document = Documents().GetAt(uint32_t(line));
        Reanchor(around, line);
        ShowCurrent();
        ThrowError(kErrBadIndex, line);
    }
    CheckPendingAnchor();
    if (order) *order = sorter->GetAt(uint32_t(PositionOf(line)));
    if (line + 1 == currentLine) positionsStore.currentDocument = document;
    return document;
}

bool ScrObjList::LineAtHand(int line) {
    if (!sorter || sorter->Finished()) return true;
    const int64_t p = PositionOf(line);
    return p >= 0 && p < int64_t(sorter->Count()) && sorter->PlacedAt(uint32_t(p)) != 0;
}

uint32_t ScrObjList::SafeRequest(int line) {
    try {
        return DocumentAt(line);
    } catch (const Error&) {
        if (!retry) throw;
    }
    return DocumentAt(line);
}

bool ScrObjList::IsEditable() {
    ScrObjOwner* top = owner ? owner->UndoView() : nullptr;
    auto* view = dynamic_cast<Viewer*>(top);
    if (!view) return false;
    if (Flags() & (kKindLink | kKindForward))
        return view->IsEditMode(0) && view->Field() && view->Field()->FieldNumber() > 0xEFFF;
    return (!holder || holder->Number() == 0) && !(Flags() & kKindNeverEditable);
}

void ScrObjList::Unsort() {
    sorted = false;
    sort = nullptr;
    sorter.reset();
    ClearLineCache();
    lines.RemoveRange(0, -1);
    estimate = 0;
    widest = -1;
}

void ScrObjList::Refresh() {
    built = true;
    Unsort();
    if (owner) owner->RelayoutObject(this);
}

void ScrObjList::UpdateViewer(int topLine, int repaint) {
    if (!owner) return;
    auto* view = dynamic_cast<Viewer*>(owner);
    if (!view) {
        // A table cell: the table lays itself out again when next needed.
        owner->RelayoutObject(this);
        return;
    }
    const int index = view->IndexOf(this);
    if (index < 0) return;
    if (index == view->topObject) view->SetTop(index, topLine >= 0 ? topLine : view->topLine);
    view->MarkChanged();
    view->Relayout();
    if (repaint) {
        view->UpdateScrollBar();
        if (view->handle) view->Invalidate(nullptr, 0);
    }
}

void ScrObjList::SetQueryConditions(const Template* query, const WhereCond* scope, const DocArray* result) {
    currentLine = 0;
    const uint16_t area = query ? query->Area() : Area();
    SetTemplate(query ? new Template(*query) : nullptr);
    SetScope(scope ? new WhereCond(*scope) : nullptr);
    SetQuery(area, 0, 0);
    if (result) Documents().Assign(*result);
    removed.reset();
    added.reset();
    built = true;
    Unsort();
    SetModified(1);
    if (owner) owner->RelayoutObject(this);
}

void ScrObjList::SetQueryWeighted(TermWeights* weights, const Template* query, const WhereCond* scope) {
    DocArray result;
    if (weights) weights->CollectDocuments(result);
    SetWeights(weights);  // before the relayout formats the lines
    SetQueryConditions(query, scope, &result);
}

namespace {

struct DateRange {
    uint32_t low, high;
};

DateRange RangeOf(const DateCondition& c) {
    switch (c.GetMode()) {
    case 0: return {c.FirstDate(), c.FirstDate()};
    case 1: return {0, c.FirstDate()};
    case 2: return {c.FirstDate(), 0x7FFFFFFF};
    default: return {c.FirstDate(), c.SecondDate()};
    }
}

}  // namespace

void MergeDateCondition(DateCondition& into, const DateCondition& card) {
    const DateRange a = RangeOf(into), b = RangeOf(card);
    const uint32_t low = std::max(a.low, b.low), high = std::min(a.high, b.high);
    uint16_t mode;
    if (low == high) mode = 0;
    else if (high == 0x7FFFFFFF) mode = 2;
    else if (low == 0) mode = 1;
    else mode = card.GetMode() == 4 ? 4 : 3;
    into.SetMode(mode);
    if (mode == 1) {
        into.SetFirstDate(high);
        into.SetSecondDate(high);
    } else {
        into.SetFirstDate(low);
        into.SetSecondDate(high);
    }
}

void MergeQuery(Template& query, Template& card) {
    std::vector<TavrixField*> fields;
    for (TavrixField* f = card.FirstField(); f; f = card.NextField(f)) fields.push_back(f);
    for (TavrixField* f : fields) {
        const uint16_t type = f->TypeCode();
        TavrixField* existing = query.FindField(type, f->FieldNumber());
        auto move = [&] {
            card.DetachField(f);
            query.AddField(f);
        };
        switch (type) {
        case kContextConditionType:
            if (existing) query.RemoveField(existing);
            move();
            break;
        case kDateConditionType:
            if (existing)
                MergeDateCondition(*static_cast<DateCondition*>(existing), *static_cast<DateCondition*>(f));
            else
                move();
            break;
        case kLinkConditionType:
            if (existing)
                static_cast<LinkCondition*>(existing)->Targets().Union(static_cast<LinkCondition*>(f)->Targets());
            else
                move();
            break;
        case kStringConditionType:
            if (existing) {
                auto* into = static_cast<StringCondition*>(existing);
                auto* from = static_cast<StringCondition*>(f);
                into->SetMode(into->GetMode() & from->GetMode());
                for (uint32_t i = 0; i < from->GetPatternCount(); i++) into->AddPattern(from->GetPattern(i));
            } else {
                move();
            }
            break;
        default: break;
        }
    }
}

void ScrObjList::BuildQueryFromTemplate(const Template* card, const DocArray* result) {
    currentLine = 0;
    if (card) {
        if (!GetTemplate()) {
            SetTemplate(new Template(*card));
        } else {
            Template copy(*card);
            MergeQuery(*GetTemplate(), copy);
        }
    }
    SetQuery(card ? card->Area() : Area(), 0, 0);  // clears the result
    if (result) Documents().Assign(*result);
    lastCombination = 1;
    removed.reset();
    added.reset();
    built = true;
    Unsort();
    SetModified(1);
    if (owner) owner->RelayoutObject(this);
}

int ScrObjList::SetListSortFields(const ShortArray& fields) {
    currentLine = 0;
    ShortArray old(SortFields());
    DocObjList::SetSortFields(fields);
    if (!sorted) return 1;
    try {
        Unsort();
        EnsureSorted();
        if (Lines() == 0) ThrowError(kErrNoEntry);
        return 1;
    } catch (const Error&) {
        DocObjList::SetSortFields(old);
        Unsort();
        if (owner) owner->RelayoutObject(this);
        return 0;
    }
}

namespace {

// Whether doc links to key through the attribute: an array field of it
// holding key, or a link field of it whose value is key.
bool LinksTo(Doc& doc, uint16_t attribute, uint32_t key) {
    for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f)) {
        if (f->FieldNumber() != attribute) continue;
        if (f->TypeCode() == kArrayFieldType && static_cast<ArrayField*>(f)->Documents().Contains(key)) return true;
        if (f->TypeCode() == kLinkFieldType && f->GetValue() == key) return true;
    }
    return false;
}

}  // namespace

void ScrObjList::OnDocumentChanged(uint32_t document, uint16_t areaWord, std::unique_ptr<Doc>* shared) {
    if (areaWord == 0xFFFF) {
        if (pendingRebuild) {
            built = false;
            Unsort();
            pendingRebuild = false;
            if (owner) owner->RelayoutObject(this);
        }
        return;
    }
    const bool deleted = (areaWord & 0x8000) != 0;
    if (!deleted && areaWord == Area()) {
        if (!sorted) {
            built = false;
            pendingRebuild = true;
        } else if (!pendingRebuild) {
            bool concerns = Flags() == kKindDeleting;
            if (!concerns && (Flags() & kKindLink)) {
                // Read once for every list of the batch.
                std::unique_ptr<Doc> local;
                std::unique_ptr<Doc>& slot = shared ? *shared : local;
                if (!slot) {
                    try {
                        slot = std::make_unique<Doc>(Database());
                        slot->Read(document);
                    } catch (const Error&) {
                        slot.reset();
                        return;
                    }
                }
                const uint32_t key = Flags() == kKindLink ? uint32_t(-1) : holder ? holder->Number() : LinkTarget();
                concerns = LinksTo(*slot, LinkField(), key);
            }
            if (concerns || Documents().Contains(document)) {
                pendingRebuild = true;
                Refresh();
            }
        }
        return;
    }
    if ((deleted && (areaWord & 0x7FFF) == Area()) || Area() == 0xFFFF) {
        if (built && Documents().Contains(document)) {
            pendingRebuild = true;
            Documents().Remove(document);
            if (builtOnce && Documents().Count() == 0 && !IsEditable()) PostEmptied();
            Refresh();
        }
    }
}

// ---- Line texts ----

void* ScrObjList::Entry(int line) {
    if (line >= 0 && uint32_t(line) >= lines.total) Lines();
    if (line < 0 || uint32_t(line) >= lines.total) ThrowError(kErrNoEntry, line);
    return lines.Record(uint32_t(line));
}

bool ScrObjList::ShowsWeights() { return Weights() && !(Options() & kOptNoWeight); }

namespace {

// The line through the document's own form.
void WriteOwnListLine(std::unique_ptr<Doc> doc, std::string& text, uint16_t order) {
    FormDocHolder* formHolder = new FormDocHolder(doc.release(), true);
    struct Release {
        FormDocHolder* h;
        ~Release() { h->Release(); }
    } release{formHolder};
    Form form(formHolder, nullptr, nullptr);
    form.WriteListItem(text, order, nullptr);
    // A sort key that names none of the document's names shows the
    // first name rather than an empty line.
    if (text.empty() && order) form.WriteListItem(text, 0, nullptr);
}

}  // namespace

void ScrObjList::FormatLine(std::string& out, uint32_t document, uint16_t order) {
    const size_t before = out.size();
    try {
        DataBase* db = Database();
        if (!db) return;
        // A line shows short fields only: the texts stay packed on disk.
        auto doc = std::make_unique<Doc>(db);
        doc->ReadShortData(document, 1);
        std::string text;
        if (ListLineWriter writer = CurrentListLineWriter()) {
            writer(*doc, text, order);
            if (text.empty() && order) writer(*doc, text, 0);
        } else {
            WriteOwnListLine(std::move(doc), text, order);
        }
        out += text;
        if (ShowsWeights()) {
            if (const uint32_t w = Weights()->Find(document)) {
                char line[300];
                FormatResStringTo(kStringWeight, line, sizeof line, static_cast<unsigned long>(w));
                out += '\n';
                out += line;
            }
        }
    } catch (const Error&) {
        // A document that cannot be read still shows which one it is.
        if (out.size() == before) {
            char line[300];
            FormatResStringTo(kStringUnreadableLine, line, sizeof line, static_cast<unsigned long>(document));
            out += line;
        }
    }
}

std::string ScrObjList::GetLineText(int line) {
    auto* e = static_cast<uint8_t*>(Entry(line));
    uint32_t offset = 0, length = 0;
    memcpy(&offset, e, 4);
    memcpy(&length, e + 4, 4);
    if (length & 0xFFFF) {
        std::string text(length & 0xFFFF, '\0');
        lineText.Seek(offset);
        lineText.Read(text.data(), uint32_t(text.size()));
        return text;
    }
    uint16_t order = 0;
    uint32_t document = 0;
    try {
        document = DocumentAt(line, &order);
    } catch (const Error& e) {
        // The window moved to the line: it is at hand now.
        if (e.Code() != kErrBadIndex) throw;
        document = DocumentAt(line, &order);
    }
    std::string text;
    FormatLine(text, document, order);
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    e = static_cast<uint8_t*>(Entry(line));
    offset = lineText.Size();
    lineText.Seek(offset);
    if (!text.empty()) lineText.WriteBytes(text.data(), uint32_t(text.size()));
    length = uint32_t(text.size());
    memcpy(e, &offset, 4);
    memcpy(e + 4, &length, 4);
    return text;
}

void ScrObjList::ClearLineCache() {
    ForAllocatedEntries([](uint32_t, uint8_t* e) { memset(e, 0, kLineEntry); });
    lineText.Clear();
}

bool ScrObjList::IsVisited(uint32_t document) { return IsVisitedDoc(document, Area()); }
