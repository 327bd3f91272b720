// The script "DataBase" and "Volume" objects: a database set and its volume
// files as scripts see them, and the runner of the volumes' "startup" and
// "shutdown" scripts.
//
// A "DataBase" made by `new` owns a fresh, empty `ScriptDataBase` and deletes
// it (with every volume of its set) when its count reaches zero; the
// application's `kDBobject` and the objects other classes make over a
// database never delete it. Only `kDBobject` has a script scope, so only the
// application's database runs volume scripts.
//
// A "Volume" holds a reference to its volume and, when it came from a
// "DataBase", to that object. The objects "Open" and "Create" return own the
// volume's place in the set: when such an object goes while its volume is
// still in the set, "shutdown" runs (errors ignored) and the volume leaves
// the set.
//
// One thread.
#pragma once

#include <cstdint>

#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "script/ValObj.h"

class DataBaseVolume;
class GlobalVars;

extern ClassPtr VolumeClass;  // "Volume"

// The database set of a script's `new DataBase()`: no built-in documents.
class ScriptDataBase : public DataBase {
public:
    int ReadVirtualDocument(Doc*, uint32_t) override { return 0; }
};

class DBobject : public ValObj {
public:
    static constexpr uint32_t kMemberBase = 0xF0000000u;

    // Over database; with owns the object deletes it when it goes.
    DBobject(DataBase* database, bool owns);
    ~DBobject() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;
    // The scope volume scripts run in; none for a plain object.
    virtual GlobalVars* Scope() const { return nullptr; }

    DataBase& Database() const { return *database; }
    // The position of volume in the set, or -1.
    int32_t PositionOf(const DataBaseVolume* volume) const;

    // Finds the script document called name (case ignored) in the volume's
    // index of area 1010, attribute 1, and runs its binary field 3 in the
    // object's scope with a new "Volume" over the volume as this-object. A
    // missing index, name, document, code or scope runs nothing. Errors:
    // 600 for an index whose keys are not shorter than 264 bytes; 668 with
    // the text the script hands back; the read's and the run's.
    static void RunVolumeScript(DBobject& object, DataBaseVolume& volume, const char* name);

private:
    void Open(Executor& ex);
    void Create(Executor& ex);
    void Remove(Executor& ex);
    void FindWordsByPrefix(Executor& ex);
    void FindAttrByPrefix(Executor& ex);

    DataBase* database;  // owned when owns
    bool owns;
};

// The application's database object: never owns it, runs volume scripts in
// the process-wide scope.
class kDBobject : public DBobject {
public:
    explicit kDBobject(DataBase& database) : DBobject(&database, false) {}
    GlobalVars* Scope() const override;
};

class VolumeObj : public ValObj {
public:
    // Over volume (counted), with owner as its database object (counted; may
    // be null). ownsPlace: see the header comment.
    VolumeObj(DataBaseVolume* volume, DBobject* owner, bool ownsPlace = false);
    ~VolumeObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    DataBaseVolume* Volume() const { return volume; }
    // Forgets the database object (after "Remove").
    void DropOwner();

private:
    // Writes the header field through a copy of the header. Errors: 785
    // for a volume not opened for modification, 912 without write access.
    void WriteHeader(uint32_t offset, const void* bytes, uint32_t n);
    void Rebuild(int32_t id, Executor& ex);

    DataBaseVolume* volume;  // counted
    DBobject* owner;         // counted, or null
    bool ownsPlace;
};

// The lock set of a script's "Lock": document saves of the run store under
// it, so their index write locks stay until "Unlock" or the end of the run.
// Change notifications are held back while it exists.
class ScriptLocks : public RunLocks {
public:
    ScriptLocks();
    // Releases every lock (errors ignored), then lets notifications go.
    ~ScriptLocks() override;
    Locks locks;
};
// The lock set of the run, or null.
Locks* RunLockSet(Executor& ex);

// The yield of prefix look-ups: no progress, never stops.
class ScanVocYield : public DataBaseYield {
public:
    explicit ScanVocYield(DataBase& database) : database(database) {}
    void Progress(uint32_t, uint32_t, uint32_t) override {}
    int KeyPressed() override { return 0; }
    DataBase& Database() const { return database; }

private:
    DataBase& database;
};
