// LinkField, the link attribute: the linked document's number as text, display text (the target's name) and key.
#include "database/fields/LinkField.h"

#include <cstdio>
#include <new>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/volume/VolumeFormat.h"
#include "fields/FieldIndexKey.h"
#include "fields/FieldTypeNodes.h"

// Holds a link as the 32-bit number of a document. The registry node lets the field be created by
// its type code and, through MakeLinkIndex, gets the index tree that suits the volume's version.
// GetText, SetText and FormatKey handle the number as four raw bytes, while DisplayText reads the
// target document for its name.
FieldTypeRegistry linkFieldType(
    kLinkFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) LinkField); },
    [](DataBaseVolume* volume, uint16_t attribute, uint16_t area) {
        return MakeLinkIndex(kLinkFieldType, volume, attribute, area);
    },
    0x1002, FieldTypeRegistry::kMain);

void LinkField::GetText(char* buffer, uint32_t size) {
    // The result is four bytes without an ending zero; a smaller buffer is refused before anything
    // is written.
    if (size < 4) ThrowError(kErrInvalidFieldUsage, number);
    volume_format::Put32(reinterpret_cast<uint8_t*>(buffer), value);
}

void LinkField::SetText(const char* text) {
    if (!text) {
        value = 0;
    } else {
        value = byte_order::Get32(reinterpret_cast<const uint8_t*>(text));
    }
    modified = 1;
}

const char* LinkField::DisplayText(DataBase* database, char* buffer, int emptyForm) {
    if (emptyForm) return kEmptyFieldForm;
    if (!database || !buffer) return nullptr;
    // A missing or unreadable target shows as nothing, never as an error.
    try {
        SharedDoc* shared = database->ReadShortDoc(value);
        const char* name = shared->Get()->GetNameText(0);
        const char* answer = nullptr;
        if (name) {
            // The buffer must hold kFieldDisplaySize bytes, and a longer name is cut to fit.
            // Copying before Release keeps the answer independent of the shared document.
            snprintf(buffer, kFieldDisplaySize, "%s", name);
            answer = buffer;
        }
        shared->Release();
        return answer;
    } catch (const Error&) {
        return nullptr;
    }
}

uint32_t LinkField::FormatKey(uint8_t* buffer, const LanguageSpecificInfo* /*language*/) {
    volume_format::Put32(buffer, value);
    return 4;
}
