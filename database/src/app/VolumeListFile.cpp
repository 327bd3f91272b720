#include "database/app/VolumeListFile.h"

#include <cstdlib>
#include <cstring>

#include "core/Error.h"

namespace {

constexpr char kSignatures[3][kVolumeListSignatureSize] = {{'C', 'B', '4', '0'}, {'C', 'B', '4', '1'},
                                                            {'C', 'B', '4', '2'}};

uint16_t Read16(Stream& stream) {
    uint8_t b[2];
    stream.Read(b, 2, 1);
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t Read32(Stream& stream) {
    uint8_t b[4];
    stream.Read(b, 4, 1);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void Write16(Stream& stream, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    stream.Write(b, 2);
}

void Write32(Stream& stream, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    stream.Write(b, 4);
}

// A heap copy of n bytes with a NUL. Errors: 652.
char* CopyBytes(const void* bytes, uint32_t n) {
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) ThrowError(kErrNoMemory);
    memcpy(copy, bytes, n);
    copy[n] = 0;
    return copy;
}

}  // namespace

void DBvolRecs::FreeAll() {
    for (DBvolRec& e : *this) {
        free(e.name);
        free(e.errorText);
    }
    Free();
}

void DBvolRecs::Insert(uint32_t index, const char* name, uint32_t flags) {
    const size_t length = strlen(name);
    if (length == 0 || length > kMaxListedName || index > Count()) ThrowError(kErrInternal, int32_t(length));
    char* copy = CopyBytes(name, uint32_t(length));
    try {
        InsertAt(index, 1);
    } catch (...) {
        free(copy);
        throw;
    }
    (*this)[index] = {copy, nullptr, flags, 0, DBvolRec::kNotAttached};
}

void DBvolRecs::RemoveEntry(uint32_t index) {
    if (index >= Count()) ThrowError(kErrInternal, int32_t(index));
    free((*this)[index].name);
    free((*this)[index].errorText);
    (*this)[index].name = (*this)[index].errorText = nullptr;
    Remove(index, 1);
}

void DBvolRecs::SetErrorText(DBvolRec& entry, const char* text) {
    char* copy = text ? CopyBytes(text, uint32_t(strlen(text))) : nullptr;
    free(entry.errorText);
    entry.errorText = copy;
}

int VolumeListGeneration(const uint8_t* signature) {
    for (int g = 0; g < 3; ++g)
        if (memcmp(signature, kSignatures[g], kVolumeListSignatureSize) == 0) return g;
    return -1;
}

void ReadVolumeList(Stream& stream, int generation, DBvolRecs& entries, char*& updateFolder) {
    entries.FreeAll();
    char name[kMaxListedName + 1];
    for (uint16_t length = Read16(stream); length != 0; length = Read16(stream)) {
        if (length > kMaxListedName) ThrowError(kErrInternal, length);
        stream.Read(name, length, 1);
        name[length] = 0;
        const uint32_t flags = Read32(stream);
        const uint16_t value = generation >= 1 ? Read16(stream) : 0;
        // A name with a NUL inside is kept up to it; one that is empty then
        // cannot be listed.
        if (name[0] == 0) continue;
        entries.Insert(entries.Count(), name, flags);
        entries[entries.Count() - 1].value = value;
    }
    if (generation == 2) {
        const uint16_t n = Read16(stream);
        if (n == 0 || n > kMaxUpdateFolder) ThrowError(kErrInternal, n);
        char folder[kMaxUpdateFolder];
        stream.Read(folder, n, 1);
        char* copy = CopyBytes(folder, n);
        free(updateFolder);
        updateFolder = copy;
    }
}

void WriteVolumeList(Stream& stream, uint16_t counter, const DBvolRecs& entries, const char* updateFolder) {
    const size_t folderLength = updateFolder ? strlen(updateFolder) : 0;
    if (folderLength == 0 || folderLength > kMaxUpdateFolder) ThrowError(kErrInternal, int32_t(folderLength));
    Write16(stream, counter);
    for (const DBvolRec& e : entries) {
        const uint16_t length = uint16_t(strlen(e.name));
        Write16(stream, length);
        stream.Write(e.name, length);
        Write32(stream, e.flags);
        Write16(stream, e.value);
    }
    Write16(stream, 0);
    Write16(stream, uint16_t(folderLength));
    stream.Write(updateFolder, uint32_t(folderLength));
}
