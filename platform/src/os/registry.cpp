#include "platform/registry.h"

#include <cstring>
#include <string>

#include "platform/profile.h"

namespace {

constexpr const char* kStore = "registry.ini";

struct RegKey {
    std::string section;
};

std::string RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return "HKLM";
    return {};
}

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result) {
    *result = nullptr;
    std::string rootName = RootName(root);
    if (rootName.empty() || !subKey) return ERROR_FILE_NOT_FOUND;
    std::string section = rootName + "\\" + subKey;
    // The section exists when it lists at least one key.
    char keys[4];
    if (GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, sizeof keys, kStore) == 0)
        return ERROR_FILE_NOT_FOUND;
    *result = reinterpret_cast<HKEY>(new RegKey{section});
    return ERROR_SUCCESS;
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
    if (!data || *size < need) {
        *size = need;
        return data ? static_cast<LONG>(ERROR_MORE_DATA) : static_cast<LONG>(ERROR_SUCCESS);
    }
    std::memcpy(data, value.c_str(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    delete reinterpret_cast<RegKey*>(key);
    return ERROR_SUCCESS;
}

UINT SetErrorMode(UINT) { return 0; }
