// The per-user configuration file: its named sections (styleFile), where it lives (home or program folder) and
// OpenConfigFile, CreateConfigFile and RemoveConfigFile.
#include "core/ConfigFile.h"

#include <cstring>
#include <string>

#include "core/Arrays.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr uint16_t kSectionNameString = 6906;
// Size of the stack buffer through which CopyDown moves file bytes.
constexpr uint32_t kCopyPiece = 4096;

// Inside styleFile::Create this error is caught and leads to a fresh file; from LocateRecords it
// goes on to the caller.
[[noreturn]] void Missing() { ThrowError(kErrAborted); }

using byte_order::Get16;
using byte_order::Get32;
using byte_order::Put16;
using byte_order::Put32;

// On disk the fixed part takes 8 bytes: magic at 0, size at 2, name length at 6, followed by the
// name without a NUL. The size counts only the record bytes after the name.
struct SectionHeader {
    uint16_t magic;
    uint32_t size;
    uint16_t nameLength;
    char name[256];
};

// Reads the section header at the position; false when it is short or not
// a section header.
bool ReadSection(Stream& file, SectionHeader& h) {
    uint8_t raw[8];
    if (file.Read(raw, 8, MustFill::No) != 8) return false;
    h.magic = Get16(raw);
    h.size = Get32(raw + 2);
    h.nameLength = Get16(raw + 6);
    // A name of at most 255 bytes leaves room for the NUL in name[256].
    if (h.magic != kConfigSection || h.nameLength > 255) return false;
    if (file.Read(h.name, h.nameLength, MustFill::No) != h.nameLength) return false;
    h.name[h.nameLength] = 0;
    return true;
}

bool SameName(const SectionHeader& h, const char* wanted) {
    return h.nameLength == strlen(wanted) && memcmp(h.name, wanted, h.nameLength) == 0;
}

// The size is written as kConfigLastSection, meaning up to the end of the file, so this section
// must be the last one. styleFile::Create puts a real length there before it adds another section
// behind it.
void WriteSectionHeader(File& file, const char* name) {
    uint16_t n = uint16_t(strlen(name));
    uint8_t raw[8];
    Put16(raw, kConfigSection);
    Put32(raw + 2, kConfigLastSection);
    Put16(raw + 6, n);
    file.Write(raw, 8);
    file.Write(name, n);
}

// Moves n bytes from from down to to (to < from), front to back.
void CopyDown(File& file, uint32_t from, uint32_t to, uint32_t n) {
    // Each piece lands below the place it came from, so a write covers only bytes already read,
    // even where the two ranges overlap.
    uint8_t piece[kCopyPiece];
    while (n) {
        uint32_t k = n < kCopyPiece ? n : kCopyPiece;
        file.Seek(from);
        file.Read(piece, k, MustFill::Yes);
        file.Seek(to);
        file.Write(piece, k);
        from += k, to += k, n -= k;
    }
}

// Shared result buffer of ConfigFilePath and NewConfigFilePath: the next call of either overwrites
// the path returned before.
char gPath[MAX_PATH];

}  // namespace

char* ConfigSectionName(char* out, size_t size) {
    LoadResDllString(out, size, kSectionNameString);
    return out;
}

// Walks the chain of section headers, each size leading to the next header. With a 5-byte name at
// offset 4 the records start at 17, and a size of 100 puts the next header at 117. When no name
// matches, a non-zero flag accepts the first section, while flag 0 makes it an error.
void LocateRecords(Stream& stream, int flag, uint32_t& start, uint32_t& end) {
    stream.Seek(0);
    uint8_t raw[4];
    if (stream.Read(raw, 4, MustFill::No) != 4) Missing();
    uint32_t magic = Get32(raw);
    if (magic == kConfigSingle) {
        start = 4, end = kConfigLastSection;
        return;
    }
    if (magic != 0) Missing();

    char wanted[256];
    ConfigSectionName(wanted, sizeof wanted);
    uint32_t at = 4, first = 0, firstEnd = 0;
    for (;;) {
        stream.Seek(at);
        SectionHeader h;
        if (!ReadSection(stream, h)) Missing();
        uint32_t records = at + 8 + h.nameLength;
        bool last = h.size == kConfigLastSection;
        uint32_t sectionEnd = last ? kConfigLastSection : records + h.size;
        // Catches a size that wraps around 32 bits, which would send the walk backwards.
        if (!last && sectionEnd < records) Missing();
        // Records start at 12 at the earliest, so 0 can stand for "no section seen yet".
        if (!first) first = records, firstEnd = sectionEnd;
        if (SameName(h, wanted)) {
            start = records, end = sectionEnd;
            return;
        }
        if (last) {
            if (flag == 0) Missing();
            start = first, end = firstEnd;
            return;
        }
        at = sectionEnd;
    }
}

// On success the stream stands at the first record and recordsEnd holds the end of the section; on
// failure the file is closed before the error goes on.
void styleFile::Open(const char* name, int flag) {
    try {
        OpenConfigFile(*this, name, &HomeFolder());
        uint32_t start;
        LocateRecords(*this, flag, start, recordsEnd);
        Seek(start);
    } catch (...) {
        if (IsOpen()) Close();
        throw;
    }
}

// Takes the path as given, without the search through folders that Open does.
void styleFile::OpenCopy(const char* path, int flag) {
    try {
        File::Open(path, 1);
        uint32_t start;
        LocateRecords(*this, flag, start, recordsEnd);
        Seek(start);
    } catch (...) {
        if (IsOpen()) Close();
        throw;
    }
}

// Keeps the sections of other names, drops the one with the wanted name and starts a new one
// behind them. For sections of 100, 50 (the wanted name) and a last one of 100 bytes, headers
// included, the first stays at 4, the third moves from 154 to 104 and the new header goes to 204.
void styleFile::Create(const char* path, int /*truncate*/) {
    char wanted[256];
    ConfigSectionName(wanted, sizeof wanted);
    recordsEnd = kConfigLastSection;
    uint32_t write = 4;
    try {
        File::Open(path, 0);
        if (ReadOnly()) Missing();
        uint8_t raw[4];
        Read(raw, 4, MustFill::Yes);
        uint32_t magic = Get32(raw);
        if (magic == kConfigSingle) {
            // The old single configuration is given up.
            Seek(0);
            Put32(raw, 0);
            Write(raw, 4);
        } else if (magic == 0) {
            const uint32_t length = Size();
            uint32_t read = 4;
            while (read < length) {
                Seek(read);
                SectionHeader h;
                if (!ReadSection(*this, h)) Missing();
                uint32_t head = 8 + h.nameLength;
                bool last = h.size == kConfigLastSection;
                if (last) {
                    if (SameName(h, wanted)) break;  // overwritten from its start
                    if (length - read < head) Missing();
                    uint8_t size[4];
                    // This section ran to the end of the file; with another one to follow, it
                    // needs its real length.
                    Put32(size, length - read - head);
                    Seek(read + 2);
                    Write(size, 4);
                    if (read != write) CopyDown(*this, read, write, length - read);
                    write += length - read;
                    break;
                }
                // Comparing with what is left, instead of adding the size to read, keeps a huge
                // size from wrapping.
                if (h.size > length - read - head) Missing();
                uint32_t whole = head + h.size;
                if (!SameName(h, wanted)) {
                    if (read != write) CopyDown(*this, read, write, whole);
                    write += whole;
                }
                read += whole;
            }
        } else {
            Missing();
        }
    } catch (const Error&) {
        // An Error from above, be it a file that does not open or a broken section chain, ends
        // here: the file is made anew with four zero bytes, the mark of a sectioned file. An error
        // from this second attempt reaches the caller.
        if (IsOpen()) Close();
        File::Create(path, 1);
        uint8_t zero[4] = {0, 0, 0, 0};
        Write(zero, 4);
        write = 4;
    }
    Seek(write);
    WriteSectionHeader(*this, wanted);
}

char* HomeOrProgramPath(const char* name, const FolderName* home, char* out, size_t size) {
    if (home && home->IsSet()) return home->MakePathTo(name, out, size);
    return MakeProgramPath(name, out, size);
}

char* WindowsDirPath(char* buffer, size_t size, const char* name) {
    char dir[MAX_PATH];
    // A result of sizeof dir or more is the length needed, not a path; the bare file name is then
    // used.
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    std::string path = n > 0 && n < sizeof dir ? std::string(dir, n) : std::string();
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += FileNamePart(name);
    if (size) {
        size_t k = path.size() < size - 1 ? path.size() : size - 1;
        memcpy(buffer, path.data(), k);
        buffer[k] = 0;
    }
    return buffer;
}

// Returns 1 when the file in the Windows directory was opened, 0 for the one in the home or
// program folder.
int OpenConfigFile(File& file, const char* name, const FolderName* home) {
    char path[MAX_PATH], windows[MAX_PATH];
    HomeOrProgramPath(name, home, path, sizeof path);
    try {
        // The qualified call runs the base version even for a styleFile, whose own Open comes back
        // to this function.
        file.File::Open(path, 0);
        if (!file.ReadOnly()) return 0;
        file.Close();
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
    WindowsDirPath(windows, sizeof windows, name);
    try {
        file.File::Open(windows, 0);
        return 1;
    } catch (const Error&) {
        // Not there either: the first place is opened read-only below, and its error goes on.
    }
    file.File::Open(path, 1);
    return 0;
}

void CreateConfigFile(File& file, const char* name, const FolderName* home) {
    char path[MAX_PATH], windows[MAX_PATH];
    HomeOrProgramPath(name, home, path, sizeof path);
    WindowsDirPath(windows, sizeof windows, name);
    try {
        file.Create(path, 1);
        // A copy left in the Windows directory could still be picked up by OpenConfigFile or
        // ConfigFilePath. The comparison keeps the new file from being deleted when both paths are
        // the same.
        if (!SamePath(path, windows)) DeleteFileA(windows);
        return;
    } catch (const Error& first) {
        if (file.IsOpen()) file.Close();
        try {
            file.Create(windows, 1);
        } catch (const Error&) {
            // The user's own folder is where the file belongs: its failure
            // (permission, say) is the cause to tell, not the fallback's.
            throw first;
        }
    }
}

// Deletes one file at most: the Windows directory is tried only when the first deletion fails.
void RemoveConfigFile(const char* name, const FolderName* home) {
    char path[MAX_PATH], windows[MAX_PATH];
    HomeOrProgramPath(name, home, path, sizeof path);
    if (DeleteFileA(path)) return;
    DeleteFileA(WindowsDirPath(windows, sizeof windows, name));
}

// When neither file exists, the answer is the home or program path.
char* ConfigFilePath(const char* name, const FolderName* home) {
    HomeOrProgramPath(name, home, gPath, sizeof gPath);
    if (GetFileAttributesA(gPath) != INVALID_FILE_ATTRIBUTES) return gPath;
    char windows[MAX_PATH];
    WindowsDirPath(windows, sizeof windows, name);
    if (GetFileAttributesA(windows) != INVALID_FILE_ATTRIBUTES) strcpy(gPath, windows);
    return gPath;
}

char* NewConfigFilePath(const char* name, const FolderName* home) {
    return HomeOrProgramPath(name, home, gPath, sizeof gPath);
}
