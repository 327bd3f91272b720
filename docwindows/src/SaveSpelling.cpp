// The spelling check before saving: each pane's viewer checked through the
// spelling dialog, a stop raised as ErrCancel for the save to ask about.
#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "docwindows/SaveDocument.h"
#include "search/SpellStyle.h"
#include "searchui/SpellDialogs.h"
#include "viewer/ViewerSpelling.h"

namespace {

// The spelling dialog's questions, noting whether the user stopped.
class StoppablePrompt : public DialogSpellPrompt {
public:
    Reply Ask(SpellChecker& checker, const char* word, int bandTop, int bandBottom, std::string& replacement) override {
        const Reply reply = DialogSpellPrompt::Ask(checker, word, bandTop, bandBottom, replacement);
        if (reply == Reply::Cancel) stopped = true;
        return reply;
    }
    bool stopped = false;
};

void CheckPaneSpelling(Viewer* pane) {
    if (!pane) return;
    ViewerSpellCheck view(*pane);
    bool stopped = false;
    {
        StoppablePrompt prompt;
        SpellCheckDocument(AppDataBase(), view, prompt);
        stopped = prompt.stopped;
    }
    if (stopped) throw ErrCancel();
}

// Only with the dictionaries of the settings loaded: without them every
// word would be asked about.
int CheckBeforeSaving() { return SpellCheckBeforeSaving() && SpellStyle::DictionariesLoaded(); }

}  // namespace

void RegisterSaveSpelling() {
    SetPaneSpellCheck(CheckPaneSpelling);
    SetSpellBeforeSaving(CheckBeforeSaving);
}
