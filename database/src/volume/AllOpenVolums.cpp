// AllOpenVolums: the registry of volume files open in this process, each opened once and shared by reference count,
// and VolumeHandle, which holds one of them.
#include "database/volume/AllOpenVolums.h"

#include <memory>
#include <string>

#include "core/Error.h"
#include "core/Paths.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"

namespace {

UnsortCore<AllOpenVolums::AllVolums>& Registry() {
    static UnsortCore<AllOpenVolums::AllVolums> registry;
    return registry;
}

}  // namespace

int SameVolumePath(const char* a, const char* b) {
    if (!a || !b) return 0;  // a volume without a file names nothing
    // On Linux two names that differ only in letter case can be two files;
    // the translation finds the file each spelling reaches.
    std::string hostA = platform::ToHostPath(a);
    std::string hostB = platform::ToHostPath(b);
    if (!hostA.empty() && !hostB.empty()) return hostA == hostB;
    return SamePath(a, b);
}

DataBaseVolume* AllOpenVolums::Find(const char* path) {
    for (const AllVolums& v : Registry())
        if (v.volume->Name() && SameVolumePath(v.volume->Name(), path)) return v.volume;
    return nullptr;
}

void AllOpenVolums::Register(DataBaseVolume* volume) {
    UnsortCore<AllVolums>& registry = Registry();
    registry.Grow(1);
    registry[registry.Count() - 1].volume = volume;
}

void AllOpenVolums::Unregister(const DataBaseVolume* volume) {
    UnsortCore<AllVolums>& registry = Registry();
    for (uint32_t i = 0; i < registry.Count(); ++i) {
        if (registry[i].volume == volume) {
            registry.Remove(i, 1);
            return;
        }
    }
}

bool AllOpenVolums::IsRegistered(const DataBaseVolume* volume) {
    for (const AllVolums& v : Registry())
        if (v.volume == volume) return true;
    return false;
}

uint32_t AllOpenVolums::Count() { return Registry().Count(); }

DataBaseVolume* AllOpenVolums::Open(const char* path, OpenAccess access, uint32_t flags) {
    if (DataBaseVolume* found = Find(path)) {
        found->AddRef();
        return found;
    }
    auto volume = std::make_unique<DataBaseVolume>();
    volume->Open(path, OpenSharing::kShared, access, OpenTolerance::kStrict);
    volume->SetFlags(flags | (volume->ReadOnly() ? kVolumeReadOnly : kVolumeWritable));
    Register(volume.get());
    volume->AddRef();
    return volume.release();
}

DataBaseVolume* AllOpenVolums::OpenOrCreate(const char* path, FileMode mode, OpenSharing sharing,
                                            OpenAccess access, OpenTolerance tolerance) {
    if (mode == FileMode::kOpen) {
        if (DataBaseVolume* found = Find(path)) {
            found->AddRef();
            return found;
        }
    }
    auto volume = std::make_unique<DataBaseVolume>();
    if (mode == FileMode::kCreate) {
        volume->CreateFile(path, &DefaultLanguageInfo());
    } else {
        volume->Open(path, sharing, access, tolerance);
    }
    Register(volume.get());
    volume->AddRef();
    return volume.release();
}

DataBaseVolume* AllOpenVolums::NewVolume() {
    auto volume = std::make_unique<DataBaseVolume>();
    volume->AddRef();
    return volume.release();
}

void DataBaseVolume::Release() {
    if (references <= 0) ThrowError(kErrInternal, 0, Name());
    if (--references > 0) return;
    AllOpenVolums::Unregister(this);
    delete this;
}

void VolumeHandle::Open(const char* path, OpenAccess access, uint32_t flags) {
    Reset();
    volume = AllOpenVolums::Open(path, access, flags);
}

void VolumeHandle::NewVolume() {
    Reset();
    volume = AllOpenVolums::NewVolume();
}

void VolumeHandle::Reset() {
    DataBaseVolume* held = volume;
    volume = nullptr;
    if (!held) return;
    try {
        held->Release();
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
}
