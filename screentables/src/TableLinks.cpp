// The links of a table: those of its cell objects in object order, numbered
// from 1 across the table. A paragraph numbers its own links by their
// markers, so a table link is translated to the paragraph's number.
#include <algorithm>

#include "screentables/ScrObjTable.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

// Turns the ordinal of a link inside one object, counted from 0, into the number the object itself
// uses; 0 means there is no such link. For text that number is the marker's place plus 1: with
// markers other, link, other, link, ordinal 1 gives 4.
int ScrObjTable::LinkNumberOf(ScreenObj* o, int ordinal) {
    if (!o || ordinal < 0) return 0;
    if (auto* text = dynamic_cast<ScreenText*>(o)) {
        auto& markers = text->Paragraph().Markers();
        int seen = 0;
        // The short-circuit matters: seen advances on link markers alone, so other markers do not
        // use up the ordinal.
        for (uint32_t k = 0; k < markers.Count(); k++)
            if (IsLinkMarker(markers[k]) && seen++ == ordinal) return int(k) + 1;
        return 0;
    }
    return ordinal < o->LinkCount() ? ordinal + 1 : 0;
}

// The inverse of LinkNumberOf, with -1 for a number that names no link. For text, number 4 over
// markers other, link, other, link gives ordinal 1.
int ScrObjTable::LinkOrdinalOf(ScreenObj* o, int number) {
    if (!o || number <= 0) return -1;
    if (auto* text = dynamic_cast<ScreenText*>(o)) {
        auto& markers = text->Paragraph().Markers();
        if (uint32_t(number) > markers.Count() || !IsLinkMarker(markers[uint32_t(number) - 1])) return -1;
        int seen = 0;
        // Counts the link markers in front of the named one, which is itself left out.
        for (uint32_t k = 0; k + 1 < uint32_t(number); k++) seen += IsLinkMarker(markers[k]);
        return seen;
    }
    return number - 1;
}

int ScrObjTable::LinksBefore(int at) {
    int n = 0;
    for (int i = 0; i < at && uint32_t(i) < Count(); i++)
        if (ScreenObj* o = Face(uint32_t(i))) n += o->LinkCount();
    return n;
}

// Finds the object holding the table's link k, counted from 0, and the link's ordinal there. With
// link counts 2, 0 and 3, k = 2 passes the first two objects and yields object 2, ordinal 0. When
// it returns false the outputs are untouched.
bool ScrObjTable::LinkHolder(int k, int* at, int* ordinal) {
    if (k < 0) return false;
    int before = 0;
    for (uint32_t i = 0; i < Count(); i++) {
        ScreenObj* o = Face(i);
        const int n = o ? o->LinkCount() : 0;
        if (k < before + n) {
            *at = int(i);
            *ordinal = k - before;
            return true;
        }
        before += n;
    }
    return false;
}

// The index counts from 0 with -1 for none, so adding 1 gives the outside numbering, where 0 is
// none.
int ScrObjTable::CurrentLink() { return currentLinkIndex + 1; }

void ScrObjTable::CurrentChanged(ScreenObj* child) {
    const int at = IndexOf(child);
    if (at < 0) return;
    const int ordinal = LinkOrdinalOf(child, child->CurrentLink());
    // Must be up to date before the owner is told: an owner that is itself a table reads
    // CurrentLink() of this one to work out its own index.
    currentLinkIndex = ordinal >= 0 ? LinksBefore(at) + ordinal : -1;
    if (owner) owner->CurrentChanged(this);
}

void ScrObjTable::SetCurrentLink(int number) {
    EnsureLayout(false);
    if (number - 1 == currentLinkIndex) return;
    // Done while the old link is still current, since afterwards its object can no longer be found
    // through the current index.
    InvalidateCurrentLink();
    int at = 0, ordinal = 0;
    if (number <= 0 || !LinkHolder(number - 1, &at, &ordinal)) {
        currentLinkIndex = -1;
        SetCurrent(-1);
        return;
    }
    // The old object lets go of its link first (which tells the table).
    SetCurrent(at);
    // SetCurrent may have changed the index through CurrentChanged, so it is set here. It is set
    // again after the object's own call, which may report back the same way.
    currentLinkIndex = number - 1;
    ScreenObj* o = Face(uint32_t(at));
    o->SetCurrentLink(LinkNumberOf(o, ordinal));
    currentLinkIndex = number - 1;
}

// Returns 0 when there is no current link or no next one. Stepping back from link 1 gives 0 by
// itself; stepping forward past the last is caught by the comparison.
int ScrObjTable::NextLink(int forward) {
    EnsureLayout(false);
    const int a = CurrentLink();
    if (!a) return 0;
    const int next = forward ? a + 1 : a - 1;
    return next > LinkCount() ? 0 : next;
}

void ScrObjTable::InvalidateCurrentLink() {
    EnsureLayout(false);
    if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) o->InvalidateCurrentLink();
}

// Has two uses. A negative *link asks which link is current and gets the index counted from 0,
// with y and bottom left alone. Otherwise *link is a number from 1, or a null link means the
// current one, and its extent is returned.
void ScrObjTable::LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) {
    if (link && *link < 0) {
        *link = currentLinkIndex;
        if (end) *end = currentLinkIndex;
        return;
    }
    const int k = link ? *link - 1 : currentLinkIndex;
    int at = 0, ordinal = 0;
    EnsureLayout(false);
    if (!LinkHolder(k, &at, &ordinal)) return;
    ScreenObj* o = Face(uint32_t(at));
    int top = *y - (firstLine > 0 ? YOfLine(firstLine) : 0) + ObjectTop(o, 0) - OwnerY();
    int under = top, number = LinkNumberOf(o, ordinal);
    o->LinkExtent(0, &top, &under, &number, nullptr);
    *y = top;
    *bottom = under;
}

int ScrObjTable::LinkInBand(int firstLine, int top, int bottom, int backwards) {
    EnsureLayout(false);
    // Brings the band into the table's own coordinates, in which the object tops below are
    // measured.
    const int shift = firstLine > 0 ? YOfLine(firstLine) : 0;
    const int y1 = top + shift, y2 = bottom + shift;
    const int n = int(Count());
    for (int j = 0; j < n; j++) {
        const int i = backwards ? n - 1 - j : j;
        ScreenObj* o = Face(uint32_t(i));
        if (!o || !o->LinkCount()) continue;
        const int t = ObjectTop(o, 0) - OwnerY(), h = o->LinesHeight(0, -1, -1, nullptr, 1);
        if (t >= y2 || y1 >= t + h) continue;
        // Cuts the band to the object. For an object at 50 of height 30 and a band from 60 to 200,
        // it is asked about 10 to 30.
        const int found = o->LinkInBand(0, std::max(y1 - t, 0), std::min(h, y2 - t), backwards);
        const int ordinal = LinkOrdinalOf(o, found);
        if (ordinal >= 0) return LinksBefore(i) + ordinal + 1;
    }
    return 0;
}

// Walks the links in table order from the current one and takes the first that is wholly in view
// and whose cell lies wholly to the wanted side. The cell may be in another row.
int ScrObjTable::MoveLinkToAdjacentCell(bool backward) {
    Viewer* viewer = InViewer();
    if (ScrObjOwner::current < 0 || currentLinkIndex < 0 || !viewer || !owner) return 0;
    TableCellPos h{0, 0};
    if (!CellOfIndex(ScrObjOwner::current, h)) return 0;
    const int left = CellX(h.row, h.column), right = left + Cell(h.row, h.column)->width;
    const int total = LinkCount(), step = backward ? -1 : 1;
    for (int k = currentLinkIndex + step; k >= 0 && k < total; k += step) {
        int at = 0, ordinal = 0;
        if (!LinkHolder(k, &at, &ordinal)) break;
        ScreenObj* o = Face(uint32_t(at));
        int top = ObjectTop(o, 0), under = top, number = LinkNumberOf(o, ordinal);
        o->LinkExtent(0, &top, &under, &number, nullptr);
        if (top < 0 || under > owner->ViewHeight(this)) continue;
        TableCellPos d{0, 0};
        if (!CellOfIndex(at, d)) continue;
        const int dl = CellX(d.row, d.column), dr = dl + Cell(d.row, d.column)->width;
        // With the current cell from 100 to 200, a backward move needs a cell ending at 100 or
        // before, a forward move one starting at 200 or after.
        if (backward ? dr <= left : dl >= right) {
            SetCurrentLink(k + 1);
            viewer->selection.rawStart = viewer->selection.rawEnd = k + 1;
            return 1;
        }
    }
    return 0;
}

int ScrObjTable::GoToLinkTo(uint32_t key) {
    EnsureLayout(false);
    for (uint32_t i = 0; i < Count(); i++) {
        ScreenObj* o = Face(i);
        if (!o || !o->GoToLinkTo(key)) continue;
        // The object has already moved to its link. Making it current and then calling
        // CurrentChanged brings the table's own link index into line.
        SetCurrent(int(i));
        CurrentChanged(o);
        // The place to show: that cell object.
        rememberedObject = int(i);
        rememberedOffset = 1;
        return 1;
    }
    return 0;
}
