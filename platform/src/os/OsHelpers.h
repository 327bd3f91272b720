// Helpers shared by the operating-system files of the platform layer (the
// file dialog uses their mask matching); not part of its API.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/types.h"

namespace platform::detail {

// What a failed call was doing, where that changes the number.
enum class Op { Other, Read, Write, Lock };

// The one translation of an errno into a Win32 error number; never 0.
// hostPath, when known, tells a missing file (2) from a missing folder (3).
DWORD ErrorFromErrno(int err, const std::string& hostPath = {}, Op op = Op::Other);
// Sets the last error from errno and answers it.
DWORD FailFromErrno(const std::string& hostPath = {}, Op op = Op::Other);

// Win32 file handles are descriptors shifted by one, so neither null nor
// INVALID_HANDLE_VALUE is ever a valid handle.
HANDLE HandleOfDescriptor(int fd);
int DescriptorOfHandle(HANDLE h);  // -1 for a handle that can't be one

// Share modes and the descriptor table (locks.cpp).
// Takes the share locks of a new descriptor; 0 or the error (32 on a clash).
DWORD TakeShareLocks(int fd, bool readAccess, bool writeAccess, int shflag);
void RegisterDescriptor(int fd, const struct stat& st, const std::string& hostPath, bool deleteOnClose);
// Whether fd was opened through _sopen and is not closed yet.
bool KnownDescriptor(int fd);
// Forgets a descriptor about to be closed, with its byte-range locks;
// answers the path to remove after the close (empty when none).
std::string ForgetDescriptor(int fd);
// True when some descriptor (of any process) holds the file open through
// this layer.
bool FileInUse(const std::string& hostPath);

// Resolves the elements of a relative system path (either separator) below an
// existing host folder, as paths.h describes; empty with the last error set.
std::string ResolveBelow(const std::string& hostFolder, const std::string& rest);

// Drive map entries as stored in "platform.ini" section "Drives" (profile.cpp).
std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& hostFile,
                                                             const std::string& section);
// Bumped by every write to the profile store and by SetConfigFolder.
unsigned ProfileGeneration();

// Directory mask matching of FindFirstFileA.
bool MatchMask(const char* mask, const char* name);

// 100 ns intervals since 1601 <-> POSIX times.
FILETIME FileTimeOf(const struct timespec& ts);
struct timespec TimespecOf(const FILETIME& ft);
DWORD AttributesOf(const struct stat& st, const char* name);

// A new open file description of fd's file (flags as open's), for a
// mapping: a mapping keeps its description, and the share-mode locks held
// there, until it is unmapped, so one of its own leaves the descriptor's
// close to end them. -1 when it can't be had.
int OwnDescription(int fd, int flags);

// Positioned writes through a shared writable mapping of the file
// (writemap.cpp). WriteThroughMap makes the whole write and answers true,
// or answers false having written nothing that the caller's pwritev would
// not write again. The others keep what it knows of a descriptor in step:
// a write that ended at end, a new length, a descriptor closed or reused.
bool WriteThroughMap(int fd, const WriteSlice* slices, int count, int64_t offset, uint64_t total);
void NoteWrittenTo(int fd, int64_t end);
void NoteNewLength(int fd, int64_t size);
void ForgetWriteMap(int fd);
// Copies the slices to view one after another; 0, or -1 when a page of the
// view raised SIGBUS (cut off under it, or no room on the disk for it).
int CopyIntoView(char* view, const WriteSlice* slices, int count);

// Copies text into a caller's buffer the Win32 way: answers the length
// without the NUL, or the size needed with the NUL when it doesn't fit.
DWORD CopyOut(const std::string& text, char* buffer, DWORD size);

}  // namespace platform::detail

namespace platform::detail {
// Runs argv[0] (through PATH) with argv, no shell, stdin and stderr on
// /dev/null; its standard output into out. True when it ran and exited 0.
bool RunAndRead(const std::vector<std::string>& argv, std::string& out);
}  // namespace platform::detail
