// Search objects: the named parts of a database a search card searches
// ("All objects", each area, and the sections the database's own scripts
// define), the scope a list keeps of them (WhereCond), the attributes a
// choice of objects has in common (findAttrs), and the search for link
// targets through a choice.
//
// The table is one per database (its search-object cache,
// DataBaseCache::kSearchObjects, registered by RegisterSearchEngine). It
// lists the objects in tree order: each object's descendants follow it
// with greater levels. Objects are named by their position in the table; in
// a choice (WhereObjs) a negative value -a stands for the whole area a when
// the table has no object of that area.
//
// What comes from the script side reaches the table through registrations
// (SetSearchObjectHooks): running a definition document's script, and
// calling an object's script function. With none registered, definitions
// add no objects and objects with a function are taken by their condition.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseSignature.h"
#include "database/fields/WhereCond.h"

class Doc;
class KString;
class Template;
class TemplatesCondition;

// A choice of search objects: positions in the table, -a for area a.
class WhereObjs : public UnsortCore<int32_t> {
public:
    WhereObjs() = default;
    // Errors: 617, 652.
    WhereObjs(const WhereObjs& other);
    WhereObjs& operator=(const WhereObjs&) = delete;

    // Errors: 617, 652.
    void Add(int32_t object);
    // 1 when both hold the same numbers in the same order.
    int Equals(const WhereObjs& other) const;
};

// One offered attribute: its number, a text shown in place of its name
// (owned, may be null) and a value.
struct findAttr {
    uint16_t attribute;
    char* text;
    uint16_t value;
};

// The attributes offered for a choice of objects. The leading count is the
// number of entries before the first empty element of the description the
// list was built from (0 when there was none); the area is the one the
// chosen objects share (0xFFFF when they share none).
class findAttrs : public UnsortCore<findAttr, 10> {
public:
    findAttrs() = default;
    // Copies the entries with their texts. Errors: 617, 652.
    findAttrs(const findAttrs& other);
    findAttrs& operator=(const findAttrs&) = delete;
    // Frees the texts.
    ~findAttrs() override;

    // Appends an entry with a copy of text (null or empty: none).
    // Errors: 617, 652.
    void Add(uint16_t attribute, const char* text, uint16_t value);
    // Appends the entry of a description "attribute;text;value": the number
    // from the start, the text between the first and second ';' (kept when
    // not empty), the value after the second ';' (0 without one). An empty
    // description marks the leading count (the first one only).
    // Errors: 617, 652.
    void AddDescription(const char* description);
    // Removes entry i and frees its text; an entry before the leading count
    // lowers it. Errors: 600 for i past the list.
    void RemoveAt(uint32_t i);
    // The index of the attribute's first entry, or -1.
    int32_t IndexOf(uint16_t attribute) const;

    int32_t leading = 0;
    uint16_t area = 0xFFFF;

private:
    void FreeTexts();

    bool leadingMarked = false;  // AddDescription met an empty description
};

// An object's script function: a place in the code of the run that defined
// it, opaque to the search engine.
struct SearchObjectFunction {
    uint32_t offset = 0;
    uint16_t unit = 0;
    uint16_t present = 0;  // 0: the object has no function
};

// The identity of an object, chosen by the defining script: {-1, -1, area}
// for an area object, {-1, -1, 0xFFFF} for "All objects".
struct SearchObjectKey {
    int32_t key;
    int32_t number;
    uint16_t part;
};

struct SearchObject {
    Template* condition;       // owned, or null
    findAttrs* attributes;     // owned, or null
    char* name;                // owned copy
    uint32_t level;            // depth in the tree, 0 for a root
    SearchObjectKey id;
    uint32_t document;         // the definition document that added it (0: the engine)
    SearchObjectFunction function;

    bool IsAreaObject() const { return id.key == -1 && id.number == -1 && id.part != 0xFFFF; }
};

// What the script side registers.
struct SearchObjectHooks {
    // Runs the script stored in script at the entry with definition as the
    // script's this-object; scope is the caller's, handed through. The
    // script adds objects with AddSearchObject (the table records
    // definition's number as their defining document). Errors: any; the
    // table ignores them.
    void (*runDefinition)(Doc& script, int entry, Doc& definition, void* scope) = nullptr;

    // What an object's script function gave.
    enum class FunctionAnswer {
        kNothing,    // no value: the object is taken by its condition
        kDocuments,  // a list holding its own documents: added to documents
        kTemplate,   // any other list: card holds a new copy of its template
        kFailed,     // it failed or gave something other than a list
    };
    // Calls the object's function with the arguments (3, key, number, part).
    FunctionAnswer (*callFunction)(DataBase& database, const SearchObject& object, void* scope, DocArray& documents,
                                   Template*& card) = nullptr;
};
// Replaces the registrations; answers the ones replaced.
SearchObjectHooks SetSearchObjectHooks(const SearchObjectHooks& hooks);

// The table of a database.
class SearchObjectTable : public DataBaseCache {
public:
    static constexpr int kDefinitionEntry = 3;      // the script entry definitions run
    static constexpr uint16_t kDefinitionArea = 8;  // the area of definition documents
    static constexpr uint16_t kScriptLink = 20;     // the link attribute naming the scripts
    static constexpr int32_t kAllObjectsName = 6687;

    SearchObjectTable() = default;
    ~SearchObjectTable() override;

    // The factory of the database's search-object cache.
    static DataBaseCache* Make(DataBase& database);
    // The table of database. Errors: 600 when the database has none (the
    // search engine is not registered).
    static SearchObjectTable& Of(DataBase& database);

    // Deletes every entry with its condition, attributes and name, and the
    // link-target searches; the table is no longer prepared.
    void Clear() override;
    // Appends the names of the chosen objects that exist in the table,
    // separated by ", "; 0 when none was appended. Errors: 617, 652.
    int FormatNames(KString* text, const WhereObjs& objects) const;

    uint32_t Count() const { return entries.Count(); }
    // Errors: 600 for i past the table.
    const SearchObject& At(uint32_t i) const;
    // The position of the object of that key, or -1.
    int32_t Find(const SearchObjectKey& id) const;

    // The definition document whose script runs (0 outside a definition).
    uint32_t CurrentDocument() const { return currentDocument; }
    // The number of link-target searches kept.
    uint32_t LinkSearchCount() const { return linkSearches.Count(); }

private:
    friend void PrepareSearchObjects(DataBase& database, void* scope);
    friend void FillSearchObjects(DataBase& database, SearchObjectTable& table, void* scope);
    friend int32_t AddSearchObject(SearchObjectTable& table, const SearchObjectKey& id, const char* name,
                                   Template* condition, int32_t parent, findAttrs* attributes,
                                   const SearchObjectFunction& function);
    friend uint16_t SearchByFindAttrs(DataBase& database, const WhereObjs& objects, uint16_t attribute,
                                      DocArray& result, void* scope);

    struct LinkSearch {
        DataBaseSignature signature;  // of the link area when the answer was made
        uint16_t area;                // the link area
        uint16_t attribute;
        WhereObjs* objects;           // owned
        DocArray* answer;             // owned
    };

    void FreeEntry(SearchObject& entry);
    void DropLinkSearch(uint32_t i);

    UnsortCore<SearchObject, 10> entries;
    UnsortCore<LinkSearch, 10> linkSearches;
    int32_t prepared = 0;
    DataBaseSignature signature;   // of every area when the table was built
    uint32_t currentDocument = 0;
};

// --- The table ---

// Builds the table when it is not prepared or its signature is no longer
// current: the objects the definition documents' scripts add, then "All
// objects" and one object per area of the structure (none without areas).
// scope goes to the definition runner. Errors: 1763 when the table stays
// empty; those of the search for definitions. A definition whose document
// or script fails adds nothing further and stops nothing.
void PrepareSearchObjects(DataBase& database, void* scope);
// Prepares the table; 1 when it holds more than one object. Errors: as
// PrepareSearchObjects.
int HasSeveralSearchObjects(DataBase& database, void* scope);
// Adds an object after the parent's last descendant at the parent's level
// + 1 (at the end, level 0, when parent names no object), with a copy of
// name, recording the running definition. The table takes condition and
// attributes; an existing key answers its position and deletes them.
// Errors: 617, 652 (condition and attributes deleted).
int32_t AddSearchObject(SearchObjectTable& table, const SearchObjectKey& id, const char* name, Template* condition,
                        int32_t parent, findAttrs* attributes, const SearchObjectFunction& function);

// --- Choices ---

// Prepares the table and puts the positions of the objects whose keys the
// scope holds into objects (emptied first); when none is found, the first
// object that has a condition and the objects after it while they have its
// level. Errors: as PrepareSearchObjects; 617, 652.
void WhereCondToObjects(const WhereCond& scope, DataBase& database, WhereObjs& objects, void* run);
// Prepares the table and appends the area's object {-1, -1, area}, or
// -area when the table has none. Errors: as PrepareSearchObjects.
void AddSearchObjectOfArea(WhereObjs& objects, uint16_t area, DataBase& database, void* scope);
// The area all chosen objects share (an object's by its condition, -a's is
// a), 0xFFFF when they differ, one has none, or nothing is chosen.
// Errors: 600 for a position past the table.
uint16_t CommonAreaOfObjects(const WhereObjs& objects, DataBase& database);

// --- Attributes and searches ---

// A new list of the attributes common to the chosen objects (the caller
// owns it); null when nothing is chosen. Objects of no one defined area
// give {1} with area 0xFFFF. Errors: 600; 617, 652.
findAttrs* BuildFindAttrs(const WhereObjs& objects, DataBase& database);
// Prepares the table and adds to list a copy of the condition of every
// chosen object that has one (an empty card of area a for -a), joined by
// OR, owned by the list. Errors: as PrepareSearchObjects; 615, 652.
void MakeAreaTemplates(DataBase& database, const WhereObjs& objects, TemplatesCondition& list, void* scope);
// The documents offered as targets of the attribute of the chosen objects'
// common area: result becomes them, and the answer is their area (the
// attribute's linked area); 0xFFFF, result untouched, when the objects have
// no common area, the area lacks the attribute or its linked area is not
// defined. Answers are kept per link area and choice while the area's
// signature stays current. Errors: as PrepareSearchObjects; the search's.
uint16_t SearchByFindAttrs(DataBase& database, const WhereObjs& objects, uint16_t attribute, DocArray& result,
                           void* scope);
