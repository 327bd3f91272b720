// Operative updates: small volumes of changed documents that arrive as
// quick-update files "*.upo" (an archive whose first member is the volume)
// and are kept as update volumes "*.udb" (flag 0x10) in the update-volume
// folder, on top of the database set so that their documents override those
// below. Each carries one description document of area 1015 (attribute 5:
// its sections, links to razdel documents of area 5; 6: its number as text;
// 7: its date); a razdel carries its current number (5, text) and date (9).
//
// An operative update goes: "*.upo" -> temporary volume -> tested
// (TestUpdateVolume) -> merged into an update volume of the same structure
// (MergeUpdateVolume), or kept as a new "*.udb" attached last. At every
// start the update volumes are detached and attached again from the folder,
// oldest file first.
//
// The file kept is named from the last component of the member's name only
// (both separators count), its extension turned into ".udb"; an unusable
// name (empty, ".", "..", with ':' or control bytes) or one that exists
// takes the counted names "AAAAAAA.udb" ... "ZZZZZZZ.udb" (176). It is
// created new and always lies in the update-volume folder.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "admin/UpdatePackages.h"
#include "core/Arrays.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"

class DataBaseVolume;

// Areas and attributes of descriptions and sections.
namespace oper_update {
constexpr uint16_t kRazdelArea = 5;
constexpr uint16_t kDescriptionArea = 1015;
constexpr uint16_t kSections = 5;        // description: links to its sections
constexpr uint16_t kNumber = 6;          // description: its number (text)
constexpr uint16_t kDate = 7;            // description: its date
constexpr uint16_t kBrought = 8;         // description: the documents it brought
constexpr uint16_t kBroughtOwn = 11;     // the same, taken before 8 when present
constexpr uint16_t kRazdelNumber = 5;    // section: its number (text)
constexpr uint16_t kRazdelDate = 9;      // section: its date
constexpr uint32_t kMaxMergedDocuments = 2000;
}  // namespace oper_update

// One "*.udb" file found: its name and the DOS date (high 16 bits) and time.
struct operFileInfo {
    char name[256];
    uint32_t time;
};
// Sorted by time, then by name in byte order; a name of the same time as
// one listed is not listed again.
class OperFiles : public Core<operFileInfo> {
public:
    int Compare(const void* key, const operFileInfo& element) const override;
};

// A database over its own volumes that takes the dictionaries and the
// language data of another and shows no status-bar progress: a search over
// one update volume alone with the main database's language.
class OperUpdateDataBase : public DataBase {
public:
    explicit OperUpdateDataBase(DataBase& main) : main(main) {}
    void ClearCaches() override {}
    void BeginStatusProgress(const char*, const char*, uint32_t) override {}
    void EndStatusProgress() override {}
    void StepStatusProgress(const char*, uint32_t) override {}
    UserDictionaries& Dictionaries() override { return main.Dictionaries(); }
    LanguageSpecificInfo* GetLanguageInfo() const override { return main.GetLanguageInfo(); }

private:
    DataBase& main;
};

// Progress of an operative update: 0 steps ("%d %%", done) and pumps once,
// 1 ends, 2-5 begin with the texts 6519, 6537, 6521 and 6900.
class OperYield : public DataBaseYield {
public:
    enum : uint32_t { kCopyIn = 2, kMerge = 3, kCopyOut = 4, kTest = 5 };
    void Progress(uint32_t kind, uint32_t done, uint32_t total) override;
    int KeyPressed() override { return 0; }
};

// Detaches every update volume of database (the application's when null)
// and attaches the "*.udb" files of the update-volume folder at the end,
// oldest first, with flag 0x10; files that fail are skipped. Shows 719 when
// none was attached and the folder does not exist.
void AttachUpdateVolumes(DataBase* database = nullptr);
// Registers AttachUpdateVolumes as the database's hook and the package
// header reader of the update-folder dialog.
void RegisterUpdateHooks();
// Appends a quick-update entry for every "*.upo" of the folder, then sorts
// the whole list by name.
void ListUpoFiles(const char* folder, NUpdArray& list);

// Raises 791-794 when the update volume must not be applied to database.
void TestUpdateVolume(DataBaseVolume* update, DataBase* database, DataBaseYield* progress);
// Whether update may be merged into target: at most 2000 documents and the
// same trees (position, area, attribute, key kind).
bool IsSameStructure(DataBaseVolume* target, DataBaseVolume* update);
// Merges update (in no set) into the last update volume of database that
// takes it and moves that one to the end; 0 when none takes it. A merge that
// fails after the target's main key changed rebuilds the target from its
// records (Pack); when that fails too, the target leaves the set. The
// merge's error passes on.
int MergeUpdateVolume(DataBase* database, DataBaseVolume* update, DataBaseYield* progress);
// Applies the quick-update file at path to database (the application's
// when null); errors go into the entry's text and leave the file. Answers 1.
// ErrCancel passes.
int ApplyQuickUpdate(UpdateButton* button, const char* path, NUpdInfo& entry, int deleteFile,
                     DataBase* database = nullptr);
// The file name kept for a member named member in folder (an existing name
// or an unusable one takes the counted names). Errors: 671 when all 176
// counted names are taken.
std::string UpdateVolumeTarget(const char* folder, const char* member);

// "Update files" (dialog 9999): the update-volume folder (edit 1501 with a
// browse button 1502), OK, Cancel, Help and "Compress" (2398).
class OperSetupDlg : public Dialog {
public:
    static constexpr int kTemplate = 9999;
    static constexpr int kFolderId = 1501;
    static constexpr int kBrowseId = 1502;
    static constexpr int kCompressId = 2398;
    static constexpr int32_t kErrNoFolder = 719;

    OperSetupDlg();
    void OnCreate() override;
    int OnCommand(int id) override;
    // An existing folder becomes the update-volume folder, the update
    // volumes are attached again and the menus rebuilt; a missing one shows
    // 719 and the dialog stays.
    int OnOK() override;

    Edit folder;
};
int RunOperSetupDlg();
