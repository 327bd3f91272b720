// The volume-list settings record: reading and writing the list.
#include "database/app/DBaseStyles.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/BufferedFile.h"
#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/LayerHooks.h"
#include "core/Paths.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"
#include "platform/files.h"
#include "core/StreamInts.h"

namespace {

constexpr char kUpdateFolderName[] = "operup";
// The new list is written here, beside the shared file, and then renamed
// over it.
constexpr char kNewVolumeListName[] = "tavrix.cf~";
constexpr uint32_t kListFileBuffer = 4096;
constexpr uint32_t kPathSize = 260;

}  // namespace

DBaseStyles dbaseStyles;

// Built on the first call, so code that runs during static initialisation can already use it.
FolderName& DataBaseFolder() {
    static FolderName folder;
    return folder;
}

DBaseStyles::DBaseStyles() : Saved(kDBaseStylesId) {}

DBaseStyles::~DBaseStyles() = default;

// An empty or overlong path throws before the old folder is touched. The member owns its own copy,
// so callers may pass a local buffer, as Load does.
void DBaseStyles::SetUpdateFolder(const char* path) {
    const size_t n = strlen(path);
    if (n == 0 || n > kMaxUpdateFolder) ThrowError(kErrInternal, int32_t(n));
    updateFolder.reset(StrDup(path));
}

// A hook that is not installed counts as ready. Load and Merge answer 0 until this holds, having
// changed nothing.
bool DBaseStyles::Ready() const {
    if (!GetLanguageLibraryHandle()) return false;
    if (auto fonts = GetLayerHooks().fontSettingsLoaded; fonts && !fonts()) return false;
    if (auto scripts = GetDataBaseHooks().scriptConfigLoaded; scripts && !scripts()) return false;
    return true;
}

void DBaseStyles::ReadList(Stream& stream, int generation) { ReadVolumeList(stream, generation, entries, updateFolder); }

// Answers true only when the whole list was read. On false, the counter and entries may already be
// partly replaced, so a caller with its own copy must restore both, as Merge does.
bool DBaseStyles::ReadSharedList(bool onlyWhenChanged, uint16_t recordCounter) {
    try {
        BufferedFile file(kListFileBuffer);
        OpenConfigFile(file, kVolumeListFileName, &DataBaseFolder());
        file.SetBuffered(1);
        uint8_t signature[kVolumeListSignatureSize];
        file.Read(signature, kVolumeListSignatureSize, MustFill::Yes);
        const int generation = VolumeListGeneration(signature);
        if (generation < 0) return false;
        const uint16_t counter = ReadU16(file);
        // Tested for equality, not for newer: with 7 in the user's record, a shared list with 7 is
        // skipped, while 6 or 8 is read.
        if (onlyWhenChanged && counter == recordCounter) return false;
        changeCounter = counter;
        ReadList(file, generation);
        return true;
    } catch (const Error&) {
        // A missing or damaged shared list is not an error: the user's copy
        // or an empty list serves.
        return false;
    }
}

int DBaseStyles::Load() {
    if (!Ready()) return 0;
    if (AppDataBase()) return 1;
    char path[kPathSize];
    SetUpdateFolder(MakeProgramPath(kUpdateFolderName, path, sizeof path));
    // The result is ignored: if no list could be read and the entries are empty, AttachAll fills
    // them by scanning the database folder.
    ReadSharedList(false, 0);
    AttachAll();
    return 1;
}

int DBaseStyles::Merge(const SavedHeader& header, Stream& stream) {
    if (!Ready()) return 0;
    // With a database already open the list is in use, so the record is left unread and counts as
    // handled.
    if (AppDataBase()) return 1;
    SetUpdateFolder(kUpdateFolderName);
    const uint16_t recordCounter = ReadU16(stream);
    changeCounter = recordCounter;
    // Taken after the counter, so the fallback below starts exactly at the list.
    const uint32_t position = stream.Tell();
    if (!ReadSharedList(true, recordCounter)) {
        // A shared list that failed half-way is not taken: the user's copy is
        // whole.
        changeCounter = recordCounter;
        stream.Seek(position);
        ReadList(stream, header.zero);
    }
    AttachAll();
    return 1;
}

int DBaseStyles::Write(SavedHeader& header, Stream& stream) {
    // Without a database no list has been loaded, and writing would replace the saved record with
    // an empty one.
    if (!AppDataBase()) return 0;
    if (auto config = GetDataBaseHooks().configOption; config && config()) return 0;
    header.zero = kVolumeListGeneration;
    WriteVolumeList(stream, changeCounter, entries, updateFolder.get());
    return 1;
}

// Raises the counter so that user records holding the old one take the shared list at their next
// Merge: after 7 becomes 8, a record with 7 no longer matches. On failure the counter goes back
// and the error passes on.
void DBaseStyles::WriteSharedList() {
    char target[kPathSize];
    HomeOrProgramPath(kVolumeListFileName, &DataBaseFolder(), target, sizeof target);
    // Keeps the target's folder, because a rename without the copy flag cannot cross drives.
    std::string fresh(target, FileNamePart(target) - target);
    fresh += kNewVolumeListName;

    ++changeCounter;
    try {
        File file;
        file.Create(fresh.c_str(), 1);
        try {
            file.Write("CB42", kVolumeListSignatureSize);
            WriteVolumeList(file, changeCounter, entries, updateFolder.get());
            // Closed inside the inner try, so a failure here also deletes the new file, and before
            // the rename, which an open handle could block.
            file.Close();
        } catch (const Error&) {
            if (file.IsOpen()) file.Close();
            DeleteFileA(fresh.c_str());
            throw;
        }
        if (!MoveFileExA(fresh.c_str(), target, MOVEFILE_REPLACE_EXISTING)) {
            // Saved first, since DeleteFileA can overwrite the last error.
            const int32_t e = int32_t(GetLastError());
            DeleteFileA(fresh.c_str());
            ThrowError(kErrWrite, e, target);
        }
    } catch (const Error&) {
        --changeCounter;
        throw;
    }
}

// Falls back to the bare folder name until Load or Merge has set one. The pointer belongs to the
// settings and is invalid after the next SetUpdateFolder.
const char* GetUpdateFolder() {
    return dbaseStyles.updateFolder ? dbaseStyles.updateFolder.get() : kUpdateFolderName;
}

int IsHelpAvailable() { return dbaseStyles.helpAttached; }

int ShouldReportMissingTopic() { return dbaseStyles.helpAttached && !dbaseStyles.helpFlagged; }

// Removes the entry alone, without closing a volume. EntryToVolumeIndex pairs entries with volumes
// by counting the attached ones, so an entry whose volume is still open belongs to DetachVolume.
void RemoveVolumeListEntry(uint32_t index) { dbaseStyles.entries.RemoveEntry(index); }

namespace {

// Folds ASCII letters only, independent of the locale; bytes from 128 up stay as they are.
unsigned char FoldName(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Compares folded bytes as unsigned. A name that is a prefix of the other sorts first, since its
// closing zero is the smallest byte: "AB" comes before "abc".
int CompareNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = FoldName(static_cast<unsigned char>(*a)), cb = FoldName(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

}  // namespace

// A strict order, as std::set requires: names differing only in ASCII case are equivalent, so
// AttachHelperVolumes keeps one of them.
bool FileNameLess(const char* a, const char* b) { return CompareNames(a, b) < 0; }
