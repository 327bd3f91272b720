// Opening a document's attached file with the desktop's application for it.
#pragma once

#include <cstdint>

class BinField;
class ScreenText;

// The attached file that a form's field anchor in text names, when the
// text belongs to a viewer showing a document; else null.
BinField* AttachmentOfAnchor(ScreenText& text, uint32_t anchor);

// Writes the attached bytes to a file of the stored name (its last path
// part; "ATTACH.BIN" when it has none) in the temporary folder, kept after
// the program ends since the opening application reads it later, and hands
// that file to the shell. A failure to write it or to start the opener is
// shown; answers whether the opener started.
bool OpenAttachment(BinField& field);
