// "Shell": starts programs, opens documents and URLs, answers whether a
// name can be opened and the user's network name. One instance at a time.
#pragma once

#include "script/ValObj.h"

class ShellObj : public ValObj {
public:
    enum : int32_t { kIdExecute = 1, kIdCanExecute, kIdMachineName };

    // The existing instance with one more reference, or a new one.
    static ValObj* Create();
    ~ShellObj() override;

    // Only the three names: not even "toString" is found.
    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    ShellObj();
};

// Pulls the script classes of this library into a program.
void LinkScriptUiClasses();
// At program end: the scripts' "Application" with what they kept on it, and
// the socket library (its window, then WSACleanup once when it was bound).
void EndScriptUi();
