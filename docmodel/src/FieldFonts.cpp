// HasFontAttributes: whether a document carries font attributes of its own that saving or a script could lose.
#include "docmodel/FieldFonts.h"

#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace {
constexpr uint16_t kOwnFieldLimit = 0xF000;  // fields from here up are the system's own
}  // namespace

int HasFontAttributes(TavrixFields& document) {
    for (TavrixField* f = document.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
         f = document.NextField(f)) {
        auto* text = dynamic_cast<DocTextField*>(f);
        if (!text || f->FieldNumber() >= kOwnFieldLimit) continue;
        for (uint32_t i = 0; i < text->Count(); i++) {
            auto* paragraph = dynamic_cast<DocObjText*>(text->ObjectAt(i));
            if (paragraph && paragraph->Fonts().Count() > 0) return 1;
        }
    }
    return 0;
}
