// The structure of a database: its areas (document classes) and the
// attributes (fields) of each area.
//
// Each volume keeps its structure in its structure record 'A'; the database
// merges the structures of its volumes, in the order they are attached, into
// one that the rest of the program consults. A `DefAreas` is shared by
// reference count: the volume or database that made it and every
// `DefAreasRef` holder.
//
// Stored form (the content of the 'A' record; little-endian). Areas and
// attributes are written in ascending order of their numbers; readers accept
// any order. Numbers 0xFFFF end their lists and so cannot be stored.
//   structure   areas one after the other, then u16 0xFFFF
//   area        u16 area number, u16 area flags, name with its NUL,
//               attributes one after the other, u16 0xFFFF
//   attribute   u16 attribute number, u16 type code, u16 flags, u16 linked
//               area, u16 further value, 16 bytes zero (skipped when read),
//               name with its NUL
// Names are at most 255 bytes. The record's check value is the CRC-16 of the
// whole content.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Arrays.h"
#include "core/FreeDeleter.h"
#include "core/Stream.h"
#include "database/DataBaseErrors.h"

class VMapText;

constexpr uint32_t kMaxStructureName = 255;  // bytes of a name without its NUL
constexpr uint16_t kEndOfList = 0xFFFF;      // ends a list of areas or attributes

// One attribute; its number is the key its area keeps it under.
class DefNumField {
public:
    static constexpr uint16_t kIndexed = 0x0001;      // the volume keeps a B-tree for it
    static constexpr uint16_t kContainment = 0x0010;  // links to the document that contains it

    // Linked area and the further value 0; the name is copied (at most 255
    // bytes of it).
    DefNumField(const char* name, uint16_t type, uint16_t flags);
    DefNumField(const DefNumField& other);
    DefNumField& operator=(const DefNumField&) = delete;
    ~DefNumField();

    // Replaces the name unless it is equal byte for byte.
    void SetName(const char* text);
    const char* Name() const { return name.get(); }

    uint16_t type;        // field type code
    uint16_t flags;       // kIndexed, kContainment
    uint16_t linkedArea;  // for link lists: the area they list
    uint16_t further;     // stored and merged, no other use

private:
    std::unique_ptr<char, FreeDeleter> name;  // never null
};

// One area: its attributes sorted by number, its flags and name.
class DefFields {
public:
    struct Entry {
        DefNumField* field;  // owned
        uint16_t number;     // attribute number
    };

    DefFields();
    // Reads flags, name and attributes up to 0xFFFF. Errors: 601 with
    // volumeName as text for a duplicate attribute or a name over 255
    // bytes; the stream's end of data.
    explicit DefFields(Stream& stream, const char* volumeName = nullptr);
    // Deep copy.
    DefFields(const DefFields& other);
    DefFields& operator=(const DefFields&) = delete;
    ~DefFields();

    void Write(Stream& stream) const;

    // The attribute of that number, or null.
    DefNumField* FindByNumber(uint16_t number) const;
    // Number of the first attribute with that name, or 0xFFFF.
    uint16_t FindByName(const char* text) const;
    // Takes field (deleted on failure too) as attribute number.
    // Errors: 600 for 0xFFFF or a number already present; 617, 652.
    void AddAttribute(uint16_t number, DefNumField* field);
    // Removes and deletes an attribute; nothing when absent.
    void RemoveAttribute(uint16_t number);
    void SetName(const char* text);
    const char* Name() const { return name.get(); }

    uint32_t Count() const { return attributes.Count(); }
    // Requires: i < Count(). Ascending by number.
    uint16_t NumberAt(uint32_t i) const { return attributes[i].number; }
    DefNumField* AttributeAt(uint32_t i) const { return attributes[i].field; }

    uint16_t flags = 0;  // area flags

private:
    class Array : public Core<Entry, 10, 1> {
    public:
        int Compare(const void* key, const Entry& element) const override;
    };
    void Insert(uint16_t number, DefNumField* field);
    void DeleteAttributes();

    Array attributes;  // sorted by number
    std::unique_ptr<char, FreeDeleter> name;  // never null; empty when created
};

// A whole structure.
class DefAreas {
public:
    struct Entry {
        DefFields* area;  // owned
        uint16_t number;  // area number
    };

    // Empty structure, reference count 1.
    DefAreas();
    // Reads a structure (count 1). The half-built structure is discarded on
    // failure. Errors: 601 with volumeName as text for a duplicate area or
    // attribute number or a name over 255 bytes; the stream's end of data.
    explicit DefAreas(Stream& stream, const char* volumeName = nullptr);
    DefAreas(const DefAreas&) = delete;
    DefAreas& operator=(const DefAreas&) = delete;

    // The structure of a volume's 'A' record whose content was read whole
    // into text: its CRC-16 must equal the record's check value (else 601
    // detail 10 with the volume's name), then it is read from the start.
    static DefAreas* FromRecord(VMapText& text, uint16_t check, const char* volumeName);

    void Write(Stream& stream) const;

    // The area of that number, or null.
    DefFields* FindByNumber(uint16_t number) const;
    // Number of the first area with that name, or -1.
    int32_t FindByName(const char* text) const;
    // Takes area (deleted on failure too) as area number.
    // Errors: 600 for 0xFFFF or a number already present; 617, 652.
    void AddArea(uint16_t number, DefFields* area);

    // Merges a volume's structure into this (merged) one: absent areas and
    // attributes are copied in; a present area takes the volume's flags and
    // name; a present attribute must have the same type and linked area and
    // then takes the volume's type, flags, linked area, further value and
    // name. Errors: 696 with "(Area: %u  Attr: %u)" (area and attribute
    // numbers); what was merged before the conflict stays.
    void Merge(const DefAreas& volume);

    void AddRef() { ++references; }
    // Deletes the structure, its areas and attributes at count 0.
    void Release();

    uint32_t Count() const { return areas.Count(); }
    // Requires: i < Count(). Ascending by number.
    uint16_t NumberAt(uint32_t i) const { return areas[i].number; }
    DefFields* AreaAt(uint32_t i) const { return areas[i].area; }

private:
    ~DefAreas();

    class Array : public Core<Entry, 10, 1> {
    public:
        int Compare(const void* key, const Entry& element) const override;
    };
    void Insert(uint16_t number, DefFields* area);
    void DeleteAreas();

    Array areas;              // sorted by number
    int32_t references = 1;   // holders
};

// A counted reference to a structure.
class DefAreasRef {
public:
    DefAreasRef() = default;
    // Takes a reference to structure (null allowed).
    explicit DefAreasRef(DefAreas* structure) { Assign(structure); }
    DefAreasRef(const DefAreasRef&) = delete;
    DefAreasRef& operator=(const DefAreasRef&) = delete;
    ~DefAreasRef() { Assign(nullptr); }

    // Re-points the reference, releasing the old structure.
    void Assign(DefAreas* structure);
    DefAreas* Get() const { return structure; }
    DefAreas* operator->() const { return structure; }

private:
    DefAreas* structure = nullptr;
};
