// The font and marker-string members of "TextObject", kept apart from its link and mark members.
#include "TextObjMembers.h"

#include <algorithm>

#include "FontAttrObj.h"
#include "PartValues.h"
#include "ScriptValues.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "docmodel/DocObjText.h"
#include "docmodel/TextRange.h"

namespace text_members {

using namespace part_values;

namespace {

// The byte range [start, end) of arguments first (default 0) and first + 1
// (a length, default the rest), cut to the text.
void RangeOf(DocObjText& paragraph, const NativeArgs& args, uint32_t first, uint32_t& start, uint32_t& end) {
    const uint32_t size = paragraph.Text().Size();
    const bool hasStart = first < args.Count() && !args.Get(first).IsUndefined();
    const bool hasLength = first + 1 < args.Count() && !args.Get(first + 1).IsUndefined();
    start = hasStart ? uint32_t(std::max(args.GetInt(first), 0)) : 0;
    // The start must be cut before the length is worked out, or size - start would wrap below zero
    // for a start past the end.
    start = std::min(start, size);
    const uint32_t length = hasLength ? uint32_t(std::max(args.GetInt(first + 1), 0)) : size - start;
    // Comparing with the room left avoids overflow in start + length. With size 10, start 4 and
    // length 20 the range is [4, 10); a negative length gives an empty range.
    end = start + std::min(length, size - start);
}

}  // namespace

LanguageSpecificInfo* LanguageOf(DataBase* database) {
    return database ? database->GetLanguageInfo() : CurrentLanguageInfo();
}

void MarkerStringAt(DocObjText& paragraph, int32_t position, DataBase* database, Val& out) {
    StringsUser& text = paragraph.Text();
    const uint32_t saved = text.Tell();
    // Offsets are 1-based for ExtendToWords, hence the + 1 here and the - 1 at the Seek. Position
    // 6 goes in as 7; if the word's start comes back as 5, hashing begins at byte 4.
    uint32_t start = uint32_t(std::max(position, 0)) + 1, end = start;
    TextRange::ExtendToWords(text, start, end, database);
    WordAnchor anchor;
    anchor.Clear();
    // A position past the text hashes nothing, and out gets the codes of the cleared anchor.
    if (start <= text.Size()) {
        text.Seek(start - 1);
        WordAnchorRecord record;
        text.HashWords(record, 0xFFFFFFFF, LanguageOf(database));
        std::copy(std::begin(record.hashes), std::end(record.hashes), std::begin(anchor.hashes));
    }
    text.Seek(std::min(saved, text.Size()));
    out.SetString(AnchorCodes(anchor).c_str());
}

void FontRuns(DocObjText& paragraph, const NativeArgs& args, uint32_t first, Val& out) {
    uint32_t start, end;
    RangeOf(paragraph, args, first, start, end);
    ArrObj& array = NewArray(out);
    // These carry NextFontRun's place from one call to the next, so the loop must not change them.
    uint32_t index = 0, open = 0, close = 0;
    FontRecord font;
    while (paragraph.NextFontRun(&index, &open, &close, &font)) {
        // open is the offset of the marker byte, so the run's text begins one byte later. A close
        // of -1 means the run goes on to the end of the text.
        const uint32_t runStart = open + 1;
        if (runStart >= end) break;
        const uint32_t runEnd = close == uint32_t(-1) ? paragraph.Text().Size() : close;
        // Only the overlap with the range is reported: open 4 and close 12 against [8, 20) give
        // pos 8 and count 4. A run that ends before the range is skipped, and one that starts at
        // or after its end stops the loop.
        const uint32_t from = std::max(runStart, start), to = std::min(runEnd, end);
        if (from >= to) continue;
        auto* run = new Vars(nullptr);
        Val item;
        TakeObject(item, run);
        SetIntVar(*run, "pos", int32_t(from));
        SetIntVar(*run, "count", int32_t(to - from));
        Val attributes;
        TakeObject(attributes, FontColorAttrObj::FromRecord(font));
        SetVar(*run, "attributes", attributes);
        array.Append(item);
    }
}

// A null record removes the font settings of the range instead of applying new ones. The paragraph
// is marked changed either way.
void SetFontRange(DocObjText& paragraph, const FontRecord* record, const NativeArgs& args, uint32_t first) {
    uint32_t start, end;
    RangeOf(paragraph, args, first, start, end);
    if (record) paragraph.ApplyFontRange(*record, start, end, 0);
    else paragraph.ClearFontRange(start, end);
    paragraph.SetModified(1);
}

}  // namespace text_members
