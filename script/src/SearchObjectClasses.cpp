// The script classes of the search objects: "FindObjects" (FindObjs) as a copy of a database's table of search
// objects, and "FindObject" (FindObj) for one of them.
#include "script/SearchObjectClasses.h"

#include <cstdio>
#include <cstring>

#include "NativeText.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "script/ArrObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
#include "script/Vars.h"

namespace {

// Names are separated by zero bytes, and what FindMemberName returns for a name becomes its member
// id. The order here must therefore stay in step with the kId constants, as in the two lists
// below.
const char kFObjsNames[] = "AddObject\0AddArea\0";
const char kFindObjNames[] = "Condition\0Name\0Level\0Script\0Razdel\0Area\0";
const char kFindAttrsNames[] = "nAttrs\0length\0Area\0GetLinks\0Delete\0";

// Shared by all lists of the process. Each hook is tested before it is called, so a hook that is
// not set gives an empty result, or a cast error in AddObject.
DocListHooks gListHooks;

void ConstructFindAttrs(Executor& ex);

ValObj* MakeFindAttrsClass(const char* name) { return new ClassObj(ConstructFindAttrs, name); }

// The database of the run. Errors: 600 without one.
DataBase& RunDatabase(Executor& ex) {
    DataBase* database = ex.Context().database;
    if (!database) ThrowError(kErrInternal);
    return *database;
}

// The array a value holds. Errors: 7002 for anything else.
ArrObj& ArrayOf(const Val& value) {
    auto* array = value.Tag() == kTagObject ? dynamic_cast<ArrObj*>(value.Object()) : nullptr;
    if (!array) ThrowError(kErrCannotCast);
    return *array;
}

// Checks the placeholder that `new` left under the call frame. Errors: 604
// with fewer than five values, 7004 when the placeholder is not an object.
void CheckPlaceholder(Executor& ex) {
    const uint32_t n = ex.stack.Count();
    // Must come before the subtraction below: n is unsigned, so n - 5 would wrap to a huge index.
    // With exactly five values the placeholder is slot 0.
    if (n < 5) ThrowError(kErrBounds);
    if (ex.stack.At(n - 5).Tag() != kTagObject) ThrowError(kErrStack);
}

// new FindAttrs(numbers): the attributes common to those objects, or
// undefined when none can be built.
void ConstructFindAttrs(Executor& ex) {
    NativeArgs args(ex);
    CheckPlaceholder(ex);
    ArrObj& numbers = ArrayOf(args.Get(0));
    // The object numbers outlive the constructor, because GetLinks later searches these same
    // objects.
    auto objects = std::make_unique<WhereObjs>();
    for (uint32_t i = 0; i < numbers.Count(); ++i) {
        int32_t object;
        if (!numbers.At(i).GetInt(object)) ThrowError(kErrCannotCast);
        objects->Add(object);
    }
    DataBase& database = RunDatabase(ex);
    std::unique_ptr<findAttrs> list(BuildFindAttrs(*objects, database));
    if (!list) {
        // The placeholder is cleared so that no half-made instance stays on the stack, and
        // undefined is pushed as the result instead.
        ex.stack.At(ex.stack.Count() - 5).Clear();
        ex.Push(Val::Undefined());
        return;
    }
    // Both pointers are released into the new FindAttrs, which owns them from here on.
    args.SetInstance(new FindAttrs(list.release(), objects.release(), database));
}

}  // namespace

ClassPtr FindObjectsClass("FindObjects", nullptr);
ClassPtr FindObjectClass("FindObject", nullptr);
ClassGlobal FindAttrsClass("FindAttrs", MakeFindAttrsClass);
ClassPtr FindAttrClass("FindAttr", nullptr);

// Returns the previous set of hooks, so a caller can put it back later.
DocListHooks SetDocListHooks(const DocListHooks& hooks) {
    const DocListHooks old = gListHooks;
    gListHooks = hooks;
    return old;
}

const DocListHooks& GetDocListHooks() { return gListHooks; }

// ---- FindObjs

FindObjs::FindObjs(DataBase& database) : ValObj(FindObjectsClass.GetClass()), database(database) {}

FindObjs::FindObjs(DataBase& database, ArrObj* exclude, Executor* ex) : FindObjs(database) {
    const SearchObjectTable& table = SearchObjectTable::Of(database);
    // One entry per table position, so an index here equals the index in the table. Excluded
    // objects keep a blank entry instead of moving the later ones down.
    entries.resize(table.Count());
    for (uint32_t i = 0; i < table.Count(); ++i) {
        const SearchObject& object = table.At(i);
        char key[40];
        // Exclusions are matched as text: key 3, number 12, part 1 gives "3,12,1", so a script
        // must spell it without spaces. The longest text, 11 + 11 + 5 digits and signs with two
        // commas and the final zero, takes 30 of the 40 bytes.
        snprintf(key, sizeof key, "%i,%i,%i", object.id.key, object.id.number, int(object.id.part));
        bool excluded = false;
        // A null exclude array ends the loop at once, and an element without text matches nothing.
        for (uint32_t k = 0; exclude && k < exclude->Count() && !excluded; ++k) {
            OwnedText text(exclude->At(k).ToString(ex));
            excluded = text && strcmp(text.get(), key) == 0;
        }
        if (excluded) continue;
        Entry& entry = entries[i];
        // The condition is copied, so the entry owns its own Template and does not depend on the
        // table's.
        if (object.condition) entry.condition = std::make_unique<Template>(*object.condition);
        entry.name = object.name ? object.name : "";
        entry.level = object.level;
        entry.id = object.id;
        entry.document = object.document;
    }
}

void FindObjs::GetMember(int32_t id, Val& out) {
    // Ids from 0 up to the number of entries are element indices; everything else goes to the base
    // class. A new FindObj is made on every read, so two reads of one index give two different
    // objects.
    if (id >= 0 && uint32_t(id) < entries.size()) {
        out.Clear();
        auto* object = new FindObj(*this, uint32_t(id));
        out.SetObject(object);
        // The value in out holds its own reference, so this drops only the one from creation.
        object->Release();
        return;
    }
    ValObj::GetMember(id, out);
}

bool FindObjs::Enumerate(uint32_t& cursor, Val& out) {
    while (cursor < entries.size()) {
        // The cursor moves on before the test, which is why cursor - 1 is reported. If entry 0 has
        // an all-zero id, a call with cursor 0 skips it, returns index 1 and leaves the cursor at
        // 2.
        const SearchObjectKey& id = entries[cursor++].id;
        if (id.key == 0 && id.number == 0 && id.part == 0) continue;
        out.SetInt(int32_t(cursor - 1));
        return true;
    }
    return false;
}

// ---- FObjsVal

int32_t FObjsVal::FindMember(const char* name, bool create) {
    // Method ids are moved up by kMemberBase to keep them apart from element indices, which start
    // at 0.
    if (int32_t pos = FindMemberName(kFObjsNames, name)) return int32_t(ArrObj::kMemberBase + uint32_t(pos));
    return FindObjs::FindMember(name, create);
}

void FObjsVal::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdAddObject && id != kIdAddArea) {
        FindObjs::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (id == kIdAddArea) {
        ex.Push(Val::Undefined());
        ex.ReturnFromCall();
        return;
    }
    // The first three arguments form the object's key; the part keeps only the low 16 bits of its
    // argument.
    const SearchObjectKey key{args.GetInt(0), args.GetInt(1), uint16_t(args.GetInt(2))};
    OwnedText name(args.GetString(3));

    std::unique_ptr<Template> condition;
    // Undefined means no condition. Anything else must become a Template through the hook, and a
    // missing hook is reported as the same cast error as a wrong type.
    if (const Val& list = args.Get(4); !list.IsUndefined()) {
        if (list.Tag() == kTagObject && gListHooks.buildTemplate)
            condition.reset(gListHooks.buildTemplate(list.Object()));
        if (!condition) ThrowError(kErrCannotCast);
    }

    int32_t parent;
    // An argument that does not convert to an integer selects 0xFFFF as the parent.
    if (!args.Get(5).GetInt(parent)) parent = 0xFFFF;

    std::unique_ptr<findAttrs> attributes;
    if (const Val& descriptions = args.Get(6); !descriptions.IsUndefined()) {
        // The descriptions must be an array of String objects; plain string values are refused
        // with the cast error. The findAttrs under construction is freed if an element fails.
        ArrObj& array = ArrayOf(descriptions);
        attributes = std::make_unique<findAttrs>();
        for (uint32_t i = 0; i < array.Count(); ++i) {
            const Val& element = array.At(i);
            auto* text = element.Tag() == kTagObject ? dynamic_cast<StringObj*>(element.Object()) : nullptr;
            if (!text) ThrowError(kErrCannotCast);
            attributes->AddDescription(text->Text());
        }
    }

    SearchObjectFunction function;
    if (const Val& script = args.Get(7); !script.IsUndefined()) {
        CodePos pos;
        if (!script.GetCode(pos)) ThrowError(kErrCannotCast);
        function = SearchObjectFunction{pos.offset, pos.unit, 1};
    }

    // Comes last because it hands over condition and attributes: until here a bad argument throws
    // while the smart pointers still own them. The object goes into the database's table, and the
    // entries of this list are not changed.
    const int32_t position = AddSearchObject(SearchObjectTable::Of(Database()), key, name.get(), condition.release(),
                                             parent, attributes.release(), function);
    ex.PushInt(position);
    ex.ReturnFromCall();
}

// ---- FindObj

FindObj::FindObj(FindObjs& list, uint32_t index) : ValObj(FindObjectClass.GetClass()), list(list), index(index) {
    // The object only stores an index and reads its data from the list, so the list has to live as
    // long as it does.
    list.AddRef();
}

FindObj::~FindObj() { list.Release(); }

int32_t FindObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kFindObjNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

uint16_t FindObj::GetArea() const { return list.At(index).id.part; }

void FindObj::GetMember(int32_t id, Val& out) {
    const FindObjs::Entry& entry = list.At(index);
    switch (id) {
    case kIdCondition: {
        out.Clear();
        // Without a condition or a hook, out stays cleared. Otherwise the hook gets a new copy, so
        // the list's own Template is never handed out.
        if (!entry.condition || !gListHooks.fromTemplate) return;
        ValObj* made = gListHooks.fromTemplate(new Template(*entry.condition), list.Database());
        out.SetObject(made);
        if (made) made->Release();
        return;
    }
    case kIdName:
        out.SetString(entry.name.c_str());
        return;
    case kIdLevel:
        out.SetInt(int32_t(entry.level));
        return;
    case kIdScript:
        // "Script" reads as the entry's document number, not as a function.
        out.SetInt(int32_t(entry.document));
        return;
    case kIdRazdel:
        out.SetInt(entry.id.number);
        return;
    case kIdArea:
        out.SetInt(entry.id.part);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

// ---- FindAttrs

FindAttrs::FindAttrs(findAttrs* list, WhereObjs* objects, DataBase& database)
    : ValObj(FindAttrsClass.GetClass()), list(list), objects(objects), database(database) {}

int32_t FindAttrs::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kFindAttrsNames, name)) return int32_t(ArrObj::kMemberBase + uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void FindAttrs::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdNAttrs:
        out.SetInt(list->leading);
        return;
    case kIdLength:
        out.SetInt(int32_t(list->Count()));
        return;
    case kIdArea:
        out.SetInt(list->area);
        return;
    default:
        break;
    }
    // The negative test must come before the cast, which would turn -1 into a very large index.
    // Ids from FindMember also arrive here when the switch has not taken them.
    if (id < 0 || uint32_t(id) >= list->Count()) {
        ValObj::GetMember(id, out);
        return;
    }
    const findAttr& entry = (*list)[uint32_t(id)];
    const char* name = entry.text;
    // An attribute without its own text takes the name of the matching field in the database
    // structure. If the area or the field is not found, the object gets no "Name" member at all.
    if (!name) {
        const DefFields* area = database.Structure()->FindByNumber(list->area);
        const DefNumField* field = area ? area->FindByNumber(entry.attribute) : nullptr;
        if (field) name = field->Name();
    }
    auto* attr = new Vars(FindAttrClass.GetClass());
    Val holder;
    // The holder takes a reference before creation's is dropped, so attr is freed properly if one
    // of the later calls throws, and out changes only at the end.
    holder.SetObject(attr);
    attr->Release();
    Val value;
    value.SetInt(entry.attribute);
    attr->SetElement(uint32_t(attr->FindMember("Attr", true)), value);
    if (name) {
        value.SetString(name);
        attr->SetElement(uint32_t(attr->FindMember("Name", true)), value);
    }
    out = holder;
}

void FindAttrs::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdGetLinks && id != kIdDelete) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    const int32_t i = args.GetInt(0);
    Val result;
    // An index outside the list is no error: nothing is removed or searched and the blank result
    // is pushed. Delete also returns this blank result.
    if (i >= 0 && uint32_t(i) < list->Count()) {
        if (id == kIdDelete) {
            list->RemoveAt(uint32_t(i));
        } else {
            DocArray found;
            // Searches the stored objects for the chosen attribute and collects the documents in
            // found. An area of 0xFFFF means there is nothing to show, so the result stays blank.
            const uint16_t area =
                SearchByFindAttrs(database, *objects, (*list)[uint32_t(i)].attribute, found, GetGlobalScope());
            if (area != 0xFFFF && gListHooks.fromDocuments) {
                ValObj* made = gListHooks.fromDocuments(area, database, found);
                result.SetObject(made);
                if (made) made->Release();
            }
        }
    }
    ex.Push(result);
    ex.ReturnFromCall();
}

bool FindAttrs::Enumerate(uint32_t& cursor, Val& out) {
    // Yields indices only, not the named members. The count is read again on each call, so a
    // Delete during a loop shortens it.
    if (cursor >= list->Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}
