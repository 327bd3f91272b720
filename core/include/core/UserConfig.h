// Where a user's own files live: the per-user file name built from the
// network (login) user name, and folder objects that join names to a folder.
#pragma once

#include <cstddef>

// A folder that file names are joined to (the user's Home folder, a database
// folder). Unset: names stay as they are.
class FolderName {
public:
    FolderName() = default;
    ~FolderName();
    FolderName(const FolderName&) = delete;
    FolderName& operator=(const FolderName&) = delete;

    // Null or "" unsets it.
    void SetFolder(const char* folder);
    const char* Folder() const { return folder; }
    int IsSet() const { return folder != nullptr; }

    // The folder and name joined with one backslash (none added when the
    // folder ends in one), into one shared path buffer that the next call
    // overwrites; the name alone while the folder is unset.
    const char* MakePath(const char* name) const;
    // The same into the caller's buffer (size bytes, cut with a NUL).
    char* MakePathTo(const char* name, char* out, size_t size) const;

private:
    char* folder = nullptr;  // owned
};

// The user's Home folder for settings and own files; unset until the shell
// sets it.
FolderName& HomeFolder();

// "<USER8>.CFX" with its last letter replaced by letter: the first 8
// characters of user, where every byte that is not an ASCII letter or digit
// becomes '_', padded with '_' to eight; an empty user gives "TAVRIX". Into
// out (size bytes, cut with a NUL).
char* MakeUserConfigName(const char* user, char letter, char* out, size_t size);
// The same for the network user name of this process, into one shared name
// buffer that the next call overwrites. "G" names the configuration file.
const char* UserConfigFileName(char letter);
