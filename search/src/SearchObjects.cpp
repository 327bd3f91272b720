// Search objects: the named parts of a database a search card searches, with their attribute lists (findAttrs)
// and the chosen set (WhereObjs).
#include "search/SearchObjects.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/Resources.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "search/TemplatesCondition.h"

namespace {

constexpr int32_t kErrNoSearchObjects = 1763;  // "There is no objects to search in"
// Stands for the lack of one definite area: as the part of the "All objects" entry, as the answer
// for objects whose areas differ, and as the linked area of an attribute that has none.
constexpr uint16_t kNoArea = 0xFFFF;
constexpr uint16_t kLinkAttribute = 2;  // the attribute whose links carry over to link targets

// Hooks may be unset. Each use tests its pointer first, and without them the table consists of
// "All objects" and the areas.
SearchObjectHooks gHooks;

// Text (4) and binary (8) attributes are never offered.
bool Offerable(const DefNumField& field) { return field.type != kTextFieldType && field.type != kBinFieldType; }

// Entry 0 (the text), then every offerable attribute of the area; hidden
// ones (flag bit 1) too unless skipHidden.
findAttrs* DefaultList(const DefFields& area, uint16_t areaNumber, bool skipHidden) {
    // The caller owns the list returned; until then the unique_ptr frees it if an Add throws.
    auto list = std::make_unique<findAttrs>();
    list->area = areaNumber;
    list->Add(0, nullptr, 0);
    for (uint32_t i = 0; i < area.Count(); ++i) {
        const DefNumField& field = *area.AttributeAt(i);
        if (!Offerable(field) || (skipHidden && (field.flags & 0x2))) continue;
        list->Add(area.NumberAt(i), nullptr, 0);
    }
    return list.release();
}

// Keeps in result the entries other holds with the same value; a missing
// text comes from other.
void Intersect(findAttrs& result, const findAttrs& other) {
    // Going from the end keeps the indexes still to be visited valid when an entry is removed. The
    // order left is that of result: {0, 5, 7} against {7, 0} with equal values gives {0, 7}.
    for (uint32_t i = result.Count(); i-- > 0;) {
        const int32_t at = other.IndexOf(result[i].attribute);
        if (at < 0 || other[uint32_t(at)].value != result[i].value) {
            result.RemoveAt(i);
            continue;
        }
        const char* text = other[uint32_t(at)].text;
        if (!result[i].text && text) result[i].text = StrDup(text);
    }
}

bool SameObjects(const WhereObjs& a, const WhereObjs& b) { return a.Equals(b) != 0; }

}  // namespace

// The definitions' objects, then "All objects" and the areas.
void FillSearchObjects(DataBase& database, SearchObjectTable& table, void* scope);

// The former hooks are returned so that a caller can put them back.
SearchObjectHooks SetSearchObjectHooks(const SearchObjectHooks& hooks) {
    const SearchObjectHooks old = gHooks;
    gHooks = hooks;
    return old;
}

// --- WhereObjs ---

WhereObjs::WhereObjs(const WhereObjs& other) : UnsortCore() {
    Grow(other.Count());
    if (other.Count()) memcpy(data, other.Data(), other.Count() * sizeof(int32_t));
}

void WhereObjs::Add(int32_t object) {
    Grow(1);
    data[count - 1] = object;
}

// Order counts: {1, 2} and {2, 1} are different sets here. Empty sets are equal without a memcmp,
// whose pointers might be null.
int WhereObjs::Equals(const WhereObjs& other) const {
    if (count != other.Count()) return 0;
    return count == 0 || memcmp(data, other.Data(), count * sizeof(int32_t)) == 0 ? 1 : 0;
}

// --- findAttrs ---

findAttrs::findAttrs(const findAttrs& other) : UnsortCore(), leading(other.leading), area(other.area) {
    // The texts are copied in a second pass, after every pointer borrowed from other has been
    // nulled. If a copy fails, the destructor does not run for the half-built list, so the handler
    // frees the texts made so far and meets null in the rest.
    Grow(other.Count());
    for (uint32_t i = 0; i < other.Count(); ++i) {
        data[i] = other[i];
        data[i].text = nullptr;
    }
    try {
        for (uint32_t i = 0; i < other.Count(); ++i) data[i].text = StrDup(other[i].text);
    } catch (...) {
        FreeTexts();
        throw;
    }
}

findAttrs::~findAttrs() { FreeTexts(); }

void findAttrs::FreeTexts() {
    for (uint32_t i = 0; i < count; ++i) {
        free(data[i].text);
        data[i].text = nullptr;
    }
}

void findAttrs::Add(uint16_t attribute, const char* text, uint16_t value) {
    // The text is copied before the list grows, so a failure of either step neither leaks it nor
    // leaves a half-filled entry. An empty text is kept as null, the form Intersect takes for
    // missing.
    std::unique_ptr<char, FreeDeleter> copy(text && *text ? StrDup(text) : nullptr);
    Grow(1);
    data[count - 1] = findAttr{attribute, copy.release(), value};
}

// Reads "attribute;text;value", where the later parts may be absent. "12;Date;3" gives attribute
// 12, text Date and value 3; "12;;3" has a null text; "12" has a null text and value 0. The first
// empty description sets leading to the number of entries so far, and further empty ones change
// nothing.
void findAttrs::AddDescription(const char* description) {
    if (!*description) {
        if (!leadingMarked) leading = int32_t(count);
        leadingMarked = true;
        return;
    }
    const uint16_t attribute = uint16_t(atoi(description));
    const char* first = strchr(description, ';');
    std::unique_ptr<char, FreeDeleter> text;
    uint16_t value = 0;
    if (first) {
        const char* second = strchr(first + 1, ';');
        const size_t length = second ? size_t(second - first - 1) : strlen(first + 1);
        if (length) {
            text.reset(static_cast<char*>(malloc(length + 1)));
            if (!text) ThrowError(kErrNoMemory);
            memcpy(text.get(), first + 1, length);
            text.get()[length] = 0;
        }
        if (second) value = uint16_t(atoi(second + 1));
    }
    Grow(1);
    data[count - 1] = findAttr{attribute, text.release(), value};
}

void findAttrs::RemoveAt(uint32_t i) {
    if (i >= count) ThrowError(kErrInternal, i);
    // Remove overwrites the slot, so the pointer is saved first and freed afterwards.
    char* text = data[i].text;
    Remove(i, 1);
    free(text);
    // Keeps the boundary behind the same entries: with leading 3, removing entry 1 makes it 2,
    // while removing entry 3 leaves it.
    if (int32_t(i) < leading) --leading;
}

int32_t findAttrs::IndexOf(uint16_t attribute) const {
    for (uint32_t i = 0; i < count; ++i)
        if (data[i].attribute == attribute) return int32_t(i);
    return -1;
}

// --- The table ---

SearchObjectTable::~SearchObjectTable() { Clear(); }

DataBaseCache* SearchObjectTable::Make(DataBase&) { return new SearchObjectTable; }

// Callers get a reference and need no null test; a cache that is absent or of another type throws.
SearchObjectTable& SearchObjectTable::Of(DataBase& database) {
    auto* table = dynamic_cast<SearchObjectTable*>(database.Cache(DataBaseCache::kSearchObjects));
    if (!table) ThrowError(kErrInternal, DataBaseCache::kSearchObjects);
    return *table;
}

// The name comes from StrDup and goes back through free, the two objects through delete. Resetting
// the entry leaves no dangling pointers behind.
void SearchObjectTable::FreeEntry(SearchObject& entry) {
    delete entry.condition;
    delete entry.attributes;
    free(entry.name);
    entry = SearchObject{};
}

// Later searches move down one place, so loops that drop entries run from the end.
void SearchObjectTable::DropLinkSearch(uint32_t i) {
    delete linkSearches[i].objects;
    delete linkSearches[i].answer;
    linkSearches.Remove(i, 1);
}

// The kept link searches go together with the entries because their object sets are positions in
// this table, which mean nothing once it is rebuilt. With prepared at 0 the next
// PrepareSearchObjects fills it anew.
void SearchObjectTable::Clear() {
    for (SearchObject& entry : entries) FreeEntry(entry);
    entries.Free();
    while (linkSearches.Count()) DropLinkSearch(linkSearches.Count() - 1);
    prepared = 0;
}

const SearchObject& SearchObjectTable::At(uint32_t i) const {
    if (i >= entries.Count()) ThrowError(kErrInternal, i);
    return entries[i];
}

int32_t SearchObjectTable::Find(const SearchObjectKey& id) const {
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        const SearchObjectKey& k = entries[i].id;
        if (k.key == id.key && k.number == id.number && k.part == id.part) return int32_t(i);
    }
    return -1;
}

// Negative objects, which stand for areas without an entry, and positions past the end are left
// out. {0, -7, 2} gives the names of entries 0 and 2 with one comma between them. Returns 1 if a
// name was appended.
int SearchObjectTable::FormatNames(KString* text, const WhereObjs& objects) const {
    int appended = 0;
    for (int32_t object : objects) {
        if (object < 0 || uint32_t(object) >= entries.Count()) continue;
        if (appended) text->Append(", ");
        text->Append(entries[uint32_t(object)].name);
        appended = 1;
    }
    return appended;
}

// Takes ownership of condition and attributes on every path, also when the id is already there or
// a step throws. The first entry with an id wins, and its position is returned. An insertion moves
// the entries behind it, so positions obtained earlier may no longer fit.
int32_t AddSearchObject(SearchObjectTable& table, const SearchObjectKey& id, const char* name, Template* condition,
                        int32_t parent, findAttrs* attributes, const SearchObjectFunction& function) {
    std::unique_ptr<Template> ownedCondition(condition);
    std::unique_ptr<findAttrs> ownedAttributes(attributes);
    const int32_t existing = table.Find(id);
    if (existing >= 0) return existing;

    auto& entries = table.entries;
    uint32_t at = entries.Count();
    uint32_t level = 0;
    // The table is a tree in preorder, and a new child goes behind its parent's whole subtree.
    // With levels 0, 1, 2, 1, 0 and parent 1, the child gets level 2, passes entry 2 and is
    // inserted at 3. Without a valid parent it goes to the end at level 0.
    if (parent >= 0 && uint32_t(parent) < entries.Count()) {
        level = entries[uint32_t(parent)].level + 1;
        at = uint32_t(parent) + 1;
        while (at < entries.Count() && entries[at].level >= level) ++at;
    }
    // The name is copied before the slot is made, and the owners let go only once the slot exists,
    // so a failed allocation loses nothing.
    std::unique_ptr<char, FreeDeleter> copy(StrDup(name ? name : ""));
    entries.InsertAt(at, 1);
    entries[at] = SearchObject{ownedCondition.release(), ownedAttributes.release(), copy.release(), level, id,
                               table.currentDocument, function};
    return int32_t(at);
}

// Makes the table fit the database's present state. Positions held by a caller are good until a
// changed signature makes a later call rebuild it.
void PrepareSearchObjects(DataBase& database, void* scope) {
    SearchObjectTable& table = SearchObjectTable::Of(database);
    if (table.prepared) {
        if (table.signature.IsCurrent(database)) {
            if (table.Count()) return;
            ThrowError(kErrNoSearchObjects);
        }
    }
    table.Clear();
    table.signature = DataBaseSignature();
    table.signature.Store(database);
    // Set before the filling starts: a definition script that asks for the objects meanwhile finds
    // the table prepared, with the entries made so far, and does not start a second fill.
    table.prepared = 1;
    try {
        FillSearchObjects(database, table, scope);
    } catch (...) {
        // A table cut short by a failed search is built again next time.
        table.Clear();
        throw;
    }
    // An empty table stays prepared, so later calls throw the same error without another search
    // until the database changes.
    if (!table.Count()) ThrowError(kErrNoSearchObjects);
}

void FillSearchObjects(DataBase& database, SearchObjectTable& table, void* scope) {
    // The definitions: every document of area 8 names, in its link fields
    // of attribute 20, the documents whose scripts add objects.
    DocArray definitions;
    {
        TemplatesCondition search;
        // A template with nothing but its area matches all documents of that area. The last
        // argument 0 gives it to the list, which frees it.
        search.AddTemplate(new Template(SearchObjectTable::kDefinitionArea), TemplatesCondition::kAnd, 0);
        search.Evaluate(definitions, &database, nullptr, nullptr, nullptr);
    }
    for (int32_t i = 0; gHooks.runDefinition && i < definitions.Count(); ++i) {
        const uint32_t number = definitions.GetAt(uint32_t(i));
        try {
            Doc definition(&database);
            definition.Read(number);
            // The script numbers are gathered first, so the walk over the fields is finished
            // before any script runs with the definition in its hands.
            std::vector<uint32_t> scripts;
            for (TavrixField* f = definition.FindField(kLinkFieldType, SearchObjectTable::kScriptLink);
                 f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == SearchObjectTable::kScriptLink;
                 f = definition.NextField(f))
                scripts.push_back(f->GetValue());
            for (uint32_t scriptNumber : scripts) {
                try {
                    Doc script(&database);
                    script.Read(scriptNumber);
                    // AddSearchObject copies this number into the entries the script adds, which
                    // ties them to their definition. It is put back to 0 after the script, also
                    // when that failed with an Error.
                    table.currentDocument = number;
                    gHooks.runDefinition(script, SearchObjectTable::kDefinitionEntry, definition, scope);
                } catch (const Error&) {
                    // A definition script that fails leaves the object undefined.
                }
                table.currentDocument = 0;
            }
        } catch (const Error&) {
            // A search object table that cannot be read leaves the objects undefined.
        }
    }
    table.currentDocument = 0;

    // "All objects" and the areas, when the structure has any.
    const DefAreas& structure = *database.Structure();
    if (structure.Count()) {
        char name[256];
        // A missing resource leaves the entry with an empty name; it is added all the same.
        if (!LoadResStringTo(SearchObjectTable::kAllObjectsName, name, sizeof name)) name[0] = 0;
        AddSearchObject(table, SearchObjectKey{-1, -1, kNoArea}, name, nullptr, -1, nullptr, {});
        for (uint32_t i = 0; i < structure.Count(); ++i) {
            const uint16_t area = structure.NumberAt(i);
            const SearchObjectKey id{-1, -1, area};
            // An area that a definition script has already entered under this id keeps that entry.
            if (table.Find(id) >= 0) continue;
            std::unique_ptr<Template> condition(new Template(area));
            // Hidden attributes are included here, but BuildFindAttrs does not use this list for
            // area objects and builds one without them.
            std::unique_ptr<findAttrs> attributes(DefaultList(*structure.AreaAt(i), area, false));
            std::unique_ptr<char, FreeDeleter> copy(StrDup(structure.AreaAt(i)->Name()));
            auto& entries = table.entries;
            // Appended at level 1 behind "All objects", the areas become its children by position,
            // with no search for the end of a subtree.
            entries.Grow(1);
            entries[entries.Count() - 1] =
                SearchObject{condition.release(), attributes.release(), copy.release(), 1, id, 0, {}};
        }
    }
}

// Throws, as the preparation does, where there are no objects at all.
int HasSeveralSearchObjects(DataBase& database, void* scope) {
    PrepareSearchObjects(database, scope);
    return SearchObjectTable::Of(database).Count() > 1 ? 1 : 0;
}

// --- Scopes and choices ---

WhereCond::WhereCond(const WhereObjs& objects, DataBase& database) : UnsortCore() { Assign(objects, database); }

// Turns positions into ids, which still hold after the table is rebuilt. It does not prepare the
// table itself, so the positions must belong to the table as it stands.
void WhereCond::Assign(const WhereObjs& objects, DataBase& database) {
    Free();
    const SearchObjectTable& table = SearchObjectTable::Of(database);
    try {
        for (int32_t object : objects) {
            if (object < 0) {
                // A negative object is an area number with its sign changed: -7 becomes two fields
                // of 0xFFFFFFFF and part 7. Read back as signed numbers these are -1, -1 and 7,
                // the id of an area's entry.
                Append(condSel{0xFFFFFFFF, 0xFFFFFFFF, uint16_t(-object)});
                continue;
            }
            const SearchObjectKey& id = table.At(uint32_t(object)).id;
            Append(condSel{uint32_t(id.number), uint32_t(id.key), id.part});
        }
    } catch (...) {
        // A position outside the table throws in At; the scope is then left empty and not cut
        // short.
        Free();
        throw;
    }
}

void WhereCondToObjects(const WhereCond& scope, DataBase& database, WhereObjs& objects, void* run) {
    PrepareSearchObjects(database, run);
    const SearchObjectTable& table = SearchObjectTable::Of(database);
    objects.Free();
    for (const condSel& entry : scope) {
        // Ids that no longer name an entry are dropped silently.
        const int32_t at = table.Find(SearchObjectKey{int32_t(entry.key), int32_t(entry.number), entry.part});
        if (at >= 0) objects.Add(at);
    }
    if (objects.Count()) return;
    // With nothing left, the default is the first entry that has a condition and those directly
    // behind it on the same level. For levels 0, 1, 1, 2, 1 where entry 0 has no condition,
    // entries 1 and 2 are chosen; the deeper entry 3 ends the run. If no entry has a condition,
    // the set stays empty.
    for (uint32_t i = 0; i < table.Count(); ++i) {
        if (!table.At(i).condition) continue;
        const uint32_t level = table.At(i).level;
        for (uint32_t j = i; j < table.Count() && table.At(j).level == level; ++j) objects.Add(int32_t(j));
        return;
    }
}

void AddSearchObjectOfArea(WhereObjs& objects, uint16_t area, DataBase& database, void* scope) {
    PrepareSearchObjects(database, scope);
    const int32_t at = SearchObjectTable::Of(database).Find(SearchObjectKey{-1, -1, area});
    // An area without an entry is carried as its negated number, the form the other functions here
    // recognize by its sign.
    objects.Add(at >= 0 ? at : -int32_t(area));
}

// The answer is kNoArea for an empty set, for an object without a condition such as "All objects",
// and as soon as two areas differ.
uint16_t CommonAreaOfObjects(const WhereObjs& objects, DataBase& database) {
    const SearchObjectTable& table = SearchObjectTable::Of(database);
    uint16_t common = kNoArea;
    for (uint32_t i = 0; i < objects.Count(); ++i) {
        uint16_t area;
        if (objects[i] < 0) {
            area = uint16_t(-objects[i]);
        } else {
            const Template* condition = table.At(uint32_t(objects[i])).condition;
            if (!condition) return kNoArea;
            area = condition->Area();
        }
        // The first object has nothing to be compared with, as common still holds kNoArea.
        if (area == kNoArea || (i > 0 && area != common)) return kNoArea;
        common = area;
    }
    return common;
}

// --- Attributes ---

findAttrs* BuildFindAttrs(const WhereObjs& objects, DataBase& database) {
    // Null means that no object was chosen. Any other result belongs to the caller.
    if (!objects.Count()) return nullptr;
    const SearchObjectTable& table = SearchObjectTable::Of(database);
    const uint16_t area = CommonAreaOfObjects(objects, database);
    const DefFields* fields = area == kNoArea ? nullptr : database.Structure()->FindByNumber(area);
    // Without a common area known to the structure no attribute list applies, and the answer is a
    // list with attribute 1 alone.
    if (!fields) {
        auto single = std::make_unique<findAttrs>();
        single->Add(1, nullptr, 0);
        single->area = kNoArea;
        return single.release();
    }

    std::unique_ptr<findAttrs> result;
    for (int32_t object : objects) {
        // Owns a list built for this object alone; list points either to it or into the table, so
        // neither outlives its use in this pass.
        std::unique_ptr<findAttrs> fallback;
        const findAttrs* list = nullptr;
        if (object >= 0) {
            const SearchObject& entry = table.At(uint32_t(object));
            if (!entry.IsAreaObject()) list = entry.attributes;
        }
        if (!list) {
            fallback.reset(DefaultList(*fields, area, true));
            list = fallback.get();
        }
        if (!result) {
            result = std::make_unique<findAttrs>(*list);
            // Filtering the first list is enough, since later objects can take attributes away but
            // not bring in new ones. Entry 0, the text, is no attribute of the area and is kept
            // without a lookup.
            for (uint32_t i = result->Count(); i-- > 0;) {
                const uint16_t attribute = (*result)[i].attribute;
                if (attribute == 0) continue;
                const DefNumField* field = fields->FindByNumber(attribute);
                if (!field || !Offerable(*field)) result->RemoveAt(i);
            }
            continue;
        }
        // Intersect keeps the order and the leading part of its first argument. A list that has a
        // leading part therefore becomes the base when the result so far has none, and the result
        // only narrows it.
        if (result->leading == 0 && list->leading != 0) {
            auto replacement = std::make_unique<findAttrs>(*list);
            Intersect(*replacement, *result);
            result = std::move(replacement);
        } else {
            Intersect(*result, *list);
        }
    }
    // Set at the end because the copied lists bring their own area along.
    result->area = area;
    return result.release();
}

// Adds one OR card per object, each owned by list. Conditions are copied since the table keeps its
// own, and an object without one adds no card.
void MakeAreaTemplates(DataBase& database, const WhereObjs& objects, TemplatesCondition& list, void* scope) {
    PrepareSearchObjects(database, scope);
    const SearchObjectTable& table = SearchObjectTable::Of(database);
    for (int32_t object : objects) {
        Template* card;
        if (object < 0) {
            card = new Template(uint16_t(-object));
        } else {
            const Template* condition = table.At(uint32_t(object)).condition;
            if (!condition) continue;
            card = new Template(*condition);
        }
        list.AddTemplate(card, TemplatesCondition::kOr, 0);
    }
}

// Finds the documents of the area that attribute links to, as far as the chosen objects allow
// them. Returns that area's number, or kNoArea with result untouched where the objects share no
// area or the attribute has no linked area in the structure.
uint16_t SearchByFindAttrs(DataBase& database, const WhereObjs& objects, uint16_t attribute, DocArray& result,
                           void* scope) {
    PrepareSearchObjects(database, scope);
    SearchObjectTable& table = SearchObjectTable::Of(database);
    const DefAreas& structure = *database.Structure();
    const uint16_t common = CommonAreaOfObjects(objects, database);
    const DefFields* fields = common == kNoArea ? nullptr : structure.FindByNumber(common);
    const DefNumField* field = fields ? fields->FindByNumber(attribute) : nullptr;
    if (!field || field->linkedArea == kNoArea || !structure.FindByNumber(field->linkedArea)) return kNoArea;
    const uint16_t linked = field->linkedArea;

    // The attribute is not compared, since the answer depends on the linked area and the objects
    // alone: two attributes linking to the same area share it. A match whose signature is out of
    // date is dropped, and the search is made again.
    for (uint32_t i = table.linkSearches.Count(); i-- > 0;) {
        SearchObjectTable::LinkSearch& kept = table.linkSearches[i];
        if (kept.area != linked || !SameObjects(*kept.objects, objects)) continue;
        if (kept.signature.IsCurrent(database)) {
            result.Assign(*kept.answer);
            return linked;
        }
        table.DropLinkSearch(i);
    }

    const bool linksCarry = fields->FindByNumber(kLinkAttribute) != nullptr;
    TemplatesCondition search;
    DocArray listed;  // documents the objects' functions gave
    bool added = false;
    for (int32_t object : objects) {
        if (object < 0 || table.At(uint32_t(object)).IsAreaObject()) {
            // An area object sets no limit of its own, so its card admits the whole linked area.
            search.AddTemplate(new Template(linked), TemplatesCondition::kOr, 0);
            added = true;
            continue;
        }
        const SearchObject& entry = table.At(uint32_t(object));
        if (!entry.condition) continue;
        if (entry.function.present && gHooks.callFunction) {
            Template* card = nullptr;
            SearchObjectHooks::FunctionAnswer answer;
            try {
                answer = gHooks.callFunction(database, entry, scope, listed, card);
            } catch (const Error&) {
                // A function that throws counts as failed: its object contributes no card, and the
                // other objects are still evaluated.
                answer = SearchObjectHooks::FunctionAnswer::kFailed;
            }
            // Owned at once, so a card handed over with an answer that does not use it is freed as
            // well.
            std::unique_ptr<Template> owned(card);
            // For kDocuments the function has put its documents into listed. An answer not handled
            // here or below falls through to the object's condition.
            if (answer == SearchObjectHooks::FunctionAnswer::kFailed ||
                answer == SearchObjectHooks::FunctionAnswer::kDocuments)
                continue;
            if (answer == SearchObjectHooks::FunctionAnswer::kTemplate) {
                if (owned) {
                    search.AddTemplate(owned.release(), TemplatesCondition::kOr, 0);
                    added = true;
                }
                continue;
            }
        }
        // Taken by its condition: the targets of its links on attribute 2
        // carry over to the link area.
        auto card = std::make_unique<Template>(linked);
        if (linksCarry) {
            for (TavrixField* f = entry.condition->FirstField(); f; f = entry.condition->NextField(f)) {
                if (f->TypeCode() != kLinkConditionType || f->FieldNumber() != kLinkAttribute) continue;
                auto link = std::make_unique<LinkCondition>(kLinkAttribute);
                link->Targets().Assign(static_cast<LinkCondition*>(f)->Targets());
                // The link is released only after AddField has returned, so it is freed if that
                // throws and belongs to the card otherwise.
                card->AddField(link.get());
                link.release();
            }
        }
        search.AddTemplate(card.release(), TemplatesCondition::kOr, 0);
        added = true;
    }

    auto answer = std::make_unique<DocArray>();
    // Without any OR card the AND card alone would match the whole linked area, so the search is
    // skipped and the answer starts empty.
    if (added) {
        // Holds the cards joined by OR within the linked area, also those a function supplied. The
        // documents in listed join after the search and do not pass this limit.
        search.AddTemplate(new Template(linked), TemplatesCondition::kAnd, 0);
        search.Evaluate(*answer, &database, nullptr, nullptr, nullptr);
    }
    answer->Union(listed);

    DataBaseSignature signature{int16_t(linked)};
    signature.Store(database);
    // The set is copied and result filled before the slot is made, so a failure up to there leaves
    // no incomplete entry. The slot then owns both objects until DropLinkSearch deletes them.
    auto kept = std::make_unique<WhereObjs>(objects);
    result.Assign(*answer);
    table.linkSearches.Grow(1);
    table.linkSearches[table.linkSearches.Count() - 1] =
        SearchObjectTable::LinkSearch{signature, linked, attribute, kept.release(), answer.release()};
    return linked;
}
