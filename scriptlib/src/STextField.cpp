#include "scriptlib/STextField.h"

#include "core/Error.h"
#include "database/documents/Doc.h"
#include "docmodel/DocTextField.h"
#include "scriptlib/DocVal.h"

ClassPtr TextFieldClass("TextField", nullptr);

namespace {
AutoFormatHook autoFormat = nullptr;
}  // namespace

AutoFormatHook SetAutoFormatHook(AutoFormatHook hook) {
    AutoFormatHook old = autoFormat;
    autoFormat = hook;
    return old;
}

AutoFormatHook GetAutoFormatHook() { return autoFormat; }

STextField::STextField(DocTextField& field, DocVal* document)
    : ValObj(TextFieldClass.GetClass()), field(&field), document(document), holder(nullptr) {
    if (!document) return;
    document->AddRef();
    holder = document->Holder();
    holder->AddRef();
}

STextField::~STextField() {
    if (document) document->Release();
    if (holder) holder->Release();
}

DocObjOwner& STextField::Objects() const { return *field; }

bool STextField::FieldAlive() const {
    if (!holder) return true;  // a field the host keeps
    const Doc* owner = holder->document;
    if (!owner) return false;
    for (TavrixField* f = owner->FirstField(); f; f = owner->NextField(f))
        if (f == field) return true;
    return false;
}

int STextField::ImportText(VMapText& text, int32_t index, int flag) {
    if (!autoFormat) ThrowError(kErrInternal, 0);
    return autoFormat(text, *field, index, flag, 1);
}
