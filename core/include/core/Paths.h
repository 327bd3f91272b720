// Paths, temporary names and free disk space.
//
// Paths are the system's Windows-style paths ("C:\base\x.db4", "\\srv\share\x").
// Every function writing into a caller's buffer takes the buffer's size and
// truncates with a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

// Path of name in the temporary folder (the system's, else the environment
// variable "TAVTEMP", else "C:\"). With unique the trailing X's of the name
// become the last digits of the process id ("DB4XXXXX" -> "DB4" + 5 digits).
char* MakeTempPath(const char* name, char* out, size_t size, int unique);
// 0 when path allows the access (0 exists, 2 write, 4 read, 6 both).
int CheckFileAccess(const char* path, int mode);
// name unchanged when it has a drive ("C:...") or is a network path ("\\..."),
// else name in the program's folder; at most 255 characters.
char* MakeProgramPath(const char* name, char* out, size_t size);
// 1 when the paths are equal ignoring case, with "/" equal to "\".
int SamePath(const char* a, const char* b);
// The process's current directory as it was first asked for (at start-up).
const char* StartDirectory();
// Splits path at its last backslash: the folder into folderOut, the file name
// left in path. No backslash: the folder is the start directory. A network
// folder ("\\server\share\rest") becomes "D:\rest" with the drive mapped to
// that server and share; when none is, the folder is the start directory and
// the answer 0, else 1.
int SplitPathToDriveFolder(char* path, char* folderOut, size_t folderSize);
// Free bytes of the drive named by the folder's first letter, capped at
// 0xFFFFFFFF; 0 when the system can't tell.
uint32_t DiskFreeSpace(const char* folder);
// DiskFreeSpace of the path's folder; -1 when a network folder maps to no drive.
int64_t FreeSpaceForPath(const char* path);
