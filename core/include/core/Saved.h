// Settings records and the per-user configuration file.
//
// Every persistent setting is a static object derived from `Saved`, linked
// into one global list (newest first) with a numeric id. `LoadConfig` hands
// each object its record from this user's configuration file once at
// start-up; `SaveConfig` writes every object's record back. A `Style` also
// owns a page of the settings dialog and tells the windows when it changed.
//
// Record: {u32 length including the 8-byte header, u16 id, u16 0}, then the
// object's own data; a length of 0 ends the records.
#pragma once

#include <cstdint>

#include "core/Stream.h"

class Error;
class Window;  // GUI class library

#pragma pack(push, 1)
struct SavedHeader {
    uint32_t length;  // including this header
    uint16_t id;
    uint16_t zero;
};
#pragma pack(pop)
static_assert(sizeof(SavedHeader) == 8, "record headers are 8 bytes");

class Saved {
public:
    // Links the object at the head of the list, not loaded.
    explicit Saved(uint16_t id);
    virtual ~Saved();
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

    virtual int HasSetupPage() { return 0; }
    // 1 for success; 0: not yet, ask again later.
    virtual int SetDefaults() { return 1; }
    // The stream stands at the record's data. 1 loaded; 0 not yet, ask again.
    virtual int Load(const SavedHeader& header, Stream& stream);
    // Writes the data after the header; 0 writes no record.
    virtual int Save(SavedHeader& header, Stream& stream);
    // 1: ReloadConfig loads it again.
    virtual int NeedsReload() { return 0; }
    // Which pass class of LoadConfig's flags it belongs to (bit 0: answers 0,
    // bit 1: answers 1).
    virtual int LoadLate() { return 1; }

    // The shipped default record of this id (resource type 60 id 2): 1 with
    // the header, and stream standing at the record's data; 0 when there is
    // none, and always while LoadConfig works on a file it made from it.
    int FindDefaultRecord(SavedHeader& header, Stream*& stream);
    // Index among the objects with a settings page; -1 without one.
    int PageIndex() const;
    // The page title: the string of the id (shared buffer).
    const char* Title() const;

    Saved* next = nullptr;  // next object of the list
    int32_t loaded = 0;     // 1 once loaded or defaulted
    uint16_t id;            // record id; a Style's title string id too
};

class Style : public Saved {
public:
    explicit Style(uint16_t id) : Saved(id) {}
    int HasSetupPage() override { return 1; }
    // The settings page over parent; null while the dialogs don't exist.
    virtual Window* CreatePage(Window* parent) = 0;
    // Tells every window of this thread, children before their parents, that
    // the settings of this id changed.
    void Broadcast(intptr_t argument);
};

// The head of the list (newest object first).
Saved* SavedList();
Saved* FindSaved(uint16_t id);
// Tells every window of this thread, children before their parents, that
// the settings of record id changed.
void BroadcastSettingsChange(uint16_t id, intptr_t argument);

// Loads every not-yet-loaded object of the pass classes in flags (3: all).
// Lets ErrCancel and QuitApp through (the language library can't be bound).
void LoadConfig(int flags);
// Rewrites this user's section of the configuration file; failures are
// swallowed.
void SaveConfig();
// Why this user's settings cannot be kept (the folder cannot be written),
// when LoadConfig found so; null when they can.
const Error* SettingsNotKept();
// Loads again the objects that ask for it / that have a settings page.
void ReloadConfig();
void ReloadStyles();

int CountSetupPages();
Saved* SavedByPageIndex(int n);

// A kind of window the saved desktop can restore: each restorable window
// class registers one static object.
class CfgWindows {
public:
    explicit CfgWindows(uint16_t kind);
    virtual ~CfgWindows();
    CfgWindows(const CfgWindows&) = delete;
    CfgWindows& operator=(const CfgWindows&) = delete;
    // A window made from its saved data in s (standing after the kind);
    // null when none could be made.
    virtual Window* Create(Window* owner, Stream* s) = 0;

    CfgWindows* next = nullptr;
    uint16_t kind;
};
// The window made by the first registered restorer of kind from s, or null
// (also when no restorer of that kind is registered).
Window* CreateCfgWindow(Window* owner, uint16_t kind, Stream* s);
