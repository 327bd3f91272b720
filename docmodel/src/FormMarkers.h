// Marker tables written by forms: appending, copying with the records a
// marker refers to, and cutting back what a rolled-back part wrote.
#pragma once

#include <cstdint>

#include "docmodel/FormTemplate.h"

// Appends m; answers its index. Errors: 617, 652.
uint32_t AppendMarker(FormMarkers& markers, const DocMarker& m);
// Appends a copy of m (taken from from's table) to markers, which belong
// to to; a font run or context mark gets a copy of its record in to.
// Answers the new index.
uint32_t CopyMarker(FormMarkers& markers, DocObjText* to, const DocMarker& m, DocObjText* from);
// Keeps the first count markers; the font records, context marks and
// embedded objects of the others leave paragraph (they were appended last).
void TruncateMarkers(FormMarkers& markers, uint32_t count, DocObjText* paragraph);
