// Writing a found link into the paragraph: PlaceLink over font runs (refusing a link to the act itself),
// AutoLinker::AutoLinkSpan and the error box hook SetAutoLinkMessageHook.
#include "LinkWriter.h"

#include <cstring>

#include "References.h"
#include "autolink/AutoLinker.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/PositionAnchor.h"
#include "gui/MessageDialog.h"

namespace {

constexpr char kBadTarget[] =
    "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xEC\xE0\xF0\xEA\xE5\xF0 - \xE2\xE8\xE4 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
constexpr char kErrorCaption[] = "\xCE\xD8\xC8\xC1\xCA\xC0";

constexpr uint16_t kActNumberField = 6;
constexpr uint16_t kActDateField = 7;
constexpr uint16_t kMainTextAttribute = 3;
constexpr uint16_t kActArea = 1;

int ShowBox(const char* text, const char* caption) { return MessageDialog::Run(text, caption, kBoxError); }

// Called by PlaceLink without a null test, so it must always hold a function;
// SetAutoLinkMessageHook keeps that by turning null into ShowBox.
AutoLinkMessageHook gMessage = ShowBox;

// Starts at the first field when 'after' is null, otherwise at the field following it, so feeding
// each result back in visits the matching fields in document order until null.
TavrixField* NextOf(Doc& document, TavrixField* after, uint16_t type, uint16_t number) {
    for (TavrixField* f = after ? document.NextField(after) : document.FirstField(); f; f = document.NextField(f))
        if (f->TypeCode() == type && f->FieldNumber() == number) return f;
    return nullptr;
}

// Whether target is the current act itself: every pair of act numbers
// (field 6) has equal texts and equal dates (field 7).
bool SameAct(Doc& current, Doc& target) {
    TavrixField* a = NextOf(current, nullptr, kNumberFieldType, kActNumberField);
    TavrixField* b = NextOf(target, nullptr, kNumberFieldType, kActNumberField);
    // Without an act number on both sides nothing can be compared, so the acts count as different
    // and the link is allowed.
    if (!a || !b) return false;
    TavrixField* dateA = NextOf(current, nullptr, kDateFieldType, kActDateField);
    TavrixField* dateB = NextOf(target, nullptr, kDateFieldType, kActDateField);
    // The dates are read once, from the first date field of each document, and serve every pair of
    // numbers. A missing date reads as 0, so two acts that both lack one still agree.
    const uint32_t valueA = dateA ? dateA->GetValue() : 0, valueB = dateB ? dateB->GetValue() : 0;
    // Numbers are paired by position, and the walk stops as soon as either document runs out of
    // them.
    for (; a && b; a = NextOf(current, a, kNumberFieldType, kActNumberField),
                   b = NextOf(target, b, kNumberFieldType, kActNumberField)) {
        char textA[kFieldDisplaySize] = "", textB[kFieldDisplaySize] = "";
        a->GetText(textA, sizeof textA);
        b->GetText(textB, sizeof textB);
        if (strcmp(textA, textB) != 0 || valueA != valueB) return false;
    }
    return true;
}

}  // namespace

AutoLinkMessageHook SetAutoLinkMessageHook(AutoLinkMessageHook hook) {
    AutoLinkMessageHook old = gMessage;
    // Null brings back the default box; the returned hook lets the caller restore what was set
    // before.
    gMessage = hook ? hook : ShowBox;
    return old;
}

// Answers 1 only after the run is in the paragraph. An empty range, an unreadable target and the
// current act itself are refused silently; only target 0 shows the box. A null 'current' skips the
// comparison of acts.
int PlaceLink(uint32_t start, uint32_t end, uint32_t target, DocObjText& paragraph, DocArray& cited, Doc* current,
              DataBase* database) {
    if (start >= end) return 0;
    if (target == 0) {
        gMessage(kBadTarget, kErrorCaption);
        return 0;
    }
    Doc cite(database);
    try {
        cite.Read(target);
    } catch (const Error&) {
        return 0;
    }
    // All refusals that depend on the target come before ClearFontRange, so a refused link leaves
    // the paragraph's existing runs alone.
    if (current && SameAct(*current, cite)) return 0;
    paragraph.ClearFontRange(start, end);
    if (start >= end) return 0;
    paragraph.InsertRun(kEngineDocLink, target, start, end);
    // The target joins the cited list only once its run is written, so refused targets never enter
    // it.
    cited.Insert(target);
    return 1;
}

int AutoLinker::AutoLinkStr2(MapStringsUser& text, uint32_t from, uint32_t length, uint32_t documentNumber,
                             DocObjText& paragraph, int updateMode, DataBase* database) {
    const uint32_t n = text.Length();
    // Leaving here also keeps from + length - 1 from wrapping below zero when both are 0.
    if (length == 0) return 0;
    uint32_t end = from + length - 1;
    from = std::min(from, n);
    end = std::min(end, n);
    int64_t fromMark = text.CountStrings(from);
    const int64_t toMark = text.CountStrings(end);
    // The string before the first counted one is checked again: if the seek lands at or past
    // 'from', its marker lies inside the range too and is included.
    if (fromMark > 0) {
        text.SeekString(uint32_t(fromMark - 1));
        text.SeekChar(1, 0);
        if (text.Tell() >= from) fromMark--;
    }
    int result = 0;
    // Goes from the last marker to the first, so a change at one marker does not shift the indexes
    // still to be visited. The counter is signed because it may reach -1: with toMark 0 the loop
    // starts at -1 and does nothing.
    for (int64_t im = toMark - 1; im >= fromMark; im--) {
        auto& markers = paragraph.Markers();
        if (uint32_t(im) < markers.Count() && (markers[uint32_t(im)].kind & 0xFF) == kMarkLink)
            result |= AutoLinkSpan(paragraph, documentNumber, uint32_t(im), updateMode, database);
        LogF("****AutoLinkStr2()im = %ld nFromMark = %ld nToMark = %ld\n", long(im), long(fromMark), long(toMark));
    }
    text.Seek(std::min(from, text.Length()));
    return result;
}

// Sharpens a link to a whole document into one to a place inside it. It first tries the reference
// written just before the marker, then an anchor searched in the cited text for documentNumber.
// Answers 1 when either worked. The target must be readable, have a main text and belong to area
// 1.
int AutoLinker::AutoLinkSpan(DocObjText& paragraph, uint32_t documentNumber, uint32_t markerIndex, int updateMode,
                             DataBase* database) {
    auto& markers = paragraph.Markers();
    if (markerIndex >= markers.Count() || (markers[markerIndex].kind & 0xFF) != kMarkLink) return 0;
    const uint32_t target = markers[markerIndex].value;
    if (!database) return 0;
    uint32_t block = 0;
    uint16_t volume = 0;
    // Only the yes or no matters here: block and volume are required outputs that nothing below
    // reads.
    if (!database->VolumeOfDocument(target, block, volume)) return 0;
    Doc cite(database);
    try {
        cite.Read(target);
    } catch (const Error&) {
        return 0;
    }
    auto* citedText = dynamic_cast<DocTextField*>(cite.FieldOfAttribute(kMainTextAttribute));
    if (!citedText || cite.Area() != kActArea) return 0;
    LanguageSpecificInfo* language = database->GetLanguageInfo();

    StringsUser& text = paragraph.Text();
    text.SeekString(markerIndex);
    const uint32_t open = text.Tell() - 1;
    if (open > 4) {
        std::unique_ptr<ReferenceList> list = ParseReferenceText(text, open - 1, language);
        uint32_t index = markerIndex;
        if (list && ApplyReference(*citedText, target, paragraph, index, *list, language)) return 1;
    }
    // In update mode only a reference spelled out in the text may change the link; the anchor
    // search is skipped.
    if (updateMode) return 0;
    WordAnchor anchor;
    if (!FindLinkAnchor(*citedText, documentNumber, anchor, language)) return 0;
    auto& marks = paragraph.ContextMarks();
    // The old count becomes the new entry's index: with 3 context marks present, the new one is
    // number 3. Growing only after the anchor was found means a failed search adds no entry.
    const uint32_t mark = marks.Count();
    marks.Grow(1);
    marks[mark] = ContextMark{target, anchor, 0, 0};
    // Only the low byte of kind changes; the high byte is kept. The value turns from a document
    // number into an index into ContextMarks, where the document number now lives, so kind and
    // value must change together.
    markers[markerIndex].kind = uint16_t((markers[markerIndex].kind & 0xFF00) | kMarkContext);
    markers[markerIndex].value = mark;
    return 1;
}
