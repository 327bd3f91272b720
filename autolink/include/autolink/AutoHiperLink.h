// The script class "AutoHiperLink": one automatic linking pass. Scripts
// switch methods on (initProhod), run them over documents (setLinks),
// remove links (deleteLinks) and refine them (positions); releasing the
// object ends the pass.
#pragma once

#include <memory>

#include "autolink/AutoLinker.h"
#include "script/ClassObj.h"
#include "script/GlobalVars.h"
#include "script/ValObj.h"

class DataBase;
class Doc;
class Executor;
class GlobalVars;

class AutoHiperLinkVal : public ValObj {
public:
    static constexpr int32_t kMemberBase = 80;

    AutoHiperLinkVal(DataBase* database, std::unique_ptr<AutoLinker> engine);
    // Finishes the pass.
    ~AutoHiperLinkVal() override;

    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;

    AutoLinker& Engine() { return *engine; }

private:
    DataBase* database;                  // not owned
    std::unique_ptr<AutoLinker> engine;
};

extern ClassGlobal AutoHiperLinkClass;  // "AutoHiperLink"

// Does nothing: a program calls it so that the linker keeps the class and
// its registration.
void LinkAutoHiperLink();

// The document a script "Document" argument holds. Errors: 7002 for any
// other value and for one without a document.
Doc& DocumentArgument(const Val& value);
