// Operative updates: quick-update files "*.upo" unpacked into update volumes "*.udb", attached on top of the
// database (AttachUpdateVolumes), tested and merged; OperSetupDlg sets their folder.
#include "admin/OperUpdates.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "CompressUpdates.h"
#include "StatusProgress.h"
#include "UpdateDocs.h"
#include "admin/Archive.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FindFile.h"
#include "core/PackedDate.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/btree/BTree.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/FolderDialogs.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/files.h"
#include "search/Conditions.h"

using namespace oper_update;
using namespace update_docs;

namespace {

constexpr uint32_t kCopyStep = 32768;
constexpr int32_t kErrNoDescription = 791;
constexpr int32_t kErrObsolete = 792;
constexpr int32_t kErrProcessed = 793;
constexpr int32_t kErrOtherSection = 794;
constexpr char kCountedFirst[] = "AAAAAAA";

// A folder counts as existing too. A path whose attributes cannot be read counts as absent.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A null or empty folder gives the bare name, relative to the current directory. Both "upd" and
// "upd\" with "a.udb" give "upd\a.udb".
std::string Join(const char* folder, const std::string& name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

// A file made new: never an existing file or a link.
class NewFile : public File {
public:
    void CreateNew(const char* fileName) {
        // _O_EXCL makes the open fail if the name was taken after the caller found it free with
        // Exists, so no other file is overwritten.
        OpenWith(fileName, _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _SH_DENYNO, kErrCreate);
    }
};

bool Holds(DataBase* database, uint32_t number) {
    uint32_t block = 0;
    uint16_t volume = 0;
    return database->VolumeOfDocument(number, block, volume) != nullptr;
}

// Whether the last component of a member's name can name a file of the
// folder.
bool UsableName(const std::string& name) {
    // An empty name comes from a member that ends in a separator, since UpdateVolumeTarget keeps
    // only what follows the last one.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == ':') return false;
    return true;
}

// The next counted name: the first letter from the left that is not 'Z' is
// raised by one.
bool NextCounted(char* name) {
    // Letters already at 'Z' are not reset: AAAAAAA goes to BAAAAAA, and ZAAAAAA to ZBAAAAA. Seven
    // letters with 25 raises each give 176 names, the first included, before false is returned.
    for (char* p = name; *p; ++p)
        if (*p != 'Z') {
            ++*p;
            return true;
        }
    return false;
}

}  // namespace

// --- Attaching ---

int OperFiles::Compare(const void* key, const operFileInfo& element) const {
    // Orders by time and then by name, so files of the same time still have a fixed order.
    const auto* k = static_cast<const operFileInfo*>(key);
    if (k->time != element.time) return k->time < element.time ? -1 : 1;
    return strcmp(k->name, element.name);
}

void AttachUpdateVolumes(DataBase* database) {
    if (!database) database = AppDataBase();
    if (!database) return;
    // Runs downward because a removal shifts the volumes behind it; those indexes have been
    // visited already.
    for (uint32_t i = database->VolumeCount(); i-- > 0;)
        if (database->GetVolume(i)->Flags() & kVolumeUpdate) database->RemoveVolume(uint16_t(i));
    const char* folder = GetUpdateFolder();
    OperFiles files;
    {
        const std::string pattern = folder && *folder ? Join(folder, "*.udb") : std::string("*.udb");
        for (FindFile find(pattern.c_str()); find.Found(); find.Next()) {
            if (find.IsDirectory()) continue;
            operFileInfo info{};
            // The name must fit the fixed array together with its terminator; a longer one is
            // skipped, not cut, since a cut name would open another file or none.
            if (strlen(find.Name()) >= sizeof info.name) continue;
            strcpy(info.name, find.Name());
            uint16_t time = 0, date = 0;
            find.GetTime(time, date);
            // The date takes the upper 16 bits, so it outweighs the time: date 2, time 5 gives
            // 131077, which sorts after date 1, time 65535 (131071).
            info.time = uint32_t(date) << 16 | time;
            files.InsertSorted(&info, info);
        }
    }
    uint32_t attached = 0;
    // Volumes are appended oldest first, so the newest lies last in the set, where
    // MergeUpdateVolume starts looking.
    for (uint32_t i = 0; i < files.Count(); ++i) {
        try {
            database->AddVolume(Join(folder, files[i].name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite,
                                kVolumeUpdate);
            ++attached;
        } catch (const Error&) {
            // An update volume that does not open stays out of the set; the others still serve.
        }
    }
    // An existing folder without updates is a normal state and stays silent; only a folder that is
    // set but cannot be found is reported.
    if (attached || !folder || !*folder) return;
    std::string name = folder;
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    if (!Exists(name)) ShowErrorBox(Error(OperSetupDlg::kErrNoFolder, 0, folder));
}

void RegisterUpdateHooks() {
    GetDataBaseHooks().attachUpdateVolumes = [] { AttachUpdateVolumes(nullptr); };
    RegisterUpdateHeaderReader();
}

void ListUpoFiles(const char* folder, NUpdArray& list) {
    const std::string pattern = Join(folder, "*.upo");
    for (FindFile find(pattern.c_str()); find.Found(); find.Next())
        if (!find.IsDirectory()) list.Append(find.Name(), 0, 0, NUpdInfo::kQuickUpdate);
    // The directory search promises no order, so the list is sorted by name, byte by byte.
    std::sort(list.begin(), list.begin() + list.Count(),
              [](const NUpdInfo& a, const NUpdInfo& b) { return strcmp(a.name, b.name) < 0; });
}

// --- Progress ---

void OperYield::Progress(uint32_t kind, uint32_t done, uint32_t total) {
    // Indexed by kind - kCopyIn, so the texts must stand in the order of the kinds from kCopyIn to
    // kTest. Kinds 0 and 1 are taken: 0 steps the open box, 1 closes it.
    static const int32_t texts[] = {6519, 6537, 6521, 6900};
    if (kind == 0) {
        char text[32];
        // A total of 0 shows 0 % instead of dividing, and a count that overruns its total stays at
        // 100 %.
        snprintf(text, sizeof text, "%d %%", int(std::min<uint32_t>(total ? Percent(done, total) : 0, 100)));
        StepStatusProgress(text, done);
        PumpMessage(0, nullptr);
    } else if (kind == 1) {
        EndStatusProgress();
    } else if (kind >= kCopyIn && kind <= kTest) {
        BeginStatusProgress(LoadResString(texts[kind - kCopyIn]), "999%", total);
    }
}

// --- The test ---

void TestUpdateVolume(DataBaseVolume* update, DataBase* database, DataBaseYield* progress) {
    constexpr uint32_t kSteps = 4;
    if (progress) progress->Progress(OperYield::kTest, 0, kSteps);
    // The description is searched for through this separate set, so the descriptions of updates
    // already applied in database do not get in the way.
    OperUpdateDataBase alone(*database);
    alone.InsertVolume(update, kAppend, kNextNumber);
    DocArray found;
    {
        Template descriptions(kDescriptionArea);
        descriptions.SearchByTemplate(found, &alone, nullptr, nullptr, nullptr);
    }
    if (found.Count() == 0) ThrowError(kErrNoDescription);
    if (progress) progress->Progress(0, 1, kSteps);
    Doc description(&alone);
    description.Read(found.GetAt(0));
    if (progress) progress->Progress(0, 2, kSteps);

    // The description's document number is looked up in the real database: if it is there, this
    // very update was applied before. The search near the end of the loop catches one that came
    // under another number.
    if (Holds(database, description.Number())) ThrowError(kErrProcessed);
    bool hasNumber = false, hasDate = false;
    const uint32_t number = Decimal(StringOf(description, kNumber, &hasNumber));
    const PackedDate date = ValueOf(description, kDate, &hasDate);
    if (!hasNumber || !hasDate) ThrowError(kErrNoDescription);

    const std::vector<uint32_t> sections = LinksOf(description, kSections);
    for (uint32_t section : sections) {
        // Sections the database lacks are passed over. The first one it holds decides alone, since
        // the loop body then either throws or returns; if it holds none, the update belongs to
        // another section.
        if (!Holds(database, section)) continue;
        Doc razdel(database);
        razdel.Read(section);
        bool dated = false;
        const PackedDate razdelDate = ValueOf(razdel, kRazdelDate, &dated);
        // A dated razdel is compared by date, and an equal date is already obsolete. Without a
        // date the numbers decide, and there an equal one passes: against razdel number 12, update
        // 12 goes on and 11 is obsolete.
        if (dated ? ComparePackedDates(razdelDate, date) >= 0 : number < Decimal(StringOf(razdel, kRazdelNumber)))
            ThrowError(kErrObsolete);
        Template same(kDescriptionArea);
        auto link = std::make_unique<LinkCondition>(kSections);
        // Takes all sections of the update, not just the one held, so a description applied for
        // another of them is found too.
        for (uint32_t s : sections) link->Targets().Insert(s);
        same.AddField(link.get());
        link.release();
        auto when = std::make_unique<DateCondition>();
        when->SetFieldNumber(kDate);
        when->SetFirstDate(date);
        same.AddField(when.get());
        when.release();
        DocArray applied;
        if (same.SearchByTemplate(applied, database, nullptr, nullptr, nullptr) > 0) ThrowError(kErrProcessed);
        // Reached only on success. After a throw the progress box is still open, and the caller
        // has to close it, as ApplyQuickUpdate does in its handler.
        if (progress) {
            progress->Progress(0, kSteps, kSteps);
            progress->Progress(1, kSteps, kSteps);
        }
        return;
    }
    ThrowError(kErrOtherSection);
}

// --- Merging ---

bool IsSameStructure(DataBaseVolume* target, DataBaseVolume* update) {
    MainKeyIndex* key = update->GetMainKey();
    if (!key) return false;
    {
        MainKeyReadLock lock(*key);
        // An update with more documents than the limit is never merged; ApplyQuickUpdate then
        // stores it as a volume of its own.
        if (uint32_t(key->PresentSet().Count()) > kMaxMergedDocuments) return false;
    }
    if (target->IndexCount() != update->IndexCount()) return false;
    for (uint32_t i = 0; i < target->IndexCount(); ++i) {
        const DataBaseVolume::IndexDescr& t = target->IndexAt(i);
        const DataBaseVolume::IndexDescr& u = update->IndexAt(i);
        if (t.area != u.area || t.attribute != u.attribute) return false;
        // Both trees may be missing, but not just one; the next test relies on this when it hands
        // u.tree over.
        if ((t.tree == nullptr) != (u.tree == nullptr)) return false;
        if (t.tree && !t.tree->IsSameKind(u.tree)) return false;
    }
    return true;
}

int MergeUpdateVolume(DataBase* database, DataBaseVolume* update, DataBaseYield* progress) {
    // Searches from the end, so the last attached update volume that fits takes the documents. At
    // most one target is tried: its failure is thrown, not followed by another candidate.
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* target = database->GetVolume(i);
        if (!(target->Flags() & kVolumeUpdate) || target->ReadOnly() || !IsSameStructure(target, update)) continue;
        try {
            target->MergeFrom(database, *update, progress);
        } catch (const Error&) {
            // If the main key was not changed yet, the target needs no repair and the error simply
            // passes on.
            if (target->MainKeyChangedByMerge()) {
                // Half merged: the trees and the word index no longer match
                // the main key, so the volume is rebuilt from its records, or
                // else leaves the set.
                try {
                    target->Pack(database, nullptr, nullptr);
                } catch (const Error&) {
                    database->RemoveVolume(uint16_t(i));
                }
            }
            // The inner handler has ended by now, so this rethrows the error of MergeFrom, not one
            // from Pack.
            throw;
        }
        // Puts the merged volume last, where a newly attached one would be: with 5 volumes, index
        // 2 moves to 4.
        if (i + 1 < database->VolumeCount()) database->MoveVolume(uint16_t(i), uint16_t(database->VolumeCount() - 1));
        return 1;
    }
    return 0;
}

// --- Applying ---

std::string UpdateVolumeTarget(const char* folder, const char* member) {
    std::string name = member ? member : "";
    const size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (UsableName(name)) {
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.erase(dot);
        const std::string path = Join(folder, name + ".udb");
        if (!Exists(path)) return path;
    }
    char counted[sizeof kCountedFirst];
    strcpy(counted, kCountedFirst);
    for (;;) {
        const std::string path = Join(folder, std::string(counted) + ".udb");
        if (!Exists(path)) return path;
        if (!NextCounted(counted)) ThrowError(kErrCreate, 0, path.c_str());
    }
}

namespace {

// The temporary copy of an update's volume. Its handle stays open for the
// whole run and it is named as a file deleted on close: the copy of a run
// that was killed is then one nobody holds, which the cleanup of dead
// temporary files takes, while a live run's copy is never taken. It goes
// on every way out (a cancel and a failure that is no Error included).
struct TemporaryCopy {
    File file;
    std::string path;
    // Removes the copy; the volume opened on it must be released first.
    // A copy that will not go is no failure of the update. A create that
    // failed leaves a name that is not ours.
    void Remove() {
        // Also makes a second call harmless: ApplyQuickUpdate may get to its handler after the
        // copy has been removed.
        if (!file.IsOpen()) return;
        try {
            file.Close(OnClose::Delete);
        } catch (const Error&) {
            // Its name stays taken until the cleanup finds it.
        }
    }
};

}  // namespace

// Unpacks the archive's first member to a temporary copy, tests it, then merges it or attaches it
// as a new file. The result is 1 for success and failure alike: an Error goes into entry, so one
// bad update does not stop a list of them. Exceptions that are no Error, such as a cancel from the
// message loop, pass to the caller.
int ApplyQuickUpdate(UpdateButton* button, const char* path, NUpdInfo& entry, int deleteFile, DataBase* database) {
    if (!database) database = AppDataBase();
    OperYield yield;
    // Declared before the volume: the volume opened on it closes first.
    TemporaryCopy copied;
    std::string& temp = copied.path;
    VolumeHandle volume;
    (void)button;
    try {
        // Thrown inside the try block so that a missing database is reported through entry like
        // other errors.
        if (!database) ThrowError(kErrInternal, 0, path);
        BatchArchive archive(path, archive_format::kUnknown);
        char member[archive_format::kNameSize] = "";
        if (!archive.NextEntry(member)) ThrowError(archive_format::kErrBadArchive, 0, path);
        const char* folder = GetUpdateFolder();

        {
            File& copy = copied.file;
            copy.CreateTemp(nullptr, OnClose::Delete);
            // Set only once the file exists; an empty temp tells the handler that there is no
            // temporary name to replace.
            temp = copy.Name();
            // The nothrow form turns a lack of memory into an Error, which the handler below
            // records; std::bad_alloc would pass it by.
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyStep]);
            if (!buffer) ThrowError(kErrNoMemory);
            yield.Progress(OperYield::kCopyIn, 0, archive.Total());
            for (uint32_t n; (n = archive.Read(buffer.get(), kCopyStep, MustFill::No)) != 0;) {
                copy.Write(buffer.get(), n);
                yield.Progress(0, archive.Delivered(), archive.Total());
            }
            yield.Progress(1, 0, 0);
        }

        volume.Open(temp.c_str(), OpenAccess::kReadWrite, 0);
        // The test comes before the merge and the copy-out, so a refused update leaves the
        // database as it was.
        TestUpdateVolume(volume.Get(), database, &yield);
        if (!MergeUpdateVolume(database, volume.Get(), &yield)) {
            const std::string target = UpdateVolumeTarget(folder, member);
            NewFile out;
            out.CreateNew(target.c_str());
            try {
                File in;
                in.Open(temp.c_str(), 1);
                const uint32_t length = in.Size();
                std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyStep]);
                if (!buffer) ThrowError(kErrNoMemory);
                yield.Progress(OperYield::kCopyOut, 0, length);
                // The last request is cut to what remains: for 70000 bytes the reads ask for
                // 32768, 32768 and 4464 when each one is filled.
                for (uint32_t done = 0; done < length;) {
                    const uint32_t n = in.Read(buffer.get(), std::min(kCopyStep, length - done));
                    out.Write(buffer.get(), n);
                    done += n;
                    yield.Progress(0, done, length);
                }
                in.Close();
                out.Close();
                yield.Progress(1, length, length);
            } catch (const Error&) {
                // Windows does not delete a file that is open this way, so it is closed first.
                if (out.IsOpen()) out.Close();
                DeleteFileA(target.c_str());
                throw;
            }
            volume.Reset();
            try {
                database->AddVolume(target.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, kVolumeUpdate);
            } catch (const Error&) {
                // A file left here would be picked up by the next AttachUpdateVolumes, although
                // this update was reported as failed.
                DeleteFileA(target.c_str());
                throw;
            }
        }
        // After a merge the volume is still open on the copy, which cannot be removed before it is
        // released.
        volume.Reset();
        copied.Remove();
        temp.clear();
        // The source archive goes last, when its documents are already in the database.
        if (deleteFile) archive.DeleteParts();
        QueueDocUpdate(0, kAllAreas);
    } catch (const Error& e) {
        // The failed step may have left its progress box open, because only a completed step sends
        // kind 1.
        EndStatusProgress();
        // The update was checked in a temporary copy; the user knows it by
        // the name of the file given.
        Error named(e);
        if (!temp.empty() && e.Text()) {
            std::string shown = e.Text();
            // The search goes on behind the inserted path, so a path that itself contains the
            // temporary name cannot make the loop endless.
            for (size_t at = shown.find(temp); at != std::string::npos; at = shown.find(temp, at + strlen(path)))
                shown.replace(at, temp.size(), path);
            named.ReplaceText(shown.c_str());
        }
        char text[NUpdInfo::kErrorSize];
        entry.SetError(Error::GetText(named, text, sizeof text));
        volume.Reset();
        copied.Remove();
    }
    return 1;
}

// --- The dialog ---

OperSetupDlg::OperSetupDlg() : Dialog(kTemplate), folder(this, kFolderId) {}

void OperSetupDlg::OnCreate() {
    Dialog::OnCreate();
    folder.SetText(GetUpdateFolder());
}

int OperSetupDlg::OnCommand(int id) {
    if (id == kBrowseId) {
        char path[256] = "";
        folder.GetText(path, sizeof path);
        if (ChooseFolder(path)) folder.SetText(path);
        return 1;
    }
    if (id == kCompressId) {
        // Calls the base class's OnOK, not this dialog's, so the folder in the field is neither
        // checked nor saved.
        RunUpdateCompressDlg();
        Dialog::OnOK();
        return 1;
    }
    return Dialog::OnCommand(id);
}

int OperSetupDlg::OnOK() {
    char path[256] = "";
    folder.GetText(path, sizeof path);
    std::string name = path;
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    // An empty field is refused without asking the system.
    const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ShowErrorBox(Error(kErrNoFolder, 0, path));
        return 0;
    }
    // The folder is saved before attaching, because AttachUpdateVolumes reads it back through
    // GetUpdateFolder. It is kept as typed, trailing separators included, which Join allows for.
    dbaseStyles.SetUpdateFolder(path);
    AttachUpdateVolumes(nullptr);
    Shell().RebuildMainMenus();
    return Dialog::OnOK();
}

int RunOperSetupDlg() {
    OperSetupDlg dialog;
    dialog.Execute();
    return 1;
}
