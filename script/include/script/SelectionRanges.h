// How the script document library reaches the ranges of an Application
// "SelectionPart" without linking the window classes: the script
// application classes register the look-up at start-up.
#pragma once

class Val;
class ViewerSelection;

// The selection of a "SelectionPart" value standing for one text part
// (its viewer's ranges), else null: another object, or a part whose window
// is gone.
using SelectionRangesOf = ViewerSelection* (*)(const Val& value);
// Answers the look-up replaced; null: none.
SelectionRangesOf SetSelectionRangesHook(SelectionRangesOf hook);
SelectionRangesOf GetSelectionRangesHook();
