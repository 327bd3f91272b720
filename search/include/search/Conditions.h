// The simple search conditions: dates, string and number patterns, an
// absent attribute, the document number.
//
// Each class is registered in the main list of the field-type registry
// under its code (database/app/SearchHooks.h) and made with field number
// kAnyAttribute:
//   0x1001 DateCondition     mode 0, first date 0, second date 0xFFFFFFFF
//   0x1003 StringCondition   no patterns, mode 0
//   0x1005 EmptyCondition
//   0x1007 NumDocCondition   mode 0, both bounds 0
//
// Stored forms (integers little-endian; the field set puts the type code in
// front):
//   ConditionField, EmptyCondition  u16 field number
//   DateCondition        u32 first date, u32 second date, u16 mode, u16 field number
//   NumDocCondition      u32 first bound, u32 second bound, u16 mode, u16 field number
//   ConditionWithString  u32 length L of the pattern buffer, L bytes (the
//                        patterns, each ended by a zero), u32 count N, N x
//                        u16 start offsets, u16 field number
//   StringCondition      u16 mode, then the ConditionWithString form
//
// Modes (value v of the document's field, first value A, second B):
//   mode  DateCondition        NumDocCondition (n: the number)
//   0     v = A                n = A
//   1     v <= A               n <= A
//   2     v >= A               n >= B   (the second bound)
//   3     A <= v <= B          A <= n <= B
//   4     v <= A or v >= B     n <= A or n >= B
// StringCondition compares upper-case texts; a value matches when it
// matches any pattern: 0 equal, 1 contains, 3 begins with, 4 the pattern
// as a mask ("*" any run, "?" one character); mode 2 and others nothing.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/Arrays.h"
#include "database/app/SearchHooks.h"
#include "database/wordindex/WordSample.h"  // MatchMask

class LanguageSpecificInfo;

// A condition with a list of pattern texts.
class ConditionWithString : public ConditionField {
public:
    static constexpr uint32_t kMaxPattern = 255;  // longer texts are cut to this

    using ConditionField::ConditionField;

    // Appends the text (cut to kMaxPattern characters) and marks the list
    // changed; answers the length kept. An empty or null text adds nothing:
    // 0. Errors: 617, 652.
    uint32_t AddPattern(const char* text);
    // The i-th text; null when i is not below the count.
    const char* GetPattern(uint32_t i) const;
    uint32_t GetPatternCount() const { return offsets.Count(); }
    // Empties the list and marks it changed.
    void ClearPatterns();

    void Write(Stream& stream, DataBaseVolume* target) override;
    // Errors: the stream's; 601 (detail 0) for a buffer whose offsets or
    // ends do not hold together; 617, 652.
    void Read(Stream& stream) override;

protected:
    UnsortCore<char, 10> buffer;       // the texts, each with its zero
    UnsortCore<uint16_t, 10> offsets;  // start of each text in buffer
    uint32_t changed = 1;              // the list changed since it was last prepared
};

class StringCondition : public ConditionWithString {
public:
    using ConditionWithString::ConditionWithString;

    uint16_t TypeCode() const override { return kStringConditionType; }
    void SetMode(uint16_t value) override { mode = value; }
    uint16_t GetMode() const override { return mode; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;

    // Empties the list and adds the text.
    void SetPattern(const char* text);

    // 6 without a string or number index of the field in the area, and with
    // fewer than 10 candidates in a mode other than 0 and 3; else the keys
    // that match (number indexes compare digits in modes 3 and 4): 0x11.
    // Any other mode: 0, nothing added. Errors: those of the index.
    uint32_t EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield* progress) override;
    int MatchDocument(DataBaseVolume* volume, Doc& document) override;

    // Whether an upper-case value matches an upper-case pattern in mode.
    static bool Matches(uint16_t mode, const char* value, const char* pattern);
    // The i-th pattern in upper case. Requires: PrepareUpper ran since the
    // list last changed.
    const char* UpperPattern(uint32_t i) const { return upper.data() + offsets[i]; }

private:
    // Rebuilds the upper-case copy through language's table when the list
    // changed or another table is asked for.
    void PrepareUpper(const LanguageSpecificInfo* language);
    // The number-index walk of modes 3 and 4 for an all-digit pattern;
    // false when the pattern is to be walked as a string.
    bool AddNumberKeys(BTree* tree, const char* pattern, DocArray& result);

    uint16_t mode = 0;
    std::string upper;                              // buffer in upper case
    const LanguageSpecificInfo* upperFor = nullptr;  // the table upper was made with
};

// A condition of two bounds and a mode, stored as {u32 first, u32 second,
// u16 mode} before the field's own part: the date and document-number
// conditions.
class BoundsCondition : public ConditionField {
public:
    void SetMode(uint16_t value) override { mode = value; }
    uint16_t GetMode() const override { return mode; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;

protected:
    explicit BoundsCondition(uint32_t secondBound) : second(secondBound) {}

    uint32_t first = 0;
    uint32_t second;
    uint16_t mode = 0;
};

class DateCondition : public BoundsCondition {
public:
    DateCondition() : BoundsCondition(0xFFFFFFFF) {}

    uint16_t TypeCode() const override { return kDateConditionType; }
    // 6 without a date index of the field in the area; else 0x11.
    uint32_t EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield* progress) override;
    // The first date field of the number, by the mode table.
    int MatchDocument(DataBaseVolume* volume, Doc& document) override;

    void SetFirstDate(uint32_t date) { first = date; }
    void SetSecondDate(uint32_t date) { second = date; }
    uint32_t FirstDate() const { return first; }
    uint32_t SecondDate() const { return second; }
    // Whether a packed date passes the mode table.
    bool Selects(uint32_t date) const;
};

class NumDocCondition : public BoundsCondition {
public:
    NumDocCondition() : BoundsCondition(0) {}

    uint16_t TypeCode() const override { return kNumDocConditionType; }
    // The numbers of the volume's main key by the mode table: 0x10; a mode
    // above 4 adds nothing: 0.
    uint32_t EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield* progress) override;
    int MatchDocument(DataBaseVolume* volume, Doc& document) override;

    void SetBounds(uint32_t a, uint32_t b) {
        first = a;
        second = b;
    }
    bool Selects(uint32_t number) const;
};

// The attribute is absent: every candidate is checked.
class EmptyCondition : public ConditionField {
public:
    EmptyCondition() = default;

    uint16_t TypeCode() const override { return kEmptyConditionType; }
    uint32_t EvaluateVolume(VolumeRecord&, DocArray&, uint16_t, DataBaseYield*) override {
        return kNotApplied | kCheckEach;
    }
    // Yes when the document has no field of the number.
    int MatchDocument(DataBaseVolume* volume, Doc& document) override;
};

// Copies word into out up to its first "*" or "?" and answers that
// position; -1 (the whole word copied) when there is none. Requires: out
// holds strlen(word) + 1 bytes.
int SplitAtWildcard(const char* word, char* out);
