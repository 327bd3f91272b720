// Attaching the user volume, making it when it is missing, and keeping the
// file of a volume that could not be attached.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/btree/BTree.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "platform/files.h"
#include "userfolders/UserVolume.h"
#include "UserVolumeParts.h"

using namespace user_volume;

namespace {

VolumeReindexer gReindexer = nullptr;

// The structure check of an attached user volume: Error 600 when a part the
// folders rely on is missing.
void CheckStructure(const DataBaseVolume& volume) {
    const DefAreas* s = volume.Structure();
    if (!s) ThrowError(600);
    const DefFields* bookmarks = s->FindByNumber(kBookmarkArea);
    if (!bookmarks) ThrowError(600);
    const DefNumField* target = bookmarks->FindByNumber(3);
    const DefNumField* folder = bookmarks->FindByNumber(6);
    if (!target || !(target->flags & DefNumField::kIndexed)) ThrowError(600);
    if (!folder || (folder->flags & (DefNumField::kIndexed | DefNumField::kContainment)) !=
                       (DefNumField::kIndexed | DefNumField::kContainment))
        ThrowError(600);
    for (uint16_t area : {kFolderArea, kFormArea, kLinkArea})
        if (!s->FindByNumber(area)) ThrowError(600);
}

void Attach(myDataBase& database, const char* path, bool check) {
    database.AddVolume(path, kAppend, kNextNumber, OpenAccess::kReadWrite, kVolumeUser);
    if (!check) return;
    const uint32_t last = database.VolumeCount() - 1;
    try {
        CheckStructure(*database.GetVolume(last));
    } catch (const Error&) {
        database.RemoveVolume(uint16_t(last));
        throw;
    }
}

// A file that is there but is no user volume (damaged, another format, or
// without the folders' structure); anything else, such as a file another
// process holds, is left alone.
bool IsUnusable(const Error& e) {
    switch (e.Code()) {
    case 600:
    case 601:
    case 613:
    case 696: return true;
    default: return false;
    }
}

// The structure of a new user volume: the areas of resource 100 id 3, then
// those of id 2 not yet present.
DefAreas* NewStructure() {
    auto read = [](uint16_t id) {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(id, MAKEINTRESOURCEA(kStructureType), &size);
        VirtualText text;
        text.Write(LockResource(data), size);
        text.Seek(0);
        return new DefAreas(text);
    };
    DefAreas* structure = read(kUserStructure);
    DefAreas* common = nullptr;
    try {
        common = read(kCommonStructure);
        for (uint32_t i = 0; i < common->Count(); ++i)
            if (!structure->FindByNumber(common->NumberAt(i)))
                structure->AddArea(common->NumberAt(i), new DefFields(*common->AreaAt(i)));
    } catch (...) {
        if (common) common->Release();
        structure->Release();
        throw;
    }
    common->Release();
    return structure;
}

}  // namespace

void SetVolumeReindexer(VolumeReindexer reindexer) { gReindexer = reindexer; }

int& UserVolumeReady() {
    static int ready = 0;
    return ready;
}

DataBaseVolume* FindUserVolume(uint32_t* index) {
    myDataBase* database = AppDataBase();
    if (!database) return nullptr;
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* v = database->GetVolume(i);
        if (v->Flags() & kVolumeUser) {
            if (index) *index = i;
            return v;
        }
    }
    return nullptr;
}

std::string RenameAside(const std::string& path) {
    for (int n = 1; n < 10000; ++n) {
        const std::string aside = path + "." + std::to_string(n);
        if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (MoveFileA(path.c_str(), aside.c_str())) return aside;
        break;
    }
    return {};
}

void CreateUserVolumeFile(const char* path) {
    DataBaseVolume v;
    LanguageSpecificInfo language;
    LoadLanguageTables(language);
    v.CreateFile(path, &language);
    uint8_t header[volume_format::kHeaderSize];
    v.ReadHeaderCheck(header);
    char title[129] = "";
    LoadResStringTo(kTitle, title, sizeof title);
    memset(header + volume_format::kOffTitle, 0, 128);
    memcpy(header + volume_format::kOffTitle, title, strlen(title));
    DefAreasRef structure;
    DefAreas* made = NewStructure();
    structure.Assign(made);
    made->Release();
    std::vector<IndexedAttribute> indexed;
    for (uint32_t a = 0; a < made->Count(); ++a) {
        const DefFields* area = made->AreaAt(a);
        for (uint32_t i = 0; i < area->Count(); ++i)
            if (area->AttributeAt(i)->flags & DefNumField::kIndexed)
                indexed.push_back({made->NumberAt(a), area->NumberAt(i)});
    }
    VirtualText text;
    made->Write(text);
    v.WriteStructure(header, 0, text, indexed.data(), uint32_t(indexed.size()));
}

namespace {

// Step 5: forms whose area the user volume lacks go with their dependents.
void DropOrphanedForms(myDataBase& database, DataBaseVolume& volume) {
    BTree* index = volume.FindIndex(kFormArea, kFormLink);
    if (!index) ThrowError(600);
    DocArray forms;
    volume.CollectAreaDocuments(kFormArea, forms, nullptr);
    const DefAreas* structure = volume.Structure();
    for (int32_t i = 0; i < forms.Count(); ++i) {
        const uint32_t number = forms.GetAt(uint32_t(i));
        try {
            Doc form(&database);
            form.Read(number);
            TavrixField* link = form.FindField(kLinkFieldType, kFormLink);
            if (!link) continue;
            uint32_t area = link->GetValue();
            if (area >= kDefaultFormBase) area -= kDefaultFormBase;
            if (area <= 0xFFFF && structure->FindByNumber(uint16_t(area))) continue;
            DeleteDocument(number, &database, nullptr, nullptr, 0);
        } catch (const Error&) {
            // A form that cannot be deleted stays; it is looked at again at the next start.
        }
    }
}

}  // namespace

void OpenUserVolume(int ask) {
    myDataBase* database = AppDataBase();
    if (!database) return;
    try {
        if (!FindUserVolume()) {
            const std::string path = GetUserStyle().GetVolumePath();
            bool attached = false;
            try {
                Attach(*database, path.c_str(), true);
                attached = true;
            } catch (const Error& e) {
                const bool exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
                if (exists && !IsUnusable(e)) {
                    // Held by another process or refused: never replaced.
                    Shell().ShowError(e);
                    return;
                }
                if (exists) {
                    if (ask && !AskMessage(kAskCreate, 0, path.c_str())) ThrowError(666);
                    const std::string aside = RenameAside(path);
                    if (aside.empty()) {
                        Shell().ShowError(e);
                        return;
                    }
                    Shell().ShowError(Error(kRenamedAside, 0, aside.c_str()));
                }
            }
            if (!attached) {
                if (ask && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                    !AskMessage(kAskCreate, 0, path.c_str()))
                    ThrowError(666);
                try {
                    CreateUserVolumeFile(path.c_str());
                } catch (const Error& e) {
                    // Its cause (a folder that may not be written) is told;
                    // opening the file that was not made would only add
                    // that it is missing.
                    Shell().ShowError(e);
                    return;
                }
                Attach(*database, path.c_str(), false);
            }
        }
        database->userVolumeAttached = 1;
        if (DataBaseVolume* volume = FindUserVolume()) {
            try {
                DropOrphanedForms(*database, *volume);
            } catch (const Error&) {
                // Dropping orphaned forms is tidying only: the user volume serves without it.
            }
        }
        PrepareUserVolume();
        UserVolumeReady() = 1;
    } catch (const Error& e) {
        if (e.Code() != 666) Shell().ShowError(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}

void CheckUserVolume() {
    myDataBase* database = AppDataBase();
    if (!database || database->checkingUserVolume) return;
    const DefAreas* merged = database->Structure();
    const DefFields* folders = merged ? merged->FindByNumber(kFolderArea) : nullptr;
    if (!folders) return;
    for (uint32_t i = 0; i < merged->Count(); ++i) {
        const uint32_t attribute = kFolderListBase + uint32_t(merged->NumberAt(i));
        const DefNumField* f = attribute <= 0xFFFE ? folders->FindByNumber(uint16_t(attribute)) : nullptr;
        if (f && f->type == kArrayFieldType) continue;
        database->checkingUserVolume = 1;
        try {
            PrepareUserVolume();
        } catch (const Error& e) {
            Shell().ShowError(e);
        }
        database->checkingUserVolume = 0;
        return;
    }
}

void ReindexUserVolume(int* changed) {
    myDataBase* database = AppDataBase();
    uint32_t index = 0;
    DataBaseVolume* volume = FindUserVolume(&index);
    if (!database || !volume || (volume->Flags() & kVolumeReadOnly)) return;
    const std::string path = volume->Name() ? volume->Name() : "";
    dbaseStyles.broadcastChange = 1;
    database->RemoveVolume(uint16_t(index));
    try {
        DataBaseVolume* alone =
            AllOpenVolums::OpenOrCreate(path.c_str(), AllOpenVolums::FileMode::kOpen, OpenSharing::kExclusive,
                                        OpenAccess::kReadWrite, OpenTolerance::kStrict);
        struct Held {
            DataBaseVolume* v;
            ~Held() {
                try {
                    v->Release();
                } catch (const Error&) {
                    // A destructor must not throw: what it releases goes as far as it can.
                }
            }
        } held{alone};
        alone->SetFlags(alone->Flags() & ~kVolumeReadOnly);
        DataBase single;
        single.InsertVolume(alone, kAppend, kNextNumber);
        if (gReindexer) {
            gReindexer(single, *alone);
        } else {
            UserReindexYield yield;
            alone->Pack(&single, &yield, nullptr);
        }
    } catch (const Error& e) {
        Shell().ShowError(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    dbaseStyles.broadcastChange = 0;
    OpenUserVolume(0);
    if (!FindUserVolume()) UserVolumeReady() = 0;
    if (changed) *changed = 1;
}
