// The per-user configuration file and its placement.
//
// A file begins with 0x12345678 (one configuration: records follow) or 0
// (named sections follow). Section: {u16 0x0666, u32 size of its records
// (0xFFFFFFFF: the last section, running to the end of the file), u16 name
// length n (0-255), n bytes of name}, then the records. The section in use
// is named by QZM string 6906 (empty when absent).
//
// A settings file lives in the user's Home folder (the program folder while
// none is set), else in the Windows folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/BufferedFile.h"

class FolderName;

constexpr uint32_t kConfigSingle = 0x12345678;
constexpr uint16_t kConfigSection = 0x0666;
constexpr uint32_t kConfigLastSection = 0xFFFFFFFF;

class styleFile : public BufferedFile {
public:
    styleFile() : BufferedFile(4096) {}

    // Opens the configuration file name (placed by OpenConfigFile) and
    // stands at this configuration's records. flag 1: a missing section
    // takes the first one. Error 666 when it is missing or the file is
    // not a configuration file.
    void Open(const char* name, int flag) override;
    // The same for a file at path, read only (a copy of the shipped one).
    void OpenCopy(const char* path, int flag);
    // Opens path (or makes it) and writes this configuration's section header
    // as the last section, keeping the other sections; the records follow.
    void Create(const char* path, int truncate) override;

    // Where this configuration's records end (0xFFFFFFFF: at the file end).
    uint32_t RecordsEnd() const { return recordsEnd; }

private:
    uint32_t recordsEnd = kConfigLastSection;
};

// Finds this configuration's records in a configuration file or image:
// start and end (0xFFFFFFFF: to the end). flag 1: a missing section takes the
// first one. Error 666 when missing or not a configuration.
void LocateRecords(Stream& stream, int flag, uint32_t& start, uint32_t& end);
// The section name in use (QZM string 6906) into out.
char* ConfigSectionName(char* out, size_t size);

// Opens name in the Home folder (or program folder) when it is writable
// there (answer 0), else the Windows folder's copy (answer 1), else the
// first one read-only (its failure reaches the caller). Plain File open.
int OpenConfigFile(File& file, const char* name, const FolderName* home);
// Creates name in the Home folder (or program folder) through file.Create
// and deletes a Windows folder copy; when that fails, creates it in the
// Windows folder.
void CreateConfigFile(File& file, const char* name, const FolderName* home);
// Deletes name in the Home folder (or program folder), else the Windows
// folder's copy.
void RemoveConfigFile(const char* name, const FolderName* home);
// Where name is found (Home or program folder when it exists there, else the
// Windows folder's copy when that exists, else the first) / where it is made.
// Shared string buffer.
char* ConfigFilePath(const char* name, const FolderName* home);
char* NewConfigFilePath(const char* name, const FolderName* home);
// The Windows folder joined with the last component of name.
char* WindowsDirPath(char* buffer, size_t size, const char* name);
// name joined to home when set, else resolved against the program folder.
char* HomeOrProgramPath(const char* name, const FolderName* home, char* out, size_t size);
