// Doc::SetStringField, apart from Doc itself so that a document needs the string field type only where it sets one.
#include <memory>

#include "database/documents/Doc.h"
#include "database/fields/StringField.h"

void Doc::SetStringField(uint16_t fieldNumber, const char* text) {
    TavrixField* field = FindField(kStringFieldType, fieldNumber);
    if (field) {
        if (text) {
            field->SetText(text);
        } else {
            RemoveField(field);
        }
        return;
    }
    if (!text) return;
    auto added = std::make_unique<StringField>(text, fieldNumber);
    AddField(added.get());  // the set owns it once this returns
    added.release();
}
