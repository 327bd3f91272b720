// Settings scripts keep across program runs, and the scripts' view of the
// application database's saved volume list.
//
// "Config" is one variable scope for the whole program: its variables are
// written into the per-user configuration file as settings record 555 and
// read back at the next start. Its member "DataBase" hands out a
// "ConfigDatabase", a stateless view of the volume list (each member reads
// the list when it is called).
//
// Record 555, a run of variable records:
//
// | Field       | Width                                   | Meaning                          |
// |-------------|-----------------------------------------|----------------------------------|
// | type        | u16                                     | 3 integer, 4 boolean, 5 text; 0 ends |
// | value       | u32 (3, 4) or u16 length n + n bytes (5) | the value (a boolean as 0 or 1)  |
// | name length | u16                                     | below 32                         |
// | name        | bytes, no NUL                           | the variable's name              |
//
// Reading stops at type 0, at any other unknown type and at a name of 32
// bytes or more (no variable takes such a name); what was read before stays.
//
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Saved.h"
#include "script/Vars.h"

class ClassGlobal;

extern ClassPtr ConfigClass;          // "Config", handed out only
extern ClassPtr ConfigDatabaseClass;  // "ConfigDatabase", handed out only
extern ClassPtr ConfigVolumeClass;    // "ConfigVolume", handed out only

class ConfigVars : public Vars {
public:
    static constexpr int32_t kIdDataBase = 61441;

    ConfigVars();

    // "DataBase", else the variables (assignment creates them).
    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName*, const char* name, bool create, uint32_t* = nullptr) override {
        return ConfigVars::FindMember(name, create);
    }
    // "DataBase": a new "ConfigDatabase", undefined without a database.
    void GetMember(int32_t id, Val& out) override;
    // "DataBase" cannot be written or called: 7010.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
};

class ConfigSaved : public Saved {
public:
    static constexpr uint16_t kId = 555;
    static constexpr uint32_t kNameLimit = 32;  // a name this long ends the reading

    ConfigSaved();
    ~ConfigSaved() override;

    int LoadLate() override { return 0; }
    int SetDefaults() override;
    // Reads the record's own bytes only, so a damaged record cannot reach
    // into the next one.
    int Load(const SavedHeader& header, Stream& stream) override;
    // Nothing before the record was loaded or defaulted.
    int Save(SavedHeader& header, Stream& stream) override;

    // Sets the variables of "Config" from a record's data.
    // Errors: 652.
    void ReadVariables(const uint8_t* data, size_t size);
    // Writes the variables (ints, booleans and Strings, by name) and u16 0.
    void WriteVariables(Stream& stream);

    // The scope, made on first use; borrowed.
    ConfigVars& Vars();

    int32_t configLoaded = 0;  // set by the defaults and by loading

private:
    ConfigVars* vars = nullptr;  // owned reference
};

extern ConfigSaved configSaved;

// "Config" with one more reference.
ValObj* GetConfigVarsObject();
// A new "ConfigDatabase", or null without an application database.
ValObj* NewConfigDB();
// Fills the database's wait for record 555 (called by InitScriptLibrary).
void RegisterConfigHooks();

class ConfigDB : public ValObj {
public:
    enum : int32_t { kIdAdd = 61441, kIdRemove, kIdFlags };

    ConfigDB();

    // The three methods, then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // An index below the entry count: a new "ConfigVolume" with "Name" and,
    // when the entry failed to attach, "Error"; else the base.
    void GetMember(int32_t id, Val& out) override;
    // Errors: 7002 for arguments of the wrong kind, 604 for "Flags" past the
    // list, 7010 for other ids, and what the volume list raises.
    void CallMethod(int32_t id, Executor& ex) override;
    // The indices of the entries.
    bool Enumerate(uint32_t& cursor, Val& out) override;
};
