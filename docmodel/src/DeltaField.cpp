// DeltaField: a document stored as a difference against a stored base document, written with the fields it lists
// and read back by finding and reading the base.
#include "docmodel/DeltaField.h"

#include <map>
#include <utility>

#include "TextDiff.h"
#include "core/CompressText.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "docmodel/DocTextField.h"

namespace {

TavrixField* MakeDeltaField() { return new (std::nothrow) DeltaField; }

// The document's own-number field belongs to the document: a delta always
// stores it and never takes the base's in its place.
bool IsOwnNumber(const TavrixField* f) {
    return f->TypeCode() == kLinkFieldType && f->FieldNumber() == kOwnNumberField;
}

// Copies n bytes piece by piece, so that a damaged length ends at the end
// of the source instead of in one huge allocation.
void CopyBytes(Stream& from, Stream& to, uint32_t n) {
    uint8_t buffer[4096];
    while (n) {
        const uint32_t take = n < sizeof buffer ? n : uint32_t(sizeof buffer);
        from.Read(buffer, take, MustFill::Yes);
        to.Write(buffer, take);
        n -= take;
    }
}

void WriteText(Stream& to, VirtualText& text) {
    WriteU32(to, text.Size());
    text.Seek(0);
    text.CopyTo(to, text.Size());
}

struct BaseRecord {
    DataBaseVolume* volume = nullptr;
    uint32_t block = 0;
    uint16_t number = 0;  // the volume's number
};

// The base from the last volume to the first: present and not deleted in
// the volume's main key, with a record, and (withCrc) still of check value
// crc. Volumes whose numbers are in skip are passed over.
bool FindBase(DataBase& database, uint32_t number, bool withCrc, uint16_t crc, const std::vector<uint32_t>& skip,
              BaseRecord& found) {
    for (uint32_t i = database.VolumeCount(); i-- > 0;) {
        const uint32_t volumeNumber = database.VolumeNumberAt(i);
        bool skipped = false;
        for (uint32_t s : skip) skipped = skipped || s == volumeNumber;
        if (skipped) continue;
        DataBaseVolume* volume = database.GetVolume(i);
        MainKeyIndex* key = volume ? volume->GetMainKey() : nullptr;
        if (!key) continue;
        MainKeyReadLock lock(*key);
        if (!key->PresentSet().Contains(number) || key->DeletedSet().Contains(number)) continue;
        MainKeyIndex::Entry entry{};
        if (!key->FindEntry(number, entry) || entry.block == MainKeyIndex::kNoRecord) continue;
        if (withCrc && entry.check != crc) continue;
        found.volume = volume;
        found.block = entry.block;
        found.number = uint16_t(volumeNumber);
        return true;
    }
    return false;
}

// The base record's fields, not attached.
void ReadBase(const BaseRecord& base, Fields& into, ReadScope scope) {
    DataBaseVolumeIODoc record(base.volume, base.block);
    into.Read(record, scope, nullptr);
}

}  // namespace

FieldTypeRegistry deltaFieldType(kDeltaFieldType, &MakeDeltaField, nullptr, 0x1005, FieldTypeRegistry::kMain);

DeltaField::DeltaField() = default;

DeltaField::DeltaField(const Doc& base, uint16_t kind)
    : TavrixField(kDeltaField),
      kind(uint16_t(kind | kJustMade)),
      baseVolume(base.VolumeNumber()),
      baseNumber(base.Number()),
      baseCrc(base.RecordCrc()) {}

uint16_t DeltaField::TypeCode() const { return kDeltaFieldType; }

bool DeltaField::Lists(uint16_t fieldNumber, uint16_t typeCode) const {
    for (const AttrDescr& d : descriptors)
        if (d.fieldNumber == fieldNumber && d.typeCode == typeCode) return true;
    return false;
}

bool DeltaField::Lists(uint16_t fieldNumber, uint16_t typeCode, uint16_t ordinal) const {
    for (const AttrDescr& d : descriptors)
        if (d.fieldNumber == fieldNumber && d.typeCode == typeCode && d.ordinal == ordinal) return true;
    return false;
}

void DeltaField::AddSource(const TavrixFields& document, const TavrixField* field) {
    if (!field) return;
    uint16_t ordinal = 0;
    for (TavrixField* f = document.FindField(field->TypeCode(), field->FieldNumber()); f; f = document.NextField(f)) {
        if (f->TypeCode() != field->TypeCode() || f->FieldNumber() != field->FieldNumber()) return;
        if (f == field) {
            descriptors.Grow(1);
            descriptors[descriptors.Count() - 1] = AttrDescr{field->FieldNumber(), field->TypeCode(), ordinal};
            return;
        }
        ++ordinal;
    }
}

uint32_t DeltaField::AddExclusion(uint16_t typeCode, uint16_t fieldNumber) {
    kind = uint16_t((kind & kJustMade) | 2);
    for (uint32_t i = 0; i < descriptors.Count(); ++i)
        if (descriptors[i].fieldNumber == fieldNumber && descriptors[i].typeCode == typeCode) return i;
    descriptors.Grow(1);
    descriptors[descriptors.Count() - 1] = AttrDescr{fieldNumber, typeCode, 0};
    return descriptors.Count() - 1;
}

void DeltaField::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    const uint16_t stored = uint16_t(kind & ~kJustMade);
    WriteU16(stream, stored);
    WriteU32(stream, baseNumber);
    if (stored != 2 && stored != 3) return;
    WriteU16(stream, baseCrc);
    WriteU32(stream, descriptors.Count());
    for (const AttrDescr& d : descriptors) {
        WriteU16(stream, d.fieldNumber);
        WriteU16(stream, d.typeCode);
        WriteU16(stream, d.ordinal);
    }
    if (stored != 3) return;
    {
        CompressText packed(stream);
        WriteU32(packed, uint32_t(differences.size()));
        for (StructForDelta& d : differences) {
            WriteU16(packed, d.fieldNumber);
            WriteU16(packed, d.typeCode);
            WriteText(packed, *d.objects);
            WriteText(packed, *d.text);
        }
        packed.Finish();
    }
    differences.clear();
}

void DeltaField::Read(Stream& stream) {
    TavrixField::Read(stream);
    descriptors.Free();
    differences.clear();
    baseVolume = kNoVolume;
    kind = ReadU16(stream);
    baseNumber = ReadU32(stream);
    const uint16_t stored = uint16_t(kind & ~kJustMade);
    if (stored != 2 && stored != 3) return;
    baseCrc = ReadU16(stream);
    // One by one: a damaged count ends at the end of the record.
    for (uint32_t n = ReadU32(stream), i = 0; i < n; ++i) {
        AttrDescr d{};
        d.fieldNumber = ReadU16(stream);
        d.typeCode = ReadU16(stream);
        d.ordinal = ReadU16(stream);
        descriptors.Grow(1);
        descriptors[i] = d;
    }
    if (stored != 3) return;
    UnCompressText packed(stream);
    for (uint32_t n = ReadU32(packed), i = 0; i < n; ++i) {
        StructForDelta d;
        d.fieldNumber = ReadU16(packed);
        d.typeCode = ReadU16(packed);
        d.objects = std::make_unique<VirtualText>();
        d.text = std::make_unique<VirtualText>();
        CopyBytes(packed, *d.objects, ReadU32(packed));
        CopyBytes(packed, *d.text, ReadU32(packed));
        differences.push_back(std::move(d));
    }
}

void DeltaField::PrepareStore(TavrixFields& set) {
    auto* doc = dynamic_cast<Doc*>(&set);
    if (!baseNumber || !doc) return;
    const uint16_t stored = uint16_t(kind & ~kJustMade);
    if (stored == 1) {
        std::map<std::pair<uint16_t, uint16_t>, uint16_t> seen;
        for (TavrixField* f = set.FirstField(); f; f = set.NextField(f)) {
            if (f->TypeCode() == kDeltaFieldType || IsOwnNumber(f)) continue;
            const uint16_t ordinal = seen[{f->TypeCode(), f->FieldNumber()}]++;
            if (!Lists(f->FieldNumber(), f->TypeCode(), ordinal)) set.SetFieldFlags(f, TavrixFields::kSkipForTarget);
        }
    } else if (stored == 2) {
        for (TavrixField* f = set.FirstField(); f; f = set.NextField(f))
            if (f->TypeCode() != kDeltaFieldType && !IsOwnNumber(f) && !Lists(f->FieldNumber(), f->TypeCode()))
                set.SetFieldFlags(f, TavrixFields::kSkipForTarget);
    } else if (stored == 3) {
        BaseRecord found;
        if (!doc->Database() || !FindBase(*doc->Database(), baseNumber, true, baseCrc, {}, found))
            ThrowError(kErrNoDeltaBase, int32_t(baseNumber));
        Fields base;
        ReadBase(found, base, ReadScope::kAllFields);
        differences.clear();
        for (TavrixField* f = set.FirstField(); f; f = set.NextField(f)) {
            auto* text = dynamic_cast<DocTextField*>(f);
            auto* from = text ? dynamic_cast<DocTextField*>(base.FindField(f->TypeCode(), f->FieldNumber())) : nullptr;
            if (!from) continue;
            VirtualText baseObjects, baseText, newObjects, newText;
            from->WriteObjectTable(baseObjects, baseText);
            text->WriteObjectTable(newObjects, newText);
            StructForDelta d;
            d.fieldNumber = f->FieldNumber();
            d.typeCode = f->TypeCode();
            d.objects = std::make_unique<VirtualText>();
            d.text = std::make_unique<VirtualText>();
            TextDiff::Compare(*d.objects, baseObjects, newObjects);
            TextDiff::Compare(*d.text, baseText, newText);
            differences.push_back(std::move(d));
            set.SetFieldFlags(f, TavrixFields::kSkipForTarget);
        }
    }
}

void DeltaField::Attach(TavrixFields& set, int flag) {
    if (kind & kJustMade) {
        kind = uint16_t(kind & ~kJustMade);
        return;
    }
    auto* doc = dynamic_cast<Doc*>(&set);
    if (!doc || !doc->Database() || kind < 1 || kind > 3) return;
    const int wasModified = doc->IsModified();

    // Not the volume the document came from (where the base's number is the
    // document's own, that would find the document itself; a base of another
    // number may share the volume), nor a base its deltas found.
    std::vector<uint32_t> skip;
    if (baseNumber == doc->Number()) skip.push_back(doc->VolumeNumber());
    for (TavrixField* f = doc->FindFieldOfType(kDeltaFieldType); f && f->TypeCode() == kDeltaFieldType;
         f = doc->NextField(f)) {
        auto* delta = dynamic_cast<DeltaField*>(f);
        if (delta && delta->baseVolume != kNoVolume) skip.push_back(delta->baseVolume);
    }
    BaseRecord found;
    if (!FindBase(*doc->Database(), baseNumber, kind == 3, baseCrc, skip, found))
        ThrowError(kErrNoDeltaBase, int32_t(baseNumber));
    baseVolume = found.number;
    const ReadScope scope = flag ? ReadScope::kShortData : ReadScope::kAllFields;
    Fields base;
    ReadBase(found, base, scope);

    const bool inherited = kind != 3 || (scope == ReadScope::kAllFields && !differences.empty());
    if (kind == 1 || kind == 2) {
        // The base's own number is not this document's: it comes along only
        // for a record that lacks its own and could be the base's, as stored
        // before every delta kept its own number.
        const bool hasOwn = doc->FindField(kLinkFieldType, kOwnNumberField) != nullptr;
        for (TavrixField* f = base.FirstField(); f;) {
            TavrixField* next = base.NextField(f);
            const bool inherit =
                IsOwnNumber(f) ? !hasOwn && (doc->Number() == 0 || f->GetValue() == doc->Number())
                               : kind == 1 || !Lists(f->FieldNumber(), f->TypeCode());
            if (inherit) {
                base.DetachField(f);
                try {
                    doc->InsertField(f);
                } catch (...) {
                    delete f;
                    throw;
                }
            }
            f = next;
        }
    } else if (scope == ReadScope::kAllFields) {
        for (StructForDelta& d : differences) {
            auto* from = dynamic_cast<DocTextField*>(base.FindField(d.typeCode, d.fieldNumber));
            if (!from) continue;
            VirtualText baseObjects, baseText, objects, text;
            from->WriteObjectTable(baseObjects, baseText);
            TextDiff::Apply(*d.objects, baseObjects, objects);
            TextDiff::Apply(*d.text, baseText, text);
            std::unique_ptr<TavrixField> made(doc->CreateField(d.typeCode));
            auto* field = dynamic_cast<DocTextField*>(made.get());
            if (!field) continue;
            field->SetFieldNumber(d.fieldNumber);
            field->ReadFromText(text, objects);
            field->SetModified(0);
            doc->InsertField(made.get());
            made.release();
        }
    }
    differences.clear();
    if (inherited && !wasModified) doc->ResetModified();
}
