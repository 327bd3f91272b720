// The small value objects of font attributes: a colour and the attribute
// bits of a font run. Scripts get them from text parts; "FontAttribute",
// the bits with a colour, is also a class scripts can make.
#pragma once

#include <cstdint>

#include "script/ValObj.h"

class ColorObj : public ValObj {
public:
    enum : int32_t { kIdRed = 1, kIdGreen, kIdBlue };

    // From a colour record {red, green, blue}.
    explicit ColorObj(const uint8_t* record);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // A component takes an integer 0-255. Errors: 7002 for another kind,
    // 7001 outside the range, 7010 for other members.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;

    uint8_t red, green, blue;
};

class FontAttrObj : public ValObj {
public:
    enum : int32_t { kIdBold = 1, kIdItalic, kIdUnderline, kIdStrikeout, kIdFirstDerived };

    // From the first byte of a font record: bit 0 bold, 1 italic, 2
    // underline, 3 strike-out.
    explicit FontAttrObj(uint8_t attributes, ValObj* classObj = nullptr);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // A bit takes a boolean. The first member a derived class adds takes a
    // boolean and changes nothing here. Errors: 7002 for another kind, 7010
    // for other members.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;

    uint8_t attributes;
};

struct FontRecord;

// "FontAttribute": the attribute bits with a "color".
class FontColorAttrObj : public FontAttrObj {
public:
    enum : int32_t { kIdColor = kIdFirstDerived };

    // color is counted; null: none.
    FontColorAttrObj(uint8_t attributes, ColorObj* color);
    ~FontColorAttrObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;

    // A new object of a font record (one reference for the caller).
    static FontColorAttrObj* FromRecord(const FontRecord& record);
    // Bits 0-3 and the colour into record; its bits 4-7 stay.
    void ToRecord(FontRecord& record) const;

    ColorObj* color;
};

// Keeps the class and the global switch functions in the program.
void RegisterFontAttributeClasses();
