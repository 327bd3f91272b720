// "Clipboard": the formats on the clipboard, a format's data as an input
// stream, and an output stream whose text is handed to whoever pastes
// (delayed rendering). Every member opens and closes the clipboard.
#pragma once

#include "script/ValObj.h"

class ClassGlobal;
extern ClassGlobal ClipboardClass;  // "Clipboard"
extern ClassGlobal FormatsClass;    // "Formats", made only by "Format"

class ClipboardObj : public ValObj {
public:
    enum : int32_t { kIdFormat = 1, kIdGetOutputStream, kIdGetInputStream };
    ClipboardObj();

    // Only the three names: not even "toString" is found.
    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
};
