// The read-only script view of a database structure: "DefAreas" (SDefAreas), "DefArea" (SDefFields) and
// "DefField" (SDefField).
#include "DefAreasObj.h"

#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "script/ArrObj.h"
#include "ScriptValues.h"

// Exposes a database structure to scripts in three levels: the structure, its areas and their
// fields. Area and attribute numbers serve directly as member ids, so a name lookup yields a
// number that GetMember turns into an object of the next level. Area and field objects keep only
// numbers and a counted reference to the top object, and look the definition up again at each
// access.
ClassPtr DefAreasClass("DefAreas", nullptr);
ClassPtr DefAreaClass("DefArea", nullptr);
ClassPtr DefFieldClass("DefField", nullptr);

namespace {

constexpr uint32_t kStructBase = SDefFields::kMemberBase;
// Both lists share one run of ids, so their positions must agree with the enum: third is "Area"
// here and "Type" below, and both become kIdDefAreaOrType.
const char kAreaNames[] = "Name\0Tag\0Area\0";
const char kFieldNames[] = "Name\0Tag\0Type\0Link\0MaxFields\0Attr\0";
enum : int32_t {
    kIdDefName = int32_t(kStructBase + 1),
    kIdDefTag,
    kIdDefAreaOrType,
    kIdDefLink,
    kIdDefMaxFields,
    kIdDefAttr,
};
constexpr uint16_t kDefLinkType = 5;
constexpr uint16_t kDefLinkArrayType = 7;

// The structure, or a new empty one that the reference then holds alone.
void Refer(DefAreasRef& ref, DefAreas* structure) {
    if (structure) {
        ref.Assign(structure);
        return;
    }
    // An empty structure stands in for a missing one, so the methods can use the reference without
    // testing for null.
    auto* empty = new DefAreas;
    ref.Assign(empty);
    empty->Release();
}

// Limits ids to 0 through 65535, so the casts to uint16_t lose nothing; 65536 or a negative id
// goes on to the base class.
bool IsNumber(int32_t id) { return id >= 0 && id <= 0xFFFF; }

}  // namespace

// ---- SDefAreas

SDefAreas::SDefAreas(DataBase& database) : ValObj(DefAreasClass.GetClass()) {
    Refer(structure, database.Structure());
}

SDefAreas::SDefAreas(DataBaseVolume& volume) : ValObj(DefAreasClass.GetClass()) {
    Refer(structure, volume.Structure());
}

int32_t SDefAreas::FindMember(const char* name, bool create) {
    // Zero counts as a found area number; only a negative result passes the name to the base
    // class.
    const int32_t area = structure->FindByName(name);
    return area >= 0 ? area : ValObj::FindMember(name, create);
}

void SDefAreas::GetMember(int32_t id, Val& out) {
    if (IsNumber(id)) {
        // Clearing first means a number without an area reads as an empty value instead of an
        // error.
        out.Clear();
        if (structure->FindByNumber(uint16_t(id))) TakeObject(out, new SDefFields(*this, uint16_t(id)));
        return;
    }
    ValObj::GetMember(id, out);
}

bool SDefAreas::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= structure->Count()) return false;
    // The cursor counts list entries, but the value is the area's number: entry 0 may yield 1002.
    out.SetInt(structure->NumberAt(cursor++));
    return true;
}

// ---- SDefFields

SDefFields::SDefFields(SDefAreas& areas, uint16_t area) : ValObj(DefAreaClass.GetClass()), areas(areas), area(area) {
    // Keeps the top object, and with it the structure, alive while a script holds just this area.
    areas.AddRef();
}

SDefFields::~SDefFields() { areas.Release(); }

// Dereferences without a test, relying on SDefAreas::GetMember, which makes this object only for
// an area it has found.
const DefFields& SDefFields::Fields() const { return *areas.Structure().FindByNumber(area); }

int32_t SDefFields::FindMember(const char* name, bool create) {
    // The fixed names win, so an attribute that is itself called "Tag" can be reached only through
    // its number.
    if (int32_t pos = FindMemberName(kAreaNames, name)) return int32_t(kStructBase + uint32_t(pos));
    // Here 0xFFFF means not found, unlike the area lookup, which signals that with a negative
    // value.
    const uint16_t attribute = Fields().FindByName(name);
    return attribute != 0xFFFF ? attribute : ValObj::FindMember(name, create);
}

void SDefFields::GetMember(int32_t id, Val& out) {
    const DefFields& fields = Fields();
    switch (id) {
    case kIdDefName:
        out.SetString(fields.Name());
        return;
    case kIdDefTag:
        out.SetInt(fields.flags);
        return;
    case kIdDefAreaOrType:
        out.SetInt(area);
        return;
    default:
        break;
    }
    if (IsNumber(id)) {
        out.Clear();
        // The field gets the top object, not this one, so it stays usable after the area object is
        // gone.
        if (fields.FindByNumber(uint16_t(id))) TakeObject(out, new SDefField(areas, area, uint16_t(id)));
        return;
    }
    ValObj::GetMember(id, out);
}

bool SDefFields::Enumerate(uint32_t& cursor, Val& out) {
    const DefFields& fields = Fields();
    if (cursor >= fields.Count()) return false;
    out.SetInt(fields.NumberAt(cursor++));
    return true;
}

// ---- SDefField

SDefField::SDefField(SDefAreas& areas, uint16_t area, uint16_t attribute)
    : ValObj(DefFieldClass.GetClass()), areas(areas), area(area), attribute(attribute) {
    areas.AddRef();
}

SDefField::~SDefField() { areas.Release(); }

int32_t SDefField::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kFieldNames, name)) return int32_t(kStructBase + uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void SDefField::GetMember(int32_t id, Val& out) {
    // Both lookups must succeed; SDefFields::GetMember has checked the attribute before making
    // this object.
    const DefNumField& field = *areas.Structure().FindByNumber(area)->FindByNumber(attribute);
    switch (id) {
    case kIdDefName:
        out.SetString(field.Name());
        return;
    case kIdDefTag:
        out.SetInt(field.flags);
        return;
    case kIdDefAreaOrType:
        out.SetInt(field.type);
        return;
    case kIdDefLink:
        // Only types 5 and 7 have a linked area to report; for other types the value is cleared,
        // so a script cannot mistake it for area 0.
        if (field.type == kDefLinkType || field.type == kDefLinkArrayType)
            out.SetInt(field.linkedArea);
        else
            out.Clear();
        return;
    case kIdDefMaxFields:
        out.SetInt(field.further);
        return;
    case kIdDefAttr:
        out.SetInt(attribute);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}
