// How a volume file is opened: by DataBaseVolume::Open and OpenFile, the
// registry of open volumes (AllOpenVolums) and DataBase::AddVolume.
#pragma once

enum class OpenSharing {
    kShared,     // other processes may have the file open too
    kExclusive,  // no other process may: refused with 608 while one has it
};
enum class OpenAccess {
    kReadWrite,  // for writing when the file allows it, else read-only
    kReadOnly,
};
enum class OpenTolerance {
    kStrict,    // every failure fails the open
    kTolerant,  // failures on the key roots or index trees leave the volume open without trees
};
