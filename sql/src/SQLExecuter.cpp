// The query executor: runs a compiled, rewritten query on a stack of StackResult operands, turning column
// comparisons into search conditions over the database.
#include "sql/SQLExecuter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/btree/BTree.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "search/Conditions.h"
#include "search/TemplatesCondition.h"

namespace {

constexpr int32_t kInternalError = 600;
constexpr int32_t kOutOfBounds = 604;

// The copy comes from strdup, so it has to be released with free(), as Free does, and not with
// delete. A null text is copied as the empty string, and a failed allocation raises 652 instead of
// returning null.
char* CopyText(const char* text) {
    char* copy = strdup(text ? text : "");
    if (!copy) ThrowError(652);
    return copy;
}

}  // namespace

// Raises error 600 with code as its detail. Callers pass the operation they were working on,
// except SQLExecuter::TakeResult, which passes the kind of the operand it found instead of a
// result.
[[noreturn]] void RaiseSQLInternal(int32_t code) { ThrowError(kInternalError, code); }

// ---- StackResult

StackResult::StackResult(StackResult&& other) noexcept
    : kind(other.kind), value(other.value), number(other.number), date(other.date), text(other.text),
      area(other.area), field(other.field), owned(other.owned), pointer(other.pointer) {
    // The source gives up both things it may own, the text and the object behind pointer. If
    // either stayed behind, Free on the source would release it a second time.
    other.kind = kNull;
    other.owned = false;
    other.pointer = nullptr;
    other.text = nullptr;
}

// Releases what this operand held before taking over the other's content. The self check has to
// come first, because Free would otherwise destroy the very content about to be taken.
StackResult& StackResult::operator=(StackResult&& other) noexcept {
    if (this == &other) return *this;
    Free();
    kind = other.kind;
    value = other.value;
    number = other.number;
    date = other.date;
    text = other.text;
    area = other.area;
    field = other.field;
    owned = other.owned;
    pointer = other.pointer;
    other.kind = kNull;
    other.owned = false;
    other.pointer = nullptr;
    other.text = nullptr;
    return *this;
}

// Releases an owned text and the object behind pointer. kind is left as it is, but both pointers
// are reset, so a second call does nothing. Borrowed texts are merely forgotten.
void StackResult::Free() {
    if (owned) free(const_cast<char*>(text));
    owned = false;
    text = nullptr;
    if (!pointer) return;
    // pointer has no type of its own, so kind decides which destructor runs. The factories must
    // therefore store exactly the type that is cast back here: a DateCondition, for example, is
    // stored as ConditionField*. A new kind that owns an object needs its own case, or the object
    // leaks.
    switch (kind) {
    case kCondition: delete static_cast<ConditionField*>(pointer); break;
    case kGroup: delete static_cast<TemplatesCondition*>(pointer); break;
    case kResult: delete static_cast<SQLResult*>(pointer); break;
    case kText: delete static_cast<VirtualText*>(pointer); break;
    default: break;
    }
    pointer = nullptr;
}

// The value is normalised to 0 or 1, which lets Compare test two booleans with plain == on their
// values: Boolean(5) and Boolean(1) come out equal.
StackResult StackResult::Boolean(int32_t v) {
    StackResult r;
    r.kind = kBoolean;
    r.value = v ? 1 : 0;
    return r;
}

// With own false the text is only borrowed and must outlive the operand. Evaluate uses this for
// texts held by the operations, and ParamSet::Get for texts held by the parameter set. A null text
// becomes the empty string either way.
StackResult StackResult::String(const char* t, bool own) {
    StackResult r;
    r.kind = kString;
    r.text = own ? CopyText(t) : (t ? t : "");
    r.owned = own;
    return r;
}

StackResult StackResult::Date(PackedDate d) {
    StackResult r;
    r.kind = kDate;
    r.date = d;
    return r;
}

StackResult StackResult::Number(double v) {
    StackResult r;
    r.kind = kNumber;
    r.number = v;
    return r;
}

StackResult StackResult::Column(int32_t column) {
    StackResult r;
    r.kind = kColumn;
    r.value = column;
    return r;
}

// A marker standing on top of the operands of a comparison that cannot be computed yet. value
// holds the operation code, which MakeCondition reads back to choose the search mode.
StackResult StackResult::Pending(int32_t operation) {
    StackResult r;
    r.kind = kPending;
    r.value = operation;
    return r;
}

// Takes ownership of condition. The area travels along because MakeTemplates needs it to create
// the card, and the table index because one group may only hold conditions on the same table.
StackResult StackResult::Condition(ConditionField* condition, uint16_t a, int32_t table) {
    StackResult r;
    r.kind = kCondition;
    r.pointer = condition;
    r.area = a;
    r.value = table;
    return r;
}

StackResult StackResult::Group(TemplatesCondition* group, int32_t table) {
    StackResult r;
    r.kind = kGroup;
    r.pointer = group;
    r.value = table;
    return r;
}

StackResult StackResult::Result(SQLResult* result) {
    StackResult r;
    r.kind = kResult;
    r.pointer = result;
    return r;
}

StackResult StackResult::Field(TavrixField* f) {
    StackResult r;
    r.kind = kField;
    r.field = f;
    return r;
}

StackResult StackResult::Text(VirtualText* t) {
    StackResult r;
    r.kind = kText;
    r.pointer = t;
    return r;
}

// Hands the object to the caller, who must delete it. kind stays kResult while pointer becomes
// null, so Free finds nothing to delete and a second take answers null. An operand of another kind
// also answers null and keeps its content; the three methods below follow the same pattern.
SQLResult* StackResult::TakeResult() {
    if (kind != kResult) return nullptr;
    auto* r = static_cast<SQLResult*>(pointer);
    pointer = nullptr;
    return r;
}

VirtualText* StackResult::TakeText() {
    if (kind != kText) return nullptr;
    auto* t = static_cast<VirtualText*>(pointer);
    pointer = nullptr;
    return t;
}

TemplatesCondition* StackResult::TakeGroup() {
    if (kind != kGroup) return nullptr;
    auto* g = static_cast<TemplatesCondition*>(pointer);
    pointer = nullptr;
    return g;
}

ConditionField* StackResult::TakeCondition() {
    if (kind != kCondition) return nullptr;
    auto* c = static_cast<ConditionField*>(pointer);
    pointer = nullptr;
    return c;
}

// An empty stack raises 604, so an operation with too few operands fails here instead of reading
// before the first element.
StackResult OperandStack::Pop() {
    if (items.empty()) ThrowError(kOutOfBounds);
    StackResult top = std::move(items.back());
    items.pop_back();
    return top;
}

// ---- ParamSet

void ParamSet::Set(int32_t number, StackResult value) {
    // The values are kept in ascending order of number, with one entry per number. With 1 and 3
    // present, setting 2 stops at 3 and inserts before it, while setting 3 again replaces the old
    // value.
    auto it = values.begin();
    while (it != values.end() && it->number < number) ++it;
    if (it != values.end() && it->number == number) {
        it->value = std::move(value);
        return;
    }
    values.insert(it, ParamValue{number, std::move(value)});
}

// Builds a fresh operand, because a StackResult owning a text cannot simply be shared. A string
// comes out borrowed from this set, so the set must stay unchanged while the operand is in use.
// Kinds other than boolean, string and date are read as numbers. When the number is absent, out is
// untouched.
bool ParamSet::Get(int32_t number, StackResult& out) const {
    for (const ParamValue& p : values) {
        if (p.number != number) continue;
        switch (p.value.kind) {
        case StackResult::kBoolean: out = StackResult::Boolean(p.value.value); break;
        case StackResult::kString: out = StackResult::String(p.value.text, false); break;
        case StackResult::kDate: out = StackResult::Date(p.value.date); break;
        default: out = StackResult::Number(p.value.number); break;
        }
        return true;
    }
    return false;
}

// ---- SQLResult

SQLResult::SQLResult(DataBase* database, uint16_t area, int32_t table) : database(database) {
    // The descriptor starts with documents null, which means "not restricted yet" and not "nothing
    // found". EvaluateSQLTemplates passes that null on as the missing restriction, and
    // SQLExecuter::TakeResult replaces it by all documents of the area if no condition ever set
    // it.
    tables.resize(1);
    tables[0].area = area;
    tables[0].table = table;
}

SQLResult::~SQLResult() = default;

SQLResult::TableDescriptor* SQLResult::Find(int32_t table) {
    for (TableDescriptor& d : tables)
        if (d.table == table) return &d;
    return nullptr;
}

namespace {

// The one condition of card when it is of a kind EvaluateByIndexes takes:
// an equality, prefix or mask comparison of a string or number attribute,
// any date comparison, or the equality of the document number. Else null.
ConditionField* IndexedCondition(const Template& card) {
    // The card must name one definite area and hold exactly one field. With two fields the
    // documents of both would have to be intersected, which EvaluateByIndexes does not do.
    if (card.Area() == kAnyArea || card.FieldCount() != 1) return nullptr;
    TavrixField* field = card.FirstField();
    if (!field) return nullptr;
    // The exact classes, told by their type records without a search of
    // the class tree: a subclass may evaluate otherwise.
    const std::type_info& type = typeid(*field);
    ConditionField* condition = nullptr;
    if (type == typeid(StringCondition)) {
        condition = static_cast<StringCondition*>(field);
        const uint16_t mode = condition->GetMode();
        return mode == 0 || mode == 3 || mode == 4 ? condition : nullptr;
    }
    if (type == typeid(DateCondition)) return static_cast<DateCondition*>(field);
    if (type == typeid(NumDocCondition)) {
        condition = static_cast<NumDocCondition*>(field);
        return condition->GetMode() == 0 ? condition : nullptr;
    }
    return nullptr;
}

// Whether the index walk of condition depends on how many candidates its
// volume holds.
bool CountsCandidates(const ConditionField& condition) {
    // Mode 4 is the mask comparison that MakeCondition sets for LIKE. For the other accepted
    // conditions the candidate set need not be built before the walk.
    return typeid(condition) == typeid(StringCondition) && static_cast<const StringCondition&>(condition).GetMode() == 4;
}

// The documents a volume may give to a card into candidates: its own,
// within restriction, neither deleted nor held by a later volume.
void FillCandidates(DocArray& candidates, MainKeyIndex& key, const std::vector<MainKeyIndex*>& later,
                    const DocArray* restriction) {
    // The order starts from the volume's own documents and only removes from there. If the volume
    // holds 5, 6 and 7, a later volume holds 6, and 7 is deleted, then 5 remains. The filter after
    // the index walk in EvaluateByIndexes must keep to the same four sets, or the two ways would
    // give different rows.
    candidates.Assign(key.PresentSet());
    if (restriction) candidates.Intersect(*restriction);
    for (MainKeyIndex* other : later) candidates.Subtract(other->PresentSet());
    if (key.DeletedSet().Count()) candidates.Subtract(key.DeletedSet());
}

DocArray VolumeCandidates(MainKeyIndex& key, const std::vector<MainKeyIndex*>& later, const DocArray* restriction) {
    DocArray candidates;
    FillCandidates(candidates, key, later, restriction);
    return candidates;
}

// What the search engine finds for group (cards joined by OR, within
// restriction), for a group whose every card holds one condition that an
// index or the main key answers exactly in every volume: the search takes
// each volume's whole candidate set before its index walk, this takes the
// walk's documents and keeps those the candidate set would hold, so a few
// documents cost a few look-ups however many the volume holds. False, with
// out untouched, when some card or volume needs the search's general way.
bool EvaluateByIndexes(DataBase& database, TemplatesCondition& group, const DocArray* restriction, DocArray& out) {
    if (group.Count() == 0) return false;
    // All cards are checked before any lock is taken or index walked. The mode of the first card
    // is ignored, since there is nothing before it to be joined with.
    for (uint32_t i = 0; i < group.Count(); ++i) {
        const TemplatesCondition::TemplateInfo& info = group.At(i);
        if ((i > 0 && info.mode != TemplatesCondition::kOr) || !IndexedCondition(*info.card)) return false;
    }
    DataBaseReadLock lock(database);
    DocArray result;
    std::vector<MainKeyIndex*> later;
    for (uint32_t i = 0; i < group.Count(); ++i) {
        const Template& card = *group.At(i).card;
        const uint16_t area = card.Area();
        ConditionField& condition = *IndexedCondition(card);
        // The condition is prepared once per card, before the first EvaluateVolume, and then
        // reused for all volumes.
        condition.Prepare(&database);
        later.clear();
        // Room for every volume: the push at the end of a volume's turn
        // (a destructor's) never allocates.
        later.reserve(database.VolumeCount());
        // Volumes are visited from last to first, so that later already holds the keys of the
        // higher-numbered volumes when a volume's turn comes. With three volumes the test v-- > 0
        // gives 2, 1, 0 and ends without the unsigned index being used after it wraps.
        for (uint32_t v = database.VolumeCount(); v-- > 0;) {
            DataBaseVolume* volume = database.GetVolume(v);
            MainKeyIndex* key = volume->GetMainKey();
            const DefFields* fields = volume->Structure() ? volume->Structure()->FindByNumber(area) : nullptr;
            // A volume left out here is not added to later, because pushed is constructed further
            // down.
            if (!key || !fields) continue;
            MainKeyReadLock keyLock(*key);
            // A later volume's documents hide this one's, whatever the card.
            struct Later {
                std::vector<MainKeyIndex*>& keys;
                MainKeyIndex* key;
                // Pushing in the destructor covers every way out of the turn, including the
                // continue statements below. A plain push at the end of the loop body would be
                // skipped by them, and documents replaced in this volume would reappear from an
                // earlier one.
                ~Later() { keys.push_back(key); }
            } pushed{later, key};
            // A volume whose structure lacks the field contributes no documents, but pushed exists
            // already, so its documents still hide those of earlier volumes.
            if (condition.FieldNumber() != kAnyAttribute && !fields->FindByNumber(condition.FieldNumber())) continue;
            if (key->PresentSet().Count() == 0 || (restriction && restriction->Count() == 0)) continue;
            VolumeRecord record;
            record.volume = volume;
            // A mask walks the index only over enough candidates, else it
            // checks them one by one: it is given the set the search gives.
            if (CountsCandidates(condition)) {
                // A mask gets its candidates before the walk, and the same set filters the result
                // afterwards. For other conditions record.candidates stays empty and the documents
                // are filtered directly.
                FillCandidates(record.candidates, *key, later, restriction);
                if (record.candidates.Count() == 0) continue;
            }
            DocArray found;
            uint32_t flags = 0;
            // The full candidate set is built on the error path only, to learn whether the general
            // search would have asked this volume at all. If not, the error is dropped and the
            // next volume follows; otherwise it goes on to the caller.
            try {
                flags = condition.EvaluateVolume(record, found, area, nullptr);
            } catch (const Error&) {
                // The search asks no volume without candidates.
                if (VolumeCandidates(*key, later, restriction).Count() == 0) continue;
                throw;
            }
            // With one of these flags the documents found are not yet the exact answer. Giving up
            // at this point is possible even after other volumes were evaluated, because
            // everything so far sits in the local result and out has not been touched.
            if (flags & (kNotApplied | kCheckEach | kCheckText)) return false;
            if (CountsCandidates(condition)) {
                found.Intersect(record.candidates);
            } else {
                // Applies the steps of FillCandidates to the few documents found instead of to the
                // whole volume. If the walk finds 5, 6 and 90, the volume presently holds 5 and 6,
                // and a later volume holds 6, then 5 remains. The loop stops early once nothing is
                // left to subtract from.
                found.Intersect(key->PresentSet());
                if (restriction) found.Intersect(*restriction);
                for (MainKeyIndex* other : later) {
                    if (found.Count() == 0) break;
                    found.Subtract(other->PresentSet());
                }
                if (found.Count() && key->DeletedSet().Count()) found.Subtract(key->DeletedSet());
            }
            if (found.Count() == 0) continue;
            if (!(flags & kInArea)) {
                // Documents of other areas leave by their records, as the
                // search's area step takes them; without an index listing the
                // area it reads each document.
                if (!volume->FindAreaListIndex(area)) return false;
                // A second set is needed because found serves as the restriction while the
                // documents of the area are collected.
                DocArray inArea;
                volume->CollectAreaDocuments(area, inArea, &found);
                found.Assign(inArea);
            }
            // The pages move over; the count is made once, at the end.
            result.TakeUnion(found);
        }
    }
    // out is written from here on only, after the last point that can answer false. The recount
    // must follow the union, since the unions above leave the count open.
    out.Clear();
    out.TakeUnion(result);
    out.Recount();
    return true;
}

}  // namespace

// Narrows the documents of one table to those group matches. The set found so far is the
// restriction and is then replaced, so successive calls act as AND: if the first leaves 3, 8 and 9
// and the second group matches 8 and 20, only 8 remains. A table unknown to result raises 600.
void EvaluateSQLTemplates(SQLResult& result, int32_t table, TemplatesCondition& group) {
    SQLResult::TableDescriptor* d = result.Find(table);
    if (!d) RaiseSQLInternal(kOpCnf);
    // The new set is separate because the old one is still read as the restriction. If the
    // evaluation throws, the table keeps its previous documents.
    auto found = std::make_unique<DocArray>();
    if (!result.Database() || !EvaluateByIndexes(*result.Database(), group, d->documents.get(), *found)) {
        group.Evaluate(*found, result.Database(), d->documents.get(), nullptr, nullptr);
        // A query has nobody to tell that its rows may be incomplete.
        group.Shortfall().RaiseIfIncomplete();
    }
    d->documents = std::move(found);
}

// One entry per attribute in the order of the structure, each with a query that reads just that
// attribute, then the document number as "OID" at the end. An area missing from the structure
// raises 600.
std::unique_ptr<SelectList> MakeDefaultSelectList(DataBase* database, uint16_t area) {
    DefAreas* structure = database ? database->Structure() : nullptr;
    DefFields* fields = structure ? structure->FindByNumber(area) : nullptr;
    if (!fields) RaiseSQLInternal(kOpList);
    auto list = std::make_unique<SelectList>();
    for (uint32_t i = 0; i < fields->Count(); ++i) {
        list->Append(fields->AttributeAt(i)->Name(),
                     std::make_unique<SQLQuery>(database, area, fields->NumberAt(i)));
    }
    list->Append("OID", std::make_unique<SQLQuery>(database, area, kOidAttribute));
    return list;
}

// ---- SQLExecuter

void SQLExecuter::Run() {
    stack.Clear();
    next = 0;
    if (!query) return;
    try {
        while (next < query->Count() && (*query)[next].code != kOpStop) {
            // next already points to the following operation while this one is evaluated.
            const CompiledOperation& op = (*query)[next++];
            Evaluate(op);
        }
    } catch (...) {
        // An error can leave results, conditions and groups on the stack; clearing it releases
        // them before the error goes on.
        stack.Clear();
        throw;
    }
}

// Call after Run. Takes the top operand, which must be a result, and drops whatever lies below it.
// The result belongs to the caller and has a select list and a document set on return, even if the
// query set neither.
std::unique_ptr<SQLResult> SQLExecuter::TakeResult() {
    StackResult top = stack.Pop();
    std::unique_ptr<SQLResult> result(top.TakeResult());
    if (!result) RaiseSQLInternal(top.kind);
    stack.Clear();
    SQLResult::TableDescriptor& d = result->operator[](0);
    if (!result->List()) result->SetList(MakeDefaultSelectList(database, d.area));
    // No condition has restricted the table. A card with an area but no fields then finds every
    // document of that area.
    if (!d.documents) {
        Template card(d.area);
        auto all = std::make_unique<DocArray>();
        card.SearchByTemplate(*all, database, nullptr, nullptr, nullptr);
        d.documents = std::move(all);
    }
    return result;
}

// Any function call ends in error 600 with kOpFunction as its detail; both arguments are ignored.
void SQLExecuter::CallFunction(int32_t /*function*/, int32_t /*count*/) { RaiseSQLInternal(kOpFunction); }

// Evaluates the operations that need no table or column: constants and parameters are pushed,
// operators replace their operands by the outcome. Operands of the wrong kind are not converted
// but raise 600, as does an unknown code.
void SQLExecuter::Evaluate(const CompiledOperation& op) {
    switch (op.code) {
    case kOpDate: stack.Push(StackResult::Date(PackedDate(uint32_t(op.a1)))); return;
    case kOpText: stack.Push(StackResult::String(op.TextValue(), false)); return;
    case kOpBoolean: stack.Push(StackResult::Boolean(op.a1)); return;
    case kOpNumber: stack.Push(StackResult::Number(op.NumberValue())); return;
    case kOpParameter: {
        StackResult value;
        if (!parameters || !parameters->Get(op.a1, value)) RaiseSQLInternal(op.code);
        stack.Push(std::move(value));
        return;
    }
    case kOpOr:
    case kOpAnd: {
        // In postfix order the right operand was pushed last and comes off first. For the
        // arithmetic below this order decides the outcome: 7, 2, subtract must give 5 and not -5.
        StackResult right = stack.Pop();
        StackResult left = stack.Pop();
        if (left.kind != StackResult::kBoolean || right.kind != StackResult::kBoolean) RaiseSQLInternal(op.code);
        stack.Push(StackResult::Boolean(op.code == kOpOr ? (left.value || right.value) : (left.value && right.value)));
        return;
    }
    case kOpNot: {
        StackResult operand = stack.Pop();
        if (operand.kind != StackResult::kBoolean) RaiseSQLInternal(op.code);
        stack.Push(StackResult::Boolean(!operand.value));
        return;
    }
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide: {
        StackResult right = stack.Pop();
        StackResult left = stack.Pop();
        if (left.kind != StackResult::kNumber || right.kind != StackResult::kNumber) RaiseSQLInternal(op.code);
        double a = left.number, b = right.number, r = 0;
        switch (op.code) {
        case kOpAdd: r = a + b; break;
        case kOpSubtract: r = a - b; break;
        case kOpMultiply: r = a * b; break;
        default: r = a / b; break;
        }
        stack.Push(StackResult::Number(r));
        return;
    }
    case kOpFunction: CallFunction(op.a1, op.a2); return;
    default: RaiseSQLInternal(op.code);
    }
}

// True when the expression uses a text, array or binary field, which the short read in
// ReadFirstRows does not serve. Attributes absent from fields are passed over, and without a
// structure the answer is false.
bool NeedsFullRead(const SQLQuery& item, DefFields* fields) {
    if (!fields) return false;
    for (uint32_t i = 0; i < item.Columns().Count(); ++i) {
        DefNumField* def = fields->FindByNumber(item.Columns()[i].attribute);
        if (def && (def->type == kTextFieldType || def->type == kArrayFieldType || def->type == kBinFieldType))
            return true;
    }
    return false;
}

// Takes one change count per volume, in volume order. A main key that is no BTree, or is missing,
// is entered as 0 so that positions still match volumes.
void MainKeyChangeStamp(DataBase* database, std::vector<uint16_t>& stamp) {
    stamp.clear();
    for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
        auto* key = dynamic_cast<const BTree*>(database->GetVolume(i)->GetMainKey());
        stamp.push_back(key ? key->ChangeCount() : 0);
    }
}

// ---- SQLOperatorExecuter

namespace {

// Rows read with the documents found: a point query needs no other lock,
// and a caller that only counts the documents loses little.
constexpr uint32_t kFirstRows = 32;
// A result of up to this many rows is read whole with its documents: the
// scanner would read the rest in one more batch, under a lock of its own
// that costs more than the rows of a caller that only counts them.
constexpr uint32_t kWholeRows = 512;

// The first rows of result into its rows ahead, when short reads serve its
// select list. Requires: the main keys read-locked.
void ReadFirstRows(SQLResult& result) {
    DataBase* database = result.Database();
    const DocArray* documents = result[0].documents.get();
    const SelectList* list = result.List();
    // The select list and the documents may still be null here, because SQLExecuter::TakeResult
    // supplies the defaults only after Run. In that case no rows are read ahead.
    if (!database || !documents || documents->Count() == 0 || !list) return;
    DefAreas* structure = database->Structure();
    DefFields* fields = structure ? structure->FindByNumber(result[0].area) : nullptr;
    // A single expression that needs a full read cancels the rows ahead for the whole list, since
    // the batch is read in one way for all columns.
    for (uint32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i].expression && NeedsFullRead(*(*list)[i].expression, fields)) return;
    const uint32_t found = uint32_t(documents->Count());
    // With 40 documents found all 40 are read, with 600 only the first 32. count never exceeds
    // kWholeRows, the size of the array below.
    const uint32_t count = found <= kWholeRows ? found : kFirstRows;
    uint32_t numbers[kWholeRows];
    for (uint32_t i = 0; i < count; ++i) numbers[i] = documents->GetAt(i);
    try {
        Doc::ReadShortBatch(database, numbers, count, result.ahead);
    } catch (const Error&) {
        // The rows are read when the scanner reaches them.
        result.ahead.rows.clear();
        return;
    }
    // Time and stamp are set only after a successful read. The caller holds the main keys
    // read-locked, so the stamp describes the same state the rows were read in.
    result.aheadRead = std::chrono::steady_clock::now();
    MainKeyChangeStamp(database, result.aheadStamp);
}

}  // namespace

// Without a database there is nothing to lock or read ahead, so only the operations are run.
void SQLOperatorExecuter::Run() {
    if (!database) {
        SQLExecuter::Run();
        return;
    }
    // Each lock of the main keys costs system calls: the search and the
    // first rows share one.
    DataBaseReadLock lock(*database);
    SQLExecuter::Run();
    if (stack.Count() == 0) return;
    // The result is only looked at and stays on the stack, where TakeResult expects it.
    if (SQLResult* result = stack.Top().PeekResult()) ReadFirstRows(*result);
}

// Handles tables, columns and conditions and leaves the rest to the base class. For a single
// equality the path is: the table pushes a result, column and constant are pushed, = adds a
// marker, COND turns the three into a condition, DNF 1 makes it a group, and CNF 1 pops the group
// and narrows the result below it.
void SQLOperatorExecuter::Evaluate(const CompiledOperation& op) {
    switch (op.code) {
    case kOpTable: {
        // The cast turns a negative index into a huge one, -1 into 4294967295, so one comparison
        // covers both bounds.
        if (!query || uint32_t(op.a1) >= query->Tables().Count()) RaiseSQLInternal(op.code);
        stack.Push(StackResult::Result(new SQLResult(database, query->Tables()[uint32_t(op.a1)].area, op.a1)));
        return;
    }
    case kOpColumn: stack.Push(StackResult::Column(op.a1)); return;
    case kOpEqual:
    case kOpNotEqual:
    case kOpGreater:
    case kOpLess:
    case kOpGreaterEqual:
    case kOpLessEqual:
    case kOpLike: Compare(op.code); return;
    case kOpBetween:
    case kOpNotBetween: {
        // The operands arrive as tested, lower, upper and are pushed back as lower, upper, tested.
        // MakeCondition then sees an ordinary pair of constant and column, with the upper bound as
        // the constant, and finds the lower bound directly beneath.
        StackResult upper = stack.Pop();
        StackResult lower = stack.Pop();
        StackResult tested = stack.Pop();
        if (tested.kind != StackResult::kColumn) RaiseSQLInternal(op.code);
        stack.Push(std::move(lower));
        stack.Push(std::move(upper));
        stack.Push(std::move(tested));
        stack.Push(StackResult::Pending(op.code));
        return;
    }
    case kOpAsc:
    case kOpDesc: stack.Push(StackResult::Pending(op.code)); return;
    case kOpCond: MakeCondition(); return;
    case kOpDnf: MakeTemplates(op.a1); return;
    case kOpCnf: CombineGroups(op.a1); return;
    case kOpList: {
        StackResult top = stack.Pop();
        std::unique_ptr<SQLResult> result(top.TakeResult());
        if (!result) RaiseSQLInternal(op.code);
        result->SetList(op.SharedList());
        stack.Push(StackResult::Result(result.release()));
        return;
    }
    default: SQLExecuter::Evaluate(op);
    }
}

// Two booleans are compared at once. A comparison with a column has no value before the search, so
// its operands go back on the stack under a marker for MakeCondition. Other pairs, such as two
// numbers, raise 600.
void SQLOperatorExecuter::Compare(int32_t code) {
    StackResult right = stack.Pop();
    StackResult left = stack.Pop();
    if (left.kind == StackResult::kBoolean && right.kind == StackResult::kBoolean) {
        if (code == kOpEqual) {
            stack.Push(StackResult::Boolean(left.value == right.value));
            return;
        }
        if (code == kOpNotEqual) {
            stack.Push(StackResult::Boolean(left.value != right.value));
            return;
        }
        RaiseSQLInternal(code);
    }
    // Booleans are not accepted beside a column, so such a comparison raises 600.
    auto operand = [](const StackResult& v) {
        return v.kind == StackResult::kString || v.kind == StackResult::kDate || v.kind == StackResult::kNumber ||
               v.kind == StackResult::kColumn;
    };
    if ((left.kind == StackResult::kColumn && operand(right)) ||
        (right.kind == StackResult::kColumn && operand(left))) {
        stack.Push(std::move(left));
        stack.Push(std::move(right));
        stack.Push(StackResult::Pending(code));
        return;
    }
    RaiseSQLInternal(code);
}

// Turns marker, right and left operand into one search condition and pushes it with its area and
// table. The kind of field decides which constants and comparisons are accepted; anything else
// raises 600.
void SQLOperatorExecuter::MakeCondition() {
    StackResult marker = stack.Pop();
    if (marker.kind != StackResult::kPending) RaiseSQLInternal(kOpCond);
    int32_t op = marker.value;
    StackResult right = stack.Pop();
    StackResult left = stack.Pop();
    const bool leftColumn = left.kind == StackResult::kColumn, rightColumn = right.kind == StackResult::kColumn;
    // Equal flags mean two columns or two constants; exactly one side has to be a column.
    if (leftColumn == rightColumn) RaiseSQLInternal(kOpCond);
    StackResult& column = leftColumn ? left : right;
    StackResult& constant = leftColumn ? right : left;
    // The search modes are worded with the column on the left, so a column on the right mirrors
    // the comparison: constant > column becomes column < constant. BETWEEN also arrives with its
    // column on the right but needs no change.
    if (rightColumn) {
        if (op == kOpGreater)
            op = kOpLess;
        else if (op == kOpLess)
            op = kOpGreater;
    }
    if (!query || uint32_t(column.value) >= query->Columns().Count()) RaiseSQLInternal(kOpCond);
    const FieldDescr& descr = query->Columns()[uint32_t(column.value)];
    if (uint32_t(descr.table) >= query->Tables().Count()) RaiseSQLInternal(kOpCond);
    const uint16_t area = query->Tables()[uint32_t(descr.table)].area;

    // The document number is handled before the structure is consulted, because it needs no field
    // definition. It can only be compared for equality with a number.
    if (descr.attribute == kOidAttribute) {
        if (constant.kind != StackResult::kNumber || op != kOpEqual) RaiseSQLInternal(kOpCond);
        auto condition = std::make_unique<NumDocCondition>();
        condition->SetBounds(uint32_t(int32_t(constant.number)), 0);
        condition->SetMode(0);
        stack.Push(StackResult::Condition(condition.release(), area, descr.table));
        return;
    }
    DefAreas* structure = database ? database->Structure() : nullptr;
    DefFields* fields = structure ? structure->FindByNumber(area) : nullptr;
    if (!fields) RaiseSQLInternal(kOpCond);
    DefNumField* def = fields->FindByNumber(descr.attribute);
    if (!def) RaiseSQLInternal(kOpCond);
    std::unique_ptr<ConditionField> made;
    switch (def->type) {
    case kDateFieldType: {
        if (constant.kind != StackResult::kDate) RaiseSQLInternal(kOpCond);
        auto condition = std::make_unique<DateCondition>();
        condition->SetFieldNumber(descr.attribute);
        condition->SetFirstDate(constant.date);
        // The modes are 0 for equal, 1 for before, 2 for after and 3 for a range. IndexedCondition
        // accepts a date condition in any of them.
        switch (op) {
        case kOpEqual: condition->SetMode(0); break;
        case kOpGreater: condition->SetMode(2); break;
        case kOpLess: condition->SetMode(1); break;
        case kOpBetween: {
            // The constant taken above is the upper bound, so the first date set before the switch
            // is replaced by the lower bound, which is still on the stack. Leaving it there would
            // put a date where MakeTemplates or CombineGroups expects another operand.
            StackResult lower = stack.Pop();
            if (lower.kind != StackResult::kDate) RaiseSQLInternal(kOpCond);
            condition->SetFirstDate(lower.date);
            condition->SetSecondDate(constant.date);
            condition->SetMode(3);
            break;
        }
        default: RaiseSQLInternal(kOpCond);
        }
        made = std::move(condition);
        break;
    }
    case kStringFieldType:
    case kNumberFieldType: {
        // String and number fields are both searched by text, so the constant must be a string for
        // either.
        if (constant.kind != StackResult::kString) RaiseSQLInternal(kOpCond);
        if (op != kOpEqual && op != kOpLike) RaiseSQLInternal(kOpCond);
        auto condition = std::make_unique<StringCondition>();
        condition->SetFieldNumber(descr.attribute);
        condition->SetPattern(constant.text);
        // Mode 0 is the exact comparison and 4 the mask for LIKE; IndexedCondition accepts both.
        condition->SetMode(op == kOpEqual ? 0 : 4);
        made = std::move(condition);
        break;
    }
    default: RaiseSQLInternal(kOpCond);
    }
    stack.Push(StackResult::Condition(made.release(), area, descr.table));
}

// Pops count conditions and makes each a card of its own, joined by OR. Conditions on different
// tables raise 600, because the group is later evaluated against one table's documents.
void SQLOperatorExecuter::MakeTemplates(int32_t count) {
    auto group = std::make_unique<TemplatesCondition>();
    int32_t table = 0;
    for (int32_t i = 0; i < count; ++i) {
        StackResult value = stack.Pop();
        if (value.kind != StackResult::kCondition) RaiseSQLInternal(kOpDnf);
        if (i == 0)
            table = value.value;
        else if (value.value != table)
            RaiseSQLInternal(kOpDnf);
        auto card = std::make_unique<Template>(value.area);
        std::unique_ptr<ConditionField> condition(value.TakeCondition());
        // The card takes the condition over, and release follows only once that has succeeded. If
        // AddField throws, the local pointer still frees the condition.
        card->AddField(condition.get());
        condition.release();
        group->AddTemplate(card.release(), TemplatesCondition::kOr, 0);
    }
    stack.Push(StackResult::Group(group.release(), table));
}

// Joins count groups by AND and applies them to the result lying beneath them on the stack. They
// must all refer to the same table. The groups come off in reverse order, which does not matter
// for an intersection.
void SQLOperatorExecuter::CombineGroups(int32_t count) {
    // A single group needs no merging and is evaluated directly.
    if (count == 1) {
        StackResult group = stack.Pop();
        if (group.kind != StackResult::kGroup) RaiseSQLInternal(kOpCnf);
        StackResult top = stack.Pop();
        std::unique_ptr<SQLResult> result(top.TakeResult());
        if (!result) RaiseSQLInternal(kOpCnf);
        std::unique_ptr<TemplatesCondition> g(group.TakeGroup());
        EvaluateSQLTemplates(*result, group.value, *g);
        stack.Push(StackResult::Result(result.release()));
        return;
    }
    TemplatesCondition merged;
    std::vector<std::unique_ptr<TemplatesCondition>> aside;
    int32_t table = 0;
    for (int32_t i = 0; i < count; ++i) {
        StackResult value = stack.Pop();
        if (value.kind != StackResult::kGroup) RaiseSQLInternal(kOpCnf);
        if (i == 0)
            table = value.value;
        else if (value.value != table)
            RaiseSQLInternal(kOpCnf);
        std::unique_ptr<TemplatesCondition> group(value.TakeGroup());
        // A group that cannot be merged is kept whole for a search of its own; one that was merged
        // is released at the end of the turn.
        if (!merged.MergeFrom(*group)) aside.push_back(std::move(group));
    }
    // The result lies below the groups and is reached only after all of them are popped. Too small
    // a count would find another group here and raise 600.
    StackResult top = stack.Pop();
    std::unique_ptr<SQLResult> result(top.TakeResult());
    if (!result) RaiseSQLInternal(kOpCnf);
    // The merged card first: it is one search, and what it leaves bounds
    // the groups of alternatives.
    if (merged.Count() > 0) EvaluateSQLTemplates(*result, table, merged);
    // Each search is restricted to what the previous one left, so after the last group only
    // documents matching all groups remain.
    for (auto& group : aside) EvaluateSQLTemplates(*result, table, *group);
    stack.Push(StackResult::Result(result.release()));
}
