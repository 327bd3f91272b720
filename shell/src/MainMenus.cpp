// MainMenus: the main window's menu with one item per menu document of the database (area 1003), rebuilt when
// those documents change, and the scripts they run.
#include "shell/MainMenus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/fields/FieldTypes.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "shell/MainWindow.h"
#include "shell/ToolBars.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScreenDoc.h"
#include "gui/CommandIds.h"

namespace {

// Turns the menu documents of the database into items of the main menu and runs them. Each
// document takes an entry of DocCommandTable, and the entry's position plus kDocCommandBase is its
// command number, which menu, prompt, picture and toolbar buttons share. Rebuild removes the items
// and adds them again from a search, while MenuUpdate passes on single changes. Removing an item
// parks its toolbar buttons under the document number, and adding the document again brings them
// back. ExecCommand and QueryCommand look up the entry by command and call the hooks set in
// GetShellCommands and GetMenuScripts.
constexpr int kMenuEnabled = 1;
constexpr int kDefaultPopup = 2;
constexpr uint16_t kFieldName = 1, kFieldTarget = 3, kFieldPrompt = 4, kFieldPicture = 5, kFieldHelp = 6, kFieldPopup = 7,
                   kFieldPriority = 8, kFieldStateCode = 12;

MainMenus* gMainMenus = nullptr;

// A missing field and an empty one both give an empty string; present tells them apart. Text is
// cut at 511 characters.
std::string FieldText(Doc& doc, uint16_t number, bool* present = nullptr) {
    TavrixField* field = doc.FindField(kStringFieldType, number);
    if (present) *present = field != nullptr;
    if (!field) return {};
    char text[512];
    field->GetText(text, sizeof text);
    text[sizeof text - 1] = 0;
    return text;
}

// Gives 0 for a field that is missing or does not start with a number.
int FieldNumber(Doc& doc, uint16_t number) { return atoi(FieldText(doc, number).c_str()); }

// The toolbar picture of a menu document: the picture that begins its text
// field 5, drawn at the button picture size; null when it has none.
HBITMAP MenuPicture(ScreenDoc& doc, ToolBars& toolbars) {
    auto* text = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kFieldPicture));
    auto* picture = text ? dynamic_cast<ScrObjPict*>(text->ObjectAt(0)) : nullptr;
    if (!picture) return nullptr;
    int width = 0, height = 0;
    toolbars.CellSize(&width, &height);
    if (width <= 0 || height <= 0) return nullptr;
    HDC screen = GetDC(nullptr);
    // Made from the screen's context, since a bitmap made from a new memory context would be
    // monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !dc) {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    picture->DrawPicture(dc, width, height);
    // The bitmap is taken out of the context before that is deleted; it passes to the caller,
    // while the context ends here.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

int MenuNumberOf(int command) {
    const std::vector<DocCommandEntry>& table = DocCommandTable();
    // A command below the base wraps to a huge index, so the one comparison below rejects both
    // ends.
    const size_t i = size_t(command - kDocCommandBase);
    return i < table.size() ? table[i].menuNumber : 0;
}

// A button of the command parked under key waits on a toolbar.
bool ButtonWaits(uint32_t key) {
    ToolBarOwner* owner = MainToolBarOwner();
    for (ToolBarDef* t = owner ? owner->toolbars : nullptr; t; t = t->next)
        for (uint32_t k : t->keys)
            if (k == key) return true;
    return false;
}

// The toolbars count the document commands through the table.
void PublishCount() {
    DocumentCommands& docs = GetDocumentCommands();
    docs.count = int(DocCommandTable().size());
    docs.menuNumber = MenuNumberOf;
}

}  // namespace

// Positions are command numbers, so removing a document only sets menuDocument to 0; erasing the
// entry would renumber the commands after it.
std::vector<DocCommandEntry>& DocCommandTable() {
    static std::vector<DocCommandEntry> table;
    return table;
}

MenuScripts& GetMenuScripts() {
    static MenuScripts scripts;
    return scripts;
}

MainMenus* TheMainMenus() { return gMainMenus; }

void RebuildMainMenus() {
    if (gMainMenus) gMainMenus->Rebuild();
}

int MenuUpdate::OnUpdate(uint32_t number, uint16_t area, Fields**) {
    if (area == kMenuDocumentArea && number) menus->UpdateDocumentItem(number);
    return 0;
}

MainMenus::MainMenus() : MenuCfg(kTemplate) {
    gMainMenus = this;
    PublishCount();
}

MainMenus::~MainMenus() {
    // Cleared only while it still points here, so a newer object stays registered.
    if (gMainMenus == this) gMainMenus = nullptr;
}

// Drops only the cache's share: a caller still holding the pointer keeps its document.
void MainMenus::DropCached(uint32_t number) {
    cache.erase(std::remove_if(cache.begin(), cache.end(), [number](const DocDescr& d) { return d.number == number; }),
                cache.end());
}

std::shared_ptr<ScreenDoc> MainMenus::GetMenuDocument(uint32_t number) {
    for (const DocDescr& d : cache)
        if (d.number == number) return d.document;
    auto doc = std::make_shared<ScreenDoc>(AppDataBase());
    // Read before it is cached, so a document that fails to read leaves no entry behind.
    doc->Read(number);
    cache.push_back(DocDescr{number, doc});
    return doc;
}

void MainMenus::Rebuild() {
    // Building the handle after the template calls back here.
    if (rebuilding) return;
    rebuilding = 1;
    cache.clear();
    std::vector<DocCommandEntry>& table = DocCommandTable();
    // The items go first, which frees their entries and parks their buttons; AddDocumentItem then
    // fills the entries again and fetches the buttons back.
    for (size_t i = table.size(); i-- > 0;)
        if (table[i].menuDocument) RemoveDocumentItem(table[i].menuDocument);
    ToolBars* toolbars = TheToolBars();
    if (toolbars) toolbars->PurgePictures();
    try {
        if (DataBase* base = AppDataBase()) {
            DocArray found;
            Template menus(kMenuDocumentArea);
            menus.SearchByTemplate(found, base, nullptr, nullptr, nullptr);
            for (int32_t i = 0; i < found.Count(); ++i) {
                try {
                    AddDocumentItem(found.GetAt(uint32_t(i)));
                } catch (...) {
                    // A menu document that cannot be read is not on the menu.
                }
            }
        }
        if (toolbars) toolbars->ResetOnIdle(1);
    } catch (...) {
        // Menus that cannot be built keep the ones they had.
    }
    rebuilding = 0;
}

// Adds the item of one document, or sets it up again under the same command if it already has an
// entry. A document without a name field, or one the title script answers with kNoItem, is passed
// over.
void MainMenus::AddDocumentItem(uint32_t number) {
    std::shared_ptr<ScreenDoc> doc = GetMenuDocument(number);
    bool named = false;
    std::string name = FieldText(*doc, kFieldName, &named);
    if (!named) return;
    TavrixField* link = doc->FindField(kLinkFieldType, kFieldTarget);
    const uint32_t target = link ? link->GetValue() : 0;
    std::string title, prompt;
    if (MenuScripts& scripts = GetMenuScripts(); scripts.title) {
        if (scripts.title(*doc, &title, &prompt) == MenuScripts::kNoItem) return;
    }
    std::vector<DocCommandEntry>& table = DocCommandTable();
    // Looks for the document's own entry, then for a free one, and only then grows the table. With
    // documents 5, 0 and 9 in it, 9 keeps index 2 and a new 7 takes index 1.
    size_t i = 0;
    while (i < table.size() && table[i].menuDocument != number) ++i;
    if (i == table.size()) {
        i = 0;
        while (i < table.size() && table[i].menuDocument) ++i;
        if (i == table.size()) {
            // Prompts 200 + i must stay below the error texts from 600 on.
            if (table.size() >= size_t(kMaxDocCommands)) return;
            table.emplace_back();
            PublishCount();
        }
    }
    // The reference is taken after the table has grown, since growing may move the entries.
    DocCommandEntry& entry = table[i];
    entry.menuDocument = number;
    entry.target = target;
    const int command = kDocCommandBase + int(i);
    if (title.empty()) title = name;
    if (title.empty()) return;
    int popup = FieldNumber(*doc, kFieldPopup);
    // Without a popup number in field 7, the item goes to the end of popup 2.
    const int atEnd = popup == 0;
    if (!popup) popup = kDefaultPopup;
    InsertItem(popup, command, title.c_str(), atEnd);
    // Kept because RemoveDocumentItem needs the popup to delete the item from.
    entry.menuNumber = popup;
    entry.startPriority = FieldNumber(*doc, kFieldPriority);
    entry.helpTopic = FieldNumber(*doc, kFieldHelp);
    entry.hasStateCode = doc->FindField(kBinFieldType, kFieldStateCode) ? 1 : 0;
    // A prompt from the title script takes precedence over the one in field 4.
    if (prompt.empty()) prompt = FieldText(*doc, kFieldPrompt);
    if (!prompt.empty()) SetStringOverride(command, prompt.c_str());
    ToolBars* toolbars = TheToolBars();
    if (!toolbars) return;
    if (HBITMAP picture = MenuPicture(*doc, *toolbars)) toolbars->AddPicture(picture, command, number);
    // The command returns to the places where its parked buttons wait.
    if (ButtonWaits(number)) toolbars->ReplaceInToolbars(command, number, popup);
}

void MainMenus::RemoveDocumentItem(uint32_t number) {
    std::vector<DocCommandEntry>& table = DocCommandTable();
    for (size_t i = 0; i < table.size(); ++i) {
        DocCommandEntry& entry = table[i];
        if (entry.menuDocument != number) continue;
        // Frees the entry for another document; its popup number stays readable for the deletion
        // below.
        entry.menuDocument = 0;
        const int command = kDocCommandBase + int(i);
        DeleteItem(entry.menuNumber, command);
        RemoveStringOverride(command);
        if (ToolBars* toolbars = TheToolBars()) toolbars->ParkCommand(command, number);
    }
    DropCached(number);
}

void MainMenus::UpdateDocumentItem(uint32_t number) {
    if (!handle) return;
    // The cached copy has to go first, or the item would be built from the document's old content.
    DropCached(number);
    try {
        AddDocumentItem(number);
    } catch (const Error&) {
        // A document that can no longer be read loses its item.
        RemoveDocumentItem(number);
    }
}

// Returns 1 for a command within the table, even when running it failed, and 0 for others. A
// target document takes precedence over the script.
int MainMenus::ExecCommand(int command) {
    std::vector<DocCommandEntry>& table = DocCommandTable();
    const size_t i = size_t(command - kDocCommandBase);
    if (command < kDocCommandBase || i >= table.size()) return 0;
    // A copy, so the entry stays the same if a call below changes the table.
    const DocCommandEntry entry = table[i];
    try {
        ShellCommands& commands = GetShellCommands();
        if (entry.target) {
            // Freed here if reading fails; release hands it to the hook that shows it.
            auto doc = std::make_unique<ScreenDoc>(AppDataBase());
            doc->Read(entry.target);
            if (doc->Area() == kHelpTopicArea && commands.showHelpDocument)
                commands.showHelpDocument(doc.release());
            else if (commands.openDocument)
                commands.openDocument(doc.release(), GetKeyState(VK_SHIFT) < 0);
        } else if (entry.menuDocument && GetMenuScripts().execute) {
            // The shared pointer keeps the document alive while its script runs, even if the cache
            // drops it meanwhile.
            std::shared_ptr<ScreenDoc> doc = GetMenuDocument(entry.menuDocument);
            GetMenuScripts().execute(*doc);
        }
    } catch (const Error& error) {
        Shell().ShowError(error);
    } catch (...) {
        // Not an Error: the command ends with nothing to show.
    }
    return 1;
}

int MainMenus::QueryCommand(int command, int* state) {
    switch (command) {
    case cmd::kMenuFile:
    case cmd::kMenuSearch:
    case cmd::kMenuTools:
    case cmd::kMenuWindow:
    // The popups themselves are enabled here, though the result 0 does not claim the command.
    case cmd::kMenuHelp: *state |= kMenuEnabled; return 0;
    default: break;
    }
    std::vector<DocCommandEntry>& table = DocCommandTable();
    const size_t i = size_t(command - kDocCommandBase);
    if (command < kDocCommandBase || i >= table.size()) return 0;
    const DocCommandEntry entry = table[i];
    int enabled = 1;
    // The state script is asked only when the document has field 12; other entries count as
    // enabled.
    if (entry.menuDocument && entry.hasStateCode && GetMenuScripts().state) {
        try {
            std::shared_ptr<ScreenDoc> doc = GetMenuDocument(entry.menuDocument);
            enabled = GetMenuScripts().state(*doc);
        } catch (...) {
            // A script that fails leaves its command enabled.
            enabled = 1;
        }
    }
    if (enabled) *state |= kMenuEnabled;
    return 1;
}

int MainMenus::HelpTopic(int command) {
    const std::vector<DocCommandEntry>& table = DocCommandTable();
    const size_t i = size_t(command - kDocCommandBase);
    if (command >= kDocCommandBase && i < table.size() && table[i].menuDocument) return table[i].helpTopic;
    // The eleven window list commands share the topic of the first.
    if (command >= cmd::kWindowListFirst && command <= cmd::kWindowListFirst + 10) return cmd::kWindowListFirst;
    // Below 61440 (0xF000), where the system commands begin, a command serves as its own topic
    // number.
    if (command < 61440) return command;
    switch (command) {
    case 61440: return 17;  // SC_SIZE
    case 61456: return 14;  // SC_MOVE
    case 61472: return 12;  // SC_MINIMIZE
    case 61488: return 11;  // SC_MAXIMIZE
    case 61504: return 15;  // SC_NEXTWINDOW
    case 61520: return 16;  // SC_PREVWINDOW
    case 61536: return 10;  // SC_CLOSE
    case 61728: return 13;  // SC_RESTORE
    case 61736: return 19;
    case 61744: return 18;  // SC_TASKLIST
    default: return 0;
    }
}

// Picks the target with the highest priority that can be read and is not a help topic. With
// priorities 2, 5 and 2, where 5 cannot be read, the first 2 is returned and unreadable receives
// the target of the 5. The result is 0 when nothing qualifies.
uint32_t MainMenus::StartDocument(uint32_t* unreadable) {
    int32_t best = -1, unreadableBest = -1;
    uint32_t candidate = 0;
    if (unreadable) *unreadable = 0;
    for (const DocCommandEntry& entry : DocCommandTable()) {
        // Starting from -1 lets priority 0 qualify but no negative one; on a tie the earlier entry
        // stays.
        if (!entry.menuDocument || entry.startPriority <= best || !entry.target) continue;
        try {
            ScreenDoc doc(AppDataBase());
            doc.Read(entry.target);
            if (doc.Area() == kHelpTopicArea) continue;
        } catch (...) {
            if (unreadable && entry.startPriority > unreadableBest) {
                *unreadable = entry.target;
                // Kept apart from best, so an unreadable document does not shut out readable ones
                // of lower priority.
                unreadableBest = entry.startPriority;
            }
            continue;
        }
        candidate = entry.target;
        best = entry.startPriority;
    }
    return candidate;
}
