// The kind of a paragraph marker (its low byte), shared by the paragraph
// code and the editing operations.
#pragma once

#include <cstdint>

#include "docmodel/DocObjText.h"

inline uint8_t KindOf(const DocMarker& m) { return uint8_t(m.kind & 0xFF); }
