// "ListIterator": a cursor over a list's documents in the list's order.
#include "ListParts.h"
#include "ScriptValues.h"
#include "database/app/DataBase.h"
#include "script/ScriptErrors.h"
#include "scriptlib/DocList.h"
#include "search/FindByPrefix.h"
#include "search/SortDocs.h"

namespace {

// Moves a cursor over a list's documents for scripts. The place is kept as an anchor, the end it
// counts from, and a distance from that end; Index turns the two into an index from the start.
// EnsureSort builds a sorter on demand when the list's order needs one, and otherwise the list's
// own set is read directly. A change of anchor drops the sorter, so code that reads by position
// calls EnsureSort again first.
const char kIteratorNames[] =
    "absolute\0first\0last\0next\0prev\0afterLast\0isAfterLast\0beforeFirst\0isBeforeFirst\0numDoc\0weight\0CRC\0"
    "byName\0getAbsolutePos\0";
// The values follow the order of kIteratorNames, counted from 1, because FindMember returns a
// name's position as its id. CallMethod also takes the first and last of them as the bounds of its
// own range.
enum : int32_t {
    kIdAbsolute = 1,
    kIdFirst,
    kIdLast,
    kIdNext,
    kIdPrev,
    kIdAfterLast,
    kIdIsAfterLast,
    kIdBeforeFirst,
    kIdIsBeforeFirst,
    kIdNumDoc,
    kIdWeight,
    kIdCrc,
    kIdByName,
    kIdGetAbsolutePos,
};

void ConstructIterator(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    DocList* list = ListOf(args.Get(0));
    if (!list) ThrowError(kErrCannotCast);
    args.SetInstance(new DocListIterator(*list));
}

ValObj* MakeIteratorClass(const char* name) { return new ClassObj(ConstructIterator, name); }

}  // namespace

ClassGlobal ListIteratorClass("ListIterator", MakeIteratorClass);

DocListIterator::DocListIterator(DocList& list) : ValObj(ListIteratorClass.GetClass()), list(list) { list.AddRef(); }

DocListIterator::~DocListIterator() {
    // Members are destroyed in reverse order of declaration, so without this reset order and
    // weights would be freed while the sorter made from their pointers still existed.
    sorter.reset();
    list.Release();
}

bool DocListIterator::EnsureSort() {
    if (sorter) return true;
    const DocArray& documents = list.Docs();
    if (documents.Count() == 0) return false;
    // True without a sorter means that the set's own order serves; Count and At then read
    // list.Set().
    if (!list.NeedsSort()) return true;
    order = std::make_unique<ShortArray>(list.Order());
    order->area = list.Area();
    weights = list.Weights() ? std::make_unique<TermWeights>(*list.Weights()) : nullptr;
    window = anchor == 0 ? kHeadAnchor : kTailAnchor;
    // The sorter copies the documents it sorts while it is made.
    sorter = std::make_unique<SortDocs>(order.get(), const_cast<DocArray*>(&documents), weights.get(),
                                        list.Database(), &window, 0);
    sorter->Refresh();
    return true;
}

uint32_t DocListIterator::Count() const { return sorter ? sorter->Count() : uint32_t(list.Set().Count()); }

// With 10 documents and anchor 1, position 0 gives index 9 and position 2 gives index 7.
int32_t DocListIterator::Index() const { return anchor == 0 ? position : int32_t(Count()) - position - 1; }

uint32_t DocListIterator::At(int32_t i) {
    if (i < 0) return 0;
    if (!sorter) return uint32_t(i) < uint32_t(list.Set().Count()) ? list.Set().GetAt(uint32_t(i)) : 0;
    return SorterDocumentAt(*sorter, uint32_t(i));
}

uint32_t DocListIterator::Current() {
    if (!EnsureSort()) return 0;
    return At(Index());
}

// Counted from the end, position -1 lies just past the last document, so this test and
// IsBeforeFirst trade conditions when the anchor changes.
bool DocListIterator::IsAfterLast() const { return anchor == 1 ? position == -1 : position >= int32_t(Count()); }

bool DocListIterator::IsBeforeFirst() const { return anchor == 0 ? position == -1 : position >= int32_t(Count()); }

// A sorter is made for one end, so it can't outlive a change of anchor. position is not converted,
// so the callers set it for the new end afterwards.
void DocListIterator::SetAnchor(int32_t newAnchor) {
    if (newAnchor != anchor) sorter.reset();
    anchor = newAnchor;
}

void DocListIterator::SortedRange(int32_t& lo, int32_t& hi) {
    lo = 0;
    hi = int32_t(Count()) - 1;
    // Without a sorter the whole range of indexes counts as final.
    if (!sorter) return;
    sorter->GetSortedRange(lo, hi);
    if (lo == -1) {
        lo = hi;
        hi = int32_t(Count());
    }
    if (lo > hi) std::swap(lo, hi);
}

bool DocListIterator::Absolute(int32_t n) {
    EnsureSort();
    const int32_t count = int32_t(Count());
    // n counts from 1. A number out of range leaves both anchor and position as they were.
    if (n < 1 || n > count) return false;
    if (!sorter) {
        SetAnchor(0);
        position = n - 1;
        return true;
    }
    int32_t lo = 0, hi = 0;
    SortedRange(lo, hi);
    if (!(lo < n && n - 1 < hi)) {
        if (anchor == 1 && n - 1 < lo - n + 1) {
            SetAnchor(0);
        } else if (anchor == 0 && n - hi - 1 > count - n + 1) {
            SetAnchor(1);
        }
    }
    // For n = 3 of 10 documents, position becomes 2 from the start or 7 from the end, and Index
    // gives 2 either way.
    position = anchor == 0 ? n - 1 : count - n;
    return true;
}

bool DocListIterator::ByName(const char* name, uint32_t after) {
    const DocArray& documents = list.Docs();
    const uint32_t found = FindByPrefix(*list.Database(), name, list.Area(), &documents, after, nullptr);
    // Without a match the cursor stays where it was.
    if (!found) return false;
    EnsureSort();
    if (!sorter) {
        for (uint32_t k = 0; k < uint32_t(documents.Count()); ++k)
            if (documents.GetAt(k) == found) {
                SetAnchor(0);
                position = int32_t(k);
                break;
            }
        return true;
    }
    int32_t lo = 0, hi = 0;
    SortedRange(lo, hi);
    const int32_t count = int32_t(Count());
    for (int32_t k = lo; k <= hi && k < count; ++k)
        if (sorter->PlacedAt(uint32_t(k)) == found) {
            position = anchor == 0 ? k : count - k - 1;
            return true;
        }
    // The document is not in the final range, so walk to it from the start. Current makes a new
    // sorter if SetAnchor dropped the old one, and the walk stops at the latest just past the last
    // document.
    SetAnchor(0);
    position = 0;
    while (!IsAfterLast() && Current() != found) ++position;
    return true;
}

int32_t DocListIterator::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kIteratorNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void DocListIterator::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void DocListIterator::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id != kIdNumDoc && id != kIdWeight && id != kIdCrc) {
        ValObj::GetMember(id, out);
        return;
    }
    // An empty list or a cursor off either end leaves the value undefined.
    if (!EnsureSort() || IsBeforeFirst() || IsAfterLast()) return;
    const uint32_t d = Current();
    if (id == kIdNumDoc) {
        out.SetInt(int32_t(d));
    } else if (id == kIdWeight) {
        const TermWeights* w = list.Weights();
        out.SetInt(d && w ? int32_t(w->Find(d)) : 0);
    } else if (sorter) {
        out.SetInt(sorter->GetAt(uint32_t(Index())));
    }
}

void DocListIterator::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdAbsolute || id > kIdGetAbsolutePos) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdAbsolute:
        result.SetBool(Absolute(args.GetInt(0)));
        break;
    case kIdFirst:
    case kIdLast: {
        const bool any = list.Docs().Count() > 0;
        if (any) {
            // Position 0 is the first document seen from either end, so choosing the anchor is
            // enough. No sorting is done here; it waits until a member is read or the cursor
            // moves.
            SetAnchor(id == kIdFirst ? 0 : 1);
            position = 0;
        }
        result.SetBool(any);
        break;
    }
    case kIdNext:
    case kIdPrev: {
        if (!EnsureSort()) {
            result.SetBool(0);
            break;
        }
        // Next adds 1 when counting from the start and subtracts 1 when counting from the end;
        // Prev does the reverse.
        const int32_t step = (id == kIdNext) == (anchor == 0) ? 1 : -1;
        // A cursor already off the end it is heading for stays put.
        if (!(id == kIdNext ? IsAfterLast() : IsBeforeFirst())) position += step;
        // True tells that the cursor is now off that end, not that it reached a document.
        result.SetBool(id == kIdNext ? IsAfterLast() : IsBeforeFirst());
        break;
    }
    case kIdAfterLast:
    case kIdBeforeFirst:
        SetAnchor(id == kIdAfterLast ? 1 : 0);
        // One step outside the chosen end: past the last document for anchor 1, before the first
        // for anchor 0.
        position = -1;
        break;
    case kIdIsAfterLast:
    case kIdIsBeforeFirst:
        EnsureSort();
        result.SetBool(id == kIdIsAfterLast ? IsAfterLast() : IsBeforeFirst());
        break;
    case kIdNumDoc:
    case kIdWeight:
    case kIdCrc:
        result.SetBool(0);
        break;
    case kIdByName: {
        OwnedString name = TextArg(args, 0);
        int32_t after = 0;
        if (args.Count() > 1 && !args.Get(1).GetInt(after)) ThrowError(kErrCannotCast);
        result.SetBool(ByName(name.get(), uint32_t(after)));
        break;
    }
    case kIdGetAbsolutePos:
        EnsureSort();
        result.SetInt(Index());
        break;
    default:
        break;
    }
    ReturnValue(ex, result);
}
