// String and number attributes: the value is a text.
//
// Stored form after the u16 field number, little-endian:
//   offset  size  field
//   0       2     L, the text's length (at most 65535); 0 for no text
//   2       L     the text, no terminator
// A text read back is a fresh copy with its terminator; a field stored
// without text reads back as the empty text.
//
// Key forms (FormatKey), which index keys and sorting compare bytewise:
//   string: the text mapped to upper case through the language table, and
//           its zero; length + 1 bytes
//   number: the text's leading decimal integer as 4 bytes big-endian, then
//           the string form; length + 5 bytes
// Both need texts of at most 255 bytes (254 for numbers): 609 beyond. The
// sort value of both types is the string form under the process's default
// language table.
//
// Names (string fields number 1) are the only string fields whose words
// enter the word index. One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"

class StringField : public TavrixField {
public:
    StringField() = default;
    // Copies text (null: no text). Errors: 652.
    StringField(const char* text, uint16_t fieldNumber);

    uint16_t TypeCode() const override { return kStringFieldType; }
    int IsInShortData() const override { return 1; }
    // Errors: 609 for a text longer than 65535 bytes (nothing is written),
    // the stream's.
    void Write(Stream& stream, DataBaseVolume* target) override;
    // Errors: the stream's end of data, 652; the old text stays on failure.
    void Read(Stream& stream) override;
    // The string key form into a kFieldKeySize buffer. Errors: 609.
    uint32_t GetSortValue(void* buffer) override;
    // Names only (field number 1) with a text: the words of the text go to
    // the document being collected in the volume's word index, if it has one.
    void AddWordsToVolumeIndex(DataBaseVolume* volume, int add, DataBase* database) override;
    // The key {key text, document} of the attribute's index (no text is the
    // empty text); a number attribute's index orders the texts as numbers.
    // Errors: 609 for a text of 256 bytes or more, the pool's.
    void AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) override;
    // Copies at most size bytes of the text, the empty text when there is
    // none; the buffer is not terminated when the text fills it.
    void GetText(char* buffer, uint32_t size) override;
    // Replaces the text by a copy (null: no text). A text that differs from
    // the old one, or the first text, marks the field modified; the same text
    // leaves the flag as it was, so an earlier change is not forgotten.
    // Errors: 652.
    void SetText(const char* text) override;
    // Errors: 612 with the field number.
    uint32_t GetValue() override;
    void SetValue(uint32_t value) override;
    // The text itself (valid until the next change), null when none; with
    // emptyForm the input form kEmptyFieldForm.
    const char* DisplayText(DataBase* database, char* buffer, int emptyForm) override;
    // The string key form into a kFieldKeySize buffer; language null is the
    // default table. Answers its size; no text gives one zero byte and 1.
    // Errors: 609.
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;

    // The text, null when the field never had one.
    const char* Text() const { return text.get(); }

protected:
    std::unique_ptr<char[]> text;  // owned, NUL-terminated; null when never set
    uint32_t textRoom = 0;         // bytes of text's block, its NUL included

private:
    // The block of the text before the last Read, which the next Read fills
    // when the text fits: a field read over and over stops allocating, and a
    // failed read leaves the text as it was.
    std::unique_ptr<char[]> spare;
    uint32_t spareRoom = 0;
};

// A number held as its text; its index orders the texts as numbers.
class NumberField : public StringField {
public:
    NumberField() = default;
    NumberField(const char* text, uint16_t fieldNumber) : StringField(text, fieldNumber) {}

    uint16_t TypeCode() const override { return kNumberFieldType; }
    // The number key form into a kFieldKeySize buffer; language null is the
    // default table. No text counts as the empty text. Errors: 609.
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;
};
