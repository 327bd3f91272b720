// Files: run-time style descriptors over POSIX files, byte-range locks with
// Win32 semantics, file times, directory search and disk information.
//
// Every path argument is a system path: a Windows-style path ("C:\base\x.db4",
// "\\srv\share\x", either separator, any case) translated through the drive
// map of paths.h, or a plain absolute Linux path. Functions answer -1 / FALSE /
// INVALID_HANDLE_VALUE on failure with GetLastError() set (never 0).
#pragma once

#include "platform/types.h"

// Open flags (run-time library numbering).
enum : int {
    _O_RDONLY = 0x0000,
    _O_WRONLY = 0x0001,
    _O_RDWR = 0x0002,
    _O_APPEND = 0x0008,
    _O_CREAT = 0x0100,
    _O_TRUNC = 0x0200,
    _O_EXCL = 0x0400,
    _O_BINARY = 0x8000,
};
// Share modes.
enum : int {
    _SH_DENYRW = 0x10,  // exclusive: others can't open the file at all (32)
    _SH_DENYWR = 0x20,
    _SH_DENYRD = 0x30,
    _SH_DENYNO = 0x40,
};
// Permission bits for created files.
enum : int { _S_IREAD = 0x0100, _S_IWRITE = 0x0080 };

// Opens or creates a file; answers a descriptor or -1.
int _sopen(const char* path, int oflag, int shflag, int pmode = _S_IREAD | _S_IWRITE);
int _close(int fd);
// Answer the count transferred or -1.
int _read(int fd, void* buffer, unsigned int n);
int _write(int fd, const void* buffer, unsigned int n);
// Origin as SEEK_SET, SEEK_CUR, SEEK_END of <cstdio>; answers the new offset or -1.
int64_t _lseeki64(int fd, int64_t offset, int origin);
int64_t _filelengthi64(int fd);
int _chsize_s(int fd, int64_t size);
// 0 when the path allows the access (mode 0 exists, 2 write, 4 read, 6 both).
int _access(const char* path, int mode);
int _unlink(const char* path);

// The Win32 handle behind a descriptor (for locks and times).
HANDLE _get_osfhandle(int fd);

// Byte-range locks. Backed by open-file-description locks, so they belong to
// the open file and not to the process, plus an in-process table: a range
// overlapping one held through any handle of this process is refused (33), and
// an unlock must name exactly a held range (158).
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);

struct FILETIME {
    DWORD dwLowDateTime;   // 100 ns intervals since 1601-01-01 UTC
    DWORD dwHighDateTime;
};
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime);
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* ft);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
};
#define INVALID_FILE_ATTRIBUTES (DWORD(0xFFFFFFFF))

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
// Directory search; the mask's last element may hold * and ?, matched
// case-insensitively.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

DWORD GetFileAttributesA(const char* path);
BOOL CreateDirectoryA(const char* path, void* security);
BOOL RemoveDirectoryA(const char* path);
BOOL DeleteFileA(const char* path);
BOOL MoveFileA(const char* from, const char* to);
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);

// Folder for temporary files, ending in a backslash; answers its length.
DWORD GetTempPathA(DWORD size, char* buffer);
BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters);
