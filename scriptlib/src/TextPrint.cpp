// TextPrint: prints document text through script handlers, running text to a script stream and every mark (links,
// font changes) to its named handler.
#include "scriptlib/TextPrint.h"

#include <memory>
#include <string>
#include <vector>

#include "ScriptValues.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "docmodel/Form.h"
#include "docmodel/FormTemplate.h"
#include "script/StreamObj.h"
#include "script/Vars.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/MarkerCode.h"
#include "scriptlib/SObj.h"

namespace {

constexpr uint8_t kMarkRaw = 10;

// Both tables are indexed by the two low bits of a format value: 2 gives "CenterStart" and
// "CenterEnd". Index 0 has no handler.
const char* const kAlignStart[] = {nullptr, "RightStart", "CenterStart", "JustifyStart"};
const char* const kAlignEnd[] = {nullptr, "RightEnd", "CenterEnd", "JustifyEnd"};

Val IntVal(int32_t v) {
    Val x;
    x.SetInt(v);
    return x;
}

Val BoolVal(bool v) {
    Val x;
    x.SetBool(v);
    return x;
}

// The state of one walk of a paragraph.
struct Walk {
    TextPrint& print;
    // Copies of the paragraph's tables: a handler may change or drop it.
    std::vector<ContextMark> contexts;
    std::vector<FontRecord> fonts;
    DocVal* document;
    SObj* part;
    StreamObj& out;
    Executor& ex;
    // Each flag holds what the start handler answered, so an end handler is called only for a
    // start that was accepted.
    bool linkOpen = false, fontOpen = false, rawOpen = false;
    // Index of the next inline object in part. It counts each object marker from the start of the
    // paragraph, including those before the printed range.
    uint32_t inlineCount = 0;

    // A link to document number, with the codes of anchor when given.
    bool Link(uint32_t number, const WordAnchor* anchor) {
        auto* target = new DocVal();
        Val held;
        TakeObject(held, target);
        try {
            target->Load(number, ex.Context().database, true);
        } catch (...) {
            // Any failure to load drops the new object and reports the link by number through
            // "OutLinkStart" instead.
            held.Clear();
            Val n = IntVal(int32_t(number));
            return print.CallHandler("OutLinkStart", ex, &n, 1);
        }
        if (!anchor) return print.CallHandler("LinkStart", ex, &held, 1);
        std::string codes;
        for (uint32_t hash : anchor->hashes) {
            // A zero hash is an unfilled slot of the anchor and adds no code.
            if (!hash) continue;
            char code[kMarkerCodeLength + 1];
            CodeToText(hash, code);
            codes += code;
        }
        Val args[2];
        args[0] = held;
        args[1].SetString(codes.c_str());
        return print.CallHandler("LinkStart", ex, args, 2);
    }

    void MarkerStart(const DocMarker& marker) {
        const uint8_t kind = uint8_t(marker.kind);
        if (kind == kMarkObject) {
            ValObj* object = part ? part->InlineObject(inlineCount) : nullptr;
            // Counted before the null check, so that one missing object doesn't shift the index of
            // those after it.
            ++inlineCount;
            if (!object) return;
            Val args[2];
            TakeObject(args[0], object);
            if (part) args[1].SetObject(part);
            print.CallHandler("InlineObject", ex, args, 2);
        } else if (kind == kMarkRaw) {
            rawOpen = print.CallHandler("RawStart", ex);
        } else if (kind == kMarkLink) {
            linkOpen = Link(marker.value, nullptr);
        } else if (kind == kMarkContext) {
            if (marker.value < contexts.size())
                linkOpen = Link(contexts[marker.value].document, &contexts[marker.value].anchor);
        } else if (kind == kMarkObjectRef) {
            // A field of the document: its object when the document still
            // holds it, else undefined.
            Val field;
            Doc* owner = document ? document->Document() : nullptr;
            if (owner && marker.value < kMissingFieldAnchor)
                if (TavrixField* f = FieldOfAnchor(*owner, marker.value))
                    if (ValObj* obj = document->MakeFieldObject(f, true)) TakeObject(field, obj);
            // The handler is called even when no field object was found. A field shares the link's
            // flag, so its end is reported as "LinkEnd".
            linkOpen = print.CallHandler("FieldStart", ex, &field, 1);
        } else if (kind == kMarkFont) {
            // An index outside the copied table is ignored, and no "FontStart" is called.
            if (marker.value >= fonts.size()) return;
            const FontRecord& f = fonts[marker.value];
            Val args[5];
            // Packs the colour as 0xRRGGBB: red 255, green 128, blue 0 give 16744448. The four low
            // attribute bits follow as booleans, so 5 passes true, false, true, false.
            args[0].SetInt(int32_t(f.blue + 256u * f.green + 65536u * f.red));
            for (int bit = 0; bit < 4; ++bit) args[1 + bit] = BoolVal((f.attributes >> bit) & 1);
            fontOpen = print.CallHandler("FontStart", ex, args, 5);
        }
    }

    // A closing byte carries no kind, so it ends whatever is open. Each flag is cleared before its
    // handler runs, so a handler that throws doesn't leave it set.
    void MarkerEnd() {
        if (linkOpen) {
            linkOpen = false;
            print.CallHandler("LinkEnd", ex);
        }
        if (fontOpen) {
            fontOpen = false;
            print.CallHandler("FontEnd", ex);
        }
        if (rawOpen) {
            rawOpen = false;
            print.CallHandler("RawEnd", ex);
        }
    }

    void TextMark(const gsPtr& mark) {
        if (mark.code == kMarkHitStart) {
            print.CallHandler("selStart", ex);
        } else if (mark.code == kMarkHitEnd) {
            print.CallHandler("selEnd", ex);
        } else if (mark.code == kMarkAnchor) {
            Val v = IntVal(int32_t(mark.value));
            print.CallHandler("Anchor", ex, &v, 1);
        }
    }
};

}  // namespace

// Calls the named member of handlers with args. The result is false when there are no handlers, no
// such member or no function in it; otherwise the handler decides.
bool TextPrint::CallHandler(const char* name, Executor& ex, const Val* args, uint32_t count) {
    if (!handlers) return false;
    const int32_t id = handlers->FindMember(name, false);
    if (id == -1) return false;
    Val function;
    handlers->GetMember(id, function);
    CodePos pos;
    if (!function.GetCode(pos)) return false;
    Val self;  // the handler may drop the last reference of its object
    self.SetObject(handlers);
    auto* list = new Args(count);
    Val arg;
    TakeObject(arg, list);
    for (uint32_t i = 0; i < count; ++i) list->Set(i, args[i]);
    // The call moves the executor's position, so it is put back both on return and when the
    // handler throws, before the error goes on.
    const CodePos saved = ex.GetPosition();
    Val result;
    try {
        ex.CallFunction(arg, pos, handlers, result, NewLocals::kYes);
    } catch (...) {
        ex.RestorePosition(saved);
        throw;
    }
    ex.RestorePosition(saved);
    int32_t answer;
    // Only an answer that reads as false refuses. A handler whose result has no boolean value
    // counts as having accepted.
    return !result.GetBool(answer) || answer != 0;
}

void TextPrint::WriteText(const char* text, uint32_t n, StreamObj& out, Executor& ex) {
    if (preformat) {
        out.Write(text, n, ex);
        return;
    }
    // A space after another space goes to "nbSpace", so "a  b" after a non-blank writes "a ",
    // calls "nbSpace" and writes "b". blank belongs to the object, so this also works across
    // markers, where the text arrives in separate calls.
    uint32_t run = 0;  // start of the run not yet written
    for (uint32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || (c == ' ' && blank)) {
            // Pending text goes out before the handler is called, or the handler's own output
            // would come ahead of it.
            if (i > run) out.Write(text + run, i - run, ex);
            run = i + 1;
            CallHandler(c == '\n' ? "NewLine" : "nbSpace", ex);
        } else {
            blank = c == ' ';
        }
    }
    if (n > run) out.Write(text + run, n - run, ex);
}

// Calls the end and start handlers needed to go from one paragraph format to the next, and returns
// the value to pass as current next time. A value of -1 stands for no format: as next it closes
// everything open.
int32_t TextPrint::ChangeFormat(int32_t current, int32_t next, Executor& ex) {
    constexpr int32_t kHeading = 0x4000, kPreformat = 0x8000;
    if (next == -1) {
        if (current == -1) return -1;
        if (const char* end = kAlignEnd[current & 3]) CallHandler(end, ex);
        if (current & kHeading) CallHandler("HeaderEnd", ex);
        if (current & kPreformat) CallHandler("PreformatEnd", ex);
        return -1;
    }
    const bool none = current == -1;
    // With no current format all bits count as different, so everything set in next is started.
    // From 0x4001 to 2, differ is 0x4003: "HeaderEnd", "RightEnd" and "CenterStart" are called and
    // 2 is returned.
    const int32_t differ = none ? -1 : current ^ next;
    if (!none) {
        // A heading inside an aligned run closes before the alignment.
        if (current & differ & kHeading) CallHandler("HeaderEnd", ex);
        if (current & differ & kPreformat) CallHandler("PreformatEnd", ex);
        if (differ & 3)
            if (const char* end = kAlignEnd[current & 3]) CallHandler(end, ex);
    }
    if (next & differ & kPreformat) CallHandler("PreformatStart", ex);
    if (next & differ & kHeading) CallHandler("HeaderStart", ex);
    if (none || (differ & 3))
        if (const char* start = kAlignStart[next & 3]) CallHandler(start, ex);
    // Bits without a handler here are dropped from the state kept.
    return next & (3 | kHeading | kPreformat);
}

// Walks the bytes [from, to) of a paragraph. Bytes 0 and 4 open a marker, 1 and 5 close one, and
// the text between goes through WriteText. The nth opening byte belongs to the nth entry of the
// marker table. Text and tables are copied before the first handler runs, because a handler may
// change the paragraph.
void PrintParagraph(TextPrint& print, DocObjText& paragraph, DocVal* document, SObj* part, StreamObj& out,
                    Executor& ex, uint32_t from, uint32_t to, bool closeLink) {
    StringsUser& text = paragraph.Text();
    std::vector<char> bytes(text.Size());
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
    const uint32_t end = to < bytes.size() ? to : uint32_t(bytes.size());
    const auto& table = paragraph.Markers();
    std::vector<DocMarker> markers(table.Count());
    for (uint32_t i = 0; i < table.Count(); ++i) markers[i] = table[i];
    Walk walk{print, {}, {}, document, part, out, ex};
    for (uint32_t i = 0; i < paragraph.ContextMarks().Count(); ++i) walk.contexts.push_back(paragraph.ContextMarks()[i]);
    for (uint32_t i = 0; i < paragraph.Fonts().Count(); ++i) walk.fonts.push_back(paragraph.Fonts()[i]);
    // Markers run in the order of their opening bytes.
    uint32_t marker = 0;
    // Opening bytes before the range call no handler but must be counted, or the markers inside it
    // would be paired with the wrong entries and inline objects.
    for (uint32_t i = 0; i < from && i < bytes.size(); ++i) {
        if (bytes[i] != 0 && bytes[i] != 4) continue;
        if (marker < markers.size() && uint8_t(markers[marker].kind) == kMarkObject) ++walk.inlineCount;
        ++marker;
    }
    // The text marks inside the range, copied: handlers may change them.
    std::vector<gsPtr> marks;
    const StringsText* field = text.GetStringsText();
    if (field && field->marks) {
        const uint32_t start = text.Start();
        for (uint32_t i = 0; i < field->marks->Count(); ++i) {
            const gsPtr& mark = (*field->marks)[i];
            // Mark offsets count from the start of the field and are made relative to the
            // paragraph: with start 100, a mark at 115 becomes 15. One exactly at the end of the
            // range is included.
            if (mark.offset >= start + from && mark.offset <= start + end) marks.push_back(gsPtr{mark.offset - start, mark.code, mark.value});
        }
    }
    size_t nextMark = 0;
    // The paragraph starts as if after a blank, so a leading space goes to "nbSpace".
    print.blank = true;
    uint32_t run = from;
    auto flush = [&](uint32_t upTo) {
        if (upTo > run) print.WriteText(bytes.data() + run, upTo - run, out, ex);
        run = upTo;
    };
    // The loop goes one step past the last byte so that marks at end are still reported; the break
    // keeps that step from reading a byte.
    for (uint32_t i = from; i <= end; ++i) {
        // Several marks may share an offset. They are reported in table order, after the text
        // before them and ahead of any marker at the same byte.
        while (nextMark < marks.size() && marks[nextMark].offset == i) {
            flush(i);
            walk.TextMark(marks[nextMark++]);
        }
        if (i == end) break;
        const uint8_t b = uint8_t(bytes[i]);
        // Bytes 2 and 3 are not markers and stay in the text run.
        if (b > 5 || b == 2 || b == 3) continue;
        flush(i);
        // The new run starts after the marker byte, which is never written out.
        run = i + 1;
        if (b == 0 || b == 4) {
            // An opening byte without a table entry is passed over, but still counted.
            if (marker < markers.size()) walk.MarkerStart(markers[marker]);
            ++marker;
        } else {
            walk.MarkerEnd();
        }
    }
    flush(end);
    print.CallHandler("NewLine", ex);
    // A link is still open here when its closing byte is missing or lies beyond the range.
    if (closeLink && walk.linkOpen) print.CallHandler("LinkEnd", ex);
}

MarkedText::MarkedText(DocObjText& paragraph, ValObj* handlers, DocVal* document, SObj* part)
    : TextPrint(handlers), paragraph(paragraph), document(document), part(part) {}

// Passes false for closeLink, so a link still open at the end of the range gets no "LinkEnd" from
// this call.
void MarkedText::Print(StreamObj& out, Executor& ex, uint32_t from, uint32_t to) {
    PrintParagraph(*this, paragraph, document, part, out, ex, from, to, false);
}
