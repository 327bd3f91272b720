// The small font value objects of scripts: ColorObj, FontAttrObj and FontColorAttrObj, and the functions that
// switch font attributes on and off.
#include "FontAttrObj.h"

#include "core/Error.h"
#include "docmodel/DocObjText.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {
// Gives scripts a view of font data as objects: a colour with three components, a set of attribute
// bits, and the two joined as "FontAttribute". A script's member name is first turned into an id
// by FindMember, and GetMember or SetMember then works on that id, passing ids it does not know to
// the base class. FromRecord and ToRecord carry the values between these objects and a font
// record. The objects hold copies, so a change reaches a record only through ToRecord.
const char kColorNames[] = "red\0green\0blue\0";
// The order has to match the ids in the header, because a name's place in the list, counted from
// 1, is used as its id: "underline" is third and gives kIdUnderline, 3.
const char kFontNames[] = "bold\0italic\0underline\0strikeout\0";
}  // namespace

ColorObj::ColorObj(const uint8_t* record) : ValObj(nullptr), red(record[0]), green(record[1]), blue(record[2]) {}

int32_t ColorObj::FindMember(const char* name, bool create) {
    // A result of 0 means the name is not in the list, which is why the ids start at 1.
    if (int32_t pos = FindMemberName(kColorNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void ColorObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdRed:
        out.SetInt(red);
        return;
    case kIdGreen:
        out.SetInt(green);
        return;
    case kIdBlue:
        out.SetInt(blue);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void ColorObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    // A null component marks an id that is none of the three colours and leaves it to the base
    // class.
    uint8_t* component = id == kIdRed ? &red : id == kIdGreen ? &green : id == kIdBlue ? &blue : nullptr;
    if (!component) {
        ValObj::SetMember(id, value, ex);
        return;
    }
    // The kind and the range are both checked before the store, so a refused value leaves the
    // colour as it was and the cast to a byte loses nothing.
    if (value.Tag() != kTagInt) ThrowError(kErrCannotCast);
    if (value.Int() < 0 || value.Int() > 255) ThrowError(kErrInvalidArgument);
    *component = uint8_t(value.Int());
}

FontAttrObj::FontAttrObj(uint8_t attributes, ValObj* classObj) : ValObj(classObj), attributes(attributes) {}

int32_t FontAttrObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kFontNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void FontAttrObj::GetMember(int32_t id, Val& out) {
    if (id >= kIdBold && id <= kIdStrikeout) {
        // The id gives the bit: kIdStrikeout is 4, so the bits are shifted right by 3 and the
        // lowest one is the answer.
        out.SetBool((attributes >> (id - kIdBold)) & 1);
        return;
    }
    ValObj::GetMember(id, out);
}

void FontAttrObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id < kIdBold || id > kIdFirstDerived) {
        ValObj::SetMember(id, value, ex);
        return;
    }
    if (value.Tag() != kTagBool) ThrowError(kErrCannotCast);
    if (id == kIdFirstDerived) return;
    // Setting underline, id 3, gives the bit 1 << 2 = 4, so attributes of 1 become 5 when it is
    // switched on and go back to 1 when it is switched off.
    const uint8_t bit = uint8_t(1u << (id - kIdBold));
    attributes = value.Int() ? uint8_t(attributes | bit) : uint8_t(attributes & ~bit);
}

// ---- "FontAttribute"

namespace {

const char kColorName[] = "color\0";

void NewFontAttribute(Executor& ex) {
    NativeArgs args(ex);
    const uint8_t black[3] = {0, 0, 0};
    // A new object starts with no attributes and black. The colour's first reference passes to the
    // attribute object, which releases it when it ends.
    args.SetInstance(new FontColorAttrObj(0, new ColorObj(black)));
}

void SwitchFontAttrs(Executor& ex, bool on) {
    NativeArgs args(ex);
    // The switch is one setting for the whole process, not for one object or one script.
    SetFontAttrsEnabled(on);
    ex.Push(Val::Undefined());
}

void EnableFontAttrs(Executor& ex) { SwitchFontAttrs(ex, true); }
void DisableFontAttrs(Executor& ex) { SwitchFontAttrs(ex, false); }

ClassGlobal FontAttributeClass("FontAttribute", MakeClassObj<NewFontAttribute>);
FuncGlobal enableFontAttrsGlobal("EnableFontAttrs", EnableFontAttrs);
FuncGlobal disableFontAttrsGlobal("DisableFontAttrs", DisableFontAttrs);

}  // namespace

FontColorAttrObj::FontColorAttrObj(uint8_t attributes, ColorObj* color)
    : FontAttrObj(attributes, FontAttributeClass.GetClass()), color(color) {}

FontColorAttrObj::~FontColorAttrObj() {
    if (color) color->Release();
}

int32_t FontColorAttrObj::FindMember(const char* name, bool create) {
    // The list has a single name whose place would be 1, the id of bold, so the id is given
    // outright instead.
    if (FindMemberName(kColorName, name)) return kIdColor;
    return FontAttrObj::FindMember(name, create);
}

void FontColorAttrObj::GetMember(int32_t id, Val& out) {
    if (id != kIdColor) {
        FontAttrObj::GetMember(id, out);
        return;
    }
    // The value is cleared first, so an object without a colour yields an empty value and not what
    // out held before.
    out.Clear();
    if (color) out.SetObject(color);
}

FontColorAttrObj* FontColorAttrObj::FromRecord(const FontRecord& record) {
    const uint8_t rgb[3] = {record.red, record.green, record.blue};
    // Only the four attribute bits are taken over; the upper half of the record's byte does not
    // reach the object.
    return new FontColorAttrObj(uint8_t(record.attributes & 0xF), new ColorObj(rgb));
}

void FontColorAttrObj::ToRecord(FontRecord& record) const {
    // With 0xA5 in the record and 0x3 here the result is 0xA3: the upper half stays the record's
    // own.
    record.attributes = uint8_t((record.attributes & 0xF0) | (attributes & 0xF));
    // An object without a colour writes black.
    record.red = color ? color->red : 0;
    record.green = color ? color->green : 0;
    record.blue = color ? color->blue : 0;
}

void RegisterFontAttributeClasses() {
    [[maybe_unused]] static const void* volatile named;
    for (const void* reg : {static_cast<const void*>(&FontAttributeClass), static_cast<const void*>(&enableFontAttrsGlobal),
                            static_cast<const void*>(&disableFontAttrsGlobal)})
        named = reg;
}
