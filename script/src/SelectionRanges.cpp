#include "script/SelectionRanges.h"

namespace {
SelectionRangesOf selectionRanges = nullptr;
}  // namespace

SelectionRangesOf SetSelectionRangesHook(SelectionRangesOf hook) {
    SelectionRangesOf old = selectionRanges;
    selectionRanges = hook;
    return old;
}

SelectionRangesOf GetSelectionRangesHook() { return selectionRanges; }
