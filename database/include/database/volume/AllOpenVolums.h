// The volume files open in this process, each open once and shared by
// reference count between the databases that use it (the application's
// database, script databases, the databases of update and copy work).
//
// A registered volume is found again by its path: two spellings of one file
// (letter case, "/" against "\", a mapped drive against its folder) give
// the same object. A volume leaves the registry when its last reference is
// released (DataBaseVolume::Release) and is then deleted.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "database/volume/OpenModes.h"

class DataBaseVolume;

// Whether two system paths name one volume file: both are translated to the
// files they reach, which must be the same; when either cannot be
// translated, the paths are compared ignoring case, with "/" equal to "\".
int SameVolumePath(const char* a, const char* b);

class AllOpenVolums {
public:
    struct AllVolums {
        DataBaseVolume* volume;  // one of the registered volumes
    };

    // The registered volume of that path with one more reference; else a new
    // volume opened shared and not tolerant (DataBaseVolume::Open), given
    // flags plus 0x01 when its file could only be opened for reading, else
    // plus 0x02, and registered with count 1. A volume that fails to open is
    // deleted and the error passes on.
    static DataBaseVolume* Open(const char* path, OpenAccess access, uint32_t flags);
    // kCreate: a new volume file (DataBaseVolume::CreateFile; its language
    // block is the default one), registered with count 1; the other
    // arguments are not used. kOpen: as Open, with the given sharing, access
    // and tolerance and flags 0.
    enum class FileMode { kOpen, kCreate };
    static DataBaseVolume* OpenOrCreate(const char* path, FileMode mode, OpenSharing sharing, OpenAccess access,
                                        OpenTolerance tolerance);
    // A new volume without a file, count 1, not registered; for callers that
    // open or create the file themselves.
    static DataBaseVolume* NewVolume();

    static bool IsRegistered(const DataBaseVolume* volume);
    static uint32_t Count();

private:
    friend class DataBaseVolume;
    static void Register(DataBaseVolume* volume);
    static void Unregister(const DataBaseVolume* volume);
    static DataBaseVolume* Find(const char* path);
};

// Holds one reference to a volume and releases it when destroyed.
class VolumeHandle {
public:
    VolumeHandle() = default;
    // AllOpenVolums::Open.
    VolumeHandle(const char* path, OpenAccess access, uint32_t flags) { Open(path, access, flags); }
    ~VolumeHandle() { Reset(); }
    VolumeHandle(const VolumeHandle&) = delete;
    VolumeHandle& operator=(const VolumeHandle&) = delete;

    // Releases the volume held, then holds AllOpenVolums::Open's.
    void Open(const char* path, OpenAccess access, uint32_t flags);
    // Releases the volume held, then holds AllOpenVolums::NewVolume's.
    void NewVolume();
    DataBaseVolume* Get() const { return volume; }
    // Releases the volume held (failures dropped).
    void Reset();

private:
    DataBaseVolume* volume = nullptr;  // one reference held
};
