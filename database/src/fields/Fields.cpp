// TavrixField, one typed attribute value, and TavrixFields, a document's sorted field set: lookup, insertion,
// reading and writing the stored form.
#include "database/fields/Fields.h"

#include <memory>

#include "core/VirtualText.h"
#include "database/fields/FieldRegistry.h"
#include "core/StreamInts.h"
#include "fields/WordFieldsRead.h"

namespace {

// Entry size of a field set in the stored system; the 64 KB array limit is
// counted in these so that every platform holds as many fields.
constexpr uint32_t kStoredEntrySize = 8;

// Orders by type code, then by number: type 5 number 900 comes before type 7 number 2. Binary
// search and insertion both rely on this order.
int CompareKey(uint16_t typeA, uint16_t numberA, uint16_t typeB, uint16_t numberB) {
    if (typeA != typeB) return typeA < typeB ? -1 : 1;
    if (numberA != numberB) return numberA < numberB ? -1 : 1;
    return 0;
}

// Switches a stream's read buffering off when a read ends, however it ends.
class BufferedRead {
public:
    explicit BufferedRead(Stream& s) : stream(s) { stream.SetBuffered(1); }
    // A copy's destructor would switch buffering off while the first object's read is still
    // running.
    BufferedRead(const BufferedRead&) = delete;
    BufferedRead& operator=(const BufferedRead&) = delete;
    ~BufferedRead() { stream.SetBuffered(0); }

private:
    Stream& stream;
};

}  // namespace

// --- TavrixField ---

void TavrixField::Write(Stream& stream, DataBaseVolume* /*target*/) { WriteU16(stream, number); }

// TavrixFields::Read has already taken the type code from the stream to choose the class, so the
// stored number comes next.
void TavrixField::Read(Stream& stream) {
    number = ReadU16(stream);
    modified = 0;
}

// Defaults for types without such a value: a call that ends here is an internal error, reported
// with the type code and the method's name.
void TavrixField::GetText(char*, uint32_t) { ThrowError(kErrInternal, TypeCode(), "GetText"); }
void TavrixField::SetText(const char*) { ThrowError(kErrInternal, TypeCode(), "SetText"); }
uint32_t TavrixField::GetValue() { ThrowError(kErrInternal, TypeCode(), "GetValue"); }
void TavrixField::SetValue(uint32_t) { ThrowError(kErrInternal, TypeCode(), "SetValue"); }

// --- TavrixFields: lookups ---

uint32_t TavrixFields::LowerBound(uint16_t typeCode, uint16_t fieldNumber) const {
    // Gives the first index whose key is not below the one sought, or Count() if there is none.
    // With numbers 2, 4, 4, 9 of one type, a search for 4 gives index 1.
    uint32_t lo = 0, hi = fields.Count();
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const TavrixField* f = fields[mid].field;
        if (CompareKey(f->TypeCode(), f->FieldNumber(), typeCode, fieldNumber) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Finds the object itself, not just its key. Several fields may share type and number, so the run
// of equal keys is walked comparing pointers. The key is read from the field, which must therefore
// still exist.
int32_t TavrixFields::IndexOfField(const TavrixField* field) const {
    if (!field) return -1;
    uint16_t type = field->TypeCode(), num = field->FieldNumber();
    for (uint32_t i = LowerBound(type, num); i < fields.Count(); ++i) {
        const TavrixField* f = fields[i].field;
        if (f == field) return int32_t(i);
        if (f->TypeCode() != type || f->FieldNumber() != num) break;
    }
    return -1;
}

TavrixField* TavrixFields::FirstField() const { return fields.Count() ? fields[0].field : nullptr; }

TavrixField* TavrixFields::FindFieldOfType(uint16_t typeCode) const {
    // No number is below 0, so this lands on the type's first field if there is one.
    uint32_t i = LowerBound(typeCode, 0);
    if (i < fields.Count() && fields[i].field->TypeCode() == typeCode) return fields[i].field;
    return nullptr;
}

TavrixField* TavrixFields::FindField(uint16_t typeCode, uint16_t fieldNumber) const {
    uint32_t i = LowerBound(typeCode, fieldNumber);
    if (i < fields.Count()) {
        TavrixField* f = fields[i].field;
        if (f->TypeCode() == typeCode && f->FieldNumber() == fieldNumber) return f;
    }
    return nullptr;
}

TavrixField* TavrixFields::NextField(const TavrixField* field) const {
    int32_t i = IndexOfField(field);
    if (i < 0 || uint32_t(i) + 1 >= fields.Count()) return nullptr;
    return fields[uint32_t(i) + 1].field;
}

// --- TavrixFields: membership ---

int32_t TavrixFields::InsertEntry(TavrixField* field) {
    uint16_t type = field->TypeCode(), num = field->FieldNumber();
    // Records hold their fields in order: most inserts of a read append.
    const TavrixField* last = fields.Count() ? fields[fields.Count() - 1].field : nullptr;
    uint32_t at = last && CompareKey(last->TypeCode(), last->FieldNumber(), type, num) < 0 ? fields.Count()
                                                                                         : LowerBound(type, num);
    // A new field goes behind those with an equal key. The same pointer gives -1, so that one
    // object is not held, and later deleted, twice.
    for (; at < fields.Count(); ++at) {
        const TavrixField* f = fields[at].field;
        if (f == field) return -1;
        if (f->TypeCode() != type || f->FieldNumber() != num) break;
    }
    CheckArraySize(FieldArray::Capacity(fields.Count() + 1), kStoredEntrySize);
    fields.InsertAt(at, 1);
    fields[at] = FieldDef{field, 0};
    return int32_t(at);
}

void TavrixFields::AddField(TavrixField* field) {
    if (!field) return;
    int32_t at = InsertEntry(field);
    if (at < 0) return;
    // Flagged before Attach, which may insert fields and so move this entry away from its index.
    fields[uint32_t(at)].flags |= kAttached;
    field->Attach(*this, 1);
    modified |= field->IsStored();
}

// Does not attach the field, unlike AddField; after a read, AttachFields does that once the whole
// set is there.
void TavrixFields::InsertField(TavrixField* field) {
    if (!field) return;
    if (InsertEntry(field) < 0) return;
    modified |= field->IsStored();
}

void TavrixFields::RemoveField(TavrixField* field) {
    int32_t i = IndexOfField(field);
    if (i < 0) return;
    fields.Remove(uint32_t(i), 1);
    // Must be asked before the delete. Removing a field that is not stored does not mark the set
    // as modified.
    modified |= field->IsStored();
    delete field;
}

// Takes the field out without deleting it, so the caller owns it from here on; modified stays as
// it was.
void TavrixFields::DetachField(TavrixField* field) {
    int32_t i = IndexOfField(field);
    if (i >= 0) fields.Remove(uint32_t(i), 1);
}

uint16_t TavrixFields::SetFieldFlags(TavrixField* field, uint16_t bits) {
    int32_t i = IndexOfField(field);
    if (i < 0) return 0;
    return fields[uint32_t(i)].flags |= bits;
}

void TavrixFields::ClearFieldFlags() {
    for (FieldDef& def : fields) def.flags = 0;
}

void TavrixFields::AttachFields(int flag) {
    uint32_t before;
    do {
        // If B's Attach in a set A, B inserts X ahead of A, this pass leaves X unflagged. The
        // count went from 2 to 3, so another pass attaches X and skips the rest.
        before = fields.Count();
        // Attach may add fields anywhere in the array; a field that moves
        // under the index is caught by the next pass, which the change of
        // count forces.
        for (uint32_t i = 0; i < fields.Count(); ++i) {
            if (fields[i].flags & kAttached) continue;
            fields[i].flags |= kAttached;
            fields[i].field->Attach(*this, flag);
        }
    } while (fields.Count() != before);
}

void TavrixFields::PrepareStore() {
    for (uint32_t i = 0; i < fields.Count(); ++i) fields[i].field->PrepareStore(*this);
}

// Asks the fields first, so an edit made inside a field counts even though the set was not told of
// it.
int TavrixFields::IsModified() const {
    for (const FieldDef& def : fields)
        if (int m = def.field->IsModified()) return m;
    return modified;
}

void TavrixFields::ResetModified() {
    modified = 0;
    for (FieldDef& def : fields) def.field->SetModified(0);
}

void TavrixFields::DeleteFields() {
    for (FieldDef& def : fields) delete def.field;
    fields.Free();
}

// Emptying a set that held fields counts as a change, whereas DeleteAll leaves the set unmodified.
void TavrixFields::Clear() {
    modified = fields.Count() ? 1 : 0;
    DeleteFields();
}

void TavrixFields::DeleteAll() {
    DeleteFields();
    modified = 0;
}

TavrixFields::~TavrixFields() { DeleteFields(); }

// --- TavrixFields: stored form ---

TavrixField* TavrixFields::CreateField(uint16_t typeCode) {
    TavrixField* field = FieldTypeRegistry::CreateObject(FieldTypeRegistry::kMain, typeCode);
    if (!field) ThrowError(kErrInvalidFieldType, typeCode);
    return field;
}

void TavrixFields::Write(Stream& text, DataBaseVolume* target) {
    // Runs before the counting, so that counts and entries are both taken from the prepared
    // fields.
    PrepareStore();
    // One test serves the count and both writing passes, so that the two counts match the entries.
    // Five counted fields, two of them short, give 5, 2, the two short ones, then the other three.
    auto counted = [target](const FieldDef& def) {
        return def.field->IsStored() && !(target && (def.flags & kSkipForTarget));
    };
    uint32_t n = 0, s = 0;
    for (const FieldDef& def : fields) {
        if (!counted(def)) continue;
        ++n;
        if (def.field->IsInShortData()) ++s;
    }
    WriteU16(text, uint16_t(n));
    WriteU16(text, uint16_t(s));
    // Short-data fields first, so that a short read stops after S entries.
    for (int shortPass = 1; shortPass >= 0; --shortPass) {
        for (const FieldDef& def : fields) {
            if (!counted(def) || (def.field->IsInShortData() != 0) != (shortPass != 0)) continue;
            WriteU16(text, def.field->TypeCode());
            def.field->Write(text, target);
        }
    }
    // A kSkipForTarget mark holds for one write and must be set again for the next; kAttached is
    // cleared with it.
    ClearFieldFlags();
}

void TavrixFields::ReadAndAttach(Stream& stream, ReadScope scope) {
    Read(stream, scope, this);
    AttachFields(scope == ReadScope::kShortData || scope == ReadScope::kShortIndexFields ? 1 : 0);
}

// The field readers and KeepsIndexField work with creator, by default the set itself, while the
// fields read are added to this set.
void TavrixFields::Read(Stream& stream, ReadScope scope, TavrixFields* creator) {
    if (!creator) creator = this;
    uint16_t n = ReadU16(stream);
    uint16_t s = ReadU16(stream);
    {
        BufferedRead buffered(stream);
        const bool shortOnly = scope == ReadScope::kShortData || scope == ReadScope::kShortIndexFields;
        uint16_t entries = shortOnly ? s : n;
        for (uint16_t i = 0; i < entries; ++i) {
            uint16_t type = ReadU16(stream);
            std::unique_ptr<TavrixField> field;
            if (scope == ReadScope::kWordFields) {
                field = ReadFieldForWords(stream, type, *creator);
            } else if (scope == ReadScope::kIndexFields || scope == ReadScope::kShortIndexFields) {
                field = ReadFieldIf(
                    stream, type, *creator,
                    [](const void* set, uint16_t t, uint16_t n) {
                        // The cast back from void is unchecked, so the context passed below has to
                        // be a TavrixFields pointer.
                        return static_cast<const TavrixFields*>(set)->KeepsIndexField(t, n);
                    },
                    creator);
            } else {
                field = ReadStoredField(stream, type, *creator);
            }
            // A field numbered 0 is dropped, and deleted by its unique_ptr; MarkField::Read sets 0
            // for a place cut short.
            if (!field || field->FieldNumber() == 0) continue;
            InsertField(field.get());
            // Released only after the insertion: if that throws, the unique_ptr still deletes the
            // field.
            field.release();
        }
    }
    // InsertField marked the set as modified for stored fields, but a set just read has no changes
    // yet.
    modified = 0;
}

// --- Fields ---

void Fields::Reset() {
    area = kNoArea;
    number = 0;
    DeleteAll();
}

void Fields::Write(Stream& text, DataBaseVolume* target) {
    WriteU16(text, area);
    TavrixFields::Write(text, target);
}

void Fields::Read(Stream& stream, ReadScope scope, TavrixFields* creator) {
    area = ReadU16(stream);
    TavrixFields::Read(stream, scope, creator);
}

// The CRC covers the stored form with its area. Having no target, the write ignores
// kSkipForTarget, but it still prepares the fields and clears their flags.
uint16_t Fields::Crc() {
    VirtualText text;
    Write(text, nullptr);
    return text.Crc16(0);
}

void Fields::CollectIndexKeys(DataBaseVolume* volume, int add, TempIndexPool* target) {
    // The call with add 0 has to come first, since it empties the pool; the call with add 1 then
    // adds the present keys to the old ones.
    if (!add) target->Clear();
    try {
        for (uint32_t i = 0; i < fields.Count(); ++i) {
            TavrixField* field = fields[i].field;
            if (field->IsStored()) field->AddIndexKey(*this, volume, add, target);
        }
    } catch (const Error& e) {
        if (e.Code() == kErrArray64K) ThrowError(kErrTooManySelected);
        throw;
    }
}
