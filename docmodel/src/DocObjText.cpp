// DocObjText, the paragraph: its run of the running text held through a cursor, its font runs and marks, saved and
// loaded with the object list.
#include "docmodel/DocObjText.h"
#include "MarkerKind.h"
#include "MarkerText.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocTextField.h"

namespace {

// Keeps a paragraph as plain bytes with control bytes for its marks: the nth byte 0 or 4 belongs
// to markers[n], and a byte 1 closes a run opened by a byte 0. Object markers pair in the same
// way, in order, with the embedded objects. Code that adds or removes one side must change the
// other at the same index. Save puts the text in one stream and style, length, marks and objects
// in another; Load links a run of that length after the previous one and passes itself on as the
// predecessor of the next.
constexpr uint16_t kFontRecordHeader = 0x0040;  // version 0, size 4

void PutU16(Stream& s, uint16_t v) {
    uint8_t b[2];
    byte_order::Put16(b, v);
    s.Write(b, 2);
}
void PutU32(Stream& s, uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    s.Write(b, 4);
}
uint16_t GetU16(Stream& s) {
    uint8_t b[2];
    s.Read(b, 2, MustFill::Yes);
    return byte_order::Get16(b);
}
uint32_t GetU32(Stream& s) {
    uint8_t b[4];
    s.Read(b, 4, MustFill::Yes);
    return byte_order::Get32(b);
}

// The position of the byte 1 that closes the run opened at open (a byte 0),
// -1 when none: byte 0 runs opened inside it nest, embedded objects do not.
int32_t ClosingByte(const std::vector<uint8_t>& bytes, uint32_t open, uint32_t openMarker,
                    const UnsortCore<DocMarker, 10>& markers) {
    uint32_t marker = openMarker + 1;
    int depth = 0;
    for (uint32_t i = open + 1; i < bytes.size(); i++) {
        const uint8_t b = bytes[i];
        if (b == 0) {
            // An object's byte 0 has no closing byte, so counting it as a run would swallow the
            // byte 1 sought here. For bytes 0 a 0 b 1 c 1 opened at 0 the result is 6 if the inner
            // 0 is a font run, but 4 if it is an object.
            const bool object = marker < markers.Count() && KindOf(markers[marker]) == kMarkObject;
            if (!object) depth++;
            marker++;
        } else if (b == 4) {
            marker++;
        } else if (b == 1) {
            if (depth == 0) return int32_t(i);
            depth--;
        }
    }
    return -1;
}

}  // namespace

DocObjectRegistry docObjTextType(kDocObjText, &CreateDocObjText, DocObjectRegistry::DocumentList());

DocObject* CreateDocObjText(DocObjOwner* owner) { return new DocObjText(owner); }

// The owner must not be null, but it may lack a text field. The cursor then has no text, and Load
// refuses to run.
DocObjText::DocObjText(DocObjOwner* owner) : DocObjOwner(owner->TextField()) {
    if (textField) text.SetText(&textField->Text());
}

DocObjText::DocObjText(DocObjOwner* owner, int32_t index) : DocObjText(owner) {
    if (index != -1) PlaceTextCursor(this, owner, index);
}

DocObjText::~DocObjText() {
    // Embedded objects go before the paragraph's own string.
    DeleteAll();
}

// Returns a copy and puts the cursor back where it was, so callers can look at the text in the
// middle of an edit.
std::vector<uint8_t> DocObjText::Bytes() {
    std::vector<uint8_t> bytes(text.Length());
    if (!bytes.empty()) {
        const uint32_t at = text.Tell();
        text.Seek(0);
        text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
        text.Seek(at);
    }
    return bytes;
}

void DocObjText::PlaceTextCursor(DocObjText* paragraph, DocObjOwner* owner, int32_t index) {
    auto before = [](DocObjOwner* in, int32_t from) -> StringsUser* {
        for (int32_t i = from - 1; i >= 0; i--) {
            DocObject* o = in->ObjectAt(uint32_t(i));
            if (o && o->GetText(0)) return o->GetText(1);
        }
        return nullptr;
    };
    StringsUser* after = before(owner, index);
    DocTextField* field = owner->TextField();
    if (!after && field && owner != field) {
        // The first paragraph of a table has nothing before it in its own owner, so the search
        // goes on in the field, before the object that holds it.
        if (auto* nested = dynamic_cast<DocObject*>(owner)) after = before(field, field->IndexOf(nested));
    }
    paragraph->text.Relink(0, after, 1);
}

// Writes the paragraph, records the byte count in written, and returns nonzero when a blank must
// follow to keep its last word apart from the next paragraph. An empty paragraph needs none.
int DocObjText::WriteText(Stream& out) {
    std::vector<uint8_t> bytes = Bytes();
    for (uint32_t i = 0; i < bytes.size(); i++) {
        // A byte 13 becomes a blank in the paragraph itself as well as in the copy to be written.
        if (bytes[i] == 13) {
            text.Seek(i);
            text.PutChar(' ');
            bytes[i] = ' ';
        }
    }
    std::vector<uint8_t> kept;
    if (FontAttrsEnabled()) {
        kept = bytes;
    } else {
        // Without font runs: their opening and closing bytes stay out.
        std::vector<bool> drop(bytes.size());
        uint32_t marker = 0;
        for (uint32_t i = 0; i < bytes.size(); i++) {
            if (bytes[i] != 0 && bytes[i] != 4) continue;
            if (bytes[i] == 0 && marker < markers.Count() && KindOf(markers[marker]) == kMarkFont) {
                // The bytes are only ticked off here, because erasing them at once would shift the
                // positions that ClosingByte and the marker count work with.
                drop[i] = true;
                const int32_t close = ClosingByte(bytes, i, marker, markers);
                if (close >= 0) drop[uint32_t(close)] = true;
            }
            marker++;
        }
        for (uint32_t i = 0; i < bytes.size(); i++)
            if (!drop[i]) kept.push_back(bytes[i]);
    }
    if (!kept.empty()) out.Write(kept.data(), uint32_t(kept.size()));
    written = uint32_t(kept.size());
    if (bytes.empty()) return 0;
    const uint8_t last = bytes.back();
    if (last == 0 || last == 1 || last == 4 || last == 5) return 1;
    const LanguageSpecificInfo* language = CurrentLanguageInfo();
    // Without letter classes any byte but a blank may run into the next
    // paragraph; a blank already ends it, so a text saved again and again
    // does not gain a blank each time.
    if (!language) return last != ' ';
    return language->Table(LanguageSpecificInfo::kLetterClasses)[last] != 0;
}

void DocObjText::Save(Stream& objects, Stream& out) {
    PutU16(objects, style);
    uint32_t markerBytes = 0;
    for (uint8_t b : Bytes()) markerBytes += b == 0 || b == 4;
    written = 0;
    if (WriteText(out)) {
        out.Write(" ", 1);
        written++;
    }
    PutU32(objects, written);
    // Markers without a byte in the text are cut from the end: 3 markers with 2 bytes lose the
    // third. Otherwise Load would get more markers than the text can place.
    if (markers.Count() > markerBytes) markers.Remove(markerBytes, markers.Count() - markerBytes);

    const bool fonts = FontAttrsEnabled();
    uint16_t count = 0;
    // Must leave out exactly the marks the loop below leaves out, since Load reads as many marks
    // as this count says.
    for (const DocMarker& m : markers)
        count += KindOf(m) != kMarkNote && (fonts || KindOf(m) != kMarkFont);
    PutU16(objects, count);
    bool objectsFollow = false;
    for (const DocMarker& m : markers) {
        switch (KindOf(m)) {
        case kMarkNote:
            break;
        case kMarkTemporary:
        case kMarkObjectRef:
            // These marks have no stored form; DropMarks(1) removes both kinds and has to run
            // before saving.
            ThrowError(kErrTemporaryMark, 1);
        case kMarkContext: {
            // The value is only an index into this paragraph's own array, so the mark's contents
            // are stored and Load assigns a new index. Font marks work the same way.
            const ContextMark& mark = contextMarks.At(m.value);
            PutU16(objects, m.kind);
            PutU32(objects, mark.document);
            mark.anchor.Write(objects);
            break;
        }
        case kMarkFont: {
            if (!fonts) break;
            const FontRecord& font = this->fonts.At(m.value);
            PutU16(objects, m.kind);
            PutU16(objects, kFontRecordHeader);
            const uint8_t record[4] = {font.attributes, font.blue, font.green, font.red};
            objects.Write(record, 4);
            break;
        }
        case kMarkObject:
            objectsFollow = true;
            [[fallthrough]];
        default:
            PutU16(objects, m.kind);
            PutU32(objects, m.value);
            break;
        }
    }
    // The count goes with every stored object marker, even with no objects:
    // loading reads one whenever such a marker came.
    if (objectsFollow) {
        CheckStoredCount(this->objects.Count());
        PutU16(objects, uint16_t(this->objects.Count()));
        for (DocObject* o : this->objects) {
            PutU16(objects, o->TypeCode());
            // An embedded object adds its text to the same stream right after this paragraph's,
            // and Load relies on that order when it hands previous down.
            o->Save(objects, out);
        }
    }
}

void DocObjText::Load(Stream& objects, StringsUser*& previous) {
    style = GetU16(objects);
    const uint32_t length = GetU32(objects);
    if (!text.Text()) ThrowError(kErrInternal);
    text.Relink(length, previous, 1);
    previous = &text;
    const uint16_t count = GetU16(objects);
    bool objectsFollow = false;
    for (uint32_t i = 0; i < count; i++) {
        DocMarker m{GetU16(objects), 0};
        switch (KindOf(m)) {
        case kMarkContext: {
            ContextMark mark{};
            mark.document = GetU32(objects);
            mark.anchor.Read(objects);
            m.value = contextMarks.Count();
            contextMarks.Grow(1);
            contextMarks[m.value] = mark;
            break;
        }
        case kMarkFont: {
            const uint16_t header = GetU16(objects);
            uint8_t record[4];
            objects.Read(record, 4, MustFill::Yes);
            // A newer record version: only its first 4 bytes are known.
            for (uint32_t skip = (header >> 4) > 4 ? (header >> 4) - 4 : 0; skip; skip--) {
                uint8_t ignored;
                objects.Read(&ignored, 1, MustFill::Yes);
            }
            m.value = fonts.Count();
            fonts.Grow(1);
            fonts[m.value] = FontRecord{record[0], record[1], record[2], record[3]};
            break;
        }
        case kMarkObjectRef:
            // The value is read to stay in step, but the reference is dropped and gets no marker.
            GetU32(objects);
            continue;
        case kMarkObject:
            objectsFollow = true;
            [[fallthrough]];
        default:
            m.value = GetU32(objects);
            break;
        }
        const uint32_t at = markers.Count();
        markers.Grow(1);
        markers[at] = m;
    }
    if (!objectsFollow) return;
    const uint16_t n = GetU16(objects);
    for (uint32_t i = 0; i < n; i++) {
        uint8_t code[2];
        if (objects.Read(code, 2, MustFill::No) < 2) break;
        std::unique_ptr<DocObject> object(CreateObject(byte_order::Get16(code)));
        object->Load(objects, previous);
        object->SetModified(0);
        InsertObject(object.get(), -1);
        object.release();
    }
}

int DocObjText::IsModified() const {
    for (DocObject* o : objects)
        if (o->IsModified()) return 1;
    return 0;
}

void DocObjText::SetModified(int value) { DocObjOwner::SetModified(value); }

void DocObjText::IndexText(TextIndexContext& context, int, int) {
    if (!context.words || !text.Length()) return;
    text.Seek(0);
    IndexTextWords(context.words, *text.Text(), context.database, text.Length());
}

int DocObjText::ContainsPosition(uint32_t offset) {
    // The start is compared first so that the subtraction cannot go below zero. A run at 100 of 20
    // bytes holds 100 to 119.
    return text.Text() && offset >= text.Start() && offset - text.Start() < text.Length();
}

// Removes at most one newline or blank and returns 0; any other last byte stays and is returned.
int DocObjText::TrimTrailingBreak() {
    if (!text.Length()) return 0;
    text.Seek(text.Length() - 1);
    const uint8_t last = text.GetChar();
    if (last != 10 && last != ' ') return last;
    // GetChar has moved the cursor past the byte, so it is set back before the erase.
    text.Seek(text.Length() - 1);
    text.Erase(1);
    return 0;
}

int DocObjText::IsEmpty(DataBase*) { return text.Length() == 0 ? 1 : (style & 0x4000) != 0; }

void DocObjText::CollectColors(RtfColorTable& table) {
    for (const DocMarker& m : markers) {
        if (KindOf(m) != kMarkFont || m.value >= fonts.Count()) continue;
        const FontRecord& f = fonts[m.value];
        table.Add(f.red, f.green, f.blue);
    }
    // Embedded objects may hold runs of their own.
    for (uint32_t i = 0; i < Count(); ++i) ObjectAt(i)->CollectColors(table);
}

int DocObjText::DropMarks(int mode) {
    if (mode != 1) return mode - 1;
    // Back to front, so removing a marker does not shift the indexes still to be visited.
    for (uint32_t n = markers.Count(); n-- > 0;) {
        const uint8_t kind = KindOf(markers[n]);
        if (kind != kMarkTemporary && kind != kMarkObjectRef) continue;
        const int32_t open = MarkerBytePosition(n);
        if (open >= 0) {
            const int32_t close = ClosingByte(Bytes(), uint32_t(open), n, markers);
            if (close >= 0) {
                // The closing byte goes first: it lies behind the opening one, whose position
                // therefore stays right.
                text.Seek(uint32_t(close));
                text.Erase(1);
            }
            text.Seek(uint32_t(open));
            text.Erase(1);
        }
        markers.Remove(n, 1);
    }
    return 0;
}

int32_t DocObjText::MarkerBytePosition(uint32_t n) {
    const std::vector<uint8_t> bytes = Bytes();
    for (uint32_t i = 0; i < bytes.size(); i++) {
        // n counts down only on marker bytes: in a 0 b 4, n = 1 passes the 0 and returns 3.
        if ((bytes[i] == 0 || bytes[i] == 4) && n-- == 0) return int32_t(i);
    }
    return -1;
}

void DocObjText::AppendMarkedText(uint16_t kind, uint32_t value, const char* runText) {
    // The number of marker bytes before the cursor is the index for the new marker, so it must be
    // taken before the opening byte is written. With no runText the run stays open for
    // AddMarkFromText to close.
    const uint32_t index = text.CountStrings(text.Tell());
    if (index > markers.Count()) ThrowError(kErrInternal, int32_t(index));
    const uint8_t open = 0, close = 1;
    text.Write(&open, 1);
    markers.InsertAt(index, 1);
    markers[index] = DocMarker{kind, value};
    if (runText) {
        text.Write(runText, uint32_t(strlen(runText)));
        text.Write(&close, 1);
    }
}

void DocObjText::InsertObjectMarker(DocObject* object, int32_t position, int append, int16_t argument) {
    const uint32_t at = position < 0 ? text.Length() : std::min(uint32_t(position), text.Length());
    const uint32_t index = text.CountStrings(at);
    if (index > markers.Count()) ThrowError(kErrInternal, int32_t(index));
    markers.InsertAt(index, 1);
    markers[index] = DocMarker{kMarkObject, uint32_t(int32_t(argument))};
    const uint8_t open = 0;
    text.Seek(at);
    text.WriteDirect(&open, 1);
    // Without append the object goes in at the number of object markers before its own: after one
    // font and two object markers it becomes object 2.
    InsertObject(object, append ? -1 : int32_t(CountObjectMarkers(index)));
}

// Byte, marker and object k go together. Returns 0 on success, -1 if there is no such marker or
// byte, and otherwise the byte found instead of 0; in the last two cases nothing has been removed.
int DocObjText::RemoveObjectMarker(uint32_t k) {
    const int32_t index = MarkerIndex(k);
    if (index < 0) return -1;
    const int32_t at = MarkerBytePosition(uint32_t(index));
    if (at < 0) return -1;
    text.Seek(uint32_t(at));
    const uint8_t b = text.GetChar();
    if (b != 0) return b;
    text.Seek(uint32_t(at));
    text.Erase(1);
    markers.Remove(uint32_t(index), 1);
    DeleteObjects(k, 1);
    return 0;
}

uint32_t DocObjText::CountObjectMarkers(uint32_t n) const {
    uint32_t found = 0;
    for (uint32_t i = 0; i < n && i < markers.Count(); i++) found += KindOf(markers[i]) == kMarkObject;
    return found;
}

int32_t DocObjText::MarkerIndex(uint32_t k) const {
    for (uint32_t i = 0; i < markers.Count(); i++)
        if (KindOf(markers[i]) == kMarkObject && k-- == 0) return int32_t(i);
    return -1;
}

int32_t DocObjText::MarkerPosition(uint32_t k) {
    const int32_t index = MarkerIndex(k);
    return index < 0 ? -1 : MarkerBytePosition(uint32_t(index));
}

// Call it with *index 0 and then again with the value it leaves, one past the run just returned,
// until it returns 0.
int DocObjText::NextFontRun(uint32_t* index, uint32_t* start, uint32_t* end, FontRecord* font) {
    for (uint32_t i = *index; i < markers.Count(); i++) {
        if (KindOf(markers[i]) != kMarkFont) continue;
        const int32_t open = MarkerBytePosition(i);
        const int32_t close = open < 0 ? -1 : ClosingByte(Bytes(), uint32_t(open), i, markers);
        *start = uint32_t(open);
        *end = uint32_t(close);
        *font = fonts.At(markers[i].value);
        *index = i + 1;
        return 1;
    }
    return 0;
}

int DocObjText::EndsWithNewline() {
    if (!text.Length()) return 0;
    text.Seek(text.Length() - 1);
    return text.GetChar() == 10;
}

void DocObjText::DropTrailingNewline() {
    if (!EndsWithNewline()) return;
    text.Seek(text.Length() - 1);
    text.Erase(1);
}

void DocObjText::TrimTrailingBlanks() {
    // The first byte is kept whatever it is, and a blank is then written in every case: a b
    // followed by two blanks ends with one, and an empty paragraph becomes one blank.
    while (text.Length() > 1) {
        text.Seek(text.Length() - 1);
        if (text.GetChar() != ' ') break;
        text.Seek(text.Length() - 1);
        text.Erase(1);
    }
    text.Seek(text.Length());
    text.Write(" ", 1);
}

// ---- RTF reading ----

Stream* DocObjText::LoadFromText(const char* markerText) {
    if (markerText && marker_text::More(markerText)) style = uint16_t(marker_text::Number(markerText));
    return &text;
}

void DocObjText::AddMarkFromText(const char* markerText) {
    text.Seek(text.Length());
    if (!markerText) {
        if (readingMarks.empty()) return;
        const ReadingMark mark = readingMarks.back();
        readingMarks.pop_back();
        if (mark.index < 0 || uint32_t(mark.index) >= markers.Count()) return;
        // A closing byte is written only if the text has grown since the opening byte or the kind
        // has bit 0x2000.
        if ((markers[uint32_t(mark.index)].kind & 0x2000) || text.Length() > mark.textAfter) {
            const uint8_t close = 1;
            text.Write(&close, 1);
        }
        return;
    }
    const uint16_t kind = uint16_t(marker_text::Number(markerText));
    uint32_t value = marker_text::Number(markerText);
    const uint8_t low = uint8_t(kind & 0xFF);
    if (low == kMarkTemporary || low == kMarkNote || low == kMarkObjectRef || low == kMarkObject || low == kMarkFont) {
        // These kinds are not made from text, but a placeholder is pushed so that their closing
        // call pops its own entry and not that of an enclosing mark.
        readingMarks.push_back({-1, 0});
        return;
    }
    if (low == kMarkContext) {
        ContextMark mark{};
        mark.document = marker_text::Number(markerText);
        for (uint32_t& h : mark.anchor.hashes) h = marker_text::Number(markerText);
        value = contextMarks.Count();
        contextMarks.Grow(1);
        contextMarks[value] = mark;
    }
    const uint32_t index = text.CountStrings(text.Length());
    AppendMarkedText(kind, value, nullptr);
    readingMarks.push_back({int32_t(index), text.Length()});
}
