// "SpellerFun"(text): true when the spelling checker knows the text, or when
// the check passes it over (shorter than 4 characters, or holding a digit,
// '/' or '\').
#include <cstring>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "NativeText.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "search/SpellChecker.h"

namespace {

void SpellerFun(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrCannotCast);
    OwnedText text(args.GetString(0));
    uint32_t length = uint32_t(strlen(text.get()));
    int known = 1;
    if (!SkippedBySpelling(text.get(), length)) {
        SpellChecker checker(AppDataBase());  // fresh: nothing ignored or replaced
        known = checker.IsCorrect(text.get()) == SpellChecker::kKnown;
    }
    ex.PushBool(known);
}

}  // namespace

FuncGlobal spellerFunGlobal("SpellerFun", SpellerFun);
