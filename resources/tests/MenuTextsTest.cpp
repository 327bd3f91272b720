// Every item of every menu resource of the product's libraries has its menu
// text (string id + 1000) in the language library, and the list commands
// their tool tips, so that no menu shows a row without text.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/modules.h"
#include "platform/resources.h"

namespace {

std::string ReadScript(const char* name) {
    std::ifstream in(std::string(TAVRIX_RESOURCE_SCRIPTS) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Menu id -> the command ids of its items and popup headers (below 2000 a
// popup id only names the popup of a context menu, which shows no text).
std::map<int, std::set<int>> MenuItems(const std::string& script) {
    std::map<int, std::set<int>> menus;
    std::istringstream words(script);
    std::string word, last;
    int menu = -1;
    while (words >> word) {
        const bool number = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
        if (number && last == "COMMANDMENU") {
            menu = std::stoi(word);
            menus[menu];
        } else if (number && menu >= 0 && (last == "ITEM" || (last == "POPUP" && std::stoi(word) >= 2000))) {
            menus[menu].insert(std::stoi(word));
        } else if (last != "COMMANDMENU" && word != "{" && word != "}" && word != "ITEM" && word != "POPUP" &&
                   word != "SEPARATOR" && !number) {
            menu = word == "COMMANDMENU" ? menu : -1;  // another resource
        }
        last = word;
    }
    return menus;
}

std::string Text(HMODULE library, int id) {
    char text[512] = {};
    LoadStringA(library, static_cast<UINT>(id), text, sizeof text);
    return text;
}

TEST(MenuTexts, EveryItemOfEveryMenuHasItsTextAndTheListCommandsTheirPrompts) {
    HMODULE language = LoadLibraryA("taveng32.dll");
    ASSERT_NE(language, nullptr);
    int menus = 0;
    for (const char* script : {"tavi32.rc", "qzm32.rc"}) {
        for (const auto& [menu, items] : MenuItems(ReadScript(script))) {
            ++menus;
            for (int id : items) {
                EXPECT_FALSE(Text(language, id + 1000).empty()) << script << " menu " << menu << " item " << id;
            }
        }
    }
    EXPECT_GE(menus, 20);
    // The list's context menu 103 and the texts of its commands.
    const std::map<int, std::set<int>> tavi = MenuItems(ReadScript("tavi32.rc"));
    ASSERT_TRUE(tavi.count(103));
    EXPECT_EQ(tavi.at(103), (std::set<int>{2211, 2601, 2602, 2606, 2607, 2703, 2706, 2770, 2771, 2772}));
    struct Command {
        int id;
        const char* menuText;  // null: none of its own
        const char* prompt;
    };
    const Command commands[] = {
        {2211, "Search/&Query", "Display the query arguments for list"},
        {2356, "Open folder contents", "Go to folder containing the bookmark"},
        {2601, nullptr, "Open document by reference"},
        {2602, nullptr, "Open document by reference"},
        {2606, "&Sort", "Setup assortment parameters"},
        {2607, "&Filter", "Specify filter arguments for current query"},
        {2616, "Put in folder", "Place document in folder"},
        {2770, "Union", "Add clipboard contents to list"},
        {2771, "Overlap", "Overlapping of list and clipboard"},
        {2772, "Difference", "Differene between list and clipboard"},
        {2966, "Comment", "Display comment to current bookmark"},
    };
    for (const Command& c : commands) {
        if (c.menuText) {
            EXPECT_EQ(Text(language, c.id + 1000), c.menuText) << c.id;
        }
        EXPECT_EQ(Text(language, c.id), c.prompt) << c.id;
    }
    FreeLibrary(language);
}

}  // namespace
