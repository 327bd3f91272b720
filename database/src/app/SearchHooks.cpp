#include "database/app/SearchHooks.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/Crc16.h"
#include "core/VirtualText.h"
#include "database/fields/FieldRegistry.h"

namespace {

TemplateSearch gTemplateSearch = nullptr;

// Cards are field sets, so their conditions are made by type code too.
FieldTypeRegistry linkConditionType(
    kLinkConditionType, [] { return static_cast<TavrixField*>(new (std::nothrow) LinkCondition); }, nullptr, 0xFFFF,
    FieldTypeRegistry::kMain);

}  // namespace

TemplateSearch SetTemplateSearch(TemplateSearch search) {
    TemplateSearch old = gTemplateSearch;
    gTemplateSearch = search;
    return old;
}

int TavrixFields::SearchByTemplate(DocArray& result, DataBase* database, WhereCond* scope, DataBaseYield* yield,
                                   void* extra) {
    if (!gTemplateSearch) return 0;
    return gTemplateSearch(*this, result, database, scope, yield, extra);
}

Template::Template(const Template& other) : TavrixFields(), area(other.area) {
    for (TavrixField* f = other.FirstField(); f; f = other.NextField(f)) {
        VirtualText text;
        f->Write(text, nullptr);
        text.Seek(0);
        std::unique_ptr<TavrixField> copy(CreateField(f->TypeCode()));
        copy->Read(text);
        AddField(copy.get());
        copy.release();
    }
}

void LinkCondition::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    targets.WriteToStream(stream);
}

void LinkCondition::Read(Stream& stream) {
    TavrixField::Read(stream);
    targets.ReadFromStream(stream);
}

uint16_t FieldNameHash(const char* keyText) {
    const uint16_t crc = Crc16(keyText, uint32_t(strlen(keyText)));
    return crc ? crc : 1;
}
