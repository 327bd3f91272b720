// The code of menu documents: code 11 gives a command's title and prompt,
// code 12 its state, code 10 runs it with the document as "Document".
#include "MenuScriptRunner.h"

#include <memory>
#include <string>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "script/DocumentRunner.h"
#include "script/ErrorContext.h"
#include "script/GlobalVars.h"
#include "script/Vars.h"
#include "shell/MainMenus.h"

namespace {

constexpr uint16_t kActionCode = 10, kTitleCode = 11, kStateCode = 12;

// A fresh variables object for one run, released however the run ends.
struct FreshScope {
    FreshScope() = default;
    FreshScope(const FreshScope&) = delete;
    FreshScope& operator=(const FreshScope&) = delete;
    ~FreshScope() { scope->Release(); }
    Vars* scope = new Vars();
};

// The run's "Prompt" variable as text, "" when it holds none.
std::string PromptOf(KeptRun& run, Vars* thisObj) {
    for (Vars* scope : {run.program ? run.program->Globals() : nullptr, thisObj}) {
        if (!scope) continue;
        const int32_t id = scope->FindMember("Prompt", false);
        if (id < 0 || uint32_t(id) >= scope->Count()) continue;
        try {
            std::unique_ptr<char, FreeDeleter> text(scope->At(uint32_t(id)).ToString(run.executor.get()));
            if (text && *text) return text.get();
        } catch (const Error&) {
            // An item whose text cannot be made keeps the menu's text.
        }
    }
    return {};
}

MenuScripts::Title RunTitle(Doc& document, std::string* title, std::string* prompt) {
    FreshScope self;
    KeptRun run;
    Val result;
    RunDocumentCode(document, kTitleCode, result, self.scope, nullptr, GetGlobalScope(), nullptr, 0, &run);
    if (result.Tag() == kTagBool) return result.Int() ? MenuScripts::kNoText : MenuScripts::kNoItem;
    if (result.IsUndefined()) return MenuScripts::kNoText;
    std::unique_ptr<char, FreeDeleter> text;
    try {
        text.reset(result.ToString(run.executor.get()));
    } catch (const Error&) {
        // A result that cannot be made a text keeps the menu's text.
    }
    if (text && !*text) return MenuScripts::kNoText;
    if (text) *title = text.get();
    *prompt = PromptOf(run, self.scope);
    return title->empty() && prompt->empty() ? MenuScripts::kNoText : MenuScripts::kText;
}

int RunState(Doc& document) {
    try {
        FreshScope self;
        Val result;
        RunDocumentCode(document, kStateCode, result, self.scope, nullptr, GetGlobalScope(), nullptr, 0);
        int32_t on;
        if (result.GetBool(on) && !on) return 0;
    } catch (...) {
        // A state script that fails leaves the item enabled.
    }
    return 1;
}

void RunAction(Doc& document) {
    Val result;
    RunDocumentScript(document, kActionCode, result, AddScriptErrorContext, GetGlobalScope());
}

}  // namespace

void RegisterMenuScripts() {
    MenuScripts& scripts = GetMenuScripts();
    scripts.title = RunTitle;
    scripts.state = RunState;
    scripts.execute = RunAction;
}
