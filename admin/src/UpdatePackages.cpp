// Update packages "u<volume>_<n>.UP4": the update-folder setting UpdPath, reading their headers, chaining them
// into an update list (FindUpdatePackages) and applying one to its volume.
#include "admin/UpdatePackages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "StatusProgress.h"
#include "admin/VolumePatch.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FindFile.h"
#include "core/NameSuffix.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/FolderDialogs.h"
#include "gui/MessageLoop.h"

// --- The setting ---

UpdPath updPath;
uint16_t updPathDialogWord = 0;

UpdPath::UpdPath() : Saved(kId) {}

int UpdPath::SetDefaults() {
    strcpy(folder, "UPDATE");
    deleteFlag = 1;
    secondFlag = 1;
    unused = 0;
    return 1;
}

// The record holds the delete flag, the folder length, the folder text without a terminator and,
// depending on the header, the second flag. Everything is read into locals first and assigned at
// the end, so an exception on the way leaves the current setting as it was.
int UpdPath::Load(const SavedHeader& header, Stream& stream) {
    const uint16_t del = ReadU16(stream);
    const uint16_t length = ReadU16(stream);
    // A length equal to kFolderSize is refused too, since the terminator needs the last byte.
    if (length >= kFolderSize) ThrowError(kErrInternal, length, "UpdPath");
    char text[kFolderSize];
    stream.Read(text, length);
    text[length] = 0;
    uint16_t second = secondFlag;
    // A record whose header.zero is 0 ends after the folder; secondFlag then keeps the value it
    // has now.
    if (header.zero >= 1) second = ReadU16(stream);
    deleteFlag = del;
    memcpy(folder, text, length + 1u);
    secondFlag = second;
    return 1;
}

// Answers 0 and writes nothing while the configOption hook is set and answers true. The order of
// the writes must match the reads in Load.
int UpdPath::Save(SavedHeader& header, Stream& stream) {
    if (auto config = GetDataBaseHooks().configOption; config && config()) return 0;
    header.zero = kVersion;
    const auto length = uint16_t(strnlen(folder, kFolderSize - 1));
    WriteU16(stream, deleteFlag);
    WriteU16(stream, length);
    stream.Write(folder, length);
    WriteU16(stream, secondFlag);
    return 1;
}

const char* GetUpdatePath() { return updPath.folder; }

// --- Headers ---

void ReadUpdateHeader(uint8_t* header, const char* path) {
    File file;
    file.Open(path, 1);
    // Anything but a block archive throws here. ChainUpdatePackages takes that as a reason to pass
    // the file over, and AddUnreadablePackages turns it into a list entry with the cause.
    if (DetectArchiveType(file) != archive_format::kBlocks) ThrowError(kErrInternal, 0, path);
    file.Seek(0);
    file.Read(header, kUpdateHeaderSize);
    file.Close();
}

// n counts 16-bit words from kOffFromUpdate: word 0 is the update number the package starts from,
// word 1, two bytes further on, the number it leads to.
uint16_t UpdateHeaderWord(const uint8_t* header, int n) {
    return byte_order::Get16(header + archive_format::kOffFromUpdate + 2 * n);
}

void RegisterUpdateHeaderReader() {
    SetUpdateHeaderReader([](const char* path, UpdateHeader& header) { ReadUpdateHeader(header.bytes, path); });
}

// --- The list ---

void NUpdInfo::SetError(const char* text) {
    // The buffer is allocated at the first error and reused for later ones, so a second call
    // replaces the text. It comes from malloc and belongs to the list, whose destructor releases
    // it with free.
    if (!error) {
        error = static_cast<char*>(malloc(kErrorSize));
        if (!error) return;
    }
    snprintf(error, kErrorSize, "%s", text ? text : "");
}

NUpdArray::~NUpdArray() {
    for (uint32_t i = 0; i < Count(); ++i) free((*this)[i].error);
}

void NUpdArray::Append(const char* name, uint32_t volumeNumber, uint32_t to, uint32_t kind) {
    NUpdInfo entry{};
    snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.volumeNumber = volumeNumber;
    entry.to = to;
    entry.error = nullptr;
    entry.kind = kind;
    InsertAt(Count(), 1);
    (*this)[Count() - 1] = entry;
}

namespace {

// Cuts after the last backslash, slash or colon: "C:u1_2.UP4" gives "u1_2.UP4". A path ending in a
// separator gives an empty string.
const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

// Stops at the first character that is not a digit: "12_3.UP4" gives 12. Text without leading
// digits gives 0, the same as a real "0", so callers that care must test the first digit
// themselves.
uint32_t LeadingNumber(const char* text) {
    uint32_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + uint32_t(*text - '0');
    return n;
}

// An empty folder gives the bare name; a separator added there would turn it into a path from the
// root.
std::string JoinFolder(const char* folder, const char* name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

}  // namespace

uint32_t VolumeFileNumber(const char* path) { return LeadingNumber(BaseName(path)); }

// Collects the volume's candidate files first, then links them by update number. With current 5
// and packages 6 to 7 and 5 to 6 in the folder, the callback gets 5 to 6, then 6 to 7. A gap in
// the numbers ends the chain, and the packages beyond it are not reported.
void ChainUpdatePackages(const char* folder, uint32_t volumeFileNumber, uint32_t current, const char* mask,
                         UpdateChainCallback callback, NUpdArray& list) {
    std::vector<UpdInfo> files;
    {
        const std::string pattern = JoinFolder(folder, mask);
        for (FindFile find(pattern.c_str()); find.Found(); find.Next()) {
            const char* name = find.Name();
            // The length limit also bounds the strcpy below, and the test for an empty name makes
            // reading name + 1 valid.
            if (find.IsDirectory() || strlen(name) > 12 || !name[0]) continue;
            // The digit test is needed because LeadingNumber gives 0 for "uX.UP4", which would
            // otherwise match a volume numbered 0.
            if (LeadingNumber(name + 1) != volumeFileNumber || !(name[1] >= '0' && name[1] <= '9')) continue;
            UpdInfo info{};
            strcpy(info.name, name);
            files.push_back(info);
        }
    }
    // Each hit moves the chain on, so the search restarts from the first file; a pass without a
    // hit ends it. The used mark keeps a package from being taken twice, even one whose two
    // numbers are equal.
    for (bool found = true; found;) {
        found = false;
        for (UpdInfo& info : files) {
            if (info.used) continue;
            const std::string path = JoinFolder(folder, info.name);
            uint8_t header[kUpdateHeaderSize];
            try {
                ReadUpdateHeader(header, path.c_str());
            } catch (const Error&) {
                continue;
            }
            uint32_t from = UpdateHeaderWord(header, 0), to = UpdateHeaderWord(header, 1);
            // With both header words 0 the number comes from the file name: a suffix of 7 stands
            // for a package from 6 to 7.
            if (from == 0 && to == 0) {
                to = GetNameSuffixNumber(info.name);
                if (to == 0) {
                    // Without a number in the name either, the package is reported with 0 and 0
                    // and current stays where it is. AddUpdateListEntry drops such a package
                    // because its "to" is 0.
                    callback(path.c_str(), volumeFileNumber, 0, 0, list);
                    info.used = 1;
                    found = true;
                    break;
                }
                from = to - 1;
            }
            if (from != current) continue;
            callback(path.c_str(), volumeFileNumber, from, to, list);
            current = to;
            info.used = 1;
            found = true;
            break;
        }
    }
}

// The volume number is entered as 0 here; FindUpdatePackages fills it in once the volume's entries
// are complete.
void AddUpdateListEntry(const char* path, uint32_t, uint32_t, uint32_t to, NUpdArray& list) {
    if (to) list.Append(BaseName(path), 0, to, NUpdInfo::kPackage);
}

namespace {

// The packages of a volume whose header cannot be read: the chain steps
// over them, and the run names each with its cause instead (entries with
// "to" 0).
void AddUnreadablePackages(const char* folder, uint32_t volumeFileNumber, NUpdArray& list) {
    const std::string pattern = JoinFolder(folder, "u*.UP4");
    std::vector<std::string> names;
    for (FindFile find(pattern.c_str()); find.Found(); find.Next()) {
        const char* name = find.Name();
        if (find.IsDirectory() || strlen(name) > 12 || !(name[1] >= '0' && name[1] <= '9')) continue;
        if (LeadingNumber(name + 1) == volumeFileNumber) names.emplace_back(name);
    }
    for (const std::string& name : names) {
        uint8_t header[kUpdateHeaderSize];
        try {
            ReadUpdateHeader(header, JoinFolder(folder, name.c_str()).c_str());
        } catch (const Error& e) {
            char text[NUpdInfo::kErrorSize];
            list.Append(name.c_str(), 0, 0, NUpdInfo::kPackage);
            list[list.Count() - 1].SetError(Error::GetText(e, text, sizeof text));
        }
    }
}

}  // namespace

void FindUpdatePackages(const char* folder, NUpdArray& list, DataBase* database) {
    if (!database) database = AppDataBase();
    if (!database) return;
    for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (!volume || !(volume->Flags() & kVolumeWritable) || !volume->Name()) continue;
        // Remembers where this volume's entries begin. They are matched by the number in the
        // volume's file name but stamped below with the database's own volume number, which is
        // what RunUpdateList works with.
        const uint32_t first = list.Count();
        ChainUpdatePackages(folder, VolumeFileNumber(volume->Name()), volume->UpdateNumber(), "u*.UP4",
                            AddUpdateListEntry, list);
        AddUnreadablePackages(folder, VolumeFileNumber(volume->Name()), list);
        for (uint32_t k = first; k < list.Count(); ++k) list[k].volumeNumber = database->VolumeNumber(volume);
    }
}

// A quick update counts whatever its "to" is. A list holding only unreadable packages answers
// false, which lets QuickUpdateFromText go on to ListUpoFiles.
bool HasApplicablePackage(const NUpdArray& list) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].kind == NUpdInfo::kQuickUpdate || list[i].to) return true;
    return false;
}

// --- Applying ---

UpdateArchive::UpdateArchive(const char* name, uint32_t type) : TavrixArchive(name, type, kPromptId, kProgressId) {}

// Works on a copy, so name changes only when a part was chosen. A refusal leads to the stop
// question: yes throws FatalUpdateError, no asks for the part again.
int UpdateArchive::AskNextPart(char* name) {
    for (;;) {
        char answer[archive_format::kNameSize];
        snprintf(answer, sizeof answer, "%s", name);
        if (TavrixArchive::AskNextPart(answer)) {
            snprintf(name, archive_format::kNameSize, "%s", answer);
            return 1;
        }
        if (AskQuestion(kStopQuestionId, 0)) throw FatalUpdateError();
    }
}

void UpdYield::Progress(uint32_t kind, uint32_t done, uint32_t total) {
    switch (kind) {
    case patch_format::kProgressStep: {
        char text[32];
        // A total of 0 shows 0 %, and a count beyond the total is held at 100 %.
        snprintf(text, sizeof text, "%d %%", int(std::min<uint32_t>(total ? Percent(done, total) : 0, 100)));
        StepStatusProgress(text, done);
        PumpMessage(0, nullptr);
        break;
    }
    case patch_format::kProgressEnd:
        EndStatusProgress();
        break;
    case patch_format::kProgressCheck:
        BeginStatusProgress(LoadResString(kTestingId), "999%", total);
        break;
    case patch_format::kProgressUpdate:
        // From here on an error may leave the volume half-patched; ApplyUpdatePackage reads this
        // flag to tell such errors from earlier ones.
        writing = true;
        BeginStatusProgress(LoadResString(kUpdatingId), "999%", total);
        break;
    default:
        break;
    }
}

void ApplyUpdatePackage(UpdateButton* button, const char* path, DataBaseVolume* volume, int deleteParts) {
    if (button) button->Enable(true);
    try {
        {
            // The package is checked against the volume through an archive of its own. The block
            // closes it before the same file is opened again for applying.
            TavrixArchive test(path, archive_format::kUnknown, UpdateArchive::kPromptId, UpdateArchive::kProgressId);
            CheckVolumePatch(test, volume);
        }
        UpdateArchive archive(path, archive_format::kUnknown);
        if (!archive.NextEntry(nullptr)) ThrowError(patch_format::kErrPatchStructure);
        if (button) button->Enable(false);
        UpdYield yield;
        try {
            ApplyVolumePatch(volume, archive, &yield, 1);
        } catch (const Error& e) {
            // Errors raised once writing has begun change type, so that ApplyPackage keeps the
            // volume out of the set instead of attaching it again.
            if (yield.writing) throw PackageWriteError(e);
            throw;
        }
        // Reached only after the patch went through, so a failed package keeps its parts and can
        // be run again.
        if (deleteParts) archive.DeleteParts();
        if (button) button->Enable(true);
    } catch (const Error&) {
        if (button) {
            EndStatusProgress();
            button->Enable(true);
        }
        throw;
    }
}
