// Editing operations of paragraphs and text fields.
#include <algorithm>
#include <memory>

#include "core/Error.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "MarkerKind.h"
#include "docmodel/DocTextField.h"

namespace {

// Edits paragraphs that carry their markup inside the text: byte 0 opens a run or stands for an
// embedded object, 1 closes a run, and 4 and 5 enclose a note. The opening byte of rank n belongs
// to markers[n], so an operation that adds or removes an opening byte does the same to the entry
// of that rank. Spans pairs bytes with entries, PutByte and DropByte make the small edits and move
// the places listed in tracked, and InsertEntryCopy duplicates entries. Paragraph splitting, run
// merging, font changes and the lifting of pictures are built from these. Between a byte's change
// and its entry's change the two disagree, and Spans throws if called then.
constexpr uint16_t kNewFontRun = 0x3009;  // kind 9, run has content

}  // namespace

// ---- marker bookkeeping ----

std::vector<DocObjText::Span> DocObjText::Spans(const std::vector<uint8_t>& bytes) const {
    // Two stacks pair the bytes, so 1 closes the latest open run and 5 the latest open note, even
    // when the two cross. The bytes 0 a 4 b 5 1 give the spans 0-5 and 2-4. A close of -1 means
    // that no closer was found, as for an object, which is a lone 0.
    std::vector<Span> spans;
    std::vector<uint32_t> runs, notes;  // open entries of byte 0 and byte 4 runs
    for (uint32_t i = 0; i < bytes.size(); i++) {
        const uint8_t b = bytes[i];
        if (b == 0 || b == 4) {
            const uint32_t n = uint32_t(spans.size());
            // Checked before markers[n] is read below: there are more opening bytes than entries.
            if (n >= markers.Count()) ThrowError(kErrInternal, int32_t(n));
            spans.push_back(Span{int32_t(i), -1});
            if (b == 4) notes.push_back(n);
            else if (KindOf(markers[n]) != kMarkObject) runs.push_back(n);
        } else if (b == 1 && !runs.empty()) {
            spans[runs.back()].close = int32_t(i);
            runs.pop_back();
        } else if (b == 5 && !notes.empty()) {
            spans[notes.back()].close = int32_t(i);
            notes.pop_back();
        }
    }
    // Fewer opening bytes than entries is an error too, since every later rank would then point to
    // the wrong entry.
    if (spans.size() != markers.Count()) ThrowError(kErrInternal, int32_t(spans.size()));
    return spans;
}

// The argument at and the mark offsets count from the start of the whole running text, so callers
// add text.Start() to a paragraph position. With a positive delta a mark exactly at that offset
// moves as well and stays with its character.
void DocObjText::ShiftMarks(uint32_t at, int64_t delta) {
    VMapText* running = text.Text();
    if (!running || !running->marks) return;
    for (gsPtr& mark : *running->marks) {
        if (mark.offset < at) continue;
        if (delta < 0 && mark.offset < at - delta) mark.offset = at;  // its character went: the next one
        else mark.offset = uint32_t(int64_t(mark.offset) + delta);
    }
}

void DocObjText::PutByte(uint32_t pos, uint8_t b) {
    ShiftMarks(text.Start() + pos, 1);
    text.Seek(pos);
    text.WriteDirect(&b, 1);
    // A closer written exactly at a tracked place ends up before it, an opener after it. With a
    // place at 3, writing 1 at 3 makes it 4, while writing 0 at 3 leaves it on the new opener.
    // PrepareSplit and ClearFontRange depend on this.
    const bool closing = b == 1 || b == 5;
    for (uint32_t* place : tracked)
        if (pos < *place || (pos == *place && closing)) ++*place;
}

void DocObjText::DropByte(uint32_t pos) {
    text.Seek(pos);
    text.Erase(1);
    ShiftMarks(text.Start() + pos + 1, -1);
    // A place on the dropped byte itself keeps its number and so stands on the byte that followed.
    for (uint32_t* place : tracked)
        if (pos < *place) --*place;
}

void DocObjText::InsertEntryCopy(uint32_t index, const DocMarker& entry, DocObjText& from) {
    // Context and font entries hold an index into a side table. The record is copied to a new
    // slot, so that a later font change to one half of a split run leaves the other half alone.
    DocMarker copy = entry;
    if (KindOf(entry) == kMarkContext) {
        // Held by value because from may be this same paragraph, whose table Grow is about to
        // enlarge.
        const ContextMark mark = from.contextMarks.At(entry.value);
        copy.value = contextMarks.Count();
        contextMarks.Grow(1);
        contextMarks[copy.value] = mark;
    } else if (KindOf(entry) == kMarkFont) {
        const FontRecord font = from.fonts.At(entry.value);
        copy.value = fonts.Count();
        fonts.Grow(1);
        fonts[copy.value] = font;
    }
    if (index > markers.Count()) ThrowError(kErrInternal, int32_t(index));
    markers.InsertAt(index, 1);
    markers[index] = copy;
}

// Keeps a place on its text while an operation runs.
class TrackPlace {
public:
    // A place tracked already (an outer operation's) is left to that one.
    TrackPlace(std::vector<uint32_t*>& list, uint32_t& place) : list(list) {
        // A place listed twice would be moved twice for each byte.
        added = std::find(list.begin(), list.end(), &place) == list.end();
        if (added) list.push_back(&place);
    }
    ~TrackPlace() {
        // Takes the last entry without looking, so trackers must end in the reverse order of their
        // creation, as local variables do.
        if (added) list.pop_back();
    }
    TrackPlace(const TrackPlace&) = delete;
    TrackPlace& operator=(const TrackPlace&) = delete;

private:
    std::vector<uint32_t*>& list;
    bool added = false;
};

// ---- copying ----

DocObject* DocObjText::CopyTo(DocObjOwner& owner, int32_t index) {
    // The copy leaves out notes, object references and runs without a closer, but keeps the text
    // they enclose. Bytes to leave out are flagged first, while entries are copied in order, so
    // the kept opening bytes and the new entries agree in number and rank.
    const std::vector<uint8_t> bytes = Bytes();
    const std::vector<Span> spans = Spans(bytes);
    std::unique_ptr<DocObjText> made(static_cast<DocObjText*>(owner.CreateObject(kDocObjText)));
    PlaceTextCursor(made.get(), &owner, index < 0 ? int32_t(owner.Count()) : index);
    made->style = style;

    std::vector<bool> drop(bytes.size());
    for (uint32_t i = 0; i < bytes.size(); i++) drop[i] = bytes[i] == 4 || bytes[i] == 5;
    uint32_t object = 0;
    for (uint32_t m = 0; m < markers.Count(); m++) {
        const DocMarker& entry = markers[m];
        const Span span = spans[m];
        switch (KindOf(entry)) {
        case kMarkNote:
            break;
        case kMarkObject:
            // Embedded objects are taken in marker order, so the copy holds them in the same order
            // as its object entries.
            if (object < objects.Count()) objects[object++]->CopyTo(*made, -1);
            made->markers.InsertAt(made->markers.Count(), 1);
            made->markers[made->markers.Count() - 1] = entry;
            break;
        case kMarkObjectRef:
            drop[uint32_t(span.open)] = true;
            if (span.close >= 0) drop[uint32_t(span.close)] = true;
            break;
        default:
            if (span.close >= 0) made->InsertEntryCopy(made->markers.Count(), entry, *this);
            else drop[uint32_t(span.open)] = true;
            break;
        }
    }
    std::vector<uint8_t> kept;
    for (uint32_t i = 0; i < bytes.size(); i++)
        if (!drop[i]) kept.push_back(bytes[i]);
    if (!kept.empty()) {
        // Write does not go through PutByte, so the marks at and after the insertion point are
        // moved here by the full length.
        made->ShiftMarks(made->text.Start(), int64_t(kept.size()));
        made->text.Seek(0);
        made->text.Write(kept.data(), uint32_t(kept.size()));
    }
    // The pointer is released only after the owner has taken the object; if InsertObject throws,
    // the copy is still freed.
    owner.InsertObject(made.get(), index);
    return made.release();
}

// ---- splitting a paragraph ----

void DocObjText::MoveTail(uint32_t offset, DocObjText& into) {
    const uint32_t length = text.Length();
    // The receiving paragraph must have no text yet, because it takes over the tail as its whole
    // string.
    if (offset > length || into.text.Length()) ThrowError(kErrInternal, int32_t(offset));
    const uint32_t first = text.CountStrings(offset);
    // The bytes stay where they are in the running text: only the boundary
    // between the two strings moves.
    text.SetLength(offset);
    into.text.Relink(length - offset, &text, 1);
    // Counts the objects that stay. Each removal below brings the next object to this same index,
    // so the index does not advance.
    uint32_t objectIndex = CountObjectMarkers(first);
    for (uint32_t m = first; m < markers.Count(); m++) {
        const DocMarker& entry = markers[m];
        into.InsertEntryCopy(into.markers.Count(), entry, *this);
        if (KindOf(entry) == kMarkObject && objectIndex < objects.Count()) {
            DocObject* moved = objects[objectIndex];
            objects.Remove(objectIndex, 1);
            into.InsertObject(moved, -1);
        }
    }
    // Only the entries go. The font and context records they used stay in the tables, since
    // removing them would shift the indexes held by the remaining entries.
    if (first < markers.Count()) markers.Remove(first, markers.Count() - first);
    lastFound = lastPath = -1;
}

void DocObjText::PrepareSplit(uint32_t& split) {
    const uint32_t before = text.CountStrings(split);
    if (!before) return;
    // The last opening byte before the cut tells which run may have to be divided. An object has
    // no extent, and a run closed before the cut needs nothing.
    const uint32_t m = before - 1;
    const DocMarker entry = markers.At(m);
    if (KindOf(entry) == kMarkObject) return;
    const Span span = Spans(Bytes())[m];
    if (span.close >= 0 && uint32_t(span.close) < split) return;
    TrackPlace keep(tracked, split);
    if (KindOf(entry) == kMarkNote) {
        // A note is not divided: its two bytes and its entry go and its text stays. The closer is
        // dropped first, because dropping the opener would move it.
        if (span.close >= 0) DropByte(uint32_t(span.close));
        DropByte(uint32_t(span.open));
        markers.Remove(m, 1);
        return;
    }
    // The run is closed at the cut and opened again after it.
    InsertEntryCopy(m + 1, entry, *this);
    // For 0 a b 1 cut at 2, the closer gives 0 a 1 b 1 and moves split to 3. The opener then gives
    // 0 a 1 0 b 1 with split still 3, so the tail begins with its own opener.
    PutByte(split, 1);
    PutByte(split, 0);
}

int DocObjOwner::SplitParagraph(uint32_t index, uint32_t position) {
    auto* paragraph = dynamic_cast<DocObjText*>(ObjectAt(index));
    // The position counts from 1 and names the first byte of the second paragraph. With 5 bytes,
    // position 3 leaves 2 in the first and moves 3; the limits 2 and 5 keep at least one byte on
    // either side.
    if (!paragraph || position < 2 || position > paragraph->TextLength()) return 0;
    uint32_t split = position - 1;
    std::unique_ptr<DocObjText> made(static_cast<DocObjText*>(CreateObject(kDocObjText)));
    made->SetStyle(paragraph->Style());

    // Must come before MoveTail: it may move split, and MoveTail does not divide a run that
    // crosses the cut.
    paragraph->PrepareSplit(split);
    paragraph->MoveTail(split, *made);
    InsertObject(made.get(), int32_t(index) + 1);
    DocObjText* second = made.release();
    if (textField) textField->Text().modified = 1;
    paragraph->SetModified(1);
    second->SetModified(1);
    return 1;
}

// ---- runs ----

int DocObjText::MergeRunsAt(uint32_t& position, int seek) {
    if (seek) text.Seek(std::min(position, text.Length()));
    const std::vector<uint8_t> bytes = Bytes();
    if (position == 0 || position + 1 >= bytes.size()) return 0;
    if (bytes[position] != 0 || bytes[position - 1] != 1) return 0;
    const std::vector<Span> spans = Spans(bytes);
    // The openers before position number as many as the rank of the opener standing at it.
    const uint32_t second = text.CountStrings(position);
    if (KindOf(markers.At(second)) == kMarkObject) return 0;
    uint32_t first = 0;
    while (first < second && spans[first].close != int32_t(position - 1)) first++;
    if (first == second) return 0;
    const DocMarker a = markers[first], b = markers[second];
    if (a.kind != b.kind) return 0;
    if (KindOf(a) == kMarkContext) {
        // Runs have their own record slots, so equal runs usually hold different indexes; the
        // records are compared instead.
        const ContextMark& x = contextMarks.At(a.value);
        const ContextMark& y = contextMarks.At(b.value);
        if (x.document != y.document || !std::equal(x.anchor.hashes, x.anchor.hashes + WordAnchor::kWords, y.anchor.hashes))
            return 0;
    } else if (KindOf(a) == kMarkFont) {
        if (!FontAttr::IsSame(fonts.At(a.value), fonts.At(b.value), 0)) return 0;
    } else if (a.value != b.value) {
        return 0;
    }
    TrackPlace keep(tracked, position);
    // For 0 a 1 0 b 1 and position 3 this leaves 0 a b 1 and position 2. The later byte goes first
    // so that the earlier one keeps its place.
    DropByte(position);
    DropByte(position - 1);
    markers.Remove(second, 1);
    return 1;
}

int DocObjText::SplitMarkedRun(uint32_t position, uint8_t kind) {
    const uint32_t before = text.CountStrings(std::min(position, text.Length()));
    if (!before || kind == kMarkObject) return 0;
    const uint32_t m = before - 1;
    const DocMarker entry = markers.At(m);
    if (KindOf(entry) != kind) return 0;
    const Span span = Spans(Bytes())[m];
    // The cut must lie strictly inside the run, so that neither half is empty.
    if (span.close < 0 || uint32_t(span.open) + 1 >= position || position >= uint32_t(span.close)) return 0;
    const bool note = kind == kMarkNote;
    InsertEntryCopy(m + 1, entry, *this);
    // The position parameter is a copy and does not move, hence the +1 for the opener. A caller's
    // tracked place at the cut ends on that opener.
    PutByte(position, note ? 5 : 1);
    PutByte(position + 1, note ? 4 : 0);
    return 1;
}

void DocObjText::ClearFontRange(uint32_t& start, uint32_t& end) {
    VMapText* running = text.Text();
    // Saved here and put back at the end, so the byte edits below leave the flag as it was found.
    const uint32_t modified = running ? running->modified : 0;
    end = std::min(end, text.Length());
    TrackPlace keepStart(tracked, start), keepEnd(tracked, end);
    while (start < end) {
        // Every pass alters one run and then scans afresh, because the edits make the positions
        // and ranks found before out of date.
        const std::vector<Span> spans = Spans(Bytes());
        uint32_t m = 0;
        for (; m < spans.size(); m++) {
            const Span& s = spans[m];
            if (KindOf(markers[m]) == kMarkFont && s.close >= 0 && uint32_t(s.open) + 1 < end &&
                uint32_t(s.close) > start)
                break;
        }
        if (m == spans.size()) break;
        const uint32_t open = uint32_t(spans[m].open), close = uint32_t(spans[m].close);
        const DocMarker entry = markers[m];
        const bool before = open + 1 < start, after = close > end;
        if (before && after) {
            // The run reaches out on both sides and becomes two. Clearing 2 to 3 in 0 a b c 1
            // gives 0 a 1 b 0 c 1, where the old closer now ends the second part.
            PutByte(start, 1);
            InsertEntryCopy(text.CountStrings(end), entry, *this);
            PutByte(end, 0);
        } else if (before) {
            DropByte(close);
            PutByte(start, 1);
        } else if (after) {
            // The opener moves to the end of the range. Its entry is taken out first and put back
            // at a newly counted rank, since other runs may open in between.
            markers.Remove(m, 1);
            DropByte(open);
            const uint32_t index = text.CountStrings(end);
            markers.InsertAt(index, 1);
            markers[index] = entry;
            PutByte(end, 0);
        } else {
            DropByte(close);
            DropByte(open);
            markers.Remove(m, 1);
        }
    }
    if (running) running->modified = modified;
}

int DocObjText::SetFontRun(const FontRecord& record, uint32_t start, uint32_t end, int trim) {
    end = std::min(end, text.Length());
    if (end < start) return 0;
    if (trim) {
        const std::vector<uint8_t> bytes = Bytes();
        while (start < end && (bytes[start] == ' ' || bytes[start] == 10)) start++;
        while (end > start && (bytes[end - 1] == ' ' || bytes[end - 1] == 10)) end--;
        // A range of nothing but blanks and line breaks gets no run.
        if (start == end) return 0;
    }
    const uint32_t font = fonts.Count();
    fonts.Grow(1);
    fonts[font] = record;
    const uint32_t index = text.CountStrings(start);
    markers.InsertAt(index, 1);
    markers[index] = DocMarker{kNewFontRun, font};
    PutByte(start, 0);
    // The opener just written has moved the end by one. For abc with the range 1 to 2 the result
    // is a 0 b 1 c.
    PutByte(end + 1, 1);
    return 1;
}

void DocObjText::ApplyFontRange(const FontRecord& record, uint32_t& start, uint32_t& end, int which) {
    end = std::min(end, text.Length());
    if (start >= end) return;
    TrackPlace keepStart(tracked, start), keepEnd(tracked, end);
    FontRecord prepared = record;
    if (which != 0) {
        // The runs that cross the borders are divided, so that the attribute reaches only the
        // parts inside. Both places are tracked and move with the inserted bytes.
        SplitMarkedRun(start, kMarkFont);
        SplitMarkedRun(end, kMarkFont);
        if (which == 5 || which == 6) {
            FontRecord base;
            FontAttr::FromStyle(base, style);
            FontAttr::Set(prepared, base, which == 5 ? 6 : 5);
        }
    } else {
        ClearFontRange(start, end);
    }
    // The font runs inside the range take the attribute.
    std::vector<uint8_t> bytes = Bytes();
    // Taken again after the edits above, which have moved bytes and changed ranks.
    std::vector<Span> spans = Spans(bytes);
    for (uint32_t m = 0; m < spans.size(); m++) {
        const Span& s = spans[m];
        if (KindOf(markers[m]) != kMarkFont || s.close < 0) continue;
        if (uint32_t(s.open) + 1 < end && uint32_t(s.close) > start) {
            FontRecord& own = fonts.At(markers[m].value);
            if (which == 5 || which == 6) FontAttr::Set(own, prepared, 0);
            else FontAttr::Set(own, record, which);
        }
    }
    // Text outside every run gets a run of its own; runs of other kinds and
    // embedded objects keep theirs out.
    std::vector<bool> covered(bytes.size());
    for (uint32_t m = 0; m < spans.size(); m++) {
        const uint32_t open = uint32_t(spans[m].open);
        // An object covers just its own byte; another run without a closer covers everything up to
        // the end of the text.
        const uint32_t close = spans[m].close >= 0               ? uint32_t(spans[m].close)
                               : KindOf(markers[m]) == kMarkObject ? open
                                                                  : uint32_t(bytes.size() - 1);
        for (uint32_t i = open; i <= close; i++) covered[i] = true;
    }
    for (uint32_t i = 0; i < bytes.size(); i++)
        if (bytes[i] == 1 || bytes[i] == 5) covered[i] = true;
    std::vector<std::pair<uint32_t, uint32_t>> gaps;
    for (uint32_t i = start; i < end;) {
        if (covered[i]) {
            i++;
            continue;
        }
        uint32_t j = i;
        while (j < end && !covered[j]) j++;
        gaps.emplace_back(i, j);
        i = j;
    }
    // From the last, so that the earlier gaps keep their places.
    for (auto g = gaps.rbegin(); g != gaps.rend(); ++g) {
        if (!SetFontRun(prepared, g->first, g->second, 0)) continue;
        // Just past the new closer, two bytes having been added. The right side is merged first,
        // which leaves g->first valid for the left side.
        uint32_t after = g->second + 2;
        MergeRunsAt(after, 0);
        uint32_t at = g->first;
        MergeRunsAt(at, 0);
    }
}

// ---- lifting embedded objects ----

DocObject* DocObjText::LiftObject(uint32_t* at) {
    const std::vector<uint8_t> bytes = Bytes();
    const std::vector<Span> spans = Spans(bytes);
    const uint32_t length = uint32_t(bytes.size());
    uint32_t object = 0;
    for (uint32_t m = 0; m < spans.size(); m++) {
        if (KindOf(markers[m]) != kMarkObject) continue;
        const uint32_t p = uint32_t(spans[m].open);
        // An object qualifies only when it fills a line alone, with a line break or the text's
        // edge on either side.
        const bool lineStart = p == 0 || bytes[p - 1] == 10;
        const bool lineEnd = p + 1 == length || bytes[p + 1] == 10;
        if (!lineStart || !lineEnd || object >= objects.Count()) {
            object++;
            continue;
        }
        DocObject* lifted = objects[object];
        objects.Remove(object, 1);
        lastFound = lastPath = -1;
        markers.Remove(m, 1);
        // Dropped from the highest position down, so the lower ones stay valid. In a b 10 0 10 c d
        // the object is at 3; abcd remains and the returned place is 2, where the paragraph is to
        // be cut.
        if (p + 1 < length) DropByte(p + 1);
        DropByte(p);
        *at = p;
        if (p > 0) {
            DropByte(p - 1);
            *at = p - 1;
        }
        return lifted;
    }
    return nullptr;
}

void DocTextField::LiftInlineObjects() {
    for (uint32_t i = 0; i < Count();) {
        auto* paragraph = dynamic_cast<DocObjText*>(ObjectAt(i));
        uint32_t at = 0;
        // LiftObject has taken the object out of the paragraph, so from here it is owned by this
        // pointer until InsertObject succeeds.
        std::unique_ptr<DocObject> lifted(paragraph ? paragraph->LiftObject(&at) : nullptr);
        if (!lifted) {
            i++;
            continue;
        }
        auto* picture = dynamic_cast<DocObjPict*>(lifted.get());
        if (!picture) continue;  // dropped; the same paragraph is asked again
        picture->SetFlags(paragraph->Style());
        uint32_t place = i + 1;
        // A picture that opened a paragraph which keeps text goes before it.
        if (at == 0 && paragraph->TextLength() > 0) place = i;
        else SplitParagraph(i, at + 1);
        InsertObject(lifted.get(), int32_t(place));
        lifted.release();
        // The picture was all the paragraph held; the empty paragraph goes and the picture moves
        // down to its index.
        if (place == i + 1 && paragraph->TextLength() == 0) {
            DeleteObjects(i, 1);
            place = i;
        }
        // Goes on behind the picture, so a tail that was split off is searched for further
        // pictures.
        i = place + 1;
    }
}

// ---- runs placed by callers (links written into a paragraph) ----

uint32_t DocObjText::InsertRun(uint16_t kind, uint32_t value, uint32_t start, uint32_t end) {
    if (start > end || end > text.Length()) ThrowError(kErrInternal, int32_t(end));
    const uint32_t index = text.CountStrings(start);
    if (index > markers.Count()) ThrowError(kErrInternal, int32_t(index));
    // The closer goes in first, while start still holds. The new entry ranks before an opener
    // already at start, so the new run encloses that one.
    PutByte(end, 1);
    markers.InsertAt(index, 1);
    markers[index] = DocMarker{kind, value};
    PutByte(start, 0);
    return index;
}

void DocObjText::RemoveRun(uint32_t index) {
    if (index >= markers.Count()) ThrowError(kErrInternal, int32_t(index));
    const std::vector<Span> spans = Spans(Bytes());
    const Span span = spans[index];
    // The closer goes first, as it lies behind the opener. The list of embedded objects is not
    // touched here.
    if (span.close >= 0) DropByte(uint32_t(span.close));
    DropByte(uint32_t(span.open));
    markers.Remove(index, 1);
}

uint32_t DocObjText::MoveRunStart(uint32_t index, uint32_t position) {
    if (index >= markers.Count()) ThrowError(kErrInternal, int32_t(index));
    const std::vector<Span> spans = Spans(Bytes());
    const Span span = spans[index];
    if (span.close >= 0 && position > uint32_t(span.close)) ThrowError(kErrInternal, int32_t(position));
    const DocMarker entry = markers[index];
    markers.Remove(index, 1);
    DropByte(uint32_t(span.open));
    // Dropping the old opener moved everything behind it down by one. Moving the start of 0 a b 1
    // to 2 gives a b 1 with position 1, then a 0 b 1.
    if (position > uint32_t(span.open)) --position;
    const uint32_t at = text.CountStrings(position);
    markers.InsertAt(at, 1);
    markers[at] = entry;
    PutByte(position, 0);
    return at;
}
