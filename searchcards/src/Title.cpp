// The short title of a document for window captions, the find buttons' history and list commands, built from its
// name or its query (BuildTitleText, GetTitleText).
#include "Title.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/PackedDate.h"
#include "core/Resources.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "search/Conditions.h"
#include "viewer/ScrObjList.h"

namespace {

constexpr uint16_t kQueryBody = 4;      // the text field holding a search form's lists
constexpr uint16_t kSkippedField = 2;   // conditions on it stay out of titles
constexpr int kQueryWord = 9051;
constexpr int kDateFormats = 5500;      // + the condition's mode, 0-4
constexpr int kOrWord = 6689;
constexpr int kCombinationWords = 6780;  // + kind, 1-4
constexpr size_t kCut = 80;
// One less than the shared buffer, leaving room for the closing zero that GetTitleText writes.
constexpr size_t kFirstLineMax = kSharedTextSize - 1;

std::string String(int id) {
    char text[256];
    // A string that cannot be loaded becomes empty, so the title merely lacks that word.
    return LoadResStringTo(id, text, sizeof text) ? text : "";
}

std::string Name(Doc& doc) {
    const char* name = doc.GetNameText(0);
    return name ? name : "";
}

// Cut to 80 with "..." once the title passes 80; true when cut.
bool CutLong(std::string& title) {
    // 80 bytes pass unchanged; 81 are cut to 80 and become 83 with the dots.
    if (title.size() <= kCut) return false;
    title.resize(kCut);
    title += "...";
    return true;
}

void AppendDates(std::string& title, const DateCondition& condition) {
    const uint16_t mode = condition.GetMode();
    // There is a format for modes 0 to 4 only; for others the title gets no dates. Mode 2 uses
    // string 5502.
    if (mode > 4) return;
    char first[64], second[64], text[512];
    PackedDateToText(PackedDate(condition.FirstDate()), first, sizeof first);
    PackedDateToText(PackedDate(condition.SecondDate()), second, sizeof second);
    title += FormatResStringTo(kDateFormats + mode, text, sizeof text, first, second);
}

// Adds the targets' names and returns true once the title was cut, which tells QueryTitle to add
// no more names or patterns.
bool AppendLinks(std::string& title, const LinkCondition& condition, DataBase* database) {
    if (!database) return false;
    const DocArray& targets = condition.Targets();
    bool first = true;
    for (int32_t i = 0; i < targets.Count(); ++i) {
        std::string name;
        try {
            Doc target(database);
            target.Read(targets.GetAt(uint32_t(i)));
            name = Name(target);
        } catch (const Error&) {
            continue;  // unreadable targets are left out
        }
        if (name.empty()) continue;
        // The comma goes before a name that is really added, so a skipped target leaves none
        // behind: A, an unreadable one and C give "A,C".
        if (!first) title += ",";
        first = false;
        title += name;
        // Stops here so that no further documents are read for names that would not be shown.
        if (CutLong(title)) return true;
    }
    return false;
}

bool AppendPatterns(std::string& title, const ConditionWithString& condition, int plain) {
    const uint32_t count = condition.GetPatternCount();
    if (!count) return false;
    bool cut = false;
    if (!plain) title += "'";
    for (uint32_t i = 0; i < count && !cut; ++i) {
        if (i) title += String(kOrWord);
        const char* pattern = condition.GetPattern(i);
        title += pattern ? pattern : "";
        cut = CutLong(title);
    }
    // The closing quote is added even after a cut, behind the dots, so that the quotes stay
    // paired.
    if (!plain) title += "'";
    return cut;
}

// The first list of the body that carries a query template.
DocObjList* QueryList(Doc& doc) {
    auto* body = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kQueryBody));
    if (!body) return nullptr;
    // Lists without a template are passed over; the search ends at the first that has one.
    for (uint32_t i = 0; i < body->Count(); ++i)
        if (auto* list = dynamic_cast<DocObjList*>(body->ObjectAt(i)); list && list->GetTemplate()) return list;
    return nullptr;
}

std::string QueryTitle(Doc& doc, int plain) {
    DocObjList* list = QueryList(doc);
    if (!list) return {};
    // Unless plain, the title starts with the query word and a space and so is never empty.
    // BuildTitleText then goes on to the first line only if there is no query list; in plain form
    // it also does so when no condition adds text.
    std::string title = plain ? std::string() : String(kQueryWord) + " ";
    bool cut = false;  // once cut, no further names or patterns
    for (TavrixField* f = list->GetTemplate()->FirstField(); f; f = list->GetTemplate()->NextField(f)) {
        if (f->FieldNumber() == kSkippedField) continue;
        switch (f->TypeCode()) {
        case kDateConditionType:
            // Dates are added even when names or patterns were cut, so a title can grow past the
            // cut length.
            if (auto* c = dynamic_cast<DateCondition*>(f)) AppendDates(title, *c);
            break;
        case kLinkConditionType:
            if (auto* c = dynamic_cast<LinkCondition*>(f); c && !cut) cut = AppendLinks(title, *c, doc.Database());
            break;
        case kStringConditionType:
        case kContextConditionType:
            if (auto* c = dynamic_cast<ConditionWithString*>(f); c && !cut) cut = AppendPatterns(title, *c, plain);
            break;
        default: break;
        }
    }
    // The combination is known only to a ScrObjList; kind 2, for example, uses string 6782.
    if (auto* shown = dynamic_cast<ScrObjList*>(list); shown && shown->lastCombination >= 1 &&
                                                       shown->lastCombination <= 4)
        title += String(kCombinationWords + shown->lastCombination);
    return title;
}

// The first non-empty line of the first object of the first text field,
// when that object is a paragraph.
std::string FirstLine(Doc& doc) {
    auto* text = dynamic_cast<DocTextField*>(doc.FindFieldOfType(kTextFieldType));
    if (!text || !text->Count()) return {};
    auto* paragraph = dynamic_cast<DocObjText*>(text->ObjectAt(0));
    if (!paragraph) return {};
    std::string line;
    for (uint8_t b : paragraph->Bytes()) {
        // Line ends before any text are skipped, and the first one after text ends the line. Other
        // bytes below 32 are dropped, so a line made only of them counts as empty.
        if (b == 10 || b == 13) {
            if (!line.empty()) break;
            continue;
        }
        if (b >= 32) line += char(b);
        if (line.size() >= kFirstLineMax) break;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

std::string BuildTitleText(Doc& doc, int plain) {
    std::string title = Name(doc);
    // A name comes first. Only documents of area 0 get a title from their query or text; for
    // others a missing name gives an empty title.
    if (!title.empty() || doc.Area() != 0) return title;
    title = QueryTitle(doc, plain);
    if (title.empty()) title = FirstLine(doc);
    return title;
}

const char* GetTitleText(Doc& doc, int plain) {
    const std::string title = BuildTitleText(doc, plain);
    // Null means "no title", and callers such as RememberSearch test for it.
    if (title.empty()) return nullptr;
    // The title is finished before the shared buffer is written. The returned pointer refers to
    // that buffer, so a caller that wants to keep the text should copy it.
    char* shared = SharedTextBuffer();
    const size_t length = std::min(title.size(), kSharedTextSize - 1);
    memcpy(shared, title.data(), length);
    shared[length] = 0;
    return shared;
}

void RegisterTitleText() {
    // The hook asks for the full form, with query word and quotes.
    SetDocTitleHook([](Doc& doc) -> const char* { return GetTitleText(doc, 0); });
}
