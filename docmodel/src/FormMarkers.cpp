// Marker tables written by forms.
#include "FormMarkers.h"

#include <algorithm>

#include "MarkerKind.h"

// Keeps a marker table in step with the records its markers point to. A marker holds an index into
// its paragraph's font or context records, so CopyMarker duplicates the record and renumbers the
// copy, while TruncateMarkers removes records together with the markers it cuts.
uint32_t AppendMarker(FormMarkers& markers, const DocMarker& m) {
    markers.Grow(1);
    markers[markers.Count() - 1] = m;
    return markers.Count() - 1;
}

uint32_t CopyMarker(FormMarkers& markers, DocObjText* to, const DocMarker& m, DocObjText* from) {
    DocMarker copy = m;
    if (to && from) {
        if (KindOf(m) == kMarkFont && m.value < from->Fonts().Count()) {
            // Taken by value before Grow, because from and to may be the same paragraph and
            // growing can move the table.
            const FontRecord record = from->Fonts()[m.value];
            to->Fonts().Grow(1);
            to->Fonts()[to->Fonts().Count() - 1] = record;
            copy.value = to->Fonts().Count() - 1;
        } else if (KindOf(m) == kMarkContext && m.value < from->ContextMarks().Count()) {
            const ContextMark record = from->ContextMarks()[m.value];
            to->ContextMarks().Grow(1);
            to->ContextMarks()[to->ContextMarks().Count() - 1] = record;
            copy.value = to->ContextMarks().Count() - 1;
        }
    }
    return AppendMarker(markers, copy);
}

void TruncateMarkers(FormMarkers& markers, uint32_t count, DocObjText* paragraph) {
    if (count >= markers.Count()) return;
    uint32_t fonts = UINT32_MAX;
    uint32_t contexts = UINT32_MAX;
    uint32_t objects = 0;
    for (uint32_t i = count; i < markers.Count(); ++i) {
        const DocMarker& m = markers[i];
        // The lowest index among the cut markers is where their records begin. If markers with
        // fonts 3 and 4 go from a paragraph with five records, records 3 and 4 go too.
        if (KindOf(m) == kMarkFont) fonts = std::min(fonts, m.value);
        if (KindOf(m) == kMarkContext) contexts = std::min(contexts, m.value);
        if (KindOf(m) == kMarkObject) ++objects;
    }
    markers.Remove(count, markers.Count() - count);
    if (!paragraph) return;
    if (fonts < paragraph->Fonts().Count()) paragraph->Fonts().RemoveRange(fonts, paragraph->Fonts().Count() - fonts);
    if (contexts < paragraph->ContextMarks().Count())
        paragraph->ContextMarks().Remove(contexts, paragraph->ContextMarks().Count() - contexts);
    objects = std::min(objects, paragraph->Count());
    if (objects) paragraph->DeleteObjects(paragraph->Count() - objects, objects);
}
