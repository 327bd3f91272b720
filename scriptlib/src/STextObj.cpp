// STextObj, the paragraph part "TextObject", with its links, marks and anchors, and the "TextStream" over its
// running text.
#include "STextObj.h"
#include "scriptlib/TextPrint.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PartValues.h"
#include "TextObjMembers.h"
#include "ScriptValues.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "script/Vars.h"
#include "scriptlib/MarkerCode.h"
#include "FontAttrObj.h"
#include "scriptlib/STextField.h"

// Exposes one paragraph of a text field to scripts: member names become ids, and the ids select
// reads, writes or calls on the paragraph. Links live in two places that must agree, a pair of
// markup bytes in the running text and an entry in the paragraph's marker list, matched by order;
// code that adds or removes one has to change the other. Anchors and context hits sit instead in
// the field's mark table, under offsets counted from the field's start. The stream and the part
// objects look the paragraph up again on each use, since it can go away while a script still holds
// them.
ClassPtr TextObjectClass("TextObject", nullptr);
ClassPtr TextStreamClass("TextStream", nullptr);
ClassPtr MarkerClass("Marker", nullptr);
ClassPtr HeaderObjectClass("HeaderObject", nullptr);

namespace {

using namespace part_values;

// The order is tied to the id enum in the header: a name's place in this list becomes its id, so a
// new name goes in at the same place in both.
const char kTextNames[] =
    "Format\0Links\0Context\0SetAnchor\0Anchors\0Text\0SetLink\0DeleteLink\0Bounds\0Print\0inline\0"
    "MarkerString\0Divide\0GetFontAttrArray\0SetFontAttributes\0SetDefaultFontAttributes\0";

// Markup bytes: 0 and 4 open a marked run, 1 and 5 close one.
bool IsMarkup(uint8_t b) { return b == 0 || b == 1 || b == 4 || b == 5; }

// The paragraph's whole running text, markup bytes included.
std::vector<uint8_t> ReadAll(StringsUser& text) {
    // Leaves the text's position moved; a caller that needs the old one has to save it first.
    std::vector<uint8_t> bytes(text.Size());
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// "Links": one "Marker" per link of the paragraph; undefined without any.
void ReadLinks(DocObjText& paragraph, Val& out) {
    // Marker i belongs to the i-th marked run. With the bytes a b 0 c d 1 e, the run's "Offs" is
    // 3, the byte after the opening 0, and its "length" is 2, up to the closing 1.
    auto& markers = paragraph.Markers();
    StringsUser& text = paragraph.Text();
    const uint32_t saved = text.Tell();
    ArrObj* array = nullptr;
    for (uint32_t i = 0; i < markers.Count(); ++i) {
        // The kind is judged by its low byte. Markers of other kinds are passed over but still
        // counted in i, because they own a run too.
        const uint8_t kind = uint8_t(markers[i].kind);
        if (kind != kMarkLink && kind != kMarkContext) continue;
        text.SeekString(i);
        const uint32_t offs = text.Tell();
        // Has to follow SeekString directly, as the distance to the closing byte is measured from
        // the current position.
        const uint32_t length = text.SeekChar(1, 0);
        auto* marker = new Vars(MarkerClass.GetClass());
        // held owns the new object before its members are set, so a step that throws does not leak
        // it.
        Val held;
        TakeObject(held, marker);
        SetIntVar(*marker, "Offs", int32_t(offs));
        const uint32_t value = markers[i].value;
        if (kind == kMarkLink) {
            SetIntVar(*marker, "Link", int32_t(value));
        } else {
            auto& contexts = paragraph.ContextMarks();
            // A context marker's value is an index into the context marks, not a document. An
            // index beyond the table gives link 0 and an empty "Context".
            const bool known = value < contexts.Count();
            SetIntVar(*marker, "Link", known ? int32_t(contexts[value].document) : 0);
            Val codes;
            codes.SetString(known ? AnchorCodes(contexts[value].anchor).c_str() : "");
            SetVar(*marker, "Context", codes);
        }
        SetIntVar(*marker, "length", int32_t(length));
        // The array is made at the first link found, which is what leaves out undefined for a
        // paragraph without links.
        if (!array) array = &NewArray(out);
        array->Append(held);
    }
    text.Seek(saved);
}


// The mark table of the field text the paragraph lives in, or null.
gsTable* MarksOf(DocObjText& paragraph) {
    StringsText* text = paragraph.Text().GetStringsText();
    return text ? text->marks : nullptr;
}

// The offsets of the marks of code inside the paragraph (with the end of
// each context hit for code 7), as "Marker"s or integers; undefined when
// there are none.
void ReadMarks(DocObjText& paragraph, uint16_t code, Val& out) {
    gsTable* marks = MarksOf(paragraph);
    if (!marks) return;
    // Marks hold field offsets while scripts see paragraph offsets. A paragraph starting at 100
    // with 20 bytes takes the marks at 100 to 119, and a mark at 105 is reported as 5.
    const uint32_t start = paragraph.Text().Start();
    const uint32_t end = start + paragraph.Text().Size();
    ArrObj* array = nullptr;
    for (uint32_t i = 0; i < marks->Count(); ++i) {
        const gsPtr& mark = (*marks)[i];
        if (mark.code != code || mark.offset < start || mark.offset >= end) continue;
        Val item;
        if (code == kMarkHitStart) {
            // The hit reaches to the next end mark in the table: a start at 105 and an end at 109
            // give 4. Without an end mark the length stays 0.
            uint32_t length = 0;
            for (uint32_t j = i + 1; j < marks->Count(); ++j)
                if ((*marks)[j].code == kMarkHitEnd) {
                    length = (*marks)[j].offset - mark.offset;
                    break;
                }
            auto* marker = new Vars(MarkerClass.GetClass());
            TakeObject(item, marker);
            SetIntVar(*marker, "Offs", int32_t(mark.offset - start));
            SetIntVar(*marker, "length", int32_t(length));
        } else {
            item.SetInt(int32_t(mark.offset - start));
        }
        if (!array) array = &NewArray(out);
        array->Append(item);
    }
}

bool SetAnchor(DocObjText& paragraph, int32_t position, int32_t value) {
    gsTable* marks = MarksOf(paragraph);
    // The position must name an existing byte: 10 bytes accept 0 to 9, and an empty paragraph
    // accepts none. The sign is tested before the cast, which would turn a negative number into a
    // huge one.
    if (!marks || position < 0 || uint32_t(position) >= paragraph.Text().Size()) return false;
    const gsPtr mark{paragraph.Text().Start() + uint32_t(position), kMarkAnchor, uint32_t(value)};
    marks->InsertSorted(&mark, mark);
    return true;
}

// The anchor a "SetLink" context gives: an integer is its first word, a
// text its words as marker codes. Errors: 7002 for a value with no text.
WordAnchor ContextAnchor(const Val& context, Executor& ex) {
    // Words that are not filled keep their defaults, so an empty text returns the anchor as it was
    // created.
    WordAnchor anchor;
    int32_t word = 0;
    if (context.GetInt(word)) {
        anchor.hashes[0] = uint32_t(word);
        return anchor;
    }
    OwnedString text(context.ToString(&ex));
    if (!text) ThrowError(kErrCannotCast);
    const size_t length = strlen(text.get());
    // Each stretch of kMarkerCodeLength characters fills one word, so a text two codes long sets
    // hashes[0] and hashes[1]. A shorter last piece is still converted, and text beyond kWords
    // codes is ignored.
    for (uint32_t i = 0; i < WordAnchor::kWords && i * kMarkerCodeLength < length; ++i)
        anchor.hashes[i] = TextToCode(text.get() + i * kMarkerCodeLength);
    return anchor;
}

// Makes start..start+length a link to target; false when it meets a
// marked run.
bool SetLink(DocObjText& paragraph, uint32_t start, uint32_t length, uint32_t target, const WordAnchor& anchor) {
    StringsUser& text = paragraph.Text();
    auto& markers = paragraph.Markers();
    // Compared by subtraction because start + length could wrap around; the first test guarantees
    // that Size() - start does not go below 0.
    if (start > text.Size() || length > text.Size() - start) return false;
    const uint32_t saved = text.Tell();
    for (uint32_t i = 0; i < markers.Count(); ++i) {
        text.SeekString(i);
        const uint32_t runStart = text.Tell();
        const uint32_t runEnd = runStart + text.SeekChar(1, 0);
        // Covers the run with both its markup bytes. For a run from 3 to 5 the refused positions
        // are 2 to 5, so a new link may begin at 6, right behind the closing byte. The last test
        // below catches a range that encloses the whole run.
        const auto inside = [&](uint32_t x) { return x + 1 >= runStart && x <= runEnd; };
        if (inside(start) || inside(start + length) || (start < runStart && runEnd <= start + length)) {
            text.Seek(saved);
            return false;
        }
    }
    // The number of runs opened before start is the new marker's index. It must be taken before
    // the opening byte is written, while text and list still agree.
    const uint32_t place = text.CountStrings(start);
    DocMarker entry{0x3003, target};
    if (!anchor.IsEmpty()) {
        auto& contexts = paragraph.ContextMarks();
        contexts.Grow(1);
        ContextMark& mark = contexts[contexts.Count() - 1];
        mark = ContextMark{};
        mark.document = target;
        mark.anchor = anchor;
        // The marker refers to its context by index, so entries of the context table must not be
        // moved while markers point at them.
        entry = DocMarker{0x3005, contexts.Count() - 1};
    }
    markers.InsertAt(place, 1);
    markers[place] = entry;
    const uint8_t open = 0, close = 1;
    text.Seek(start);
    text.Write(&open, 1);
    // The opening byte has pushed the text on by one. Linking 2 bytes at 2 in "abcde" puts the 0
    // at 2 and the 1 at 5, giving a b 0 c d 1 e.
    text.Seek(start + length + 1);
    text.Write(&close, 1);
    text.Seek(saved);
    paragraph.SetModified(1);
    return true;
}

// Removes the link a "Marker" stands for; false when there is none there.
bool DeleteLink(DocObjText& paragraph, Vars& marker) {
    Val offs;
    marker.GetMember(marker.FindMember("Offs", false), offs);
    int32_t at = 0;
    // An opening byte comes before the run's content, so "Offs" of a link is at least 1.
    if (!offs.GetInt(at) || at <= 0) return false;
    StringsUser& text = paragraph.Text();
    auto& markers = paragraph.Markers();
    const uint32_t saved = text.Tell();
    try {
        // Counts the opening bytes before the offset, which numbers the run from 1: "Offs" 3 in a
        // b 0 c d 1 e gives 1, and so markers[0].
        const uint32_t index = text.CountStrings(std::min(uint32_t(at), text.Size()));
        if (index == 0 || index > markers.Count()) return false;
        const uint8_t kind = uint8_t(markers[index - 1].kind);
        if (kind != kMarkLink && kind != kMarkContext) return false;
        text.SeekString(index - 1);
        const uint32_t runStart = text.Tell();
        const uint32_t length = text.SeekChar(1, 0);
        // The closing byte goes first; erasing the opening one first would shift it down by one.
        text.Seek(runStart + length);
        text.Erase(1);
        text.Seek(runStart - 1);
        text.Erase(1);
        markers.Remove(index - 1, 1);
    } catch (const Error&) {
        // A text error becomes a false result for the script instead of passing on.
        text.Seek(0);
        return false;
    }
    // The text is now two bytes shorter, so the saved position may lie beyond its end.
    text.Seek(std::min(saved, text.Size()));
    paragraph.SetModified(1);
    return true;
}

}  // namespace

STextObj::STextObj(STextField& field, DocObject& part, DocObjOwner& owner)
    : SObj(field, part, owner, TextObjectClass.GetClass()) {}

DocObjText* STextObj::Paragraph() const {
    // The type code is what makes the cast valid; a part of another type is treated like a
    // paragraph that is gone.
    DocObject* part = Part();
    return part && part->TypeCode() == kDocObjText ? static_cast<DocObjText*>(part) : nullptr;
}

int32_t STextObj::FindMember(const char* name, bool create) {
    // The position counts from 1, with 0 for no match. "Format" is 1 and becomes kIdFirstOwn,
    // "Links" is 2 and becomes the id after it.
    if (int32_t pos = FindMemberName(kTextNames, name)) return kIdFirstOwn - 1 + pos;
    return SObj::FindMember(name, create);
}

void STextObj::GetMember(int32_t id, Val& out) {
    DocObjText* paragraph = Paragraph();
    if (id < kIdFirstOwn || !paragraph) {
        SObj::GetMember(id, out);
        return;
    }
    // The readers below leave out alone when they find nothing, so this is what makes their result
    // undefined.
    out.Clear();
    switch (id) {
    case kIdFormat:
        out.SetInt(paragraph->Style());
        return;
    case kIdLinks:
        ReadLinks(*paragraph, out);
        return;
    case kIdContext:
        ReadMarks(*paragraph, kMarkHitStart, out);
        return;
    case kIdAnchors:
        ReadMarks(*paragraph, kMarkAnchor, out);
        return;
    case kIdText:
        // Each read of "Text" makes a new stream at position 0; two streams on one paragraph do
        // not share a position.
        TakeObject(out, new TextStream(*this));
        return;
    case kIdInline: {
        ArrObj& array = NewArray(out);
        for (uint32_t i = 0; i < paragraph->Count(); ++i) {
            Val v;
            // Appended even when the child has no script object, so that array index i stays the
            // child's index.
            if (ValObj* obj = InlineObject(i)) TakeObject(v, obj);
            array.Append(v);
        }
        return;
    }
    default:
        return;
    }
}

void STextObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    DocObjText* paragraph = Paragraph();
    // "Format" is the one member that can be set here; other ids raise an error and are not handed
    // to the base class.
    if (id != kIdFormat || !paragraph) ThrowError(kErrUnknownMethod);
    if (value.Tag() != kTagInt) ThrowError(kErrCannotCast);
    paragraph->SetStyle(uint16_t(value.Int()));
    paragraph->SetModified(1);
    (void)ex;
}

void STextObj::CallMethod(int32_t id, Executor& ex) {
    DocObjText* paragraph = Paragraph();
    NativeArgs args(ex);
    switch (id) {
    case kIdBounds: {
        if (!paragraph) break;
        StringsUser& text = paragraph->Text();
        const std::vector<uint8_t> bytes = ReadAll(text);
        const uint32_t size = uint32_t(bytes.size());
        // Negative offsets become 0, those past the end become the size, and an end before the
        // start is raised to the start. The loops then widen the range to the line feeds (10)
        // around it: in "ab", 10, "cd", 10, "ef" the range 4 to 4 gives 3 and 5, with neither line
        // feed included.
        const uint32_t start = std::min(uint32_t(std::max(args.GetInt(0), 0)), size);
        const uint32_t end = std::max(start, std::min(uint32_t(std::max(args.GetInt(1), 0)), size));
        uint32_t first = start;
        while (first > 0 && bytes[first - 1] != 10) --first;
        uint32_t last = end;
        while (last < size && bytes[last] != 10) ++last;
        Val result;
        ArrObj& array = NewArray(result);
        Val v;
        v.SetInt(int32_t(first));
        array.Append(v);
        v.SetInt(int32_t(last));
        array.Append(v);
        ReturnValue(ex, result);
        return;
    }
    case kIdDivide: {
        if (args.Count() == 0) ThrowError(kErrArgumentCount);
        const int32_t position = args.GetInt(0);
        if (!paragraph || position < 0) {
            ReturnBool(ex, false);
            return;
        }
        const int32_t index = Owner().IndexOf(paragraph);
        ReturnBool(ex, Owner().SplitParagraph(uint32_t(index), uint32_t(position)) != 0);
        return;
    }
    case kIdPrint: {
        // The run through the handlers the text field holds.
        const int32_t start = std::max(args.GetInt(0), 0);
        // With both numbers between 0 and 2147483647, their unsigned sum below cannot overflow.
        const int32_t length = std::max(args.GetInt(1), 0);
        if (paragraph && ex.Output()) {
            Val self;  // a handler may drop the script's last reference
            self.SetObject(this);
            MarkedText(*paragraph, &TextField(), TextField().Document(), this)
                .Print(*ex.Output(), ex, uint32_t(start), uint32_t(start) + uint32_t(length));
        }
        ReturnValue(ex, Val());
        return;
    }
    case kIdSetAnchor:
        ReturnBool(ex, paragraph && SetAnchor(*paragraph, args.GetInt(0), args.Count() > 1 ? args.GetInt(1) : 0));
        return;
    case kIdSetLink: {
        if (!paragraph) {
            ReturnBool(ex, false);
            return;
        }
        const int32_t start = args.GetInt(0), length = args.GetInt(1), target = args.GetInt(2);
        // Built before the range is tested, so a context without text raises 7002 even when start
        // is negative.
        const WordAnchor anchor = args.Count() > 3 ? ContextAnchor(args.Get(3), ex) : WordAnchor{};
        ReturnBool(ex, start >= 0 && length >= 0 &&
                           SetLink(*paragraph, uint32_t(start), uint32_t(length), uint32_t(target), anchor));
        return;
    }
    case kIdDeleteLink: {
        if (args.Count() == 0) ThrowError(kErrCannotCast);
        ValObj* obj = args.Get(0).Object();
        Vars* marker = obj ? obj->AsVars() : nullptr;
        if (!marker) ThrowError(kErrCannotCast);
        ReturnBool(ex, paragraph && DeleteLink(*paragraph, *marker));
        return;
    }
    case kIdMarkerString:
        if (!paragraph) break;
        {
            Val codes;
            text_members::MarkerStringAt(*paragraph, args.GetInt(0), ex.Context().database, codes);
            ReturnValue(ex, codes);
        }
        return;
    case kIdGetFontAttrArray:
        if (!paragraph) break;
        {
            Val runs;
            text_members::FontRuns(*paragraph, args, 0, runs);
            ReturnValue(ex, runs);
        }
        return;
    case kIdSetFontAttributes: {
        if (args.Count() == 0) ThrowError(kErrArgumentCount);
        // The argument is checked before the paragraph, and a missing paragraph is an error here,
        // where most methods answer undefined or false.
        const auto& attributes = ObjectOf<FontColorAttrObj>(args.Get(0));
        if (!paragraph) ThrowError(kErrCannotCast);
        FontRecord record;
        attributes.ToRecord(record);
        // The range arguments begin at 1 since argument 0 holds the attributes; the default
        // variant passes no record and begins at 0.
        text_members::SetFontRange(*paragraph, &record, args, 1);
        ReturnValue(ex, Val());
        return;
    }
    case kIdSetDefaultFontAttributes:
        if (paragraph) text_members::SetFontRange(*paragraph, nullptr, args, 0);
        ReturnValue(ex, Val());
        return;
    default:
        break;
    }
    // Methods that left the switch for lack of a paragraph answer undefined here. An own id that
    // is no method, such as "Format", goes on to ValObj while the paragraph exists.
    if (id >= kIdFirstOwn && id <= kIdSetDefaultFontAttributes && !paragraph) {
        ReturnValue(ex, Val());
        return;
    }
    ValObj::CallMethod(id, ex);
}

ValObj* STextObj::InlineObject(uint32_t i) {
    DocObjText* paragraph = Paragraph();
    DocObject* child = paragraph ? paragraph->ObjectAt(i) : nullptr;
    // The caller takes over the reference, as "inline" does with TakeObject.
    return child ? MakeScriptPartObject(*this, *child, *paragraph) : nullptr;
}

// ---- "TextStream"

TextStream::TextStream(STextObj& paragraph)
    : StreamObj(TextStreamClass.GetClass()), owner(&paragraph), position(0) {
    // Keeps the part object alive as long as the stream; it does not keep the paragraph, so the
    // methods ask for it each time.
    owner->AddRef();
}

TextStream::~TextStream() { owner->Release(); }

void TextStream::WriteRaw(const void* bytes, uint32_t n) {
    DocObjText* paragraph = owner->Paragraph();
    if (!paragraph) return;
    std::vector<uint8_t> kept;
    kept.reserve(n);
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < n; ++i)
        if (!IsMarkup(in[i])) kept.push_back(in[i]);
    if (kept.empty()) return;
    StringsUser& text = paragraph->Text();
    // The paragraph may have become shorter since the last use; the stream then continues at its
    // end.
    text.Seek(std::min(position, text.Size()));
    position = text.Tell();
    text.Write(kept.data(), uint32_t(kept.size()));
    position += uint32_t(kept.size());
    paragraph->SetModified(1);
}

uint32_t TextStream::ReadRaw(void* buffer, uint32_t n) {
    DocObjText* paragraph = owner->Paragraph();
    if (!paragraph) return 0;
    StringsUser& text = paragraph->Text();
    const uint32_t size = text.Size();
    if (position >= size) return 0;
    // Without a buffer this skips, and here markup bytes count towards n and the result, unlike in
    // a real read.
    if (!buffer) {
        const uint32_t moved = std::min(n, size - position);
        position += moved;
        return moved;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    text.Seek(position);
    uint8_t block[256];
    while (delivered < n && position < size) {
        const uint32_t want = std::min<uint32_t>(uint32_t(sizeof block), size - position);
        const uint32_t got = text.Read(block, want);
        if (got == 0) break;
        uint32_t used = 0;
        // used counts the bytes taken from the block, delivered those handed out. Reading 4 from a
        // b 0 c d 1 e delivers "abcd" and uses 5; the closing 1 is then stepped over, leaving
        // position at 6.
        while (used < got && delivered < n) {
            const uint8_t b = block[used++];
            if (!IsMarkup(b)) out[delivered++] = b;
        }
        position += used;
        if (used < got) break;
    }
    // Markup bytes right after what was delivered are consumed too.
    text.Seek(position);
    while (position < size && IsMarkup(text.GetChar())) ++position;
    return delivered;
}

void TextStream::Remove(uint32_t n) {
    DocObjText* paragraph = owner->Paragraph();
    if (!paragraph) return;
    StringsUser& text = paragraph->Text();
    const uint32_t size = text.Size();
    if (position >= size) return;
    // n counts markup bytes as well, although they are kept: removing 5 at position 1 of a b 0 c d
    // 1 e erases "cd" and then "b", leaving a 0 1 e with its marker still matched.
    n = std::min(n, size - position);
    std::vector<uint8_t> bytes(n);
    text.Seek(position);
    text.Read(bytes.data(), n);
    // From the end back, so that the offsets still ahead stay right; the
    // markup bytes stay where they are.
    uint32_t end = n;
    while (end > 0) {
        if (IsMarkup(bytes[end - 1])) {
            --end;
            continue;
        }
        uint32_t start = end;
        while (start > 0 && !IsMarkup(bytes[start - 1])) --start;
        text.Seek(position + start);
        text.Erase(end - start);
        end = start;
    }
    paragraph->SetModified(1);
}

int TextStream::Reset() {
    position = 0;
    return 0;
}

// ---- "HeaderObject"

SHeadObj::SHeadObj(STextField& field, DocObject& part, DocObjOwner& owner)
    : SObj(field, part, owner, HeaderObjectClass.GetClass()) {}

int32_t SHeadObj::FindMember(const char* name, bool create) {
    // Ids are per class: the same number means "Format" on a paragraph object.
    if (!strcmp(name, "Name")) return kIdFirstOwn;
    return SObj::FindMember(name, create);
}

void SHeadObj::GetMember(int32_t id, Val& out) {
    DocObject* part = Part();
    if (id != kIdFirstOwn || !part) {
        SObj::GetMember(id, out);
        return;
    }
    // A part of another type gives undefined rather than being cast.
    if (part->TypeCode() == kDocObjHeader) out.SetString(static_cast<DocObjHeader*>(part)->Name());
    else out.Clear();
}
