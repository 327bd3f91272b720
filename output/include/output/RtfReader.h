// Reading RTF into a document: the text of other programs (paragraphs with
// their alignment, titles, font runs, pictures, tables, footnotes) and the
// system's own RTF, whose hidden markers ("{\v #...}") bring back embedded
// lists, marks, pseudographic paragraphs, other fields, the document's
// number and volume and its form document.
//
// One thread.
#pragma once

#include <memory>

#include "docmodel/RtfHooks.h"

class Doc;
class Stream;

// Reads the whole input into target; answers the form document of a "#J"
// marker (the caller owns it), null when none. progress hears the input
// bytes read so far after every refill. In the foreign mode the markers
// "#N", "#J" and "#F" are passed over. Errors: 689 ("Invalid Rich
// Text Format (RTF) sequence") for input the reader cannot take, 615 for
// an unknown object type in "#P", 652, the input's; target keeps what was
// built until then.
std::unique_ptr<Doc> ReadRtf(Doc& target, Stream& input, const RtfProgress* progress,
                             RtfReadMode mode = RtfReadMode::kFull);

// Fills the reader's actions of the control-word table and registers
// ReadRtf with the document model (docmodel/RtfHooks.h). RegisterRtfOutput
// calls it.
void RegisterRtfReader();
