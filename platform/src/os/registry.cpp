// The registry keys the program reads, answered from the profile store, and the URL scheme handlers of the desktop.
#include "platform/registry.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "OsHelpers.h"
#include "platform/profile.h"

namespace {

// Answers registry calls from the sections of a profile file: a key is a section name held in a
// heap object whose address serves as the HKEY. RegOpenKeyExA joins the parent's name and the
// subkey and hands out a key if that section has entries. Failing that, a name directly under HKCR
// is looked up as a URL scheme, and the key carries the handler found. RegQueryValueA answers such
// a handler before it turns to the store, while RegQueryValueExA reads the store alone. An opened
// key lives until RegCloseKey deletes it.
constexpr const char* kStore = "registry.ini";

struct RegKey {
    std::string section;
    // A URL scheme known only to the desktop: its default handler.
    std::string handler;
};

constexpr const char* kCommandKey = "Shell\\Open\\Command";
// The store's name of a key's default value.
constexpr const char* kDefaultValue = "@";

// Root constants are plain numbers, not addresses of a RegKey, so this test has to come before a
// cast or a delete.
bool Predefined(HKEY key) { return reinterpret_cast<uintptr_t>(key) >= 0x80000000u && reinterpret_cast<uintptr_t>(key) <= 0x8000000Fu; }

// An empty answer stands for a null key or a root other than the two named here; RegOpenKeyExA
// turns it into not found.
std::string RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return "HKLM";
    if (root == HKEY_CLASSES_ROOT) return "HKCR";
    if (root && !Predefined(root)) return reinterpret_cast<RegKey*>(root)->section;
    return {};
}

bool SectionExists(const std::string& section) {
    // A null key name asks for the list of key names. Four bytes are enough, since only empty or
    // not matters and a cut list still has a length.
    char keys[4];
    return GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, sizeof keys, kStore) != 0;
}

bool IsSchemeName(const char* s) {
    // An empty name fails here too, because the terminating NUL is not a letter.
    if (!isalpha(static_cast<unsigned char>(*s))) return false;
    for (; *s; ++s)
        if (!(isalnum(static_cast<unsigned char>(*s)) || *s == '+' || *s == '-' || *s == '.')) return false;
    return true;
}

// The desktop's default handler of a URL scheme, or "".
std::string SchemeHandler(const char* scheme) {
    std::string handler;
    if (!IsSchemeName(scheme)) return handler;
    // Output of a failed run is dropped, so half an answer is not taken for a handler.
    if (!platform::detail::RunAndRead({"xdg-mime", "query", "default", std::string("x-scheme-handler/") + scheme},
                                      handler))
        handler.clear();
    return handler;
}

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result) {
    *result = nullptr;
    std::string rootName = RootName(root);
    if (rootName.empty() || !subKey) return ERROR_FILE_NOT_FOUND;
    // "http" under HKEY_CLASSES_ROOT gives HKCR\http, and Shell\Open\Command under that key gives
    // HKCR\http\Shell\Open\Command. An empty subkey opens the same section again as a separate key
    // that needs its own close.
    std::string section = *subKey ? rootName + "\\" + subKey : rootName;
    // The section exists when it lists at least one key.
    if (SectionExists(section)) {
        *result = reinterpret_cast<HKEY>(new RegKey{section, {}});
        return ERROR_SUCCESS;
    }
    // The store goes first, so an entry there overrides the desktop. A subkey with a backslash
    // cannot be a scheme and skips the xdg-mime run.
    if (root == HKEY_CLASSES_ROOT && !strchr(subKey, '\\')) {
        std::string handler = SchemeHandler(subKey);
        if (!handler.empty()) {
            *result = reinterpret_cast<HKEY>(new RegKey{section, handler});
            return ERROR_SUCCESS;
        }
    }
    // A scheme key may have no section behind it, so its command subkey is recognised by exact
    // spelling and inherits the handler.
    if (root && !Predefined(root)) {
        const RegKey* parent = reinterpret_cast<RegKey*>(root);
        if (!parent->handler.empty() && strcmp(subKey, kCommandKey) == 0) {
            *result = reinterpret_cast<HKEY>(new RegKey{section, parent->handler});
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (!key || !name) return ERROR_FILE_NOT_FOUND;
    auto* k = reinterpret_cast<RegKey*>(key);
    // A value the store cannot hold marks an absent one.
    constexpr const char* kAbsent = "\x01";
    std::string value(4096, '\0');
    DWORD n = GetPrivateProfileStringA(k->section.c_str(), name, kAbsent, value.data(),
                                       static_cast<DWORD>(value.size()), kStore);
    value.resize(n);
    if (value == kAbsent) return ERROR_FILE_NOT_FOUND;
    if (type) *type = REG_SZ;
    DWORD need = static_cast<DWORD>(value.size() + 1);
    if (!size) return ERROR_SUCCESS;
    // The size counts the NUL: "abc" needs 4. With a size of 3 nothing is copied, 4 is stored and
    // ERROR_MORE_DATA returned; with no buffer the same 4 comes back as success.
    if (!data || *size < need) {
        *size = need;
        return data ? static_cast<LONG>(ERROR_MORE_DATA) : static_cast<LONG>(ERROR_SUCCESS);
    }
    std::memcpy(data, value.c_str(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LONG RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* size) {
    // Stays equal to key when there is no subkey, which is how the end of the method knows whether
    // it has a key of its own to close.
    HKEY opened = key;
    if (subKey && *subKey) {
        LONG status = RegOpenKeyExA(key, subKey, 0, KEY_READ, &opened);
        if (status != ERROR_SUCCESS) return status;
    } else if (!key || Predefined(key)) {
        return ERROR_FILE_NOT_FOUND;
    }
    auto* k = reinterpret_cast<RegKey*>(opened);
    LONG status;
    // A missing size counts as 0, so a handler is not copied into a buffer of unknown length.
    DWORD n = size ? static_cast<DWORD>(*size) : 0;
    if (!k->handler.empty()) {
        const DWORD need = static_cast<DWORD>(k->handler.size() + 1);
        status = ERROR_SUCCESS;
        if (data && n >= need) {
            std::memcpy(data, k->handler.c_str(), need);
        } else if (data) {
            status = ERROR_MORE_DATA;
        }
        n = need;
    } else {
        status = RegQueryValueExA(opened, kDefaultValue, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                  size ? &n : nullptr);
    }
    if (size) *size = static_cast<LONG>(n);
    if (opened != key) RegCloseKey(opened);
    return status;
}

LONG RegCloseKey(HKEY key) {
    if (!key || Predefined(key)) return ERROR_SUCCESS;
    delete reinterpret_cast<RegKey*>(key);
    return ERROR_SUCCESS;
}

UINT SetErrorMode(UINT) { return 0; }
