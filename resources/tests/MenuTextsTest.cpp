// Every item of every menu resource of the product's libraries has its menu
// text (string id + 1000) in the language library, and the list commands
// their tool tips, so that no menu shows a row without text.
#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/modules.h"
#include "platform/resources.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A script with the command names it takes from the ids header written as
// their numbers, as the resource compiler reads them.
std::string ReadScript(const char* name) {
    const std::string folder = TAVRIX_RESOURCE_SCRIPTS;
    std::map<std::string, std::string> ids;
    std::istringstream header(ReadFile(folder + "/../gui/include/gui/CommandIds.h"));
    for (std::string name, equals, value; header >> name;) {
        if (name.size() < 2 || name[0] != 'k') continue;
        if (header >> equals >> value && equals == "=") ids[name] = value.substr(0, value.find(','));
    }
    const std::string text = ReadFile(folder + "/" + name);
    std::string out;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && word(text[end])) ++end;
        if (end == at) {
            out += text[at++];
            continue;
        }
        const std::string token = text.substr(at, end - at);
        auto id = ids.find(token);
        out += id != ids.end() ? id->second : token;
        at = end;
    }
    return out;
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
                EXPECT_FALSE(Text(language, id + 1000).empty())
                    << script << " menu " << menu << " item " << id;
            }
        }
    }
    EXPECT_GE(menus, 20);
    // The list's context menu 103 and the texts of its commands.
    const std::map<int, std::set<int>> tavi = MenuItems(ReadScript("tavi32.rc"));
    ASSERT_TRUE(tavi.count(103));
    EXPECT_EQ(tavi.at(103), (std::set<int>{2211, 2352, 2377, 2601, 2602, 2606, 2607, 2616, 2703, 2706, 2770, 2771,
                                           2772, 2935, 2936}));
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

// The palette groups of the toolbar customisation (type 25 ids 10-16) and
// the shipped shortcuts (record 1012 of the default configuration 60/2).
std::set<int> PaletteCommands(const std::string& script) {
    std::set<int> commands;
    for (int id = 10; id <= 16; ++id) {
        const std::string head = "25 " + std::to_string(id) + " { WORD ";
        const size_t at = script.find(head);
        if (at == std::string::npos) continue;
        std::istringstream words(script.substr(at + head.size(), script.find('}', at) - at - head.size()));
        for (int n; words >> n;)
            if (n) commands.insert(n);
    }
    return commands;
}

std::set<int> ShortcutCommands(HMODULE library) {
    std::set<int> commands;
    HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(60));
    if (!found) return commands;
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(library, found)));
    const size_t size = SizeofResource(library, found);
    auto u16 = [&](size_t at) { return int(data[at] | data[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    for (size_t at = 4; at + 8 <= size;) {
        const uint32_t length = u32(at);
        if (length < 8 || at + length > size) break;
        if (u16(at + 4) == 1012)
            for (uint32_t i = 0, n = u32(at + 8); i < n && at + 12 + 6 * (i + 1) <= at + length; ++i)
                commands.insert(u16(at + 12 + 6 * i));
        at += length;
    }
    return commands;
}

// Every command with a menu text is within a user's reach: in a menu, on a
// palette of the toolbar customisation or on a shipped key. The main menu
// bar holds the file, folder and window commands of the document windows.
TEST(MenuTexts, EveryCommandIsInAMenuOnAPaletteOrOnAKey) {
    HMODULE language = LoadLibraryA("taveng32.dll");
    HMODULE tavi = LoadLibraryA("TAVI32.DLL");
    ASSERT_NE(language, nullptr);
    ASSERT_NE(tavi, nullptr);
    const std::string script = ReadScript("tavi32.rc");
    std::set<int> reached;
    for (const char* name : {"tavi32.rc", "qzm32.rc"})
        for (const auto& [menu, items] : MenuItems(ReadScript(name))) reached.insert(items.begin(), items.end());
    const std::set<int> palette = PaletteCommands(script), keys = ShortcutCommands(tavi);
    reached.insert(palette.begin(), palette.end());
    reached.insert(keys.begin(), keys.end());
    // Left out on purpose: the preview's page moves are buttons of the
    // preview's own toolbar, which is not customised.
    const std::set<int> apart{2962, 2963};
    int commands = 0;
    for (int id = 2101; id < 3000; ++id) {
        if (id % 100 == 0 || Text(language, id + 1000).empty()) continue;
        ++commands;
        if (apart.count(id)) continue;
        EXPECT_TRUE(reached.count(id)) << id << " " << Text(language, id + 1000);
    }
    EXPECT_GE(commands, 100);
    EXPECT_TRUE(keys.count(2603));  // Backspace and Alt+Left
    EXPECT_TRUE(keys.count(0xF040) && keys.count(0xF050));  // Ctrl+Tab, Ctrl+Shift+Tab
    const std::map<int, std::set<int>> menus = MenuItems(script);
    ASSERT_TRUE(menus.count(1));
    for (int id : {2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2212, 2222, 2613, 2615, 2616, 2617,
                   2404, 2967, 2603})
        EXPECT_TRUE(menus.at(1).count(id)) << id;
    for (int menu : {119, 121}) EXPECT_TRUE(menus.at(menu).count(2356)) << menu;
    EXPECT_EQ(Text(language, 3600), "F&olders");
    FreeLibrary(tavi);
    FreeLibrary(language);
}

}  // namespace
