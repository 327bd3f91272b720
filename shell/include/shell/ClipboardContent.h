// What the program last put on the clipboard is held by the main window and
// rendered when a reader asks. The program registers the maker of that
// content at start-up; without one the main window holds nothing and the
// clipboard is never the program's own.
#pragma once

#include "viewer/ViewerClipboard.h"

// Makes the main window's content; null: none is held.
using ClipboardContentMaker = ClipboardContent* (*)();
void SetClipboardContentMaker(ClipboardContentMaker maker);
ClipboardContent* MakeClipboardContent();
