// The registered script side of forms, and the values it hands over.
#include "docmodel/FormScript.h"

#include "core/PictureData.h"
#include "database/documents/Doc.h"

namespace {
// Keeps the one script host pointer of the program, and the lifetimes of the values handed to
// scripts. A holder deletes itself at its last release and takes the document along only if it
// owns it.
FormScriptHost* gHost = nullptr;
}  // namespace

FormScriptHost* SetFormScriptHost(FormScriptHost* host) {
    FormScriptHost* old = gHost;
    gHost = host;
    return old;
}

FormScriptHost* GetFormScriptHost() { return gHost; }

void FormDocHolder::Release() {
    if (--references == 0) delete this;
}

FormDocHolder::~FormDocHolder() {
    if (own) delete document;
}

FormScriptValue::~FormScriptValue() { SetPicture(nullptr); }

void FormScriptValue::Reset() {
    defined = isInt = isBool = isList = false;
    intValue = boolValue = 0;
    text.clear();
    SetPicture(nullptr);
    field = nullptr;
    documents.Clear();
}

// The new picture is referenced before the old one is released, so setting the same picture again
// cannot destroy it.
void FormScriptValue::SetPicture(PictureData* data) {
    if (data) data->AddRef();
    if (picture) picture->Release();
    picture = data;
}
