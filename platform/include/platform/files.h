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
    _O_TEMPORARY = 0x0040,  // the file is removed when this descriptor is closed
    _O_SHORT_LIVED = 0x1000,  // a temporary file: created private to the user (mode 0600)
    _O_BINARY = 0x8000,
};
// Share modes, enforced between all descriptors of all processes that open
// the file through this layer (also two descriptors of one process): an open
// whose access or share mode clashes with a descriptor already open fails
// with 32 (sharing violation). Deny modes need a descriptor opened for
// writing (a read-only open that denies anything fails with 5), and two
// descriptors that deny the same access clash even when neither uses it.
enum : int {
    _SH_DENYRW = 0x10,  // exclusive: others can't open the file at all (32)
    _SH_DENYWR = 0x20,
    _SH_DENYRD = 0x30,
    _SH_DENYNO = 0x40,
};
// Permission bits for created files.
enum : int { _S_IREAD = 0x0100, _S_IWRITE = 0x0080 };

// Opens or creates a file (close-on-exec); answers a descriptor or -1. A file
// already open elsewhere in a clashing share mode is not truncated.
// Without _S_IWRITE a created file is read-only.
int _sopen(const char* path, int oflag, int shflag, int pmode = _S_IREAD | _S_IWRITE);
// 0 or -1. Drops the descriptor's byte-range locks and share mode.
int _close(int fd);
// Answer the count transferred or -1. A write that stops part-way (disk
// full) answers the short count, with the reason in GetLastError().
int _read(int fd, void* buffer, unsigned int n);
int _write(int fd, const void* buffer, unsigned int n);
// Fault injection for tests of what a killed process leaves behind: with n
// above 0 the process ends (_exit with kKilledAtWriteExit, nothing flushed)
// in place of its nth write (_write, _writeat or _writegatherat) from now
// on. 0 turns it off, which is the default; the environment variable
// TAVRIX_KILL_AT_WRITE=n sets it at start.
enum : int { kKilledAtWriteExit = 86 };
void SetKillAtWrite(uint64_t n);
// The number of writes made so far (to size a sweep over them).
uint64_t WritesDone();
// The same at a file offset, leaving the descriptor's own offset alone.
int _readat(int fd, void* buffer, unsigned int n, int64_t offset);
int _writeat(int fd, const void* buffer, unsigned int n, int64_t offset);
// One write of up to kMaxWriteSlices buffers to consecutive bytes from
// offset; it counts as one _write for SetKillAtWrite. Answers the total
// written or -1 (87 for more buffers or bytes than it takes); a write that
// stops part-way answers the short count, as _write does.
enum : int { kMaxWriteSlices = 64 };
struct WriteSlice {
    const void* data;
    unsigned int length;
};
int _writegatherat(int fd, const WriteSlice* slices, int count, int64_t offset);
// A read-only view of the bytes [offset, offset + size) of an open file,
// shared with every process's writes as they happen. The offset is rounded
// down to a page here; answers the view's first byte (the one at offset)
// or nullptr. Read it through _copyfromview: the file may be cut under it.
// It holds none of the descriptor's share-mode locks: closing the
// descriptor ends them even while the view stays.
const void* _mapreadview(int fd, int64_t offset, size_t size);
void _unmapreadview(const void* view, int64_t offset, size_t size);
// Copies n bytes out of such a view: 0, or -1 when part of it lies past the
// file's end (the file was cut under the view); the caller reads the file.
int _copyfromview(void* to, const volatile void* view, size_t n);
// Puts the file's data on the disk before it answers: 0, or -1.
int _commit(int fd);
// Origin as SEEK_SET, SEEK_CUR, SEEK_END of <cstdio>; answers the new offset or -1.
int64_t _lseeki64(int fd, int64_t offset, int origin);
int64_t _filelengthi64(int fd);
// 0, or -1 on failure (GetLastError() tells why).
int _chsize_s(int fd, int64_t size);
// 0 when the path allows the access (mode 0 exists, 2 write, 4 read, 6 both).
int _access(const char* path, int mode);
// 0 or -1; a file open through this layer (by any process) can't be removed
// (32), as on Windows.
int _unlink(const char* path);

// The Win32 handle behind a descriptor (for locks and times). It lives as
// long as the descriptor; there is nothing to close.
HANDLE _get_osfhandle(int fd);

// Byte-range locks. Backed by open-file-description locks, so they belong to
// the open file and not to the process, plus an in-process table: a range
// overlapping one held through any handle of this process is refused (33), and
// an unlock must name exactly a held range (158). A range held by another
// process is refused with 33; nothing waits. Locks go when the descriptor is
// closed or the process ends. A zero-length lock succeeds and clashes with
// nothing; ranges must end below 2^62 (87). The locks are advisory: they
// stop other lockers, not readers and writers.
// On a descriptor not open for writing the lock is a shared one, because
// POSIX has no exclusive lock there: it still clashes with any lock of this
// process and with ranges others lock through writable descriptors, but two
// processes that both hold the file read-only can lock the same range.
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);

struct FILETIME {
    DWORD dwLowDateTime;   // 100 ns intervals since 1601-01-01 UTC
    DWORD dwHighDateTime;
};
// Times of an open file (UTC). Any pointer may be null. The creation time is
// the birth time where the file system keeps one, else the last write time;
// setting it is ignored. A time of zero is not changed.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
// DOS date: bits 15-9 year - 1980, 8-5 month, 4-0 day; DOS time: bits 15-11
// hour, 10-5 minute, 4-0 seconds / 2. Years outside 1980-2107 fail (87).
BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime);
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* ft);
// Use the zone offset in force at the given time (daylight saving included).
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
// case-insensitively (ASCII letters only; other bytes must be equal). As in
// DOS, "*.*" also matches names without a dot, a trailing "." or ".*" also
// matches the end of a name, and "?" also matches nothing before a dot or at
// the end. Entries come in directory order; "." and ".." are listed when the
// mask matches them. Times are UTC. No match: INVALID_HANDLE_VALUE with 2
// (3 when the folder is missing); FindNextFileA at the end: FALSE with 18.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

DWORD GetFileAttributesA(const char* path);
// Fails with 32 while the file is open through this layer.
BOOL DeleteFileA(const char* path);
// Files and folders; fails with 183 when the target exists and with 32 while
// the file is open through this layer; a file is copied across file systems.
BOOL MoveFileA(const char* from, const char* to);
enum : DWORD { MOVEFILE_REPLACE_EXISTING = 0x00000001 };
// MoveFileA; with MOVEFILE_REPLACE_EXISTING a file at to is replaced in one
// step (readers see the old file or the new one, never neither), and fails
// with 32 while that file is open through this layer.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
// Keeps the last write time and the permissions; with failIfExists an
// existing target fails with 80. A failed copy leaves no target.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);

// Folder for temporary files ($TMPDIR, else /tmp) in system form, ending in a
// backslash. Answers its length, or the size needed (with the NUL) when the
// buffer is too small.
DWORD GetTempPathA(DWORD size, char* buffer);
// Of the file system holding root (any folder; null = the current one): 512
// bytes per sector, the block size in sectors per cluster, cluster counts
// saturated at 0xFFFFFFFF. The product of the three overflows 32 bits on
// large disks: multiply in 64 bits.
BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters);
