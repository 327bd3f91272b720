// The set of volumes of a database, its merged structure and caches.
#include "database/app/DataBase.h"

#include <cstdio>

#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/DocCaches.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKey.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/WordsPositions.h"
#include "documents/SaveJournal.h"

namespace {

DataBaseCache::Factory gCacheFactories[DataBaseCache::kKindCount] = {};

// Every database keeps its short reads and document sets.
void RegisterDocumentCaches() {
    if (!gCacheFactories[DataBaseCache::kShortReads]) gCacheFactories[DataBaseCache::kShortReads] = ShortReadDoc::Make;
    if (!gCacheFactories[DataBaseCache::kDocumentSets])
        gCacheFactories[DataBaseCache::kDocumentSets] = HashDocArray::Make;
}

}  // namespace

void DataBaseCache::Register(Kind kind, Factory factory) {
    if (kind < 0 || kind >= kKindCount) ThrowError(kErrInternal, kind);
    gCacheFactories[kind] = factory;
}

DataBase::DataBase() : structure(new DefAreas) {
    // The field types' registrations live in files nothing else refers to.
    RegisterFieldTypes();
    RegisterMainKey();
    RegisterWordIndex();
    RegisterDocumentCaches();
    try {
        LoadLanguageTables(DefaultLanguageInfo());
        if (gLangDll) gLangDll->GetMorphologyFunctions(dictionaries);
        for (int k = 0; k < DataBaseCache::kKindCount; ++k)
            if (gCacheFactories[k]) caches[k] = gCacheFactories[k](*this);
    } catch (...) {
        for (DataBaseCache*& cache : caches) {
            delete cache;
            cache = nullptr;
        }
        structure->Release();
        throw;
    }
}

int DataBase::ReadVirtualDocument(Doc*, uint32_t) { return 0; }

DataBase::~DataBase() {
    if (auto clear = GetDataBaseHooks().clearFormDocCache) clear();
    ReleaseSortKeys();
    ClearCache(DataBaseCache::kForms);
    while (volumes.Count()) {
        DataBaseVolume* volume = volumes[volumes.Count() - 1].volume;
        try {
            volumes.Remove(volumes.Count() - 1, 1);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
        try {
            volume->Release();
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    structure->Release();
    ClearCache(DataBaseCache::kSearchObjects);
    for (DataBaseCache* cache : caches) delete cache;
}

void DataBase::ClearCache(DataBaseCache::Kind kind) {
    if (caches[kind]) caches[kind]->Clear();
}

void DataBase::ReleaseSortKeys() { ClearCache(DataBaseCache::kSortKeys); }

HashDocArray* DataBase::DocumentSets() const {
    return dynamic_cast<HashDocArray*>(caches[DataBaseCache::kDocumentSets]);
}

void DataBase::ClearCaches() {
    ReleaseSortKeys();
    ClearCache(DataBaseCache::kForms);
    ClearCache(DataBaseCache::kConditions);
    ClearCache(DataBaseCache::kShortReads);
    ClearCache(DataBaseCache::kDocumentSets);
}

// --- The set ---

void DataBase::AddVolume(const char* path, uint16_t position, uint16_t number, OpenAccess access, uint32_t flags) {
    VolumeHandle handle(path, access, flags);
    InsertVolume(handle.Get(), position, number);
    // A save that ended before its commit left indexes to repair; a repair
    // that cannot run now is tried at the next open.
    try {
        RecoverInterruptedSaves(handle.Get(), this);
    } catch (const Error&) {
        // The repair is tried again at the next open; the volume serves meanwhile.
    }
}

void DataBase::InsertVolume(DataBaseVolume* volume, uint16_t position, uint16_t number) {
    for (const VolumeDescr& d : volumes)
        if (SameVolumePath(d.volume->Name(), volume->Name())) ThrowError(kErrVolumeInSet, 0, volume->Name());
    uint32_t volumeNumber = number;
    if (number == kNextNumber) volumeNumber = lastVolumeNumber = lastVolumeNumber + 1;

    const uint32_t at = position == kAppend ? volumes.Count() : position;
    if (at > volumes.Count()) ThrowError(kErrInternal, position);
    volumes.InsertAt(at, 1);
    volumes[at] = {volumeNumber, volume};
    volume->AddRef();
    try {
        RebuildStructure();
        ReleaseSortKeys();
        ClearCache(DataBaseCache::kForms);
    } catch (const Error&) {
        volumes.Remove(at, 1);
        volume->Release();
        try {
            RebuildStructure();
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
}

int DataBase::RemoveVolume(uint16_t position) {
    if (position >= volumes.Count()) return 1;
    ReleaseSortKeys();
    DataBaseVolume* volume = volumes[position].volume;
    volumes.Remove(position, 1);
    volume->Release();
    RebuildStructure();
    return 0;
}

void DataBase::MoveVolume(uint16_t from, uint16_t to) {
    if (from >= volumes.Count() || to >= volumes.Count()) ThrowError(kErrInternal, from);
    // The copy goes in first, so a failure to grow leaves the set as it was.
    const VolumeDescr moved = volumes[from];
    const uint32_t insertAt = to > from ? to + 1u : to;
    volumes.InsertAt(insertAt, 1);
    volumes[insertAt] = moved;
    volumes.Remove(to > from ? from : from + 1u, 1);
    RebuildStructure();
}

DataBaseVolume* DataBase::GetVolume(uint32_t position) const {
    return position < volumes.Count() ? volumes[position].volume : nullptr;
}

DataBaseVolume* DataBase::FindVolumeByNumber(uint32_t number) const {
    uint16_t i = VolumeIndexByNumber(number);
    return i == kNoVolume ? nullptr : volumes[i].volume;
}

uint16_t DataBase::VolumeIndexByNumber(uint32_t number) const {
    for (uint32_t i = 0; i < volumes.Count(); ++i)
        if (volumes[i].number == number) return uint16_t(i);
    return kNoVolume;
}

uint16_t DataBase::VolumeNumber(const DataBaseVolume* volume) const {
    for (const VolumeDescr& d : volumes)
        if (d.volume == volume) return uint16_t(d.number);
    return kNoVolume;
}

void DataBase::RebuildVolumeList() {
    volumeList.Free();
    for (const VolumeDescr& d : volumes) {
        uintptr_t key = reinterpret_cast<uintptr_t>(d.volume);
        volumeList.InsertSorted(&key, key);
    }
}

void DataBase::RebuildStructure() {
    RebuildVolumeList();
    structure->Release();
    structure = new DefAreas;
    uint32_t failedAt = 0;
    try {
        for (; failedAt < volumes.Count(); ++failedAt) {
            DataBaseVolume* volume = volumes[failedAt].volume;
            if (!(volume->Flags() & kVolumeProgramFolder) && volume->Structure()) structure->Merge(*volume->Structure());
        }
    } catch (const Error& e) {
        Error failure(e);
        // What was merged before the conflict is kept as it stood; start
        // again from the volumes before the failing one.
        structure->Release();
        structure = new DefAreas;
        try {
            for (uint32_t i = 0; i < failedAt; ++i) {
                DataBaseVolume* volume = volumes[i].volume;
                if (!(volume->Flags() & kVolumeProgramFolder) && volume->Structure())
                    structure->Merge(*volume->Structure());
            }
        } catch (const Error&) {
            // The structure of the volumes before the failing one is what can be rebuilt; the failure goes on below.
        }
        ClearCaches();
        throw failure;
    }
    ClearCaches();
}

void DataBase::BeginStatusProgress(const char* text, const char* rightText, uint32_t total) {
    if (auto begin = GetDataBaseHooks().beginStatusProgress) begin(text, rightText, total);
}

void DataBase::EndStatusProgress() {
    if (auto end = GetDataBaseHooks().endStatusProgress) end();
}

void DataBase::StepStatusProgress(const char* text, uint32_t done) {
    if (auto step = GetDataBaseHooks().stepStatusProgress) step(text, done);
}

LanguageSpecificInfo* DataBase::GetLanguageInfo() const {
    if (volumes.Count() == 0) return &DefaultLanguageInfo();
    return volumes[volumes.Count() - 1].volume;
}
