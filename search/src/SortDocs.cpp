// SortDocs: the sort of one document list, a DocArray turned step by step into entries in the order of the sort
// fields, partial when only a window is shown.
#include "search/SortDocs.h"

#include <algorithm>
#include <vector>

#include "SortBuff.h"
#include "SortValues.h"
#include "core/Error.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"

namespace {

// Turns a document list into sorted entries a little at a time. Setup copies the list, reserves
// entries and picks a method: walking a key array from the SortHash, or reading the documents at
// once through a SortBuff tree. Each Refresh then runs one Step, filling order up or down from the
// anchor until the state is kIdle. Documents under one key gather in pending and run, and WriteKey
// places them or hands them to a nested SortDocs for the remaining fields. A failed set-up leaves
// kUnsorted, where accessors answer from listCopy. SortPartDocs pauses at a window and SortMore
// resumes from savedState.
constexpr uint32_t kLeastReadLimit = 10;
constexpr uint32_t kMostReadLimit = 100;

// A missing structure, area or field counts as ascending.
bool DescendingField(DataBase* database, uint16_t area, uint16_t field) {
    DefFields* fields = database->Structure() ? database->Structure()->FindByNumber(area) : nullptr;
    DefNumField* def = fields ? fields->FindByNumber(field) : nullptr;
    return def && (def->flags & kSortedDescending);
}

}  // namespace

SortDocs::SortDocs(const ShortArray* sortFields, DocArray* list, TermWeights* weights, DataBase* database,
                   const SortAnchor* given, uint16_t reverse)
    : SortHashUser(SortHash::Of(database)),
      list(list),
      sortFields(sortFields),
      weights(weights),
      anchor(kHeadAnchor),
      database(database) {
    try {
        Setup(given, reverse);
    } catch (const Error&) {
        // Whatever went wrong, the list is still shown: unsorted.
        nested.reset();
        // Setup may have failed halfway, so everything it could have filled is put back before the
        // plain list is built.
        array = nullptr;
        order.Clear();
        result.Clear();
        ties.Clear();
        anchor = kHeadAnchor;
        anchor.document = SortAnchor::kStart;
        listCopy.Clear();
        listBits.clear();
        try {
            if (list) database->SelectExistingDocuments(listCopy, *list);
        } catch (const Error&) {
            // If even this selection fails, the sort shows an empty list instead of throwing from
            // the constructor.
            listCopy.Clear();
        }
        state = savedState = kUnsorted;
    }
}

SortDocs::~SortDocs() {
    // The nested sort keeps pointers to nestedList and nestedSortFields, so it goes before them.
    nested.reset();
    if (array) array->CloseReaders();
}

// Chooses the method and leaves state ready for the first Step. Errors thrown here are caught by
// the constructor, which falls back to the unsorted list.
void SortDocs::Setup(const SortAnchor* given, uint16_t reverse) {
    if (given && (!list || list->Count())) {
        anchor = *given;
        anchor.reverse = reverse;
    }
    if (list && list->Count() == 0) return;
    const bool noFields = !sortFields || sortFields->Count() == 0;
    // Without a list there is nothing to order by weight or to show unsorted, so the whole
    // database is read only for a real field.
    if (!list && (noFields || sortFields->At(0) == ShortArray::kByWeight)) return;
    // One read lock of every main key for the whole set-up: the steps below
    // each ask the keys again, and a lock taken inside one already held
    // costs no call to the system.
    DataBaseReadLock keys(*database);
    if (list) {
        database->SelectExistingDocuments(listCopy, *list);
    } else {
        DocArray all;
        database->AllDocuments(all);
        database->SelectExistingDocuments(listCopy, all);
    }
    if (noFields) {
        anchor.document = SortAnchor::kStart;
        state = savedState = kUnsorted;
        return;
    }
    // The volumes that hold the documents, from the last one down, and V:
    // a fifth of the documents of the database's volumes; one lock of each
    // main key for both. The list is copied only when a volume leaves some
    // of it to the volumes before.
    uint64_t documents = 0;
    // Documents found in a later volume are subtracted, so an earlier volume is added only for
    // those still left. With a list of document 9 alone, present in the volumes at index 0 and 1,
    // only the one at index 1 is recorded. The loop still visits the remaining volumes because
    // each adds to the document total.
    DocArray remaining;
    const DocArray* rest = list ? &listCopy : nullptr;
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        MainKeyIndex* key = database->GetVolume(i)->GetMainKey();
        if (!key) continue;
        MainKeyReadLock lock(*key);
        documents += uint32_t(key->PresentSet().Count());
        if (!rest || !rest->Count() || !rest->Intersects(key->PresentSet())) continue;
        volumes.push_back(database->VolumeNumberAt(i));
        if (i == 0) continue;
        if (rest != &remaining) {
            remaining.Assign(listCopy);
            rest = &remaining;
        }
        remaining.Subtract(key->PresentSet());
    }
    std::sort(volumes.begin(), volumes.end());
    // With 30 documents the limit is 10, with 200 it is 40, with 5000 it is 100.
    readLimit = uint32_t(std::clamp<uint64_t>(documents / 5, kLeastReadLimit, kMostReadLimit));

    // One empty entry is reserved for each document. A document with several values can be placed
    // more than once, so Place may still have to add entries.
    order.Insert(0, uint32_t(listCopy.Count()));
    // A negative anchor position means the last entry: with 50 entries it becomes 49.
    anchorPosition = anchor.position < 0 ? int64_t(order.Count()) - 1 : anchor.position;
    if (!FillsDown() && anchorPosition < 0) anchorPosition = 0;
    fillPosition = anchorPosition;

    const uint16_t first = sortFields->At(0);
    SortHash* hash = Owner();
    // The key array is used for the whole database, for a list of at least readLimit documents, or
    // for a shorter one when an anchor was given and the hash reports the keys as present. Shorter
    // lists are cheaper to read document by document. Weights belong to the query and have no key
    // array.
    keyMethod = first != ShortArray::kByWeight && hash &&
                (!list || (given && hash->HasKeys(sortFields->area, first, &anchor, volumes)) ||
                 uint32_t(listCopy.Count()) >= readLimit);
    if (keyMethod) {
        FetchArray();
        BeginWalk();
    } else {
        SortByReading(reverse);
    }
    savedState = state;
}

void SortDocs::FetchArray() {
    SortHash* hash = Owner();
    if (!hash) ThrowError(kErrInternal);
    // Cleared first, so that a throw from GetCurrentKeys leaves no stale pointer behind; WalkStep
    // fetches again when array is null.
    array = nullptr;
    array = hash->GetCurrentKeys(sortFields->area, sortFields->At(0), &anchor, volumes);
}

// Bit k stands for document listBase + k. A listBitCount of 0 means that there is no bitmap,
// either because the list is empty or because its numbers lie too far apart.
void SortDocs::MakeListBits() {
    listBits.clear();
    listBitCount = 0;
    const uint32_t count = uint32_t(listCopy.Count());
    if (count == 0) return;
    const uint32_t first = listCopy.GetAt(0), last = listCopy.GetAt(count - 1);
    const uint64_t span = uint64_t(last) - first + 1;
    // At most 64 bits a document beside the few bytes the set itself takes.
    if (span > 64 * uint64_t(count) + 65536) return;
    listBase = first;
    listBitCount = uint32_t(span);
    listBits.assign((span + 63) / 64, 0);
    // With first 100, document 170 gives k = 70, which is bit 6 of word 1.
    listCopy.ForEach([&](uint32_t n) {
        const uint32_t k = n - first;
        listBits[k >> 6] |= uint64_t(1) << (k & 63);
    });
}

void SortDocs::BeginWalk() {
    // The bitmap costs a pass over the whole list: it is made once the walk
    // has asked about a sixteenth of it, so that a sort that stops after a
    // few entries never pays for it.
    listQueries = 0;
    // A list of 100000 documents waits for 6250 questions, one of 1000 for the minimum of 256.
    bitsAfter = std::max<uint32_t>(256, uint32_t(listCopy.Count()) / 16);
    state = kWalking;
    withoutValueFirst = false;
    withoutValue.Clear();
    const bool fromWalkStart = anchor.document == 0 || anchor.document == SortAnchor::kStart;
    // Filling down from the very end, the documents without a value have to be placed before the
    // walk, since they belong at the end of the list. In the other cases they follow once the walk
    // is exhausted.
    if (!FillsDown() || !fromWalkStart || !array) return;
    withoutValue.Assign(listCopy);
    withoutValue.Subtract(array->ValuedDocuments());
    if (withoutValue.Count() == 0) return;
    withoutValueFirst = true;
    // AppendStep places withoutValue first and then switches to kWalking itself.
    state = kAppending;
    readPosition = 0;
}

// Reads every listed document now and keeps the outcome in result, in the order of placing; later
// steps only copy it into order.
void SortDocs::SortByReading(uint16_t reverse) {
    const uint16_t first = sortFields->At(0);
    const bool byWeight = first == ShortArray::kByWeight;
    // The two direction flags cancel each other, and a descending field flips the outcome again:
    // fromEnd 0, reverse 1 and a descending field give an ascending walk.
    bool descending = ((anchor.fromEnd ^ reverse) & 1) != 0;
    if (!byWeight && DescendingField(database, sortFields->area, first)) descending = !descending;

    SortBuff tree;
    // The tree holds at most two records per listed document on average. Values beyond that are
    // ignored, and documents left without a record are appended after the sorted ones.
    const uint32_t limit = 2 * uint32_t(listCopy.Count());
    uint32_t records = 0;
    DocArray withoutRecord;
    for (int32_t i = 0; i < listCopy.Count(); ++i) {
        const uint32_t number = listCopy.GetAt(uint32_t(i));
        if (records >= limit) {
            withoutRecord.Insert(number);
            continue;
        }
        if (byWeight) {
            // The complement lets the highest weight come first in an ascending walk: weight 5
            // becomes FFFFFFFA and weight 3 FFFFFFFC. The bytes go in high to low because the tree
            // compares them from the left.
            const uint32_t weight = ~(weights ? weights->Find(number) : 0u);
            const uint8_t key[4] = {uint8_t(weight >> 24), uint8_t(weight >> 16), uint8_t(weight >> 8), uint8_t(weight)};
            tree.Add(key, 4, number);
            ++records;
            continue;
        }
        Doc document(database);
        document.ReadShortData(number, 1);
        if (sortFields->area != ShortArray::kAnyArea && document.Area() != sortFields->area)
            ThrowError(kErrInternal, int32_t(number));
        bool any = false;
        // Each value that yields a key makes its own record, so a document can appear under
        // several keys.
        ForEachSortValue(document, first, [&](TavrixField* f) {
            if (records >= limit) return;
            uint8_t key[kFieldKeySize + 1] = {};
            const uint32_t n = f->FormatKey(key, database->GetLanguageInfo());
            if (!n) return;
            tree.Add(key, n, number);
            ++records;
            any = true;
        });
        if (!any) withoutRecord.Insert(number);
    }
    if (records == 0) {
        // With no record at all, AppendStep gathers the whole list as one run, which WriteKey can
        // still order by the remaining fields.
        state = kAppending;
        readPosition = 0;
        return;
    }
    std::vector<SortedIdStore::Entry> sorted;
    std::vector<size_t> runStarts;  // where keys change
    if (descending) {
        tree.StartDescending();
    } else {
        tree.StartAscending();
    }
    uint32_t value;
    uint16_t crc;
    int changed;
    while (descending ? tree.NextDescending(value, crc, changed) : tree.NextAscending(value, crc, changed)) {
        if (changed) runStarts.push_back(sorted.size());
        sorted.push_back({value, first == kNameField ? crc : uint16_t(0)});
    }
    const bool moreFields = sortFields->Count() > 1;
    if (moreFields) {
        // Every run of equal keys in the order of the remaining fields,
        // from the last run back so that the earlier places hold.
        runStarts.push_back(sorted.size());
        for (size_t k = runStarts.size() - 1; k-- > 0;)
            if (runStarts[k + 1] - runStarts[k] >= 2) ReorderRun(sorted, runStarts[k], runStarts[k + 1]);
    }
    const size_t tail = sorted.size();
    withoutRecord.ForEach([&](uint32_t n) { sorted.push_back({n, 0}); });
    if (moreFields && sorted.size() - tail >= 2) ReorderRun(sorted, tail, sorted.size());
    // Filling from the end of the list, the documents without a value are
    // placed first: they belong at its end.
    if (FillsDown()) std::rotate(sorted.begin(), sorted.begin() + std::ptrdiff_t(tail), sorted.end());
    for (const SortedIdStore::Entry& e : sorted) result.Append(e.document, e.tag);
    state = kPlacingResult;
    readPosition = 0;
}

// Replaces one run by the same documents in the order of the remaining fields, running a nested
// sort to its end. The nested sort works with the tail of the fields and may reorder runs of its
// own the same way. The replacement can differ in length from the run, so positions behind it may
// move.
void SortDocs::ReorderRun(std::vector<SortedIdStore::Entry>& sorted, size_t from, size_t to) {
    DocArray members;
    for (size_t i = from; i < to; ++i) members.Insert(sorted[i].document);
    ShortArray tail;
    tail.TailOf(*sortFields);
    SortDocs inner(&tail, &members, weights, database, nullptr, 0);
    while (inner.State() != kIdle && inner.State() != kUnsorted) inner.Refresh();
    // The run shares one key and therefore one tag, which the nested sort knows nothing about.
    const uint16_t tag = sorted[from].tag;
    std::vector<SortedIdStore::Entry> ordered;
    for (uint32_t i = 0; i < inner.Count(); ++i)
        if (const uint32_t n = inner.PlacedAt(i)) ordered.push_back({n, tag});
    sorted.erase(sorted.begin() + std::ptrdiff_t(from), sorted.begin() + std::ptrdiff_t(to));
    sorted.insert(sorted.begin() + std::ptrdiff_t(from), ordered.begin(), ordered.end());
}

// --- Entries ---

uint32_t SortDocs::Count() const {
    // Both states are tested because a partial sort can show kIdle while savedState holds the real
    // state.
    if (state == kUnsorted || savedState == kUnsorted) return uint32_t(listCopy.Count());
    return order.Count();
}

// Returns 0 for an entry that is still empty as well as for a position beyond the end, without
// advancing the sort.
uint32_t SortDocs::PlacedAt(uint32_t position) {
    if (state == kUnsorted || savedState == kUnsorted)
        return position < uint32_t(listCopy.Count()) ? listCopy.GetAt(position) : 0;
    return position < order.Count() ? order.At(position).document : 0;
}

uint16_t SortDocs::GetAt(uint32_t position) {
    if (state == kUnsorted || savedState == kUnsorted) {
        if (position >= uint32_t(listCopy.Count())) ThrowError(kErrBounds, int32_t(position));
        return 0;
    }
    return order.At(position).tag;
}

// Keeps every stored position on its entry after entries were added or removed in front. For
// lastPlaced and beforeLast a negative value means none, so it must not be shifted.
void SortDocs::ShiftPositions(int64_t n) {
    anchorPosition += n;
    fillPosition += n;
    if (lastPlaced >= 0) lastPlaced += n;
    if (beforeLast >= 0) beforeLast += n;
    for (uint32_t i = 0; i < ties.Count(); ++i) {
        const TieGroupStore::Group g = ties.At(i);
        ties.Set(i, uint32_t(int64_t(g.first) + n), g.length);
    }
}

void SortDocs::Insert(uint32_t n) {
    // Growing in front moves all existing entries, growing at the end moves none.
    if (FillsDown()) {
        order.Insert(0, n);
        ShiftPositions(n);
    } else {
        order.Insert(-1, n);
    }
}

void SortDocs::Remove(uint32_t position, uint32_t n) {
    if (position > order.Count()) ThrowError(kErrBounds, int32_t(position));
    order.Remove(position, n);
}

// Writes one entry at the fill position and moves on by one in the fill direction. If the reserved
// entries are used up, it grows order first: filling down at -1 inserts one entry in front, and
// the shift brings the fill position back to 0.
void SortDocs::Place(uint32_t document, uint16_t tag) {
    if (FillsDown()) {
        if (fillPosition < 0) Insert(uint32_t(-fillPosition));
    } else if (fillPosition >= int64_t(order.Count())) {
        Insert(uint32_t(fillPosition - int64_t(order.Count()) + 1));
    }
    order.Set(uint32_t(fillPosition), document, tag);
    placed.Insert(document);
    // FinalSpan and GetSortedRange count only up to the entry before the newest one while the sort
    // goes on.
    beforeLast = lastPlaced;
    lastPlaced = fillPosition;
    ++placedCount;
    fillPosition += FillsDown() ? -1 : 1;
}

// Ends the current key: pendingDocument is the first document found under it and run holds the
// others. On return both are free for the next key, even when a nested sort still has to order
// this one.
void SortDocs::WriteKey() {
    if (!pending) return;
    pending = false;
    if (run.Count() == 0) {
        Place(pendingDocument, pendingTag);
        return;
    }
    // Nothing is placed yet; Step gives NestedStep precedence until the nested sort has delivered,
    // so keys stay in order.
    if (sortFields->Count() > 1) {
        // The key's documents in the order of the remaining fields.
        nestedList = std::make_unique<DocArray>(run);
        nestedList->Insert(pendingDocument);
        run.Clear();
        nestedSortFields = std::make_unique<ShortArray>();
        nestedSortFields->TailOf(*sortFields);
        nestedTag = pendingTag;
        nested = std::make_unique<SortDocs>(nestedSortFields.get(), nestedList.get(), weights, database,
                                            nullptr, 0);
        return;
    }
    // One field: the run in number order as the positions go, the pending
    // document last.
    const uint32_t n = uint32_t(run.Count()) + 1;
    std::vector<uint32_t> members;
    run.ForEach([&](uint32_t d) { members.push_back(d); });
    if (FillsDown()) std::reverse(members.begin(), members.end());
    const int64_t start = fillPosition;
    for (uint32_t d : members) Place(d, 0);
    Place(pendingDocument, pendingTag);
    // Filling down from 10 with run {4, 9} and pending 7 puts 9 at 10, 4 at 9 and 7 at 8, and the
    // group is {8, 3}. The low end is taken after placing, because Place may have shifted the
    // positions.
    ties.Append(uint32_t(FillsDown() ? fillPosition + 1 : start), n);
    run.Clear();
}

// Advances the nested sort by one step per call and places all its documents in the call that sees
// it end. Returns true when it used up the step, so that the caller does no other work.
bool SortDocs::NestedStep() {
    if (!nested) return false;
    if (nested->State() != kIdle && nested->State() != kUnsorted) {
        nested->Refresh();
        if (nested->State() != kIdle && nested->State() != kUnsorted) return true;
    }
    const uint32_t n = nested->Count();
    std::vector<uint32_t> members;
    for (uint32_t i = 0; i < n; ++i)
        if (const uint32_t d = nested->PlacedAt(i)) members.push_back(d);
    // The nested list runs from its head, so filling down takes it backwards to end up in the same
    // order by position.
    if (FillsDown()) std::reverse(members.begin(), members.end());
    const int64_t start = fillPosition;
    for (uint32_t d : members) Place(d, nestedTag);
    const int64_t low = FillsDown() ? fillPosition + 1 : start;
    TieGroupStore& inner = nested->TieGroups();
    for (uint32_t i = 0; i < inner.Count(); ++i) {
        // Groups of the nested sort count from its own start: with low 8, a group {1, 2} becomes
        // {9, 2}.
        const TieGroupStore::Group g = inner.At(i);
        ties.Append(uint32_t(low + g.first), g.length);
    }
    nested.reset();
    nestedList.reset();
    nestedSortFields.reset();
    return true;
}

void SortDocs::Finish() {
    // The reserved entries left empty beyond the fill position go.
    if (FillsDown()) {
        int64_t low = fillPosition;
        while (low >= 0 && order.At(uint32_t(low)).document == 0) --low;
        // With entries 0 to 4 empty and the fill position at 4, low ends at -1 and five entries
        // go. What lies behind moves forward, hence the shift; removal above an upward fill moves
        // no stored position.
        const int64_t n = fillPosition - low;
        if (n > 0) {
            Remove(uint32_t(low + 1), uint32_t(n));
            ShiftPositions(-n);
        }
    } else {
        int64_t high = fillPosition;
        while (high < int64_t(order.Count()) && order.At(uint32_t(high)).document == 0) ++high;
        if (high > fillPosition) Remove(uint32_t(fillPosition), uint32_t(high - fillPosition));
    }
    state = kIdle;
}

// --- Steps ---

void SortDocs::WalkStep() {
    // DropArray may have cleared the pointer between steps; the walk goes on at the same
    // readPosition.
    if (!array) FetchArray();
    array->Fill(readPosition);
    if (readPosition >= array->Count()) {
        // The index is exhausted: the listed documents it lacks follow.
        WriteKey();
        // WriteKey may have started a nested sort, which Step finishes before the first
        // AppendStep.
        state = kAppending;
        readPosition = 0;
        return;
    }
    const SortedIdStore::Entry entry = array->EntryAt(readPosition);
    // True when the entry has the same key as the one before it; otherwise the collected key is
    // complete and gets written.
    const bool continues = array->ContinuesRun(readPosition);
    ++readPosition;
    if (!continues) {
        // A document whose entries follow each other directly, alone
        // under the earlier key, is listed once, under the later one.
        if (pending && run.Count() == 0 && pendingDocument == entry.document) {
            pendingTag = entry.tag;
            return;
        }
        WriteKey();
    }
    // This test comes after the key change was handled, so that an entry outside the list still
    // closes the run of the key before it.
    if (!Listed(entry.document)) return;
    if (!pending) {
        pending = true;
        pendingDocument = entry.document;
        pendingTag = entry.tag;
    } else if (entry.document != pendingDocument) {
        run.Insert(entry.document);
    }
}

// Collects one document per call, leaving out those already placed, until the source is exhausted.
// They form a single run with tag 0, as if they shared one key, so WriteKey orders them by the
// remaining fields or by number.
void SortDocs::AppendStep() {
    const DocArray& source = withoutValueFirst ? withoutValue : listCopy;
    while (readPosition < uint32_t(source.Count())) {
        const uint32_t number = source.GetAt(readPosition++);
        if (placed.Contains(number)) continue;
        if (!pending) {
            pending = true;
            pendingDocument = number;
            pendingTag = 0;
            state = kAppendingMore;
        } else {
            run.Insert(number);
        }
        return;
    }
    // The next call finds nothing pending and moves on, after a nested sort started here has
    // finished.
    if (pending) {
        WriteKey();
        return;
    }
    // The documents without a value are in place, so the walk over the keys begins at its first
    // entry.
    if (withoutValueFirst) {
        withoutValueFirst = false;
        withoutValue.Clear();
        state = kWalking;
        readPosition = 0;
        return;
    }
    Finish();
}

void SortDocs::Step() {
    if (state == kIdle || state == kUnsorted) return;
    // A running nested sort owns the fill position; another step now would place later keys ahead
    // of its documents.
    if (NestedStep()) return;
    switch (state) {
        case kWalking:
            WalkStep();
            break;
        case kPlacingResult:
            if (readPosition < result.Count()) {
                const SortedIdStore::Entry e = result.At(readPosition++);
                Place(e.document, e.tag);
            } else {
                Finish();
            }
            break;
        case kAppending:
        case kAppendingMore:
            AppendStep();
            break;
        default:
            break;
    }
}

// Here savedState simply follows state; the two part only when a partial sort pauses.
int SortDocs::Refresh() {
    Step();
    savedState = state;
    return state;
}

// Steps the sort until the document at the position is settled: its neighbour in the fill
// direction is filled too, it stands at the edge, or the sort is idle. Filling up, position 5
// waits for entry 6. Positions beyond the end give 0.
uint32_t SortDocs::GetDocument(uint32_t position) {
    if (state == kUnsorted || savedState == kUnsorted) return PlacedAt(position);
    if (position >= Count()) return 0;
    Refresh();
    for (;;) {
        // Checked again in each round, because Finish may have removed empty entries.
        if (position >= Count()) return 0;
        const uint32_t document = order.At(position).document;
        if (document) {
            const bool edge = FillsDown() ? position == 0 : position + 1 == Count();
            if (edge || order.At(FillsDown() ? position - 1 : position + 1).document) return document;
        }
        if (state == kIdle) {
            if (!document) ThrowError(kErrInternal, int32_t(position));
            return document;
        }
        Refresh();
    }
}

// Starts placing again, from a new anchor if one is given, and drops a half-collected key and a
// nested sort. The new start position comes from the present size of order, not from that of the
// list.
void SortDocs::Reset(const SortAnchor* given) {
    withoutValueFirst = false;
    nested.reset();
    nestedList.reset();
    nestedSortFields.reset();
    pending = false;
    run.Clear();
    readPosition = 0;
    placedCount = 0;
    lastPlaced = beforeLast = -1;
    if (given) anchor = *given;
    if (state == kUnsorted || savedState == kUnsorted || !sortFields || !sortFields->Count()) return;
    anchorPosition = anchor.position < 0 ? int64_t(order.Count()) - 1 : anchor.position;
    if (!FillsDown() && anchorPosition < 0) anchorPosition = 0;
    fillPosition = anchorPosition;
    if (sortFields->At(0) == ShortArray::kByWeight) {
        // A weight sort has no key array to walk, so the result kept from reading is placed again.
        state = savedState = result.Count() ? kPlacingResult : kAppending;
        return;
    }
    // From here on a field sort walks the key array, even if Setup had read the documents.
    keyMethod = true;
    FetchArray();
    BeginWalk();
    savedState = state;
}

void SortDocs::DropArray() { array = nullptr; }

// A null argument gives 0, even while no array is held.
int SortDocs::UsesArray(SArray* a) { return a && a == array; }

// Entries from the anchor to the one before the newest, both included: anchor 49 and beforeLast 45
// give 5. With fewer than two placed it is the number placed.
uint32_t SortDocs::FinalSpan() const {
    if (placedCount < 2) return placedCount;
    const int64_t span = beforeLast > anchorPosition ? beforeLast - anchorPosition : anchorPosition - beforeLast;
    return uint32_t(span + 1);
}

// Reports the sorted stretch from the anchor to its far end, so filling down gives a first that is
// greater than last, such as 49 and 45.
int SortDocs::GetSortedRange(int32_t& first, int32_t& last) {
    const uint32_t count = Count();
    if (state == kUnsorted || savedState == kUnsorted) {
        first = 0;
        last = int32_t(count) - 1;
        return kAllSorted;
    }
    const bool finished = state == kIdle && savedState == kIdle;
    // The newest entry counts once the sort has finished or when it is the only one; with nothing
    // placed the stretch is the anchor alone.
    const int64_t end = finished || placedCount < 2 ? (placedCount ? lastPlaced : anchorPosition) : beforeLast;
    // The sort counts as complete only if it began at one end of the list and reached the other.
    if (finished && ((!FillsDown() && anchor.position == 0 && end >= int64_t(count) - 1) ||
                     (FillsDown() && anchor.position == -1 && end <= 0))) {
        first = 0;
        last = int32_t(count) - 1;
        return kAllSorted;
    }
    auto clamp = [&](int64_t v) {
        // An empty list gives -1 here, which the next line turns into 0.
        if (v > int64_t(count) - 1) v = int64_t(count) - 1;
        return int32_t(v < 0 ? 0 : v);
    };
    first = clamp(anchorPosition);
    last = clamp(end);
    return state;
}

// Continues a sort that its window paused: state is kIdle while savedState still names the step to
// go on with. A finished or unsorted one is left alone.
void SortDocs::SortMore() {
    if (state != kIdle || savedState == kIdle || savedState == kUnsorted) return;
    // The walk can go on only with its array and open readers; if either is lacking, the keys are
    // fetched anew.
    if (savedState == kWalking && (!array || !array->OpenReaders())) {
        if (array && Owner()) Owner()->Release();
        FetchArray();
    }
    const uint32_t span = FinalSpan();
    // The window has to pass the span already placed, or the next Refresh would pause again after
    // one step. With window and step of 50 and a span of 120 it grows to 150.
    if (window) {
        while (window <= span) window += windowStep;
    }
    state = savedState;
}

// --- Partial sorts ---

SortPartDocs::SortPartDocs(const ShortArray* sortFields, DocArray* list, TermWeights* weights,
                           DataBase* database, const SortAnchor* anchor, uint16_t reverse)
    : SortDocs(sortFields, list, weights, database, anchor, reverse) {
    // When the documents were read at once, the order is already known, so the window is made wide
    // enough to place all of it without a pause.
    window = state == kPlacingResult ? ResultCount() + 1 : kWindow;
    windowStep = kWindow;
}

void SortPartDocs::Insert(uint32_t n) {
    SortDocs::Insert(n);
    // GetDocument needs this count to follow its row when entries appear in front of it.
    if (FillsDown()) addedInFront += n;
}

int SortPartDocs::Refresh() {
    if (state == kIdle || state == kUnsorted) return state;
    // Counted per step, since GetDocument adds it to the row after each Refresh.
    addedInFront = 0;
    Step();
    savedState = state;
    // Only state becomes kIdle at the window; savedState was stored just before and lets SortMore
    // resume.
    if (state == kUnsorted || (state != kIdle && FinalSpan() > window)) state = kIdle;
    return state;
}

// Returns the document as soon as the row is filled, without waiting for its neighbour, and throws
// for a row out of range.
uint32_t SortPartDocs::GetDocument(uint32_t row) {
    for (;;) {
        if (row >= Count()) ThrowError(kErrBounds, int32_t(row));
        if (const uint32_t document = PlacedAt(row)) return document;
        // A paused or finished sort would never fill the row, so the loop has to end here.
        if (state == kIdle || state == kUnsorted) ThrowError(kErrInternal, int32_t(row));
        Refresh();
        // Two entries inserted in front turn row 3 into row 5.
        row += addedInFront;
    }
}

void SortPartDocs::Reset(const SortAnchor* anchor) {
    SortDocs::Reset(anchor);
    // A window widened by SortMore goes back to its first size.
    window = kWindow;
    windowStep = kWindow;
}
