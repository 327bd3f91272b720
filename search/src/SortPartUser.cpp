// SortPartUser: the mix-in of lists that show a partial sort, turning its final range into rows, finding the
// current document and re-anchoring when the user scrolls far.
#include <algorithm>

#include "core/Error.h"
#include "search/SortDocs.h"

namespace {

// Turns the part of the list that a running sort has put in final order into rows, and decides
// when that sort must start again elsewhere. The final range is the base: visible rows are clipped
// to it, and a scroll target is measured against it. The stored anchor is what a later refresh
// sorts from, so a restart has to update it too. When the saved state is one of the three tested
// here there is no partial range: the range queries then answer -1 with the whole list, and
// scrolling changes nothing.
bool Ends(int saved) {
    return saved == SortDocs::kIdle || saved == SortDocs::kPlacingResult || saved == SortDocs::kUnsorted;
}

}  // namespace

// Other values of which keep the anchor. No sorting happens here: FlushPending does it, so several
// changes in a row cost one sort.
void SortPartUser::OnSortChanged(int which) {
    if (which == 0) anchor = kHeadAnchor;
    if (which == -1) anchor = kTailAnchor;
    if (positions) positions->pendingRefresh = 1;
}

int SortPartUser::FlushPending() {
    if (!positions || !positions->pendingRefresh) return 0;
    // Cleared before the work, so a change reported while Resort or Redraw runs is kept for the
    // next call.
    positions->pendingRefresh = 0;
    Resort(&anchor, -1);
    Redraw();
    return 1;
}

int SortPartUser::FinalRows(int32_t& first, int32_t& last) {
    const int32_t count = int32_t(DocumentCount());
    first = 0;
    last = count - 1;
    if (!sort || Ends(sort->SavedState())) return -1;
    int32_t f = 0, l = 0;
    const int answer = sort->GetSortedRange(f, l);
    if (answer == SortDocs::kAllSorted) return answer;
    const SortAnchor& a = sort->Anchor();
    // An anchor at -1 is the tail, where rows are counted back from the list's end, since list and
    // sort may differ in length. With 1000 rows, 990 sort entries and l = 890, the range is rows
    // 900 to 999.
    if (a.position == -1) {
        first = count + l - int32_t(sort->Count());
        last = count - 1;
    } else {
        if (a.position != 0) {
            f += rowOffset;
            l += rowOffset;
        }
        first = std::min(f, l);
        last = std::max(f, l);
    }
    return answer;
}

int SortPartUser::GetVisibleRange(int32_t& first, int32_t& last) {
    const int answer = FinalRows(first, last);
    if (answer == -1 || answer == SortDocs::kAllSorted || !positions) return answer;
    auto inside = [&](int32_t row) { return row >= first && row <= last; };
    const bool firstIn = inside(positions->firstVisible), lastIn = inside(positions->lastVisible);
    // The overlap is returned and also written back to positions. With final rows 100 to 199, a
    // view of 180 to 220 becomes 180 to 199. A view with both ends outside takes the whole final
    // range.
    if (firstIn || lastIn) {
        if (firstIn) {
            first = positions->firstVisible;
        } else {
            positions->firstVisible = first;
        }
        if (!lastIn) {
            positions->lastVisible = last;
            return answer;
        }
        last = positions->lastVisible;
    } else {
        positions->firstVisible = first;
        positions->lastVisible = last;
    }
    return answer;
}

int32_t SortPartUser::Locate() {
    if (!sort || !positions || !positions->currentDocument) return -1;
    const uint32_t wanted = positions->currentDocument;
    sort->Refresh();
    if (sort->State() == SortDocs::kUnsorted || sort->SavedState() == SortDocs::kUnsorted) {
        for (uint32_t i = 0; i < sort->Count(); ++i)
            if (sort->PlacedAt(i) == wanted) return int32_t(i) + rowOffset;
        return -1;
    }
    const bool fromEnd = sort->Anchor().fromEnd != 0;
    // Each pass looks only at what the range gained. Growing from 0..9 to 0..24, it reads 10..24;
    // from the end, growing from 90..99 to 70..99, it reads 89 down to 70. The start values make
    // the first pass read everything.
    int64_t scannedLow = -1, scannedHigh = -2;  // positions looked at so far
    for (;;) {
        int32_t f = 0, l = 0;
        sort->GetSortedRange(f, l);
        const int64_t low = std::min(f, l), high = std::max(f, l);
        if (sort->Count()) {
            if (!fromEnd) {
                for (int64_t p = std::max(low, scannedHigh + 1); p <= high; ++p)
                    if (sort->PlacedAt(uint32_t(p)) == wanted) return int32_t(p) + rowOffset;
            } else {
                for (int64_t p = scannedLow >= 0 ? std::min(high, scannedLow - 1) : high; p >= low; --p)
                    if (sort->PlacedAt(uint32_t(p)) == wanted) return int32_t(p) + rowOffset;
            }
            scannedLow = low;
            scannedHigh = high;
        }
        if (sort->State() == SortDocs::kIdle) return -1;
        sort->Refresh();
    }
}

int SortPartUser::Scroll(SortAnchor& out, DocArray* list, int32_t first, int32_t last, int32_t& target, int jump) {
    if (!sort || Ends(sort->SavedState())) return 0;
    int32_t low = 0, high = 0;
    const int answer = FinalRows(low, high);
    if (answer == -1 || answer == SortDocs::kAllSorted) return 0;
    if (target >= low && target <= high) return 0;
    const int32_t page = std::max(1, last - first + 1);
    const int32_t count = int32_t(DocumentCount());
    if (low == high && target == low) {
        sort->SortMore();
        return 0;
    }
    const bool fillsDown = sort->Anchor().fromEnd != 0;
    const bool below = target > high && target <= high + page;
    const bool above = target < low && target >= low - page;
    if (below || above) {
        // A sort with fromEnd set grows towards lower rows, the others towards higher ones. With
        // final rows 100 to 199 and a page of 20, target 210 is just ahead of a forward sort, but
        // needs a restart from row 100's side of a backward one.
        if (below != fillsDown) {
            // The sort already runs towards the target.
            sort->SortMore();
            return 0;
        }
        // Restart from the edge of the final range towards the target.
        const int32_t row = below ? high : low;
        const int32_t position = row - (sort->Anchor().position != 0 ? rowOffset : 0);
        SortAnchor edge{position, SortAnchor::kStart, 0, uint16_t(below ? 0 : 1), sort->Anchor().reverse};
        if (position >= 0 && uint32_t(position) < sort->Count()) {
            edge.document = sort->PlacedAt(uint32_t(position));
            edge.valueCheck = sort->GetAt(uint32_t(position));
            if (!edge.document) edge.document = SortAnchor::kStart;
        }
        out = edge;
        sort->Reset(&out);
        anchor = out;
        AfterReanchor();
        return 1;
    }
    // Far from what is sorted: a new sort around the target.
    SortAnchor proposal{count / 2, SortAnchor::kStart, 0, 0, sort->Anchor().reverse};
    if (list && target >= 0 && target < list->Count()) proposal.document = list->GetAt(uint32_t(target));
    int32_t moved = count / 2;
    if (count > page) {
        // With 5000 rows and a page of 30, targets under 10 go to the head and those from 4990 to
        // the tail. A jump also moves the target, to 60 or 4940.
        if (!jump) {
            if (target < page / 3) {
                proposal = kHeadAnchor;
                moved = target;
            } else if (target >= count - page / 3) {
                proposal = kTailAnchor;
                moved = target;
            }
        } else if (target < page / 3) {
            if (anchor == kHeadAnchor) return 0;
            proposal = kHeadAnchor;
            moved = 2 * page;
        } else if (target >= count - page / 3) {
            if (anchor == kTailAnchor) return 0;
            proposal = kTailAnchor;
            moved = count - 2 * page;
        } else if (count > 2999 && MayReanchorInMiddle() && positions && positions->currentDocument) {
            const int32_t current = Locate();
            if (current >= 0 && target <= current && current - target <= page) {
                proposal = {count / 2, positions->currentDocument, 0, 0, sort->Anchor().reverse};
                moved = count / 2;
            }
        }
    }
    // An equal proposal would only repeat the running sort; leaving here also keeps the caller's
    // target unchanged.
    if (proposal == anchor) return 0;
    out = proposal;
    target = moved;
    anchor = out;
    Resort(&out, target);
    AfterReanchor();
    return 1;
}
