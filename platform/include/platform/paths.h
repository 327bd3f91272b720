// Translation of the system's Windows-style paths to Linux paths.
//
// Paths stored in settings and volume files look like "C:\base\x.db4" or
// "\\srv\share\x". A drive map kept in the profile store (section "Drives" of
// the layer's "platform.ini": key "C" = "/srv/base", key "\\SRV\SHARE" =
// "/mnt/share") says where each drive letter and network share lives. Drive
// "Z:" is the Linux root unless the map says otherwise, so a Linux path
// "/a/b" is shown to the system as "Z:\a\b" (the program folder, the start
// folder and the temporary folder are given in that form). Each element is
// looked up case-insensitively among existing names; a plain absolute Linux
// path passes through unchanged.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

// Linux path of a system path; empty with GetLastError() set (3 path not
// found, 15 invalid drive, 53 bad network path, 206 too long) on failure.
std::string ToHostPath(const char* systemPath);
// System (Windows-style) form of a Linux path.
std::string ToSystemPath(const std::string& hostPath);

// Replaces the drive map (tests); letter "C" or a share "\\SRV\SHARE".
void MapDrive(const char* driveOrShare, const char* hostFolder);
void UnmapDrive(const char* driveOrShare);

}  // namespace platform

// Network name of a mapped drive ("G:" -> "\\SRV\DATA"), answered from the
// drive map: 0 on success, 2250 not connected, 234 more data (size needed).
DWORD WNetGetConnectionA(const char* localName, char* remoteName, DWORD* length);
// Network (login) user name of the process.
BOOL WNetGetUserA(const char* name, char* userName, DWORD* length);
