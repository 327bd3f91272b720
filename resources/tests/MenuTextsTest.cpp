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
#include "Script.h"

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

// ---- Reachability: a command a user can reach without setting anything up

// The application's commands (2100-2999 with a menu text), the list the
// program's handlers serve; popup headers among them are reached as popups.
const int kCommands[] = {
    2100, 2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2200, 2204, 2210, 2211, 2212, 2220, 2222, 2230,
    2232, 2300, 2301, 2302, 2303, 2304, 2308, 2320, 2321, 2325, 2326, 2327, 2328, 2352, 2353, 2355, 2356, 2362, 2364,
    2365, 2367, 2369, 2371, 2373, 2375, 2377, 2379, 2380, 2381, 2390, 2392, 2400, 2401, 2402, 2403, 2404, 2405, 2406,
    2500, 2501, 2503, 2504, 2510, 2549, 2603, 2605, 2606, 2607, 2610, 2613, 2614, 2615, 2616, 2617, 2618, 2700, 2701,
    2702, 2703, 2704, 2705, 2706, 2710, 2712, 2713, 2714, 2715, 2720, 2721, 2725, 2731, 2732, 2740, 2741, 2742, 2743,
    2744, 2745, 2746, 2747, 2748, 2749, 2750, 2751, 2752, 2753, 2770, 2771, 2772, 2900, 2901, 2902, 2903, 2904, 2905,
    2906, 2907, 2908, 2909, 2910, 2911, 2912, 2913, 2920, 2930, 2931, 2935, 2936, 2962, 2963, 2966, 2967};

// Commands of the list that no window handles yet and that have no menu
// text: nothing to reach. Each must stay without its text until it is
// handled and placed.
const std::set<int> kNotHandled = {2364, 2367, 2369, 2371, 2373, 2375, 2379, 2380, 2390, 2392, 2913};
// Popup headers (their numbers end in 00, and two more): reached as popups
// where a menu shows them, otherwise nothing.
bool IsPopupHeader(int id) { return id % 100 == 0 || id == 2204 || id == 2741; }

// The menu templates (type 26) the program's code loads, and where.
const std::map<int, const char*> kLoadedMenus = {
    {1, "the main menu (shell MainMenus)"},
    {101, "viewer text, reading"}, {102, "viewer text, editing"}, {103, "document list"},
    {104, "viewer picture or text, reading"}, {105, "viewer picture, editing"}, {106, "structure dialog fields"},
    {107, "folders list"}, {108, "link lists"}, {110, "viewer text, edit mode 1"}, {111, "search card attributes"},
    {112, "database setup"}, {113, "database setup, copy"}, {114, "document grids"}, {115, "structure dialog areas"},
    {116, "headings"}, {117, "link panel"}, {119, "bookmarks"}, {120, "query text combo"}, {121, "bookmarks in a folder"},
    {122, "embedded-list link lists"}, {123, "query text edit"}, {126, "screen tables"}, {127, "viewer text objects"},
    {128, "viewer pictures in text"}, {129, "viewer text, edit mode 2"}, {200, "edit fields"}, {201, "toolbars"}};

struct Reach {
    std::set<int> commands;       // in a loaded menu, on the default toolbar or on a key
    std::set<int> keys;           // on a shipped key
    std::set<int> unloadedMenus;  // menu templates no code loads
};

uint32_t U16(const std::vector<uint8_t>& d, size_t at) { return at + 2 <= d.size() ? d[at] | d[at + 1] << 8 : 0; }
uint32_t U32(const std::vector<uint8_t>& d, size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }

// The default toolbar (record 1011 of the default configuration 60/2): the
// items and combos of the toolbars shown at a first start; and the shipped
// keys (record 1012).
void DefaultToolbarAndKeys(const std::vector<uint8_t>& d, Reach& out) {
    for (size_t at = 4; at + 8 <= d.size();) {
        const uint32_t length = U32(d, at);
        if (length < 8 || at + length > d.size()) break;
        const size_t end = at + length;
        if (U16(d, at + 4) == 1012) {
            for (uint32_t i = 0, n = U32(d, at + 8); i < n && at + 12 + 6 * (i + 1) <= end; ++i)
                out.keys.insert(int(U16(d, at + 12 + 6 * i)));
        } else if (U16(d, at + 4) == 1011) {
            size_t p = at + 10;  // past the layout version
            while (p + 2 <= end && U16(d, p) != 0xFFFF) {
                const bool visible = U16(d, p) & 0x8000;
                p += 6;
                p += 2 + U16(d, p);  // the name
                const uint32_t count = U16(d, p);
                p += 2;
                uint32_t placeholders = 0;
                for (uint32_t i = 0; i < count; ++i, p += 2) {
                    const uint32_t item = U16(d, p);
                    if (item == 0xFFFF) ++placeholders;
                    else if (item < 0xFFFE && visible) out.commands.insert(int(item & 0x0FFF));
                }
                for (uint32_t i = 0; i < placeholders; ++i, p += 4)
                    if (visible) out.commands.insert(int(U32(d, p)));
            }
        }
        at = end;
    }
}

// What a script of the main resource library puts within a user's reach.
Reach Reachable(const std::string& script) {
    std::vector<rescomp::Resource> resources;
    rescomp::ParseScript(script, "tavi32.rc", TAVRIX_RESOURCE_SCRIPTS, resources);
    Reach reach;
    for (const rescomp::Resource& r : resources) {
        if (r.type == 26 && r.name.empty()) {
            if (!kLoadedMenus.count(r.id)) {
                reach.unloadedMenus.insert(r.id);
                continue;
            }
            for (size_t at = 0; at + 4 <= r.data.size(); at += 4)
                if (!(U16(r.data, at + 2) & 0x800)) reach.commands.insert(int(U16(r.data, at)));
        } else if (r.type == 60 && r.id == 2) {
            DefaultToolbarAndKeys(r.data, reach);
        }
    }
    reach.commands.insert(reach.keys.begin(), reach.keys.end());
    return reach;
}

// The commands of the list that reach leaves out. Left out on purpose: the
// preview's page moves are buttons of the preview's own toolbar, which is
// not customised.
std::set<int> Unreached(const Reach& reach) {
    std::set<int> missing;
    for (int id : kCommands)
        if (id != 2962 && id != 2963 && !kNotHandled.count(id) && !IsPopupHeader(id) && !reach.commands.count(id))
            missing.insert(id);
    return missing;
}

// script with every "ITEM id" of its menus removed.
std::string WithoutItem(std::string script, int id) {
    const std::string item = "ITEM " + std::to_string(id) + " ";
    for (size_t at; (at = script.find(item)) != std::string::npos;) script.erase(at, item.size());
    return script;
}

std::string Replaced(std::string script, const std::string& from, const std::string& to) {
    const size_t at = script.find(from);
    if (at == std::string::npos) return "";
    return script.replace(at, from.size(), to);
}

// Every command is within a user's reach as shipped: in a menu the program
// loads, on the default toolbar or on a shipped key; a palette of the
// toolbar customisation, a menu no code loads, or nothing at all is no
// reach. The main menu bar holds the file, folder and window commands of
// the document windows.
TEST(MenuTexts, EveryCommandIsInALoadedMenuOnTheDefaultToolbarOrOnAKey) {
    HMODULE language = LoadLibraryA("taveng32.dll");
    ASSERT_NE(language, nullptr);
    const std::string script = ReadScript("tavi32.rc");
    const Reach shipped = Reachable(script);
    EXPECT_EQ(Unreached(shipped), std::set<int>{});
    EXPECT_EQ(shipped.unloadedMenus, std::set<int>{});
    for (int id : kCommands) {
        if (IsPopupHeader(id)) continue;
        EXPECT_NE(Text(language, id + 1000).empty(), !kNotHandled.count(id)) << id;
    }
    for (const auto& [menu, where] : kLoadedMenus) EXPECT_TRUE(MenuItems(script).count(menu)) << menu << " " << where;

    // Command 2110 (printer setup) is reached by the main menu alone; each
    // way of hiding it is seen.
    ASSERT_EQ(Unreached(Reachable(WithoutItem(script, 2110))), std::set<int>{2110});
    const struct {
        const char* change;
        std::string script;
    } hidden[] = {
        {"on a palette of the customisation only",
         Replaced(WithoutItem(script, 2110), "25 16 { WORD 0 }", "25 16 { WORD 2110 0 }")},
        {"in a menu no code loads",
         Replaced(WithoutItem(script, 2110), "COMMANDMENU 201 ", "COMMANDMENU 250 { POPUP 250 { ITEM 2110 } }\nCOMMANDMENU 201 ")},
        {"nowhere", WithoutItem(script, 2110)},
        {"on a toolbar hidden at the start",
         Replaced(WithoutItem(script, 2110), "WORD 0x8001 0 1 16", "WORD 0x0001 0 1 16")},
    };
    for (const auto& h : hidden) {
        ASSERT_FALSE(h.script.empty()) << h.change;
        EXPECT_TRUE(Unreached(Reachable(h.script)).count(2110)) << h.change;
    }
    // On the default toolbar or on a key it is reached again.
    const std::string onToolbar = Replaced(Replaced(WithoutItem(script, 2110), "WORD 8 2401 2406", "WORD 9 2110 2401 2406"),
                                           "DWORD 118 WORD 1011", "DWORD 120 WORD 1011");
    EXPECT_EQ(Unreached(Reachable(onToolbar)), std::set<int>{});
    const std::string onKey =
        Replaced(Replaced(Replaced(WithoutItem(script, 2110), "DWORD 15", "DWORD 16"), "2713 114 0", "2713 114 0  2110 115 0"),
                 "DWORD 102 WORD 1012", "DWORD 108 WORD 1012");
    EXPECT_EQ(Unreached(Reachable(onKey)), std::set<int>{});
    EXPECT_TRUE(Reachable(onToolbar).keys.count(2603));  // the records after the changed one still read

    EXPECT_TRUE(shipped.keys.count(2603));                                  // Backspace and Alt+Left
    EXPECT_TRUE(shipped.keys.count(0xF040) && shipped.keys.count(0xF050));  // Ctrl+Tab, Ctrl+Shift+Tab
    const std::map<int, std::set<int>> menus = MenuItems(script);
    ASSERT_TRUE(menus.count(1));
    for (int id : {2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2212, 2222, 2613, 2615, 2616, 2617,
                   2404, 2967, 2603})
        EXPECT_TRUE(menus.at(1).count(id)) << id;
    for (int menu : {119, 121}) EXPECT_TRUE(menus.at(menu).count(2356)) << menu;
    EXPECT_EQ(Text(language, 3600), "F&olders");
    FreeLibrary(language);
}

}  // namespace
