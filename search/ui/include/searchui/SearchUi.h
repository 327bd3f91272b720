// Start-up of the search engine's windows: registers what the engine asks
// of them (the spelling settings page).
#pragma once

void RegisterSearchUi();
