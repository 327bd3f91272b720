// SetSelectionRangesHook: how the script document library reaches the ranges of an Application "SelectionPart"
// without linking the window classes.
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
