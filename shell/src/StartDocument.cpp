#include "shell/StartDocument.h"

#include <cstdlib>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/Fields.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

namespace {

constexpr uint16_t kMenuArea = 1003;
constexpr uint16_t kHelpArea = 1100;
constexpr uint16_t kTargetField = 3;
constexpr uint16_t kPriorityField = 8;

int32_t StringNumber(Doc& doc, uint16_t field) {
    TavrixField* f = doc.FieldOfAttribute(field);
    if (!f) return 0;
    char text[64] = "";
    f->GetText(text, sizeof text);
    return int32_t(strtol(text, nullptr, 10));
}

}  // namespace

uint32_t StartDocumentNumber(DataBase* database) {
    if (!database) return 0;
    DocArray menus;
    for (uint32_t v = 0; v < database->VolumeCount(); ++v) {
        try {
            database->GetVolume(v)->CollectAreaDocuments(kMenuArea, menus, nullptr);
        } catch (const Error&) {
            // A volume without menu documents.
        }
    }
    int32_t best = -1;
    uint32_t start = 0;
    for (uint32_t i = 0; i < uint32_t(menus.Count()); ++i) {
        try {
            Doc menu(database);
            menu.Read(menus.GetAt(i));
            const int32_t priority = StringNumber(menu, kPriorityField);
            TavrixField* link = menu.FieldOfAttribute(kTargetField);
            const uint32_t target = link ? link->GetValue() : 0;
            if (priority <= best || !target) continue;
            Doc doc(database);
            doc.Read(target);
            if (doc.Area() == kHelpArea) continue;
            best = priority;
            start = target;
        } catch (const Error&) {
        }
    }
    return start;
}

void OpenStartDocument() {
    auto open = GetShellCommands().openDocumentNumber;
    if (!open) return;
    try {
        uint32_t number = 0;
        if (MainWindow* main = TheMainWindow())
            if (auto* menus = dynamic_cast<MainMenus*>(main->frameMenu)) number = menus->StartDocument();
        if (!number) number = StartDocumentNumber(AppDataBase());
        // The window follows the children's kept state itself.
        if (number) open(number);
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}
