// The script runner of the main menu's document commands.
#pragma once

// Fills the menus' registration: titles and prompts (code 11), states
// (code 12) and actions (code 10, with the document as "Document" and the
// failing source line added to an error's text).
void RegisterMenuScripts();
