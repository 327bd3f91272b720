// Where a user's own files live: FolderName joins names to a folder, HomeFolder, and the per-user file name
// MakeUserConfigName built from the login name.
#include "core/UserConfig.h"

#include <cstdlib>
#include <cstring>

#include "CopyOut.h"
#include "core/Arrays.h"
#include "platform/paths.h"
#include "platform/types.h"

namespace {

// The user name reaches a file name: only ASCII letters and digits stay, so
// nothing in it may name a folder, a drive or a wildcard, nor move the
// extension.
bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

FolderName::~FolderName() { free(folder); }

void FolderName::SetFolder(const char* text) {
    // Copied first: a failed copy leaves the old folder in place.
    char* copy = text && *text ? StrDup(text) : nullptr;
    free(folder);
    folder = copy;
}

char* FolderName::MakePathTo(const char* name, char* out, size_t size) const {
    char path[MAX_PATH * 2];
    size_t n = 0;
    if (folder) {
        n = strlen(folder);
        if (n > MAX_PATH) n = MAX_PATH;
        memcpy(path, folder, n);
        // One kind of separator in a shown path: a folder written with
        // slashes only goes on with a slash.
        const bool slashes = memchr(path, '/', n) && !memchr(path, '\\', n);
        if (n && path[n - 1] != '\\' && path[n - 1] != '/') path[n++] = slashes ? '/' : '\\';
    }
    size_t k = strlen(name);
    if (k > MAX_PATH) k = MAX_PATH;
    memcpy(path + n, name, k);
    return CopyOut(path, n + k, out, size);
}

const char* FolderName::MakePath(const char* name) const {
    static char shared[MAX_PATH];
    return MakePathTo(name, shared, sizeof shared);
}

FolderName& HomeFolder() {
    static FolderName home;
    return home;
}

char* MakeUserConfigName(const char* user, char letter, char* out, size_t size) {
    char name[16];
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(user ? user : ""); *p && n < 8; ++p)
        name[n++] = IsAsciiLetterOrDigit(*p) ? char(*p) : '_';
    // A short name is padded so that every user's files have eight letters.
    if (n > 0)
        while (n < 8) name[n++] = '_';
    if (n == 0) {
        memcpy(name, "TAVRIX", 6);
        n = 6;
    }
    memcpy(name + n, ".CF", 3);
    name[n + 3] = letter;
    return CopyOut(name, n + 4, out, size);
}

const char* UserConfigFileName(char letter) {
    static char shared[16];
    char user[256] = "";
    DWORD length = sizeof user;
    if (WNetGetUserA(nullptr, user, &length) != 0) user[0] = 0;
    return MakeUserConfigName(user, letter, shared, sizeof shared);
}
