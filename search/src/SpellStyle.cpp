// SpellStyle, the spelling settings record: the user dictionaries to load and whether a document is checked
// before saving.
#include "search/SpellStyle.h"

#include <cstring>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"

namespace {

SpellPageFactory gPageFactory = nullptr;
SpellStyle gSpellStyle;  // in the settings list from start-up

bool ConfigOption() {
    DataBaseHooks& hooks = GetDataBaseHooks();
    return hooks.configOption && hooks.configOption();
}

}  // namespace

SpellStyle::SpellStyle() : Style(kSpellStyleId) {}

SpellStyle& SpellStyle::Instance() { return gSpellStyle; }

int SpellStyle::DictionariesLoaded() { return Instance().dictionariesLoaded; }

int SpellCheckBeforeSaving() { return SpellStyle::Instance().checkBeforeSaving; }

void SetSpellPageFactory(SpellPageFactory factory) { gPageFactory = factory; }

Window* SpellStyle::CreatePage(Window* parent) { return gPageFactory ? gPageFactory(parent) : nullptr; }

void SpellStyle::SetList(const char* text) {
    size_t n = strnlen(text, kMaxDictionaryList);
    memcpy(list, text, n);
    list[n] = 0;
}

void SpellStyle::LoadDictionaries() {
    dictionariesLoaded = 0;
    DataBase* database = AppDataBase();
    if (!database) return;
    try {
        database->Dictionaries().Load(list);
        dictionariesLoaded = 1;
    } catch (const Error&) {
        // A bad list only leaves the spelling command off.
    }
}

int SpellStyle::SetDefaults() {
    if (!AppDataBase()) return 0;
    checkBeforeSaving = 0;
    SetList("tavrix.spl");
    LoadDictionaries();
    return 1;
}

int SpellStyle::Load(const SavedHeader&, Stream& stream) {
    if (!AppDataBase()) return 0;
    uint16_t check = 0, length = 0;
    stream.Read(&check, 2);
    stream.Read(&length, 2);
    char text[kMaxDictionaryList + 1] = {};
    uint32_t kept = length < kMaxDictionaryList ? length : kMaxDictionaryList;
    stream.Read(text, kept);
    // A longer list than the buffer holds is cut, the rest passed over.
    for (uint32_t rest = length - kept; rest > 0;) {
        char skip[64];
        uint32_t n = rest < sizeof skip ? rest : uint32_t(sizeof skip);
        stream.Read(skip, n);
        rest -= n;
    }
    checkBeforeSaving = check;
    SetList(text);
    LoadDictionaries();
    return 1;
}

int SpellStyle::Save(SavedHeader&, Stream& stream) {
    if (ConfigOption()) return 0;
    uint16_t length = uint16_t(strlen(list));
    stream.Write(&checkBeforeSaving, 2);
    stream.Write(&length, 2);
    stream.Write(list, length);
    return 1;
}
