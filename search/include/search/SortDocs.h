// The sort of one document list: a DocArray (ordered by number) turned,
// step by step, into a sequence of entries {document, tag} ordered by the
// values of the sort fields, or by weight.
//
// Two methods: the key array of the first field (search/SortKeys.h), walked
// one entry per step, for long lists and wherever an anchor finds a
// complete array; and, for lists shorter than V (a fifth of the documents
// of the volumes concerned, clamped to [10, 100]) and for weights, the
// documents read one by one into a record tree (SortBuff.h) in the
// constructor and then placed one entry per step. A document with several
// values of the field is listed once under each value; documents without a
// value come last. Runs of equal first values are ordered by the remaining
// fields through a nested sort.
//
// States: 0 idle (finished, or a partial sort paused: the real state is the
// saved state), 1 walking the key array, 2 placing the record tree's
// result, 3 and 4 appending documents without a key, 5 unsorted (no sort
// field: positions map straight to the list in number order).
// GetSortedRange answers 6 when every position is final.
//
// Positions fill upwards from the anchor's position, or downwards from it
// when the anchor fills from the end; empty entries are reserved as needed
// and those left over are removed when the sort finishes.
//
// `SortPartDocs` stops as soon as the final range spans more than its
// window (10 entries, widened by 10 at each SortMore). `SortPartUser` is
// the mix-in of the lists that show a partial sort: it converts the final
// range into rows, finds the current document and re-anchors the sort when
// the user scrolls far.
//
// Errors: 600 for a field set of another area, an anchor the key walk does
// not meet, or an entry asked of a sort that stopped without filling it;
// 604 for a position past the count; 609 for a value of 256 bytes or more;
// 652. An error while the constructor sets the sort up leaves it unsorted
// (state 5). One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/fields/ShortArray.h"
#include "database/fields/TermWeights.h"
#include "search/SortKeys.h"
#include "search/SortStores.h"

class SortDocs : public SortHashUser {
public:
    enum State : int {
        kIdle = 0,
        kWalking = 1,
        kPlacingResult = 2,
        kAppending = 3,
        kAppendingMore = 4,
        kUnsorted = 5,
        kAllSorted = 6,
    };

    // Sort fields and weights stay the caller's and must outlive the sort;
    // list is read only here (its existing documents are copied); anchor is
    // copied (null: the head anchor, and reverse then turns only the record
    // tree's order). list null: every document.
    SortDocs(const ShortArray* sortFields, DocArray* list, TermWeights* weights, DataBase* database,
             const SortAnchor* anchor, uint16_t reverse);
    ~SortDocs() override;

    void DropArray() override;
    int UsesArray(SArray* array) override;
    // Reserves n empty entries: at the end, or at the start when the anchor
    // fills from the end.
    virtual void Insert(uint32_t n);
    // Errors: 604.
    virtual void Remove(uint32_t position, uint32_t n);
    // The document at a position, sorting on until the key it belongs to is
    // complete; 0 at or past the count. Errors: 600 when the sort stopped
    // without filling it.
    virtual uint32_t GetDocument(uint32_t position);
    // One step; answers the state.
    virtual int Refresh();
    // Restarts the key walk (anchor null: the one in force); the order
    // built so far is kept.
    virtual void Reset(const SortAnchor* anchor);

    // The tag of an entry. Errors: 604.
    uint16_t GetAt(uint32_t position);
    // The final range: first the anchor's position, last the position of
    // the entry placed before the last one placed, both within the count;
    // answers the state, or kAllSorted with 0 and count - 1 when every
    // position is final.
    int GetSortedRange(int32_t& first, int32_t& last);
    // A paused partial sort runs on until 10 more entries are final.
    void SortMore();

    int State() const { return state; }
    int SavedState() const { return savedState; }
    // Entries of the sorted order (the list's documents in state 5).
    uint32_t Count() const;
    const SortAnchor& Anchor() const { return anchor; }
    bool UsesKeyArray() const { return keyMethod; }
    // V: how long a list must be to be sorted through the key array.
    uint32_t ReadLimit() const { return readLimit; }
    // The documents sorted: the list's that exist.
    const DocArray& Documents() const { return listCopy; }
    // The document at a position if placed there, else 0 (no sorting).
    uint32_t PlacedAt(uint32_t position);
    TieGroupStore& TieGroups() { return ties; }

protected:
    // One step, by state.
    void Step();
    // Final entries of the current range.
    uint32_t FinalSpan() const;
    bool FillsDown() const { return anchor.fromEnd != 0; }

    uint32_t ResultCount() const { return result.Count(); }

    int state = kIdle;
    int savedState = kIdle;
    uint32_t window = 0;      // partial sorts: stop past this many final entries (0: never)
    uint32_t windowStep = 10;

private:
    void Setup(const SortAnchor* given, uint16_t reverse);
    void SortByReading(uint16_t reverse);
    // Reorders the entries [from, to) of result by the tail fields.
    void ReorderRun(std::vector<SortedIdStore::Entry>& result, size_t from, size_t to);
    void FetchArray();
    // The key walk from its start; a sort that fills from the end of the
    // list first places the documents without a value, which belong there.
    void BeginWalk();
    void WalkStep();
    void AppendStep();
    // Writes the key held: the run and the pending document.
    void WriteKey();
    // Places one entry at the fill position.
    void Place(uint32_t document, uint16_t tag);
    void Finish();
    // The nested sort of a run, stepped; true while it runs.
    bool NestedStep();
    void ShiftPositions(int64_t n);
    // Whether the sort lists document n: the walk asks it of every entry
    // of the key array, so a plain bitmap answers, once the walk has gone
    // far, when the list's numbers lie close enough together.
    bool Listed(uint32_t n) {
        if (listBits.empty()) {
            if (++listQueries == bitsAfter) MakeListBits();
            if (listBits.empty()) return listCopy.ContainsCached(n) != 0;
        }
        const uint32_t k = n - listBase;
        return k < listBitCount && (listBits[k >> 6] >> (k & 63) & 1);
    }
    void MakeListBits();

    DocArray* list;                  // not owned; read by the constructor only
    DocArray listCopy;               // the listed documents that exist
    std::vector<uint64_t> listBits;  // listCopy from listBase on, when made
    uint32_t listBase = 0;
    uint32_t listBitCount = 0;
    uint32_t listQueries = 0;        // Listed without the bitmap since the walk began
    uint32_t bitsAfter = 256;        // the query that makes the bitmap
    const ShortArray* sortFields; // not owned
    TieGroupStore ties;              // runs of equal keys in the sorted order
    SortedIdStore order;             // entry 0 is list position 0
    DocArray placed;                 // documents placed so far
    // Progress, cleared by Reset.
    int64_t fillPosition = 0;        // where the next entry goes
    uint32_t placedCount = 0;        // entries placed since the start
    int64_t lastPlaced = -1, beforeLast = -1;
    uint32_t readPosition = 0;       // in the key array or the record tree's result
    bool pending = false;
    uint32_t pendingDocument = 0;
    uint16_t pendingTag = 0;
    DocArray run;                    // further documents of the pending key
    DocArray withoutValue;           // placed before the walk when filling from the end
    bool withoutValueFirst = false;  // appending those, the walk to follow
    SortedIdStore result;            // the record tree's order
    std::unique_ptr<SortDocs> nested;
    std::unique_ptr<ShortArray> nestedSortFields;
    std::unique_ptr<DocArray> nestedList;
    uint16_t nestedTag = 0;          // the tag of the nested run's key
    int64_t anchorPosition = 0;      // the anchor's position, resolved
    SArray* array = nullptr;         // owned by the SortHash
    TermWeights* weights;            // not owned
    SortAnchor anchor;
    DataBase* database;
    SortVolumes volumes;             // of the documents sorted
    bool keyMethod = false;
    uint32_t readLimit = 10;
};

class SortPartDocs : public SortDocs {
public:
    static constexpr uint32_t kWindow = 10;

    SortPartDocs(const ShortArray* sortFields, DocArray* list, TermWeights* weights, DataBase* database,
                 const SortAnchor* anchor, uint16_t reverse);

    // The document of a row, sorting on until the entry holds one. Errors:
    // 604 past the end, 600 when the sort stopped without filling it.
    uint32_t GetDocument(uint32_t row) override;
    // One step; stops the sort (state 0) once the final range spans more
    // than the window, or in state 5.
    int Refresh() override;
    void Reset(const SortAnchor* anchor) override;

    uint32_t Window() const { return window; }

protected:
    void Insert(uint32_t n) override;

private:
    uint32_t addedInFront = 0;  // entries the current step inserted at the start
};

// What a list that shows a partial sort keeps for it.
struct SortListPositions {
    int32_t scrollOffset = 0;      // of the sorted window
    int32_t firstVisible = 0;      // rows
    int32_t lastVisible = 0;
    int32_t pendingRefresh = 0;
    uint32_t currentDocument = 0;  // the list's current document, 0 none
};

class SortPartUser {
public:
    SortPartUser() = default;
    SortPartUser(const SortPartUser&) = delete;
    SortPartUser& operator=(const SortPartUser&) = delete;
    virtual ~SortPartUser() = default;

    // Makes a new sort with the anchor (n: a row to keep in view, -1 none).
    virtual void Resort(const SortAnchor* anchor, int32_t n) = 0;
    virtual void Redraw() {}
    virtual uint32_t DocumentCount() = 0;
    virtual void AfterReanchor() {}
    virtual int MayReanchorInMiddle() { return 1; }
    virtual void OnSortChanged(int which);

    // The rows in final order: answers -1 without a sort or when the whole
    // list is in final order, kAllSorted when all is sorted, else the
    // sort's state; brings the list's remembered rows into line.
    int GetVisibleRange(int32_t& first, int32_t& last);
    // The row of the list's current document, or -1.
    int32_t Locate();
    // 1 when a pending refresh ran.
    int FlushPending();
    // The final range in rows; answers as GetVisibleRange, without the
    // remembered rows.
    int FinalRows(int32_t& first, int32_t& last);

    // Follows a scroll to target (jump: a leap, not a step). Re-anchors the
    // sort where the target lies far from the final range: answers 1 with
    // the anchor taken in out (and target moved where the anchor asks), 0
    // when the anchor stays.
    int Scroll(SortAnchor& out, DocArray* list, int32_t first, int32_t last, int32_t& target, int jump);

    SortDocs* sort = nullptr;          // not owned
    SortAnchor anchor = kHeadAnchor;   // last applied
    SortListPositions* positions = nullptr;
    int32_t rowOffset = 0;             // rows before sorted position 0
};
