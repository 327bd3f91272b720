// The "TextField" members that search its running text: "MarkContext", "SetContextAnchor" and "SearchText".
#include "TextFieldSearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "PartValues.h"
#include "ScriptValues.h"
#include "TextObjMembers.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "script/ScriptYield.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/STextField.h"
#include "scriptlib/TextPrint.h"
#include "search/ContextCondition.h"
#include "viewer/FindText.h"
#include "viewer/ScreenDoc.h"

namespace text_search {

namespace {

constexpr uint16_t kWholeText = 0xFFFF;

// The document the field belongs to, or null.
Doc* DocumentOf(STextField& field) { return field.Document() ? field.Document()->Document() : nullptr; }

// The term numbers of a text "n;n;...", sorted, each once.
std::vector<uint32_t> TermNumbers(const char* text) {
    // The set both sorts and drops repeats, so "12;7;12" gives 7, 12.
    std::set<uint32_t> terms;
    // When strtoul reads no digits it leaves end at at, and stepping one character on keeps the
    // loop from standing still. "a5;;9" skips the "a", reads 5, passes both semicolons and reads
    // 9.
    for (const char* at = text; *at;) {
        char* end = nullptr;
        const unsigned long n = strtoul(at, &end, 10);
        if (end != at) terms.insert(uint32_t(n));
        at = end != at ? end : at + 1;
        while (*at == ';') ++at;
    }
    return {terms.begin(), terms.end()};
}

}  // namespace

// Replaces the field's hit marks with those of a new query. Argument 0 is the query, 1 an optional
// list of term numbers and 2 the mode flag. The script gets true when at least one hit was marked.
// Without a document it answers false before any old mark is touched.
void MarkContext(STextField& field, Executor& ex) {
    NativeArgs args(ex);
    OwnedString query(TextArg(args, 0));
    Doc* document = DocumentOf(field);
    if (!document) {
        ReturnBool(ex, false);
        return;
    }
    ContextCondition condition;
    condition.SetFieldNumber(kWholeText);
    condition.AddPattern(query.get());
    condition.SetMode(OptionalBool(args, 2, false) ? 1 : 0);
    std::vector<uint32_t> terms;
    // A missing, undefined or empty list leaves the terms to be collected from the query itself. A
    // list that isn't empty is taken as given, even if no number can be read from it.
    OwnedString numbers(args.Count() > 1 && !args.Get(1).IsUndefined() ? args.GetString(1) : nullptr);
    if (numbers && *numbers) {
        terms = TermNumbers(numbers.get());
    } else {
        try {
            condition.CollectHighlightWords(document->Database(), terms);
        } catch (const ParcerError&) {
            // The search marks what the parse left.
        }
    }
    condition.SetContextHits(terms);
    VMapText& text = field.Field().Text();
    // Hits of an earlier call go first, while anchors and other marks stay. The loop runs from the
    // end because Remove shifts the later entries down, which would make a forward loop skip some.
    if (gsTable* marks = text.marks)
        for (uint32_t i = marks->Count(); i-- > 0;)
            if ((*marks)[i].code == kMarkHitStart || (*marks)[i].code == kMarkHitEnd) marks->Remove(i, 1);
    ScriptYield progress(&ex);
    ReturnBool(ex, MarkTextHits(text, document, condition, &progress) > 0);
}

// Puts an anchor mark where the words given by their marker codes first occur in the running text.
// TextPrint later hands the mark's value to the "Anchor" handler.
void SetContextAnchor(STextField& field, Executor& ex) {
    NativeArgs args(ex);
    OwnedString code(TextArg(args, 0));
    const int32_t value = args.Count() > 1 && !args.Get(1).IsUndefined() ? args.GetInt(1) : 0;
    Doc* document = DocumentOf(field);
    VMapText& text = field.Field().Text();
    if (!document || !*code || !text.marks) {
        ReturnBool(ex, false);
        return;
    }
    uint32_t hashes[WordAnchor::kWords] = {};
    const size_t length = strlen(code.get());
    // Codes beyond kWords are ignored, and slots without a code keep the hash 0.
    for (uint32_t i = 0; i < WordAnchor::kWords && i * kMarkerCodeLength < length; ++i)
        hashes[i] = TextToCode(code.get() + i * kMarkerCodeLength);
    text.Seek(0);
    if (!text.FindHashedWords(hashes, text.Size(), text_members::LanguageOf(document->Database()))) {
        ReturnBool(ex, false);
        return;
    }
    // A successful search leaves the text positioned at the match, so Tell must be read before
    // anything else moves it.
    const gsPtr mark{text.Tell(), kMarkAnchor, uint32_t(value)};
    bool inserted = false;
    // The table has to stay in offset order, since PrintParagraph walks the marks once, front to
    // back.
    text.marks->InsertSorted(&mark, mark, &inserted);
    ReturnBool(ex, inserted);
}

// Answers the marker codes of the words from the first match on, or an undefined value when there
// is no match or no text part holds it.
void SearchText(STextField& field, Executor& ex) {
    NativeArgs args(ex);
    OwnedString pattern(TextArg(args, 0));
    // Control characters become blanks, so a tab between two words searches as a space. The cast
    // matters where char is signed: letters above 127 would otherwise count as negative and be
    // blanked too.
    for (char* c = pattern.get(); *c; ++c)
        if (uint8_t(*c) < 32) *c = ' ';
    VMapText& text = field.Field().Text();
    LanguageSpecificInfo* language = text_members::LanguageOf(ex.Context().database);
    text.Seek(0);
    int length = 0;
    Val result;
    if (*pattern && FindTextInStream(text, pattern.get(), text.Size(), kFindIgnoreCase, language, &length)) {
        const uint32_t place = text.Tell();
        for (uint32_t i = 0; i < field.Count(); ++i) {
            DocObject* part = field.At(i);
            if (!part || part->TypeCode() != kDocObjText || !part->ContainsPosition(place)) continue;
            StringsUser& cursor = static_cast<DocObjText*>(part)->Text();
            const uint32_t saved = cursor.Tell();
            // place counts from the start of the field, the cursor from the start of its part. A
            // hit at 130 in a part that starts at 100 is sought at 30.
            cursor.Seek(place - cursor.Start());
            WordAnchorRecord record;
            cursor.HashWords(record, 0xFFFFFFFF, language);
            // The part's cursor is shared with other users of the text, so its old position is put
            // back, cut to the size.
            cursor.Seek(std::min(saved, cursor.Size()));
            WordAnchor anchor;
            std::copy(std::begin(record.hashes), std::end(record.hashes), std::begin(anchor.hashes));
            result.SetString(part_values::AnchorCodes(anchor).c_str());
            break;
        }
    }
    ReturnValue(ex, result);
}

}  // namespace text_search
