// The stored list of the application database's volumes ("tavrix.cfb"): DBvolRecs entries and
// ReadVolumeList/WriteVolumeList for each generation of the file.
#include "database/app/VolumeListFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/StreamInts.h"

namespace {

// Reads and writes a volume list as length-prefixed names with their flags, ended by a zero
// length. VolumeListGeneration turns a signature into 0, 1 or 2, which tells ReadVolumeList what
// is stored; WriteVolumeList produces the layout of generation 2. ReadVolumeList starts at the
// first name's length, so the caller must already have consumed the signature and the counter.
// Entries own their texts, which FreeAll and RemoveEntry release before the slots go.
constexpr char kSignatures[3][kVolumeListSignatureSize] = {{'C', 'B', '4', '0'}, {'C', 'B', '4', '1'},
                                                            {'C', 'B', '4', '2'}};

// A heap copy of n bytes with a NUL. Errors: 652.
std::unique_ptr<char, FreeDeleter> CopyBytes(const void* bytes, uint32_t n) {
    // Allocated with malloc because the entries release their texts with free.
    std::unique_ptr<char, FreeDeleter> copy(static_cast<char*>(malloc(n + 1)));
    if (!copy) ThrowError(kErrNoMemory);
    memcpy(copy.get(), bytes, n);
    copy.get()[n] = 0;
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
    // An empty name is refused because its zero length would end the list on reading. An index
    // equal to Count() appends.
    if (length == 0 || length > kMaxListedName || index > Count()) ThrowError(kErrInternal, int32_t(length));
    // Copied before the array grows, so a failed allocation here leaves the list unchanged.
    auto copy = CopyBytes(name, uint32_t(length));
    InsertAt(index, 1);
    (*this)[index] = {copy.release(), nullptr, flags, 0, DBvolRec::kNotAttached};
}

void DBvolRecs::RemoveEntry(uint32_t index) {
    if (index >= Count()) ThrowError(kErrInternal, int32_t(index));
    free((*this)[index].name);
    free((*this)[index].errorText);
    (*this)[index].name = (*this)[index].errorText = nullptr;
    Remove(index, 1);
}

void DBvolRecs::SetErrorText(DBvolRec& entry, const char* text) {
    // The copy is made before the old text is freed, so text may point at the old one, and a
    // failure keeps it. Null clears the text.
    char* copy = text ? CopyBytes(text, uint32_t(strlen(text))).release() : nullptr;
    free(entry.errorText);
    entry.errorText = copy;
}

int VolumeListGeneration(const uint8_t* signature) {
    for (int g = 0; g < 3; ++g)
        if (memcmp(signature, kSignatures[g], kVolumeListSignatureSize) == 0) return g;
    return -1;
}

void ReadVolumeList(Stream& stream, int generation, DBvolRecs& entries,
                    std::unique_ptr<char, FreeDeleter>& updateFolder) {
    entries.FreeAll();
    char name[kMaxListedName + 1];
    for (uint16_t length = ReadU16(stream); length != 0; length = ReadU16(stream)) {
        // Checked before the read, since name has room for just kMaxListedName bytes and the NUL.
        if (length > kMaxListedName) ThrowError(kErrInternal, length);
        stream.Read(name, length, MustFill::Yes);
        name[length] = 0;
        // Read even for a name skipped below, so that the stream stands at the next entry.
        const uint32_t flags = ReadU32(stream);
        const uint16_t value = generation >= 1 ? ReadU16(stream) : 0;
        // A name with a NUL inside is kept up to it; one that is empty then
        // cannot be listed.
        if (name[0] == 0) continue;
        entries.Insert(entries.Count(), name, flags);
        entries[entries.Count() - 1].value = value;
    }
    // For older generations updateFolder keeps what the caller passed in.
    if (generation == 2) {
        const uint16_t n = ReadU16(stream);
        if (n == 0 || n > kMaxUpdateFolder) ThrowError(kErrInternal, n);
        char folder[kMaxUpdateFolder];
        stream.Read(folder, n, MustFill::Yes);
        updateFolder = CopyBytes(folder, n);
    }
}

void WriteVolumeList(Stream& stream, uint16_t counter, const DBvolRecs& entries, const char* updateFolder) {
    const size_t folderLength = updateFolder ? strlen(updateFolder) : 0;
    // Checked before anything is written, so a missing or overlong folder leaves the stream
    // untouched.
    if (folderLength == 0 || folderLength > kMaxUpdateFolder) ThrowError(kErrInternal, int32_t(folderLength));
    WriteU16(stream, counter);
    for (const DBvolRec& e : entries) {
        const uint16_t length = uint16_t(strlen(e.name));
        WriteU16(stream, length);
        stream.Write(e.name, length);
        WriteU32(stream, e.flags);
        WriteU16(stream, e.value);
    }
    WriteU16(stream, 0);
    WriteU16(stream, uint16_t(folderLength));
    stream.Write(updateFolder, uint32_t(folderLength));
}
