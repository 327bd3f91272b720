// Translation of the system's Windows-style paths to Linux paths.
//
// Paths stored in settings and volume files look like "C:\base\x.db4" or
// "\\srv\share\x". A drive map kept in the profile store (section "Drives" of
// the layer's "platform.ini": key "C" = "/srv/base", key "\\SRV\SHARE" =
// "/mnt/share") says where each drive letter and network share lives. A drive
// may also name a share ("G" = "\\SRV\DATA"), and an empty value unmaps it.
// Drive "Z:" is the Linux root unless the map says otherwise, so a Linux path
// "/a/b" is shown to the system as "Z:\a\b" (the program folder, the start
// folder and the temporary folder are given in that form).
//
// Either separator is accepted. Each element is looked up among the existing
// names of its folder, the exact name first, then ignoring ASCII letter case;
// a missing last element keeps its case (a file about to be created). "." and
// ".." are applied as written, never above a drive's root. A path starting
// with one separator is rooted at "/" (so a plain absolute Linux path reaches
// itself), a path without a root is relative to the current directory, and
// "X:rest" means "X:\rest".
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

// Linux path of a system path; empty with GetLastError() set (3 path not
// found: a folder on the way is missing, 15 invalid drive, 53 bad network
// path, 206 too long) on failure.
std::string ToHostPath(const char* systemPath);
// System (Windows-style) form of a Linux path: the mapped folder holding it
// with the longest name gives the drive or share (drives before shares).
std::string ToSystemPath(const std::string& hostPath);
// Whether a Linux path names an existing file or folder spelt exactly so:
// one question to the system, without looking for other letter cases.
bool HostPathExists(const std::string& hostPath);

// Maps a drive letter ("C" or "C:") or a share ("\\SRV\SHARE") to a Linux
// folder or, for a letter, to a share, for this process only, on top of the
// stored map (tests); a null folder drops this process's entry, so the stored
// one (or the "Z" default) counts again. UnmapDrive hides the entry, the
// stored one and the "Z" default included, until MapDrive names it again.
void MapDrive(const char* driveOrShare, const char* hostFolder);
void UnmapDrive(const char* driveOrShare);

// The folders under which removable media are mounted ("/media" and
// "/run/media" unless a test says otherwise).
void SetRemovableMountPoints(const std::vector<std::string>& folders);

}  // namespace platform

// Bit n set when drive letter 'A' + n is mapped.
DWORD GetLogicalDrives();
enum : UINT {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
};
// Kind of a drive ("C:\", "C:" or "C"): DRIVE_REMOTE when it names a share,
// DRIVE_CDROM or DRIVE_REMOVABLE when its folder lies under a removable-media
// mount point (CD-ROM for an iso9660 or udf mount, or a mount named "cdrom..."
// or "dvd..."), DRIVE_FIXED otherwise; DRIVE_NO_ROOT_DIR when unmapped.
UINT GetDriveTypeA(const char* rootPath);

// Network name of a mapped drive ("G:" -> "\\SRV\DATA"): the share the drive
// names, else the share mapped to the same Linux folder. Answers 0 on success,
// 2250 not connected, 234 more data (*length then holds the size needed, with
// the NUL), 87 bad arguments.
DWORD WNetGetConnectionA(const char* localName, char* remoteName, DWORD* length);
// Network (login) user name of the process; name is ignored. Answers as
// WNetGetConnectionA.
DWORD WNetGetUserA(const char* name, char* userName, DWORD* length);
