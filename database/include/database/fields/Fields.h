// Documents as sets of typed fields.
//
// A `TavrixField` is one attribute value of one type; a `TavrixFields` set
// owns its fields, kept sorted by (type code, field number), several fields
// with one key in the order they were inserted. `Fields` adds the document's
// number and area. Documents, search cards, form and screen documents are all
// field sets; each field type is created by type code through the field-type
// registry (database/fields/FieldRegistry.h).
//
// Stored form of a field set (the content of a document record 'C'),
// little-endian:
//   size  field
//   2     area of the document (written by Fields only)
//   2     N: fields that follow
//   2     S: how many of them are short-data fields; these S come first
//   ...   N entries: u16 type code, then the field's own data, which always
//         begins with its u16 field number
// A short read takes the first S entries only. A field read with number 0 is
// dropped. The record's check value is the CRC-16 of this whole form.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "core/Stream.h"
#include "database/DataBaseErrors.h"
#include "database/fields/TempIndexPool.h"
#include "database/wordindex/DocWordValues.h"

class BTree;
class DataBase;
class DataBaseVolume;
class DataBaseYield;
class DocArray;
class LanguageSpecificInfo;
class TavrixFields;

class TavrixField {
public:
    TavrixField() = default;
    explicit TavrixField(uint16_t fieldNumber) : number(fieldNumber) {}

    virtual uint16_t TypeCode() const = 0;
    // Whether the field belongs to the short data (read by short reads).
    virtual int IsInShortData() const = 0;
    virtual int IsModified() const { return modified; }
    virtual void SetModified(int flag) { modified = flag; }
    virtual uint16_t FieldNumber() const { return number; }
    virtual ~TavrixField() = default;
    // Writes the field's own data; the base writes the u16 field number.
    // target: the volume the set is written for, or null.
    virtual void Write(Stream& stream, DataBaseVolume* target);
    // Reads the field's own data; the base reads the u16 field number and
    // clears modified.
    virtual void Read(Stream& stream);
    // Whether the field is written and indexed at all.
    virtual int IsStored() const { return 1; }
    virtual void AddWordsToVolumeIndex(DataBaseVolume* /*volume*/, int /*add*/, DataBase* /*database*/) {}
    // Writes the sort value into buffer; answers its size, 0 for none.
    virtual uint32_t GetSortValue(void* /*buffer*/) { return 0; }
    virtual void AddIndexKey(TavrixFields& /*set*/, DataBaseVolume* /*volume*/, int /*add*/, TempIndexPool* /*pool*/) {}
    // Called when the field enters a set: flag 1 from AddField, else the
    // short flag of the read that brought it.
    virtual void Attach(TavrixFields& /*set*/, int /*flag*/) {}
    // Called before the set is written.
    virtual void PrepareStore(TavrixFields& /*set*/) {}
    // Value access; the base raises 600 (the type has no such access).
    virtual void GetText(char* buffer, uint32_t size);
    virtual void SetText(const char* text);
    virtual uint32_t GetValue();
    virtual void SetValue(uint32_t value);
    // Text to show, in buffer or owned by the field; null when none.
    // emptyForm asks for the input form of an empty value.
    virtual const char* DisplayText(DataBase* /*database*/, char* /*buffer*/, int /*emptyForm*/) { return nullptr; }
    // Writes the key form of the value; answers its size, 0 for none.
    virtual uint32_t FormatKey(uint8_t* /*buffer*/, const LanguageSpecificInfo* /*language*/) { return 0; }

    // Requires: the field is in no set (its key orders the set).
    void SetFieldNumber(uint16_t fieldNumber) { number = fieldNumber; }
    // The volume's index tree of this field's attribute in area; null when
    // the volume (or null) does not index it.
    BTree* GetIndexKey(DataBaseVolume* volume, uint16_t area) const;

protected:
    uint16_t number = 0;   // attribute the field holds a value of; 0 none
    int32_t modified = 0;  // set by value setters, cleared by reads
};

// Which fields a read of a stored set brings: all of them, only the
// short-data fields stored first, those that feed the word index and the
// own number (a set to index, never to save or show), those the set keeps
// for their index keys (KeepsIndexField) and the own number, or those of
// them among the short-data fields.
enum class ReadScope { kAllFields, kShortData, kWordFields, kIndexFields, kShortIndexFields };

class TavrixFields {
public:
    // Flag bits of a set entry.
    static constexpr uint16_t kAttached = 0x0001;       // Attach has been called
    static constexpr uint16_t kSkipForTarget = 0x0004;  // left out when written for a target volume

    struct FieldDef {
        TavrixField* field;  // owned
        uint16_t flags;      // kAttached, kSkipForTarget
    };

    TavrixFields() = default;
    TavrixFields(const TavrixFields&) = delete;
    TavrixFields& operator=(const TavrixFields&) = delete;

    // A new field of the type from the main registry, number 0.
    // Errors: 615 for a code no node has.
    virtual TavrixField* CreateField(uint16_t typeCode);
    // The stored form (above); target: the volume the set is written for
    // (fields flagged kSkipForTarget are left out), or null. Clears all flags.
    virtual void Write(Stream& text, DataBaseVolume* target);
    // Read, then AttachFields with the short flag.
    virtual void ReadAndAttach(Stream& stream, ReadScope scope);
    // Adds the fields of a stored form to the set, creating them through
    // creator (this set when null). On failure the fields read before stay
    // in the set. Errors: 615, the stream's end of data, the field types'.
    virtual void Read(Stream& stream, ReadScope scope, TavrixFields* creator);
    // Deletes every field; modified becomes 1 when there were fields, else 0.
    virtual void Clear();
    // Lookups answer null when nothing matches. The fields stay valid until
    // removed from the set or the set is cleared.
    virtual TavrixField* FirstField() const;
    virtual TavrixField* FindFieldOfType(uint16_t typeCode) const;
    // The first field with exactly that key.
    virtual TavrixField* FindField(uint16_t typeCode, uint16_t fieldNumber) const;
    // The field after the given one in set order; null also when the given
    // one is not in the set.
    virtual TavrixField* NextField(const TavrixField* field) const;
    virtual ~TavrixFields();
    // Deletes every field and clears modified.
    virtual void DeleteAll();

    // Inserts the field after the fields of equal key, attaches it and ORs
    // modified with its IsStored. The set owns it from then on; adding an
    // object already in the set changes nothing; null does nothing.
    // Errors: 617 (past 64 KB, the field stays the caller's), 652.
    void AddField(TavrixField* field);
    // AddField without attaching.
    void InsertField(TavrixField* field);
    // Removes the field and deletes it; ORs modified with its IsStored.
    // Nothing when the field is not in the set.
    void RemoveField(TavrixField* field);
    // Removes the field's entry without deleting it; modified untouched.
    void DetachField(TavrixField* field);
    // ORs bits into the field's flags; answers the new flags, 0 when the
    // field is not in the set.
    uint16_t SetFieldFlags(TavrixField* field, uint16_t bits);
    void ClearFieldFlags();
    // Attaches every field not yet attached, pass after pass, as long as
    // Attach keeps adding fields.
    void AttachFields(int flag);
    // PrepareStore of every field.
    void PrepareStore();

    void SetModified(int flag) { modified = flag; }
    // The first nonzero IsModified of a field in set order, else the set's flag.
    int IsModified() const;
    // Clears the set's flag and that of every field.
    void ResetModified();
    uint32_t FieldCount() const { return fields.Count(); }

    // Evaluates this set, taken as one search card, over the database into
    // result (emptied first); answers the number of documents found, -1 when
    // monitor stopped the search (result then as it was). restriction: the
    // documents the search may find, null for all; progress, monitor: null
    // for none. Runs the search registered with SetTemplateSearch
    // (database/app/SearchHooks.h); with none, nothing is found (0). Errors:
    // those of the search.
    int SearchByTemplate(DocArray& result, DataBase* database, const DocArray* restriction, DataBaseYield* progress,
                         DataBaseYield* monitor);

    // The pending index-key changes of the document being saved.
    TempIndexPool& Pool() { return pool; }

protected:
    // Kept sorted by (type code, field number) unsigned, equal keys allowed,
    // so the sorted array's unique-key operations do not apply. The 64 KB
    // limit is checked by hand against the 8-byte entries of the stored
    // system, so a set holds as many fields on every platform.
    class FieldArray final : public UnsortCore<FieldDef, 10, 1> {
    public:
        // No entries, the block kept: a set read over and over refills it
        // without allocating while it holds at most one step of fields.
        void Empty() {
            if (count) memset(static_cast<void*>(data), 0, count * sizeof(FieldDef));
            count = 0;
        }
    };

    // For ReadScope::kIndexFields and kShortIndexFields: whether an entry
    // of the type and field number is made into a field (one that may give
    // an index key); the others of the kinds a word read steps over are
    // stepped over.
    virtual bool KeepsIndexField(uint16_t /*typeCode*/, uint16_t /*fieldNumber*/) const { return true; }
    // Index of the first entry whose key is not below key.
    uint32_t LowerBound(uint16_t typeCode, uint16_t fieldNumber) const;
    // Index of the entry holding that very field, or -1.
    int32_t IndexOfField(const TavrixField* field) const;
    // Inserts {field, 0} after its equals; answers its index, or -1 when the
    // object is in the set already.
    int32_t InsertEntry(TavrixField* field);
    void DeleteFields();

    FieldArray fields;     // the fields, owned
    int32_t modified = 0;  // the set's own modified flag
    TempIndexPool pool;        // index keys to remove and insert at the next save
    DocWordValues wordValues;  // word values between the removal and insertion pass
};

// A document's field set with its number and area.
class Fields : public TavrixFields {
public:
    static constexpr uint16_t kNoArea = 0xFFFF;

    Fields() = default;

    // The stored form with the u16 area ahead of it.
    void Write(Stream& text, DataBaseVolume* target) override;
    // Reads the u16 area, then the set.
    void Read(Stream& stream, ReadScope scope, TavrixFields* creator) override;
    // No number, no area, no fields (modified cleared).
    void Reset();

    // The CRC-16 of the stored form written without a target volume.
    virtual uint16_t Crc();
    // Feeds the words of the stored fields to the volume's word index:
    // nothing when the volume has none. add 0 records the values of the
    // stored version (emptying the word values first); add 1 posts what
    // changed since. Errors: those of the word index and the fields.
    virtual void IndexWords(DataBaseVolume* volume, int add, DataBase* database);
    // Every stored field adds its index keys to pool: add 0 as held before
    // (the pool is emptied first), 1 as holding now. Errors: 1761 in place
    // of 617; the fields' and the pool's.
    virtual void CollectIndexKeys(DataBaseVolume* volume, int add, TempIndexPool* pool);
    // IndexWords with the values kept in table, which may belong to another
    // set (the stored version of a document collects into the table of the
    // document being saved).
    void IndexWordsInto(DataBaseVolume* volume, int add, DataBase* database, DocWordValues& table);

    uint32_t Number() const { return number; }
    void SetNumber(uint32_t value) { number = value; }
    uint16_t Area() const { return area; }
    void SetArea(uint16_t value) { area = value; }

protected:
    uint32_t number = 0;       // document number; 0 not numbered yet
    uint16_t area = kNoArea;   // area number; kNoArea none
};
