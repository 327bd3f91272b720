// ParseCommandLine and Options: the program's command line with the Home and Base folders it names, the profile
// it reads, and the window class names.
#include "shell/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/UserConfig.h"
#include "database/app/DBaseStyles.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace {

// The word is not terminated at its length, so the length test comes first and keeps the compare
// inside the word. Case is ignored: "G:Work" matches the prefix "g:".
bool StartsWith(const char* word, size_t length, const char* prefix) {
    size_t n = strlen(prefix);
    return length >= n && strncasecmp(word, prefix, n) == 0;
}

bool IsWord(const char* word, size_t length, const char* name) {
    return length == strlen(name) && strncasecmp(word, name, length) == 0;
}

// Holds one option only: a later refusal overwrites an earlier one.
void Refuse(ProgramOptions& options, const char* option) {
    snprintf(options.refused, sizeof options.refused, "%s", option);
}

// A profile without a key, or a value that is missing or not REG_SZ, leaves the folder as it was.
void ReadProfile(const char* profile) {
    char keyName[300];
    snprintf(keyName, sizeof keyName, "SOFTWARE\\Tavrix\\%s", profile);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    auto read = [key](const char* name, FolderName& folder) {
        BYTE value[261];
        DWORD size = sizeof value, type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, value, &size) == ERROR_SUCCESS && type == REG_SZ)
            folder.SetFolder(reinterpret_cast<char*>(value));
    };
    read("Home", HomeFolder());
    read("Base", DataBaseFolder());
    RegCloseKey(key);
}

}  // namespace

ProgramOptions& Options() {
    static ProgramOptions options;
    return options;
}

// Words are split at spaces only, quotes have no meaning, and a word matching no option is passed
// over. The folders are read after the loop, so the last accepted "g:" decides.
void ParseCommandLine(const char* line) {
    ProgramOptions& options = Options();
    char profile[kProfileNameMax + 1] = "";
    bool haveProfile = false;
    const char* p = line ? line : "";
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        const char* word = start;
        // One '-' and then one '/' are dropped, so "config", "-config", "/config" and "-/config"
        // are the same.
        if (*word == '-') ++word;
        if (*word == '/') ++word;
        const size_t length = static_cast<size_t>(p - word);
        if (IsWord(word, length, "config")) {
            options.config = 1;
        } else if (IsWord(word, length, "fonts")) {
            options.fonts = 1;
        } else if (StartsWith(word, length, "update:") || StartsWith(word, length, "exec:")) {
            const bool update = StartsWith(word, length, "update:");
            // From the word's first character on, its '-' or '/' included.
            if (strlen(start) >= kUpdateTextSize) {
                // The text runs from this word to the end of the whole line, later words included,
                // and the size test counts all of it plus the terminator. The loop still reads
                // those later words as options.
                Refuse(options, update ? "update:" : "exec:");
            } else {
                strcpy(options.updateText, start);
                options.updateRequest = update ? 1 : 0;
            }
        } else if (StartsWith(word, length, "g:")) {
            const char* name = word + 2;
            // The name ends at the next ':' or at the word's end: "g:Work:x" gives "Work", n = 4.
            // A name that is too long leaves an earlier profile in force.
            size_t n = 0;
            while (name + n < p && name[n] != ':') ++n;
            if (n > kProfileNameMax) {
                Refuse(options, "g:");
            } else {
                memcpy(profile, name, n);
                profile[n] = 0;
                haveProfile = true;
            }
        }
    }
    // A named profile rules out the fallback below, even when its registry key is missing.
    if (haveProfile) {
        ReadProfile(profile);
        return;
    }
    char folder[256];
    // Base is looked up only when Home is absent or empty.
    if (GetProfileStringA("Tavrix", "Home", "", folder, sizeof folder) > 0) {
        HomeFolder().SetFolder(folder);
        return;
    }
    if (GetProfileStringA("Tavrix", "Base", "", folder, sizeof folder) > 0) DataBaseFolder().SetFolder(folder);
}

// The buffer must hold at least 129 bytes. Null means the call failed or the name is empty.
char* GetNetworkUserName(char* buffer) {
    DWORD length = 129;
    if (WNetGetUserA(nullptr, buffer, &length) != 0 || !buffer[0]) return nullptr;
    return buffer;
}

const char* GetMainWindowClassName() { return "TavrixWin"; }
const char* GetPopupWindowClassName() { return "TavrixPopup"; }
