#include "scriptlib/FontAttrObj.h"

#include "core/Error.h"
#include "script/ScriptErrors.h"

namespace {
const char kColorNames[] = "red\0green\0blue\0";
const char kFontNames[] = "bold\0italic\0underline\0strikeout\0";
}  // namespace

ColorObj::ColorObj(const uint8_t* record) : ValObj(nullptr), red(record[0]), green(record[1]), blue(record[2]) {}

int32_t ColorObj::FindMember(const char* name, bool create) {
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
    uint8_t* component = id == kIdRed ? &red : id == kIdGreen ? &green : id == kIdBlue ? &blue : nullptr;
    if (!component) {
        ValObj::SetMember(id, value, ex);
        return;
    }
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
    const uint8_t bit = uint8_t(1u << (id - kIdBold));
    attributes = value.Int() ? uint8_t(attributes | bit) : uint8_t(attributes & ~bit);
}
