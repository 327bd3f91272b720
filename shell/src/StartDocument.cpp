#include "shell/StartDocument.h"

#include "core/Error.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

uint32_t StartDocumentNumber() {
    MainMenus* menus = TheMainMenus();
    if (!menus) return 0;
    // The table is filled when the menu handle is first built.
    menus->GetHandle();
    return menus->StartDocument();
}

void OpenStartDocument() {
    auto open = GetShellCommands().openDocumentNumber;
    if (!open) return;
    try {
        const uint32_t number = StartDocumentNumber();
        // The window follows the children's kept state itself.
        if (number) open(number);
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}
