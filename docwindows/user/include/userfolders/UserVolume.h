// The user volume: the user's folders, bookmarks, comments and the forms that
// show them, kept in an ordinary volume file attached last to the
// application's database with volume flag 4. Its documents take numbers from
// 2000000000; its copies of the built-in forms keep 1900000000 + area.
//
// The file is never given up silently: a file another process holds leaves
// the user volume closed (the error is shown); a damaged file, or one without
// the user volume's structure, is renamed beside itself ("<name>.1", ...)
// before a new volume is made at its path.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Saved.h"
#include "database/app/DataBaseYield.h"
#include "database/documents/DocKinds.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "viewer/ScreenDoc.h"

class DataBase;
class DataBaseVolume;

namespace user_volume {
constexpr uint16_t kFolderArea = 1000, kBookmarkArea = 1001, kFormArea = 1002, kLinkArea = 1003,
                   kScriptArea = 1010;
constexpr uint32_t kRootFolder = 2000000000, kVisitedForm = 2000000001;
constexpr uint32_t kUserNumbers = 2000000000;  // lower bound of new user documents
constexpr uint32_t kBuiltinBase = 1900000000;
constexpr uint16_t kFolderName = 1, kFolderComment = 5, kFolderParent = 6, kFolderListBase = 20;
constexpr uint16_t kFormLink = 3, kFormTemplate = 4;
constexpr uint32_t kDefaultFormBase = 0x10000;
constexpr uint16_t kStructureType = 100, kFormType = 120;
constexpr uint16_t kUserStructure = 3, kCommonStructure = 2, kVisitedFormId = 3000;
constexpr uint32_t kMaxPath = 256;
// Strings.
constexpr int kAskCreate = 4024, kTitle = 5208, kRootName = 6630, kRenamedAside = 1616, kPathTooLong = 1618,
              kSaveTitle = 9023, kFilterText = 30026, kSaveTemplate = 2001;
}  // namespace user_volume

// The setting naming the user volume's file (record 155): useDefault u16,
// then, only when it is 0, u16 n (1 to 256) and the n bytes of the path.
class UserStyle : public Saved {
public:
    static constexpr uint16_t kId = 155;
    UserStyle() : Saved(kId) {}
    int SetDefaults() override;
    // Error 600 for a path length outside 1..256 (the loader then applies
    // the defaults); nothing past the record is read.
    int Load(const SavedHeader& header, Stream& stream) override;
    // Under the option "config" the single u16 1.
    int Save(SavedHeader& header, Stream& stream) override;

    // The path when useDefault is 0; else the "D" file of this user in the
    // Home folder (where it is, else where it is made). Shared buffer.
    const char* GetVolumePath();
    // Sets useDefault 0 with a copy of text, or the default (null).
    void SetPath(const char* text);

    std::unique_ptr<char[]> path;  // null when none
    uint16_t useDefault = 1;
};
UserStyle& GetUserStyle();

// 1 once the user volume is open; the folder commands follow it. Cleared
// again when the volume leaves the set and no user volume could be attached.
int& UserVolumeReady();
// The last volume of the application's database with flag 4, or null;
// its index into *index when asked.
DataBaseVolume* FindUserVolume(uint32_t* index = nullptr);

// Attaches, and when needed creates, the user volume and brings it up to
// date; ask 1 puts question 4024 before creating. Shows its own errors and
// never throws.
void OpenUserVolume(int ask);
// The root folder, the structure of areas 1000 and 1001 and the forms
// brought up to date; nothing without a user volume.
void PrepareUserVolume();
// Stores form 2000000001 of the visited-documents view; 0 on any failure.
int CreateVisitedDocsForm();
// Appends to the form's template, per area of the merged structure, its
// caption and its list line ("\edit" when editable, else "\noweight").
void AppendAreaLists(Doc* form, int editable);
// From the structure-change hook: PrepareUserVolume when an area lacks its
// folder attribute.
void CheckUserVolume();
// Packs and reindexes the user volume and attaches it again; *changed = 1.
void ReindexUserVolume(int* changed);

// The progress of the user volume's own reindex: shows nothing, never stops.
class UserReindexYield : public DataBaseYield {
public:
    void Progress(uint32_t, uint32_t, uint32_t) override {}
    int KeyPressed() override { return 0; }
};

// A screen document saved into the user volume (the forms read from RTF).
class UserScreenDoc : public ScreenDoc {
public:
    using ScreenDoc::ScreenDoc;
    DataBaseVolume* VolumeForSave() override;
};

// The packing of a volume taken out of the set, with a progress the user
// can stop; the administration's dialog registers itself. Null: packed
// with UserReindexYield.
using VolumeReindexer = void (*)(DataBase& database, DataBaseVolume& volume);
void SetVolumeReindexer(VolumeReindexer reindexer);

// "User folders volume" (dialog 33).
class UserSetupDlg : public Dialog {
public:
    static constexpr int kTemplate = 33, kDefaultId = 1201, kPathId = 1501, kReindexId = 1701;
    explicit UserSetupDlg(int* changed);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // Shows the path and enables the edit only for an own file.
    void Refresh();

    CheckBox useDefault;
    ButtonEdit pathEdit;
    int* changed;
};
void RunUserSetupDlg(int* changed);
