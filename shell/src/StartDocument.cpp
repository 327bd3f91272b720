// OpenStartDocument: opens the target of the menu document with the highest start priority.
#include "StartDocument.h"

#include "core/Error.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

uint32_t StartDocumentNumber(uint32_t* unreadable) {
    if (unreadable) *unreadable = 0;
    MainMenus* menus = TheMainMenus();
    if (!menus) return 0;
    // The table is filled when the menu handle is first built.
    menus->GetHandle();
    return menus->StartDocument(unreadable);
}

void OpenStartDocument() {
    auto open = GetShellCommands().openDocumentNumber;
    if (!open) return;
    try {
        uint32_t unreadable = 0;
        const uint32_t number = StartDocumentNumber(&unreadable);
        // The window follows the children's kept state itself. With none
        // readable, opening the best one shows why it cannot be read.
        if (number) open(number);
        else if (unreadable) open(unreadable);
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}
