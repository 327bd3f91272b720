// The "List" as scripts see it: its members, `new List` and the
// registrations the search objects call.
#include <cstring>

#include "ListParts.h"
#include "ScriptValues.h"
#include "core/Stream.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "script/ArrObj.h"
#include "script/GlobalVars.h"
#include "script/SearchObjectClasses.h"
#include "script/StreamObj.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocList.h"
#include "scriptlib/DocVal.h"
#include "search/Conditions.h"
#include "search/SortDocs.h"
#include "search/TemplatesCondition.h"

namespace {

// A name's place in this string, counted from 1, is its offset from kListBase, so the names and
// the enum below must keep the same order: "Order" is fourth and kIdOrder is kListBase + 4.
const char kListNames[] =
    "Area\0Size\0Context\0Order\0Find\0Weight\0AddCondition\0AddContext\0Condition\0Error\0ErrorPos\0ErrorSize\0"
    "CRC\0Index\0Add\0AddTemplate\0Delete\0Base\0IsInArray\0AddEmptyCondition\0isReverse\0NumDocByOrder\0"
    "ToStream\0FromStream\0fuzzySearch\0";
// Member ids are negative to stay apart from positions in the list, which are the ids from 0 up.
constexpr int32_t kListBase = -0x10000;
enum : int32_t {
    kIdArea = kListBase + 1,
    kIdSize,
    kIdContext,
    kIdOrder,
    kIdFind,
    kIdWeight,
    kIdAddCondition,
    kIdAddContext,
    kIdCondition,
    kIdError,
    kIdErrorPos,
    kIdErrorSize,
    kIdCrc,
    kIdIndex,
    kIdAdd,
    kIdAddTemplate,
    kIdDelete,
    kIdBase,
    kIdIsInArray,
    kIdAddEmptyCondition,
    kIdIsReverse,
    kIdNumDocByOrder,
    kIdToStream,
    kIdFromStream,
    kIdFuzzySearch,
};

// The list a value holds. Errors: 7002 for anything else.
DocList& ListArg(const Val& value) {
    DocList* list = ListOf(value);
    if (!list) ThrowError(kErrCannotCast);
    return *list;
}

// The database of a "DataBase" object value, or null for another value.
DataBase* DataBaseArg(const Val& value) {
    auto* object = value.Tag() == kTagObject ? dynamic_cast<DBobject*>(value.Object()) : nullptr;
    return object ? &object->Database() : nullptr;
}

int32_t IntArg(const Val& value) {
    int32_t n = 0;
    if (!value.GetInt(n)) ThrowError(kErrCannotCast);
    return n;
}

// The first argument may be a search object's attributes, a "DataBase" or an area number;
// undefined leaves any area. A "DataBase" as second argument overrides the one from the first, and
// the running script's database is the last resort. So `new List(7)` covers area 7 of the current
// database, and 7002 is thrown when none is found.
void ConstructList(Executor& ex) {
    NativeArgs args(ex);
    const Val& first = args.Get(0);
    const Val& second = args.Get(1);
    uint16_t area = kAnyArea;
    DataBase* database = nullptr;
    std::unique_ptr<TemplatesCondition> templates;
    const WhereObjs* objects = nullptr;
    if (first.Tag() == kTagObject) {
        if (auto* attrs = dynamic_cast<FindAttrs*>(first.Object())) {
            objects = &attrs->Objects();
            area = attrs->List().area;
            database = &attrs->Database();
        } else if (!(database = DataBaseArg(first))) {
            ThrowError(kErrCannotCast);
        }
    } else if (!first.IsUndefined()) {
        area = uint16_t(IntArg(first));
    }
    if (!second.IsUndefined()) {
        database = DataBaseArg(second);
        if (!database) ThrowError(kErrCannotCast);
    }
    if (!database) database = ex.Context().database;
    if (!database) ThrowError(kErrCannotCast);
    if (objects) {
        // The search object's conditions are turned into templates now, so this list starts with
        // templates and no card.
        templates = std::make_unique<TemplatesCondition>();
        MakeAreaTemplates(*database, *objects, *templates, GetGlobalScope());
        args.SetInstance(new DocList(templates.release(), area, database));
        return;
    }
    args.SetInstance(new DocList(area, database, nullptr, nullptr));
}

ValObj* MakeListClass(const char* name) { return new ClassObj(ConstructList, name); }

// Search-object registrations.
ValObj* ListFromTemplate(Template* card, DataBase& database) {
    // The card is owned from here, so it is deleted once the list has copied it, also when making
    // the list throws.
    std::unique_ptr<Template> owned(card);
    return new DocList(*owned, &database);
}

ValObj* ListFromDocuments(uint16_t area, DataBase& database, const DocArray& documents) {
    return new DocList(area, &database, &documents, nullptr);
}

// The caller owns the returned template; an object that is no list gives null.
Template* TemplateOfList(ValObj* object) {
    auto* list = dynamic_cast<DocList*>(object);
    return list ? list->BuildTemplate().release() : nullptr;
}

}  // namespace

ClassGlobal ListClass("List", MakeListClass);

void RegisterDocListHooks() { SetDocListHooks(DocListHooks{ListFromTemplate, ListFromDocuments, TemplateOfList}); }

int32_t DocList::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kListNames, name)) return kListBase + pos;
    return ValObj::FindMember(name, create);
}

// Changing the area or the query drops the results, while changing the order or direction drops
// only the sort and keeps the documents found. A member without a case here cannot be assigned and
// gives 7010.
void DocList::SetMember(int32_t id, const Val& value, Executor& ex) {
    switch (id) {
    case kIdArea:
        area = uint16_t(IntArg(value));
        // The card was made for the old area, so its conditions go with it; EnsureCard makes the
        // next one for the new number.
        card.reset();
        Reset();
        return;
    case kIdContext:
        // Undefined removes the query, so the next run makes no weighting pass.
        if (value.IsUndefined()) {
            query.reset();
        } else {
            OwnedString text(value.ToString(&ex));
            if (!text) ThrowError(kErrCannotCast);
            query = std::move(text);
        }
        Reset();
        return;
    case kIdOrder: {
        int32_t one = 0;
        if (value.GetInt(one)) {
            const uint16_t field = uint16_t(one);
            order.Set(1, &field);
        } else {
            auto* array = value.Tag() == kTagObject ? dynamic_cast<ArrObj*>(value.Object()) : nullptr;
            if (!array) ThrowError(kErrCannotCast);
            std::vector<uint16_t> fields;
            // Every element is converted before the order is touched, so an element that is no
            // number throws and leaves the old order in force.
            for (uint32_t i = 0; i < array->Count(); ++i) fields.push_back(uint16_t(IntArg(array->At(i))));
            order.Set(uint16_t(fields.size()), fields.data());
        }
        DropSort();
        return;
    }
    case kIdIsReverse: {
        int32_t flag = 0;
        if (!value.GetBool(flag)) ThrowError(kErrCannotCast);
        reverse = flag != 0;
        DropSort();
        return;
    }
    default:
        ThrowError(kErrUnknownMethod);
    }
}

// Ids from 0 up are positions and give the document there, or undefined past the end. Reading a
// position or Size runs and sorts the list first; the other members report the present state
// without a search.
void DocList::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id >= 0) {
        Sort();
        const uint32_t d = DocAt(id);
        if (!d) return;
        auto* document = new DocVal();
        try {
            document->Load(d, database, true);
        } catch (...) {
            // No value holds the new object until TakeObject, so a failed load has to release it
            // here.
            document->Release();
            throw;
        }
        TakeObject(out, document);
        return;
    }
    switch (id) {
    case kIdArea:
        if (area != kAnyArea) out.SetInt(area);
        return;
    case kIdSize:
        Sort();
        // The sorter's own count is used when there is one, so that Size agrees with the positions
        // it serves.
        out.SetInt(sorter ? int32_t(sorter->Count()) : documents.Count());
        return;
    case kIdContext:
        if (query) out.SetString(query.get());
        return;
    case kIdOrder:
        // Returns the forms that SetMember accepts: a number for one field, 0 for none, an array
        // for several. The array is made anew on each read, so changing it does not change the
        // list's order.
        if (order.Count() == 1) {
            out.SetInt(order.At(0));
        } else if (order.Count() == 0) {
            out.SetInt(0);
        } else {
            ArrObj& array = NewArray(out);
            for (uint16_t i = 0; i < order.Count(); ++i) {
                Val v;
                v.SetInt(order.At(i));
                array.Append(v);
            }
        }
        return;
    case kIdError:
        out.SetInt(error);
        return;
    case kIdErrorPos:
        out.SetInt(errorPos);
        return;
    case kIdErrorSize:
        out.SetInt(errorSize);
        return;
    case kIdBase:
        TakeObject(out, new DBobject(database, false));
        return;
    case kIdIsReverse:
        out.SetBool(reverse);
        return;
    case kIdFuzzySearch:
        // Weights come from a run with a query, a stream or the constructor, so this can be false
        // for a list whose Context is set but which has not run yet.
        out.SetBool(weights != nullptr);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

// Yields positions, not document numbers, and stops at the first one without a document. The
// cursor is the next position; the limit keeps it from turning negative, where the member ids lie.
bool DocList::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor > 0x7FFFFFFF || !DocAt(int32_t(cursor))) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

void DocList::CallMethod(int32_t id, Executor& ex) {
    switch (id) {
    case kIdFind:
    case kIdWeight:
    case kIdAddCondition:
    case kIdAddContext:
    case kIdCrc:
    case kIdIndex:
    case kIdAdd:
    case kIdDelete:
    case kIdAddTemplate:
    case kIdIsInArray:
    case kIdAddEmptyCondition:
    case kIdNumDocByOrder:
    case kIdToStream:
    case kIdFromStream:
        CallList(id, ex);
        return;
    case kIdCondition:
        CallCondition(ex);
        return;
    default:
        ValObj::CallMethod(id, ex);
    }
}

// Returns the card's condition on a field as an object, or undefined when the card, the attribute
// or such a condition is absent. Run hands the card on, so this sees only conditions added since
// the last run.
void DocList::CallCondition(Executor& ex) {
    NativeArgs args(ex);
    const uint16_t field = uint16_t(args.GetInt(0));
    Val result;
    const DefAreas* structure = database ? database->Structure() : nullptr;
    const DefFields* fields = card && structure ? structure->FindByNumber(area) : nullptr;
    const DefNumField* attribute = fields ? fields->FindByNumber(field) : nullptr;
    // Numbers map to the string condition because AddString stores them as one. Attributes of
    // string type have no mapping here and give undefined.
    const uint16_t type = !attribute                            ? 0
                          : attribute->type == kDateFieldType   ? uint16_t(kDateConditionType)
                          : attribute->type == kNumberFieldType ? uint16_t(kStringConditionType)
                          : attribute->type == kLinkFieldType   ? uint16_t(kLinkConditionType)
                                                                : 0;
    if (type && card->FindField(type, field)) TakeObject(result, MakeCondition(*this, type, field));
    ReturnValue(ex, result);
}

void DocList::CallList(int32_t id, Executor& ex) {
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdFind: {
        const Val& given = args.Get(0);
        const Val* progress = args.Get(1).IsUndefined() ? nullptr : &args.Get(1);
        if (given.IsUndefined()) {
            Run(&ex, nullptr, progress);
            break;
        }
        DocList& other = ListArg(given);
        // A copy, because it is narrowed below and the other list must keep its documents.
        DocArray restriction = other.Docs();
        // A list that already has results searches again within them: with 1, 2, 3 here and 2, 3,
        // 4 in the other list the restriction becomes 2, 3. The flag has to be cleared or Run
        // would return at once.
        if (evaluated) {
            restriction.Intersect(documents);
            evaluated = false;
        }
        Run(&ex, &restriction, progress);
        break;
    }
    case kIdWeight: {
        const int32_t position = args.Count() > 0 && !args.Get(0).IsUndefined() ? args.GetInt(0) : 0xFFFF;
        // DocAt may run the search that creates the weights, so they are tested only after it. The
        // weight is 0 when there is no document or no weights.
        const uint32_t d = DocAt(position);
        result.SetInt(d && weights ? int32_t(weights->Find(d)) : 0);
        break;
    }
    case kIdAddCondition:
        AddCondition(uint16_t(args.GetInt(0)), args.Get(1), args.Count() > 2 ? args.GetInt(2) : 0, &ex);
        break;
    case kIdAddContext: {
        OwnedString text = TextArg(args, 0);
        error = 0;
        evaluated = false;
        // True as second argument makes the text the list's query, used for the weighted pass.
        // Otherwise it becomes a context condition on the card, and a parse error shows up in
        // Error.
        if (OptionalBool(args, 1, false))
            query = std::move(text);
        else
            AddContext(kAnyAttribute, text.get());
        break;
    }
    case kIdCrc: {
        const int32_t position = args.GetInt(0);
        Sort();
        // An unsorted list has no sorter to ask, so the result stays undefined whatever the
        // position.
        if (!sorter) break;
        // Called for its effect: it drives the sorter towards the position before the bounds are
        // checked against its count.
        DocAt(position);
        if (position < 0 || uint32_t(position) >= sorter->Count()) ThrowError(kErrBounds);
        result.SetInt(sorter->GetAt(uint32_t(position)));
        break;
    }
    case kIdIndex: {
        const uint32_t d = uint32_t(args.GetInt(0));
        Sort();
        // A number outside the set is settled here with undefined, without walking the sorted
        // positions. For documents in the order 9, 4, 7 the walk gives 2 for document 7.
        if (!documents.Contains(d)) break;
        for (int32_t i = 0;; ++i) {
            const uint32_t at = DocAt(i);
            if (!at) break;
            if (at == d) {
                result.SetInt(i);
                break;
            }
        }
        break;
    }
    case kIdAdd:
    case kIdDelete: {
        const Val& given = args.Get(0);
        int32_t number = 0;
        // Marks the edited set as the result, so a later read does not replace it with a search.
        // On a list that has not run, the change applies to the documents it holds now, without
        // searching first.
        evaluated = true;
        DropSort();
        if (given.GetInt(number)) {
            result.SetBool(id == kIdAdd ? documents.Insert(uint32_t(number)) : documents.Remove(uint32_t(number)));
            break;
        }
        // A whole list is merged in or taken out and the result is true, whether or not the set
        // changed.
        DocList& other = ListArg(given);
        if (id == kIdAdd)
            documents.Union(other.Docs());
        else
            documents.Subtract(other.Docs());
        result.SetBool(1);
        break;
    }
    case kIdAddTemplate:
        AddTemplateOf(ListArg(args.Get(0)));
        break;
    case kIdIsInArray:
        Run(&ex, nullptr, nullptr);
        result.SetBool(documents.Contains(uint32_t(args.GetInt(0))));
        break;
    case kIdAddEmptyCondition: {
        auto condition = std::make_unique<EmptyCondition>();
        condition->SetFieldNumber(uint16_t(args.GetInt(0)));
        EnsureCard().AddField(condition.release());
        // The new condition makes the present documents outdated, so the next read searches again.
        evaluated = false;
        break;
    }
    case kIdNumDocByOrder:
        Run(&ex, nullptr, nullptr);
        result.SetInt(int32_t(DocAt(args.GetInt(0))));
        break;
    case kIdToStream:
    case kIdFromStream: {
        ObjStream stream(&ObjectOf<StreamObj>(args.Get(0)), ex);
        if (id == kIdToStream)
            ToStream(stream);
        else
            FromStream(stream);
        break;
    }
    default:
        break;
    }
    ReturnValue(ex, result);
}

// Joins the other list's template as an alternative, with "or", and adjusts the area. A list over
// any area takes the area of its first added template; a template of a different area widens the
// list to any area, and it stays there. Starting from any area, adding areas 3, 5 and 5 gives 3,
// then any, then any.
void DocList::AddTemplateOf(DocList& other) {
    std::unique_ptr<Template> added = other.BuildTemplate();
    if (added->Area() != area) {
        if (area != kAnyArea)
            area = kAnyArea;
        else if (!templatesAdded)
            area = added->Area();
    }
    if (!templates) templates = std::make_unique<TemplatesCondition>();
    templates->AddTemplate(added.release(), TemplatesCondition::kOr, 0);
    templatesAdded = true;
}
