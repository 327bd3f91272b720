// The element stream of a document: ParseDocumentElements reports document, element and character runs to an
// ElementHandler, with the attribute lists TavDocAttrList and TavDocNativeAttrList.
#include "docmodel/DocElements.h"

#include <vector>

#include "core/BoxBytes.h"
#include "core/Error.h"
#include "core/PictureData.h"
#include "core/Resources.h"
#include "database/app/SearchHooks.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace {

// Turns documents into a stream of nested start, end and character events for a handler.
// ParseDocumentElements goes through the text fields, a field through its objects, and paragraphs
// and tables through the objects they contain, all passing one ElementHandler down through
// WriteElements. An element gets its attributes and native pointers before its Start, and when a
// document, field, table or paragraph is refused its content is not walked. The elements are
// temporary and the pointers in them lead to live document data, so a handler uses them during the
// call, while the document stays unchanged.
constexpr uint32_t kMaxBlanks = 80;
constexpr uint16_t kMarkHitStart = 7;
constexpr uint16_t kMarkHitEnd = 8;
constexpr uint16_t kMarkStop = 4;
constexpr uint16_t kMarkValue = 100;

template <class List, class Entry>
const Entry* FindIn(const List& list, uint32_t id, uint32_t* index) {
    // The first entry with the id wins if it was added twice. When none matches, the index is set
    // to the count, one past the last entry.
    for (uint32_t i = 0; i < list.Count(); i++) {
        if (list[i].id == id) {
            if (index) *index = i;
            return &list[i];
        }
    }
    if (index) *index = list.Count();
    return nullptr;
}

// Both low bits must be set; bit 0x8000 rules it out whatever they say.
bool Justified(uint16_t style) { return (style & 3) == 3 && !(style & 0x8000); }

}  // namespace

void TavDocAttrList::Add(uint32_t id, uintptr_t value) {
    // The old count is the index of the slot that Grow adds.
    const uint32_t at = Count();
    Grow(1);
    data[at] = TavDocAttr{id, value};
}

const TavDocAttr* TavDocAttrList::Find(uint32_t id, uint32_t* index) const {
    return FindIn<TavDocAttrList, TavDocAttr>(*this, id, index);
}

void TavDocNativeAttrList::Add(uint32_t id, void* pointer) {
    const uint32_t at = Count();
    Grow(1);
    data[at] = TavDocNativeAttr{id, pointer};
}

const TavDocNativeAttr* TavDocNativeAttrList::Find(uint32_t id, uint32_t* index) const {
    return FindIn<TavDocNativeAttrList, TavDocNativeAttr>(*this, id, index);
}

// ---- ElementHandler ----

int ElementHandler::Start(TavDocElem& element) {
    // The answer is kept in a single flag, which End and Characters consult until the next Start
    // replaces it.
    accept = handler.StartElement(element);
    return accept;
}

void ElementHandler::End(TavDocElem& element) {
    if (accept) handler.EndElement(element);
}

void ElementHandler::Characters(const char* characters, uint32_t start, uint32_t length) {
    if (accept && length) handler.Characters(characters, start, length);
}

void ElementHandler::Empty(TavDocElem& element) {
    Start(element);
    End(element);
}

void ElementHandler::TooManyBlanks() {
    // Only reports, and only if an error handler is present. Control then returns to LineStart,
    // which carries on with a blank count of 0.
    if (!errors) return;
    TavDocExc record;
    errors->FatalError(&record);
}

uint8_t MapBoxByte(uint8_t b) {
    // Looked up on the first call only, and a failure is remembered as well. The table is indexed
    // with any byte value, so a resource under 256 bytes is rejected and bytes then pass through
    // unchanged.
    static const uint8_t* table = [] () -> const uint8_t* {
        try {
            uint32_t size = 0;
            HGLOBAL data = FindResourceData(2, MAKEINTRESOURCEA(51), &size);
            return size >= 256 ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
        } catch (const Error&) {
            return nullptr;
        }
    }();
    return table ? table[b] : b;
}

void ParseDocumentElements(ElementHandler& context, TavrixFields& document) {
    context.Handler().StartDocument();
    TavDocElem element(kElemDocument);
    element.natives.Add(kNativeDocument, &document);
    if (context.Start(element)) {
        for (TavrixField* f = document.FirstField(); f; f = document.NextField(f)) {
            auto* field = dynamic_cast<DocTextField*>(f);
            // Fields of other types produce no element.
            if (field) field->WriteElements(context, 0, field->Count());
        }
    }
    context.End(element);
    // Sent even when the document element was refused, so it pairs with StartDocument unless an
    // exception intervenes.
    context.Handler().EndDocument();
}

void ParseFieldElements(ElementHandler& context, DocTextField& field, uint32_t first, uint32_t end) {
    context.Handler().StartDocument();
    field.WriteElements(context, first, end);
    context.Handler().EndDocument();
}

// ---- text field ----

void DocTextField::WriteElements(ElementHandler& context, uint32_t first, uint32_t end) {
    // Callers may pass a larger end; it is cut to the number of objects.
    if (end > Count()) end = Count();
    uint32_t hits = 0;
    if (gsTable* marks = text.marks) {
        for (const gsPtr& mark : *marks) {
            if (mark.code != kMarkHitStart) continue;
            for (uint32_t i = first; i < end; i++) {
                StringsUser* s = objects[i]->GetText(0);
                // The end of the string counts as inside: with start 10 and length 5, offsets 10
                // to 15 match.
                if (s && mark.offset >= s->Start() && mark.offset <= s->Start() + objects[i]->TextLength()) {
                    hits++;
                    // Neighbouring strings share a border offset, so stopping at the first match
                    // counts each mark once.
                    break;
                }
            }
        }
    }
    TavDocElem element(kElemTextField);
    element.attributes.Add(kAttrMarkCount, hits);
    element.natives.Add(kNativeField, this);
    if (context.Start(element)) {
        for (uint32_t i = first; i < end; i++) {
            objects[i]->WriteElements(&context, nullptr);
            // The break stands between objects: none follows the last one or a table.
            if (i + 1 < end && objects[i]->TypeCode() != kDocObjTable) {
                TavDocElem separator(kElemBreak);
                context.Empty(separator);
            }
        }
    }
    context.End(element);
}

// ---- paragraph ----

namespace {

// Counts the blanks at bytes[*at...], moving *at past them, and emits what a
// line start gives (start mode: element 3 only with blanks; break mode:
// element 4 always).
void LineStart(ElementHandler& context, const std::vector<uint8_t>& bytes, uint32_t* at, uint16_t style,
               bool breakMode) {
    uint32_t blanks = 0;
    // In other styles the blanks are not consumed and reach the handler as ordinary characters.
    if (Justified(style)) {
        while (*at < bytes.size() && bytes[*at] == ' ') {
            blanks++;
            (*at)++;
        }
        if (blanks > kMaxBlanks) {
            context.TooManyBlanks();
            // The blanks have been passed already and stay out of the text; only their number is
            // withheld. 80 are still reported, 81 are not.
            blanks = 0;
        }
    }
    if (!breakMode && !blanks) return;
    TavDocElem element(breakMode ? kElemBreak : kElemIndent);
    if (blanks) {
        element.attributes.Add(kAttrBlanks, blanks);
        element.attributes.Add(kAttrStyle, style);
    }
    context.Empty(element);
}

}  // namespace

int DocObjText::WriteElements(ElementHandler* handler, void*) {
    ElementHandler& context = *handler;
    TavDocElem element(kElemParagraph);
    // Bit 0x4000 is tested first and decides the class when 0x8000 is set too.
    element.attributes.Add(kAttrClass, (style & 0x4000) ? 2 : (style & 0x8000) ? 3 : 0);
    element.attributes.Add(kAttrStyle, style);
    if (!context.Start(element)) {
        context.End(element);
        return 0;
    }
    // The character pointers given to the handler lead into this local copy, so they are valid
    // only until this method returns.
    const std::vector<uint8_t> bytes = Bytes();
    const char* chars = reinterpret_cast<const char*>(bytes.data());
    // Running-text marks inside this string, in offset order.
    std::vector<gsPtr> marks;
    if (text.Text() && text.Text()->marks) {
        const uint32_t start = text.Start();
        for (const gsPtr& m : *text.Text()->marks)
            if (m.offset >= start && m.offset < start + bytes.size()) marks.push_back(m);
    }
    // Held by pointer so that an element keeps its place in memory while the vector grows, and End
    // receives the same object as Start.
    std::vector<std::unique_ptr<TavDocElem>> open;  // the open runs, innermost last
    auto closeInnermost = [&] {
        if (open.empty()) return;
        context.End(*open.back());
        open.pop_back();
    };
    // Bytes 0x80-0x8F draw lines only in pseudographic paragraphs; elsewhere
    // they are the Windows-1251 characters the screen shows.
    auto isBox = [this](uint8_t b) { return (style & 0x8000) && IsBoxByte(b); };
    uint32_t marker = 0, objectIndex = 0, nextMark = 0;
    uint32_t i = 0;
    LineStart(context, bytes, &i, style, false);
    uint32_t runStart = i;
    // Ordinary bytes are not sent singly: runStart stays at the first one unsent, and each control
    // byte or mark first sends what has gathered. Without that, text would come after the element
    // that follows it.
    auto flush = [&](uint32_t upTo) {
        if (upTo > runStart) context.Characters(chars, runStart, upTo - runStart);
    };
    bool stopped = false;
    while (i < bytes.size() && !stopped) {
        // Text marks at this byte come before it.
        bool markHere = false;
        // Mark offsets count from the start of the running text, i from the start of this
        // paragraph, hence the subtraction.
        while (nextMark < marks.size() && marks[nextMark].offset - text.Start() <= i) {
            const gsPtr& m = marks[nextMark++];
            if (m.offset - text.Start() < i) continue;
            // Several marks may share a byte; the text before them is sent once, at the first.
            if (!markHere) flush(i);
            markHere = true;
            runStart = i;
            if (m.code == kMarkHitStart) {
                open.push_back(std::make_unique<TavDocElem>(kElemHitRun));
                context.Start(*open.back());
            } else if (m.code == kMarkHitEnd) {
                closeInnermost();
            } else if (m.code == kMarkValue) {
                TavDocElem value(kElemMark);
                value.attributes.Add(kAttrMarkValue, m.value);
                context.Empty(value);
            } else if (m.code == kMarkStop) {
                // Nothing from this byte on is written; the text before it has just been sent.
                stopped = true;
                break;
            }
        }
        if (stopped) break;
        const uint8_t b = bytes[i];
        const bool control = b == 0 || b == 1 || b == 10 || b == 13 || b == 14 || isBox(b);
        if (b == 4 || b == 5) {
            // Notes produce no element, but their opener has an entry in markers. Without this
            // step each later byte 0 would read the entry of an earlier run.
            if (b == 4) marker++;
            i++;
            continue;
        }
        if (!control) {
            i++;
            continue;
        }
        flush(i);
        if (b == 0) {
            // A byte 0 beyond the last entry gets an empty one instead of a read past the end.
            const DocMarker m = marker < markers.Count() ? markers[marker] : DocMarker{0, 0};
            const uint8_t kind = uint8_t(m.kind & 0xFF);
            marker++;
            if (kind == kMarkLink || kind == kMarkContext) {
                auto run = std::make_unique<TavDocElem>(kElemLink);
                if (kind == kMarkLink) {
                    run->attributes.Add(kAttrTarget, m.value);
                } else if (m.value < contextMarks.Count()) {
                    run->attributes.Add(kAttrTarget, contextMarks[m.value].document);
                    run->attributes.Add(kAttrAnchor, reinterpret_cast<uintptr_t>(&contextMarks[m.value].anchor));
                }
                context.Start(*run);
                open.push_back(std::move(run));
            } else if (kind == kMarkFont) {
                auto run = std::make_unique<TavDocElem>(kElemFont);
                const FontRecord f = m.value < fonts.Count() ? fonts[m.value] : FontRecord{};
                // Relies on the four attribute ids following one another from kAttrBold. A value
                // of 5 has bits 0 and 2 and adds kAttrBold and kAttrBold + 2.
                for (uint32_t bit = 0; bit < 4; bit++)
                    if (f.attributes & (1u << bit)) run->attributes.Add(kAttrBold + bit, 0);
                // Colour parts of zero are left out, so a handler has to take a missing one as 0.
                if (f.red) run->attributes.Add(kAttrRed, f.red);
                if (f.green) run->attributes.Add(kAttrGreen, f.green);
                if (f.blue) run->attributes.Add(kAttrBlue, f.blue);
                context.Start(*run);
                open.push_back(std::move(run));
            } else if (kind == kMarkObject) {
                TavDocElem object(kElemObject);
                object.attributes.Add(kAttrObject, m.value & 0xFFFF);
                if (context.Start(object) && objectIndex < Count()) objects[objectIndex]->WriteElements(&context, nullptr);
                // Advances even if the object was refused, so that the next object byte meets its
                // own object.
                objectIndex++;
                context.End(object);
            }
            i++;
        } else if (b == 1) {
            closeInnermost();
            i++;
        } else if (b == 13 || b == 14) {
            context.Characters(b == 13 ? " " : "\t", 0, 1);
            i++;
        } else if (b == 10) {
            i++;
            // Moves i past the blanks it counts, so they are not sent again as characters.
            LineStart(context, bytes, &i, style, true);
        } else {
            std::string mapped;
            while (i < bytes.size() && isBox(bytes[i])) mapped += char(MapBoxByte(bytes[i++]));
            TavDocElem box(kElemBox);
            if (context.Start(box)) context.Characters(mapped.data(), 0, uint32_t(mapped.size()));
            context.End(box);
        }
        runStart = i;
    }
    if (!stopped) flush(i);
    else {
        // A stopped paragraph ends with a break element. The blanks are counted on a copy of the
        // position, as no more text is read.
        uint32_t after = i;
        LineStart(context, bytes, &after, style, true);
    }
    while (!open.empty()) closeInnermost();
    context.End(element);
    return 0;
}

// ---- the other objects ----

int DocObjPict::WriteElements(ElementHandler* context, void*) {
    // An object without a picture leaves no trace in the stream.
    if (!picture) return 0;
    TavDocElem element(kElemPicture);
    element.attributes.Add(kAttrStyle, flags);
    element.natives.Add(kNativePicture, picture);
    context->Empty(element);
    return 0;
}

int DocObjList::WriteElements(ElementHandler* context, void*) {
    TavDocElem element(kElemList);
    element.attributes.Add(kAttrListFlags, flags);
    element.attributes.Add(kAttrListArea, area);
    element.natives.Add(kNativeDocuments, &documents);
    // The attribute is absent when there is no card, so a handler must allow for Find returning
    // null.
    if (card) element.natives.Add(kNativeTemplate, card.get());
    context->Empty(element);
    return 0;
}

int DocObjHeader::WriteElements(ElementHandler* context, void*) {
    TavDocElem element(kElemHeading);
    // Passed as a pointer inside an integer value; the reader casts it back, and the text remains
    // the heading's own.
    element.attributes.Add(kAttrName, reinterpret_cast<uintptr_t>(name));
    context->Empty(element);
    return 0;
}

int DocObjContens::WriteElements(ElementHandler* context, void*) {
    TavDocElem element(kElemContents);
    // Without a document the element is still started and ended, just with no entries.
    if (context->Start(element) && document) {
        for (TavrixField* f = document->FirstField(); f; f = document->NextField(f)) {
            auto* field = dynamic_cast<DocTextField*>(f);
            if (!field) continue;
            for (uint32_t i = 0; i < field->Count(); i++) {
                // Looks only at the objects directly in a field, in their order there; headings
                // nested in other objects are not searched for.
                auto* heading = dynamic_cast<DocObjHeader*>(field->ObjectAt(i));
                if (!heading) continue;
                TavDocElem entry(kElemContentsEntry);
                entry.attributes.Add(kAttrName, reinterpret_cast<uintptr_t>(heading->Name()));
                context->Empty(entry);
            }
        }
    }
    context->End(element);
    return 0;
}

int DocObjTable::WriteElements(ElementHandler* context, void*) {
    TavDocElem table(kElemTable);
    if (context->Start(table)) {
        // One running index over the objects of all rows, since a cell stores only how many it
        // has. After cells with 2 and 1 objects, the next cell begins at index 3.
        uint32_t object = 0;
        for (TableRow* row : rows) {
            TavDocElem rowElement(kElemRow);
            // A negative indent is stored as its 32-bit pattern, -1 as 0xFFFFFFFF, so the reader
            // must cast it back to int32_t.
            rowElement.attributes.Add(kAttrRowIndent, uint32_t(int32_t(row->leftIndent)));
            rowElement.attributes.Add(kAttrRowGap, row->gap);
            rowElement.natives.Add(kNativeRow, row);
            // Kept in a variable of its own because each cell's Start overwrites the handler's
            // flag.
            const bool rowAccepted = context->Start(rowElement);
            for (const TableCell& cell : row->cells) {
                if (!rowAccepted) {
                    // The objects of a refused row are still counted, or the following rows would
                    // show the wrong ones.
                    object += cell.objects;
                    continue;
                }
                TavDocElem cellElement(kElemCell);
                if (context->Start(cellElement)) {
                    // The second test guards against cells that claim more objects than the table
                    // holds.
                    for (uint32_t k = 0; k < cell.objects && object + k < Count(); k++) {
                        if (k) {
                            TavDocElem separator(kElemBreak);
                            context->Empty(separator);
                        }
                        objects[object + k]->WriteElements(context, nullptr);
                    }
                }
                object += cell.objects;
                context->End(cellElement);
            }
            context->End(rowElement);
        }
    }
    context->End(table);
    return 0;
}
