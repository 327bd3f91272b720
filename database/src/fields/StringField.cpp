// StringField and the number attribute: a text value, its stored form, sort value, words for the word index and
// index keys.
#include "database/fields/StringField.h"

#include <cstring>
#include <new>
#include <utility>

#include "database/keys/NumberKey.h"
#include "database/wordindex/WordsPositions.h"
#include "fields/FieldIndexKey.h"
#include "fields/FieldTypeNodes.h"
#include "core/StreamInts.h"

FieldTypeRegistry stringFieldType(
    kStringFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) StringField); }, &StringKey::Make,
    0x1010, FieldTypeRegistry::kMain);
FieldTypeRegistry numberFieldType(
    kNumberFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) NumberField); }, &NumberKey::Make,
    0x1003, FieldTypeRegistry::kMain);

namespace {

constexpr size_t kMaxStoredText = 0xFFFF;  // the stored length is 16-bit

std::unique_ptr<char[]> NewText(size_t length) {
    std::unique_ptr<char[]> p(new (std::nothrow) char[length + 1]);
    if (!p) ThrowError(kErrNoMemory);
    p[length] = 0;
    return p;
}

std::unique_ptr<char[]> CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t length = strlen(text);
    std::unique_ptr<char[]> p = NewText(length);
    memcpy(p.get(), text, length);
    return p;
}

}  // namespace

StringField::StringField(const char* value, uint16_t fieldNumber)
    : TavrixField(fieldNumber), text(CopyText(value)), textRoom(value ? uint32_t(strlen(value)) + 1 : 0) {}

void StringField::Write(Stream& stream, DataBaseVolume* target) {
    const size_t length = text ? strlen(text.get()) : 0;
    // A longer text would not match its 16-bit length and spoil the record.
    if (length > kMaxStoredText) ThrowError(kErrTooLarge);
    TavrixField::Write(stream, target);
    WriteU16(stream, uint16_t(length));
    if (length) stream.Write(text.get(), uint32_t(length));
}

void StringField::Read(Stream& stream) {
    TavrixField::Read(stream);
    const uint16_t length = ReadU16(stream);
    if (!spare || spareRoom <= length) {
        // Room for somewhat longer texts, so that rows of varying lengths
        // soon all fit.
        const uint32_t room = (uint32_t(length) + 16) & ~15u;
        spare = NewText(room - 1);
        spareRoom = room;
    }
    if (length) stream.Read(spare.get(), length, MustFill::Yes);
    spare[length] = 0;
    std::swap(text, spare);
    std::swap(textRoom, spareRoom);
}

uint32_t StringField::GetSortValue(void* buffer) {
    return StringField::FormatKey(static_cast<uint8_t*>(buffer), nullptr);
}

void StringField::AddWordsToVolumeIndex(DataBaseVolume* volume, int /*add*/, DataBase* database) {
    // Only names feed the word index; whether the words are added or taken
    // away is the document's collection's business.
    if (number != kNameField || !text || !*text.get()) return;
    if (WordsPositions* words = WordsPositionsOf(volume)) IndexFieldWords(words, text.get(), database);
}

void StringField::AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) {
    uint32_t document;
    if (BTree* tree = FieldIndexTree(*this, set, volume, document))
        AddFieldKey(tree, pool, text ? text.get() : "", document, add);
}

void StringField::GetText(char* buffer, uint32_t size) { strncpy(buffer, text ? text.get() : "", size); }

void StringField::SetText(const char* value) {
    const bool differs = !text || !value || strcmp(text.get(), value) != 0;
    std::unique_ptr<char[]> fresh = CopyText(value);
    text = std::move(fresh);
    textRoom = value ? uint32_t(strlen(value)) + 1 : 0;
    if (differs) modified = 1;
}

uint32_t StringField::GetValue() { ThrowError(kErrInvalidFieldUsage, number); }

void StringField::SetValue(uint32_t) { ThrowError(kErrInvalidFieldUsage, number); }

const char* StringField::DisplayText(DataBase* /*database*/, char* /*buffer*/, int emptyForm) {
    return emptyForm ? kEmptyFieldForm : text.get();
}

uint32_t StringField::FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) {
    return MakeStringKey(text ? text.get() : "", buffer, language);
}

uint32_t NumberField::FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) {
    return MakeNumberKey(text ? text.get() : "", buffer, language);
}
