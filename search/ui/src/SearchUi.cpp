// RegisterSearchUi: the start-up of the search engine's windows, registering the spelling settings page.
#include "searchui/SearchUi.h"

#include "search/SpellStyle.h"
#include "searchui/SpellDialogs.h"

namespace {

Window* MakeSpellPage(Window* parent) { return new SetupSpellDlg(parent); }

}  // namespace

void RegisterSearchUi() { SetSpellPageFactory(MakeSpellPage); }
