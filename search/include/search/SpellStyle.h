// The spelling settings (configuration record 1015): the user dictionaries
// to load and whether a document is checked before it is saved. Loading or
// changing the record reloads the dictionaries of the open database.
//
// Record after the header:
//   offset 0  u16  check before saving (0 or 1)
//   offset 2  u16  length L of the list
//   offset 4  L    the list: names or masks separated by ';', no NUL
//
// The settings page lives with the dialogs above this library; it registers
// itself through SetSpellPageFactory. One thread.
#pragma once

#include <cstdint>

#include "core/Saved.h"

constexpr uint16_t kSpellStyleId = 1015;
constexpr uint32_t kMaxDictionaryList = 259;  // characters of the list

class SpellStyle : public Style {
public:
    SpellStyle();

    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 0; }
    int LoadLate() override { return 1; }
    Window* CreatePage(Window* parent) override;

    // Loads the list into the application's database; any error leaves the
    // loaded flag 0 and is swallowed.
    void LoadDictionaries();
    // Keeps at most 259 characters.
    void SetList(const char* list);
    const char* List() const { return list; }

    // The one instance.
    static SpellStyle& Instance();
    static int DictionariesLoaded();

    int32_t dictionariesLoaded = 0;
    uint16_t checkBeforeSaving = 0;

private:
    char list[kMaxDictionaryList + 1] = "tavrix.spl";
};

int SpellCheckBeforeSaving();

using SpellPageFactory = Window* (*)(Window* parent);
void SetSpellPageFactory(SpellPageFactory factory);
