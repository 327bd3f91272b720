// The "List": building its query, running it, sorting and its stream form.
#include "scriptlib/DocList.h"

#include <cstring>

#include "ScriptValues.h"
#include "core/PackedDate.h"
#include "core/Stream.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/SplitWords.h"
#include "script/ScriptYield.h"
#include "search/Conditions.h"
#include "search/ContextCondition.h"
#include "search/SortDocs.h"
#include "search/TemplatesCondition.h"
#include "search/WeightedWordsQuery.h"

namespace {

// Subtracted from a parser error's id before scripts see it, so id 722 reads as Error 3.
constexpr int32_t kFirstParseError = 719;

// The text form of value with trailing blanks removed. Errors: 7002 when it
// has none.
std::string TrimmedText(const Val& value, Executor* ex) {
    OwnedString text(value.ToString(ex));
    if (!text) ThrowError(kErrCannotCast);
    std::string s = text.get();
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

}  // namespace

// A list given a set starts out evaluated: Run returns at once and the copied documents stand.
// Without a set the first reader triggers the search. The list takes ownership of the weights it
// is given.
DocList::DocList(uint16_t area, DataBase* database, const DocArray* set, TermWeights* given)
    : ValObj(ListClass.GetClass()), weights(given), database(database), area(area) {
    if (!set) return;
    documents = *set;
    evaluated = true;
}

DocList::DocList(const Template& source, DataBase* database)
    : ValObj(ListClass.GetClass()), card(std::make_unique<Template>(source)), database(database),
      area(source.Area()) {}

// Takes ownership of the templates and leaves the card null, so Run evaluates them as they are
// unless a condition is added later.
DocList::DocList(TemplatesCondition* given, uint16_t area, DataBase* database)
    : ValObj(ListClass.GetClass()), templates(given), database(database), area(area) {}

DocList::~DocList() = default;

// Makes the card for the list's current area on first need. Run gives the card away, so a
// condition added after a run starts a new card, which the next Run joins to the earlier templates
// with "and".
Template& DocList::EnsureCard() {
    if (!card) card = std::make_unique<Template>(area);
    return *card;
}

// Two passes: the templates select the documents, then the free text query, if there is one,
// weighs the words within that selection. Does nothing while the list is up to date; a change to
// the conditions has to clear evaluated to get a new search.
void DocList::Run(Executor* ex, const DocArray* restriction, const Val* progress) {
    if (evaluated) return;
    // Set before the work, so a nested read of this list, for instance from the progress callback,
    // does not start a second run. It also stays set when the search throws.
    evaluated = true;
    DropSort();
    if (!templates) {
        if (!card && !templatesAdded) {
            // With neither conditions nor an area the result is empty and the query is not looked
            // at. An area alone is enough: an empty card for it is made below and evaluated.
            if (area == kAnyArea) {
                documents.Clear();
                return;
            }
        }
        if (!card) EnsureCard();
        templates = std::make_unique<TemplatesCondition>();
    }
    // Ownership moves to the templates and card becomes null, which is why BuildTemplate looks in
    // the templates when there is no card.
    if (card) templates->AddTemplate(card.release(), TemplatesCondition::kAnd, 0);
    ScriptYield yield(ex);
    if (progress) yield.SetCallback(*progress);
    templates->Evaluate(documents, database, restriction, &yield, nullptr);
    if (!query || documents.Count() == 0) return;
    if (!weights) weights = std::make_unique<TermWeights>();
    // The query reads documents through this pointer, so the set may be cleared only after
    // Evaluate. It is then refilled from the weights.
    WeightedWordsQuery words(database, &documents);
    words.Evaluate(query.get(), *weights, &yield);
    documents.Clear();
    weights->CollectDocuments(documents);
    // A weighted result without an order of its own is sorted by weight; an order the script has
    // set stays.
    if (order.Count() == 0) order.Append(ShortArray::kByWeight);
}

DocArray& DocList::Docs() {
    Run(nullptr, nullptr, nullptr);
    return documents;
}

// Gives the caller a template of its own, never null: the main template after a run, otherwise a
// copy of the card. The free text query is added as a context condition on any attribute, since a
// template has no other place for it.
std::unique_ptr<Template> DocList::BuildTemplate() {
    std::unique_ptr<Template> result;
    if (templates && !card) result = templates->GetMainTemplate();
    if (!result) result = std::make_unique<Template>(EnsureCard());
    if (query) {
        auto context = std::make_unique<ContextCondition>();
        context->SetFieldNumber(kAnyAttribute);
        context->AddPattern(query.get());
        result->AddField(context.release());
    }
    return result;
}

void DocList::KeepError(const ParcerError& parse) {
    error = int32_t(parse.id) - kFirstParseError;
    errorPos = parse.position;
    errorSize = parse.length;
}

// Compiles the text before it reaches the card. A parse error is recorded for the script's Error
// members and the condition is dropped, so a card holds no context that failed to parse here;
// other errors pass to the caller.
void DocList::AddContext(uint16_t field, const char* text) {
    auto context = std::make_unique<ContextCondition>();
    context->SetFieldNumber(field);
    context->AddPattern(text);
    try {
        context->Compile(database);
    } catch (const ParcerError& parse) {
        KeepError(parse);
        return;
    }
    EnsureCard().AddField(context.release());
}

// Chooses the condition by the attribute's type. In a list over any area only field 1 is taken, as
// text. An attribute the structure does not have, or one of another type, is ignored without an
// error.
void DocList::AddCondition(uint16_t field, const Val& value, int32_t kind, Executor* ex) {
    // The card has to exist before the helpers run: AddDate and AddString use it directly, and
    // their call to Reset leaves it in place.
    Template& target = EnsureCard();
    evaluated = false;
    error = 0;
    if (target.Area() == kAnyArea) {
        if (field != 1) return;
        const std::string text = TrimmedText(value, ex);
        if (text.empty()) return;
        if (kind == 0) {
            AddContext(1, text.c_str());
            return;
        }
        auto condition = std::make_unique<StringCondition>(uint16_t(1));
        condition->AddPattern(text.c_str());
        // Script kinds are one above the condition's modes because kind 0 means a context: kind 3
        // becomes mode 2.
        condition->SetMode(uint16_t(kind - 1));
        target.AddField(condition.release());
        return;
    }
    const DefAreas* structure = database ? database->Structure() : nullptr;
    const DefFields* fields = structure ? structure->FindByNumber(area) : nullptr;
    const DefNumField* attribute = fields ? fields->FindByNumber(field) : nullptr;
    if (!attribute) return;
    switch (attribute->type) {
    case kDateFieldType:
        AddDate(field, value, kind, ex);
        return;
    case kStringFieldType:
    case kNumberFieldType:
        AddString(field, attribute->type, value, kind, ex);
        return;
    case kLinkFieldType:
        AddLink(field, value, kind);
        return;
    default:
        return;
    }
}

// Keeps a single date condition for each field and merges a further date into its bounds, so two
// calls can build a range. Kind 0 sets both bounds, 1 the upper and 2 the lower.
void DocList::AddDate(uint16_t field, const Val& value, int32_t kind, Executor* ex) {
    Reset();
    const std::string text = TrimmedText(value, ex);
    PackedDate date = 0;
    try {
        date = PackedDateFromMaskText(text.c_str());
    } catch (const Error&) {
        ThrowError(kErrCannotCast);
    }
    // Zero is refused because it stands for an open bound in the merge below.
    if (!date) ThrowError(kErrCannotCast);
    auto* condition = static_cast<DateCondition*>(card->FindField(kDateConditionType, field));
    if (!condition) {
        auto fresh = std::make_unique<DateCondition>();
        fresh->SetFieldNumber(field);
        fresh->SetFirstDate(date);
        fresh->SetMode(uint16_t(kind));
        card->AddField(fresh.release());
        return;
    }
    PackedDate lo = 0, hi = 0;
    const PackedDate first = condition->FirstDate(), second = condition->SecondDate();
    // Turns the stored mode back into bounds. Mode 4 holds crossed bounds with the earlier date
    // first, so its lower bound is the second date.
    switch (condition->GetMode()) {
    case 0: lo = hi = first; break;
    case 1: hi = first; break;
    case 2: lo = first; break;
    case 3: lo = first; hi = second; break;
    case 4: lo = second; hi = first; break;
    default: break;
    }
    if (kind == 0) lo = hi = date;
    if (kind == 1) hi = date;
    if (kind == 2) lo = date;
    // The earlier date is stored first. A lower bound of 10 March joined by an upper one of 20
    // March gives mode 3 with 10 and 20; an upper one of 5 March gives mode 4 with 5 and 10. Equal
    // bounds become mode 0, where the first date alone counts.
    if (lo && hi) {
        const int order = ComparePackedDates(lo, hi);
        condition->SetMode(order == 0 ? 0 : order < 0 ? 3 : 4);
        condition->SetFirstDate(order <= 0 ? lo : hi);
        if (order != 0) condition->SetSecondDate(order < 0 ? hi : lo);
    } else if (lo) {
        condition->SetMode(2);
        condition->SetFirstDate(lo);
    } else if (hi) {
        condition->SetMode(1);
        condition->SetFirstDate(hi);
    }
}

// Blank text adds no condition, though the earlier results are already dropped by then. Attributes
// of string type with kind 0 become a compiled context; the rest become a string condition.
void DocList::AddString(uint16_t field, uint16_t type, const Val& value, int32_t kind, Executor* ex) {
    Reset();
    std::string text = TrimmedText(value, ex);
    if (text.empty()) return;
    if (type == kStringFieldType && kind == 0) {
        AddContext(field, text.c_str());
        return;
    }
    // A number without a kind gets mode 0, or mode 3 when it ends in a star: "12*" is stored as
    // pattern "12" with mode 3. A star alone adds nothing.
    if (type == kNumberFieldType && kind == 0) {
        kind = 1;
        if (text.back() == '*') {
            kind = 4;
            text.pop_back();
            if (text.empty()) return;
        }
    }
    auto condition = std::make_unique<StringCondition>(field);
    condition->AddPattern(text.c_str());
    condition->SetMode(uint16_t(kind - 1));
    card->AddField(condition.release());
}

// Accepts a document number or another list, whose documents all become targets. Targets of the
// same field and kind gather in one condition: 5 and then 9 with kind 1 give one condition with
// both, while kind 2 starts another.
void DocList::AddLink(uint16_t field, const Val& value, int32_t kind) {
    DocList* other = ListOf(value);
    int32_t number = 0;
    if (!other && !value.GetInt(number)) ThrowError(kErrCannotCast);
    // Taken first: running the other list, which may be this one, moves its
    // card away and marks it up to date.
    DocArray given;
    if (other) given = other->Docs();
    Reset();
    Template& target = EnsureCard();
    LinkCondition* condition = nullptr;
    // The walk ends at the first field of another type or number, so it counts on matching
    // conditions standing next to each other in the card.
    for (TavrixField* f = target.FindField(kLinkConditionType, field); f && !condition; f = target.NextField(f)) {
        if (f->TypeCode() != kLinkConditionType || f->FieldNumber() != field) break;
        auto* link = static_cast<LinkCondition*>(f);
        if (link->GetMode() == uint16_t(kind)) condition = link;
    }
    if (!condition) {
        auto fresh = std::make_unique<LinkCondition>(field);
        condition = fresh.get();
        target.AddField(fresh.release());
    }
    condition->SetMode(uint16_t(kind));
    if (other)
        condition->Targets().Union(given);
    else
        condition->Targets().Insert(uint32_t(number));
}

// An order of just 0 means unsorted. A list over any area can be sorted only by weight alone;
// another order there leaves the documents as the set holds them.
bool DocList::NeedsSort() {
    if (order.Count() == 0 && weights) order.Append(ShortArray::kByWeight);
    if (order.Count() == 0 || (order.Count() == 1 && order.At(0) == 0)) return false;
    if (area == kAnyArea && !(order.Count() == 1 && order.At(0) == ShortArray::kByWeight)) return false;
    return true;
}

// Leaves sorter null when no sort is needed, and readers then take positions straight from
// documents. Setting sorted first keeps that decision from being made again on each read.
void DocList::Sort() {
    Run(nullptr, nullptr, nullptr);
    if (sorted) return;
    sorted = true;
    if (!database || !NeedsSort()) return;
    order.area = area;
    window = SortAnchor{0, reverse ? SortAnchor::kStart : 0, 0, 0, 0};
    // The sorter works through pointers to order, documents, weights and window, so DropSort
    // belongs with each change to them.
    sorter = std::make_unique<SortDocs>(&order, &documents, weights.get(), database, &window, uint16_t(reverse));
    sorter->Refresh();
}

void DocList::DropSort() {
    sorter.reset();
    sorted = false;
}

// Forgets the results and the last error but keeps card, templates, query and order, so the next
// Run searches again with them. The sorter goes first because it points at the documents and
// weights.
void DocList::Reset() {
    DropSort();
    documents.Clear();
    weights.reset();
    evaluated = false;
    error = errorPos = errorSize = 0;
}

// Runs and sorts the list as needed. Zero means there is no document at that position, including a
// negative one.
uint32_t DocList::DocAt(int32_t i) {
    Sort();
    if (i < 0) return 0;
    if (!sorter) return uint32_t(i) < uint32_t(documents.Count()) ? documents.GetAt(uint32_t(i)) : 0;
    return SorterDocumentAt(*sorter, uint32_t(i));
}

// The sorter works in steps. A position equal to the present count may still be filled, so Refresh
// is repeated until the sorter is idle, unsorted or fully sorted; a position beyond the count
// gives 0 at once.
uint32_t SorterDocumentAt(SortDocs& sorter, uint32_t i) {
    for (;;) {
        const int state = sorter.Refresh();
        const uint32_t count = sorter.Count();
        if (i > count) return 0;
        if (i < count) return sorter.GetDocument(i);
        if (state == SortDocs::kIdle || state == SortDocs::kUnsorted || state == SortDocs::kAllSorted) return 0;
    }
}

// Writes the present state without running the search, and the conditions are not part of it.
// FromStream reads the same fields in the same order and widths, so the two must change together.
void DocList::ToStream(Stream& stream) {
    documents.WriteToStream(stream);
    order.Write(stream);
    const uint16_t areaWord = area;
    stream.Write(&areaWord, 2);
    const uint8_t reverseByte = reverse ? 1 : 0;
    stream.Write(&reverseByte, 1);
    // The length has 16 bits, so a longer query is cut at 65535 bytes. No NUL is written.
    const uint16_t length = query ? uint16_t(strnlen(query.get(), 0xFFFF)) : 0;
    stream.Write(&length, 2);
    if (length) stream.Write(query.get(), length);
    const uint8_t hasWeights = weights ? 1 : 0;
    stream.Write(&hasWeights, 1);
    if (!weights) return;
    const uint32_t count = weights->Count();
    stream.Write(&count, 4);
    for (uint32_t i = 0; i < count; ++i) stream.Write(&(*weights)[i], sizeof(TermWeight));
}

void DocList::FromStream(Stream& stream) {
    Reset();
    templatesAdded = false;
    documents.ReadFromStream(stream);
    order.Read(stream);
    uint16_t areaWord = 0, length = 0;
    uint8_t reverseByte = 0, hasWeights = 0;
    stream.Read(&areaWord, 2);
    stream.Read(&reverseByte, 1);
    stream.Read(&length, 2);
    area = areaWord;
    reverse = reverseByte != 0;
    if (length) {
        // The extra zeroed byte ends the text, which the stream holds without its NUL.
        OwnedString text(static_cast<char*>(calloc(size_t(length) + 1, 1)));
        if (!text) ThrowError(kErrNoMemory);
        stream.Read(text.get(), length);
        query = std::move(text);
    }
    stream.Read(&hasWeights, 1);
    if (hasWeights == 1) {
        uint32_t count = 0;
        stream.Read(&count, 4);
        auto fresh = std::make_unique<TermWeights>();
        // Pairs are added as they come, so a false count costs only what
        // the stream holds.
        for (uint32_t i = 0; i < count; ++i) {
            TermWeight pair{};
            stream.Read(&pair, sizeof pair);
            fresh->Add(pair, 0);
        }
        weights = std::move(fresh);
    }
    if (database) {
        // Documents that the database no longer has are taken out of the loaded set.
        DocArray existing;
        database->SelectExistingDocuments(existing, documents);
        documents = existing;
    }
    // The loaded set stands as the result; without this the next read would replace it with a
    // search.
    evaluated = true;
}

// Gives null for a value that is no list, so each caller chooses its own error.
DocList* ListOf(const Val& value) {
    return value.Tag() == kTagObject ? dynamic_cast<DocList*>(value.Object()) : nullptr;
}
