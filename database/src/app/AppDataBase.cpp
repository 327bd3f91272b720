// The application's database myDataBase: the one the program opens at start-up and keeps (AppDataBase,
// SetAppDataBase, CloseAppDataBase), with its virtual documents and caches.
#include "database/app/AppDataBase.h"

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/LayerHooks.h"
#include "core/SysStyles.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/fields/DefAreas.h"
#include "database/volume/DataBaseVolume.h"

namespace {

constexpr uint16_t kHiddenArea = 0x0001;  // area flag: left out of searching

myDataBase* gAppDataBase = nullptr;

// A new language library hands its entry points to the open database.
void HandOverEntryPoints() {
    if (gAppDataBase && gLangDll) gLangDll->GetMorphologyFunctions(gAppDataBase->Dictionaries());
}

}  // namespace

myDataBase* AppDataBase() { return gAppDataBase; }

void SetAppDataBase(myDataBase* database) {
    gAppDataBase = database;
    LayerHooks& hooks = GetLayerHooks();
    if (database) {
        hooks.languageChanged = HandOverEntryPoints;
    } else if (hooks.languageChanged == HandOverEntryPoints) {
        hooks.languageChanged = nullptr;
    }
}

void CloseAppDataBase() { delete gAppDataBase; }

int myDataBase::ReadVirtualDocument(Doc* document, uint32_t id) {
    auto load = GetDataBaseHooks().loadBuiltinDocument;
    if (!load) return 0;
    try {
        return load(document, id);
    } catch (const Error&) {
        return 0;
    }
}

myDataBase::~myDataBase() {
    for (uint32_t i = 0; i < VolumeCount(); ++i) {
        try {
            RunVolumeScript(*this, *GetVolume(i), "shutdown");
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    if (gAppDataBase == this) {
        DataBaseHooks& hooks = GetDataBaseHooks();
        try {
            if (hooks.releaseGlobalScope) hooks.releaseGlobalScope();
            if (hooks.deleteDataBaseObject) hooks.deleteDataBaseObject();
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
        SetAppDataBase(nullptr);
    }
}

void myDataBase::ClearCaches() {
    DataBaseHooks& hooks = GetDataBaseHooks();
    if (hooks.reloadChangedUnits) hooks.reloadChangedUnits();
    searchable = -1;
    if (userVolumeAttached && hooks.checkUserVolume) hooks.checkUserVolume();
    if (hooks.registerAreaFormats) hooks.registerAreaFormats();
    if (hooks.volumeListChanged) hooks.volumeListChanged();
    if (dbaseStyles.broadcastChange) BroadcastSettingsChange(kDBaseStylesId, 0);
}

bool myDataBase::HasSearchableAreas() {
    if (sysStyles.adminMode) return true;
    if (searchable < 0) {
        searchable = 0;
        const DefAreas* merged = Structure();
        for (uint32_t i = 0; i < merged->Count(); ++i) {
            if (!(merged->AreaAt(i)->flags & kHiddenArea)) {
                searchable = 1;
                break;
            }
        }
    }
    return searchable != 0;
}

bool HasSearchableAreas() { return gAppDataBase && gAppDataBase->HasSearchableAreas(); }

LanguageSpecificInfo* CurrentLanguageInfo() { return gAppDataBase ? gAppDataBase->GetLanguageInfo() : nullptr; }
