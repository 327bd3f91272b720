// The main window's menu (template 1) with one item per menu document of
// the database: documents of area 1003 whose fields give the item's name
// (string field 1), target (link 3), prompt (string 4), help topic (string
// 6), popup (string 7), start priority (string 8), and whose scripts give
// its title (code 11), state (code 12, when binary field 12 exists) and
// action (code 10).
//
// Item i of the process-wide document command table is command 200 + i; its
// menu text is string 1200 + i and its prompt string 200 + i, both set at
// run time. The table outlives rebuilt menus: entries are freed and reused,
// never removed, and it grows by one. It holds at most 400 entries, so the
// prompts never overwrite the strings from 600 on.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/app/Update.h"
#include "gui/MenuCfg.h"

class Doc;
class ScreenDoc;

struct DocCommandEntry {
    uint32_t menuDocument = 0;  // 0: free
    uint32_t target = 0;        // 0: the command runs the menu document's code
    int32_t helpTopic = 0;
    int32_t menuNumber = 0;
    uint32_t hasStateCode = 0;
    int32_t startPriority = 0;
};

constexpr int kDocCommandBase = 200, kMaxDocCommands = 400;
constexpr uint16_t kMenuDocumentArea = 1003, kHelpTopicArea = 1100;

std::vector<DocCommandEntry>& DocCommandTable();

// The script runner of menu documents. Without one a menu document has no
// code: its title and prompt come from its fields, its state is enabled and
// a command without target does nothing.
struct MenuScripts {
    enum Title { kNoItem, kNoText, kText };
    // Code 11: kNoItem for a false result; kText with the title, and the
    // prompt when the script gave one.
    Title (*title)(Doc& document, std::string* title, std::string* prompt) = nullptr;
    // Code 12: 0 only for a result that is false; failures answer 1.
    int (*state)(Doc& document) = nullptr;
    // Code 10 with the document as "Document". Errors: the script's.
    void (*execute)(Doc& document) = nullptr;
};
MenuScripts& GetMenuScripts();

class MainMenus;

// Re-reads a menu document after a change of area 1003.
class MenuUpdate : public Update {
public:
    explicit MenuUpdate(MainMenus* menus) : menus(menus) {}
    int OnUpdate(uint32_t number, uint16_t area, Fields** shared) override;
    MainMenus* menus;
};

class MainMenus : public MenuCfg {
public:
    static constexpr int kTemplate = 1;

    MainMenus();
    ~MainMenus() override;

    void AfterLoad() override { Rebuild(); }
    int HelpTopicOfCommand(int id) override { return HelpTopic(id); }

    // Removes every document item and adds those of the database's menu
    // documents; failures end it quietly.
    void Rebuild();
    void AddDocumentItem(uint32_t number);
    void RemoveDocumentItem(uint32_t number);
    void UpdateDocumentItem(uint32_t number);
    // The cached menu document, read on first use. Errors: the read's.
    std::shared_ptr<ScreenDoc> GetMenuDocument(uint32_t number);
    // 1 for a document command (then run), else 0.
    int ExecCommand(int command);
    // 1 for a document command (state set); the popup headers are enabled
    // and answer 0.
    int QueryCommand(int command, int* state);
    // The help topic of a command or system command; 0 none.
    static int HelpTopic(int command);
    // The target with the best start priority that is not a help topic.
    // unreadable (may be null) gets the best target that could not be read.
    uint32_t StartDocument(uint32_t* unreadable = nullptr);

    struct DocDescr {
        uint32_t number;
        std::shared_ptr<ScreenDoc> document;
    };
    std::vector<DocDescr> cache;
    MenuUpdate listener{this};

private:
    void DropCached(uint32_t number);
    int rebuilding = 0;
};

// The menus of the main window (the newest MainMenus), or null.
MainMenus* TheMainMenus();
// Rebuild of the main menus, when there are any.
void RebuildMainMenus();
