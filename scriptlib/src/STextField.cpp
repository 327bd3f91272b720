#include "scriptlib/STextField.h"

#include "core/Error.h"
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

int STextField::ImportText(VMapText& text, int32_t index, int flag) {
    if (!autoFormat) ThrowError(kErrInternal, 0);
    return autoFormat(text, *field, index, flag, 1);
}
