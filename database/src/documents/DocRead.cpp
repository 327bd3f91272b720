// Documents: construction, reading, lookups of fields by attribute.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/DataBaseReader.h"
#include "core/BufferedFile.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/btree/BTree.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/ShortRecordCache.h"
#include "documents/LeadingBytes.h"

namespace {

int32_t gLiveDocs = 0;
// Bytes read at once for a whole read: a page, frame included.
constexpr uint32_t kWholeRead = 4096;

}  // namespace

Doc::Doc(DataBase* database) : database(database) { ++gLiveDocs; }

Doc::~Doc() {
    try {
        EndSave();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
    --gLiveDocs;
}

int32_t Doc::LiveCount() { return gLiveDocs; }

void Doc::Clear() {
    EndSave();
    TavrixFields::Clear();
    number = 0;
    area = kNoArea;
    volumeNumber = kNoVolumeNumber;
    readMode = 0;
    targetVolume = nullptr;
}

bool Doc::HoldsArea(const DataBaseVolume* volume, uint16_t wanted) {
    return volume->Structure() && volume->Structure()->FindByNumber(wanted);
}

// --- Reading ---

void Doc::OpenAndRead(uint32_t wanted, ReadScope scope, DataBaseYield* yield) {
    // The volume that holds the number is found as DataBase::VolumeOfDocument
    // finds it (the last one wins), but its main key stays read-locked until
    // the record is read: a save in another process frees the old record
    // under the write lock and may reuse its blocks at once, so a block
    // looked up before the read could name another record by then. A volume
    // that surely lacks the number is passed without its lock.
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(i);
        MainKeyIndex* key = volume->GetMainKey();
        if (!key || key->SurelyAbsent(wanted)) continue;
        if (!yield) {
            const UnlockedRead unlocked = ReadUnlocked(volume, i, wanted, scope);
            if (unlocked == UnlockedRead::kRead) return;
            if (unlocked == UnlockedRead::kAbsent) continue;
        }
        MainKeyReadLock lock(*key);
        uint32_t block = 0;
        if (!volume->LocateDocument(wanted, block)) continue;
        try {
            if (scope == ReadScope::kShortData) {
                number = wanted;
                volumeNumber = uint16_t(database->VolumeNumberAt(i));
                targetVolume = nullptr;
                ReadShortRecord(volume, block, nullptr, SyncShortRecords(volume));
                return;
            }
            number = wanted;
            volumeNumber = uint16_t(database->VolumeNumberAt(i));
            targetVolume = nullptr;
            if (!yield) {
                if (ReadRecordAtOnce(volume, block, scope)) return;
                // Nothing to report to: the reader would only ask the file's size.
                DataBaseVolumeIODoc record(volume, block);
                recordCrc = record.Check();
                ReadAndAttach(record, scope);
                return;
            }
            DataBaseVolumeIODoc record(volume, block);
            recordCrc = record.Check();
            DataBaseReader reader(record, yield);
            ReadAndAttach(reader, scope);
        } catch (Error& e) {
            // Damage found below the volume (a field, a packed block) names
            // no file: the user learns which volume and document it is.
            const bool damage = e.Code() == kErrCorrupted || e.Code() == kErrInvalidFieldType ||
                                e.Code() == kErrEof || e.Code() == kErrBounds;
            if (damage && (!e.Text() || !*e.Text())) {
                char text[1200];
                snprintf(text, sizeof text, "%s (document %u)", volume->Name() ? volume->Name() : "", wanted);
                e.ReplaceText(text);
            }
            throw;
        }
        return;
    }
    ThrowError(kErrRecordNotFound, 0);
}

Doc::UnlockedRead Doc::ReadUnlocked(DataBaseVolume* volume, uint32_t index, uint32_t wanted, ReadScope scope) {
    // The lock guards the record's blocks against a save that frees them;
    // a save frees them only after its commit, which moves the key's count.
    // So a read between two looks at an unmoved count read the record the
    // key named all along, as the lock would have.
    BTree* tree = volume->MainKeyTree();
    if (!tree || !tree->BeginUnlockedRead()) return UnlockedRead::kTakeLock;
    const int mode = readMode;
    bool absent = false, read = false;
    try {
        ShortRecordCache& cache = volume->ShortRecords();
        const bool cached = scope == ReadScope::kShortData && cache.Sync(tree);
        // A number the cache knows needs no search of the main key.
        const uint32_t slot = cached ? cache.SlotOfNumber(wanted) : UINT32_MAX;
        uint32_t block = slot != UINT32_MAX ? cache.BlockAt(slot) : 0;
        absent = slot == UINT32_MAX && !volume->LocateDocument(wanted, block);
        if (!absent) {
            number = wanted;
            volumeNumber = uint16_t(database->VolumeNumberAt(index));
            targetVolume = nullptr;
            // Bytes buffered before may be of a record since freed.
            ReadBufferScope fresh(*volume, volume->Buffered());
            if (scope == ReadScope::kShortData) {
                ReadShortRecord(volume, block, nullptr, cached);
            } else if (!ReadRecordAtOnce(volume, block, scope)) {
                DataBaseVolumeIODoc record(volume, block);
                recordCrc = record.Check();
                ReadAndAttach(record, scope);
            }
            read = true;
        }
    } catch (const BTreePageNotCached&) {
        // The page was not in memory: the read takes the locked way below.
    } catch (const Error&) {
        // Damage or a record freed meanwhile: the locked read tells which.
    }
    const bool unchanged = tree->EndUnlockedRead();
    if (unchanged && read) return UnlockedRead::kRead;
    if (unchanged && absent) return UnlockedRead::kAbsent;
    // What was read or cached meanwhile may belong to another state.
    if (!unchanged) volume->ShortRecords().Clear();
    Clear();
    readMode = mode;
    return UnlockedRead::kTakeLock;
}

bool Doc::ReadRecordAtOnce(DataBaseVolume* volume, uint32_t block, ReadScope scope) {
    using namespace volume_format;
    const uint64_t offset = volume->BlockOffset(block);
    if (offset > UINT32_MAX) return false;
    // Most records fit in one page with their frame: one read instead of the
    // stream's buffer fills, and fields parsed without the stream's calls.
    uint8_t bytes[kWholeRead];
    uint32_t got = 0;
    {
        ReadBufferScope fresh(*volume, 0);
        volume->Seek(uint32_t(offset));
        got = volume->Read(bytes, sizeof bytes, MustFill::No);
    }
    if (got < kFrameSize || bytes[kFrameType] != kRecordDocument) return false;
    const uint32_t length = Get32(bytes + kFrameLength);
    if (length > got - kFrameSize) return false;
    if (volume->SpansGroups() && volume->BlocksForLength(length) >= volume->BlocksPerGroup()) return false;
    doc_read::LeadingBytes record(bytes + kFrameSize, length);
    try {
        ReadAndAttach(record, scope);
    } catch (const Error&) {
        if (!record.RanOut()) throw;
    }
    if (record.RanOut()) {
        // The stream reads on past the record's length; so must this read.
        DeleteAll();
        area = kNoArea;
        return false;
    }
    recordCrc = Get16(bytes + kFrameCheck);
    return true;
}

void Doc::Read(uint32_t wanted, DataBaseYield* yield) {
    Clear();
    OpenAndRead(wanted, ReadScope::kAllFields, yield);
    CheckOwnNumber(wanted);
}

void Doc::ReadShortData(uint32_t wanted, int mode) {
    Clear();
    readMode = mode;
    OpenAndRead(wanted, ReadScope::kShortData, nullptr);
}

void Doc::CheckOwnNumber(uint32_t wanted) {
    bool any = false;
    for (TavrixField* f = FindField(kLinkFieldType, kOwnNumberField);
         f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == kOwnNumberField; f = NextField(f)) {
        if (f->GetValue() == wanted) return;
        any = true;
    }
    if (!any) return;
    const DataBaseVolume* volume = database->FindVolumeByNumber(uint32_t(volumeNumber));
    ThrowError(kErrCorrupted, kDetailOwnNumber, volume ? volume->Name() : nullptr);
}

void Doc::ReadFromRecord(DataBaseVolumeIO& record) { ReadOpenedRecord(record, ReadScope::kAllFields); }

void Doc::ReadShortFromRecord(DataBaseVolumeIO& record) { ReadOpenedRecord(record, ReadScope::kShortData); }

void Doc::ReadWordsFromRecord(DataBaseVolumeIO& record) { ReadOpenedRecord(record, ReadScope::kWordFields); }

void Doc::ReadIndexFieldsFromRecord(DataBaseVolumeIO& record) { ReadKeyFields(record, ReadScope::kIndexFields); }

void Doc::ReadShortIndexFieldsFromRecord(DataBaseVolumeIO& record) {
    ReadKeyFields(record, ReadScope::kShortIndexFields);
}

void Doc::ReadKeyFields(DataBaseVolumeIO& record, ReadScope scope) {
    keysVolume = record.Volume();
    try {
        ReadOpenedRecord(record, scope);
    } catch (...) {
        keysVolume = nullptr;
        throw;
    }
    keysVolume = nullptr;
}

bool Doc::KeepsIndexField(uint16_t typeCode, uint16_t fieldNumber) const {
    return (typeCode == kLinkFieldType && fieldNumber == kOwnNumberField) ||
           (keysVolume && keysVolume->FindIndex(area, fieldNumber));
}

void Doc::ReadOpenedRecord(DataBaseVolumeIO& record, ReadScope scope) {
    Clear();
    readMode = scope == ReadScope::kShortData || scope == ReadScope::kShortIndexFields ? 1 : 0;
    recordCrc = record.Check();
    volumeNumber = database->VolumeNumber(record.Volume());
    ReadAndAttach(record, scope);
    TavrixField* own = FindField(kLinkFieldType, kOwnNumberField);
    number = own ? own->GetValue() : 0;
}

// --- Fields by attribute ---

namespace {

const DefNumField* AttributeOf(DataBase* database, uint16_t area, uint16_t attribute) {
    const DefFields* fields = database->Structure()->FindByNumber(area);
    return fields ? fields->FindByNumber(attribute) : nullptr;
}

}  // namespace

TavrixField* Doc::FieldOfAttribute(uint16_t attribute) {
    const DefNumField* def = AttributeOf(database, area, attribute);
    return def ? FindField(def->type, attribute) : nullptr;
}

TavrixField* Doc::CreateFieldOfAttribute(uint16_t attribute) {
    const DefNumField* def = AttributeOf(database, area, attribute);
    if (!def) return nullptr;
    TavrixField* field = CreateField(def->type);
    field->SetFieldNumber(attribute);
    return field;
}

TavrixField* Doc::GetTextField(uint16_t fieldNumber, int create) {
    TavrixField* field = FindField(kTextFieldType, fieldNumber);
    if (field || !create) return field;
    std::unique_ptr<TavrixField> added(CreateField(kTextFieldType));
    added->SetFieldNumber(fieldNumber);
    AddField(added.get());
    return added.release();
}

TavrixField* Doc::FindNameField(uint16_t hash) {
    for (TavrixField* f = FindField(kStringFieldType, kNameField);
         f && f->TypeCode() == kStringFieldType && f->FieldNumber() == kNameField; f = NextField(f)) {
        if (hash == 0) return f;
        // The key form ends in its zero; a name too long for a key has none.
        uint8_t key[kFieldKeySize + 1] = {};
        try {
            if (f->FormatKey(key, database->GetLanguageInfo()) == 0) continue;
        } catch (const Error& e) {
            if (e.Code() != kErrTooLarge) throw;
            continue;
        }
        if (FieldNameHash(reinterpret_cast<const char*>(key)) == hash) return f;
    }
    return nullptr;
}

uint16_t Doc::TitleValueCheck(const char* keyText) {
    const uint32_t length = uint32_t(strlen(keyText)) + 1;
    for (TavrixField* f = FindField(kStringFieldType, kNameField);
         f && f->TypeCode() == kStringFieldType && f->FieldNumber() == kNameField; f = NextField(f)) {
        uint8_t key[kFieldKeySize + 1] = {};
        try {
            if (f->FormatKey(key, database->GetLanguageInfo()) != length) continue;
        } catch (const Error& e) {
            if (e.Code() != kErrTooLarge) throw;
            continue;
        }
        if (memcmp(key, keyText, length) != 0) continue;
        const uint16_t crc = Crc16(key, length);
        return crc ? crc : 1;
    }
    return 0;
}

const char* Doc::GetNameText(uint16_t hash) {
    auto* name = dynamic_cast<StringField*>(FindNameField(hash));
    return name ? name->Text() : nullptr;
}
