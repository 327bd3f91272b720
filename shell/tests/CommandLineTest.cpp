// The command line, the folders it names and the per-user configuration
// name, as one table of cases each.
#include <string>

#include "ShellFixture.h"
#include "platform/registry.h"

namespace shell_test {
namespace {

// Checks how a command line turns into options and folders, how a user name turns into a
// configuration file name, and how the test registry answers. The cases work through files in the
// fixture's folder: registry.ini and win.ini are written first, then the calls under test read
// them. Options() and the two folder objects outlive a parse, so the loop resets them for each
// row.
class CommandLineTest : public ShellTest {};

std::string Folder(FolderName& f) { return f.IsSet() ? f.Folder() : "(unset)"; }

TEST_F(CommandLineTest, OptionsAndFolders) {
    // The profile store: a registry key holding only Home, WIN.INI with both.
    folder.Write("registry.ini", "[HKLM\\SOFTWARE\\Tavrix\\office]\nHome=C:\\office\\home\n");
    // Far over the limit, which the exec: rows pin down: 5 + 262 = 267 characters are kept whole,
    // 268 are refused. A refusal leaves the text empty and records just the prefix.
    const std::string longUpdate = "update:" + std::string(300, 'x');
    // A refused profile name counts as not given, so Home comes from WIN.INI. The short g:nowhere,
    // which the registry lacks, gets no such fallback and leaves Home unset.
    const std::string longProfile = "g:" + std::string(300, 'p');
    struct Case {
        std::string line;
        std::string winIni;
        int config, fonts, request;
        // The kept text includes a leading dash and runs to the end of the line with its spaces.
        // In the row with both, exec: replaces update: and the request stays 0. Base is taken in
        // the row where WIN.INI gives no Home.
        std::string update, home, base, refused;
    } cases[] = {
        {"-CONFIG /fonts", "", 1, 1, 0, "", "(unset)", "(unset)", ""},
        {"-/config", "", 1, 0, 0, "", "(unset)", "(unset)", ""},
        {"configx fontsy", "", 0, 0, 0, "", "(unset)", "(unset)", ""},
        {"update:d:\\upd /D /E", "", 0, 0, 1, "update:d:\\upd /D /E", "(unset)", "(unset)", ""},
        {"update:x exec:y", "", 0, 0, 0, "exec:y", "(unset)", "(unset)", ""},
        {"-update:x", "", 0, 0, 1, "-update:x", "(unset)", "(unset)", ""},
        {"UPDATE:a   config", "", 1, 0, 1, "UPDATE:a   config", "(unset)", "(unset)", ""},
        {"g:office", "", 0, 0, 0, "", "C:\\office\\home", "(unset)", ""},
        {"g:office:extra", "[Tavrix]\nHome=C:\\ini\n", 0, 0, 0, "", "C:\\office\\home", "(unset)", ""},
        {"g:nowhere", "[Tavrix]\nHome=C:\\ini\n", 0, 0, 0, "", "(unset)", "(unset)", ""},
        {"", "[Tavrix]\nHome=C:\\home\nBase=C:\\base\n", 0, 0, 0, "", "C:\\home", "(unset)", ""},
        {"", "[Tavrix]\nBase=C:\\base\n", 0, 0, 0, "", "(unset)", "C:\\base", ""},
        // Too long to keep: refused, never cut.
        {longUpdate, "", 0, 0, 0, "", "(unset)", "(unset)", "update:"},
        {"exec:" + std::string(262, 'e'), "", 0, 0, 0, "exec:" + std::string(262, 'e'), "(unset)", "(unset)", ""},
        {"exec:" + std::string(263, 'e'), "", 0, 0, 0, "", "(unset)", "(unset)", "exec:"},
        {longProfile, "[Tavrix]\nHome=C:\\ini\n", 0, 0, 0, "", "C:\\ini", "(unset)", "g:"},
    };
    for (const Case& c : cases) {
        Options() = ProgramOptions{};
        HomeFolder().SetFolder(nullptr);
        DataBaseFolder().SetFolder(nullptr);
        folder.Write("win.ini", c.winIni);
        ParseCommandLine(c.line.c_str());
        const std::string label = c.line.substr(0, 40);
        EXPECT_EQ(Options().config, c.config) << label;
        EXPECT_EQ(Options().fonts, c.fonts) << label;
        EXPECT_EQ(Options().updateRequest, c.request) << label;
        EXPECT_EQ(Options().updateText, c.update) << label;
        EXPECT_EQ(Folder(HomeFolder()), c.home) << label;
        EXPECT_EQ(Folder(DataBaseFolder()), c.base) << label;
        EXPECT_EQ(Options().refused, c.refused) << label;
    }
}

TEST_F(CommandLineTest, PerUserConfigurationNames) {
    struct Case {
        const char* user;
        const char* name;
    } cases[] = {{"Jo.Smith-Ivanov", "Jo_Smith.CFX"},
                 {"ab", "ab______.CFX"},
                 {"\xC8\xE2\xE0\xED\xEE\xE2", "________.CFX"},
                 {"", "TAVRIX.CFX"}};
    for (const Case& c : cases) {
        char out[16];
        // The name is cut or padded with underscores to eight characters: Jo.Smith-Ivanov becomes
        // Jo_Smith, its dot turned into an underscore. An empty user name gives TAVRIX.
        EXPECT_STREQ(MakeUserConfigName(c.user, 'X', out, sizeof out), c.name) << c.user;
    }
    EXPECT_STREQ(GetMainWindowClassName(), "TavrixWin");
    EXPECT_STREQ(GetPopupWindowClassName(), "TavrixPopup");
}

TEST_F(CommandLineTest, RegistryValuesAreReadAsStrings) {
    folder.Write("registry.ini", "[HKLM\\SOFTWARE\\Tavrix\\a]\nHome=C:\\h\nBase=\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrix\\a", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Three bytes cannot hold C:\h and its terminator, so the call fails but sets size to the five
    // bytes needed.
    BYTE small[3];
    DWORD size = sizeof small, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Home", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    BYTE value[16];
    // The call reads size as the buffer's length and overwrites it with the value's, so it is set
    // again before the next read.
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Home", nullptr, &type, value, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<char*>(value), "C:\\h");
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Base", nullptr, &type, value, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, value, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrix\\b", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace shell_test
