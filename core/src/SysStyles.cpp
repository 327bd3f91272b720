// SysStyles, the system settings record (language, saving windows on exit, autosave, administration mode, error
// log, beep); loading it binds the language library, and SwitchLanguage changes it.
#include "core/SysStyles.h"

#include <cstdlib>
#include <cstring>

#include "core/Arrays.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/LayerHooks.h"
#include "core/PackedDate.h"
#include "core/StreamInts.h"
#include "platform/window.h"

// Holds the program's settings record, which starts from defaults, takes its values from a saved
// record, and is written back field by field in the order in which it is read. Load and
// SetDefaults both refuse to act until the fonts are ready, see that a language library is bound,
// and then set available. Until then the error log hook gets no file name. When a bound library is
// replaced, the layer hooks and the listeners of sysStyles are told, so that nothing keeps using
// the old one.
SysStyles sysStyles;
uint16_t gSavedScreenWidth = 0;
uint16_t gSavedScreenHeight = 0;

namespace {

const char kDefaultLogName[] = "TAVRIX.LOG";
constexpr uint16_t kMinScreenSide = 100;
constexpr uint16_t kMaxLogName = 255;

const char* LogFileName() { return sysStyles.available ? sysStyles.LogName() : nullptr; }

void ShortDate(char* out, size_t size) { PackedDateToText(TodayPacked(), out, size); }

// With no hook installed there is nothing to wait for, so that counts as ready.
bool FontsReady() {
    auto loaded = GetLayerHooks().fontSettingsLoaded;
    return !loaded || loaded();
}

// Everything that holds on to the old library learns about the new one.
void AfterLanguageChange() {
    const LayerHooks& hooks = GetLayerHooks();
    if (hooks.languageChanged) hooks.languageChanged();
    if (hooks.updateMenuShortcuts) hooks.updateMenuShortcuts(0);
    sysStyles.Broadcast(0);
}

}  // namespace

SysStyles::SysStyles() : Style(kSysStylesId) {
    ResetFields();
    ErrorHooks& hooks = GetErrorHooks();
    hooks.logFileName = LogFileName;
    hooks.shortDate = ShortDate;
}

SysStyles::~SysStyles() {
    free(logName);
    logName = nullptr;
    ReleaseLanguageAtExit();
}

void SysStyles::SetLogName(const char* name) {
    // Copied before the old name is freed, so the caller may pass the current logName itself. Null
    // and empty both give the default name.
    char* copy = StrDup(name && *name ? name : kDefaultLogName);
    free(logName);
    logName = copy;
}

void SysStyles::ResetFields() {
    saveWindowsOnExit = 1;
    autosaveOn = 1;
    autosaveMinutes = 5;
    adminMode = 0;
    writeErrorLog = 1;
    warningBeep = 1;
    SetLogName(kDefaultLogName);
    gSavedScreenWidth = gSavedScreenHeight = 0;
}

int SysStyles::SetDefaults() {
    if (!FontsReady()) return 0;
    // A library that is already bound stays; resetting the settings does not change the language.
    if (!gLangDll) {
        BindLanguage(0);
        AfterLanguageChange();
    }
    ResetFields();
    available = 1;
    return 1;
}

// Fields are read only while the record holds all their bytes, so shorter
// records of older layouts (and damaged ones) leave the rest at defaults.
int SysStyles::Load(const SavedHeader& header, Stream& stream) {
    if (!FontsReady()) return 0;
    ResetFields();
    // A length of 8 or less leaves 0 bytes to read instead of wrapping around to a huge count.
    uint32_t left = header.length > 8 ? header.length - 8 : 0;
    // Answers false and leaves the field as it was when fewer than two bytes remain.
    auto take = [&](uint16_t& field) {
        if (left < 2) return false;
        field = ReadU16(stream);
        left -= 2;
        return true;
    };

    uint16_t language = 0;
    bool haveLanguage = take(language);
    // With no library bound yet, one is bound even if the record holds no language; the id is then
    // 0.
    if (!gLangDll || (haveLanguage && GetLanguageId() != language)) {
        bool replacing = gLangDll != nullptr;
        BindLanguage(language);
        if (replacing) AfterLanguageChange();
    }

    take(saveWindowsOnExit);
    if (left >= 4) {
        uint16_t width = ReadU16(stream), height = ReadU16(stream);
        left -= 4;
        // One short side discards both: 1024 by 80 is kept as 0 by 0.
        if (width < kMinScreenSide || height < kMinScreenSide) width = height = 0;
        gSavedScreenWidth = width, gSavedScreenHeight = height;
    }
    uint16_t reserved;
    take(reserved);
    take(adminMode);
    take(writeErrorLog);
    uint16_t nameLength;
    if (take(nameLength)) {
        if (nameLength > left) {  // damaged: the rest stays at defaults
            available = 1;
            return 1;
        }
        // A length of 0 or above 255 is skipped over, so the default name stays and the fields
        // behind it are still read from the right place.
        if (nameLength >= 1 && nameLength <= kMaxLogName) {
            char name[kMaxLogName + 1];
            stream.Read(name, nameLength, MustFill::Yes);
            name[nameLength] = 0;
            SetLogName(name);
        } else {
            stream.Seek(stream.Tell() + nameLength);
        }
        left -= nameLength;
    }
    take(warningBeep);
    take(autosaveOn);
    take(autosaveMinutes);
    available = 1;
    return 1;
}

// The order must match Load. The numbers take 22 bytes and the name follows its length without a
// NUL, so the default name makes 32 bytes in all.
int SysStyles::Save(SavedHeader&, Stream& stream) {
    if (!gLangDll) return 0;
    uint16_t nameLength = uint16_t(strnlen(logName, kMaxLogName));
    WriteU16(stream, uint16_t(GetLanguageId()));
    WriteU16(stream, saveWindowsOnExit);
    WriteU16(stream, uint16_t(GetSystemMetrics(SM_CXSCREEN)));
    WriteU16(stream, uint16_t(GetSystemMetrics(SM_CYSCREEN)));
    WriteU16(stream, 0);
    WriteU16(stream, adminMode);
    WriteU16(stream, writeErrorLog);
    WriteU16(stream, nameLength);
    stream.Write(logName, nameLength);
    WriteU16(stream, warningBeep);
    WriteU16(stream, autosaveOn);
    WriteU16(stream, autosaveMinutes);
    return 1;
}

namespace {
SysStylesPageMaker gPageMaker = nullptr;
}

void SetSysStylesPageMaker(SysStylesPageMaker maker) { gPageMaker = maker; }

Window* SysStyles::CreatePage(Window* parent) { return gPageMaker ? gPageMaker(*this, parent) : nullptr; }

void SwitchLanguage(int32_t id) {
    // Unlike Load, a first binding made here is announced too.
    if (gLangDll && GetLanguageId() == id) return;
    BindLanguage(id);
    AfterLanguageChange();
}
