// The script classes of the search objects (search/SearchObjects.h):
//   "FindObjects"  a copy of a database's table of search objects; indexing
//                  gives a "FindObject", for-in the positions in use. The
//                  host's empty one (FObjsVal) adds objects to the table
//                  with AddObject; AddArea does nothing.
//   "FindObject"   one object: Condition, Name, Level, Script, Razdel, Area.
//   "FindAttrs"    new FindAttrs(array of object numbers): the attributes
//                  the objects have in common: nAttrs, length, Area,
//                  GetLinks(i), Delete(i); [i] gives a "FindAttr"; for-in
//                  the indexes.
//   "FindAttr"     a plain property object with "Attr" and "Name".
// Only "FindAttrs" can be made with new.
//
// The script "List" class belongs to the script document library, above
// this one; what these classes need of it is registered (SetDocListHooks).
// With nothing registered "Condition" and GetLinks answer undefined and
// AddObject refuses a list with 7002.
//
// Named members have ids from ArrObj::kMemberBase up, so that numbers from
// 0 index the entries.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/app/SearchHooks.h"
#include "script/ClassObj.h"
#include "script/ValObj.h"
#include "search/SearchObjects.h"

class ArrObj;
class ClassGlobal;
class DataBase;
class DocArray;

// Class records; only "FindAttrs" has a global name (the others are handed
// out by the host).
extern ClassPtr FindObjectsClass;
extern ClassPtr FindObjectClass;
extern ClassGlobal FindAttrsClass;
extern ClassPtr FindAttrClass;

// What the script document library registers of its "List" class.
struct DocListHooks {
    // A new list (one reference for the caller) over card, which it takes,
    // and the database.
    ValObj* (*fromTemplate)(Template* card, DataBase& database) = nullptr;
    // A new list of documents of area.
    ValObj* (*fromDocuments)(uint16_t area, DataBase& database, const DocArray& documents) = nullptr;
    // A new copy of the list's template (the caller owns it); null when
    // object is not a list.
    Template* (*buildTemplate)(ValObj* object) = nullptr;
};
// Replaces the registrations; answers the ones replaced.
DocListHooks SetDocListHooks(const DocListHooks& hooks);
const DocListHooks& GetDocListHooks();

// A copy of the table of search objects.
class FindObjs : public ValObj {
public:
    struct Entry {
        std::unique_ptr<Template> condition;  // or null
        std::string name;
        uint32_t level = 0;
        SearchObjectKey id{0, 0, 0};          // all zero: an empty entry
        uint32_t document = 0;                // the defining document
    };

    // Copies the database's table as it is; an object whose key, written
    // "%i,%i,%i" (key, number, part), is a string of exclude becomes an
    // empty entry. exclude may be null; ex converts its elements to text.
    // Errors: 600 without a table; 615, 652; what converting raises.
    FindObjs(DataBase& database, ArrObj* exclude, Executor* ex);

    // A number below the count: a new "FindObject" of that entry.
    void GetMember(int32_t id, Val& out) override;
    // The positions of the entries whose key is not all zero.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    uint32_t Count() const { return uint32_t(entries.size()); }
    const Entry& At(uint32_t i) const { return entries[i]; }
    DataBase& Database() const { return database; }

protected:
    // An empty list (the host's "FindObjects").
    explicit FindObjs(DataBase& database);

private:
    DataBase& database;
    std::vector<Entry> entries;
};

// The host's "FindObjects": adds objects to the database's table.
class FObjsVal : public FindObjs {
public:
    enum : int32_t {
        kIdAddObject = int32_t(0xFFFF0000u + 1),
        kIdAddArea,
    };

    explicit FObjsVal(DataBase& database) : FindObjs(database) {}

    int32_t FindMember(const char* name, bool create) override;
    // AddObject(key, number, part, name, list, parent, attributes, script)
    // answers the object's position in the table (that of an object of the
    // same key when there is one). Errors: 7002 for a list that is not a
    // "List", an attribute that is not a string, a script that is not a
    // function, an integer argument that is not one; 617, 652.
    // AddArea(...) does nothing and answers undefined.
    void CallMethod(int32_t id, Executor& ex) override;
};

// One entry of a "FindObjects".
class FindObj : public ValObj {
public:
    enum : int32_t { kIdCondition = 1, kIdName, kIdLevel, kIdScript, kIdRazdel, kIdArea };

    // Takes a reference to list. Requires: index < list.Count().
    FindObj(FindObjs& list, uint32_t index);
    ~FindObj() override;

    int32_t FindMember(const char* name, bool create) override;
    // "Condition": a new "List" over a copy of the condition, undefined
    // without one or without a registered list class.
    void GetMember(int32_t id, Val& out) override;

    // The object's part: the area of an area object.
    uint16_t GetArea() const;

private:
    FindObjs& list;  // counted
    uint32_t index;
};

// The attributes common to a choice of objects.
class FindAttrs : public ValObj {
public:
    enum : int32_t {
        kIdNAttrs = int32_t(0xFFFF0000u + 1),
        kIdLength,
        kIdArea,
        kIdGetLinks,
        kIdDelete,
    };

    // Takes list and objects.
    FindAttrs(findAttrs* list, WhereObjs* objects, DataBase& database);

    int32_t FindMember(const char* name, bool create) override;
    // nAttrs, length, Area; an index below length: a new "FindAttr" with
    // "Attr" and "Name" (the entry's text, else the attribute's name in the
    // area's structure; none when that is unknown).
    void GetMember(int32_t id, Val& out) override;
    // GetLinks(i): a new "List" of the link targets of entry i through the
    // objects (undefined when there are none or no list class is
    // registered); Delete(i) removes entry i. Errors: 7002 for a
    // non-integer i; the search's.
    void CallMethod(int32_t id, Executor& ex) override;
    // The indexes 0 to length - 1.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    const findAttrs& List() const { return *list; }
    const WhereObjs& Objects() const { return *objects; }
    DataBase& Database() const { return database; }

private:
    std::unique_ptr<findAttrs> list;
    std::unique_ptr<WhereObjs> objects;
    DataBase& database;
};
