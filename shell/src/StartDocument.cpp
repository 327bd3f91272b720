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
        if (!number || !open(number)) return;
        // The first window takes the children's kept state: a fresh
        // desktop shows it maximised.
        MainWindow* main = TheMainWindow();
        if (!main || !main->placement.childrenMaximised || !main->client.handle) return;
        if (HWND child = HWND(SendMessageA(main->client.handle, WM_MDIGETACTIVE, 0, 0)))
            SendMessageA(main->client.handle, WM_MDIMAXIMIZE, WPARAM(child), 0);
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}
