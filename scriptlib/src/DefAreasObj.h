// The read-only script view of a database structure: "DefAreas" (the whole
// structure), "DefArea" (one area) and "DefField" (one attribute).
//
// "DefAreas" holds a counted reference to the structure; "DefArea" and
// "DefField" hold the "DefAreas" they came from, so a structure the engine
// replaced stays readable through objects already handed out. Areas and
// attributes are found by exact name or by number; every assignment is
// 7010.
#pragma once

#include <cstdint>

#include "database/fields/DefAreas.h"
#include "script/ClassObj.h"
#include "script/ValObj.h"

class DataBase;
class DataBaseVolume;

extern ClassPtr DefAreasClass;  // "DefAreas"
extern ClassPtr DefAreaClass;   // "DefArea"
extern ClassPtr DefFieldClass;  // "DefField"

class SDefAreas : public ValObj {
public:
    // The database's merged structure (an empty one when it has none).
    explicit SDefAreas(DataBase& database);
    // The volume's own structure (an empty one when it has none).
    explicit SDefAreas(DataBaseVolume& volume);

    // An area's name gives its number.
    int32_t FindMember(const char* name, bool create) override;
    // An area number gives a new "DefArea", else undefined.
    void GetMember(int32_t id, Val& out) override;
    // The area numbers in ascending order.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    DefAreas& Structure() const { return *structure.Get(); }

private:
    DefAreasRef structure;
};

class SDefFields : public ValObj {
public:
    static constexpr uint32_t kMemberBase = 0xF0000000u;
    // Requires: areas has the area.
    SDefFields(SDefAreas& areas, uint16_t area);
    ~SDefFields() override;

    // "Name", "Tag", "Area", else an attribute's name gives its number.
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // The attribute numbers in ascending order.
    bool Enumerate(uint32_t& cursor, Val& out) override;

private:
    const DefFields& Fields() const;

    SDefAreas& areas;  // counted
    uint16_t area;
};

class SDefField : public ValObj {
public:
    // Requires: the area of areas has the attribute.
    SDefField(SDefAreas& areas, uint16_t area, uint16_t attribute);
    ~SDefField() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;

private:
    SDefAreas& areas;  // counted
    uint16_t area;
    uint16_t attribute;
};
