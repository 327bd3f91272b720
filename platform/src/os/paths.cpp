// Windows-style paths to Linux paths and back, through the drive map.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "os/OsHelpers.h"
#include "platform/paths.h"
#include "platform/profile.h"

using namespace platform::detail;

namespace {

// Translates paths in both directions and answers the drive and network calls from one map. MapKey
// turns a drive letter or share name into a key, DriveMap::Entries merges the Drives section of
// platform.ini with the changes MapDrive and UnmapDrive make in memory, and FolderOf follows a key
// to its Linux folder. ToHostPath picks the folder and lets ResolveBelow walk the rest, matching
// names on disk without regard to case. ToSystemPath goes the other way by choosing the longest
// mapped folder. Both report failure as an empty string.
constexpr size_t kMaxElement = 255;
constexpr size_t kMaxHostPath = PATH_MAX - 1;

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "c", "C:" -> "C"; "//srv/share/" -> "\\SRV\SHARE"; empty when neither.
std::string MapKey(const char* name) {
    std::string s = name == nullptr ? "" : name;
    std::replace(s.begin(), s.end(), '/', '\\');
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    // "C" and "c:" both give "C". "C:\" is still three characters long after the loop and so gives
    // no key.
    if ((s.size() == 1 || (s.size() == 2 && s[1] == ':')) && std::isalpha(static_cast<unsigned char>(s[0])))
        return Upper(s.substr(0, 1));
    if (s.size() > 4 && s[0] == '\\' && s[1] == '\\') return Upper(s);
    return {};
}

// Keeps a lone "/". The prefix tests in ToSystemPath and Below count on folders without a slash at
// the end.
std::string TrimFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

struct MapEntry {
    std::string name;    // as written ("\\srv\data")
    std::string target;  // Linux folder, a share ("\\..."), or empty: unmapped
};

// The stored map with this process's changes on top.
struct DriveMap {
    std::string folder;  // configuration folder it was read from
    unsigned generation = ~0u;
    std::map<std::string, MapEntry> stored;
    std::map<std::string, MapEntry> overlay;

    std::map<std::string, MapEntry> Entries() {
        std::string now = platform::ConfigFolder();
        // The file is read again only when the folder changes or the generation moves, which a
        // write through WriteLines or a SetConfigFolder call does; an edit made outside the
        // process shows no earlier. The first call reads in any case, since ConfigFolder is never
        // empty.
        if (now != folder || generation != ProfileGeneration()) {
            folder = now;
            generation = ProfileGeneration();
            stored.clear();
            for (auto& [key, value] : ReadSection(folder + "platform.ini", "Drives")) {
                std::string k = MapKey(key.c_str());
                if (!k.empty() && !stored.count(k)) stored[k] = MapEntry{key, value};
            }
        }
        // Later steps override earlier ones: the file, then Z for the Linux root if the file
        // doesn't name it, then the overlay. A stored "Z=" counts as named and leaves Z unmapped.
        // Callers get their own copy and can keep pointers into it.
        std::map<std::string, MapEntry> all = stored;
        if (!all.count("Z")) all["Z"] = MapEntry{"Z", "/"};
        for (auto& [k, e] : overlay) all[k] = e;
        return all;
    }
};

DriveMap& Map() {
    static DriveMap map;
    return map;
}

bool IsShare(const std::string& s) { return s.size() > 2 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/'); }

// Splits "\\srv\share\rest" into its share key and the rest.
bool SplitShare(const std::string& path, std::string& key, std::string& rest) {
    // "\\srv\data\a\b" gives the key "\\SRV\DATA" and the rest "a\b". The search starts at 2 to
    // skip the leading pair, and an empty server or share name is refused. The path must already
    // use backslashes.
    size_t server = path.find('\\', 2);
    if (server == std::string::npos || server == 2) return false;
    size_t share = path.find('\\', server + 1);
    if (share == server + 1) return false;
    key = Upper(path.substr(0, share));
    rest = share == std::string::npos ? "" : path.substr(share + 1);
    return true;
}

// Linux folder of a drive key or share key; nullopt when unmapped.
std::optional<std::string> FolderOf(const std::map<std::string, MapEntry>& all, const std::string& key, int depth = 0) {
    auto it = all.find(key);
    // A share as target leads to another lookup, and the depth limit ends the chain if shares
    // refer to each other: depths 0 to 4 are followed, then the key counts as unmapped.
    if (it == all.end() || it->second.target.empty() || depth > 4) return std::nullopt;
    const std::string& t = it->second.target;
    if (IsShare(t)) {
        std::string alias = t, share, rest;
        std::replace(alias.begin(), alias.end(), '/', '\\');
        if (!SplitShare(alias, share, rest)) return std::nullopt;
        auto base = FolderOf(all, share, depth + 1);
        if (!base) return std::nullopt;
        return rest.empty() ? *base : ResolveBelow(*base, rest);
    }
    if (t[0] != '/') return std::nullopt;
    return TrimFolder(t);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name in folder equal to element ignoring ASCII case, exact first.
std::optional<std::string> FindElement(const std::string& folder, const std::string& element) {
    std::string path = Join(folder.empty() ? "." : folder, element);
    struct stat st;
    // lstat accepts a symbolic link even when its target is gone, and an exact match saves reading
    // the folder. Otherwise the first match readdir returns is taken.
    if (lstat(path.c_str(), &st) == 0) return element;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (struct dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, element.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

namespace platform::detail {

std::string ResolveBelow(const std::string& hostFolder, const std::string& rest) {
    // The elements are settled as text first and looked up on disk afterwards, so a folder
    // cancelled by ".." needn't exist. Below "/srv", "a\..\..\b" becomes "/srv/b": the first ".."
    // removes a, the second has nothing left to remove and is dropped.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) end = rest.size();
        std::string element = rest.substr(start, end - start);
        if (element.size() > kMaxElement) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return {};
        }
        if (!element.empty() && element != ".") {
            // ".." climbs lexically, as on Windows, and never above the root
            // (a relative path keeps leading ".." elements).
            if (element == ".." && !parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (element != ".." || hostFolder.empty())
                parts.push_back(element);
        }
        start = end + 1;
    }
    std::string path = hostFolder;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::optional<std::string> name = parts[i] == ".." ? parts[i] : FindElement(path, parts[i]);
        if (!name) {
            // A missing folder on the way is an error; only the last element may be absent.
            if (i + 1 < parts.size()) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return {};
            }
            name = parts[i];  // a file about to be created keeps its case
        }
        path = Join(path, *name);
        if (path.size() > kMaxHostPath) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return {};
        }
    }
    // A relative path whose elements cancel out, such as "a\..", means the current folder.
    return path.empty() ? "." : path;
}

}  // namespace platform::detail

namespace platform {

std::string ToHostPath(const char* systemPath) {
    if (systemPath == nullptr || *systemPath == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    std::string s(systemPath);
    // Comes first so that the prefix, share and drive tests deal with one separator: "//?/C:/x"
    // becomes "\\?\C:\x" and then "C:\x".
    std::replace(s.begin(), s.end(), '/', '\\');
    if (s.size() > kMaxHostPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    if (s.rfind("\\\\?\\", 0) == 0) s.erase(0, 4);  // the long-path prefix adds nothing here
    if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
        std::string key, rest;
        std::optional<std::string> folder;
        if (SplitShare(s, key, rest)) folder = FolderOf(Map().Entries(), key);
        if (!folder) {
            SetLastError(ERROR_BAD_NETPATH);
            return {};
        }
        return ResolveBelow(*folder, rest);
    }
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        std::optional<std::string> folder = FolderOf(Map().Entries(), Upper(s.substr(0, 1)));
        if (!folder) {
            SetLastError(ERROR_INVALID_DRIVE);
            return {};
        }
        return ResolveBelow(*folder, s.substr(2));
    }
    // A path without a drive starts at the Linux root, so a Linux path such as "/etc/hosts" also
    // comes through, with its case matched on disk.
    if (s[0] == '\\') return ResolveBelow("/", s);
    return ResolveBelow("", s);
}

bool HostPathExists(const std::string& hostPath) {
    struct stat st;
    return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0;
}

std::string ToSystemPath(const std::string& hostPath) {
    if (hostPath.empty()) return {};
    std::string path = hostPath;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return {};
        path = Join(cwd, path);
    }
    // Lexical clean-up: no empty, "." or ".." elements.
    std::vector<std::string> parts;
    for (size_t start = 1; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string element = path.substr(start, end - start);
        if (element == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!element.empty() && element != ".") {
            parts.push_back(element);
        }
        start = end + 1;
    }
    path.clear();
    for (const std::string& p : parts) path += "/" + p;
    if (path.empty()) path = "/";

    // The mapped folder with the longest name holding the path; drives
    // (keys of one letter) sort before shares in the map, so win ties.
    auto all = Map().Entries();
    const std::string* bestKey = nullptr;
    const MapEntry* bestEntry = nullptr;
    size_t bestLength = 0;
    for (auto& [key, entry] : all) {
        std::optional<std::string> folder = FolderOf(all, key);
        if (!folder) continue;
        const std::string& f = *folder;
        // The slash after the folder keeps "/srv/data2" from counting as inside "/srv/data".
        bool holds = f == "/" || path == f || (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/');
        // The root counts as length 0, so a longer folder beats it and the rest keeps its leading
        // slash. With Z at "/" and C at "/srv/c", "/srv/c/a.txt" picks C with length 6 and gives
        // "C:\a.txt", while "/etc" falls to Z as "Z:\etc".
        size_t length = f == "/" ? 0 : f.size();
        if (holds && (bestKey == nullptr || length > bestLength)) {
            bestKey = &key;
            bestEntry = &entry;
            bestLength = length;
        }
    }
    std::string rest = path.substr(bestLength);
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (bestKey == nullptr) return rest;
    if (bestKey->size() == 1) return *bestKey + ":" + (rest.empty() ? "\\" : rest);
    std::string share = bestEntry->name;
    std::replace(share.begin(), share.end(), '/', '\\');
    return share + rest;
}

void MapDrive(const char* driveOrShare, const char* hostFolder) {
    std::string key = MapKey(driveOrShare);
    if (key.empty()) return;
    if (hostFolder == nullptr) {
        // Drops this process's change, so the stored mapping shows again. UnmapDrive instead puts
        // an empty target in the overlay, which hides the stored one.
        Map().overlay.erase(key);
        return;
    }
    std::string target = hostFolder;
    Map().overlay[key] = MapEntry{driveOrShare, IsShare(target) ? target : TrimFolder(target)};
}

void UnmapDrive(const char* driveOrShare) {
    std::string key = MapKey(driveOrShare);
    if (!key.empty()) Map().overlay[key] = MapEntry{driveOrShare, ""};
}

namespace {
std::vector<std::string>& RemovableMountPoints() {
    static std::vector<std::string> folders{"/media", "/run/media"};
    return folders;
}

bool Below(const std::string& folder, const std::string& base) {
    // Strictly below: a folder equal to base gives false. An empty base stands for the root, which
    // is why MountType passes one for "/".
    return folder.size() > base.size() && folder.compare(0, base.size(), base) == 0 && folder[base.size()] == '/';
}

// File system type of the mount holding folder ("" when unknown).
std::string MountType(const std::string& folder) {
    std::ifstream mounts("/proc/mounts");
    std::string line, best, type;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point, fsType;
        if (!(fields >> device >> point >> fsType)) continue;
        // The longest mount point holding the folder wins; >= lets a later line for the same point
        // replace the earlier one, as the later mount covers it.
        if ((folder == point || Below(folder, point == "/" ? "" : point)) && point.size() >= best.size()) {
            best = point;
            type = fsType;
        }
    }
    return type;
}
}  // namespace

void SetRemovableMountPoints(const std::vector<std::string>& folders) {
    RemovableMountPoints().clear();
    for (const auto& f : folders) RemovableMountPoints().push_back(TrimFolder(f));
}

}  // namespace platform

namespace {
DWORD Answer(const std::string& text, char* buffer, DWORD* length) {
    // The terminator needs a place too: 10 characters with *length 10 fail and set it to 11.
    // Callers let a null buffer through only with *length 0, which ends here before the copy.
    if (*length <= text.size()) {
        *length = DWORD(text.size() + 1);
        SetLastError(ERROR_MORE_DATA);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return ERROR_SUCCESS;
}
}  // namespace

DWORD WNetGetConnectionA(const char* localName, char* remoteName, DWORD* length) {
    std::string key = MapKey(localName);
    if (length == nullptr || (remoteName == nullptr && *length != 0) || key.size() != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    auto all = Map().Entries();
    auto it = all.find(key);
    // A drive mapped to a share answers with that share, even if the share itself leads to no
    // folder.
    if (it != all.end() && IsShare(it->second.target)) {
        std::string share = it->second.target;
        std::replace(share.begin(), share.end(), '/', '\\');
        return Answer(share, remoteName, length);
    }
    std::optional<std::string> folder = FolderOf(all, key);
    if (folder) {
        // A drive on a plain folder answers with the first share, in key order, that leads to the
        // same folder: with both C and "\\srv\data" at "/srv/data", C gives "\\srv\data".
        for (auto& [k, e] : all) {
            if (k.size() > 1 && FolderOf(all, k) == folder) {
                std::string share = e.name;
                std::replace(share.begin(), share.end(), '/', '\\');
                return Answer(share, remoteName, length);
            }
        }
    }
    SetLastError(ERROR_NOT_CONNECTED);
    return ERROR_NOT_CONNECTED;
}

DWORD WNetGetUserA(const char*, char* userName, DWORD* length) {
    if (length == nullptr || (userName == nullptr && *length != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    std::string name;
    struct passwd pw, *found = nullptr;
    char buffer[4096];
    // The effective user's account name comes first; the environment is asked only when that gives
    // nothing.
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr) name = found->pw_name;
    if (name.empty()) {
        const char* env = getenv("USER");
        if (env == nullptr || *env == '\0') env = getenv("LOGNAME");
        if (env != nullptr) name = env;
    }
    if (name.empty()) {
        SetLastError(ERROR_NOT_CONNECTED);
        return ERROR_NOT_CONNECTED;
    }
    return Answer(name, userName, length);
}

DWORD GetLogicalDrives() {
    // Bit 0 is A: with C and Z mapped the result is 1 << 2 | 1 << 25 = 0x2000004. Shares have
    // longer keys and set no bit. Whether the folder exists isn't checked.
    DWORD drives = 0;
    for (auto& [key, entry] : Map().Entries())
        if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z' && !entry.target.empty()) drives |= 1u << (key[0] - 'A');
    return drives;
}

UINT GetDriveTypeA(const char* rootPath) {
    if (!rootPath || !std::isalpha(static_cast<unsigned char>(rootPath[0]))) return DRIVE_NO_ROOT_DIR;
    const char letter[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(rootPath[0]))), 0};
    auto all = Map().Entries();
    auto it = all.find(letter);
    if (it == all.end() || it->second.target.empty()) return DRIVE_NO_ROOT_DIR;
    // Tested before the folder is resolved, so a drive on a share is remote even when the share
    // leads nowhere.
    if (IsShare(it->second.target)) return DRIVE_REMOTE;
    const std::optional<std::string> folder = FolderOf(all, letter);
    if (!folder) return DRIVE_NO_ROOT_DIR;
    for (const std::string& base : platform::RemovableMountPoints()) {
        if (!platform::Below(*folder, base)) continue;
        std::string name = folder->substr(base.size() + 1);
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string type = platform::MountType(*folder);
        // Either sign is enough: the file system of the mount, or a folder name that starts with
        // "cdrom" or "dvd", which still works with nothing mounted there.
        if (type == "iso9660" || type == "udf" || name.rfind("cdrom", 0) == 0 || name.rfind("dvd", 0) == 0)
            return DRIVE_CDROM;
        return DRIVE_REMOVABLE;
    }
    return DRIVE_FIXED;
}
