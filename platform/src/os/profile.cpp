// Profile strings in INI files of the configuration folder.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "os/OsHelpers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "print/Print.h"

using namespace platform::detail;

namespace {

// Serves the profile string calls from INI files. ProfileFile turns the file name into a Linux
// path, ReadLines loads the whole file, and FindSection and Parse look for the entry; the contents
// aren't cached between calls. A write edits the list of lines and WriteLines puts the new file in
// place in one step, so lines the edit doesn't concern keep their text. Each successful write, and
// each SetConfigFolder call, raises generation, which tells a reader of ProfileGeneration to load
// its data again.
std::string configOverride;   // set by SetConfigFolder
std::string createdFolder;    // the folder last made sure of
unsigned generation = 0;

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// One line of an INI file, read.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;   // section or key name
    std::string value;  // key value, quotes dropped
};

Line Parse(const std::string& text) {
    Line line;
    std::string t = Trim(text);
    // Blank lines, comments and lines without "=" stay Other, so lookups pass over them. A
    // semicolon counts only at the start: "a=1;x" has the value "1;x".
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = Line::Section;
        // Without a closing bracket the rest of the line is the name. For "[ab]" close is 3, so 2
        // characters are taken from index 1.
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) return line;
    line.kind = Line::Key;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
    // One matching pair of quotes comes off after the trimming, so quotes are how a value keeps
    // spaces at its ends. The size test stops a single quote mark from matching itself.
    if (line.value.size() >= 2 && (line.value[0] == '"' || line.value[0] == '\'') && line.value.back() == line.value[0])
        line.value = line.value.substr(1, line.value.size() - 2);
    return line;
}

std::vector<std::string> ReadLines(const std::string& hostFile) {
    std::vector<std::string> lines;
    FILE* f = fopen(hostFile.c_str(), "rbe");
    // A file that can't be opened reads as no lines, so lookups find nothing and the first write
    // to a new file starts from an empty list.
    if (f == nullptr) return lines;
    std::string data;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
    fclose(f);
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The lines [begin, end) of the first section so named; nullopt when absent.
std::optional<std::pair<size_t, size_t>> FindSection(const std::vector<std::string>& lines, const char* section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        // A second section of the same name is never looked at. The range starts after the
        // heading, so the heading is at first - 1.
        Line l = Parse(lines[i]);
        if (l.kind != Line::Section || !Same(l.name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && Parse(lines[end]).kind != Line::Section) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

// Writes the file through a temporary file and a rename.
bool WriteLines(const std::string& hostFile, const std::vector<std::string>& lines) {
    std::string data;
    for (const std::string& l : lines) data += l + "\n";
    // The temporary file sits beside the target, since rename can't cross file systems; readers
    // then see either the old file or the new one whole. mkostemp writes the real name over the
    // Xs.
    std::string temp = hostFile + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        FailFromErrno(hostFile, Op::Write);
        return false;
    }
    struct stat old;
    // mkostemp creates the file with mode 0600, so an existing file's permission bits are carried
    // over. A new file keeps 0600.
    if (stat(hostFile.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        ssize_t put = write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ok = false;
        else done += size_t(put);
    }
    // The data must be on disk before the rename, or a crash could leave the name pointing at an
    // incomplete file.
    if (ok && fsync(fd) != 0) ok = false;
    // Reported before close and unlink, which can change errno.
    if (!ok) FailFromErrno(hostFile, Op::Write);
    if (close(fd) != 0 && ok) {
        FailFromErrno(hostFile, Op::Write);
        ok = false;
    }
    if (ok && rename(temp.c_str(), hostFile.c_str()) != 0) {
        FailFromErrno(hostFile, Op::Write);
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    else ++generation;
    return ok;
}

// Host path of a profile file: a bare name lives in the configuration folder.
std::string ProfileFile(const char* fileName) {
    std::string name = fileName == nullptr ? "win.ini" : fileName;
    // A colon counts as well, so "C:x.ini" goes through the drive map. ResolveBelow matches a bare
    // name without regard to case. Either way can return an empty path, which callers must test
    // for.
    if (name.find_first_of("\\/:") == std::string::npos) {
        std::string folder = platform::ConfigFolder();
        return ResolveBelow(folder, name);
    }
    return platform::ToHostPath(name.c_str());
}

DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    // Each name ends in a NUL and the list in one more, which the result leaves out: "ab" and "c"
    // in a buffer of 10 become "ab\0c\0\0" and return 5.
    if (buffer == nullptr || size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD pos = 0;
    for (const std::string& n : names) {
        if (pos + n.size() + 2 > size) {
            // Cut: as much as fits, then two NULs.
            size_t fit = size - 2 - pos;
            std::memcpy(buffer + pos, n.data(), fit);
            buffer[size - 2] = buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, n.c_str(), n.size() + 1);
        pos += DWORD(n.size() + 1);
    }
    buffer[pos] = '\0';
    if (pos == 0) buffer[1] = '\0';  // an empty list is two NULs too
    return pos;
}

bool Breaks(const char* s, const char* also) {
    return s != nullptr && (std::strpbrk(s, "\r\n") != nullptr || std::strpbrk(s, also) != nullptr);
}

}  // namespace

namespace platform::detail {

std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& hostFile, const std::string& section) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> lines = ReadLines(hostFile);
    if (auto range = FindSection(lines, section.c_str())) {
        for (size_t i = range->first; i < range->second; ++i) {
            Line l = Parse(lines[i]);
            if (l.kind == Line::Key) entries.emplace_back(l.name, l.value);
        }
    }
    return entries;
}

unsigned ProfileGeneration() { return generation; }

}  // namespace platform::detail

namespace platform {

std::string ConfigFolder() {
    // The override comes first, then an absolute XDG_CONFIG_HOME, then HOME, with the account's
    // home folder standing in when HOME isn't absolute.
    std::string folder = configOverride;
    if (folder.empty()) {
        const char* xdg = getenv("XDG_CONFIG_HOME");
        if (xdg != nullptr && xdg[0] == '/') {
            folder = std::string(xdg) + "/tavrix/";
        } else {
            const char* home = getenv("HOME");
            struct passwd pw, *found = nullptr;
            char buffer[4096];
            if ((home == nullptr || home[0] != '/') &&
                getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr)
                home = found->pw_dir;
            folder = std::string(home != nullptr ? home : "") + "/.config/tavrix/";
        }
    }
    // Needed by DriveMap::Entries, which appends the file name directly, and by the loop below,
    // which makes one folder for each slash it meets: "/a/b/" makes "/a", then "/a/b".
    if (folder.back() != '/') folder += '/';
    if (folder != createdFolder) {
        // Make the folder and its parents; a failure shows at the first write.
        for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
            mkdir(folder.substr(0, slash).c_str(), 0700);
        createdFolder = folder;
    }
    return folder;
}

void SetConfigFolder(const std::string& hostFolder) {
    // An empty string goes back to the folder the environment gives.
    configOverride = hostFolder;
    ++generation;
}

}  // namespace platform

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName) {
    if (buffer == nullptr || size == 0) return 0;
    std::string file = ProfileFile(fileName);
    std::vector<std::string> lines = file.empty() ? std::vector<std::string>() : ReadLines(file);
    if (section == nullptr) {
        std::vector<std::string> names;
        for (const std::string& text : lines) {
            Line l = Parse(text);
            if (l.kind == Line::Section) names.push_back(l.name);
        }
        return CopyList(names, buffer, size);
    }
    auto range = FindSection(lines, section);
    if (key == nullptr) {
        std::vector<std::string> names;
        for (size_t i = range ? range->first : 0; range && i < range->second; ++i) {
            Line l = Parse(lines[i]);
            if (l.kind == Line::Key) names.push_back(l.name);
        }
        return CopyList(names, buffer, size);
    }
    // The default is trimmed but keeps its quotes, unlike a stored value. It gives way to a stored
    // line even without a value, so "key=" returns an empty string.
    std::string value = Trim(defaultValue == nullptr ? "" : defaultValue);
    for (size_t i = range ? range->first : 0; range && i < range->second; ++i) {
        Line l = Parse(lines[i]);
        if (l.kind == Line::Key && Same(l.name, key)) {
            value = l.value;
            break;
        }
    }
    // Cut to leave room for the NUL: "hello" with size 4 gives "hel" and returns 3.
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName) {
    char text[64];
    if (section == nullptr || key == nullptr) return UINT(defaultValue);
    // A marker no stored value can hold tells a missing key from an empty one.
    static const char kMissing[] = "\x01";
    // The marker comes back unchanged as the default, since Trim strips only spaces and tabs.
    GetPrivateProfileStringA(section, key, kMissing, text, sizeof text, fileName);
    if (std::strcmp(text, kMissing) == 0) return UINT(defaultValue);
    const char* p = text;
    // "-5" wraps to 4294967291, "0x1F" gives 31 and "12abc" gives 12. An empty value, or one
    // without a digit at the start or after the minus, gives 0.
    bool negative = *p == '-';
    if (negative) ++p;
    unsigned long long v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        v = std::strtoull(p + 2, nullptr, 16);
    else if (*p >= '0' && *p <= '9')
        v = std::strtoull(p, nullptr, 10);
    return negative ? UINT(0u - UINT(v)) : UINT(v);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName) {
    // A line break, a "]" in the section or a "=" in the key would make Parse read back something
    // else, so it is refused before the file is touched.
    if (section == nullptr || Breaks(section, "]") || Breaks(key, "=") || Breaks(value, "")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string file = ProfileFile(fileName);
    if (file.empty()) return FALSE;
    std::vector<std::string> lines = ReadLines(file);
    auto range = FindSection(lines, section);
    if (key == nullptr) {
        // Removing what isn't there succeeds without a write, so the file and generation stay as
        // they were.
        if (!range) return TRUE;
        // Starts at first - 1 to take the heading along with its lines.
        lines.erase(lines.begin() + long(range->first) - 1, lines.begin() + long(range->second));
        return WriteLines(file, lines);
    }
    std::optional<size_t> at;
    for (size_t i = range ? range->first : 0; range && i < range->second; ++i) {
        Line l = Parse(lines[i]);
        if (l.kind == Line::Key && Same(l.name, key)) {
            at = i;
            break;
        }
    }
    if (value == nullptr) {
        if (!at) return TRUE;
        lines.erase(lines.begin() + long(*at));
        return WriteLines(file, lines);
    }
    std::string entry = std::string(key) + "=" + value;
    if (at) {
        lines[*at] = Parse(lines[*at]).name + "=" + value;  // the stored name keeps its case
    } else if (range) {
        // After the section's last line that isn't blank.
        size_t end = range->second;
        while (end > range->first && Trim(lines[end - 1]).empty()) --end;
        lines.insert(lines.begin() + long(end), entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    return WriteLines(file, lines);
}

DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size) {
    // The printers come from the print system, not from the file.
    std::string value;
    std::vector<std::string> names;
    bool isList = false;
    // The size test also keeps size - 1 below from wrapping. Without a buffer the call falls
    // through to GetPrivateProfileStringA, which returns 0.
    if (buffer && size && platform::print::ProfileAnswer(section, key, value, names, isList)) {
        if (isList) return CopyList(names, buffer, size);
        // An empty answer takes the default as it stands, without the trimming
        // GetPrivateProfileStringA does.
        if (value.empty() && defaultValue) value = defaultValue;
        size_t n = std::min<size_t>(value.size(), size - 1);
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
        return DWORD(n);
    }
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, nullptr);
}

BOOL WriteProfileStringA(const char* section, const char* key, const char* value) {
    // The null file name selects win.ini in ProfileFile.
    return WritePrivateProfileStringA(section, key, value, nullptr);
}
