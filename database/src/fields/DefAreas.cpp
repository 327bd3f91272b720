// The structure of a database: DefAreas holds its areas, DefFields the attributes of one area, DefNumField one
// attribute, each read from and written to a volume's structure.
#include "database/fields/DefAreas.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/VirtualText.h"
#include "database/volume/VolumeFormat.h"
#include "core/StreamInts.h"

namespace {

// Entry size of the structure arrays in the stored system; the 64 KB array
// limit is counted in these so that every platform reads the same volumes.
constexpr uint32_t kStructureEntrySize = 8;
constexpr uint32_t kAttributeReserved = 16;  // zero bytes after an attribute's numbers

[[noreturn]] void Damaged(const char* volumeName) { ThrowError(kErrCorrupted, 0, volumeName); }

using OwnedName = std::unique_ptr<char, FreeDeleter>;

// Heap copy of at most kMaxStructureName bytes of text (null: empty). A
// longer name would make a record no reader accepts.
OwnedName CopyName(const char* text) {
    if (!text) text = "";
    size_t n = strnlen(text, kMaxStructureName);
    OwnedName copy(static_cast<char*>(malloc(n + 1)));
    if (!copy) ThrowError(kErrNoMemory);
    memcpy(copy.get(), text, n);
    copy.get()[n] = 0;
    return copy;
}

// Reads a name up to its NUL, byte by byte. Errors: 601 past 255 bytes.
OwnedName ReadName(Stream& stream, const char* volumeName) {
    char buffer[kMaxStructureName + 1];
    for (uint32_t i = 0;; ++i) {
        // Tested before the read: index kMaxStructureName may still take the NUL of a name of full
        // length, and the next index is refused before it could write past the buffer.
        if (i > kMaxStructureName) Damaged(volumeName);
        stream.Read(&buffer[i], 1, MustFill::Yes);
        if (buffer[i] == 0) break;
    }
    return CopyName(buffer);
}

// The count includes the NUL, since ReadName finds the end of a name by it.
void WriteName(Stream& stream, const char* name) { stream.Write(name, uint32_t(strlen(name)) + 1); }

// Sets the ascending number order of both the area and the attribute arrays; key must point to a
// uint16_t.
int CompareNumber(const void* key, uint16_t number) {
    uint16_t k = *static_cast<const uint16_t*>(key);
    return k < number ? -1 : k > number ? 1 : 0;
}

}  // namespace

// --- DefNumField ---

DefNumField::DefNumField(const char* text, uint16_t t, uint16_t f)
    : type(t), flags(f), linkedArea(0), further(0), name(CopyName(text)) {}

DefNumField::DefNumField(const DefNumField& other)
    : type(other.type),
      flags(other.flags),
      linkedArea(other.linkedArea),
      further(other.further),
      name(CopyName(other.name.get())) {}

DefNumField::~DefNumField() = default;

void DefNumField::SetName(const char* text) {
    // An unchanged name keeps its buffer. Null passes this test and sets the empty name.
    if (text && strcmp(text, name.get()) == 0) return;
    // The copy is complete before the old buffer goes, so text may point into the current name,
    // and a failed allocation leaves that name in place.
    name = CopyName(text);
}

// --- DefFields ---

int DefFields::Array::Compare(const void* key, const Entry& element) const {
    return CompareNumber(key, element.number);
}

DefFields::DefFields() : name(CopyName("")) {}

DefFields::DefFields(Stream& stream, const char* volumeName) {
    try {
        flags = ReadU16(stream);
        name = ReadName(stream, volumeName);
        for (;;) {
            uint16_t number = ReadU16(stream);
            // The end mark takes the place of a number, which is why AddAttribute refuses
            // kEndOfList as one.
            if (number == kEndOfList) break;
            if (FindByNumber(number)) Damaged(volumeName);
            // In stored order: type, flags, linked area, further. Write must put them out the same
            // way.
            uint16_t values[4];
            for (uint16_t& v : values) v = ReadU16(stream);
            uint8_t reserved[kAttributeReserved];
            // Read only to step over them; Write puts zeros here whatever was stored.
            stream.Read(reserved, kAttributeReserved, MustFill::Yes);
            const OwnedName attributeName = ReadName(stream, volumeName);
            auto* field = new DefNumField(attributeName.get(), values[0], values[1]);
            field->linkedArea = values[2];
            field->further = values[3];
            Insert(number, field);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the attributes
        // read so far are deleted here.
        DeleteAttributes();
        throw;
    }
}

DefFields::DefFields(const DefFields& other) : flags(other.flags), name(CopyName(other.name.get())) {
    try {
        for (const Entry& e : other.attributes) Insert(e.number, new DefNumField(*e.field));
    } catch (...) {
        DeleteAttributes();
        throw;
    }
}

DefFields::~DefFields() { DeleteAttributes(); }

void DefFields::DeleteAttributes() {
    for (Entry& e : attributes) delete e.field;
    // The array is emptied as well, so no deleted pointer is left in it.
    attributes.Free();
}

// Takes ownership of field from the call on, whether it goes in or an error is thrown.
void DefFields::Insert(uint16_t number, DefNumField* field) {
    std::unique_ptr<DefNumField> owned(field);  // deleted when it cannot go in
    // The limit is checked on the capacity the array would have with one more entry, not on its
    // count, and before the array changes.
    CheckArraySize(Array::Capacity(attributes.Count() + 1), kStructureEntrySize);
    attributes.InsertSorted(&number, Entry{field, number});
    // Only now does the array own the field; releasing it earlier would leak it if the insert
    // threw.
    owned.release();
}

void DefFields::Write(Stream& stream) const {
    WriteU16(stream, flags);
    WriteName(stream, name.get());
    static const uint8_t zero[kAttributeReserved] = {};
    for (const Entry& e : attributes) {
        const DefNumField& f = *e.field;
        WriteU16(stream, e.number);
        WriteU16(stream, f.type);
        WriteU16(stream, f.flags);
        WriteU16(stream, f.linkedArea);
        WriteU16(stream, f.further);
        stream.Write(zero, kAttributeReserved);
        WriteName(stream, f.Name());
    }
    WriteU16(stream, kEndOfList);
}

DefNumField* DefFields::FindByNumber(uint16_t number) const {
    int32_t i = attributes.IndexOf(&number);
    return i < 0 ? nullptr : attributes[uint32_t(i)].field;
}

// The match is exact, including case. Of attributes with the same name the one with the lowest
// number is found, and kEndOfList means none.
uint16_t DefFields::FindByName(const char* text) const {
    for (const Entry& e : attributes)
        if (strcmp(e.field->Name(), text) == 0) return e.number;
    return kEndOfList;
}

void DefFields::AddAttribute(uint16_t number, DefNumField* field) {
    if (number == kEndOfList || FindByNumber(number)) {
        // The field is deleted on refusal too, so a caller must not use or free it after an error.
        delete field;
        ThrowError(kErrInternal, number);
    }
    Insert(number, field);
}

void DefFields::RemoveAttribute(uint16_t number) {
    int32_t i = attributes.IndexOf(&number);
    // Removing a number that is not there is no error.
    if (i < 0) return;
    DefNumField* field = attributes[uint32_t(i)].field;
    // The entry leaves the array before its field is deleted, so the array does not point to freed
    // memory.
    attributes.Remove(uint32_t(i), 1);
    delete field;
}

void DefFields::SetName(const char* text) { name = CopyName(text); }

// --- DefAreas ---

int DefAreas::Array::Compare(const void* key, const Entry& element) const {
    return CompareNumber(key, element.number);
}

DefAreas::DefAreas() = default;

DefAreas::DefAreas(Stream& stream, const char* volumeName) {
    try {
        for (;;) {
            uint16_t number = ReadU16(stream);
            if (number == kEndOfList) break;
            if (FindByNumber(number)) Damaged(volumeName);
            // The area reads up to its own end mark, which leaves the stream at the next area's
            // number. A structure without areas is a single end mark.
            Insert(number, new DefFields(stream, volumeName));
        }
    } catch (...) {
        DeleteAreas();
        throw;
    }
}

DefAreas* DefAreas::FromRecord(VMapText& text, uint16_t check, const char* volumeName) {
    text.Seek(0);
    // The checksum is compared before any parsing, so a record that fails it is reported as
    // corrupted with its own detail code.
    if (text.Crc16(0) != check) ThrowError(kErrCorrupted, volume_format::kDetailStructureCheck, volumeName);
    // Parsing has to begin at the first byte again, wherever the checksum left the position.
    text.Seek(0);
    return new DefAreas(text, volumeName);
}

DefAreas::~DefAreas() { DeleteAreas(); }

void DefAreas::DeleteAreas() {
    for (Entry& e : areas) delete e.area;
    areas.Free();
}

// Works as DefFields::Insert does: the area is owned from the call on and deleted if it cannot go
// in.
void DefAreas::Insert(uint16_t number, DefFields* area) {
    std::unique_ptr<DefFields> owned(area);  // deleted when it cannot go in
    CheckArraySize(Array::Capacity(areas.Count() + 1), kStructureEntrySize);
    areas.InsertSorted(&number, Entry{area, number});
    owned.release();
}

void DefAreas::Write(Stream& stream) const {
    for (const Entry& e : areas) {
        WriteU16(stream, e.number);
        e.area->Write(stream);
    }
    WriteU16(stream, kEndOfList);
}

DefFields* DefAreas::FindByNumber(uint16_t number) const {
    int32_t i = areas.IndexOf(&number);
    return i < 0 ? nullptr : areas[uint32_t(i)].area;
}

// The wider return type keeps -1 for no match apart from every 16-bit area number.
int32_t DefAreas::FindByName(const char* text) const {
    for (const Entry& e : areas)
        if (strcmp(e.area->Name(), text) == 0) return e.number;
    return -1;
}

void DefAreas::AddArea(uint16_t number, DefFields* area) {
    if (number == kEndOfList || FindByNumber(number)) {
        delete area;
        ThrowError(kErrInternal, number);
    }
    Insert(number, area);
}

// Brings a volume's areas and attributes into this structure. What exists only here stays, what
// exists only in the volume is copied, and for what both have the volume's flags and names win. A
// conflict throws partway, and what was merged before it remains.
void DefAreas::Merge(const DefAreas& volume) {
    for (const Entry& v : volume.areas) {
        DefFields* merged = FindByNumber(v.number);
        if (!merged) {
            // A deep copy, as each structure deletes its own areas.
            Insert(v.number, new DefFields(*v.area));
            continue;
        }
        merged->flags = v.area->flags;
        merged->SetName(v.area->Name());
        for (uint32_t i = 0; i < v.area->Count(); ++i) {
            uint16_t number = v.area->NumberAt(i);
            const DefNumField& attribute = *v.area->AttributeAt(i);
            DefNumField* into = merged->FindByNumber(number);
            if (!into) {
                merged->AddAttribute(number, new DefNumField(attribute));
                continue;
            }
            // The same attribute number must mean the same type and linked area in both
            // structures. A difference in flags, further or name is no conflict and is overwritten
            // below.
            if (into->type != attribute.type || into->linkedArea != attribute.linkedArea) {
                char text[48];
                // Area 3 and attribute 12 give "(Area: 3  Attr: 12)"; with two five-digit numbers
                // the text is 26 characters, well within the buffer.
                snprintf(text, sizeof text, "(Area: %u  Attr: %u)", unsigned(v.number), unsigned(number));
                ThrowError(kErrMergeStructure, 0, text);
            }
            into->type = attribute.type;
            into->flags = attribute.flags;
            into->linkedArea = attribute.linkedArea;
            into->further = attribute.further;
            into->SetName(attribute.Name());
        }
    }
}

void DefAreas::Release() {
    // The object deletes itself with its last reference, so a caller must not touch it after
    // giving up its own.
    if (--references <= 0) delete this;
}

// --- DefAreasRef ---

void DefAreasRef::Assign(DefAreas* other) {
    // The new reference is taken before the old one is dropped; otherwise assigning the structure
    // already held could delete it. Null just lets go of the current one.
    if (other) other->AddRef();
    if (structure) structure->Release();
    structure = other;
}
